#pragma once

#include <QRectF>
#include <QWidget>

namespace velto {

// A bar at the bottom of a window that toasts rise above while it shows
// (the gallery's selection bar); the window's root finds it among its children.
class ToastFloor : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;
    ~ToastFloor() override;
    // What a toast keeps clear of, in the bar's own coordinates.
    virtual QRectF floorRect() const = 0;
};

} // namespace velto
