/*
 * Drives an editor text view with synthetic key, mouse, input method and clipboard actions, then
 * compares its text, selection, undo steps, layout work and painted pixels with fixed
 * expectations. Most tests load paragraphs, place the caret through the engine, send events to the
 * view or its viewport, and read the result back from the engine's storage. Events go through
 * sendEvent, which returns once they are handled, so text and selection can be checked on the next
 * line. Painting and the caret's blink come later: tests of those process the event loop or
 * advance the scheduler by hand first. Positions are UTF-16 indexes that count each paragraph's
 * line break.
 */
#include "EditorViewFixture.h"

#include "app/Editor/EditorTextView.h"
#include "platform/Keys.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStyleHints>

using namespace Qt::StringLiterals;

namespace velto {
namespace {

// Adds to the shared view fixture the helpers that turn short calls into Qt events. Keys and input
// method events go to the view itself, mouse events to its viewport, the same split that the tests
// use when they build events by hand.
class EditorTextViewTest : public EditorViewFixture {
protected:
    // Puts the view in a known state, and may be called again within a test, as the table tests do
    // for each case. Undo is emptied after the text is in place, so a later canUndo or a loop of
    // undos sees just what the test did. The caret goes to 0 last, in the new text.
    void load(const QList<Paragraph>& paragraphs)
    {
        test::load(view->engine().textStorage(), paragraphs);
        view->engine().undoManager().removeAll();
        view->engine().setSelectedRange({0, 0});
    }

    QString text() { return view->engine().textStorage().string(); }
    // Sends a press without a release. The typed text is separate from the key code: Return and
    // Backspace pass none, letters pass theirs.
    void key(Qt::Key k, Qt::KeyboardModifiers mods = {}, const QString& typed = QString())
    {
        QKeyEvent event(QEvent::KeyPress, k, mods, typed);
        QApplication::sendEvent(view.get(), &event);
    }
    // Sends one press per UTF-16 unit, with an unknown key code, so what gets inserted rests on
    // the event's text. A character outside the basic plane would arrive as two halves; keep to
    // simple characters here.
    void keyClicks(const QString& typed)
    {
        for (QChar c : typed)
            key(Qt::Key_unknown, {}, QString(c));
    }

    // A viewport point on the given character's leading half.
    QPoint pointAt(qsizetype index)
    {
        // The downstream affinity picks the caret place that belongs to the character after the
        // index, which matters where a line wraps or the direction changes. Two pixels to the
        // right of it is inside that character in left-to-right text; in right-to-left text it
        // would fall on the character before. No scroll offset is added, so this suits notes short
        // enough to be shown from the top.
        const QRectF caret = view->layoutManager().caretRect({index, Affinity::downstream});
        return (caret.center() + view->textContainerInset() + QPointF(2, 0)).toPoint();
    }

    // A whole click, press and release one millisecond apart. The press is sent as a plain press
    // even when it follows another closely, so a double or triple click here is recognised from
    // the timestamps alone. Callers that want single clicks must keep their times far apart.
    void press(QPoint at, quint64 time, Qt::KeyboardModifiers mods = {})
    {
        QMouseEvent event(QEvent::MouseButtonPress, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
            Qt::LeftButton, mods);
        event.setTimestamp(time);
        QApplication::sendEvent(view->viewport(), &event);
        QMouseEvent release(QEvent::MouseButtonRelease, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
            Qt::NoButton, mods);
        release.setTimestamp(time + 1);
        QApplication::sendEvent(view->viewport(), &release);
    }

    void mouse(QEvent::Type type, QPoint at, quint64 time, Qt::MouseButtons held)
    {
        // Qt reports no causing button for a move, just the buttons held during it. For a release
        // the caller passes no held button, since the left one is already up by then.
        QMouseEvent event(type, at, view->viewport()->mapToGlobal(at),
            type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, {});
        event.setTimestamp(time);
        QApplication::sendEvent(view->viewport(), &event);
    }

    // Clicks as a widget gets them: the second click's press comes as a
    // double click. The last button stays down through the drag, if any.
    void clicks(QPoint at, int count, quint64 time, std::optional<QPoint> dragTo = std::nullopt)
    {
        // With a count of 3 and a time of 1000, the presses come at 1100, 1200 (as a double click)
        // and 1300, each released 60 later. A drag moves at 1350, between the last press and its
        // release, and the release then lands where the drag ended.
        for (int i = 1; i <= count; ++i) {
            const quint64 t = time + quint64(i) * 100;
            mouse(i == 2 ? QEvent::MouseButtonDblClick : QEvent::MouseButtonPress, at, t, Qt::LeftButton);
            if (i == count && dragTo)
                mouse(QEvent::MouseMove, *dragTo, t + 50, Qt::LeftButton);
            mouse(QEvent::MouseButtonRelease, dragTo && i == count ? *dragTo : at, t + 60, Qt::NoButton);
        }
    }

    // The rules that hold for the text after an edit: it is not empty, it ends in a line break,
    // and its last paragraph is not an object on its own, so there is a line after an object for
    // the caret to stand on.
    void checkInvariants()
    {
        const QString& s = text();
        // A failed ASSERT leaves this helper before back() could read from an empty string, but
        // the calling test goes on.
        ASSERT_FALSE(s.isEmpty());
        EXPECT_EQ(s.back(), u'\n');
        const TextRange last = view->engine().paragraphRange(s.size() - 1);
        // An object's paragraph is exactly two units long, the object character and its line
        // break.
        EXPECT_FALSE(last.length == 2 && s[last.location] == QChar(Codec::objectUnit));
    }
};

TEST(EditorTextViewInset, FollowsTheColumnRule)
{
    // The expected values fit a column 700 wide, centred, with a margin of at least 36 and halves
    // rounded up. Width 1000 leaves 300, so 150 a side; 773 leaves 73, so 36.5 becomes 37; 760
    // would give 30 and is held at 36, as is 400, which is narrower than the column.
    const struct {
        qreal width, inset;
    } cases[] = {{1000, 150}, {760, 36}, {773, 37}, {400, 36}, {1401, 351}};
    for (const auto& c : cases)
        EXPECT_EQ(EditorTextView::horizontalInset(c.width), c.inset) << c.width;
}

// One long session whose parts build on each other: typing, undo and redo to both ends, a step
// after a caret move, then deleting everything. Changing an early step shifts the expected text of
// those after it.
TEST_F(EditorTextViewTest, TypingDeletingAndUndoKeepTheInvariants)
{
    load({test::para(BlockKind::body, u"abc"_s)});
    // Index 3 is after "abc" and before the line break that closes the paragraph.
    view->engine().setSelectedRange({3, 0});
    keyClicks(u"de"_s);
    EXPECT_EQ(text(), u"abcde\n"_s);
    checkInvariants();
    key(Qt::Key_Return);
    keyClicks(u"xy"_s);
    EXPECT_EQ(text(), u"abcde\nxy\n"_s);
    // "abcde" and its break take 0 to 5, "xy" takes 6 and 7, so the caret stands at 8, before the
    // last break.
    EXPECT_EQ(view->engine().selectedRange(), TextRange(8, 0));
    // A new paragraph keeps its predecessor's block.
    EXPECT_EQ(view->engine().block(view->engine().paragraphRange(6)).kind, BlockKind::body);
    // Backspace takes the "y"; Tab in a body paragraph then types a tab character. Both steps
    // carry the name "Typing", deletion included.
    key(Qt::Key_Backspace);
    key(Qt::Key_Tab);
    EXPECT_EQ(text(), u"abcde\nx\t\n"_s);
    EXPECT_EQ(view->engine().undoManager().undoActionName(), u"Typing"_s);

    // Typing steps end at the line break and where typing turns to deleting
    // and back; undone and redone one by one.
    QStringList undone;
    // Records the text after each undo, so the list checks where steps are divided as well as
    // where they end up.
    while (view->engine().undoManager().canUndo()) {
        view->engine().undo();
        undone << text();
    }
    // Four steps, newest first: the tab, the deleted "y", the typed "xy", and last "de" together
    // with the Return that ended its run. That is why no state "abcde\n" appears between the last
    // two.
    EXPECT_EQ(undone, (QStringList {u"abcde\nx\n"_s, u"abcde\nxy\n"_s, u"abcde\n\n"_s, u"abc\n"_s}));
    // Undoing the first step puts the caret back where typing began, after "abc".
    EXPECT_EQ(view->engine().selectedRange(), TextRange(3, 0));
    EXPECT_EQ(view->engine().undoManager().redoActionName(), u"Typing"_s);
    while (view->engine().undoManager().canRedo())
        view->engine().redo();
    EXPECT_EQ(text(), u"abcde\nx\t\n"_s);
    checkInvariants();

    // Moving breaks the run: the next typing is a step of its own.
    key(Qt::Key_Home);
    // The caret is at 6, the start of the second line. A single undo must take back the "Z" and
    // leave the tab, although both were typed.
    keyClicks(u"Z"_s);
    EXPECT_EQ(text(), u"abcde\nZx\t\n"_s);
    view->engine().undo();
    EXPECT_EQ(text(), u"abcde\nx\t\n"_s);

    // Select all and delete leaves one title paragraph, the caret at 0.
    key(Qt::Key_A, Qt::ControlModifier);
    key(Qt::Key_Delete);
    EXPECT_EQ(text(), u"\n"_s);
    // The lone line break left over is a paragraph one unit long, so its block is read over the
    // range {0, 1}.
    EXPECT_EQ(view->engine().block({0, 1}).kind, BlockKind::title);
    EXPECT_EQ(view->engine().selectedRange(), TextRange(0, 0));
    // Undo brings back exactly what was there, without the line the rule appended.
    view->engine().undo();
    EXPECT_EQ(text(), u"abcde\nx\t\n"_s);
    EXPECT_EQ(view->engine().block(view->engine().paragraphRange(0)).kind, BlockKind::body);
    // Redo has to bring back the title block as well as the empty text, so the kind is checked
    // again after it.
    view->engine().redo();
    EXPECT_EQ(text(), u"\n"_s);
    EXPECT_EQ(view->engine().block({0, 1}).kind, BlockKind::title);
    view->engine().undo();
    EXPECT_EQ(text(), u"abcde\nx\t\n"_s);
}

TEST_F(EditorTextViewTest, InvariantsAfterReplaceAndObjects)
{
    load({test::para(BlockKind::body, u"one"_s)});
    // The loaded text is "one" and its break, four units, so this inserts past the last break. The
    // inserted "two" has no break of its own; the one in the expected text is supplied to keep the
    // text ending in a break. The caret is asked for at 7, after "two".
    view->engine().replace({4, 0}, AttributedString(u"two"_s, BlockAttrs().attributes()), {7, 0});
    EXPECT_EQ(text(), u"one\ntwo\n"_s);
    EXPECT_EQ(view->engine().block(view->engine().paragraphRange(5)).kind, BlockKind::body);
    // An edit made straight through replace, without a name, leaves the undo step unnamed.
    EXPECT_EQ(view->engine().undoManager().undoActionName(), QString());
    checkInvariants();

    const BlockAttrs rule(BlockKind::rule, 0, false);
    // An object travels with its own line break, both under the rule's block attributes, since it
    // fills a paragraph by itself.
    AttributedString object(QString(QChar(Codec::objectUnit)) + u'\n', rule.attributes());
    // Inserted at 8, the end of the text, the object would become the last paragraph. An empty
    // paragraph is added after it, which gives "one\ntwo\n", the object and its break, and one
    // more break: 11 units.
    view->engine().replace({8, 0}, object, {8, 0});
    checkInvariants();
    EXPECT_EQ(text(), u"one\ntwo\n\uFFFC\n\n"_s);
    EXPECT_EQ(view->engine().selectedRange(), TextRange(8, 0));
    view->engine().undo();
    EXPECT_EQ(text(), u"one\ntwo\n"_s);
    // Redo must restore the paragraph added after the object along with the object itself.
    view->engine().redo();
    EXPECT_EQ(text(), u"one\ntwo\n\uFFFC\n\n"_s);

    // Paragraph operations skip objects.
    EXPECT_EQ(view->engine().paragraphRanges({0, 11}), (QList<TextRange> {{0, 4}, {4, 4}, {10, 1}}));
    // A caret at 8 is in the object's paragraph, so there is nothing for a paragraph operation to
    // work on and the list is empty. In the whole range {0, 11} the object's {8, 2} is likewise
    // left out.
    EXPECT_EQ(view->engine().paragraphRanges({8, 0}), QList<TextRange>());
    // The range covers 2 and 3 and stops at 4, where the next paragraph starts. A paragraph merely
    // touched by the range's end is not included.
    EXPECT_EQ(view->engine().paragraphRanges({2, 2}), (QList<TextRange> {{0, 4}}));
    // Positions outside the text are brought to the nearest paragraph: -5 gives the first, and the
    // text's length, 11, gives the last one at 10.
    EXPECT_EQ(view->engine().paragraphRange(-5), TextRange(0, 4));
    EXPECT_EQ(view->engine().paragraphRange(text().size()), TextRange(10, 1));
    EXPECT_EQ(view->engine().block({0, 0}), BlockAttrs());
}

// Tries the separate ways into the text in turn: keys, a direct replace, an attribute change and
// an input method commit. Undo is checked as well as the text, because a refused edit that still
// left a step behind would be visible to the user.
TEST_F(EditorTextViewTest, ReadOnlyRefusesEveryChange)
{
    load({test::para(BlockKind::body, u"keep"_s)});
    view->setEditable(false);
    view->engine().setSelectedRange({0, 4});
    keyClicks(u"x"_s);
    key(Qt::Key_Backspace);
    view->engine().replace({0, 1}, AttributedString(u"y"_s), {0, 0});
    view->engine().mutateAttributes({{0, 4}}, u"Bold"_s, [](NoteTextStorage::Batch& s) {
        s.addAttribute({0, 4}, Keys::underlineStyle, 1);
    });
    QInputMethodEvent commit(QString(), {});
    commit.setCommitString(u"z"_s);
    QApplication::sendEvent(view.get(), &commit);
    EXPECT_EQ(text(), u"keep\n"_s);
    EXPECT_FALSE(view->engine().undoManager().canUndo());
    EXPECT_FALSE(view->engine().textStorage().attributes(0).contains(Keys::underlineStyle));
}

TEST_F(EditorTextViewTest, AttributeStepsAndRemoteEditsStayOutOfTheirWay)
{
    // A text of the engine's own, whose undo follows another's edits: an
    // open note's starts Undo afresh after one.
    view->engine().attach(test::freshText());
    load({test::para(BlockKind::body, u"abc def"_s)});
    // The second range is empty, a caret in the word after the underlined one. The edit must still
    // count as a single named step.
    view->engine().mutateAttributes({{0, 3}, {4, 0}}, u"Underline"_s, [](NoteTextStorage::Batch& s) {
        s.addAttribute({0, 3}, Keys::underlineStyle, 1);
    });
    EXPECT_EQ(view->engine().undoManager().undoActionName(), u"Underline"_s);
    // A batch that changes nothing must not become a step, or the user would press undo with no
    // effect. The name on top stays "Underline".
    view->engine().mutateAttributes({{4, 0}}, u"Nothing"_s, [](NoteTextStorage::Batch&) {});
    EXPECT_EQ(view->engine().undoManager().undoActionName(), u"Underline"_s);

    view->engine().setSelectedRange({7, 0});
    keyClicks(u"!"_s);
    // Someone else inserts at the start: undo removes only our own typing.
    const auto& storage = view->engine().textStorage();
    // Before this the caret is at 8, after "abc def!". Three units arrive at the start and carry
    // it to 11.
    test::writable(storage).applyRemote(Delta().insert(u">> "_s));
    EXPECT_EQ(view->engine().selectedRange(), TextRange(11, 0));
    // The step was recorded when "!" stood at 7; it now stands at 10. Undo has to follow the shift
    // and leave the inserted ">> " alone.
    view->engine().undo();
    EXPECT_EQ(text(), u">> abc def\n"_s);
    view->engine().undo();
    // Index 3 is the "a" that was at 0 when it was underlined. With this step gone nothing is left
    // to undo: the remote insertion is not a step of this user's.
    EXPECT_FALSE(storage.attributes(3).contains(Keys::underlineStyle));
    EXPECT_EQ(text(), u">> abc def\n"_s);
    EXPECT_FALSE(view->engine().undoManager().canUndo());
}

// A second view on the note's text, as a second window showing the note:
// it lays the text out when it attaches, follows what is typed in the
// first, and once let go shows a text of its own again.
TEST_F(EditorTextViewTest, ASecondViewOnTheNotesTextFollowsItsEdits)
{
    OpenNote note(scheduler, u"trip"_s, nullptr);
    note.load(
        RichDocument({test::para(BlockKind::title, u"Trip"_s), test::para(BlockKind::body, u"pack"_s)}));
    note.edit(view->engine());
    const std::unique_ptr<EditorTextView> other = EditorTextView::make(scheduler, spelling);
    other->resize(600, 400);
    // Measured before the note is attached, while the view still shows its own text. This is the
    // height that it must return to at the end.
    const qreal single = other->layoutManager().usedHeight();
    note.edit(other->engine());
    const qreal two = other->layoutManager().usedHeight();
    EXPECT_GT(two, single);
    // Index 7 is inside "pack", which starts at 5. The edits that follow are made at 9, after it,
    // so this selection must not move.
    other->engine().setSelectedRange({7, 0});

    view->engine().setSelectedRange({9, 0});
    key(Qt::Key_Return);
    keyClicks(u"boots"_s);
    EXPECT_EQ(other->engine().textStorage().string(), u"Trip\npack\nboots\n"_s);
    EXPECT_EQ(other->engine().selectedRange(), TextRange(7, 0));
    EXPECT_GT(other->layoutManager().usedHeight(), two);
    EXPECT_EQ(other->layoutManager().selection(), TextRange(7, 0));

    // Letting go changes what this view shows and not the note, whose text is checked just below.
    other->showScratch();
    EXPECT_EQ(other->engine().textStorage().string(), u"\n"_s);
    EXPECT_EQ(other->layoutManager().usedHeight(), single);
    EXPECT_EQ(note.text().string(), u"Trip\npack\nboots\n"_s);
    // The fixture's view outlives the local note, so it must stop showing the note's text before
    // the note is destroyed. The second view was created after the note and goes before it.
    view->showScratch();
}

TEST_F(EditorTextViewTest, KeyboardSelection)
{
    load({test::para(BlockKind::body, u"hello big world"_s), test::para(BlockKind::body, u"second"_s)});
    // Each step starts from the selection that the one before left, so their order matters.
    // "hello" ends at 5, "big" at 9, the first line at 15, and "second" runs from 16 to 22.
    // Ctrl+Shift+Right therefore gives {0, 5} and then {0, 9}, stopping at word ends; a plain
    // arrow drops the selection to the end it points at, 9 for Right and 0 for Left.
    const struct {
        Qt::KeyboardModifiers mods;
        Qt::Key key;
        TextRange selection;
    } steps[] = {
        {Qt::ShiftModifier, Qt::Key_Right, {0, 1}},
        {Qt::ShiftModifier | Qt::ControlModifier, Qt::Key_Right, {0, 5}},
        {Qt::ShiftModifier | Qt::ControlModifier, Qt::Key_Right, {0, 9}},
        {{}, Qt::Key_Right, {9, 0}},
        {Qt::ShiftModifier, Qt::Key_End, {9, 6}},
        {Qt::ShiftModifier, Qt::Key_Down, {9, 13}},
        {Qt::ControlModifier, Qt::Key_End, {22, 0}},
        {Qt::ShiftModifier | Qt::ControlModifier, Qt::Key_Home, {0, 22}},
        {{}, Qt::Key_Left, {0, 0}},
        {{}, Qt::Key_Down, {16, 0}},
    };
    for (const auto& step : steps) {
        key(step.key, step.mods);
        EXPECT_EQ(view->engine().selectedRange(), step.selection)
            << QKeySequence(step.mods | step.key).toString().toStdString();
    }
}

TEST_F(EditorTextViewTest, UpAndDownKeepTheirColumnUntilTheCaretMovesOtherwise)
{
    // The lines start at 0, 11 and 14. Index 8 is column 8 of the first; the short line ends at
    // 13; column 8 of the third is 14 + 8 = 22.
    load({test::para(BlockKind::body, u"abcdefghij"_s), test::para(BlockKind::body, u"ab"_s),
        test::para(BlockKind::body, u"abcdefghij"_s)});
    view->engine().setSelectedRange({8, 0});
    // Down and Up aim for column 8 although the short line stops them at 13. Left then sets a new
    // column: 12 is column 1, so the next Down gives 14 + 1 = 15.
    const struct {
        Qt::Key key;
        qsizetype caret;
        const char* what;
    } steps[] = {
        {Qt::Key_Down, 13, "to the end of the short line"},
        {Qt::Key_Down, 22, "back to the column it came from"},
        {Qt::Key_Up, 13, "the short line again"},
        {Qt::Key_Left, 12, "a move across"},
        {Qt::Key_Down, 15, "from where the caret now stands"},
    };
    for (const auto& step : steps) {
        key(step.key);
        EXPECT_EQ(view->engine().selectedRange(), TextRange(step.caret, 0)) << step.what;
    }
    // So does a selection made elsewhere, as by the find bar, and a click.
    view->engine().setSelectedRange({8, 0});
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    // The caret last came from column 1. Reaching 22 and not 15 shows that setting the selection
    // made column 8 the one to keep.
    ASSERT_EQ(view->engine().selectedRange(), TextRange(22, 0));
    // Clicks at column 1 of the short line, which must replace column 8; the next Down gives 15
    // and not 22.
    press(pointAt(12), 10'000);
    ASSERT_EQ(view->engine().selectedRange(), TextRange(12, 0));
    key(Qt::Key_Down);
    EXPECT_EQ(view->engine().selectedRange(), TextRange(15, 0));
}

TEST_F(EditorTextViewTest, ArabicMixedAndSurrogates)
{
    // In a right-to-left paragraph the right arrow goes back in the text.
    load({test::para(BlockKind::body, u"سلام عليكم"_s)});
    view->engine().setSelectedRange({3, 0});
    key(Qt::Key_Right);
    EXPECT_EQ(view->engine().selectedRange(), TextRange(2, 0));
    key(Qt::Key_Left);
    key(Qt::Key_Left);
    EXPECT_EQ(view->engine().selectedRange(), TextRange(4, 0));

    // The units are "a" at 0, the emoji's surrogate pair at 1 and 2, "b" at 3, a space at 4, "e"
    // at 5 and its accent at 6. Carets may stand at 1 or 3 but not at 2, and at 5 or 7 but not at
    // 6.
    const QString emoji = u"a\U0001F600b e\u0301"_s;
    load({test::para(BlockKind::body, emoji)});
    view->engine().setSelectedRange({1, 0});
    key(Qt::Key_Right);
    EXPECT_EQ(view->engine().selectedRange(), TextRange(3, 0));
    key(Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(view->engine().selectedRange(), TextRange(1, 2));
    // A caret asked for inside the pair is moved to a boundary; which side is left open here.
    view->engine().setSelectedRange({2, 0});
    EXPECT_NE(view->engine().caretPosition().index, 2);
    // The range runs from 2 to 5 and starts inside the pair. It is widened to take in the whole
    // emoji, from 1 to 5, and not narrowed.
    view->engine().setSelectedRange({2, 3});
    EXPECT_EQ(view->engine().selectedRange(), TextRange(1, 4));
    // Over a combining mark, one cluster.
    view->engine().setSelectedRange({5, 0});
    key(Qt::Key_Right);
    EXPECT_EQ(view->engine().selectedRange(), TextRange(7, 0));
    view->engine().setSelectedRange({3, 0});
    // Backspace removes both halves of the emoji, leaving the caret at 1, so the Delete that
    // follows takes the "b".
    key(Qt::Key_Backspace);
    EXPECT_EQ(text(), u"ab e\u0301\n"_s);
    key(Qt::Key_Delete);
    EXPECT_EQ(text(), u"a e\u0301\n"_s);

    // Mixed text: every caret stop by arrow is a valid boundary.
    load({test::para(BlockKind::body, u"abc سلام def"_s)});
    for (int i = 0; i < 14; ++i) {
        key(Qt::Key_Right);
        const qsizetype at = view->engine().caretPosition().index;
        EXPECT_FALSE(at > 0 && at < text().size() && text()[at].isLowSurrogate());
    }
    EXPECT_EQ(view->engine().selectedRange(), TextRange(13, 0));
}

TEST_F(EditorTextViewTest, ArrowsFollowTheScreenInMixedLines)
{
    // Covers a left-to-right line with Arabic inside, a right-to-left one with Latin inside, and
    // one where neutral marks and digits stand beside the Arabic.
    for (const QString& line : {u"abc سلام def"_s, u"سلام abc عليكم"_s, u"ab «سلام» 12 cd"_s}) {
        load({test::para(BlockKind::body, line)});
        TextLayoutManager& layout = view->layoutManager();
        auto x = [&] { return layout.caretRect(view->engine().caretPosition()).left(); };
        qreal leftmost = std::numeric_limits<qreal>::max();
        qreal rightmost = std::numeric_limits<qreal>::lowest();
        // At a change of direction one index has two places on screen, one for each affinity.
        // Trying both for each index finds the true outer edges of the line, which need not belong
        // to its first and last index.
        for (qsizetype i = 0; i <= line.size(); ++i) {
            for (Affinity a : {Affinity::upstream, Affinity::downstream}) {
                leftmost = std::min(leftmost, layout.caretRect({i, a}).left());
                rightmost = std::max(rightmost, layout.caretRect({i, a}).left());
            }
        }
        // Starts at the left edge. In a line whose base direction is right-to-left that is the end
        // of the text, otherwise index 0.
        view->engine().setSelectedRange({line.isRightToLeft() ? line.size() : 0, 0});
        ASSERT_NEAR(x(), leftmost, 0.5) << line.toStdString();
        // Each press moves the caret one place on screen, never back.
        for (int i = 0; i < 40 && x() < rightmost - 0.5; ++i) {
            const qreal before = x();
            key(Qt::Key_Right);
            EXPECT_GT(x(), before + 0.5) << line.toStdString() << " press " << i;
        }
        EXPECT_NEAR(x(), rightmost, 0.5) << line.toStdString();
        for (int i = 0; i < 40 && x() > leftmost + 0.5; ++i) {
            const qreal before = x();
            key(Qt::Key_Left);
            EXPECT_LT(x(), before - 0.5) << line.toStdString() << " press " << i;
        }
        EXPECT_NEAR(x(), leftmost, 0.5) << line.toStdString();
    }
}

TEST_F(EditorTextViewTest, MouseClicksAndDrag)
{
    // "world" takes 6 to 10 and its line's break is at 11; "next" starts at 12.
    load({test::para(BlockKind::body, u"hello world"_s), test::para(BlockKind::body, u"next one"_s)});
    press(pointAt(7), 1000);
    EXPECT_EQ(view->engine().selectedRange(), TextRange(7, 0));
    // 100 ms after the last click at the same point, so it counts as the second and selects
    // "world". The one at 1200 is the third and selects the line's text, 11 units, without its
    // break.
    press(pointAt(7), 1100);
    EXPECT_EQ(view->engine().selectedRange(), TextRange(6, 5));
    press(pointAt(7), 1200);
    EXPECT_EQ(view->engine().selectedRange(), TextRange(0, 11));
    // Far apart in time: a single click again.
    press(pointAt(2), 9000);
    EXPECT_EQ(view->engine().selectedRange(), TextRange(2, 0));
    // Shift keeps 2, where the last click stood, as the fixed end and moves the other to 15,
    // giving a length of 13.
    press(pointAt(15), 20000, Qt::ShiftModifier);
    EXPECT_EQ(view->engine().selectedRange(), TextRange(2, 13));

    // Built by hand because press() also releases, and a drag needs the button still down when the
    // move arrives.
    QMouseEvent down(QEvent::MouseButtonPress, pointAt(1), view->viewport()->mapToGlobal(pointAt(1)),
        Qt::LeftButton, Qt::LeftButton, {});
    down.setTimestamp(30000);
    QApplication::sendEvent(view->viewport(), &down);
    QMouseEvent move(QEvent::MouseMove, pointAt(14), view->viewport()->mapToGlobal(pointAt(14)), Qt::NoButton,
        Qt::LeftButton, {});
    QApplication::sendEvent(view->viewport(), &move);
    EXPECT_EQ(view->engine().selectedRange(), TextRange(1, 13));
}

TEST_F(EditorTextViewTest, DoubleAndTripleClicksSelectWordsAndParagraphsAndDragByThem)
{
    // "hello world\n" then "next one\n".
    const struct {
        // A drag keeps the unit that the clicks chose and widens by whole units either way. From
        // "world" at 6 to "next", which ends at 16, gives {6, 10}; back to "hello" gives {0, 11}.
        // By paragraphs both directions give {0, 20}, which includes the break between the lines
        // but not the last one.
        const char* what;
        qsizetype at;
        int count;
        std::optional<qsizetype> dragTo;
        TextRange selected;
    } cases[] = {
        {"a double click selects the word", 7, 2, std::nullopt, {6, 5}},
        {"a triple click selects the paragraph's text", 7, 3, std::nullopt, {0, 11}},
        {"a drag after a double click goes by words", 7, 2, 14, {6, 10}},
        {"backwards too", 7, 2, 2, {0, 11}},
        {"a drag after a triple click goes by paragraphs", 2, 3, 14, {0, 20}},
        {"backwards too", 14, 3, 2, {0, 20}},
    };
    quint64 time = 1000;
    for (const auto& c : cases) {
        load({test::para(BlockKind::body, u"hello world"_s), test::para(BlockKind::body, u"next one"_s)});
        // The points are worked out after the load, since they come from the layout of the text
        // now in the view.
        clicks(pointAt(c.at), c.count, time, c.dragTo ? std::optional(pointAt(*c.dragTo)) : std::nullopt);
        EXPECT_EQ(view->engine().selectedRange(), c.selected) << c.what;
        // Ten seconds on, so that the next case's first press is not counted together with this
        // one's clicks.
        time += 10'000;
    }
    // Slower than the desktop's double-click interval: two single clicks.
    load({test::para(BlockKind::body, u"hello world"_s)});
    // Taken from the style hints because the interval is a desktop setting; one millisecond beyond
    // it is the shortest gap that must count as two clicks.
    const quint64 slow = QGuiApplication::styleHints()->mouseDoubleClickInterval() + 1;
    press(pointAt(7), time);
    press(pointAt(7), time + slow);
    EXPECT_EQ(view->engine().selectedRange(), TextRange(7, 0));
}

// A triple click selects the text without its line break. If the break were replaced too, the new
// text would run into the divider's paragraph and one of the two would lose its block.
TEST_F(EditorTextViewTest, WhatReplacesATripleClickedParagraphLeavesTheNextBlockAlone)
{
    const QList<Paragraph> note {
        test::para(BlockKind::body, u"after"_s), Paragraph::rule(), test::para(BlockKind::body, u"rule"_s)};
    const struct {
        const char* what;
        std::function<void()> edit;
        QString first;
    } cases[] = {
        {"typing", [&] { keyClicks(u"AFTER"_s); }, u"AFTER"_s},
        {"Backspace", [&] { key(Qt::Key_Backspace); }, QString()},
        {"a paste",
            [&] {
                QApplication::clipboard()->setText(u"pasted"_s);
                view->clipboard().paste();
            },
            u"pasted"_s},
    };
    quint64 time = 1000;
    for (const auto& c : cases) {
        load(note);
        clicks(pointAt(2), 3, time += 10'000);
        c.edit();
        // Compared as a document, so that each paragraph's kind is checked too; the plain text
        // alone would not show a divider whose block had changed.
        const RichDocument doc = Codec::document(view->engine().textStorage().attributedString());
        EXPECT_EQ(doc.paragraphs,
            (QList<Paragraph> {test::para(BlockKind::body, c.first), Paragraph::rule(),
                test::para(BlockKind::body, u"rule"_s)}))
            << c.what;
    }
}

TEST_F(EditorTextViewTest, AnEditEndingAtTheBreakBeforeADividerLeavesTheDivider)
{
    // "after" takes 0 to 4, its break is at 5, and the divider's character at 6.
    const QList<Paragraph> note {
        test::para(BlockKind::body, u"after"_s), Paragraph::rule(), test::para(BlockKind::body, u"rule"_s)};
    // Selections that end with the first line's break, as Shift+Down makes them.
    const struct {
        // Unlike a triple click, these selections do include the break at 5. The expected result
        // keeps it anyway: {3, 3} covers "er" and the break, and typing "X" over it gives "aftX"
        // with the divider still on its own line.
        const char* what;
        TextRange selection;
        std::function<void()> edit;
        QString first;
    } cases[] = {
        {"typing over the line", {0, 6}, [&] { keyClicks(u"AFTER"_s); }, u"AFTER"_s},
        {"typing over its end", {3, 3}, [&] { keyClicks(u"X"_s); }, u"aftX"_s},
        {"Backspace over its end", {3, 3}, [&] { key(Qt::Key_Backspace); }, u"aft"_s},
        {"a paste over the line", {0, 6},
            [&] {
                QApplication::clipboard()->setText(u"pasted"_s);
                view->clipboard().paste();
            },
            u"pasted"_s},
    };
    for (const auto& c : cases) {
        load(note);
        view->engine().setSelectedRange(c.selection);
        c.edit();
        EXPECT_EQ(Codec::document(view->engine().textStorage().attributedString()).paragraphs,
            (QList<Paragraph> {test::para(BlockKind::body, c.first), Paragraph::rule(),
                test::para(BlockKind::body, u"rule"_s)}))
            << c.what;
    }
}

TEST_F(EditorTextViewTest, UndoBringsBackADividerThatTypingRanInto)
{
    // The divider's character selected on its own: the typed word takes the
    // divider's place on its line.
    load(
        {test::para(BlockKind::body, u"after"_s), Paragraph::rule(), test::para(BlockKind::body, u"rule"_s)});
    // Snapshots are taken as documents before and after, so undo and redo are held to the
    // paragraph kinds as well as the characters.
    const RichDocument start = Codec::document(view->engine().textStorage().attributedString());
    view->engine().setSelectedRange({6, 1});
    keyClicks(u"AFTER"_s);
    const RichDocument typed = Codec::document(view->engine().textStorage().attributedString());
    // The selection {6, 1} leaves out the divider's own break at 7, so the line remains and there
    // are still three paragraphs.
    ASSERT_EQ(typed.paragraphs.size(), 3);
    ASSERT_NE(typed, start);
    // Loops to the end of the history, so the test does not depend on how many steps the typing
    // made.
    while (view->engine().undoManager().canUndo())
        view->engine().undo();
    EXPECT_EQ(Codec::document(view->engine().textStorage().attributedString()), start);
    EXPECT_EQ(text(), u"after\n\uFFFC\nrule\n"_s);
    while (view->engine().undoManager().canRedo())
        view->engine().redo();
    EXPECT_EQ(Codec::document(view->engine().textStorage().attributedString()), typed);
}

TEST_F(EditorTextViewTest, InputMethodPreeditThenCommit)
{
    load({test::para(BlockKind::body, u"ab"_s)});
    view->engine().setSelectedRange({1, 0});
    // Text still being composed is shown by the view but not stored: the storage, the undo history
    // and the surrounding text reported to the input method must all stay as they were, with the
    // cursor still at 1.
    QInputMethodEvent preedit(u"ni"_s, {});
    QApplication::sendEvent(view.get(), &preedit);
    EXPECT_EQ(view->preeditText(), u"ni"_s);
    EXPECT_EQ(text(), u"ab\n"_s);
    EXPECT_FALSE(view->engine().undoManager().canUndo());
    EXPECT_EQ(view->inputMethodQuery(Qt::ImSurroundingText).toString(), u"ab\n"_s);
    EXPECT_EQ(view->inputMethodQuery(Qt::ImCursorPosition).toInt(), 1);

    // The empty preedit ends the composition in the same event that commits the character.
    QInputMethodEvent commit(QString(), {});
    commit.setCommitString(u"你"_s);
    QApplication::sendEvent(view.get(), &commit);
    EXPECT_EQ(view->preeditText(), QString());
    EXPECT_EQ(text(), u"a你b\n"_s);
    EXPECT_EQ(view->engine().selectedRange(), TextRange(2, 0));
    // The commit is a single step, and the composition before it has left none of its own.
    view->engine().undo();
    EXPECT_EQ(text(), u"ab\n"_s);
}

TEST_F(EditorTextViewTest, PreeditMovesTheTextAfterItAside)
{
    load({test::para(BlockKind::body, u"ab cdef"_s)});
    view->engine().setSelectedRange({2, 0});
    // An unfocused view draws no caret, so the pictures taken below can be compared pixel by
    // pixel.
    view->clearFocus();
    auto picture = [&] { return view->viewport()->grab().toImage(); };
    const QImage plain = picture();

    QInputMethodEvent preedit(u"xyz"_s, {});
    QApplication::sendEvent(view.get(), &preedit);
    const QImage composing = picture();
    // Read before the commit, while the composition exists; 3 is the position after all of "xyz".
    const QRectF composedCaret = view->layoutManager().compositionCaretRect(3);

    QInputMethodEvent commit(QString(), {});
    commit.setCommitString(u"xyz"_s);
    QApplication::sendEvent(view.get(), &commit);
    const QImage typed = picture();
    TextLayoutManager& layout = view->layoutManager();
    // The composition began at 2, so once typed the three letters end at 5.
    const QRectF afterTyped = layout.caretRect({5, Affinity::downstream});
    EXPECT_NEAR(composedCaret.left(), afterTyped.left(), 0.5);

    // What follows the composition is drawn where it would be had it been typed.
    const QPointF inset = view->textContainerInset();
    // The typed line is "abxyz cdef", ten units long. The strip runs from just after "xyz" to just
    // past the end, leaving out the composed letters, which may be drawn differently from typed
    // ones.
    const QRect following = QRectF(QPointF(afterTyped.left() + 3, afterTyped.top()),
        QPointF(layout.caretRect({10, Affinity::downstream}).left() + 2, afterTyped.bottom()))
                                .translated(inset)
                                .toAlignedRect();
    EXPECT_EQ(composing.copy(following), typed.copy(following));
    // Shows that the strip holds text that really moved; otherwise two blank strips would pass the
    // check before.
    EXPECT_NE(plain.copy(following), typed.copy(following));
}

TEST_F(EditorTextViewTest, CaretIsAsTallAsTheFontTypedNext)
{
    // The title's break is at 5, the empty line is the single break at 6, and "text" starts at 7.
    load({test::para(BlockKind::title, u"Title"_s), test::para(BlockKind::body, u""_s),
        test::para(BlockKind::body, u"text"_s)});
    const auto caret = [&](qsizetype at) {
        view->engine().setSelectedRange({at, 0});
        return view->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    };
    const auto fontHeight = [](BlockKind kind) {
        // Ascent plus descent, without the leading between lines. The input method query answers
        // in whole pixels, hence the tolerance of 1.5 below.
        const QFontMetricsF metrics(Theme::font(kind, false, false, false, std::nullopt));
        return metrics.ascent() + metrics.descent();
    };
    const struct {
        const char* what;
        qsizetype at;
        BlockKind kind;
    } cases[] = {
        {"end of the title", 5, BlockKind::title},
        // The character before is the title's line break: the caret is still body-sized.
        {"empty body line under the title", 6, BlockKind::body},
        {"inside body text", 9, BlockKind::body},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(caret(c.at).height(), fontHeight(c.kind), 1.5) << c.what;
    // Makes sure that the two fonts differ by more than that tolerance; if they did not, the cases
    // above could not tell a title caret from a body one.
    EXPECT_GT(caret(5).height(), caret(6).height() + 4);
}

// A key lays out nothing itself: the frame lays out the line it changed,
// once, and draws the caret after the letter. What asks for the caret
// before that frame (an input method, a screen reader) gets its new place.
TEST_F(EditorTextViewTest, TypedLetterIsLaidOutOnceAndTheCaretDrawnAfterIt)
{
    load({test::para(BlockKind::body, u"one two three"_s), test::para(BlockKind::body, u"four five"_s)});
    view->engine().setSelectedRange({3, 0});
    // Lets the load and the caret move finish laying out and painting, so that the count read next
    // rises only through the key.
    QCoreApplication::processEvents();
    (void)view->viewport()->grab();
    TextLayoutManager& layout = view->layoutManager();
    const qint64 before = layout.paragraphsLaidOut();

    key(Qt::Key_unknown, {}, u"x"_s);
    ASSERT_EQ(text(), u"onex two three\nfour five\n"_s);
    EXPECT_EQ(layout.paragraphsLaidOut(), before);

    // Asked before any frame, so answering may need the changed line laid out. The count checked
    // after the frame covers both and must still be 1: the frame uses what the question already
    // laid out.
    const QRect asked = view->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    QAccessibleTextInterface* spoken = QAccessible::queryAccessibleInterface(view.get())->textInterface();
    ASSERT_NE(spoken, nullptr);
    const QRect told = spoken->characterRect(spoken->cursorPosition());
    const qreal x = layout.caretRect({4, Affinity::downstream}).left() + view->textContainerInset().x();
    EXPECT_NEAR(asked.center().x(), x, 1.5);
    // Accessibility rectangles are in screen coordinates, so the viewport's corner is taken off
    // before comparing.
    EXPECT_NEAR(told.left() - view->viewport()->mapToGlobal(QPoint()).x(), x, 1.5);

    QCoreApplication::processEvents();
    const QImage frame = view->viewport()->grab().toImage();
    EXPECT_EQ(layout.paragraphsLaidOut() - before, 1);
    // Across the line's middle, the caret is what a frame without focus lacks:
    // two pixels of its colour at the new place, nothing at the old one.
    view->clearFocus();
    // Grabbed after the focused frame, from the same text. The columns that differ along this row
    // are then the caret alone.
    const QImage unfocused = view->viewport()->grab().toImage();
    const int row = asked.center().y();
    QList<int> drawn;
    for (int column = 0; column < frame.width(); ++column) {
        if (frame.pixel(column, row) != unfocused.pixel(column, row)) {
            drawn.append(column);
            EXPECT_EQ(frame.pixel(column, row), Theme::colors().accentInk.rgb()) << column;
        }
    }
    // The caret is two pixels wide around its rounded place: an x of 40.3 would give columns 39
    // and 40. An old caret left behind would add more columns.
    EXPECT_EQ(drawn, (QList<int> {int(std::round(x)) - 1, int(std::round(x))}));
}

TEST_F(EditorTextViewTest, CaretBlinksOnTheSchedulerAndClipboardIsPlain)
{
    load({test::para(BlockKind::body, u"copy me"_s)});
    // The caret is drawn only with focus, so the blink checks below would mean nothing without it.
    ASSERT_TRUE(view->hasFocus());
    EXPECT_TRUE(view->isCaretShown());
    // The caret changes between shown and hidden every half second of scheduler time, so the test
    // need not wait for a real clock.
    scheduler.advance(0.5);
    EXPECT_FALSE(view->isCaretShown());
    scheduler.advance(0.5);
    EXPECT_TRUE(view->isCaretShown());
    key(Qt::Key_Right);
    scheduler.advance(0.4);
    EXPECT_TRUE(view->isCaretShown());

    view->engine().setSelectedRange({0, 4});
    view->clipboard().cut();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"copy"_s);
    EXPECT_EQ(text(), u" me\n"_s);
    EXPECT_EQ(view->engine().undoManager().undoActionName(), u"Cut"_s);
    // Index 3 is the end of " me". Cut and paste are separate steps, so the undo at the end
    // removes the pasted word and leaves the cut in place.
    view->engine().setSelectedRange({3, 0});
    view->clipboard().paste();
    EXPECT_EQ(text(), u" mecopy\n"_s);
    EXPECT_EQ(view->engine().undoManager().undoActionName(), u"Paste"_s);
    view->engine().undo();
    EXPECT_EQ(text(), u" me\n"_s);
}

// The whole page repainted at every blink kept an idle window busy.
TEST_F(EditorTextViewTest, ABlinkRepaintsTheCaretNotThePage)
{
    load({test::para(BlockKind::body, u"a line of text to blink in"_s)});
    view->engine().setSelectedRange({5, 0});
    QCoreApplication::processEvents();
    struct Painted : QObject {
        QList<QRect> rects;
        // Notes the painted area and returns false, so the viewport still gets the event and
        // paints as usual.
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                rects.append(static_cast<QPaintEvent*>(event)->rect());
            return false;
        }
    } painted;
    view->viewport()->installEventFilter(&painted);
    // What loading left to paint goes with the first turn, not among the blinks.
    scheduler.advance(0.5);
    QCoreApplication::processEvents();
    painted.rects.clear();
    // Two half seconds, so both hiding and showing the caret are covered.
    for (int blink = 0; blink < 2; ++blink) {
        scheduler.advance(0.5);
        QCoreApplication::processEvents();
    }
    view->viewport()->removeEventFilter(&painted);
    ASSERT_FALSE(painted.rects.isEmpty());
    const QRectF caret = *view->caretRect(5);
    for (const QRect& rect : std::as_const(painted.rects)) {
        // The height is not limited here, just the width: a strip around the caret passes, a
        // repainted line or page does not.
        EXPECT_LE(rect.width(), 8);
        EXPECT_TRUE(QRectF(rect).contains(QPointF(caret.left(), caret.center().y())));
    }
}

// The paper covers the viewport: a keystroke that also painted the widgets
// behind it (the scroll area, and up to the window's background) paid for
// the page twice.
TEST_F(EditorTextViewTest, ATypedKeyPaintsOnlyTheText)
{
    load({test::para(BlockKind::body, u"a line of text to type in"_s)});
    view->engine().setSelectedRange({6, 0});
    QCoreApplication::processEvents();
    struct Painted : QObject {
        QList<QObject*> widgets;
        bool eventFilter(QObject* object, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                widgets.append(object);
            return false;
        }
    } painted;
    // Watches both the scroll area and its viewport, telling them apart by the object that
    // received the paint event.
    view->installEventFilter(&painted);
    view->viewport()->installEventFilter(&painted);
    keyClicks(u"ab"_s);
    // repaint() paints before it returns, so the filters can be taken off on the next line.
    view->viewport()->repaint();
    view->removeEventFilter(&painted);
    view->viewport()->removeEventFilter(&painted);
    EXPECT_EQ(text(), u"a lineab of text to type in\n"_s);
    EXPECT_TRUE(painted.widgets.contains(view->viewport()));
    EXPECT_FALSE(painted.widgets.contains(view.get()));
}

// A key repaints the paragraph it changed, and what moved below it; what
// the window shows then is what painting the whole page would show.
TEST_F(EditorTextViewTest, AKeyRepaintsWhatItChangedAndLeavesNothingStale)
{
    const QString words = u"some words of a sentence "_s;
    struct Case {
        const char* what;
        qsizetype caret;
        std::function<void()> keys;
        bool movesBelow;
    };
    const QList<Case> cases {
        {"a letter", 3, [this] { keyClicks(u"x"_s); }, false},
        {"a backspace", 3, [this] { key(Qt::Key_Backspace); }, false},
        {"letters that wrap the line", 20, [&] { keyClicks(words + words + words); }, true},
        {"a return", 3, [this] { key(Qt::Key_Return); }, true},
        {"a backspace that joins lines", 0, [this] { key(Qt::Key_Backspace); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        load({test::para(BlockKind::number, u"first"_s), test::para(BlockKind::number, u"second item"_s),
            test::para(BlockKind::body, u"third"_s), test::para(BlockKind::number, u"fourth"_s)});
        // "first" and its break take six units, so the second paragraph starts at 6 and the cases
        // count their caret from there.
        const qsizetype second = view->engine().paragraphRange(0).end();
        view->engine().setSelectedRange({second + c.caret, 0});
        // Settled: what the load left to paint, and to place once painted.
        for (int turn = 0; turn < 2; ++turn) {
            QCoreApplication::processEvents();
            scheduler.runPending();
        }
        // The middle of the last line's height, taken before the keys. The text's last unit is a
        // break, so size - 2 is the last letter.
        const qreal bottom
            = view->layoutManager().caretRect({text().size() - 2, Affinity::downstream}).center().y()
            + view->textContainerInset().y();
        struct Painted : QObject {
            QRegion region;
            bool eventFilter(QObject*, QEvent* event) override
            {
                if (event->type() == QEvent::Paint)
                    region += static_cast<QPaintEvent*>(event)->region();
                return false;
            }
        } painted;
        view->viewport()->installEventFilter(&painted);
        c.keys();
        // The scheduler's pending work may ask for more painting, so the event loop is processed
        // again after it.
        QCoreApplication::processEvents();
        scheduler.runPending();
        QCoreApplication::processEvents();
        view->viewport()->removeEventFilter(&painted);
        const QPoint lastLine(view->viewport()->width() / 2, int(bottom));
        // A letter or a deletion within a line must leave the last line unpainted, while a change
        // in the number of lines above has to repaint it in its new place.
        EXPECT_EQ(painted.region.contains(lastLine), c.movesBelow)
            << qPrintable(QDebug::toString(painted.region)) << " " << bottom;
        // The window's pixels, against the page painted afresh.
        QScreen* screen = view->screen();
        // Reads the pixels already on the window. Grabbing the widget instead would paint it
        // afresh and hide any stale area.
        const QImage shown = screen->grabWindow(view->winId()).toImage();
        view->viewport()->repaint();
        EXPECT_EQ(shown, screen->grabWindow(view->winId()).toImage());
    }
}

// Undoing Select All, Delete in a long note brought the whole selection back
// into view by laying all of it out: seconds at a million characters.
TEST_F(EditorTextViewTest, UndoingALongDeleteLaysOutOnlyWhatIsShown)
{
    QList<Paragraph> paragraphs;
    for (int i = 0; i < 3000; ++i)
        paragraphs.append(test::para(BlockKind::body, u"line %1 of a long note"_s.arg(i)));
    load(paragraphs);
    const QString whole = text();
    key(Qt::Key_A, Qt::ControlModifier);
    key(Qt::Key_Delete);
    ASSERT_EQ(text(), u"\n"_s);
    // Counted from after the deletion, so the load and the delete do not add to what the undo is
    // charged with.
    const qint64 before = view->layoutManager().paragraphsLaidOut();
    // Undone by key and not through the engine, so that bringing the selection into view is part
    // of what is measured.
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text(), whole);
    EXPECT_EQ(view->engine().selectedRange().location, 0);
    // The limit of 100 leaves room for a screenful and its surroundings, yet is far below the 3000
    // paragraphs that come back.
    EXPECT_LT(view->layoutManager().paragraphsLaidOut() - before, 100);
}

TEST_F(EditorTextViewTest, TheCaretStaysInViewAfterEveryEditByKey)
{
    // Besides plain typing, the cases include keys that change a paragraph's block and not just
    // its characters, since those edits must bring the caret into view as well.
    const struct {
        const char* what;
        Paragraph last;
        // From the end of the last paragraph.
        qsizetype back;
        // The typed text matters next to the key: the space case sends both the key and its
        // character, the others need one or the other.
        Qt::Key key;
        QString typed;
    } cases[] = {
        {"typing a letter", test::para(BlockKind::body, u"word"_s), 0, Qt::Key_unknown, u"s"_s},
        {"Return at the end", test::para(BlockKind::body, u"word"_s), 0, Qt::Key_Return, {}},
        {"Return in an empty list item ends the list", test::para(BlockKind::bullet, u""_s), 0,
            Qt::Key_Return, {}},
        {"Tab indents a list item", test::para(BlockKind::bullet, u"item"_s), 0, Qt::Key_Tab, {}},
        {"Backspace at the start of a heading", test::para(BlockKind::heading, u"Head"_s), 4,
            Qt::Key_Backspace, {}},
        {"a space after a hyphen starts a list", test::para(BlockKind::body, u"-"_s), 0, Qt::Key_Space,
            u" "_s},
    };
    QScrollBar* bar = view->verticalScrollBar();
    for (const auto& c : cases) {
        QList<Paragraph> note;
        for (int i = 1; i <= 80; ++i)
            note.append(test::para(BlockKind::body, u"Line %1 of a long note"_s.arg(i)));
        note.append(c.last);
        load(note);
        // The caret was put at the end while the top of the note is shown.
        view->engine().setSelectedRange({view->engine().textStorage().length() - 1 - c.back, 0});
        // Set after the selection, so the view starts at the top with the caret out of sight 80
        // lines below.
        bar->setValue(0);
        key(c.key, {}, c.typed);
        // Brought into view once the key is handled, ahead of the frame it asks for.
        QCoreApplication::processEvents();
        const std::optional<QRectF> caret = view->caretRect(view->engine().selectedRange().location);
        ASSERT_TRUE(caret) << c.what;
        // The whole caret must lie inside the viewport; a caret cut off at the edge fails.
        EXPECT_TRUE(QRectF(view->viewport()->rect()).contains(*caret)) << c.what;
    }

    // A checkbox ticked far from the caret moves nothing.
    QList<Paragraph> note {test::para(BlockKind::check, u"far up"_s)};
    for (int i = 1; i <= 80; ++i)
        note.append(test::para(BlockKind::body, u"Line %1 of a long note"_s.arg(i)));
    load(note);
    // The caret is again far below the part that is shown, so an edit that wrongly followed it
    // would move the scroll bar off 0.
    view->engine().setSelectedRange({view->engine().textStorage().length() - 1, 0});
    bar->setValue(0);
    view->engine().toggleCheck(view->engine().paragraphRange(0));
    EXPECT_EQ(bar->value(), 0);
}

} // namespace
} // namespace velto
