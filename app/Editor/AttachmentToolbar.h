#pragma once

#include "app/Kit/Motion.h"
#include "app/Kit/TipController.h"
#include "app/Kit/VeltoMenu.h"
#include "core/Document.h"
#include "platform/Lifetime.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QPainter;

namespace velto {

class IconButton;

// What the attachment toolbar shows and how it acts. Setters tell the view
// only when a value really changes.
class AttachmentBarModel {
public:
    // The items of the bar, in its order.
    enum class BarItem { alignStart, alignCenter, alignEnd, width, save, remove };
    static constexpr std::array<BarItem, 6> allItems {BarItem::alignStart, BarItem::alignCenter,
        BarItem::alignEnd, BarItem::width, BarItem::save, BarItem::remove};
    // The choices of the width menu, in its order.
    static constexpr std::array<double, 4> widths {0.25, 0.5, 0.75, 1.0};

    AttachmentBarModel();
    ~AttachmentBarModel();
    AttachmentBarModel(const AttachmentBarModel&) = delete;
    AttachmentBarModel& operator=(const AttachmentBarModel&) = delete;

    // None is centred.
    std::optional<MediaAlign> align() const { return m_align; }
    void setAlign(std::optional<MediaAlign> align) { assign(m_align, align); }
    double fraction() const { return m_fraction; }
    void setFraction(double fraction) { assign(m_fraction, fraction); }
    bool isFile() const { return m_isFile; }
    void setIsFile(bool isFile) { assign(m_isFile, isFile); }
    bool fullWidth() const { return m_fullWidth; }
    void setFullWidth(bool fullWidth) { assign(m_fullWidth, fullWidth); }
    bool canSave() const { return m_canSave; }
    void setCanSave(bool canSave) { assign(m_canSave, canSave); }
    // The media's paragraph runs right to left.
    bool rtl() const { return m_rtl; }
    void setRtl(bool rtl) { assign(m_rtl, rtl); }
    std::optional<BarItem> focus() const { return m_focus; }
    void setFocus(std::optional<BarItem> focus) { assign(m_focus, focus); }

    std::function<void(std::optional<MediaAlign>)> onAlign;
    std::function<void(double)> onWidth;
    std::function<void()> onSave;
    std::function<void()> onDelete;
    // The view that marks the width button, for placing its menu.
    AnchorBox widthBox;
    // Called after any shown value changed; the view's own.
    std::function<void()> onChange;

    // The items the keyboard can reach now, in bar order; never empty.
    QList<BarItem> enabledItems() const;
    void moveFocus(int by, bool wraps);
    // As if the item were clicked.
    void activate(BarItem item);
    // The rows of the width menu; each acts only while the model lives.
    std::vector<MenuEntry> widthMenu() const;
    void openWidthMenu();

private:
    template <typename T>
    void assign(T& field, const T& value)
    {
        if (field == value)
            return;
        field = value;
        if (onChange)
            onChange();
    }

    std::optional<MediaAlign> m_align;
    double m_fraction = 1;
    bool m_isFile = false;
    bool m_fullWidth = false;
    bool m_canSave = true;
    bool m_rtl = false;
    std::optional<BarItem> m_focus;
    Lifetime m_lifetime;
};

// Where the visible panel goes, in the text view's coordinates.
struct AttachmentBarPlacement {
    QPointF panelOrigin;
    bool operator==(const AttachmentBarPlacement&) const = default;
};

namespace AttachmentBarLayout {
// Above the media, else below it, else near the top of the visible area over
// it; none when the media is out of view.
std::optional<AttachmentBarPlacement> place(const QRectF& media, const QSizeF& bar, const QRectF& visible);
} // namespace AttachmentBarLayout

// The three-line alignment glyph.
namespace AlignGlyph {
enum class Side { left, center, right };
struct Line {
    qreal length;
    bool strong;
};
inline constexpr std::array<Line, 4> lines {{{15, true}, {9, false}, {15, true}, {9, false}}};
// Paints the glyph in a box of 20 by 20 centred in `box`.
void paint(QPainter& painter, const QRectF& box, Side side, const QColor& color);
} // namespace AlignGlyph

// The row of the bar: alignment, width, Save a Copy and Delete, with the
// bar's own keyboard focus ring.
class AttachmentToolbar final : public QWidget {
public:
    using BarItem = AttachmentBarModel::BarItem;

    explicit AttachmentToolbar(AttachmentBarModel& model, QWidget* parent = nullptr);
    ~AttachmentToolbar() override;

    // The button of an item; none for the width button of a file.
    QWidget* button(BarItem item) const;

private:
    void refresh();

    AttachmentBarModel& m_model;
    QList<QWidget*> m_buttons;
    QList<QWidget*> m_separators;
    QWidget* m_ring;
};

// Carries the bar inside the text view: a transparent margin of 36 around
// the panel, where clicks go through to the text. Never takes the keyboard.
class AttachmentBarHost final : public QWidget {
public:
    static constexpr int margin = 36;
    static constexpr qreal radius = 12;

    explicit AttachmentBarHost(AttachmentBarModel& model, QWidget* parent = nullptr);

    AttachmentToolbar* toolbar() const { return m_toolbar; }
    QRect panelRect() const { return rect().adjusted(margin, margin, -margin, -margin); }
    QSize fittingSize() const;

    // 0 while faded out or fading out.
    double alpha() const { return m_alpha.target(); }
    void setAlpha(double alpha) { m_alpha.jumpTo(alpha); }
    void fadeOut(double seconds);
    // Fades in, and grows from 0.96 unless motion is reduced.
    void springIn(bool reduceMotion);
    // Slides to frame; without a curve it jumps there.
    void moveTo(const QRect& frame, std::optional<Motion::Curve> curve);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void applyAlpha();

    AttachmentToolbar* m_toolbar;
    Tween m_alpha {this, 1};
    Tween m_appear {this, 1};
    qreal m_fromScale = 0.96;
    Tween m_move {this, 1};
    QRect m_moveFrom;
    QRect m_moveTo;
};

// A picture of a media moving from its old place to its new one while the
// text stops drawing it. Never takes the pointer.
class MediaMoveStage final : public QWidget {
public:
    MediaMoveStage(const QImage& snapshot, const QRectF& from, const QRectF& to, qreal radius, bool reduceMotion,
                   QWidget* parent);

    // Where the picture is drawn now, in the stage's coordinates.
    QRectF ghostRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_snapshot;
    QRectF m_from;
    QRectF m_to;
    qreal m_radius;
    Tween m_progress {this, 1};
    Tween m_fade {this, 1};
};

} // namespace velto
