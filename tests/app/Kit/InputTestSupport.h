/*
 * Builds mouse, key, enter and leave events and delivers them with sendEvent, which returns only
 * after the widget has handled them, so a test can check the result on its next line.
 */
#pragma once

#include <QCoreApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace velto::test {

// Input sent straight to a widget, as its window would hand it on.

inline void mouse(QWidget& widget, QEvent::Type type, QPointF at, Qt::MouseButton button,
    Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Qt lists the buttons still down after the event, so a release carries none while a press
    // carries its own button.
    const Qt::MouseButtons held
        = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, at, widget.mapToGlobal(at), button, held, modifiers);
    QCoreApplication::sendEvent(&widget, &event);
}

inline void click(QWidget& widget, QPointF at, Qt::MouseButton button = Qt::LeftButton)
{
    mouse(widget, QEvent::MouseButtonPress, at, button);
    mouse(widget, QEvent::MouseButtonRelease, at, button);
}

inline void key(
    QWidget& widget, int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {})
{
    QKeyEvent event(QEvent::KeyPress, code, modifiers, text);
    QCoreApplication::sendEvent(&widget, &event);
}

inline void enter(QWidget& widget)
{
    // One fixed point serves as local, window and screen position; it isn't mapped from the
    // widget.
    QEnterEvent event(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(&widget, &event);
}

inline void leave(QWidget& widget)
{
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(&widget, &event);
}

} // namespace velto::test
