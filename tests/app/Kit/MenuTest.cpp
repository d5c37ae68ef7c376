/*
 * Tests the menu controller without a host: sizes, placement, keyboard, type-ahead, hovering and
 * closing. A fixed text measure replaces real fonts, so frames can be compared with exact numbers.
 * Tests present entries in a window and then drive the controller with keys or with a pointer
 * position it samples as the manual clock advances. Closing only starts a fade, and the levels
 * stay readable until the clock has passed its end.
 */
#include "app/Kit/VeltoMenu.h"

#include "MenuTestSupport.h"

#include <QWidget>

namespace velto {
namespace {

using test::KitTest;
using test::row;

// Titles measure ten points a character plus a fraction, shortcuts exactly ten.
qreal fixedMenuMeasure(const QString& text, bool shortcut) { return text.size() * 10 + (shortcut ? 0 : 0.2); }

// With the fixed measure each of these rows fits the minimum width of 184, so the height alone
// depends on the count.
std::vector<MenuEntry> rows(int count)
{
    std::vector<MenuEntry> entries;
    for (int i = 0; i < count; ++i)
        entries.push_back(row(QStringLiteral("Item")));
    return entries;
}

TEST(MenuModel, SizesAndRowOffsets)
{
    MenuRow shortcut;
    shortcut.title = QString(15, u'x');
    shortcut.shortcut = QStringLiteral("abc");
    MenuRow checked;
    checked.title = QString(15, u'x');
    checked.checked = true;
    struct Case {
        const char* name;
        std::vector<MenuEntry> entries;
        QSizeF size;
    };
    // Heights are 12 for the padding, 32 a row and 9 a separator, so row, separator, row gives 12
    // + 32 + 9 + 32 = 85. Fifteen characters measure 150.2, which rounds up to 151; adding 76 and
    // the padding of 12 gives 239. Five characters would need only 51 + 76 + 12 = 139, so the
    // minimum of 184 applies.
    const std::vector<Case> cases = {
        {"empty", {}, {184, 12}},
        {"separators only", {MenuEntry::separator(), MenuEntry::separator()}, {184, 30}},
        {"short title keeps the minimum width", {row(QString(5, u'x'))}, {184, 44}},
        {"long title rounds its width up", {row(QString(15, u'x'))}, {151 + 76 + 12, 44}},
        {"shortcut widens by its scaled width", {MenuEntry::makeRow(shortcut)}, {227 + 30 * 1.12 + 8 + 12, 44}},
        {"check mark adds its slot", {MenuEntry::makeRow(checked)}, {227 + 14 + 12, 44}},
        {"children add the chevron", {row(QString(15, u'x'), rows(1))}, {227 + 14 + 12, 44}},
        {"row separator row", {row("a"), MenuEntry::separator(), row("b")}, {184, 85}},
    };
    for (const Case& c : cases) {
        const QSizeF size = MenuController::size(c.entries, fixedMenuMeasure);
        EXPECT_DOUBLE_EQ(size.width(), c.size.width()) << c.name;
        EXPECT_DOUBLE_EQ(size.height(), c.size.height()) << c.name;
    }
    // The first row starts after the padding at 6, the separator at 6 + 32 = 38, and the next row
    // at 38 + 9 = 47.
    EXPECT_EQ(MenuController::rowOffsets({row("a"), MenuEntry::separator(), row("b")}),
              (std::vector<qreal>{6, 38, 47}));
}

class MenuTest : public KitTest {
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        window.resize(800, 600);
        // Replaces font metrics, which differ between machines.
        menu.setMeasure(fixedMenuMeasure);
        // Until a test sets a position the source returns an empty optional, so keyboard tests run
        // without a pointer.
        menu.setPointerSource([this] { return pointer; });
        menu.setRightToLeft(false);
    }
    const MenuController::Level& top() const { return menu.levels().back(); }
    void moveTo(QPointF p)
    {
        // One interval lets the controller take its next sample and see the new position.
        pointer = p;
        clock.advance(MenuController::hoverInterval);
    }

    QWidget window;
    MenuController menu{clock};
    std::optional<QPointF> pointer;
};

TEST_F(MenuTest, PlacesRootMenus)
{
    struct Case {
        const char* name;
        bool rtl;
        QSize container;
        std::optional<QRectF> below;
        QPointF at;
        int count;
        QRectF frame;
        QPointF anchor;
        bool upward = false; // from a bar at the bottom
    };
    // Menus stand 6 from an anchor and, when pushed inside, 8 from the window's edge. At x = 700,
    // 700 + 184 passes 800, so the menu opens leftward at 516. In a window 300 wide neither side
    // fits, which gives 300 − 184 − 8 = 108. Twenty rows are 652 high, more than the window, so
    // the top is held at 8 and the bottom runs over. In the last column, x is 1 for a menu opened
    // leftward and y is 1 for one opened upward.
    const std::vector<Case> cases = {
        {"below an anchor", false, {800, 600}, QRectF(100, 100, 30, 20), {}, 1, {100, 126, 184, 44}, {0, 0}},
        {"below, right to left", true, {800, 600}, QRectF(300, 100, 30, 20), {}, 1, {146, 126, 184, 44},
            {1, 0}},
        {"above an anchor near the bottom", false, {800, 600}, QRectF(100, 560, 30, 20), {}, 1,
            {100, 510, 184, 44}, {0, 1}},
        {"at a point", false, {800, 600}, {}, {100, 100}, 1, {100, 100, 184, 44}, {0, 0}},
        {"at a point near the right edge", false, {800, 600}, {}, {700, 100}, 1, {516, 100, 184, 44}, {1, 0}},
        {"at a point, right to left", true, {800, 600}, {}, {300, 100}, 1, {116, 100, 184, 44}, {1, 0}},
        {"right to left without room on the left", true, {800, 600}, {}, {100, 100}, 1, {100, 100, 184, 44},
            {0, 0}},
        {"no room either side is pushed inside", false, {300, 600}, {}, {150, 100}, 1, {108, 100, 184, 44},
            {0, 0}},
        {"at a point near the bottom", false, {800, 600}, {}, {100, 580}, 1, {100, 536, 184, 44}, {0, 1}},
        {"taller than the window", false, {800, 600}, {}, {100, 100}, 20, {100, 8, 184, 652}, {0, 1}},
        {"upward from a bar", false, {800, 600}, QRectF(100, 540, 60, 48), {}, 1, {100, 490, 184, 44}, {0, 1},
            true},
        {"upward, right to left", true, {800, 600}, QRectF(300, 540, 60, 48), {}, 1, {176, 490, 184, 44},
            {1, 1}, true},
        {"upward without room above opens below", false, {800, 600}, QRectF(100, 20, 60, 30), {}, 1,
            {100, 56, 184, 44}, {0, 0}, true},
    };
    for (const Case& c : cases) {
        menu.setRightToLeft(c.rtl);
        window.resize(c.container);
        if (c.below && c.upward)
            menu.presentAbove(rows(c.count), *c.below, &window);
        else if (c.below)
            menu.present(rows(c.count), *c.below, &window);
        else
            menu.present(rows(c.count), c.at, &window);
        // Earlier cases leave their menu open, so presenting has to replace the old levels rather
        // than add to them.
        ASSERT_EQ(menu.levels().size(), 1u) << c.name;
        EXPECT_EQ(top().frame, c.frame) << c.name;
        EXPECT_EQ(top().anchor, c.anchor) << c.name;
        // Rows are inset by 6 on each side, leaving 184 − 12 = 172.
        EXPECT_EQ(top().rowRect(0), QRectF(c.frame.left() + 6, c.frame.top() + 6, 172, 32)) << c.name;
    }
}

TEST_F(MenuTest, PlacesSubmenusBesideTheirRow)
{
    struct Case {
        const char* name;
        bool rtl;
        QPointF at;
        int childRows;
        QRectF frame;
        qreal anchorX;
    };
    // A submenu overlaps its parent by 4: 100 + 184 − 4 = 280. Its first row lines up with the
    // parent row, which starts at 100 + 38, so the frame starts 6 higher at 132. In the last case
    // that would be 432, and 432 + 172 passes 592, so the submenu moves up to 592 − 172 = 420.
    const std::vector<Case> cases = {
        {"to the right, first rows aligned", false, {100, 100}, 1, {280, 132, 184, 44}, 0},
        {"to the left near the right edge", false, {600, 100}, 1, {420, 132, 184, 44}, 1},
        {"to the left, right to left", true, {500, 100}, 1, {136, 132, 184, 44}, 1},
        {"to the right without room on the left", true, {150, 100}, 1, {330, 132, 184, 44}, 0},
        {"clamped above the bottom margin", false, {100, 400}, 5, {280, 420, 184, 172}, 0},
    };
    for (const Case& c : cases) {
        menu.setRightToLeft(c.rtl);
        menu.present({row("Item"), row("More", rows(c.childRows))}, c.at, &window);
        // The last argument asks for no highlight in the new level, as when the pointer opens it.
        menu.openChild(0, 1, false);
        ASSERT_EQ(menu.levels().size(), 2u) << c.name;
        EXPECT_EQ(top().frame, c.frame) << c.name;
        EXPECT_EQ(top().anchor, QPointF(c.anchorX, 0)) << c.name;
        EXPECT_FALSE(top().highlighted) << c.name;
        EXPECT_EQ(menu.levels()[0].openChild, 1) << c.name;
        EXPECT_EQ(menu.levels()[0].highlighted, 1) << c.name;
        // The middle of the parent row becomes the tip of the triangle used for hovering.
        EXPECT_EQ(menu.apex(), menu.levels()[0].rowRect(1).center()) << c.name;
    }
    menu.openChild(0, 0, false); // a leaf row opens nothing
    // The submenu that was already open stays as well.
    EXPECT_EQ(menu.levels().size(), 2u);
}

TEST_F(MenuTest, KeyboardSkipsDisabledRowsAndWraps)
{
    struct Step {
        int key;
        std::optional<int> highlighted;
    };
    // Row 1 is disabled and row 2 is a separator, so Down goes 0, 3, 4 and back to 0. With nothing
    // highlighted, Up starts at the last row, and Return has nothing to choose. Left does nothing
    // in the root level.
    const std::vector<std::vector<Step>> sequences = {
        {{Qt::Key_Down, 0}, {Qt::Key_Down, 3}, {Qt::Key_Down, 4}, {Qt::Key_Down, 0}, {Qt::Key_Up, 4}},
        {{Qt::Key_Up, 4}, {Qt::Key_Up, 3}, {Qt::Key_Up, 0}},
        {{Qt::Key_End, 4}, {Qt::Key_Home, 0}},
        {{Qt::Key_Return, std::nullopt}, {Qt::Key_Left, std::nullopt}},
    };
    for (const auto& sequence : sequences) {
        menu.present({row("Copy"), row("Cut", {}, {}, false), MenuEntry::separator(), row("Paste"),
                      row("Paste Special", rows(2))},
                     QPointF(100, 100), &window);
        for (const Step& step : sequence) {
            menu.key(step.key, {});
            ASSERT_EQ(menu.levels().size(), 1u);
            EXPECT_FALSE(menu.closing());
            EXPECT_EQ(top().highlighted, step.highlighted) << step.key;
        }
    }
}

TEST_F(MenuTest, ArrowsAndEscapeWalkSubmenus)
{
    for (const bool rtl : {false, true}) {
        menu.setRightToLeft(rtl);
        menu.present(
            {row("Copy"), row("More", {row("Off", {}, {}, false), row("On")})}, QPointF(300, 100), &window);
        // The arrow that opens a submenu points toward the side it opens on, so the two swap from
        // right to left.
        const int forward = rtl ? Qt::Key_Left : Qt::Key_Right;
        const int back = rtl ? Qt::Key_Right : Qt::Key_Left;
        menu.key(Qt::Key_End, {});
        menu.key(forward, {});
        ASSERT_EQ(menu.levels().size(), 2u);
        EXPECT_EQ(top().highlighted, 1); // the first enabled row
        menu.key(back, {});
        ASSERT_EQ(menu.levels().size(), 1u);
        // Going back keeps the parent row highlighted, so the same arrow can open the submenu
        // again.
        EXPECT_EQ(top().highlighted, 1);
        EXPECT_FALSE(top().openChild);
        menu.key(forward, {});
        // Escape leaves one level at a time; only in the root does it close the menu.
        menu.key(Qt::Key_Escape, {});
        EXPECT_EQ(menu.levels().size(), 1u);
        EXPECT_FALSE(menu.closing());
        menu.key(Qt::Key_Escape, {});
        EXPECT_TRUE(menu.closing());
        clock.advance(MenuController::fadeDuration);
        EXPECT_TRUE(menu.levels().empty());
    }
}

TEST_F(MenuTest, TypeAheadBuildsAPrefixUntilAPause)
{
    menu.present({row("Cut"), row("Cobalt", {}, {}, false), row("Copy"), row("Color"), row("Paste")},
        QPointF(100, 100), &window);
    struct Step {
        double after;
        QString text;
        std::optional<int> highlighted;
    };
    // Matching ignores case and skips the disabled "Cobalt", so "co" finds "Copy" and "col" finds
    // "Color". "colz" matches nothing and leaves the highlight alone. The pause counts from the
    // latest key: "l" arrives a full second after "c" and still extends the prefix, while a gap of
    // 0.81 starts a new one. The control character near the end isn't added, or the "c" right
    // after it would match nothing.
    const std::vector<Step> steps = {
        {0, "c", 0},     {0.5, "O", 2},   {0.5, "l", 3},    {0.5, "z", 3},
        {0.81, "p", 4},  {0.81, "\x1b", 4}, {0, "c", 0},
    };
    for (const Step& step : steps) {
        clock.advance(step.after);
        menu.key(Qt::Key_unknown, step.text);
        EXPECT_EQ(top().highlighted, step.highlighted) << step.text.toStdString();
    }
}

TEST_F(MenuTest, ChoosingALeafFadesOutAndRunsTheActionAtOnce)
{
    int runs = 0;
    MenuRow leaf;
    leaf.title = "Run";
    leaf.action = [&] { ++runs; };
    menu.present({MenuEntry::makeRow(leaf), row("Off", {}, {}, false), MenuEntry::separator()},
        QPointF(100, 100), &window);
    // Neither the disabled row nor the separator can be activated, even by a direct call.
    menu.activate(0, 1);
    menu.activate(0, 2);
    EXPECT_FALSE(menu.closing());
    menu.key(Qt::Key_Down, {});
    menu.key(Qt::Key_Return, {});
    // The action runs with the key press, before any of the fade has passed.
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(menu.closing());
    // Just short of the end of the fade the level is still there; 0.01 seconds later it is gone.
    clock.advance(0.089);
    EXPECT_EQ(menu.levels().size(), 1u);
    menu.key(Qt::Key_Down, {}); // input is gone while fading
    EXPECT_EQ(top().highlighted, 0);
    clock.advance(0.01);
    EXPECT_TRUE(menu.levels().empty());
    EXPECT_FALSE(menu.closing());
}

TEST_F(MenuTest, PresentingDuringTheFadeKeepsTheNewMenu)
{
    menu.present(rows(3), QPointF(100, 100), &window);
    menu.close();
    clock.advance(0.05);
    // This arrives halfway through the fade and has to cancel it. An old timer left running would
    // remove the new menu a moment later.
    menu.present(rows(1), QPointF(200, 200), &window);
    EXPECT_FALSE(menu.closing());
    clock.advance(1);
    ASSERT_EQ(menu.levels().size(), 1u);
    // One entry instead of three shows that the surviving level is the new one.
    EXPECT_EQ(top().entries.size(), 1u);
}

TEST_F(MenuTest, HoverOpensSubmenusAfterADelayAndKeepsThemAlongTheSafeTriangle)
{
    menu.present({row("Item"), row("More", rows(1)), row("Last")}, QPointF(100, 100), &window);
    const QRectF more = top().rowRect(1);
    moveTo(top().rowRect(0).center());
    EXPECT_EQ(top().highlighted, 0);
    moveTo(more.center());
    EXPECT_EQ(top().highlighted, 1);
    // The highlight follows at once, but the submenu waits out its delay, so merely crossing a row
    // doesn't open it.
    clock.advance(0.1);
    EXPECT_EQ(menu.levels().size(), 1u);
    clock.advance(0.04); // ticks fall every sixtieth of a second
    ASSERT_EQ(menu.levels().size(), 2u);
    const QRectF sub = menu.levels()[1].frame; // (280, 132) 184 × 44

    // Up and to the right across "Item", inside the triangle toward the submenu.
    moveTo({270, 135});
    // This is longer than the delay, so the submenu stays because of the triangle and not for want
    // of time. At x = 270 its upper edge is near y = 129, which puts 135 inside.
    clock.advance(0.3);
    EXPECT_EQ(menu.levels().size(), 2u);
    EXPECT_EQ(menu.levels()[0].highlighted, 1);

    struct Probe {
        QPointF point;
        bool inside;
    };
    // The tip is (192, 154), and the far side runs along the submenu's left edge, extended by 6 at
    // both ends, from 126 to 182. Those corners still count as inside; one further up, or one to
    // the left of the tip, is outside.
    const QPointF apex = menu.apex();
    for (const Probe& probe : std::vector<Probe>{{apex, true},
                                                 {{sub.left(), sub.top() - 6}, true},
                                                 {{sub.left(), sub.bottom() + 6}, true},
                                                 {{sub.left(), sub.top() - 7}, false},
                                                 {{apex.x() - 1, apex.y()}, false}})
        EXPECT_EQ(menu.inSafeTriangle(probe.point), probe.inside) << probe.point.x() << "," << probe.point.y();

    // Resting on another parent row outside the triangle closes the submenu.
    moveTo(top().rowRect(0).center());
    // Moving 80 left of the row's middle gives (112, 186), behind the tip at x = 192 and so
    // outside the triangle, though still on "Last".
    moveTo(menu.levels()[0].rowRect(2).center() - QPointF(80, 0));
    EXPECT_EQ(menu.levels()[0].highlighted, 2);
    clock.advance(0.13);
    // The parent's highlight moved at once, while the submenu closes only after a delay of its
    // own.
    EXPECT_EQ(menu.levels().size(), 1u);

    // Leaving every level clears the highlight.
    moveTo({700, 500});
    EXPECT_FALSE(top().highlighted);
}

} // namespace
} // namespace velto
