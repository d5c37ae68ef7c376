#pragma once

#include "app/Kit/Motion.h"

#include <QAbstractButton>
#include <QRectF>

#include <functional>
#include <optional>

class QLabel;

namespace velto {

// The switch drawn at the end of a toggle row: 38 x 22, knob 18 x 18.
class SwitchTrack {
public:
    explicit SwitchTrack(QWidget* owner);

    static constexpr qreal width = 38;
    static constexpr qreal height = 22;
    static constexpr qreal knobSize = 18;
    // The knob's left edge for a position 0 (off) ... 1 (on), in a track laid
    // out in direction; the knob sits at the trailing end when on.
    static qreal knobX(qreal position, Qt::LayoutDirection direction);
    static inline const Motion::Curve slide = Motion::Curve::springy(0.28, 0.75);

    bool isOn() const { return m_on; }
    // Slides there with a spring (at once under Reduce Motion).
    void setOn(bool on);
    // Puts the knob there at once.
    void place(bool on);
    void paint(QPainter& painter, const QRectF& track, bool enabled, Qt::LayoutDirection direction) const;

private:
    QWidget* m_owner;
    bool m_on = false;
    Tween m_position {m_owner, 0};
};

// A settings row whose whole width switches a value: title, optional detail
// (shown verbatim, wrapping) and the switch at the trailing end.
class VeltoToggle final : public QAbstractButton {
    Q_OBJECT

public:
    VeltoToggle(const QString& title, std::optional<QString> detail, bool on, QWidget* parent = nullptr);

    bool isOn() const { return isChecked(); }
    // Replaces the detail line of a row made with one.
    void setDetail(const QString& detail);
    // Called with the new value after a click flips it.
    std::function<void(bool)> onToggle;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // Where the switch is drawn, in this widget's coordinates.
    QRectF trackRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void nextCheckState() override;

private:
    void restyle();
    void placeLabels();
    int textWidth(int width) const;

    QLabel* m_title;
    QLabel* m_detail = nullptr;
    SwitchTrack m_track;
};

} // namespace velto
