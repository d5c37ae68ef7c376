#pragma once

#include "app/Kit/Motion.h"
#include "app/Kit/Paint.h"
#include "core/Theme.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace velto {

// The corner of an icon chip: a fixed radius, or the theme's radius for the
// chip's diameter.
class IconShape {
public:
    static IconShape standard() { return IconShape(); }
    static IconShape roundedSquare(qreal radius) { return IconShape(radius); }
    qreal radius(qreal diameter) const;

    bool operator==(const IconShape&) const = default;

private:
    IconShape() = default;
    explicit IconShape(qreal radius)
        : m_radius(radius)
    {
    }
    std::optional<qreal> m_radius;
};

// The look of a square icon chip. Tints resolve when painted.
struct IconChip {
    qreal diameter = 32;
    IconShape shape = IconShape::standard();
    Tint resting;
    Tint fill = Tint(Theme::fill);
    std::optional<Tint> outline;
    bool selected = false;
    std::optional<Tint> selectedFill;

    // selectedFill (else fill) when selected; fill when hovered; else resting.
    QColor background(bool hovered) const;
};

// Draws the glyph into box; active is true while the chip is selected or hovered.
using IconGlyph = std::function<void(QPainter& painter, const QRectF& box, bool active)>;
// A two-tone symbol at fontSize, in `active` while active and `normal` otherwise.
IconGlyph duoGlyph(const QString& symbol, qreal fontSize, Tint active, Tint normal,
                   QFont::Weight weight = QFont::Normal);

// The hover state and painting shared by IconCircle and IconButton.
class IconChipState {
public:
    IconChipState(QWidget* owner, IconChip chip, IconGlyph glyph);

    const IconChip& chip() const { return m_chip; }
    // Follows the pointer whatever the enabled state; hovered() adds enabled.
    void setHover(bool hover);
    bool hovered() const { return m_hover && m_owner->isEnabled(); }
    void setSelected(bool selected);
    // Call when the owner's enabled state changed.
    void enabledChanged() { follow(); }

    QPainterPath shape() const;
    void paint(QPainter& painter) const;

private:
    struct Look {
        bool hovered = false;
        bool selected = false;
        bool operator==(const Look&) const = default;
    };
    QColor background(Look look) const;
    void follow();

    QWidget* m_owner;
    IconChip m_chip;
    IconGlyph m_glyph;
    bool m_hover = false;
    Look m_from;
    Look m_to;
    Tween m_blend {m_owner, 1}; // 0 at m_from, 1 at m_to
};

// A square icon chip with hover and selected looks, not clickable.
class IconCircle final : public QWidget {
    Q_OBJECT

public:
    IconCircle(IconChip chip, IconGlyph glyph, QWidget* parent = nullptr);

    const IconChip& chip() const { return m_state.chip(); }
    void setSelected(bool selected) { m_state.setSelected(selected); }
    bool isHovered() const { return m_state.hovered(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    IconChipState m_state;
};

} // namespace velto
