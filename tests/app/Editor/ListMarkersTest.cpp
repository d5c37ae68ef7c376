/*
 * Checks the text, shape, numbering and geometry of list markers, and the block kind that a typed
 * prefix turns into. Apart from a few direct checks, the tests loop over tables of inputs and
 * expected results, streaming the input into the failure message so that a broken row can be
 * found. Numbering is tested through a callback that hands over the paragraphs above an item one
 * at a time, nearest first. The geometry and animation checks use plain coordinates and elapsed
 * times, so they need no view or clock.
 */
#include "app/Editor/ListMarkers.h"
#include "app/Engine/BlockShortcuts.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::StringLiterals;

namespace velto {
namespace {

TEST(ListMarkers, LabelsByLevel)
{
    // Letters count like spreadsheet columns, with no zero digit: 26 is z, 27 is aa, and 703 = 26
    // × 26 + 26 + 1 is aaa. The Roman form has no symbol above x, so 40 is xxxx and 703 is seventy
    // x's followed by iii.
    const struct {
        qint64 n;
        QString level0, level1, level2;
    } cases[] = {
        {1, u"1."_s, u"a."_s, u"i."_s},
        {4, u"4."_s, u"d."_s, u"iv."_s},
        {9, u"9."_s, u"i."_s, u"ix."_s},
        {14, u"14."_s, u"n."_s, u"xiv."_s},
        {26, u"26."_s, u"z."_s, u"xxvi."_s},
        {27, u"27."_s, u"aa."_s, u"xxvii."_s},
        {39, u"39."_s, u"am."_s, u"xxxix."_s},
        {40, u"40."_s, u"an."_s, u"xxxx."_s},
        {53, u"53."_s, u"ba."_s, u"xxxxxiii."_s},
        {703, u"703."_s, u"aaa."_s, QString(70, u'x') + u"iii."_s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ListMarkers::label(c.n, 0, false), c.level0) << c.n;
        EXPECT_EQ(ListMarkers::label(c.n, 1, false), c.level1) << c.n;
        EXPECT_EQ(ListMarkers::label(c.n, 2, false), c.level2) << c.n;
        // The formats repeat after three levels, so level 3 must read like level 0.
        EXPECT_EQ(ListMarkers::label(c.n, 3, false), c.level0) << c.n;
    }
}

TEST(ListMarkers, RightToLeftLabelsAreIsolatedArabicIndicDigitsAtEveryLevel)
{
    // The digits and their full stop stand between a right-to-left embedding mark and the mark
    // that ends it, which keeps the label's order apart from the text around it.
    const QString twelve = QChar(0x202B) + u"\u0661\u0662."_s + QChar(0x202C);
    for (qint64 level = 0; level <= 3; ++level)
        EXPECT_EQ(ListMarkers::label(12, level, true), twelve) << level;
}

TEST(ListMarkers, BulletShapeRepeatsEveryThreeLevels)
{
    using B = ListMarkers::Bullet;
    const B expected[] = {B::disc, B::circle, B::square, B::disc};
    for (qint64 level = 0; level < 4; ++level)
        EXPECT_EQ(ListMarkers::bullet(level), expected[level]) << level;
}

// Paragraphs above an item, nearest first, as the walk sees them.
int numberAbove(qint64 level, QList<BlockAttrs> above, std::optional<qint64> start = std::nullopt)
{
    // Captured by reference, so successive calls walk up the list. An empty result tells the count
    // that the top of the text is reached.
    qsizetype next = 0;
    return ListMarkers::number(level, start, [&]() -> std::optional<BlockAttrs> {
        if (next >= above.size())
            return std::nullopt;
        return above[next++];
    });
}

TEST(ListMarkers, NumbersCountTheUnbrokenRunOfTheirLevel)
{
    const BlockAttrs n0(BlockKind::number, 0, false), n1(BlockKind::number, 1, false),
        n2(BlockKind::number, 2, false);
    const BlockAttrs body, bullet0(BlockKind::bullet, 0, false), bullet1(BlockKind::bullet, 1, false),
        check1(BlockKind::check, 1, false), mono(BlockKind::mono, 0, false);
    BlockAttrs fromFive = n0;
    fromFive.start = 5;
    BlockAttrs nearTheEnd = n0;
    // With two more items below it, the next number would be 1,000,000,001 without the cap.
    nearTheEnd.start = 999'999'998;
    // In the row with n1, n2, n1, n0, n1, the two nearest n1 count, n2 is passed over and n0 ends
    // the walk before the last n1, giving 3. With n0 above fromFive, the numbers run 5, 6, 7. An
    // item's own start of 9 is its number whatever stands above.
    const struct {
        qint64 level;
        QList<BlockAttrs> above;
        int number;
        std::optional<qint64> start = std::nullopt;
    } cases[] = {
        {0, {}, 1},
        {0, {n0, n0}, 3},
        {0, {n1, n0}, 2}, // a deeper item neither counts nor breaks
        {1, {n0}, 1}, // a shallower item ends the count
        {1, {n1, n2, n1, n0, n1}, 3},
        {0, {body, n0}, 1}, // a paragraph restarts
        {0, {bullet1, n0}, 2}, // so do Markdown readers: deeper bullets go on
        {0, {check1, bullet1, n0}, 2},
        {1, {bullet1, n1}, 1}, // a bullet as deep ends the list
        {0, {bullet0, n0}, 1},
        {0, {mono, mono, n0}, 2},
        {0, {n0, fromFive}, 7}, // counts on from an item with its own number
        {0, {body, n0}, 9, 9},
        {0, {n0, n0, nearTheEnd}, 999'999'999}, // the count stops where Markdown's numbers do
    };
    for (const auto& c : cases)
        EXPECT_EQ(numberAbove(c.level, c.above, c.start), c.number) << c.level << " above " << c.above.size();
}

TEST(ListMarkers, CheckboxSitsAtTheGutterSideTheLineStartsOn)
{
    // The box is 17 units times the scale, centred between the first two arguments: 10 and 30 give
    // a centre of 20 and a top of 11.5. It sits half a unit in from the left edge, or from the
    // right edge in right-to-left text: 400 - 0.5 - 17 = 382.5.
    const QRectF ltr = ListMarkers::checkboxRect(10, 30, 30, 60, false, 1);
    EXPECT_EQ(ltr, QRectF(30.5, 11.5, 17, 17));
    const QRectF rtl = ListMarkers::checkboxRect(10, 30, 370, 400, true, 1);
    EXPECT_EQ(rtl, QRectF(382.5, 11.5, 17, 17));
    EXPECT_EQ(ListMarkers::checkboxRect(0, 40, 0, 60, false, 2), QRectF(1, 3, 34, 34));
}

TEST(ListMarkers, AnimationEasesOutAndTheBoxSwellsHalfWay)
{
    // A cubic ease-out over 0.24: half way, 1 - 0.5³ = 0.875 of the change is done. Times before
    // the start or past the end are held to the end values.
    EXPECT_DOUBLE_EQ(ListMarkers::eased(0, 1, -0.1), 0);
    EXPECT_DOUBLE_EQ(ListMarkers::eased(0, 1, 0.12), 1 - 0.125);
    EXPECT_DOUBLE_EQ(ListMarkers::eased(0, 1, 0.24), 1);
    EXPECT_DOUBLE_EQ(ListMarkers::eased(0.6, 0, 1), 0);
    EXPECT_DOUBLE_EQ(ListMarkers::eased(0.6, 0, 0.12), 0.6 - 0.6 * 0.875);

    const QRectF box(0, 0, 17, 17);
    // The box is inset by 1 on all sides at rest, and half way it is first enlarged by a tenth: 17
    // × 1.1 - 2 = 16.7. The finished size is compared in whole pixels, so a tiny rounding
    // remainder does not matter.
    EXPECT_EQ(ListMarkers::swollenBox(box, 0, 1), QRectF(1, 1, 15, 15));
    EXPECT_EQ(ListMarkers::swollenBox(box, 1, 1).size().toSize(), QSize(15, 15));
    const QRectF half = ListMarkers::swollenBox(box, 0.5, 1);
    EXPECT_NEAR(half.width(), 17 * 1.1 - 2, 1e-9);
}

TEST(ListMarkers, TickGrowsFromItsShortStrokeAndIsWholeAtFourFifths)
{
    const QPointF c(0, 0);
    // The lengths of the short and the long stroke. Progress 0.2 is a quarter of 0.8, and a
    // quarter of the whole length (about 2.94) is less than the short stroke (about 3.82), so the
    // path is still one move and one line.
    const qreal ab = std::hypot(2.7, 2.7), bc = std::hypot(5.2, 6.0);
    EXPECT_EQ(ListMarkers::tick(c, 0, 1).length(), 0);
    EXPECT_NEAR(ListMarkers::tick(c, 0.2, 1).length(), 0.25 * (ab + bc), 1e-6);
    EXPECT_EQ(ListMarkers::tick(c, 0.2, 1).elementCount(), 2);
    EXPECT_NEAR(ListMarkers::tick(c, 0.8, 1).length(), ab + bc, 1e-6);
    EXPECT_EQ(ListMarkers::tick(c, 1, 1).currentPosition(), QPointF(4, -3.1));
}

TEST(BlockShortcuts, PrefixesAndWhatTheyMake)
{
    using R = BlockShortcuts::Result;
    const R bullet {BlockKind::bullet, false}, open {BlockKind::check, false}, done {BlockKind::check, true};
    const R number {BlockKind::number, false};
    // An empty result means the prefix is left as typed. Numbers take one to six ASCII digits
    // closed by a full stop or bracket, so seven digits or an Arabic-Indic digit give nothing. A
    // ticked box may follow a hyphen but not an asterisk, though an open box may follow either.
    const struct {
        QString prefix;
        std::optional<R> result;
    } cases[] = {
        {u"-"_s, bullet},
        {u"*"_s, bullet},
        {u"\u2022"_s, bullet},
        {u"+"_s, bullet},
        {u"[]"_s, open},
        {u"[ ]"_s, open},
        {u"-[ ]"_s, open},
        {u"* []"_s, open},
        {u"- [ ]"_s, open},
        {u"[x]"_s, done},
        {u"[X]"_s, done},
        {u"- [x]"_s, done},
        {u"- [X]"_s, done},
        {u"#"_s, R {BlockKind::title}},
        {u"##"_s, R {BlockKind::heading}},
        {u"###"_s, R {BlockKind::subheading}},
        {u"######"_s, R {BlockKind::h6}},
        {u">"_s, R {BlockKind::quote}},
        {u"```"_s, R {BlockKind::mono}},
        {u"1."_s, number},
        {u"12)"_s, number},
        {u"123456."_s, number},
        {u"1234567."_s, std::nullopt},
        {u"a."_s, std::nullopt},
        {u"."_s, std::nullopt},
        {u"1"_s, std::nullopt},
        {u"\u0661."_s, std::nullopt},
        {u"#######"_s, std::nullopt},
        {u"* [x]"_s, std::nullopt},
        {u"--"_s, std::nullopt},
        {u""_s, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BlockShortcuts::lookup(c.prefix), c.result) << c.prefix.toStdString();
}

} // namespace
} // namespace velto
