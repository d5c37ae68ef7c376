#pragma once

#include "app/Kit/KitServices.h"
#include "app/Kit/VeltoMenu.h"

#include "InputTestSupport.h"
#include "KitTestSupport.h"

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
