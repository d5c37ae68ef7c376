/*
 * Checks where laid-out text stands on the page and how little of it is laid out again when it
 * changes. The tests fill the fixture's storage by `load` or by edits, let the layout follow, ask
 * `ensureLayout` for the part they need and then compare line rectangles, caret places, hits and
 * selections with one another or with the theme's spacing. Tests about cost read
 * `paragraphsLaidOut` before and after a step and compare the difference, since the count runs on
 * through a test. The random tests at the end use fixed seeds and judge the final state by a fresh
 * layout or by how its lines and blocks tile the text.
 */
#include "EditorTestSupport.h"

#include "app/Editor/TextLayoutManager.h"
#include "platform/Scheduler.h"

#include <gtest/gtest.h>

#include <random>

using namespace velto;
using namespace velto::test;
using namespace Qt::StringLiterals;

namespace {

// Also passed to the fixture as a whole number, so a width with a fraction would be cut there and
// no longer match the edges expected below.
constexpr qreal kTextWidth = 400;

class TextLayoutTest : public LayoutFixture<TextLayoutManager, int(kTextWidth)> {
protected:
    // Replaces the whole text as one edit on the same layout, so tests that loop over texts also
    // take the layout from one text to the next.
    void setText(const QString& text) { test::edit(storage, {0, storage.length()}, text); }
    // An edit lays nothing out by itself, so geometry or counts for the whole text are read after
    // this.
    void layOutAll() { layout.ensureLayout(TextRange {0, storage.length()}); }
};

TEST_F(TextLayoutTest, LineFragmentsTileTheTextWithoutGapsOrOverlaps)
{
    QString words;
    for (int i = 0; i < 40; ++i)
        words += QStringLiteral("word%1 ").arg(i);
    // "Title" and its paragraph end take 6 characters, so the body starts at index 6, which the
    // range asked for further down relies on.
    load(storage,
        {para(BlockKind::title, u"Title"_s), para(BlockKind::body, words), para(BlockKind::quote, u"q"_s)});
    layOutAll();

    const auto lines = layout.lineFragments({0, storage.length()});
    // One line for the title, one for the quote and at least three for the wrapped body.
    ASSERT_GE(lines.size(), 5);
    qsizetype next = 0;
    qreal bottom = 0;
    // `next` and `bottom` carry the end of one line to the start of the following one, so a gap or
    // an overlap fails at the line where it occurs, in the text or down the column.
    for (const auto& line : lines) {
        EXPECT_EQ(line.characters.location, next);
        EXPECT_NEAR(line.rect.top(), bottom, 1e-6);
        EXPECT_GE(line.usedRect.left(), 0);
        EXPECT_LE(line.usedRect.right(), kTextWidth + 0.01);
        EXPECT_GT(line.baseline, line.usedRect.top());
        EXPECT_LT(line.baseline, line.usedRect.bottom());
        next = line.characters.end();
        bottom = line.rect.bottom();
    }
    EXPECT_EQ(next, storage.length());
    // The text ends with a paragraph end, so an empty line follows the last fragment; `usedHeight`
    // counts it although `lineFragments` does not return it.
    EXPECT_NEAR(bottom + layout.extraLineFragment()->rect.height(), layout.usedHeight(), 1e-6);

    // The body paragraph wraps; its spacing sits outside its used rectangles.
    const ParagraphStyle body = Theme::paragraphStyle(BlockKind::body, 0, false, false);
    const auto bodyLines = layout.lineFragments({6, words.size()});
    ASSERT_GE(bodyLines.size(), 3);
    // Spacing after the paragraph is in the last line's `rect` but not in its `usedRect`; between
    // wrapped lines of one paragraph the used rectangles touch.
    EXPECT_NEAR(bodyLines.last().rect.bottom() - bodyLines.last().usedRect.bottom(), body.spacingAfter, 1e-6);
    EXPECT_NEAR(bodyLines[1].usedRect.top(), bodyLines[0].usedRect.bottom(), 1e-6);

    // Quote lines start after the head indent.
    const ParagraphStyle quote = Theme::paragraphStyle(BlockKind::quote, 0, false, false);
    EXPECT_NEAR(lines.last().usedRect.left(), quote.headIndent, 0.01);
}

TEST_F(TextLayoutTest, ExtraLineFragmentFollowsATrailingParagraphEnd)
{
    // What counts is whether the text ends in a paragraph end, or is empty. In "abc\n\n" the empty
    // second paragraph has a line of its own, and the extra line comes after that one.
    const struct {
        QString text;
        bool hasExtra;
    } cases[] = {{u""_s, true}, {u"abc\n"_s, true}, {u"abc\ndef"_s, false}, {u"abc\n\n"_s, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        setText(c.text);
        layOutAll();
        const auto extra = layout.extraLineFragment();
        ASSERT_EQ(extra.has_value(), c.hasExtra);
        if (!extra)
            continue;
        // The extra line holds no characters: its range is empty and stands at the end of the
        // text.
        EXPECT_EQ(extra->characters, (TextRange {storage.length(), 0}));
        EXPECT_NEAR(extra->rect.bottom(), layout.usedHeight(), 1e-6);
        EXPECT_GT(extra->usedRect.height(), 0);
        // An empty text has no last character to ask about, so its extra line is expected at the
        // top of the column.
        const qreal previousBottom
            = storage.length() ? layout.lineFragment(storage.length() - 1)->rect.bottom() : 0;
        EXPECT_NEAR(extra->rect.top(), previousBottom, 1e-6);
    }
}

// A click on either half of any grapheme puts the caret at that half's edge,
// also where runs of opposite direction meet, where the two sides of one
// index are far apart.
TEST_F(TextLayoutTest, ClicksPutTheCaretOnTheClickedSideInEveryDirection)
{
    const QString texts[]
        = {u"Hello there"_s, u"مرحبا بالعالم"_s, u"ab سلام cd"_s, u"سلام ab cd عالم"_s, u"x 12 شكرا y"_s};
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        setText(text + u'\n');
        const auto [top, paragraph] = layout.paragraphLayout(0);
        ASSERT_NE(paragraph, nullptr);
        const auto& line = paragraph->lines().first();
        const qreal y = top + line.usedRect.center().y();
        const auto& clusters = paragraph->clusters(0);
        // The texts hold only graphemes of one UTF-16 unit, so there is one cluster per unit, with
        // none for the paragraph end. This also asks for separate clusters for lam and alef in
        // "سلام", which fonts join into one shape.
        ASSERT_EQ(clusters.size(), text.size());
        for (const auto& c : clusters) {
            const qreal w = c.right - c.left;
            ASSERT_GT(w, 0);
            // For a cluster from 100 to 110, a click at 102 must put the caret at 100 and one at
            // 108 must put it at 110. Positions are compared on screen, not by index, because in
            // right-to-left text the left edge belongs to the higher index.
            const TextPosition onLeft = layout.positionAt({c.left + 0.2 * w, y});
            const TextPosition onRight = layout.positionAt({c.right - 0.2 * w, y});
            EXPECT_NEAR(layout.caretRect(onLeft).x(), c.left, 0.01) << onLeft;
            EXPECT_NEAR(layout.caretRect(onRight).x(), c.right, 0.01) << onRight;

            const auto hit = layout.characterAt({c.left + 0.25 * w, y});
            EXPECT_EQ(hit.index, c.start);
            // The fraction runs in reading direction: a quarter of the way from the left is three
            // quarters of the way through a right-to-left letter.
            EXPECT_NEAR(hit.fraction, c.rtl ? 0.75 : 0.25, 1e-6);
        }
    }
}

TEST_F(TextLayoutTest, AnIndexInsideAGraphemeStandsAtItsStart)
{
    // The emoji takes units 1 and 2, and the e with its accent takes 5 and 6, so 2 and 6 are the
    // indexes that fall inside a grapheme.
    setText(u"a\U0001F600b e\u0301x\n"_s);
    const struct {
        qsizetype inside;
        qsizetype start;
    } cases[] = {{2, 1}, {6, 5}};
    for (const auto& c : cases)
        EXPECT_EQ(layout.caretRect({c.inside}).x(), layout.caretRect({c.start}).x()) << c.inside;
    // Index 3 is just after the emoji, so the caret has moved on by its width; without this check
    // a layout giving every index the same place would pass.
    EXPECT_GT(layout.caretRect({3}).x(), layout.caretRect({1}).x());
}

TEST_F(TextLayoutTest, RightToLeftParagraphsStartAtTheRightEdge)
{
    // The Arabic word takes 0 to 4 and its paragraph end 5; "hello" starts at 6 and its paragraph
    // end is 11.
    setText(u"مرحبا\nhello\n"_s);
    const auto arabic = layout.lineFragment(0);
    const auto latin = layout.lineFragment(6);
    EXPECT_NEAR(arabic->usedRect.right(), kTextWidth, 0.01);
    EXPECT_NEAR(latin->usedRect.left(), 0, 0.01);
    EXPECT_NEAR(layout.caretRect({0}).x(), kTextWidth, 0.01);
    // Index 5 follows the last Arabic letter, so its caret is at the left of the word, while index
    // 0 is at the right edge of the column.
    EXPECT_NEAR(layout.caretRect({5}).x(), arabic->usedRect.left(), 1.0);
    EXPECT_NEAR(layout.caretRect({6}).x(), 0, 0.01);
    // Beyond either end of a line the nearest end of the text is taken.
    EXPECT_EQ(layout.positionAt({0, arabic->usedRect.center().y()}).index, 5);
    EXPECT_EQ(layout.positionAt({kTextWidth + 50, arabic->usedRect.center().y()}).index, 0);
    EXPECT_EQ(layout.positionAt({kTextWidth, latin->usedRect.center().y()}).index, 11);
}

TEST_F(TextLayoutTest, RunBoundaryHasTwoCaretPlaces)
{
    // "ab " then an Arabic word: index 3 is after the space (upstream) and at
    // the far, right edge of the Arabic word (downstream).
    setText(u"ab سلام cd\n"_s);
    const qreal up = layout.caretRect({3, Affinity::upstream}).x();
    const qreal down = layout.caretRect({3, Affinity::downstream}).x();
    const auto [top, paragraph] = layout.paragraphLayout(0);
    const auto& clusters = paragraph->clusters(0);
    // Cluster 2 is the space and cluster 3 the first Arabic letter, whose leading edge is its
    // right one. The two carets for index 3 are therefore the width of the Arabic word apart.
    EXPECT_NEAR(up, clusters[2].right, 0.01);
    EXPECT_NEAR(down, clusters[3].right, 0.01);
    EXPECT_GT(down - up, 20);
    // Arabic letters run right to left on screen.
    EXPECT_GT(clusters[3].left, clusters[6].left);
}

// Letters of right-to-left scripts beyond the first 65,536 (two UTF-16 units
// each) run right to left inside a left-to-right line, as others do.
TEST_F(TextLayoutTest, SupplementaryRightToLeftLettersRunRightToLeft)
{
    const QString runs[] = {u"\U00010900\U00010901\U00010902"_s, u"\U0001EE00\U0001EE01\U0001EE02"_s};
    for (const QString& run : runs) {
        SCOPED_TRACE(run.toStdString());
        setText(u"ab "_s + run + u" cd\n"_s);
        const auto [top, paragraph] = layout.paragraphLayout(0);
        ASSERT_NE(paragraph, nullptr);
        const auto& clusters = paragraph->clusters(0);
        // Three clusters for "ab ", three for the letters and three for " cd": each letter is one
        // cluster although it takes two units, so the letters start at 3, 5 and 7.
        ASSERT_EQ(clusters.size(), 9);
        for (const qsizetype letter : {3, 4, 5}) {
            EXPECT_EQ(clusters[letter].start, 3 + 2 * (letter - 3));
            EXPECT_EQ(clusters[letter].end, clusters[letter].start + 2);
            EXPECT_TRUE(clusters[letter].rtl) << letter;
        }
        EXPECT_FALSE(clusters[2].rtl);
        EXPECT_GT(clusters[3].left, clusters[4].left);
        EXPECT_GT(clusters[4].left, clusters[5].left);
        // A click near the run's right edge lands before its first letter.
        const qreal y = top + paragraph->lines().first().usedRect.center().y();
        const auto hit = layout.characterAt({clusters[3].right - 1, y});
        EXPECT_EQ(hit.index, 3);
    }
}

TEST_F(TextLayoutTest, SelectionRectsFollowRunsAndReachTheEdgeForAParagraphEnd)
{
    // Offsets used below: the first paragraph is 0 to 11 with its end, the second starts at 12
    // with its Arabic word at 15 to 18, and the third is 23 to 28 with its end.
    setText(u"hello world\nab سلام cd\nمرحبا\n"_s);
    const auto latin = *layout.lineFragment(0);
    // Spans are pairs of x positions, listed from left to right when there are two. They are taken
    // from the caret places, so selections and carets are held to the same edges.
    const struct {
        const char* name;
        TextRange range;
        QList<std::pair<qreal, qreal>> spans;
    } cases[] = {
        {"inside a word", {1, 3}, {{layout.caretRect({1}).x(), layout.caretRect({4}).x()}}},
        {"with the paragraph end", {6, 6}, {{layout.caretRect({6}).x(), kTextWidth}}},
        // From the space into the Arabic word: the space, then the word's
        // first letter at the far right of the Arabic run.
        {"across a run boundary", {14, 2},
            {{layout.caretRect({14}).x(), layout.caretRect({15, Affinity::upstream}).x()},
                {layout.caretRect({16, Affinity::upstream}).x(),
                    layout.caretRect({15, Affinity::downstream}).x()}}},
        {"right to left with its end", {23, 6}, {{0, kTextWidth}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rects = layout.rects(c.range);
        ASSERT_EQ(rects.size(), c.spans.size());
        const auto line = *layout.lineFragment(c.range.location);
        for (qsizetype i = 0; i < rects.size(); ++i) {
            // A pair may be given in either order, since a later index can stand further left in
            // right-to-left text.
            const auto [left, right] = std::minmax(c.spans[i].first, c.spans[i].second);
            // The order in which `rects` returns the parts of a split selection is left open: if
            // the first lies to the right of the second, they are read from the back to match the
            // spans.
            const QRectF& r
                = rects[c.spans.size() > 1 && rects[0].left() > rects[1].left() ? rects.size() - 1 - i : i];
            EXPECT_NEAR(r.left(), left, 0.01);
            EXPECT_NEAR(r.right(), right, 0.01);
            EXPECT_EQ(r.top(), line.usedRect.top());
            EXPECT_EQ(r.height(), line.usedRect.height());
        }
    }
    EXPECT_EQ(latin.usedRect.top(), layout.rects({0, 1}).first().top());
}

TEST_F(TextLayoutTest, WrappedLineEndAndNextLineStartAreOneIndex)
{
    QString words;
    for (int i = 0; i < 30; ++i)
        words += u"word "_s;
    setText(words + u'\n');
    const auto lines = layout.lineFragments({0, 1});
    const auto second = layout.lineFragment(lines.first().characters.end());
    // One index is both the end of the first line and the start of the second, and affinity alone
    // says which is meant: upstream stays on the first line, downstream goes to the second.
    const qsizetype wrap = second->characters.location;
    const QRectF up = layout.caretRect({wrap, Affinity::upstream});
    const QRectF down = layout.caretRect({wrap, Affinity::downstream});
    EXPECT_NEAR(up.y(), lines.first().usedRect.top(), 1e-6);
    EXPECT_NEAR(down.y(), second->usedRect.top(), 1e-6);
    EXPECT_NEAR(down.x(), 0, 0.01);
    // Clicking past the end of the first line keeps the caret on that line.
    const TextPosition end = layout.positionAt({kTextWidth - 1, lines.first().usedRect.center().y()});
    EXPECT_EQ(end, (TextPosition {wrap, Affinity::upstream}));
}

TEST_F(TextLayoutTest, SpacesWhereALineWrapsEachTakeRoomForTheCaret)
{
    for (const QString& word : {u"word"_s, u"كلمة"_s}) {
        SCOPED_TRACE(word.toStdString());
        // More spaces than fit after a word that ends a line.
        const QString spaces(40, u' ');
        // Each word carries its 40 spaces with it, so a line that wraps ends in a whole run of
        // them, wider than what is left of the column.
        QString text;
        for (int i = 0; i < 30; ++i)
            text += word + spaces;
        setText(text + u'\n');
        const auto [top, paragraph] = layout.paragraphLayout(0);
        ASSERT_GT(paragraph->lines().size(), 1);
        // The last line is left out because it ends at the paragraph end and not at a wrap.
        for (qsizetype line = 0; line + 1 < paragraph->lines().size(); ++line) {
            const auto& clusters = paragraph->clusters(line);
            ASSERT_GT(clusters.size(), spaces.size());
            // Looks at the last 40 clusters of the line, which must be the spaces the wrap came
            // after.
            for (qsizetype k = clusters.size() - spaces.size(); k < clusters.size(); ++k) {
                const auto& c = clusters[k];
                EXPECT_EQ(text[c.start], u' ');
                EXPECT_GT(c.right - c.left, 1) << "line " << line << ", space " << k;
                // Each caret place among them stands apart from the one before.
                const qreal from = layout.caretRect({c.start, Affinity::upstream}).x();
                // Upstream keeps the index after the last space on this line; downstream would
                // give the start of the next one. The distance is taken without its sign because
                // the caret moves left in the Arabic text.
                const qreal to = layout.caretRect({c.end, Affinity::upstream}).x();
                EXPECT_GT(std::abs(to - from), 1) << "line " << line << ", space " << k;
            }
        }
    }
}

// A key asks for the caret in a line just laid out, before any grapheme's
// edges are known: it stands where those edges put it once they are.
TEST_F(TextLayoutTest, TheCaretOfAFreshLineStandsWhereItsGraphemesPutIt)
{
    // Covers spaces that overrun a wrap, graphemes of several units, letter pairs that fonts may
    // join, and a text with no paragraph end, where the last index stands on the last line and not
    // on an extra one.
    const QString texts[] = {
        u"word "_s.repeated(30) + (u"end"_s + QString(40, u' ')).repeated(6) + u'\n',
        u"a\U0001F600b e\u0301x office affine "_s.repeated(12) + u'\n',
        u"tail without an end "_s.repeated(8),
    };
    for (const QString& text : texts) {
        setText(text);
        const qsizetype n = storage.length();
        // Two places are stored for each index, downstream first, from 0 up to and including the
        // end of the text. Entry `k` therefore belongs to index `k / 2`, and an odd `k` is
        // upstream: entry 7 is index 3 upstream.
        const auto caretPlaces = [&] {
            QList<qreal> places;
            for (qsizetype i = 0; i <= n; ++i) {
                for (const Affinity affinity : {Affinity::downstream, Affinity::upstream})
                    places.append(layout.caretRect({i, affinity}).x());
            }
            return places;
        };
        // Has to come before the calls to `clusters` below: once those have worked out the edges,
        // the carets can no longer be asked for without them.
        const QList<qreal> fresh = caretPlaces();
        const auto [top, paragraph] = layout.paragraphLayout(0);
        ASSERT_GT(paragraph->lines().size(), 2);
        // Called only for its effect of working out the edges of each line; the result is not
        // needed.
        for (qsizetype line = 0; line < paragraph->lines().size(); ++line)
            paragraph->clusters(line);
        const QList<qreal> known = caretPlaces();
        // Compared exactly, so a caret does not shift even slightly when the edges become known.
        for (qsizetype k = 0; k < fresh.size(); ++k)
            EXPECT_EQ(fresh[k], known[k]) << "index " << k / 2 << (k % 2 ? " upstream" : " downstream");
    }
}

// A key deep in a long paragraph marks its own line and the one above it
// (a word shortened there can move up), not the whole paragraph.
TEST_F(TextLayoutTest, AnEditMarksFromTheLineAboveIt)
{
    setText(u"words in a long paragraph "_s.repeated(60) + u'\n');
    layOutAll();
    const auto [top, paragraph] = layout.paragraphLayout(0);
    ASSERT_GT(paragraph->lines().size(), 8);
    const ParagraphLayout::Line& line = paragraph->lines()[6];
    // The first word of line 6 shortened to a letter fits at the end of line 5.
    const qsizetype at = line.start + 1;
    test::edit(storage, {at, 4}, QString());
    layOutAll();
    const auto [spanTop, spanBottom] = layout.verticalSpan({at, 0});
    // Fetched again after the edit, because the paragraph read above describes the lines as they
    // were before it.
    const auto [newTop, laidOut] = layout.paragraphLayout(0);
    // The line is looked up in the new layout, as the shortened word can have moved up. Upstream
    // keeps an index that now falls at a line's end on that line.
    const qsizetype edited = laidOut->lineIndex(at, Affinity::upstream);
    EXPECT_NEAR(spanTop, newTop + laidOut->lines()[edited - 1].rect.top(), 1e-6);
    EXPECT_GT(spanTop, newTop);
    // The span runs on to the bottom of the paragraph, since a change in one line can move the
    // wraps of those below it.
    EXPECT_NEAR(spanBottom, newTop + laidOut->height(), 1e-6);
    EXPECT_EQ(layout.verticalSpan({0, 0}).first, newTop) << "an edit at its start marks the whole paragraph";

    // A word longer than a line, cut at the column's edge, began on the first line.
    setText(u"a "_s + u"x"_s.repeated(400) + u'\n');
    layOutAll();
    const auto [cutTop, cut] = layout.paragraphLayout(0);
    ASSERT_GT(cut->lines().size(), 4);
    EXPECT_EQ(layout.verticalSpan({cut->lines()[4].start + 1, 0}).first, cutTop);
}

TEST_F(TextLayoutTest, ObjectBoxesTakeTheCellSizeAndAnAbsoluteAlignment)
{
    FakeCells cells(QSizeF(200, 120));
    // Keeps the attachment directory and changes only the factory, so objects get fake cells of a
    // known size.
    storage.setAttachments(storage.attachmentDirectory(), cells.factory());
    const struct {
        std::optional<MediaAlign> align;
        bool rtl;
    } cases[] = {{std::nullopt, false}, {MediaAlign::start, false}, {MediaAlign::end, false},
        {MediaAlign::start, true}, {MediaAlign::end, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rtl);
        const QString before = c.rtl ? u"نص"_s : u"text"_s;
        load(storage,
            {para(BlockKind::body, before),
                Paragraph::attachment(Media(u"a.png"_s, MediaType::image, 0.5, c.align, 4.0 / 3)),
                para(BlockKind::body, u""_s)});
        // The paragraph before and its end come first: the object is at 5 after "text" and at 3
        // after the two Arabic letters.
        const qsizetype object = before.size() + 1;
        const auto box = layout.objectRect(object);
        ASSERT_TRUE(box);
        EXPECT_EQ(box->size(), QSizeF(200, 120));
        EXPECT_NEAR(box->x(), MediaLayout::originX(c.align, c.rtl, kTextWidth, 200), 0.01);
        const auto line = layout.lineFragment(object);
        const ParagraphStyle style = Theme::paragraphStyle(BlockKind::media, 0, false, c.rtl);
        EXPECT_NEAR(box->top() - line->rect.top(), style.spacingBefore, 1e-6);
        // The line is as tall as the cell with the media style's spacing around it; the box itself
        // starts below the spacing before.
        EXPECT_NEAR(
            line->rect.height(), style.spacingBefore + 120 + style.lineSpacing + style.spacingAfter, 1e-6);
        // The cell is told the width of the whole column, not the 200 it ends up taking.
        EXPECT_EQ(cells.made.last()->columns.last(), kTextWidth);
        // The character after the object is its paragraph end, which has no box.
        EXPECT_FALSE(layout.objectRect(object + 1));
    }
}

TEST_F(TextLayoutTest, AnEditLaysOutOnlyTheParagraphsItTouched)
{
    QList<Paragraph> paragraphs;
    for (int i = 0; i < 200; ++i)
        paragraphs.append(para(
            i % 7 == 3 ? BlockKind::bullet : BlockKind::body, u"paragraph number %1 with words"_s.arg(i)));
    load(storage, paragraphs);
    layOutAll();
    // Numbers 0 to 9 have one digit, so the first ten paragraphs are equally long and ten times
    // the first length is the start of paragraph 10; the 5 more puts the edit inside a word.
    const qsizetype p10 = storage.paragraphRange(0).length * 10 + 5;

    // The cases run in this order on one text and build on each other: the join removes the
    // paragraph end that the split before it put in. `laidOut` is the number of paragraphs
    // expected to be laid out again, with 0 standing for all of them.
    const struct {
        const char* name;
        std::function<void()> edit;
        qint64 laidOut;
    } cases[] = {
        {"typing a character",
            [&] {
                test::edit(storage, {p10, 0}, u"x"_s);
            },
            1},
        {"splitting a paragraph",
            [&] {
                test::edit(storage, {p10, 0}, u"\n"_s);
            },
            2},
        {"joining two paragraphs",
            [&] {
                test::edit(storage, {p10, 1}, QString());
            },
            1},
        {"bold on a word",
            [&] {
                test::mutate(storage, [&](NoteTextStorage::Batch& s) {
                    s.addAttribute({p10, 4}, Keys::bold, true);
                });
            },
            1},
        {"deleting across three paragraphs",
            [&] {
                // Paragraph 10 is 32 characters long by now, with the typed x and its end.
                // Deleting 64 from its fifth character takes the 27 left of it, the 31 of
                // paragraph 11 and 6 of paragraph 12, leaving one joined paragraph.
                test::edit(storage, {p10, storage.paragraphRange(p10).length * 2}, QString());
            },
            1},
        {"typing in the last paragraph, which the empty line after it follows",
            [&] {
                test::edit(storage, {storage.length() - 1, 0}, u"z"_s);
            },
            2},
        {"a theme change", [&] { Theme::setScale(1.25); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 before = layout.paragraphsLaidOut();
        c.edit();
        EXPECT_EQ(layout.paragraphsLaidOut(), before) << "an edit lays nothing out by itself";
        layOutAll();
        // The whole count is read after the edit, because earlier cases have changed how many
        // paragraphs there are.
        const qint64 expected = c.laidOut ? c.laidOut : layout.paragraphCount();
        EXPECT_EQ(layout.paragraphsLaidOut() - before, expected);
    }
}

// Whatever the edits, the paragraphs kept up to date edit by edit lay out
// exactly as a layout made afresh from the final text: laid out as they go,
// or, in a note of many lines, mostly never asked for, so that runs of them
// meet edits that cut into them, join them and end inside them.
TEST_F(TextLayoutTest, IncrementalLayoutMatchesAFreshOne)
{
    QString lines;
    // Mixes paragraph ends of one and two units, so random edits can land between a "\r" and its
    // "\n".
    for (int i = 0; i < 2000; ++i)
        lines += (i % 9 == 0 ? u"a line\r\n"_s : i % 13 == 0 ? u"\r"_s : u"line\n"_s);
    // `every` is how many steps pass between layouts. `reach` is how many characters are then laid
    // out from a random place, with 0 meaning the whole text.
    const struct {
        const char* name;
        QString tail;
        int every;
        qsizetype reach;
    } cases[]
        = {{"a short note laid out whole", QString(), 3, 0}, {"many lines, a few laid out", lines, 5, 40}};
    // The empty piece makes a step a plain deletion, or no change when nothing is deleted. A "\r"
    // put before a "\n" turns two paragraph ends into one.
    const QString pieces[]
        = {u"x"_s, u"\n"_s, u"\r"_s, u"word "_s, u"\u2029"_s, u"a\nb"_s, u""_s, u"\n\n\n"_s};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        load(storage,
            {para(BlockKind::title, u"Notes"_s), para(BlockKind::body, u"one two three"_s),
                para(BlockKind::mono, u"code"_s), para(BlockKind::body, u"four\r\nfive"_s)});
        test::edit(storage, {storage.length(), 0}, c.tail);
        std::mt19937 rng(5);
        for (int step = 0; step < 300; ++step) {
            const qsizetype n = storage.length();
            const qsizetype at = n ? qsizetype(rng() % quint32(n + 1)) : 0;
            // About one step in three deletes, at most 5 characters and never past the end of the
            // text; the others only insert.
            const qsizetype length = rng() % 3 == 0 ? std::min<qsizetype>(n - at, rng() % 6) : 0;
            test::edit(storage, {at, length}, pieces[rng() % std::size(pieces)]);
            if (step % c.every == 0) {
                const qsizetype from = c.reach ? qsizetype(rng() % quint32(storage.length() + 1)) : 0;
                layout.ensureLayout(TextRange {from, c.reach ? c.reach : storage.length()});
            }
        }
        layOutAll();
        // Made only after the last edit, so it reads the final text in one go and carries nothing
        // over from the steps.
        TextLayoutManager fresh(scheduler);
        fresh.setContainerWidth(kTextWidth);
        fresh.setTextStorage(&storage);
        fresh.ensureLayout(TextRange {0, storage.length()});
        EXPECT_EQ(layout.paragraphCount(), fresh.paragraphCount());
        // The fragments must be equal exactly; only the total height is given a tolerance.
        EXPECT_EQ(layout.lineFragments({0, storage.length()}), fresh.lineFragments({0, storage.length()}));
        EXPECT_NEAR(layout.usedHeight(), fresh.usedHeight(), 1e-6);
    }
}

TEST_F(TextLayoutTest, WordAndParagraphRanges)
{
    setText(u"hello brave world\nnext\n"_s);
    const struct {
        qsizetype index;
        TextRange word;
        // A space is a word of its own, as at index 5, but a paragraph end counts with the word
        // before it: 17 gives "world". The paragraph range includes the end, so "next" is 4
        // characters as a word and 5 as a paragraph.
        TextRange paragraph;
    } cases[] = {{0, {0, 5}, {0, 18}}, {7, {6, 5}, {0, 18}}, {5, {5, 1}, {0, 18}}, {17, {12, 5}, {0, 18}},
        {19, {18, 4}, {18, 5}}};
    for (const auto& c : cases) {
        EXPECT_EQ(layout.wordRange(c.index), c.word) << c.index;
        EXPECT_EQ(layout.paragraphRange(c.index), c.paragraph) << c.index;
    }
}

// The blocks the layout keeps, in order: paragraphs, and the pieces of long ones.
QList<TextRange> blocksOf(const TextLayoutManager& layout, qsizetype length)
{
    QList<TextRange> blocks;
    // Steps from the end of one block to the next, so it finishes only if each block ends after
    // the index asked about; an empty block would keep it going forever.
    for (qsizetype at = 0; at < length;) {
        blocks.append(layout.blockRange(at));
        at = blocks.last().end();
    }
    return blocks;
}

// Every line follows the one before, in the text and down the column.
void expectTiled(TextLayoutManager& layout, qsizetype length)
{
    const auto lines = layout.lineFragments({0, length});
    qsizetype next = 0;
    qreal bottom = 0;
    for (const auto& line : lines) {
        // A failed assertion here leaves only this function; the calling test goes on.
        ASSERT_EQ(line.characters.location, next);
        ASSERT_NEAR(line.rect.top(), bottom, 1e-6);
        next = line.characters.end();
        bottom = line.rect.bottom();
    }
    EXPECT_EQ(next, length);
}

// However long a paragraph, with spaces or none, what is in view is all that
// is laid out, in pieces that never cut a character and read as one paragraph;
// an edit lays out again only the piece it is in.
TEST_F(TextLayoutTest, ALongParagraphIsLaidOutOnlyWhereItIsSeenInPieces)
{
    const struct {
        const char* what;
        QString unit;
    } cases[] = {
        {"ordinary words", u"lorem ipsum dolor sit amet "_s},
        {"no spaces", u"["_s},
        {"characters beyond the first plane", u"a\U0001F600"_s},
        {"combining marks", u"e\u0301"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QString text;
        while (text.size() < 20 * TextLayoutManager::pieceLength)
            text += c.unit;
        load(storage, {para(BlockKind::body, text), para(BlockKind::body, u"after"_s)});
        const qsizetype n = storage.length();
        EXPECT_EQ(layout.paragraphRange(n / 2), storage.paragraphRange(n / 2));

        const QList<TextRange> blocks = blocksOf(layout, n);
        ASSERT_GE(blocks.size(), 20);
        // Leaves out the last two blocks, the tail of the long paragraph and "after", so that
        // `block.end()` is still a character of the long paragraph and can be looked at.
        for (const TextRange& block : blocks.mid(0, blocks.size() - 2)) {
            EXPECT_LE(block.length, TextLayoutManager::pieceLength);
            // The character after a cut must be neither the second half of a surrogate pair nor a
            // mark belonging to the letter before it.
            EXPECT_FALSE(storage.string()[block.end()].isLowSurrogate());
            EXPECT_FALSE(storage.string()[block.end()].isMark());
            if (c.unit.contains(u' ')) {
                // Where there are spaces, a piece ends just after one, so that no word is split
                // between two pieces.
                EXPECT_EQ(storage.string()[block.end() - 1], u' ');
            }
        }

        const qint64 before = layout.paragraphsLaidOut();
        // The page is taken from the middle of the note while the rest has not been laid out, so
        // its place comes from heights that are not yet measured.
        const QRectF page(0, layout.usedHeight() / 2, kTextWidth, 600);
        layout.ensureLayout(page);
        EXPECT_LE(layout.paragraphsLaidOut() - before, 3);
        const TextRange shown = layout.lineCharacters(page);
        EXPECT_GT(shown.length, 0);
        EXPECT_LT(shown.length, TextLayoutManager::pieceLength);

        layOutAll();
        const qint64 typed = layout.paragraphsLaidOut();
        // The edit is far below the first piece, so the `blocks` read before it still tell where
        // that piece ends.
        test::edit(storage, {shown.location + 1, 0}, u"x"_s);
        layOutAll();
        EXPECT_EQ(layout.paragraphsLaidOut() - typed, 1) << "the other pieces keep their layouts";
        expectTiled(layout, storage.length());
        const ParagraphStyle body = Theme::paragraphStyle(BlockKind::body, 0, false, false);
        // One character past the first piece brings in the first line of the second, so the last
        // two lines are those on either side of the join.
        const auto lines = layout.lineFragments({0, blocks.first().end() + 1});
        ASSERT_GE(lines.size(), 2);
        EXPECT_NEAR(lines.first().usedRect.top(), body.spacingBefore, 1e-6)
            << "the first piece has the space above";
        EXPECT_NEAR(lines.last().rect.top(), lines[lines.size() - 2].rect.bottom(), 1e-6)
            << "the next piece follows with none";
    }
}

// Pieces follow every edit: whatever is typed, joined or split, the blocks
// still tile the text, pieces keep to their length, paragraphs are found as
// the text holds them and the lines follow one another.
TEST_F(TextLayoutTest, EditsKeepTheBlocksOfALongParagraphWhole)
{
    QString text;
    while (text.size() < 6 * TextLayoutManager::pieceLength)
        text += u"word "_s;
    // One paragraph of both kinds: six pieces or more that can be cut at spaces, then three
    // lengths with none.
    load(storage, {para(BlockKind::body, text + u"["_s.repeated(3 * TextLayoutManager::pieceLength))});
    std::mt19937 rng(7);
    const QString pieces[]
        = {u"x"_s, u"\n"_s, u"some more words "_s, u""_s, u"["_s.repeated(5000), u"a\nb"_s};
    for (int step = 0; step < 200; ++step) {
        const qsizetype n = storage.length();
        const qsizetype at = qsizetype(rng() % quint32(n + 1));
        // Deletions of up to 8,999 characters can take out much text at once, while the 5,000
        // brackets among the inserts make a piece grow by a lot in one step.
        const qsizetype length = rng() % 3 == 0 ? std::min<qsizetype>(n - at, rng() % 9000) : 0;
        test::edit(storage, {at, length}, pieces[rng() % std::size(pieces)]);
        if (step % 10 == 0)
            layout.ensureLayout(QRectF(0, layout.usedHeight() * (rng() % 100) / 100, kTextWidth, 600));
    }
    const qsizetype n = storage.length();
    // Edits may leave a piece up to about half as long again as `pieceLength`; the stricter limit
    // in the test above is for text cut afresh.
    for (const TextRange& block : blocksOf(layout, n))
        EXPECT_LE(block.length, TextLayoutManager::pieceLength * 3 / 2 + 2);
    // Looks at one index in 997 to keep a long text quick to check. The layout must give the whole
    // paragraph, not the piece the index is in.
    for (qsizetype at = 0; at < n; at += 997)
        ASSERT_EQ(layout.paragraphRange(at), storage.paragraphRange(at)) << at;
    layOutAll();
    expectTiled(layout, n);
}

TEST_F(TextLayoutTest, VisiblePartOfALongNoteIsAllThatIsLaidOut)
{
    QList<Paragraph> paragraphs;
    for (int i = 0; i < 2000; ++i)
        paragraphs.append(para(BlockKind::body,
            u"a paragraph of ordinary length, long enough to wrap once or twice "
            u"in a narrow column of text %1"_s.arg(i)));
    load(storage, paragraphs);
    // Nothing above the page has been laid out either, so finding 5,000 down the column must not
    // depend on measuring the paragraphs before it.
    layout.ensureLayout(QRectF(0, 5000, kTextWidth, 600));
    EXPECT_LT(layout.paragraphsLaidOut(), 30);
    const TextRange visible = layout.characterRange(QRectF(0, 5000, kTextWidth, 600));
    const auto first = layout.lineFragment(visible.location);
    // The first and last lines of the visible range must cover the page from 5,000 to 5,600, so no
    // strip at its top or bottom is left without text.
    EXPECT_LE(first->rect.top(), 5000);
    EXPECT_GT(layout.lineFragment(visible.end() - 1)->rect.bottom(), 5600 - 1e-6);
}

} // namespace
