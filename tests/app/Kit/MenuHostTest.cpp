/*
 * Exercises menus and tips over real widgets, sending events to a view beneath the overlay and
 * checking what the menu takes, what passes through and what the host draws. The controller holds
 * the open levels, and a MenuHost turns those of its own window into panels with an opacity and a
 * scale. Clicks and keys arrive as events, while hovering is picked up from the pointer position
 * as the manual clock advances. Later tests cover how a single row is painted and how a widget
 * finds the kit of the window it sits in.
 */
#include "app/Kit/MenuHost.h"

#include "app/Kit/KitServices.h"

#include "AccessibleTree.h"
#include "MenuTestSupport.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <QWidget>

namespace velto {
namespace {

using test::click;
using test::key;
using test::mouse;
using test::row;
using test::SharedMenuTest;

// Counts the input that reaches it.
class Sink : public QWidget {
public:
    using QWidget::QWidget;
    // These stay at zero when the menu swallows an event, which is how the tests tell swallowed
    // input from input passed on.
    int presses = 0;
    int keys = 0;
    int wheels = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
    void keyPressEvent(QKeyEvent*) override { ++keys; }
    void wheelEvent(QWheelEvent*) override { ++wheels; }
};

// A window with a view that takes input under an overlay, and a menu button.
class MenuWidgetTest : public SharedMenuTest {
public:
    void SetUp() override
    {
        SharedMenuTest::SetUp();
        window.resize(600, 400);
        // The sink fills the window from its origin, so a level's coordinates can be used
        // unchanged as positions in the sink.
        sink.setGeometry(window.rect());
        sink.setFocusPolicy(Qt::StrongFocus);
        button.move(20, 20);
        host = new MenuHost(&window, kit);
        window.show();
    }
    const MenuController::Level& level(int i) const { return menus().levels().at(i); }
    void moveTo(QPointF p)
    {
        // Hovering is sampled on a timer, so a new position counts only after one interval has
        // passed.
        pointer = p;
        clock.advance(MenuController::hoverInterval);
    }

    int chosen = 0;
    std::vector<MenuEntry> entries()
    {
        // The indexes matter below: 0 is a leaf, 1 opens a submenu, 2 is the separator and 3 is
        // disabled. Only "Inside" has an action that raises the counter.
        return {row("Copy"), row("More", {row("Inside", {}, [this] { ++chosen; }), row("Other")}),
            MenuEntry::separator(), row("Off", {}, {}, false)};
    }

    // Declared before its children so that it is destroyed after them. The sink and the button
    // detach themselves as they go; a window destroyed first would try to delete these members.
    QWidget window;
    Sink sink {&window};
    MenuButton button {[this] { return entries(); }, 32, IconShape::standard(), Tint(Theme::fill),
        [](QPainter&, const QRectF&, bool) {}, &window};
    MenuHost* host = nullptr;
};

TEST_F(MenuWidgetTest, OpensFromAButtonHoversIntoASubmenuAndChoosesARow)
{
    click(button, QPointF(16, 16));
    ASSERT_EQ(menus().levels().size(), 1u);
    // The menu lines up with the button's left edge and starts 6 under its bottom: 20 + 32 + 6 =
    // 58.
    EXPECT_EQ(level(0).frame.topLeft(), QPointF(20, 20 + 32 + 6));
    ASSERT_EQ(host->panels().size(), 1u);
    // Before the clock moves the panel already exists, fully transparent and at its starting
    // scale.
    EXPECT_EQ(host->panels()[0].opacity, 0);
    EXPECT_DOUBLE_EQ(host->panels()[0].scale, MenuHost::fromScale);
    clock.advance(0.06);
    EXPECT_GT(host->panels()[0].opacity, 0.3);
    EXPECT_LT(host->panels()[0].opacity, 1);
    // At 0.12 seconds in all, the panel has finished appearing.
    clock.advance(0.06);
    EXPECT_EQ(host->panels()[0].opacity, 1);
    EXPECT_EQ(host->panels()[0].scale, 1);

    moveTo(level(0).rowRect(1).center());
    EXPECT_EQ(level(0).highlighted, 1);
    // The extra interval allows for the delay running out between two samples of the pointer.
    clock.advance(MenuController::hoverDelay + MenuController::hoverInterval);
    ASSERT_EQ(menus().levels().size(), 2u);
    EXPECT_EQ(host->panels().size(), 2u);

    const QPointF inside = level(1).rowRect(0).center();
    moveTo(inside);
    EXPECT_EQ(level(1).highlighted, 0);
    // The press goes to the sink at a point covered by the submenu, as the menu has to catch it
    // before the view does.
    mouse(sink, QEvent::MouseButtonPress, inside, Qt::LeftButton);
    EXPECT_EQ(chosen, 0); // a press inside waits for the release
    mouse(sink, QEvent::MouseButtonRelease, inside, Qt::LeftButton);
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(sink.presses, 0);
    // The action has run already, while the levels stay until the fade is over.
    EXPECT_TRUE(menus().closing());
    clock.advance(0.045);
    // Both levels fade together, so the panels must outlive the choice for a moment.
    ASSERT_EQ(host->panels().size(), 2u);
    EXPECT_GT(host->panels()[0].opacity, 0);
    EXPECT_LT(host->panels()[0].opacity, 1);
    clock.advance(0.05);
    EXPECT_TRUE(menus().levels().empty());
    EXPECT_TRUE(host->panels().empty());
}

TEST_F(MenuWidgetTest, KeysWalkTheMenuAndEscapeClosesItLevelByLevel)
{
    click(button, QPointF(16, 16));
    // The first Down lands on "Copy", the second on "More", and Right then opens its submenu with
    // the first row highlighted.
    key(sink, Qt::Key_Down);
    key(sink, Qt::Key_Down);
    key(sink, Qt::Key_Right);
    ASSERT_EQ(menus().levels().size(), 2u);
    EXPECT_EQ(level(1).highlighted, 0);
    key(sink, Qt::Key_Escape);
    EXPECT_EQ(menus().levels().size(), 1u);
    key(sink, Qt::Key_Escape);
    EXPECT_TRUE(menus().closing());
    // The keys were addressed to the sink, and the menu took all of them, including those that
    // closed it.
    EXPECT_EQ(sink.keys, 0);
}

TEST_F(MenuWidgetTest, InputOutsideClosesTheMenuAndOnlySomeOfItPassesOn)
{
    struct Case {
        const char* name;
        std::function<void(MenuWidgetTest&)> send;
        bool closes;
        int presses, keys, wheels;
    };
    // Presented at (100, 100), the menu is 6 + 32 + 32 + 9 + 32 + 6 = 117 high and ends at 217, so
    // y = 350 is below it however wide the labels make it.
    const QPointF outside(500, 350);
    // The values after each action are whether the menu closes, then the presses, keys and wheel
    // events the sink receives. A left click outside is used up by closing the menu, while a right
    // click, a control shortcut or a scroll closes it and still reaches the view. Input on the
    // padding or on a row that can't be chosen is swallowed and leaves the menu open.
    const std::vector<Case> cases = {
        {"left click outside", [&](MenuWidgetTest& t) { click(t.sink, outside); }, true, 0, 0, 0},
        {"left click on the padding",
            [](MenuWidgetTest& t) { click(t.sink, t.level(0).frame.topLeft() + QPointF(2, 2)); }, false, 0, 0,
            0},
        {"release on a disabled row",
            [](MenuWidgetTest& t) { click(t.sink, t.level(0).rowRect(3).center()); }, false, 0, 0, 0},
        {"release on a separator", [](MenuWidgetTest& t) { click(t.sink, t.level(0).rowRect(2).center()); },
            false, 0, 0, 0},
        {"right click outside", [&](MenuWidgetTest& t) { click(t.sink, outside, Qt::RightButton); }, true, 1,
            0, 0},
        {"right click inside",
            [](MenuWidgetTest& t) { click(t.sink, t.level(0).rowRect(0).center(), Qt::RightButton); }, false,
            0, 0, 0},
        {"plain key", [](MenuWidgetTest& t) { key(t.sink, Qt::Key_X, Qt::NoModifier, "x"); }, false, 0, 0, 0},
        {"control key", [](MenuWidgetTest& t) { key(t.sink, Qt::Key_B, Qt::ControlModifier); }, true, 0, 1,
            0},
        {"scroll",
            [&](MenuWidgetTest& t) {
                // An angle delta of 120 is one notch of an ordinary wheel.
                QWheelEvent e(outside, t.sink.mapToGlobal(outside), {}, QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
                QCoreApplication::sendEvent(&t.sink, &e);
            },
            true, 0, 0, 1},
        {"window resized", [](MenuWidgetTest& t) { t.window.resize(620, 400); }, true, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The counters are shared by the cases, so each one starts from zero.
        sink.presses = sink.keys = sink.wheels = 0;
        menus().present(entries(), QPointF(100, 100), &window);
        c.send(*this);
        EXPECT_EQ(menus().closing(), c.closes) << c.name;
        EXPECT_EQ(sink.presses, c.presses) << c.name;
        EXPECT_EQ(sink.keys, c.keys) << c.name;
        EXPECT_EQ(sink.wheels, c.wheels) << c.name;
        EXPECT_EQ(chosen, 0) << c.name;
        // Closing and letting the fade run out gives the next case a fresh start, including after
        // cases that left the menu open.
        menus().close();
        clock.advance(1);
    }
}

TEST_F(MenuWidgetTest, ClickingTheButtonOfAnOpenMenuOnlyClosesIt)
{
    click(button, QPointF(16, 16));
    clock.advance(1);
    // The button has to notice that its own menu is open; opening on each click would bring the
    // menu straight back.
    click(button, QPointF(16, 16));
    EXPECT_TRUE(menus().closing());
    clock.advance(1);
    EXPECT_TRUE(menus().levels().empty());
}

TEST_F(MenuWidgetTest, EachWindowDrawsOnlyItsOwnMenuAndNoTipOverAnOpenMenu)
{
    QWidget other;
    other.resize(300, 200);
    // Both hosts share one kit, so they see the same controllers and must pick out what belongs to
    // their own window.
    auto* otherHost = new MenuHost(&other, kit);
    other.show();
    menus().present(entries(), QPointF(100, 100), &window);
    clock.advance(1);
    EXPECT_EQ(host->panels().size(), 1u);
    EXPECT_TRUE(otherHost->panels().empty());

    TipController& tips = kit.tips;
    tips.show("Tip", QRectF(10, 10, 20, 20), &other);
    // The menu is open in the first window, yet it holds back a tip in the second one too.
    EXPECT_FALSE(otherHost->tip());
    menus().close();
    // The tip appears as soon as the menu starts to close, without waiting for its fade.
    EXPECT_TRUE(otherHost->tip());
    EXPECT_FALSE(host->tip());
    EXPECT_EQ(otherHost->tipOpacity(), 1);
    tips.hide();
    // Hiding fades the tip: it is still partly visible after 0.04 seconds and gone by 0.09.
    clock.advance(0.04);
    EXPECT_GT(otherHost->tipOpacity(), 0);
    clock.advance(0.05);
    EXPECT_EQ(otherHost->tipOpacity(), 0);
}

TEST_F(MenuWidgetTest, PanelsAndRowsAreThereForAssistiveTechnologies)
{
    QAccessibleInterface* overlay = QAccessible::queryAccessibleInterface(host);
    ASSERT_TRUE(overlay);
    // The same interface is kept through the test, so its children have to follow the open levels:
    // none now, one per level later.
    EXPECT_EQ(overlay->childCount(), 0);
    menus().present(entries(), QPointF(100, 100), &window);
    ASSERT_EQ(overlay->childCount(), 1);
    QAccessibleInterface* panel = overlay->child(0);
    EXPECT_EQ(panel->role(), QAccessible::PopupMenu);
    EXPECT_TRUE(panel->state().modal);
    ASSERT_EQ(panel->childCount(), 4);
    struct Expected {
        QString name;
        QAccessible::Role role;
        bool disabled;
    };
    // The separator counts as a child with an empty name, which keeps child indexes equal to entry
    // indexes.
    const std::vector<Expected> rows
        = {{"Copy", QAccessible::MenuItem, false}, {"More", QAccessible::MenuItem, false},
            {"", QAccessible::Separator, true}, {"Off", QAccessible::MenuItem, true}};
    for (int i = 0; i < 4; ++i) {
        QAccessibleInterface* element = panel->child(i);
        EXPECT_EQ(element->text(QAccessible::Name), rows[i].name) << i;
        EXPECT_EQ(element->role(), rows[i].role) << i;
        EXPECT_EQ(element->state().disabled, rows[i].disabled) << i;
        // Parent and child must agree in both directions, or a screen reader could lose its place
        // while moving through the tree.
        EXPECT_EQ(element->parent(), panel) << i;
        EXPECT_EQ(panel->indexOfChild(element), i) << i;
    }
    // Accessible rectangles are in screen coordinates, whereas a level's rows are in those of the
    // host.
    EXPECT_EQ(panel->child(1)->rect().topLeft(), host->mapToGlobal(level(0).rowRect(1).topLeft().toPoint()));
    // A disabled row offers no action at all, rather than one that does nothing.
    EXPECT_TRUE(panel->child(3)->actionInterface()->actionNames().isEmpty());

    // Pressing the submenu parent opens its level; pressing a leaf chooses it.
    panel->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(overlay->childCount(), 2);
    overlay->child(1)->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(chosen, 1);
    EXPECT_TRUE(menus().closing());
}

TEST_F(MenuWidgetTest, ReduceMotionFadesWithoutTheScale)
{
    motion->reduce = true;
    menus().present(entries(), QPointF(100, 100), &window);
    clock.advance(0.06);
    ASSERT_EQ(host->panels().size(), 1u);
    // The panel is at full size from the start, and only the opacity still animates.
    EXPECT_EQ(host->panels()[0].scale, 1);
    EXPECT_GT(host->panels()[0].opacity, 0);
    EXPECT_LT(host->panels()[0].opacity, 1);
}

} // namespace
} // namespace velto

namespace velto {
namespace {

using test::KitTest;
using test::row;

TEST(MenuRowLook, ShowsTheFirstAccessoryThatApplies)
{
    struct Case {
        const char* name;
        bool shortcut, checked, children;
        MenuHost::Accessory accessory;
    };
    // A row has room for one accessory: a shortcut beats a check mark, which beats the chevron of
    // a submenu.
    const std::vector<Case> cases = {
        {"plain", false, false, false, MenuHost::Accessory::none},
        {"shortcut with children", true, false, true, MenuHost::Accessory::shortcut},
        {"checked with children", false, true, true, MenuHost::Accessory::check},
        {"children", false, false, true, MenuHost::Accessory::chevron},
        {"shortcut and checked", true, true, false, MenuHost::Accessory::shortcut},
    };
    for (const Case& c : cases) {
        MenuRow r;
        r.title = "Row";
        if (c.shortcut)
            r.shortcut = "Ctrl+D";
        r.checked = c.checked;
        if (c.children)
            r.children = {row("Child")};
        EXPECT_EQ(MenuHost::accessory(r), c.accessory) << c.name;
    }
}

class MenuRowPaint : public KitTest { };

// How many pixels of columns [from, to) are drawn in a red tone.
int redPixels(const QImage& image, int from, int to)
{
    int count = 0;
    for (int x = from; x < to; ++x)
        for (int y = 0; y < image.height(); ++y) {
            const QColor c = image.pixelColor(x, y);
            // Red has to lead both other channels by more than 50, so greys don't count: (200, 60,
            // 60) does, (200, 160, 160) doesn't. This also leaves out the palest edge pixels of
            // red text.
            if (c.red() > 120 && c.red() > c.green() + 50 && c.red() > c.blue() + 50)
                ++count;
        }
    return count;
}

TEST_F(MenuRowPaint, ADestructiveRowIsRedExceptItsShortcutAndMirrorsRightToLeft)
{
    MenuRow r;
    r.title = "Delete";
    r.icon = "trash";
    r.shortcut = "Ctrl+Delete";
    r.destructive = true;
    for (const bool rtl : {false, true}) {
        QImage image(300, 32, QImage::Format_ARGB32_Premultiplied);
        // An opaque background lets the pixels be judged as they would look on a menu panel.
        image.fill(Theme::card());
        QPainter p(&image);
        MenuHost::paintRow(p, QRectF(0, 0, 300, 32), r, false, rtl);
        // The painter has to finish before the image is read.
        p.end();
        // In a row 300 wide, columns 10 to 30 mirror to 270 to 290, 40 to 100 to 200 to 260, and
        // 200 to 290 to 10 to 100. The same three checks therefore serve both directions.
        const int iconFrom = rtl ? 270 : 10, titleFrom = rtl ? 200 : 40, shortcutFrom = rtl ? 10 : 200;
        EXPECT_GT(redPixels(image, iconFrom, iconFrom + 20), 5) << rtl;
        EXPECT_GT(redPixels(image, titleFrom, titleFrom + 60), 5) << rtl;
        EXPECT_EQ(redPixels(image, shortcutFrom, shortcutFrom + 90), 0) << rtl;
    }
}

// Two windows, each with a kit of its own.
class KitWindowsTest : public KitTest {
protected:
    KitWindowsTest()
    {
        // The windows are declared further down but already exist here, since members are built
        // before the constructor body runs.
        new MenuHost(&one, first);
        new MenuHost(&two, second);
    }
    // The kits come before the windows so that they outlive them and whatever still refers to a
    // kit from inside a window.
    KitServices first {clock};
    KitServices second {clock};
    QWidget one;
    QWidget two;
};

TEST_F(KitWindowsTest, AWidgetReachesTheServicesOfTheWindowItShowsInOnlyOnceItIsThere)
{
    auto* loose = new QWidget;
    KitServices* reached = nullptr;
    int calls = 0;
    KitServices::reach(loose, [&](KitServices& kit) {
        reached = &kit;
        ++calls;
    });
    EXPECT_EQ(KitServices::of(loose), nullptr);
    // With no kit in reach the request waits instead of failing.
    EXPECT_EQ(calls, 0);

    // Made outside any window, it takes the services of the window it shows in.
    loose->setParent(&two);
    // Being in the window's tree is enough for a lookup, but the waiting callback runs only when
    // the widget shows. From here on the window owns the widget.
    EXPECT_EQ(KitServices::of(loose), &second);
    EXPECT_EQ(calls, 0);
    two.show();
    EXPECT_EQ(reached, &second);
    // Showing the window again must not repeat the callback, as the request is used up by its
    // first answer.
    two.hide();
    two.show();
    EXPECT_EQ(calls, 1);

    // One already in a window is answered at once.
    auto* inside = new QWidget(&one);
    // The first window was never shown, so for a widget that already has a kit the answer doesn't
    // depend on visibility.
    KitServices::reach(inside, [&](KitServices& kit) { reached = &kit; });
    EXPECT_EQ(reached, &first);
}

TEST_F(KitWindowsTest, AKitsAccessibilityListenerHearsOnlyTheViewsOfItsOwnWindows)
{
    auto* inOne = new QWidget(&one);
    auto* inTwo = new QWidget(&two);
    QWidget loose;
    // Registers a listener with the first kit only.
    test::AccessibleEvents heard(first);

    // Offscreen no bridge runs: only a kit's listener makes events worth making.
    EXPECT_TRUE(Accessible::listening(inOne));
    EXPECT_FALSE(Accessible::listening(inTwo));
    // A widget outside any window belongs to no kit, and a null widget is accepted and answered
    // with false.
    EXPECT_FALSE(Accessible::listening(&loose));
    EXPECT_FALSE(Accessible::listening(nullptr));

    // The same event is told for all three views, and only the one in the first window may get
    // through.
    for (QWidget* view : {static_cast<QWidget*>(inOne), inTwo, &loose}) {
        QAccessibleEvent event(view, QAccessible::NameChanged);
        Accessible::tell(view, event);
    }
    ASSERT_EQ(heard.events.size(), 1u);
    EXPECT_EQ(heard.events[0].type, QAccessible::NameChanged);

    // Once the only listener is gone, events for this window are no longer worth making either.
    heard.stop();
    EXPECT_FALSE(Accessible::listening(inOne));
}

} // namespace
} // namespace velto
