#pragma once

#include <QRectF>

#include <functional>

class QColor;
class QPainter;
class QWidget;

namespace velto {

// The ring around the focused control, shown only to keyboard users.
namespace FocusRing {

// The ring shows when the control has focus, its window is active and the
// user works with the keyboard.
bool shows(bool focused, bool windowActive, bool keyboard);
bool shows(const QWidget* control);

// 3 px outside the control on every side; the 2-px line lies inside this.
QRectF ringRect(const QRectF& control);
void paint(QPainter& painter, const QRectF& control, qreal radius);
// The same ring in another colour, for a control that stands on an ink surface.
void paint(QPainter& painter, const QRectF& control, qreal radius, const QColor& color);

// Keeps a ring around control (or the part `area` gives, in the control's
// coordinates) while shows(control) holds. The ring is drawn on a
// click-through layer over the control's parent, so it may reach past the
// control's edges.
void attach(QWidget* control, qreal radius, std::function<QRectF()> area = {});
// Repaints a control that draws its own ring whenever the user moves between
// the keyboard and the pointer.
void follow(QWidget* control);

} // namespace FocusRing

} // namespace velto
