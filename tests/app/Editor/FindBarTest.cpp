/*
 * Checks the search for a query's occurrences in a note, first as plain functions on strings and
 * ranges, then through the bar on a shown text view. The view tests type into the bar's field with
 * synthetic key events, then read the layout manager's marks, the engine's selection and the bar's
 * count. A long note is searched in slices, the first while typing and the rest when the test runs
 * the manual scheduler, so a test can look at a half-done search. Its expected ranges come from
 * the unsliced search, which the string tests pin down.
 */
#include "EditorViewFixture.h"

#include "app/Editor/FindBar.h"
#include "app/Kit/Paint.h"
#include "app/Kit/VeltoTextField.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QScrollBar>
#include <QTranslator>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace velto {
namespace {

using Ranges = QList<TextRange>;

TEST(NoteFind, MatchesIgnoreCaseAndDiacriticsAndNeverOverlap)
{
    // Ranges are a start and a length in UTF-16 units of the original text, not of its folded
    // form. An emoji is a surrogate pair, so in "a😀b😀" the two lie at 1 and 4, each 2 long. After
    // a match the search goes on from its end, which is why "aaa" holds "aa" once and "aaaa"
    // twice.
    const struct {
        QString text;
        QString query;
        Ranges expected;
    } cases[] = {
        {u"Café cafe CAFÉ"_s, u"cafe"_s, {{0, 4}, {5, 4}, {10, 4}}},
        {u"Café cafe CAFÉ"_s, u"CAFÉ"_s, {{0, 4}, {5, 4}, {10, 4}}},
        {u"naïve"_s, u"NAIVE"_s, {{0, 5}}},
        // A combining accent belongs to the letter it sits on.
        {u"cafe\u0301 bar"_s, u"café"_s, {{0, 5}}},
        {u"cafe\u0301\u0327 bar"_s, u"cafe"_s, {{0, 6}}},
        {u"aaaa"_s, u"aa"_s, {{0, 2}, {2, 2}}},
        {u"aaa"_s, u"aa"_s, {{0, 2}}},
        {u"a😀b😀"_s, u"😀"_s, {{1, 2}, {4, 2}}},
        {u"line one\nline two"_s, u"line"_s, {{0, 4}, {9, 4}}},
        {u""_s, u"a"_s, {}},
        {u"abc"_s, u""_s, {}},
        {u"abc"_s, u"x"_s, {}},
        {u"ab"_s, u"abc"_s, {}},
        // A syllable decomposes into letters, and a match may end inside it.
        {u"\uD55C\uAD6D \uD55C"_s, u"\u1112\u1161"_s, {{0, 1}, {3, 1}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NoteFind::matches(c.text, c.query), c.expected)
            << c.text.toStdString() << " / " << c.query.toStdString();
        // Searched a slice at a time, every cut between two slices included.
        for (const qsizetype slice : {1, 2, 3, 5}) {
            // A Search carries its position between calls: step() adds what the next slice holds
            // to found and returns false once the text is used up. Slices of 1 put a cut inside
            // every match longer than one unit, so a match that is lost or reported twice at a cut
            // shows up here.
            NoteFind::Search search(c.text, c.query);
            Ranges found;
            int steps = 0;
            while (search.step(slice, found))
                ++steps;
            EXPECT_TRUE(search.isDone());
            // Each step that asks for another must have moved on by at least one unit, so there
            // can't be more of them than units in the text. An empty text has to finish on its
            // first call, with steps still 0.
            EXPECT_LE(steps, c.text.size());
            EXPECT_EQ(found, c.expected)
                << c.text.toStdString() << " / " << c.query.toStdString() << " in slices of " << slice;
        }
    }
}

TEST(NoteFind, NextAndPreviousGoRoundAtEitherEnd)
{
    const Ranges found {{2, 3}, {10, 3}, {20, 3}};
    // Forward takes the first occurrence after the selection, and backward the last one that
    // starts before it. From {20, 3} there is none ahead, so the answer wraps to index 0; backward
    // from {2, 3} it wraps to index 2.
    const struct {
        TextRange selection;
        bool forward;
        qsizetype expected;
    } steps[] = {
        {{10, 3}, true, 2},
        {{20, 3}, true, 0},
        {{15, 0}, true, 2},
        {{0, 0}, true, 0},
        {{10, 3}, false, 0},
        {{2, 3}, false, 2},
        {{0, 0}, false, 2},
        // A caret inside an occurrence steps back onto it.
        {{11, 0}, false, 1},
    };
    for (const auto& s : steps)
        EXPECT_EQ(NoteFind::step(found, s.selection, s.forward), s.expected)
            << s.selection.location << "+" << s.selection.length << (s.forward ? " next" : " previous");
    EXPECT_EQ(NoteFind::step({}, {0, 0}, true), -1);

    // nearest() takes the first occurrence that starts at or after the position. 2 still gives
    // index 0, while 3 lies inside {2, 3} and gives index 1, at 10. 21 is past the last start and
    // wraps to 0. With no occurrences the answer is -1, as for step().
    const struct {
        qsizetype from;
        qsizetype expected;
    } fresh[] = {{0, 0}, {2, 0}, {3, 1}, {20, 2}, {21, 0}};
    for (const auto& f : fresh)
        EXPECT_EQ(NoteFind::nearest(found, f.from), f.expected) << f.from;
    EXPECT_EQ(NoteFind::nearest({}, 0), -1);
}

class FindBarTest : public EditorViewFixture {
protected:
    void SetUp() override
    {
        // The base makes the view that the lines below load text into, so it has to run first.
        EditorViewFixture::SetUp();
        // Counts take their singular and plural from the translation.
        ASSERT_TRUE(english.load(u":/i18n/velto_en.qm"_s));
        QCoreApplication::installTranslator(&english);
        // Joined with line breaks, the paragraphs start at 0, 7 and 36. That puts "Apples" at 0,
        // "apples" at 13, "äpples" at 28 and "fruit" at 39, the positions the tests below count
        // on; changing a word here shifts them.
        test::load(view->engine().textStorage(),
            {test::para(BlockKind::title, u"Apples"_s),
                test::para(BlockKind::body, u"Green apples and red äpples."_s),
                test::para(BlockKind::body, u"No fruit here."_s)});
        view->engine().setSelectedRange({0, 0});
    }

    // The application is shared by all tests in the process, so a translator left installed would
    // change the texts that later tests see.
    void TearDown() override { QCoreApplication::removeTranslator(&english); }

    QTranslator english;
    // Dereferences the finder's bar without a null check, so each test calls finder().show()
    // before it uses bar(), field() or type().
    FindBar& bar() { return *view->finder().bar(); }
    QLineEdit* field() { return bar().field()->editor(); }
    // Sends the press and the release straight to the widget, without the window system. Both are
    // handled before press() returns, so the result can be checked on the next line.
    static void press(
        QWidget* to, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {})
    {
        QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(to, &down);
        QKeyEvent up(QEvent::KeyRelease, key, modifiers, text);
        QApplication::sendEvent(to, &up);
    }
    // Sends one key at a time, so the query passes through every prefix: "apple" searches for "a",
    // "ap", "app" and so on, each refining the last. A letter gets its own key code, for example
    // 'p' gives Key_A + 15, which is Key_P; other characters go with key 0 and only their text.
    void type(const QString& text)
    {
        for (const QChar c : text)
            press(field(), c.isLetter() ? Qt::Key_A + (c.toUpper().unicode() - 'A') : 0, Qt::NoModifier,
                QString(c));
    }
    QString selected() const
    {
        const TextRange range = view->engine().selectedRange();
        return view->engine().textStorage().string().mid(range.location, range.length);
    }
};

TEST_F(FindBarTest, TypingSelectsAndMarksEveryOccurrenceAndKeysStepRound)
{
    view->finder().show();
    ASSERT_TRUE(view->finder().isOpen());
    EXPECT_TRUE(field()->hasFocus());
    EXPECT_EQ(view->viewport()->geometry().top(), FindBar::barHeight);

    type(u"apple"_s);
    EXPECT_EQ(view->layoutManager().foundRanges(), (Ranges {{0, 5}, {13, 5}, {28, 5}}));
    EXPECT_EQ(view->engine().selectedRange(), (TextRange {0, 5}));
    EXPECT_EQ(bar().countText(), u"1 of 3 matches"_s);
    // The selection moved in the text, but the focus must stay in the field, or the next letter
    // typed would replace the selected word.
    EXPECT_TRUE(field()->hasFocus());

    // Each row starts from the selection the row before left, so their order matters: 0, 13, 28,
    // round to 0, then back to 28 and 13.
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        TextRange selection;
        const char* count;
    } keys[] = {
        {Qt::Key_Return, Qt::NoModifier, {13, 5}, "2 of 3 matches"},
        {Qt::Key_F3, Qt::NoModifier, {28, 5}, "3 of 3 matches"},
        {Qt::Key_Enter, Qt::NoModifier, {0, 5}, "1 of 3 matches"},
        {Qt::Key_Return, Qt::ShiftModifier, {28, 5}, "3 of 3 matches"},
        {Qt::Key_F3, Qt::ShiftModifier, {13, 5}, "2 of 3 matches"},
    };
    for (const auto& k : keys) {
        press(field(), k.key, k.modifiers);
        EXPECT_EQ(view->engine().selectedRange(), k.selection) << k.count;
        EXPECT_EQ(bar().countText(), QString::fromUtf8(k.count));
        EXPECT_EQ(bar().query(), u"apple"_s);
    }

    press(field(), Qt::Key_Escape);
    EXPECT_FALSE(view->finder().isOpen());
    EXPECT_TRUE(view->hasFocus());
    EXPECT_EQ(view->engine().selectedRange(), (TextRange {13, 5}));
    EXPECT_TRUE(view->layoutManager().foundRanges().isEmpty());
    EXPECT_EQ(view->viewport()->geometry().top(), 0);
}

TEST_F(FindBarTest, AFreshQueryStartsAtTheCaretAndRefinesInPlace)
{
    view->engine().setSelectedRange({20, 0});
    view->finder().show();
    // The first letter alone already occurs at the caret, in "and" at 20. With "ap" that place no
    // longer matches, and the next one is at 28.
    type(u"ap"_s);
    EXPECT_EQ(view->engine().selectedRange(), (TextRange {28, 2})) << "the first after the caret";
    // The longer query is looked for from where the selection starts, not where it ends. Starting
    // at 30 would find nothing ahead and jump to 0.
    type(u"p"_s);
    EXPECT_EQ(view->engine().selectedRange(), (TextRange {28, 3}));
    EXPECT_EQ(bar().countText(), u"3 of 3 matches"_s);
    type(u"z"_s);
    EXPECT_EQ(bar().countText(), u"No matches"_s);
    EXPECT_TRUE(view->layoutManager().foundRanges().isEmpty());
    EXPECT_EQ(view->engine().selectedRange(), (TextRange {28, 3})) << "nothing found moves nothing";
    press(field(), Qt::Key_Return);
    EXPECT_EQ(view->engine().selectedRange(), (TextRange {28, 3}));
    // An empty query is not a failed one: the count goes blank instead of reading "No matches",
    // and Return has nothing to step to.
    bar().setQuery(QString());
    EXPECT_EQ(bar().countText(), QString());
    press(field(), Qt::Key_Return);
    EXPECT_EQ(view->engine().selectedRange(), (TextRange {28, 3}));
}

TEST_F(FindBarTest, TheMarksFollowEditsAndTheTextViewKeepsF3AndEscape)
{
    int escapes = 0;
    QObject::connect(view.get(), &EditorTextView::escapePressed, [&] { ++escapes; });
    view->finder().show();
    type(u"fruit"_s);
    EXPECT_EQ(view->engine().selectedRange(), (TextRange {39, 5}));
    view->setFocus();

    // Typed into the text while the bar is open: counted at once, the caret stays.
    view->engine().setSelectedRange({7, 0});
    press(view.get(), Qt::Key_F, Qt::NoModifier, u"f"_s);
    for (const QChar c : u"ruit "_s)
        press(view.get(), 0, Qt::NoModifier, QString(c));
    // The six characters typed at 7 put a new "fruit" there and push the old one from 39 to 45.
    // The caret at 13 is past the first, so the count names the second.
    EXPECT_EQ(view->layoutManager().foundRanges(), (Ranges {{7, 5}, {45, 5}}));
    EXPECT_EQ(view->engine().selectedRange(), (TextRange {13, 0}));
    EXPECT_EQ(bar().countText(), u"2 of 2 matches"_s);

    press(view.get(), Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(view->engine().selectedRange(), (TextRange {7, 5}));
    press(view.get(), Qt::Key_Escape);
    EXPECT_FALSE(view->finder().isOpen());
    EXPECT_EQ(escapes, 0) << "Escape closes the bar first";
    press(view.get(), Qt::Key_Escape);
    EXPECT_EQ(escapes, 1);

    // Opened again, the last query marks its occurrences without moving the selection.
    view->engine().setSelectedRange({0, 0});
    view->finder().show();
    EXPECT_EQ(bar().query(), u"fruit"_s);
    EXPECT_EQ(field()->selectedText(), u"fruit"_s);
    EXPECT_EQ(view->layoutManager().foundRanges().size(), 2);
    EXPECT_EQ(view->engine().selectedRange(), (TextRange {0, 0}));
}

// A note of several slices: searched a slice a turn of the loop, the
// occurrence after the caret selected once it is found, every one counted in
// the end; an edit or a new query meanwhile starts over on what is there now.
TEST_F(FindBarTest, ALongNoteIsSearchedInSlicesAndAnEditStartsOver)
{
    QString words;
    while (words.size() < FindBar::searchSlice * 5 / 2)
        words += u"plum pear apple fig "_s;
    test::load(view->engine().textStorage(), {test::para(BlockKind::body, words)});
    // Two slices in, so the occurrence after the caret can't be in the first slice, the only one
    // searched while typing.
    const qsizetype caret = FindBar::searchSlice * 2;
    view->engine().setSelectedRange({caret, 0});
    view->finder().show();
    type(u"apple"_s);
    ASSERT_TRUE(bar().isSearching());
    EXPECT_LT(bar().matches().size(), NoteFind::matches(words, u"apple"_s).size());
    EXPECT_EQ(view->engine().selectedRange(), (TextRange {caret, 0}))
        << "the one after the caret is not found yet";

    scheduler.runPending();
    EXPECT_FALSE(bar().isSearching());
    const Ranges all = NoteFind::matches(words, u"apple"_s);
    EXPECT_EQ(bar().matches(), all);
    EXPECT_EQ(view->layoutManager().foundRanges(), all);
    const qsizetype next = NoteFind::nearest(all, caret);
    EXPECT_EQ(view->engine().selectedRange(), all[next]);
    EXPECT_EQ(bar().countText(),
        u"%1 of %2 matches"_s.arg(QLocale().toString(next + 1), QLocale().toString(all.size())));

    // Edited while a search is under way: what it found in the text before is dropped.
    type(u"s"_s);
    // The longer query starts a new search. The repeated words hold no "apples", so the one
    // inserted next, at 0, is the only occurrence the finished search may report.
    ASSERT_TRUE(bar().isSearching());
    view->engine().setSelectedRange({0, 0});
    view->engine().insertText(u"apples "_s);
    scheduler.runPending();
    const QString edited = view->engine().textStorage().string();
    EXPECT_EQ(bar().matches(), NoteFind::matches(edited, u"apples"_s));
    EXPECT_EQ(bar().matches().first(), (TextRange {0, 6}));
}

TEST_F(FindBarTest, OccurrencesAreMarkedBehindTheText)
{
    view->finder().show();
    type(u"apples"_s);
    QApplication::processEvents();
    const QImage image = view->viewport()->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    // Takes the pixel one unit in from the corner of the range's first box, where the background
    // shows rather than a letter. Layout rectangles are moved by the inset and the scroll offset
    // into the viewport, then scaled to the image's pixels.
    auto colourIn = [&](TextRange range) {
        const QRectF box = view->layoutManager().rects(range).first().translated(
            view->textContainerInset() - QPointF(0, view->verticalScrollBar()->value()));
        return image.pixelColor((box.topLeft() + QPointF(1, 1) * 1.0).toPoint() * ratio);
    };
    const QColor paper = Theme::paper();
    const QColor other = colourIn({13, 6});
    const QColor current = colourIn({0, 6});
    EXPECT_NE(other, paper);
    EXPECT_NE(current, other) << "the current occurrence stands out";
    EXPECT_EQ(colourIn({39, 5}), paper) << "no mark where nothing was found";
}

// While a long search goes on, the marks are what it found so far; each
// slice draws again only what it found since, however many came before, and
// a view scrolled meanwhile shows the marks of whichever slice found them.
TEST_F(FindBarTest, AGrowingSearchDrawsAgainOnlyWhatItFoundSince)
{
    QString words;
    while (words.size() < FindBar::searchSlice * 5 / 2)
        words += u"plum pear apple fig "_s;
    test::load(view->engine().textStorage(), {test::para(BlockKind::body, words)});
    view->engine().setSelectedRange({0, 0});
    // Work still pending from loading is finished first, so that its redraws are not recorded as
    // the search's.
    scheduler.runPending();
    QList<TextRange> redrawn;
    const auto shown = view->layoutManager().onNeedsDisplay;
    // Records each range and still passes it on, so the view draws as usual. The old callback is
    // put back once the search ends, because this one refers to a local list.
    view->layoutManager().onNeedsDisplay = [&](TextRange range) {
        redrawn.append(range);
        shown(range);
    };
    view->finder().show();
    type(u"apple"_s);
    ASSERT_TRUE(bar().isSearching());
    const Ranges first = bar().matches();
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(view->layoutManager().foundRanges(), first);
    // Drops the redraws made by typing and by the first slice; from here on only the later slices
    // are recorded.
    redrawn.clear();
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    scheduler.runPending();
    view->layoutManager().onNeedsDisplay = shown;

    const Ranges all = NoteFind::matches(words, u"apple"_s);
    ASSERT_EQ(bar().matches(), all);
    EXPECT_EQ(view->layoutManager().foundRanges(), all);
    for (const TextRange range : redrawn)
        EXPECT_GE(range.location, first.last().end()) << "drawn again: " << range.location;
    // The other half of the check: each occurrence found after the first slice must lie wholly
    // inside one redrawn range, or its mark would be held but not drawn.
    for (qsizetype i = first.size(); i < all.size(); ++i) {
        const TextRange found = all[i];
        ASSERT_TRUE(std::any_of(redrawn.begin(), redrawn.end(),
            [&](TextRange range) { return range.location <= found.location && found.end() <= range.end(); }))
            << "not drawn: " << found.location;
    }

    view->scrollRangeToVisible(all.last());
    const QImage image = view->viewport()->grab().toImage();
    const QRectF box
        = view->layoutManager()
              .rects(all.last())
              .first()
              .translated(view->textContainerInset() - QPointF(0, view->verticalScrollBar()->value()));
    // The box must be in view before its pixel is read, since a point outside the image has no
    // colour to compare.
    ASSERT_TRUE(QRectF(view->viewport()->rect()).contains(box.center()));
    EXPECT_NE(image.pixelColor((box.topLeft() + QPointF(1, 1)).toPoint() * image.devicePixelRatio()),
        Theme::paper());
}

} // namespace
} // namespace velto
