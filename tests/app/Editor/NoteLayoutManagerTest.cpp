/*
 * Checks what the layout manager measures and paints behind a note: line metrics, marker gutters,
 * code blocks, quote bars, highlight pills and the selection. A test loads paragraphs into the
 * fixture's storage, runs the background pass through a recording painter and compares the filled
 * shapes with rectangles worked out from the layout's own line queries. Those queries answer in
 * layout coordinates while recorded shapes are shifted by kNoteOrigin, so the expectations add it.
 * Text indexes count the line break that ends a paragraph. The last test also steps the fixture's
 * scheduler by hand.
 */
#include "EditorTestSupport.h"

#include "app/Editor/NoteLayoutManager.h"
#include "platform/Keys.h"
#include "platform/Scheduler.h"

#include <QFontMetricsF>
#include <QPainter>

#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;
using namespace Qt::StringLiterals;

namespace {

class NoteLayoutTest : public LayoutFixture<NoteLayoutManager, int(kNoteWidth)> {
protected:
    // Draws the background pass over a range, recording what was filled.
    Recording drawn(TextRange range)
    {
        PaintRecorder recorder;
        QPainter painter(&recorder);
        layout.drawBackground(painter, range, kNoteOrigin);
        // Ended before the recording is read, so the painter has finished with the recorder by the
        // time the result is copied out.
        painter.end();
        return recorder.recording;
    }
    // The length is read at the time of the call, so this covers whatever the latest load put into
    // the storage.
    Recording drawnAll() { return drawn({0, storage.length()}); }
};

TEST_F(NoteLayoutTest, TextLineMetrics)
{
    // "words" fills 0 to 4 and its line break is 5, so index 2 lies inside the first line and
    // index 6 is the line break of the empty paragraph.
    load(storage, {para(BlockKind::body, u"words"_s), para(BlockKind::body, u""_s)});
    const ParagraphStyle body = Theme::paragraphStyle(BlockKind::body, 0, false, false);
    const QFont font = Theme::font(BlockKind::body, false, false, false, std::nullopt);

    const auto first = layout.lineFragment(0);
    const auto line = layout.textLine(2);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->top, first->usedRect.top());
    // The used rectangle includes the line spacing below the text; textLine leaves it out, so the
    // two bottoms differ by exactly that amount.
    EXPECT_NEAR(line->bottom, first->usedRect.bottom() - body.lineSpacing, 1e-9);
    EXPECT_EQ(line->baseline, first->baseline);

    // A line of nothing but its line break sits its baseline one rounded
    // ascent below its top, in the font given or else its own.
    const auto empty = layout.textLine(6);
    const auto emptyLine = layout.lineFragment(6);
    EXPECT_EQ(empty->baseline, emptyLine->usedRect.top() + std::round(QFontMetricsF(font).ascent()));
    QFont big = font;
    big.setPixelSize(40);
    EXPECT_EQ(layout.textLine(6, big)->baseline,
        emptyLine->usedRect.top() + std::round(QFontMetricsF(big).ascent()));

    // Past the end: the empty line after the text.
    const auto extra = layout.extraLineFragment();
    const auto after = layout.textLine(storage.length());
    ASSERT_TRUE(after);
    EXPECT_EQ(after->top, extra->usedRect.top());
    EXPECT_EQ(after->bottom, extra->usedRect.bottom());
}

TEST_F(NoteLayoutTest, MarkerGutterByLevelAndDirection)
{
    // A level is 30 wide at scale 1, so level 2 spans 60 to 90, and right-to-left text mirrors
    // that from the far edge. The 30 is scaled and rounded before it is multiplied by the level:
    // at 1.25 it becomes 38, and level 1 ends at 76, not at 75.
    const struct {
        QString text;
        qint64 indent;
        double scale;
        bool rtl;
        qreal minX;
        qreal maxX;
    } cases[] = {
        {u"item"_s, 0, 1.0, false, 0, 30}, {u"item"_s, 2, 1.0, false, 60, 90},
        {u"بند"_s, 2, 1.0, true, kNoteWidth - 90, kNoteWidth - 60},
        {u"item"_s, 1, 1.25, false, 38, 76}, // round(37.5) = 38
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " " + std::to_string(c.indent));
        // Set before the load, so the paragraph is laid out at the case's scale.
        Theme::setScale(c.scale);
        load(storage, {para(BlockKind::bullet, c.text, c.indent)});
        const TextRange paragraph = storage.paragraphRange(0);
        const auto g = layout.geometry(paragraph, layout.blockAttrs(paragraph));
        ASSERT_TRUE(g);
        EXPECT_EQ(g->rtl, c.rtl);
        EXPECT_EQ(g->gutterMinX, c.minX);
        EXPECT_EQ(g->gutterMaxX, c.maxX);
        EXPECT_EQ(g->top, layout.textLine(0)->top);
    }
    // An empty range yields no geometry and default attributes, even though the storage still
    // holds the last case's paragraph.
    EXPECT_FALSE(layout.geometry({0, 0}, BlockAttrs()));
    EXPECT_EQ(layout.blockAttrs({0, 0}), BlockAttrs());
}

TEST_F(NoteLayoutTest, EmptyNoteDrawsNothingBehindTheText)
{
    // Nothing was loaded, and the pass must leave no recorded call whatsoever, not merely no
    // visible colour.
    EXPECT_TRUE(drawnAll().calls.isEmpty());
}

TEST_F(NoteLayoutTest, CodeBlocksCoverRunsOfMonoParagraphs)
{
    const QColor code = Theme::codeBackground();
    const struct {
        const char* name;
        QList<BlockKind> kinds;
        int blocks;
    } cases[] = {
        {"two mono paragraphs are one block",
            {BlockKind::body, BlockKind::mono, BlockKind::mono, BlockKind::body}, 1},
        {"a body paragraph between splits them", {BlockKind::mono, BlockKind::body, BlockKind::mono}, 2},
        {"a quote after mono starts its own run", {BlockKind::mono, BlockKind::quote}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QList<Paragraph> paragraphs;
        for (BlockKind kind : c.kinds)
            paragraphs.append(para(kind, u"line"_s));
        load(storage, paragraphs);
        // Counting by fill colour keeps the quote's own bar out of the total in the third case.
        EXPECT_EQ(drawnAll().shapes(code).size(), c.blocks);
    }

    // The block reaches 4 beyond the column on either side and 3 beyond its
    // lines' fragments, paragraph spacing included.
    Theme::setScale(1.5);
    load(storage,
        {para(BlockKind::body, u"intro"_s), para(BlockKind::mono, u"a"_s), para(BlockKind::mono, u"b"_s)});
    const auto blocks = drawnAll().shapes(Theme::codeBackground());
    ASSERT_EQ(blocks.size(), 1);
    // "intro" and its line break take 0 to 5, so index 6 is the "a" that opens the block, and the
    // last index is the line break after "b".
    const auto first = layout.lineFragment(6);
    const auto last = layout.lineFragment(storage.length() - 1);
    // At scale 1.5 the 4 at the sides becomes 6 and the 3 above and below becomes 4.5, which adds
    // 12 to the width and 9 to the height.
    const QRectF expected(kNoteOrigin.x() - 6, kNoteOrigin.y() + first->rect.top() - 4.5, kNoteWidth + 12,
        last->rect.bottom() - first->rect.top() + 9);
    EXPECT_NEAR(blocks[0].bounds.left(), expected.left(), 0.01);
    EXPECT_NEAR(blocks[0].bounds.top(), expected.top(), 0.01);
    EXPECT_NEAR(blocks[0].bounds.width(), expected.width(), 0.01);
    EXPECT_NEAR(blocks[0].bounds.height(), expected.height(), 0.01);

    // Drawing only the second mono paragraph still draws the whole block.
    const auto partial = drawn(storage.paragraphRange(storage.length() - 1)).shapes(Theme::codeBackground());
    // The top still belongs to the first mono paragraph, which lies outside the requested range.
    // Without widening the range to the whole run, a partial repaint would start a second block in
    // the middle of the first.
    ASSERT_EQ(partial.size(), 1);
    EXPECT_NEAR(partial[0].bounds.top(), expected.top(), 0.01);
}

TEST_F(NoteLayoutTest, QuoteBarsSitOnTheSideTheTextStarts)
{
    // The first strongly directional character picks the side: digits and the hyphen are passed
    // over, so "123" followed by Arabic counts as right to left. The bar is 3 wide and stands 2 in
    // from the edge, hence plus 2 on the left and width minus 5 on the right.
    const struct {
        QString text;
        qreal x;
    } cases[] = {
        {u"a quote"_s, kNoteOrigin.x() + 2},
        {u"اقتباس"_s, kNoteOrigin.x() + kNoteWidth - 5},
        {u"123 اقتباس with Latin"_s, kNoteOrigin.x() + kNoteWidth - 5},
        {u"- Latin first, then عربي"_s, kNoteOrigin.x() + 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // The second quote is Latin in all four cases, yet a single bar is expected on the side of
        // the first one: the paragraph that opens the run decides for the whole run.
        load(storage,
            {para(BlockKind::quote, c.text), para(BlockKind::quote, u"more"_s),
                para(BlockKind::body, u""_s)});
        const auto bars = drawnAll().shapes(Theme::quoteBar());
        ASSERT_EQ(bars.size(), 1);
        EXPECT_NEAR(bars[0].bounds.left(), c.x, 0.01);
        EXPECT_NEAR(bars[0].bounds.width(), 3, 0.01);
        // The bar covers the text lines only: first line's top to the last line's bottom.
        EXPECT_NEAR(bars[0].bounds.top(), kNoteOrigin.y() + layout.textLine(0)->top, 0.01);
        // The text's size plus one steps over its line break into "more". For "a quote" that is
        // index 8, the second paragraph ends at 13, and 12 is the line break on its last line.
        const qsizetype lastChar = storage.paragraphRange(c.text.size() + 1).end() - 1;
        EXPECT_NEAR(bars[0].bounds.bottom(), kNoteOrigin.y() + layout.textLine(lastChar)->bottom, 0.01);
    }
}

TEST_F(NoteLayoutTest, HighlightPillsFollowTheRunFontLineByLine)
{
    const QColor yellow = *Theme::highlightColor(u"yellow");
    velto::Run marked(u"marked"_s);
    marked.setHighlight(u"yellow"_s);
    load(storage, {para(BlockKind::body, {velto::Run(u"plain "_s), marked, velto::Run(u" plain"_s)})});
    const auto pills = drawnAll().shapes(yellow);
    ASSERT_EQ(pills.size(), 1);
    const auto [top, paragraph] = layout.paragraphLayout(0);
    // "plain " takes 0 to 5, so the marked word runs from 6 up to, but not including, 12.
    const auto spans = paragraph->spans(0, 6, 12);
    ASSERT_EQ(spans.size(), 1);
    const QFontMetricsF metrics(Theme::font(BlockKind::body, false, false, false, std::nullopt));
    // The line's baseline is relative to its paragraph, so the paragraph's top has to be added
    // first.
    const qreal baseline = top + paragraph->lines()[0].baseline;
    // The pill reaches 2.5 past the word on either side, which makes it 5 wider. Vertically it
    // follows the font, not the line: 1.5 above the ascent and 2 below the descent, 3.5 in total.
    EXPECT_NEAR(pills[0].bounds.left(), kNoteOrigin.x() + spans[0].first - 2.5, 0.01);
    EXPECT_NEAR(pills[0].bounds.width(), spans[0].second - spans[0].first + 5, 0.01);
    EXPECT_NEAR(pills[0].bounds.top(), kNoteOrigin.y() + baseline - metrics.ascent() - 1.5, 0.01);
    EXPECT_NEAR(pills[0].bounds.height(), metrics.ascent() + metrics.descent() + 3.5, 0.01);

    // A highlight that wraps draws one pill per line; one over the line feed
    // stops before it; a bold word inside does not cut it; an unknown colour draws nothing.
    QString words;
    // Twelve characters repeated 25 times give 300, meant to be more than one line can hold.
    for (int i = 0; i < 25; ++i)
        words += u"highlighted "_s;
    velto::Run wrapped(words);
    wrapped.setHighlight(u"yellow"_s);
    velto::Run bold(u"bold"_s, true);
    bold.setHighlight(u"yellow"_s);
    velto::Run unknown(u"nothing"_s);
    unknown.setHighlight(u"no such ink"_s);
    load(storage, {para(BlockKind::body, {wrapped, bold}), para(BlockKind::body, {unknown})});
    // paragraphRange includes the line break, so the highlight now lies over it as well as over
    // the two runs.
    test::mutate(storage, [&](NoteTextStorage::Batch& s) {
        s.addAttribute(storage.paragraphRange(0), Keys::highlight, u"yellow"_s);
    });
    const auto lines = layout.lineFragments(storage.paragraphRange(0));
    // One pill per line and no more: a cut at the bold word or a pill for the line break would
    // raise the count.
    EXPECT_EQ(drawnAll().shapes(yellow).size(), lines.size());
    // If the text did not wrap, the equality above would hold with one pill and say nothing about
    // wrapping.
    EXPECT_GE(lines.size(), 2);
}

TEST_F(NoteLayoutTest, SelectionIsNotPaintedBehindALoneObject)
{
    FakeCells cells(QSizeF(-1, 30));
    storage.setAttachments(storage.attachmentDirectory(), cells.factory());
    load(storage, {para(BlockKind::body, u"before"_s), Paragraph::rule(), para(BlockKind::body, u"after"_s)});
    // "before" takes 0 to 5 and its line break 6, which puts the divider's object character at 7.
    // The assertion below guards that count.
    const qsizetype object = 7;
    ASSERT_EQ(storage.string().at(object), QChar(Codec::objectUnit));
    const QColor selection = Theme::selection();

    // Selecting the object alone leaves the background bare. Adding the line break after it, or
    // selecting plain text, brings the selection colour back.
    layout.setSelection({object, 1});
    EXPECT_TRUE(drawnAll().shapes(selection).isEmpty());
    layout.setSelection({object, 2});
    EXPECT_FALSE(drawnAll().shapes(selection).isEmpty());
    layout.setSelection({2, 3});
    EXPECT_FALSE(drawnAll().shapes(selection).isEmpty());

    // The cell draws the object and is told whether it is selected.
    layout.setSelection({object, 1});
    PaintRecorder recorder;
    QPainter painter(&recorder);
    layout.draw(painter, {0, storage.length()}, kNoteOrigin);
    painter.end();
    ASSERT_FALSE(cells.made.isEmpty());
    const auto& cell = cells.made.last();
    // Exactly one frame: the full draw reaches this cell once, and the background passes above did
    // not draw it.
    ASSERT_EQ(cell->frames.size(), 1);
    EXPECT_EQ(cell->frames[0], layout.objectRect(object)->translated(kNoteOrigin));
    EXPECT_TRUE(cell->selected[0]);
}

TEST_F(NoteLayoutTest, StaleDrawingRequestSchedulesOneResync)
{
    load(storage, {para(BlockKind::mono, u"code"_s)});
    int redraws = 0;
    layout.onNeedsDisplay = [&](TextRange) { ++redraws; };

    // Both ranges end past the five characters stored. They draw nothing and leave one resync
    // waiting between them, so the redraw count goes from 0 to 1, not to 2, and changes when the
    // scheduler runs, not during the drawing.
    EXPECT_TRUE(drawn({0, storage.length() + 5}).calls.isEmpty());
    EXPECT_TRUE(drawn({0, storage.length() + 9}).calls.isEmpty());
    EXPECT_TRUE(layout.isResyncing());
    EXPECT_EQ(redraws, 0);
    scheduler.runPending();
    EXPECT_FALSE(layout.isResyncing());
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(drawnAll().shapes(Theme::codeBackground()).size(), 1);

    // A resync that finds the layout gone does nothing.
    {
        // This layout asks for a resync and is destroyed at the end of the block, before the
        // scheduler runs. The painter has no device, which does not matter because the range ends
        // one past the text and nothing is drawn.
        NoteLayoutManager gone(scheduler);
        gone.setTextStorage(&storage);
        gone.drawBackground(*std::make_unique<QPainter>(), {0, storage.length() + 1}, {});
    }
    // There is no expectation here: the test passes if the callback left waiting does not touch
    // the destroyed layout.
    scheduler.runPending();
}

} // namespace
