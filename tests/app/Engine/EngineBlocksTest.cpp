/*
 * Feeds key strings and commands to one EditingEngine and compares the text, blocks and caret it
 * ends with against a notation of what is expected. Most tests are tables: each row is loaded over
 * the last one, run and described, and most rows are then undone to the start and redone to the
 * end. Rows share the engine, so load() has to clear the text, the undo steps and the format count
 * before the next row runs. The remaining checks cover what a row cannot show, such as edit
 * counts, action names and refusals.
 */
#include "Engine/EngineTestSupport.h"

#include "app/Engine/EditingEngine.h"
#include "platform/Keys.h"

#include <functional>

using namespace Qt::StringLiterals;

namespace velto {
namespace {

// The block and list rules, driven as the view drives the engine for each key.
// Documents are written one paragraph a line as "kind[indent][x]:text",
// x for a ticked item; in the text "|" is the caret and "[" "]" bound a
// selection. A divider is "rule:" (with "[]" when it is selected).
class EngineBlocksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Connected without a context object, so the counter steps inside the emitting call and
        // can be read right after a command.
        QObject::connect(&engine, &EditingEngine::formatChanged, [this] { ++formatChanges; });
        QObject::connect(&engine, &EditingEngine::checkToggled, [this] { ++checksToggled; });
    }

    // Starts a row afresh, with no undo steps left. checksToggled is not reset, so it counts over
    // the whole test.
    void load(const QString& notation)
    {
        test::load(engine, notation);
        // Zeroed after the text is in, so a signal sent while loading is not counted.
        formatChanges = 0;
    }

    QString describe() { return test::describe(engine); }

    // Reads back the stored attributes, which may hold run styles that describe() leaves out. The
    // caret is no part of it, so undo is checked for content only.
    RichDocument document() { return Codec::document(engine.textStorage().attributedString()); }

    void press(const QString& keys) { test::press(engine, keys); }

    // Undoes every step, then redoes them: the start and the end come back exactly.
    void expectUndoRedo(const RichDocument& start, const RichDocument& end)
    {
        // One row may leave several steps or none. With none both loops are skipped, and start and
        // end must then be equal.
        while (engine.undoManager().canUndo())
            engine.undo();
        EXPECT_EQ(document(), start) << "after undo: " << describe().toStdString();
        while (engine.undoManager().canRedo())
            engine.redo();
        EXPECT_EQ(document(), end) << "after redo";
    }

    struct Case {
        QString before;
        QString keys;
        QString after;
    };

    // Runs one row. The end document is read as the argument of expectUndoRedo(), before the first
    // undo, so it holds the state the keys left.
    void check(const Case& c)
    {
        SCOPED_TRACE((c.before + u" + "_s + c.keys).toStdString());
        load(c.before);
        const RichDocument start = document();
        press(c.keys);
        EXPECT_EQ(describe(), c.after);
        expectUndoRedo(start, document());
    }

    EditingEngine engine {test::freshText()};
    int formatChanges = 0;
    int checksToggled = 0;
};

TEST_F(EngineBlocksTest, MarkdownShortcutsAtTheStartOfALine)
{
    // A marker works when its space is typed, and keys arrive one at a time: "- [x] " is first a
    // bullet, then "[x] " makes that a ticked item. Six digits still start a number, seven stay
    // text. List to list keeps the indent (bullet2 to check2), while a heading or bullet refuses
    // markers of other groups. In the last row the divider takes units 0 and 1, so "x" lands at 2,
    // in the next paragraph.
    const Case cases[] = {
        {u"body:|"_s, u"- "_s, u"bullet:|"_s},
        {u"body:|rest"_s, u"* "_s, u"bullet:|rest"_s},
        {u"body:|"_s, u"- [x] "_s, u"checkx:|"_s},
        {u"body:|"_s, u"[] "_s, u"check:|"_s},
        {u"body:|"_s, u"12) "_s, u"number:|"_s},
        {u"body:|"_s, u"123456. "_s, u"number:|"_s},
        {u"body:|"_s, u"1234567. "_s, u"body:1234567. |"_s},
        {u"body:|"_s, u"a. "_s, u"body:a. |"_s},
        {u"body:|Notes"_s, u"# "_s, u"title:|Notes"_s},
        {u"title:|"_s, u"## "_s, u"heading:|"_s},
        {u"body:|"_s, u"> "_s, u"quote:|"_s},
        {u"body:|"_s, u"``` "_s, u"mono:|"_s},
        {u"heading:|"_s, u"> "_s, u"heading:> |"_s},
        {u"bullet:|"_s, u"# "_s, u"bullet:# |"_s},
        {u"bullet2:|"_s, u"[ ] "_s, u"check2:|"_s},
        {u"check1x:|"_s, u"1. "_s, u"number1:|"_s},
        {u"body:x|"_s, u"- "_s, u"body:x- |"_s},
        {u"body:a\nbody:|b"_s, u"> "_s, u"body:a\nquote:|b"_s},
        {u"body:---|"_s, u" "_s, u"rule:\nbody:|"_s},
        {u"heading:---|"_s, u" "_s, u"heading:--- |"_s},
        {u"rule:[]\nbody:b"_s, u"x"_s, u"rule:\nbody:x|b"_s},
    };
    for (const Case& c : cases)
        check(c);
}

TEST_F(EngineBlocksTest, AShortcutOverASelectionIsTyped)
{
    load(u"body:[-]"_s);
    // The space replaces the selected hyphen. Were the text read up to the selection's end, "-"
    // and the space would make a bullet.
    press(u" "_s);
    EXPECT_EQ(describe(), u"body: |"_s);
}

TEST_F(EngineBlocksTest, ReturnContinuesAndEndsBlocks)
{
    // An item with text continues at its indent, unticked; an empty one steps out a level, so
    // bullet2 needs three Returns to become body. A heading gives way to body only when Return
    // comes at its end. From a selected divider the caret moves to the body below, and a new body
    // line is made only where another divider follows.
    const Case cases[] = {
        {u"bullet1:ab|"_s, u"⏎"_s, u"bullet1:ab\nbullet1:|"_s},
        {u"bullet2:|"_s, u"⏎"_s, u"bullet1:|"_s},
        {u"bullet2:|"_s, u"⏎⏎⏎"_s, u"body:|"_s},
        {u"quote:a\nquote:|"_s, u"⏎"_s, u"quote:a\nbody:|"_s},
        {u"mono:|"_s, u"⏎"_s, u"mono:\nmono:|"_s},
        // An empty line that would end a code block leaves it; inside the block one stays.
        {u"mono:let x|"_s, u"⏎⏎y"_s, u"mono:let x\nbody:y|"_s},
        {u"mono:a\nmono:|\nmono:b"_s, u"⏎"_s, u"mono:a\nmono:\nmono:|\nmono:b"_s},
        {u"mono:a\nmono:|\nbody:b"_s, u"⏎"_s, u"mono:a\nbody:|\nbody:b"_s},
        {u"check1x:done|"_s, u"⏎"_s, u"check1x:done\ncheck1:|"_s},
        {u"check1x:do|ne"_s, u"⏎"_s, u"check1x:do\ncheck1:|ne"_s},
        {u"heading:Head|"_s, u"⏎"_s, u"heading:Head\nbody:|"_s},
        {u"heading:He|ad"_s, u"⏎"_s, u"heading:He\nheading:|ad"_s},
        {u"heading:|Head"_s, u"⏎"_s, u"heading:\nheading:|Head"_s},
        {u"title:T|"_s, u"⏎"_s, u"title:T\nbody:|"_s},
        {u"number:one|"_s, u"⏎two"_s, u"number:one\nnumber:two|"_s},
        {u"body:ab---|"_s, u"⏎"_s, u"body:ab---\nbody:|"_s},
        {u"body:---|"_s, u"⏎"_s, u"rule:\nbody:|"_s},
        {u"body:a\nrule:[]\nbody:b"_s, u"⏎"_s, u"body:a\nrule:\nbody:|b"_s},
        {u"rule:[]\nrule:\nbody:"_s, u"⏎"_s, u"rule:\nbody:|\nrule:\nbody:"_s},
    };
    for (const Case& c : cases)
        check(c);
}

TEST_F(EngineBlocksTest, TabAndShiftTab)
{
    // Indent stops at 3, so the second Tab on bullet2 changes nothing. Over a selection only list
    // items move: the body line between them gets no tab character and the selection survives.
    const Case cases[] = {
        {u"body:a|"_s, u"⇥"_s, u"body:a\t|"_s},
        {u"bullet:a|"_s, u"⇥"_s, u"bullet1:a|"_s},
        {u"bullet2:a|"_s, u"⇥⇥"_s, u"bullet3:a|"_s},
        {u"bullet2:a|"_s, u"⇤"_s, u"bullet1:a|"_s},
        {u"check:[a\nbody:b\nnumber1:c]"_s, u"⇥"_s, u"check1:[a\nbody:b\nnumber2:c]"_s},
    };
    for (const Case& c : cases)
        check(c);
}

TEST_F(EngineBlocksTest, BackspaceAtAParagraphStart)
{
    // Backspace first takes off the block, or one list level, and only then joins, which is why
    // the heading after a bullet needs two presses. A join keeps the upper paragraph's block
    // unless that one is empty, as with the empty heading. A divider is selected by the first
    // press and removed by the second.
    const Case cases[] = {
        {u"body:a\nheading:|H"_s, u"⌫"_s, u"body:a\nbody:|H"_s},
        {u"bullet:a\nheading:|H"_s, u"⌫⌫"_s, u"bullet:a|H"_s},
        {u"bullet2:|x"_s, u"⌫"_s, u"bullet1:|x"_s},
        {u"check:|x"_s, u"⌫"_s, u"body:|x"_s},
        {u"quote:|x"_s, u"⌫"_s, u"body:|x"_s},
        {u"heading:\nbody:|x"_s, u"⌫"_s, u"body:|x"_s},
        {u"check1x:a\nbody:|x"_s, u"⌫"_s, u"check1x:a|x"_s},
        {u"body:|x"_s, u"⌫"_s, u"body:|x"_s},
        {u"body:a\nrule:\nbody:|x"_s, u"⌫"_s, u"body:a\nrule:[]\nbody:x"_s},
        {u"body:a\nrule:\nbody:|x"_s, u"⌫⌫"_s, u"body:a\nbody:|x"_s},
        {u"bullet:ab|"_s, u"⌫"_s, u"bullet:a|"_s},
    };
    for (const Case& c : cases)
        check(c);
}

TEST_F(EngineBlocksTest, ForwardDelete)
{
    // The mirror of the joins above: the upper block wins unless its paragraph is empty, so an
    // empty body before a heading becomes the heading.
    const Case cases[] = {
        {u"heading:H|\nbody:x"_s, u"⌦"_s, u"heading:H|x"_s},
        {u"check1x:a|\nbody:x"_s, u"⌦"_s, u"check1x:a|x"_s},
        {u"body:|\nheading:x"_s, u"⌦"_s, u"heading:|x"_s},
        {u"body:a|\nrule:\nbody:"_s, u"⌦"_s, u"body:a\nrule:[]\nbody:"_s},
        {u"body:a|\nrule:\nbody:"_s, u"⌦⌦"_s, u"body:a\nbody:|"_s},
        {u"body:|ab"_s, u"⌦"_s, u"body:|b"_s},
        // The last paragraph end stays, and with it the last paragraph's block.
        {u"body:a\nheading:H|"_s, u"⌦"_s, u"body:a\nheading:H|"_s},
        {u"body:a\ncheck2x:t|"_s, u"⌦⌦"_s, u"body:a\ncheck2x:t|"_s},
        {u"bullet:|"_s, u"⌦"_s, u"bullet:|"_s},
    };
    for (const Case& c : cases)
        check(c);
}

TEST_F(EngineBlocksTest, CtrlBackspaceAndCtrlDeleteDeleteWordsWithinTheParagraph)
{
    // Backward, the spaces and punctuation before the caret go together with the word: "two, " is
    // one press. Forward, "lo" goes but the space after it stays, while spaces right at the caret
    // go with the word behind them. A selection is deleted as it is, without reaching for a word.
    const Case cases[] = {
        {u"body:hello wor|ld"_s, u"^⌫"_s, u"body:hello |ld"_s},
        {u"body:hello   |world"_s, u"^⌫"_s, u"body:|world"_s},
        {u"body:one two, |three"_s, u"^⌫"_s, u"body:one |three"_s},
        {u"body:سلام عليكم|"_s, u"^⌫"_s, u"body:سلام |"_s},
        {u"body:ab [cd] ef"_s, u"^⌫"_s, u"body:ab | ef"_s},
        {u"body:hel|lo world"_s, u"^⌦"_s, u"body:hel| world"_s},
        {u"body:hello|   world\nbody:next"_s, u"^⌦"_s, u"body:hello|\nbody:next"_s},
        // At a paragraph's edge they act as Backspace and Delete do.
        {u"body:one\nbody:|two"_s, u"^⌫"_s, u"body:one|two"_s},
        {u"body:a\nheading:|Head"_s, u"^⌫"_s, u"body:a\nbody:|Head"_s},
        {u"body:a\nrule:\nbody:|x"_s, u"^⌫"_s, u"body:a\nrule:[]\nbody:x"_s},
        {u"heading:end|\nbody:next"_s, u"^⌦"_s, u"heading:end|next"_s},
        {u"body:a|\nrule:\nbody:"_s, u"^⌦"_s, u"body:a\nrule:[]\nbody:"_s},
    };
    for (const Case& c : cases)
        check(c);

    // One undo brings back the word, and only the word.
    load(u"body:|"_s);
    // Seven typed letters make one step and the word deletion another, so two undos reach the
    // empty line.
    press(u"one two^⌫"_s);
    EXPECT_EQ(describe(), u"body:one |"_s);
    engine.undo();
    EXPECT_EQ(describe(), u"body:one two|"_s);
    engine.undo();
    EXPECT_EQ(describe(), u"body:|"_s);
}

TEST_F(EngineBlocksTest, ForwardDeleteAtTheVeryEndDoesNothing)
{
    for (const QString& notation : {u"body:a\nheading:H|"_s, u"body:a\nbullet3:x|"_s, u"check1x:|"_s}) {
        load(notation);
        const RichDocument before = document();
        // One past where the notation can put the caret, since the last paragraph has an end unit
        // too: "a", end, "H", end is 4 long, and "H|" loads at 3.
        engine.setSelectedRange({engine.textStorage().length(), 0});
        press(u"⌦"_s);
        EXPECT_EQ(document(), before) << notation.toStdString();
        EXPECT_FALSE(engine.undoManager().canUndo());
        // Undo with nothing to take back must also leave the text alone.
        engine.undo();
        EXPECT_EQ(document(), before);
    }
}

TEST_F(EngineBlocksTest, BlockCommands)
{
    // Toggling a block turns it off only if every selected paragraph has it; a mixed selection
    // gets it throughout. Changing to another list kind keeps the indent, changing to a quote
    // drops it.
    const struct {
        QString before;
        std::function<void(EditingEngine&)> command;
        QString after;
        QString action;
    } cases[] = {
        {u"heading:[a\nheading:b]"_s, [](auto& e) { e.toggleBlock(BlockKind::heading); },
            u"body:[a\nbody:b]"_s, u"Style"_s},
        {u"heading:[a\nbody:b]"_s, [](auto& e) { e.toggleBlock(BlockKind::heading); },
            u"heading:[a\nheading:b]"_s, u"Style"_s},
        {u"bullet2:a|"_s, [](auto& e) { e.setBlock(BlockKind::check); }, u"check2:a|"_s, u"Style"_s},
        {u"bullet2:a|"_s, [](auto& e) { e.setBlock(BlockKind::quote); }, u"quote:a|"_s, u"Style"_s},
        {u"bullet1:a|"_s, [](auto& e) { e.setBlock(BlockKind::number); }, u"number1:a|"_s, u"Style"_s},
        {u"check:[a\nbody:b\ncheck:c]"_s, [](auto& e) { e.changeIndent(+1); },
            u"check1:[a\nbody:b\ncheck1:c]"_s, u"Indent"_s},
        {u"check:a|"_s, [](auto& e) { e.toggleCheck(e.paragraphRange(0)); }, u"checkx:a|"_s, u"Check"_s},
        {u"checkx:a|"_s, [](auto& e) { e.toggleCheck(e.paragraphRange(0)); }, u"check:a|"_s, u"Uncheck"_s},
        // By keyboard: the item at the caret, or every item of the selection,
        // ticked unless all are ticked already.
        {u"check:a|b"_s, [](auto& e) { e.toggleChecks(); }, u"checkx:a|b"_s, u"Check"_s},
        {u"checkx:a|b"_s, [](auto& e) { e.toggleChecks(); }, u"check:a|b"_s, u"Uncheck"_s},
        {u"checkx:[a\nbody:b\ncheck:c]"_s, [](auto& e) { e.toggleChecks(); },
            u"checkx:[a\nbody:b\ncheckx:c]"_s, u"Check"_s},
        {u"checkx:[a\ncheckx:c]"_s, [](auto& e) { e.toggleChecks(); }, u"check:[a\ncheck:c]"_s, u"Uncheck"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before.toStdString());
        load(c.before);
        const RichDocument start = document();
        c.command(engine);
        EXPECT_EQ(describe(), c.after);
        EXPECT_EQ(engine.undoManager().undoActionName(), c.action);
        // "heck" matches both "Check" and "Uncheck": ticking must not emit formatChanged, while
        // "Style" and "Indent" emit it exactly once.
        EXPECT_EQ(formatChanges, c.action.contains(u"heck"_s) ? 0 : 1);
        expectUndoRedo(start, document());
    }
}

// A command that would leave the text as it is adds no step of Undo, so the
// next Undo takes back what the person did before it.
TEST_F(EngineBlocksTest, CommandsThatChangeNothingAddNoUndoStep)
{
    // Each row is already at its limit or already has what is asked. In the last one the batch
    // does run, but removes bold from text that has none, and its selection includes a paragraph
    // end.
    const struct {
        QString before;
        std::function<void(EditingEngine&)> command;
    } cases[] = {
        {u"bullet:a|"_s, [](auto& e) { test::press(e, u"⇤"_s); }},
        {u"number:[a\nbullet:b]"_s, [](auto& e) { test::press(e, u"⇤"_s); }},
        {u"bullet3:a|"_s, [](auto& e) { test::press(e, u"⇥"_s); }},
        {u"check3:[a\nbullet3:b]"_s, [](auto& e) { e.changeIndent(+1); }},
        {u"check1x:a|"_s, [](auto& e) { e.setBlock(BlockKind::check); }},
        {u"body:[a\nbody:b]"_s, [](auto& e) { e.setBlock(BlockKind::body); }},
        {u"body:[ab]"_s, [](auto& e) { e.setLink(std::nullopt, e.selectedRange()); }},
        {u"body:[a\nbody:]"_s,
            [](auto& e) {
                e.mutateAttributes({e.selectedRange()}, u"Format"_s, [&](NoteTextStorage::Batch& storage) {
                    storage.removeAttribute(e.selectedRange(), Keys::bold);
                });
            }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before.toStdString());
        load(c.before);
        // Taken after loading, and compared later to catch an edit that registers no undo step.
        const quint64 edits = engine.editCount();
        c.command(engine);
        EXPECT_FALSE(engine.undoManager().canUndo());
        EXPECT_EQ(describe(), c.before);
        EXPECT_EQ(engine.editCount(), edits);
    }

    // After typing, the no-op leaves the typing as the step Undo takes back.
    load(u"bullet:|"_s);
    // Had Shift-Tab at level 0 added a step, this undo would take that one and leave "ab".
    press(u"ab⇤"_s);
    engine.undo();
    EXPECT_EQ(describe(), u"bullet:|"_s);
}

TEST_F(EngineBlocksTest, CommandsWithNothingToDoOrRefused)
{
    load(u"body:a|"_s);
    engine.changeIndent(+1);
    EXPECT_FALSE(engine.undoManager().canUndo());
    EXPECT_EQ(formatChanges, 0);
    // Paragraph 0 is body text, so neither way of ticking finds an item.
    engine.toggleCheck(engine.paragraphRange(0));
    engine.toggleChecks();
    EXPECT_FALSE(engine.undoManager().canUndo());

    load(u"bullet:a|"_s);
    // Stays in force through the next load, which writes to the storage directly and so still
    // works.
    engine.setEditable(false);
    engine.setBlock(BlockKind::heading);
    engine.changeIndent(+1);
    press(u"⏎⇥⌫"_s);
    EXPECT_EQ(describe(), u"bullet:a|"_s);
    EXPECT_FALSE(engine.undoManager().canUndo());
    // Five calls were refused, yet three signals came: a refused call can still emit
    // formatChanged, unlike the indent of body text above.
    EXPECT_EQ(formatChanges, 3);
    load(u"check:a|"_s);
    engine.toggleCheck(engine.paragraphRange(0));
    EXPECT_EQ(describe(), u"check:a|"_s);
    // Covers all three tick calls of this test, as loading does not reset this count.
    EXPECT_EQ(checksToggled, 0);
}

} // namespace
} // namespace velto
