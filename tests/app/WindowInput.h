#pragma once

#include <QCoreApplication>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <optional>

// Hand keys and clicks to a window as the desktop does: keys through
// shortcuts and the menu bar's watch on the Alt key, clicks giving the
// keyboard to what takes it on a click (exported by Qt Gui for its own tests).
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* window, QEvent::Type type, int key,
    Qt::KeyboardModifiers modifiers, const QString& text = QString(), bool repeat = false, ushort count = 1);
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
    Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type, Qt::KeyboardModifiers mods,
    int timestamp);

namespace velto::test {

// A key pressed and let go on the desktop, delivered to the window. For a
// modifier key alone, Qt's desktop layer flips the key's own modifier, as
// the desktop reports it: the key goes down with it set and up with it clear.
inline void typeInWindow(QWidget* window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
    const QString& text = QString())
{
    QWindow* handle = window->windowHandle();
    ASSERT_NE(handle, nullptr);
    Qt::KeyboardModifiers own;
    if (key == Qt::Key_Alt)
        own = Qt::AltModifier;
    qt_handleKeyEvent(handle, QEvent::KeyPress, key, modifiers & ~own, text);
    qt_handleKeyEvent(handle, QEvent::KeyRelease, key, modifiers | own, text);
    QCoreApplication::processEvents();
}

// A left click on a widget, at a point of it (its middle unless given),
// pressed and let go on the desktop.
inline void clickInWindow(QWidget* widget, std::optional<QPoint> point = std::nullopt)
{
    QWidget* window = widget->window();
    QWindow* handle = window->windowHandle();
    ASSERT_NE(handle, nullptr);
    const QPointF at = widget->mapTo(window, QPointF(point.value_or(widget->rect().center())));
    const QPointF global = window->mapToGlobal(at);
    // Far apart in time, so that no two clicks make a double click.
    static int timestamp = 0;
    timestamp += 10'000;
    qt_handleMouseEvent(handle, at, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress,
        Qt::NoModifier, timestamp);
    qt_handleMouseEvent(handle, at, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease,
        Qt::NoModifier, timestamp + 50);
    QCoreApplication::processEvents();
}

} // namespace velto::test
