#pragma once

#include "app/Kit/KitServices.h"
#include "app/Kit/VeltoMenu.h"

#include "KitTestSupport.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace velto::test {

inline MenuEntry row(const QString& title, std::vector<MenuEntry> children = {},
    std::function<void()> action = {}, bool enabled = true)
{
    MenuRow r;
    r.title = title;
    r.children = std::move(children);
    r.enabled = enabled;
    if (action)
        r.action = std::move(action);
    return MenuEntry::makeRow(std::move(r));
}

inline void mouse(QWidget& widget, QEvent::Type type, QPointF at, Qt::MouseButton button,
    Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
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
    QEnterEvent event(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(&widget, &event);
}

inline void leave(QWidget& widget)
{
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(&widget, &event);
}

// The kit's menu on the manual clock, with the pointer where the test puts it
// (window coordinates), closed again afterwards.
class SharedMenuTest : public KitTest {
public:
    void SetUp() override
    {
        KitTest::SetUp();
        clock.advance(10); // a tip hidden by an earlier test is long gone
        menus().setPointerSource([this] { return pointer; });
        menus().setRightToLeft(false);
    }
    void TearDown() override
    {
        menus().close();
        clock.advance(1);
        menus().setPointerSource({});
        menus().setRightToLeft(std::nullopt);
        KitTest::TearDown();
    }
    MenuController& menus() const { return kit.menus; }

    // Its motion follows the fixture's Reduce Motion.
    mutable KitServices kit {clock, [this] { return motion && motion->reduce; }};
    std::optional<QPointF> pointer;
};

} // namespace velto::test
