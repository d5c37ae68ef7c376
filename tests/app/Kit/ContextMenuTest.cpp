/*
 * Checks which presses and keys open a context menu, whose menu it is and where it appears. A
 * ContextMenuHook ties a widget to a function that builds its entries. Tests send enter and leave
 * to set what is hovered, then a press or key, and read the open menu back from menus().levels(),
 * whose frames are in window coordinates. A right click goes by the innermost hovered target, a
 * menu key by the widget that receives it. After closing a menu, the clock is advanced so that the
 * next step starts without it.
 */
#include "app/Kit/ContextMenu.h"
#include "app/Kit/MenuHost.h"

#include "MenuTestSupport.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace velto {
namespace {

using test::enter;
using test::leave;
using test::mouse;
using test::row;
using test::SharedMenuTest;

TEST(ContextMenuHook, OffersEveryEnabledLeafAsANamedAction)
{
    int moved = 0;
    const std::vector<MenuEntry> entries = {
        row("Pin"),
        row("Move to", {row("Inbox"), row("Work", {}, [&] { ++moved; })}),
        MenuEntry::separator(),
        row("Trash", {}, {}, false),
        row("Hidden", {row("Inside")}, {}, false),
    };
    // Separators, disabled rows and everything below a disabled parent drop out. A parent with a
    // submenu is not listed itself but lends its title to its leaves, as in "Move to, Inbox".
    const std::vector<ContextMenuHook::Item> items = ContextMenuHook::flatten(entries);
    std::vector<QString> titles;
    for (const auto& item : items)
        titles.push_back(item.title);
    EXPECT_EQ(titles, (std::vector<QString> {"Pin", "Move to, Inbox", "Move to, Work"}));
    items[2].run();
    EXPECT_EQ(moved, 1);
}

// Counts the presses that reach it.
class Card : public QWidget {
public:
    using QWidget::QWidget;
    int presses = 0;
    int ownMenus = 0;

protected:
    // The base class would ignore the press and so pass it on to the parent widget. Without that
    // call, a press on the card is counted there and not by the section as well.
    void mousePressEvent(QMouseEvent*) override { ++presses; }
    void contextMenuEvent(QContextMenuEvent*) override { ++ownMenus; }
};

// A section holding a card, both with context menus, in a window with its overlay.
class ContextMenuTest : public SharedMenuTest {
public:
    void SetUp() override
    {
        SharedMenuTest::SetUp();
        window.resize(600, 400);
        section.setGeometry(0, 0, 600, 400);
        card.setGeometry(100, 100, 200, 120);
        card.setFocusPolicy(Qt::StrongFocus);
        new MenuHost(&window, kit);
        window.show();
    }
    QString firstTitle() const
    {
        // A menu that is closing may still have its levels, so it counts as no menu here.
        return menus().levels().empty() || menus().closing() ? QString()
                                                             : menus().levels()[0].entries[0].row.title;
    }

    int asked = 0;
    int chosen = 0;
    // The order of these members matters. Children and hooks come after the window and are
    // destroyed before it, so each widget removes itself from its parent first; otherwise the
    // parent would try to delete a member.
    QWidget window;
    Card section {&window};
    Card card {&section};
    ContextMenuHook sectionHook {&section, [] { return std::vector<MenuEntry> {row("New Note")}; }};
    ContextMenuHook cardHook {
        &card, [this] {
            // Counts how often the entries are asked for, which shows that one right click builds
            // the menu just once.
            ++asked;
            return std::vector<MenuEntry> {row("Pin", {}, [this] { ++chosen; }), row("Duplicate")};
        }};
};

TEST_F(ContextMenuTest, RightClickOpensTheInnermostHoveredTargetsMenuAtThePointer)
{
    enter(section);
    enter(card);
    mouse(card, QEvent::MouseButtonPress, QPointF(20, 30), Qt::RightButton);
    EXPECT_EQ(firstTitle(), "Pin");
    EXPECT_EQ(asked, 1);
    // The card stands at (100, 100), so its point (20, 30) is (120, 130) in the window.
    EXPECT_EQ(menus().levels()[0].frame.topLeft(), QPointF(120, 130));
    EXPECT_EQ(card.presses, 0);
    // Plays the context menu event that can follow a right press. The press has already opened the
    // menu, so the event must not reach the card too.
    QContextMenuEvent follow(QContextMenuEvent::Mouse, QPoint(20, 30), card.mapToGlobal(QPoint(20, 30)));
    QCoreApplication::sendEvent(&card, &follow);
    EXPECT_EQ(card.ownMenus, 0);

    // The release of the opening press never chooses a row, wherever it lands.
    const QPointF onPin = menus().levels()[0].rowRect(0).center();
    pointer = onPin;
    clock.advance(0.2);
    mouse(card, QEvent::MouseButtonRelease, card.mapFrom(&window, onPin), Qt::RightButton);
    EXPECT_EQ(chosen, 0);
    EXPECT_EQ(firstTitle(), "Pin");
    // Press and release are sent to the card in its own coordinates, yet the open menu takes them
    // and runs the row under the point.
    mouse(card, QEvent::MouseButtonPress, card.mapFrom(&window, onPin), Qt::LeftButton);
    mouse(card, QEvent::MouseButtonRelease, card.mapFrom(&window, onPin), Qt::LeftButton);
    EXPECT_EQ(chosen, 1);
    clock.advance(1);

    // Off the card but still in the section, the section's menu opens.
    leave(card);
    mouse(section, QEvent::MouseButtonPress, QPointF(400, 300), Qt::RightButton);
    EXPECT_EQ(firstTitle(), "New Note");
    EXPECT_EQ(section.presses, 0);
}

TEST_F(ContextMenuTest, OnlyContextClicksAndKeysOpenAMenu)
{
    // An empty opens means that no menu may appear, and presses is how many got through to the
    // card. The fixture is passed to send so that a case can reach its widgets and hooks.
    struct Case {
        const char* name;
        std::function<void(ContextMenuTest&)> send;
        QString opens;
        int presses;
    };
    const std::vector<Case> cases = {
        {"left click",
            [](ContextMenuTest& t) {
                mouse(t.card, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton);
            },
            "", 1},
        {"control click picks instead",
            [](ContextMenuTest& t) {
                mouse(t.card, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::ControlModifier);
            },
            "", 1},
        {"menu key",
            [](ContextMenuTest& t) {
                QKeyEvent e(QEvent::KeyPress, Qt::Key_Menu, Qt::NoModifier);
                QCoreApplication::sendEvent(&t.card, &e);
            },
            "Pin", 0},
        {"shift F10",
            [](ContextMenuTest& t) {
                QKeyEvent e(QEvent::KeyPress, Qt::Key_F10, Qt::ShiftModifier);
                QCoreApplication::sendEvent(&t.card, &e);
            },
            "Pin", 0},
        {"plain F10",
            [](ContextMenuTest& t) {
                QKeyEvent e(QEvent::KeyPress, Qt::Key_F10, Qt::NoModifier);
                QCoreApplication::sendEvent(&t.card, &e);
            },
            "", 0},
        {"right click with an empty menu passes on",
            [](ContextMenuTest& t) {
                // This changes the fixture's hook for the rest of the test, so the case has to
                // stay last: a later one would find the card's menu empty.
                t.cardHook.setEntries([] { return std::vector<MenuEntry> {}; });
                mouse(t.card, QEvent::MouseButtonPress, {5, 5}, Qt::RightButton);
            },
            "", 1},
    };
    for (const Case& c : cases) {
        enter(section);
        enter(card);
        card.presses = 0;
        c.send(*this);
        EXPECT_EQ(firstTitle(), c.opens) << c.name;
        EXPECT_EQ(card.presses, c.presses) << c.name;
        menus().close();
        // Runs the closing to its end, so that the next case does not meet the menu of this one.
        clock.advance(1);
    }
}

TEST_F(ContextMenuTest, KeysOpenTheFocusedViewsMenuAtItsKeyPointWhereverThePointerIs)
{
    // Hooks of their own targets, which the pointer has never entered.
    ContextTargets targets(menus());
    Card chip(&window);
    chip.setGeometry(300, 250, 100, 50);
    chip.show();
    ContextMenuHook hook(&chip, [] { return std::vector<MenuEntry> {row("Rename")}; }, targets);
    enter(section);
    pointer = QPointF(40, 40);
    auto menuKey = [&chip] {
        // The key goes straight to the chip, so the chip stands in for the focused view while the
        // pointer stays over the section.
        QKeyEvent e(QEvent::KeyPress, Qt::Key_Menu, Qt::NoModifier);
        QCoreApplication::sendEvent(&chip, &e);
    };

    menuKey();
    EXPECT_EQ(firstTitle(), "Rename");
    // Without a key point the menu opens at the centre of the chip: 300 + 50 and 250 + 25.
    EXPECT_EQ(menus().levels()[0].frame.topLeft(), QPointF(350, 275));
    menus().close();
    clock.advance(1);

    // At the focused item the view names, with the entries for it.
    hook.keyPoint = [] { return std::optional<QPointF>(QPointF(10, 20)); };
    hook.keyEntries = [] { return std::vector<MenuEntry> {row("Delete")}; };
    menuKey();
    EXPECT_EQ(firstTitle(), "Delete");
    EXPECT_EQ(menus().levels()[0].frame.topLeft(), QPointF(310, 270));
    menus().close();
    clock.advance(1);

    // Nothing focused to open on: the key passes on.
    hook.keyPoint = [] { return std::optional<QPointF>(); };
    menuKey();
    EXPECT_TRUE(menus().levels().empty() || menus().closing());
}

TEST_F(ContextMenuTest, ARightClickOutsideAnOpenMenuReplacesItAtTheNewPoint)
{
    enter(section);
    mouse(section, QEvent::MouseButtonPress, QPointF(40, 40), Qt::RightButton);
    ASSERT_EQ(firstTitle(), "New Note");
    enter(card);
    mouse(card, QEvent::MouseButtonPress, QPointF(150, 100), Qt::RightButton);
    EXPECT_EQ(firstTitle(), "Pin");
    EXPECT_EQ(menus().levels()[0].frame.topLeft(), QPointF(250, 200));
    // A right press inside the open menu stays with the menu.
    mouse(card, QEvent::MouseButtonPress, QPointF(160, 110), Qt::RightButton);
    // A menu opened anew would stand at (260, 210), so an unchanged corner shows that the press
    // did not replace it.
    EXPECT_EQ(menus().levels()[0].frame.topLeft(), QPointF(250, 200));
}

TEST_F(ContextMenuTest, APanelWindowKeepsItsRightClicks)
{
    // A top-level window of its own with no MenuHost in it. The hook lets the press through, so
    // the card inside receives it as usual.
    QWidget panel(nullptr, Qt::Tool);
    panel.resize(200, 200);
    Card inside(&panel);
    inside.resize(200, 200);
    ContextMenuHook hook(&inside, [] { return std::vector<MenuEntry> {row("Pin")}; });
    panel.show();
    enter(inside);
    mouse(inside, QEvent::MouseButtonPress, QPointF(10, 10), Qt::RightButton);
    EXPECT_TRUE(menus().levels().empty());
    EXPECT_EQ(inside.presses, 1);
    leave(inside);
}

} // namespace
} // namespace velto
