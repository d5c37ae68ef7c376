/*
 * Checks with worked numbers the plain geometry behind dragging cards and drawing a selection
 * band. No widget or event takes part: pointers, sizes and card orders go in as values, and slots,
 * rectangles, orders and scroll steps come out. In the drag cases a 200-point card and a 14-point
 * gap make a column pitch of 214, and rows repeat after 210 points, so an expected slot or corner
 * can be worked out by hand.
 */
#include "app/Views/Gallery/CardDrag.h"
#include "core/Marquee.h"

#include <gtest/gtest.h>

using namespace velto;
using namespace Qt::StringLiterals;
namespace R = CardDragRules;

namespace {

TEST(CardDragRules, SlotUnderThePointer)
{
    const QPointF origin(26, 100);
    const qreal card = 200; // pitch 214, grid 628 wide with 3 columns
    const struct {
        QPointF pointer;
        bool rtl;
        int slot;
    } cases[] = {
        {{30, 110}, false, 0},
        {{250, 110}, false, 1},
        {{0, 110}, false, 0},       // left of the grid: column 0
        {{2000, 110}, false, 2},    // right of it: the last column
        {{30, 0}, false, 0},        // above it: row 0
        {{250, 330}, false, 4},
        {{640, 110}, true, 0},      // right to left, the rightmost column is column 0
        {{30, 330}, true, 5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(R::slot(c.pointer, origin, card, 628, 3, c.rtl), c.slot) << c.pointer.x() << "," << c.pointer.y();
    // Slot 4 of three columns is row 1, column 1: 26 + 214 = 240 and 100 + 210 = 310. Mirrored,
    // slot 0 starts at 26 + 628 − 200 = 454.
    EXPECT_EQ(R::slotOrigin(4, origin, card, 628, 3, false), QPointF(240, 310));
    EXPECT_EQ(R::slotOrigin(0, origin, card, 628, 3, true), QPointF(454, 100)); // top-right corner
}

TEST(CardDragRules, PinnedAndOtherCardsKeepToTheirBlocks)
{
    EXPECT_EQ(R::bounds(6, 2, true), (R::Bounds {0, 1}));
    EXPECT_EQ(R::bounds(6, 2, false), (R::Bounds {2, 5}));
    EXPECT_EQ(R::bounds(3, 0, true), (R::Bounds {0, 0}));
    // With all three cards pinned the unpinned block is empty, and its bounds fall back to the
    // last index, so both ends stay valid indexes.
    EXPECT_EQ(R::bounds(3, 3, false), (R::Bounds {2, 2}));

    const QStringList order {u"P1"_s, u"P2"_s, u"A"_s, u"B"_s, u"C"_s};
    const struct {
        QString id;
        int slot;
        R::Bounds bounds;
        QStringList result;
    } cases[] = {
        {u"A"_s, 4, {2, 4}, {u"P1"_s, u"P2"_s, u"B"_s, u"C"_s, u"A"_s}},
        {u"C"_s, 0, {2, 4}, {u"P1"_s, u"P2"_s, u"C"_s, u"A"_s, u"B"_s}}, // stops at the first unpinned index
        {u"P1"_s, 4, {0, 1}, {u"P2"_s, u"P1"_s, u"A"_s, u"B"_s, u"C"_s}}, // stops at the last pinned index
        {u"B"_s, 3, {2, 4}, order},                                         // already there
        {u"gone"_s, 0, {2, 4}, order},                                      // not in the order
    };
    for (const auto& c : cases)
        EXPECT_EQ(R::reorder(order, c.id, c.slot, c.bounds), c.result) << c.id.toStdString();
}

TEST(CardDragRules, AutoScrollStepsGrowWithDepthUpTo16)
{
    const struct {
        qreal y;
        qreal step;
    } cases[] = {{10, -16}, {100, -2.5}, {110, 0}, {400, 0}, {630, 0}, {650, 5}, {700, 16}};
    // The step is a quarter of the distance past the edge, capped at 16: y = 650 is 20 below 630
    // and gives 5, while y = 700 is 70 below and would give 17.5.
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(R::autoScrollStep(c.y, 110, 630), c.step) << c.y;
}

TEST(Marquee, CardRectsAndHits)
{
    const QList<Marquee::Grid> grids {{{0, 0}, {u"a"_s, u"b"_s, u"c"_s, u"d"_s}}, {{0, 500}, {u"e"_s}}};
    const auto rects = Marquee::cardRects(grids, 3, {100, 196}, 14, 328, false);
    ASSERT_EQ(rects.size(), 5);
    EXPECT_EQ(rects[3], (Marquee::CardRect {u"d"_s, QRectF(0, 210, 100, 196)}));
    EXPECT_EQ(rects[4].rect.topLeft(), QPointF(0, 500));
    EXPECT_EQ(Marquee::cardRects(grids, 3, {100, 196}, 14, 328, true)[0].rect.topLeft(), QPointF(228, 0));
    // No columns counts as one.
    EXPECT_EQ(Marquee::cardRects(grids, 0, {100, 196}, 14, 328, false)[1].rect.topLeft(), QPointF(0, 210));
    EXPECT_EQ(Marquee::rect({10, 40}, {4, 20}), QRectF(4, 20, 6, 20));
    EXPECT_EQ(Marquee::hits(rects, QRectF(50, 150, 100, 100)), QStringList({u"a"_s, u"b"_s, u"d"_s}));
    EXPECT_EQ(Marquee::hits(rects, QRectF(105, 0, 5, 100)), QStringList());     // in the gap
    // QRectF::intersects is false for a rectangle of zero width, so hits cannot rest on it alone
    // if a straight vertical drag is to pick cards.
    EXPECT_EQ(Marquee::hits(rects, QRectF(0, 480, 0, 100)), QStringList({u"e"_s})); // a band of no width
}

} // namespace
