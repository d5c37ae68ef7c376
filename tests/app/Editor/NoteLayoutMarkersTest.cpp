/*
 * Checks the markers beside list paragraphs: numbering, labels, bullets, checkboxes, the tick
 * animation and where a click counts as hitting a box. The layout tests load a list, ask the
 * layout for a paragraph's number, geometry or box, and compare that with recorded shapes or with
 * the pixels of an image. The animation runs on a scheduler advanced by hand, so its progress can
 * be read at exact moments. The click tests go through a real editor view, whose points include
 * the container's inset.
 */
#include "EditorTestSupport.h"

#include "app/Editor/EditorTextView.h"
#include "app/Editor/ListMarkers.h"
#include "app/Editor/NoteLayoutManager.h"

#include <QApplication>
#include <QPainter>

using namespace velto;
using namespace velto::test;
using namespace Qt::StringLiterals;

namespace {

Paragraph item(BlockKind kind, const QString& text, qint64 indent = 0, bool checked = false)
{
    return Paragraph(kind, indent, checked, {Run(text)});
}

class NoteLayoutMarkersTest : public LayoutFixture<NoteLayoutManager, int(kNoteWidth)> {
protected:
    // Walks from the start, taking the end of one paragraph as the start of the next. The index
    // must be below the number of paragraphs, as nothing here checks it.
    TextRange paragraph(int index)
    {
        qsizetype start = 0;
        for (int i = 0; i < index; ++i)
            start = storage.paragraphRange(start).end();
        return storage.paragraphRange(start);
    }

    Recording drawn()
    {
        PaintRecorder recorder;
        QPainter painter(&recorder);
        layout.drawBackground(painter, {0, storage.length()}, kNoteOrigin);
        painter.end();
        return recorder.recording;
    }
};

TEST_F(NoteLayoutMarkersTest, NumbersFollowTheListAbove)
{
    load(storage,
        {item(BlockKind::number, u"one"_s), item(BlockKind::number, u"inner"_s, 1),
            item(BlockKind::number, u"two"_s), item(BlockKind::number, u"deep"_s, 2),
            item(BlockKind::number, u"three"_s), item(BlockKind::bullet, u"b"_s, 1),
            item(BlockKind::number, u"again"_s), item(BlockKind::body, u"text"_s),
            item(BlockKind::number, u"fresh"_s)});
    // A bullet nested under the list does not end it; a paragraph at its level does.
    const int expected[] = {1, 1, 2, 1, 3, 0, 4, 0, 1};
    // The zeros stand for the bullet and the body paragraph, which are skipped. "inner" and "deep"
    // start their own counts at 1 while the outer list runs on to 2 and 3; "again" is 4 across the
    // nested bullet, and "fresh" is 1 after the body text.
    for (int i = 0; i < 9; ++i) {
        const TextRange p = paragraph(i);
        const BlockAttrs attrs = layout.blockAttrs(p);
        if (attrs.kind == BlockKind::number) {
            EXPECT_EQ(layout.number(p, attrs), expected[i]) << i;
        }
    }

    const Recording recording = drawn();
    QStringList labels;
    for (const auto& call : recording.calls) {
        // None of the loaded texts ends in a full stop, so this picks out the labels, in drawing
        // order. They also show the style by level: digits outside, letters at level 1, roman
        // numerals at level 2.
        if (call.kind == Recording::Call::glyphs && call.text.endsWith(u'.'))
            labels.append(call.text);
    }
    EXPECT_EQ(labels, (QStringList {u"1."_s, u"a."_s, u"2."_s, u"i."_s, u"3."_s, u"4."_s, u"1."_s}));
}

TEST_F(NoteLayoutMarkersTest, LabelsEndFiveBeforeTheTextAndShrinkToFitTheirGutter)
{
    QList<Paragraph> items;
    // 1200 items give the last label four digits and a full stop, wide enough to test the gutter's
    // left edge.
    for (int i = 0; i < 1200; ++i)
        items.append(item(BlockKind::number, u"n"_s));
    load(storage, items);
    const TextRange last = paragraph(1199);
    const auto g = layout.geometry(last, layout.blockAttrs(last));
    ASSERT_TRUE(g);
    PaintRecorder recorder;
    QPainter painter(&recorder);
    // Draws this one marker directly, not through the background pass, so a single recorded call
    // is expected.
    layout.drawMarker(painter, last, layout.blockAttrs(last), kNoteOrigin);
    painter.end();
    ASSERT_EQ(recorder.recording.calls.size(), 1);
    const auto& call = recorder.recording.calls.front();
    EXPECT_EQ(call.text, u"1200."_s);
    EXPECT_GE(call.bounds.left(), kNoteOrigin.x() + g->gutterMinX - 0.01);
    // The recorded top of a glyph call is compared with the baseline, not with the top of the
    // line.
    EXPECT_NEAR(call.bounds.top(), kNoteOrigin.y() + g->baseline, 0.01);
}

// A left-to-right list reads "1." even where the painter lays text out right
// to left, as in an Arabic interface: the full stop stands after the digit.
TEST_F(NoteLayoutMarkersTest, ALeftToRightNumberReadsTheSameInARightToLeftPainter)
{
    load(storage, {item(BlockKind::number, u"Rent"_s)});
    const TextRange first = paragraph(0);
    const auto g = layout.geometry(first, layout.blockAttrs(first));
    ASSERT_TRUE(g);
    ASSERT_FALSE(g->rtl);
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        // The size is in device pixels, twice the logical one, with 8 logical units to spare at
        // the right and bottom. The ratio of 2 set below lets the marker be drawn in ordinary
        // coordinates while the scan sees finer detail.
        QImage image(QSize(int(kNoteWidth) + 8, int(g->bottom + kNoteOrigin.y()) + 8) * 2,
            QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setLayoutDirection(direction);
        layout.drawMarker(painter, first, layout.blockAttrs(first), kNoteOrigin);
        painter.end();
        // Columns of ink in the gutter, and the rows each one covers.
        QList<std::pair<int, int>> runs; // first and last column
        QList<std::pair<int, int>> rows; // top and bottom of each run
        for (int x = 0; x < image.width(); ++x) {
            int top = image.height(), bottom = -1;
            // An alpha of 80 or less is ignored, so that faint edge pixels do not bridge the gap
            // between the digit and the full stop.
            for (int y = 0; y < image.height(); ++y)
                if (image.pixelColor(x, y).alpha() > 80) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            if (bottom < 0)
                continue;
            // A column touching the previous inked one extends that run and widens its rows; after
            // a blank column a new run begins.
            if (!runs.isEmpty() && runs.last().second == x - 1) {
                runs.last().second = x;
                rows.last() = {std::min(rows.last().first, top), std::max(rows.last().second, bottom)};
            } else {
                runs.append({x, x});
                rows.append({top, bottom});
            }
        }
        // Two runs, the digit and the full stop. Fewer would mean they merged, and the comparison
        // by position below would be meaningless.
        ASSERT_EQ(runs.size(), 2) << int(direction);
        const int digit = rows[0].second - rows[0].first;
        const int stop = rows[1].second - rows[1].first;
        EXPECT_LT(stop * 2, digit) << "the right-hand mark is the full stop, in direction " << int(direction);
    }
}

TEST_F(NoteLayoutMarkersTest, BulletsAndBoxesByLevelAndDirection)
{
    load(storage,
        {item(BlockKind::bullet, u"zero"_s), item(BlockKind::bullet, u"two"_s, 2),
            item(BlockKind::check, u"box"_s, 1),
            item(BlockKind::check, u"\u0645\u0647\u0645\u0629"_s, 1, true),
            item(BlockKind::body, u"text"_s)});
    const auto g0 = layout.geometry(paragraph(0), layout.blockAttrs(paragraph(0)));
    const Recording recording = drawn();
    const auto ink = recording.shapes(Theme::colors().inkSecondary);
    // The body text and the boxes add nothing in this colour: the two shapes are the level 0
    // bullet, 6 across, and the level 2 bullet, 5 across.
    ASSERT_EQ(ink.size(), 2);
    EXPECT_EQ(
        ink[0].bounds.center(), QPointF(kNoteOrigin.x() + 7, kNoteOrigin.y() + (g0->top + g0->bottom) / 2));
    EXPECT_EQ(ink[0].bounds.size(), QSizeF(6, 6));
    EXPECT_EQ(ink[1].bounds.size(), QSizeF(5, 5));

    const auto box = layout.checkboxRect(paragraph(2));
    ASSERT_TRUE(box);
    // Level 1 starts at 30 and the box sits half a unit inside it, spanning 30.5 to 47.5. The
    // right-to-left box mirrors this from the column's other edge.
    EXPECT_EQ(box->left(), 30.5);
    EXPECT_EQ(box->size(), QSizeF(17, 17));
    const auto rtlBox = layout.checkboxRect(paragraph(3));
    ASSERT_TRUE(rtlBox);
    EXPECT_EQ(rtlBox->right(), kNoteWidth - 30 - 0.5);
    EXPECT_FALSE(layout.checkboxRect(paragraph(0)));
    EXPECT_FALSE(layout.checkboxRect(paragraph(4)));

    // Only the ticked box is filled, with the accent.
    const auto filled = recording.shapes(Theme::colors().accent);
    ASSERT_EQ(filled.size(), 1);
    // The fill is one unit inside the box on all sides, so 15 by 15 within 17 by 17.
    EXPECT_EQ(filled.front().bounds, rtlBox->translated(kNoteOrigin).adjusted(1, 1, -1, -1));
}

TEST_F(NoteLayoutMarkersTest, TickAnimatesOnTheSchedulerAndReversesFromWhereItIs)
{
    load(storage, {item(BlockKind::check, u"task"_s)});
    const TextRange p = paragraph(0);
    int repaints = 0;
    layout.onNeedsDisplay = [&](TextRange) { ++repaints; };
    bool reduce = false;
    // The callback reads the flag by reference, so setting it later in the test takes effect
    // without installing the callback again.
    layout.setReduceMotion([&] { return reduce; });

    layout.animateCheck(p, true);
    EXPECT_EQ(layout.progress(p.location, true), 0);
    scheduler.advance(0.12);
    const qreal half = layout.progress(p.location, true);
    // 0.12 is half of the 0.24 seconds waited for below. A cubic ease-out is at 1 - 0.5 * 0.5 *
    // 0.5 = 0.875 by then; the tolerance allows for progress moving in frames.
    EXPECT_NEAR(half, 0.875, 0.02);
    layout.animateCheck(p, false);
    // The reversal takes over from the progress reached, so the tick does not jump when it is
    // clicked again midway.
    EXPECT_NEAR(layout.progress(p.location, false), half, 1e-9);
    // One frame beyond the full duration, so that the last step has surely run. Nothing may stay
    // scheduled afterwards.
    scheduler.advance(0.24 + 1.0 / 60);
    EXPECT_FALSE(layout.isAnimatingChecks());
    EXPECT_EQ(scheduler.pendingCount(), 0u);
    EXPECT_EQ(layout.progress(p.location, false), 0);
    // At 60 frames a second the two legs, 0.12 and 0.24 seconds, come to about 21 frames, so 14 is
    // a loose lower bound.
    EXPECT_GE(repaints, 14);

    reduce = true;
    repaints = 0;
    // With motion reduced the end state holds at once, with a single repaint and nothing
    // scheduled.
    layout.animateCheck(p, true);
    EXPECT_FALSE(layout.isAnimatingChecks());
    EXPECT_EQ(scheduler.pendingCount(), 0u);
    EXPECT_EQ(repaints, 1);
    EXPECT_EQ(layout.progress(p.location, true), 1);
}

class CheckboxClickTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { BundledFonts::registerFonts(); }
    void SetUp() override
    {
        Theme::setScale(1.0);
        view = EditorTextView::make(scheduler, spelling);
        test::ownText(view->engine(), scheduler);
        view->resize(600, 400);
        view->show();
    }

    // Members are destroyed in reverse order, so the view goes before the scheduler and the spell
    // checker it was made with.
    ManualScheduler scheduler;
    SpellChecker spelling;
    std::unique_ptr<EditorTextView> view;
};

TEST_F(CheckboxClickTest, HitsWithinSevenPointsOfTheBox)
{
    load(view->engine().textStorage(), {item(BlockKind::check, u"one"_s), item(BlockKind::body, u"two"_s)});
    const TextRange first = view->engine().paragraphRange(0);
    const QRectF box = *view->layoutManager().checkboxRect(first);
    // The box is in the text container's coordinates and checkboxParagraph takes a point with the
    // inset included, so it is added to the tested points below.
    const QPointF inset = view->textContainerInset();
    // Points 6 outside the box hit and points 8 outside miss, which brackets the limit of seven
    // without resting on the exact edge.
    const struct {
        QPointF at;
        bool hits;
    } cases[] = {
        {box.center(), true},
        {QPointF(box.left() - 6, box.center().y()), true},
        {QPointF(box.center().x(), box.top() - 6), true},
        {QPointF(box.left() - 8, box.center().y()), false},
        {QPointF(box.right() + 8, box.center().y()), false},
    };
    for (const auto& c : cases) {
        const auto hit = view->checkboxParagraph(c.at + inset);
        EXPECT_EQ(hit.has_value(), c.hits) << c.at.x() << "," << c.at.y();
        if (hit) {
            EXPECT_EQ(*hit, first);
        }
    }
}

} // namespace
