#pragma once

#include "app/Kit/Motion.h"

#include <QAbstractButton>

#include <functional>

namespace velto {

class PressableStyle;

// The button every formatting control is made of: a rounded background and
// content in a foreground colour, both chosen from whether it is on and
// hovered, blending between looks over Motion::fast. It never takes the
// keyboard focus, so a click leaves the caret in the text.
class FormatChip : public QAbstractButton {
public:
    struct Look {
        QColor foreground;
        QColor background;
    };
    using Colors = std::function<Look(bool on, bool hovered)>;
    using Content = std::function<void(QPainter& painter, const QRectF& box, const QColor& foreground, bool on)>;

    FormatChip(QSizeF size, qreal radius, qreal pressedScale, Colors colors, Content content,
               std::function<void()> action, QWidget* parent = nullptr);

    void setOn(bool on);
    bool isOn() const { return m_to.on; }
    bool isHovered() const { return m_to.hovered; }
    // The looks now; blended while a change animates.
    Look look() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    void setNaturalSize(QSizeF size);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void nextCheckState() override { }

private:
    struct State {
        bool on = false;
        bool hovered = false;
        bool operator==(const State&) const = default;
    };
    void moveTo(State state);

    QSizeF m_size;
    qreal m_radius;
    Colors m_colors;
    Content m_content;
    PressableStyle* m_pressable;
    State m_from;
    State m_to;
    Tween m_blend {this, 1};
};

} // namespace velto
