#include "EditorViewFixture.h"

#include "app/Editor/EditorTextView.h"
#include "app/Model/Format.h"
#include "platform/Keys.h"

#include <QApplication>
#include <QKeyEvent>

#include <memory>

using namespace Qt::StringLiterals;

namespace velto {
namespace {

// Documents are written one paragraph a line as "kind[indent][x]:text",
// x for a ticked item; in the text "|" is the caret and "[" "]" bound a
// selection. A divider is "rule:" (with "[]" when it is selected).
class EditorBlocksTest : public EditorViewFixture {
protected:
    void SetUp() override
    {
        EditorViewFixture::SetUp();
        QObject::connect(&view->engine(), &EditingEngine::formatChanged, [this] { ++formatChanges; });
    }

    void load(const QString& notation)
    {
        QList<Paragraph> paragraphs;
        qsizetype offset = 0, caret = 0, from = -1, to = -1;
        for (const QString& line : notation.split(u'\n')) {
            const qsizetype colon = line.indexOf(u':');
            QString head = line.left(colon);
            const bool checked = head.endsWith(u'x');
            if (checked)
                head.chop(1);
            qsizetype digits = 0;
            while (digits < head.size() && head[head.size() - 1 - digits].isDigit())
                ++digits;
            const qint64 indent = head.right(digits).toLongLong();
            const BlockKind kind = *BlockKinds::fromString(head.left(head.size() - digits));
            const bool object = BlockKinds::isObject(kind);
            QString text;
            for (const QChar c : line.mid(colon + 1)) {
                const qsizetype at = offset + (object ? (c == u']' ? 1 : 0) : text.size());
                if (c == u'|')
                    caret = at;
                else if (c == u'[')
                    from = at;
                else if (c == u']')
                    to = at;
                else
                    text += c;
            }
            paragraphs.append(object
                    ? Paragraph::rule()
                    : Paragraph(kind, indent, checked,
                        text.isEmpty() ? QList<velto::Run> {} : QList<velto::Run> {velto::Run(text)}));
            offset += (object ? 1 : text.size()) + 1;
        }
        test::load(view->engine().textStorage(), paragraphs);
        view->engine().undoManager().removeAll();
        view->engine().setSelectedRange(from >= 0 ? TextRange {from, to - from} : TextRange {caret, 0});
        formatChanges = 0;
    }

    QString describe() { return test::describe(view->engine()); }

    RichDocument document() { return Codec::document(view->engine().textStorage().attributedString()); }

    void key(Qt::Key k, Qt::KeyboardModifiers mods = {}, const QString& typed = QString())
    {
        QKeyEvent event(QEvent::KeyPress, k, mods, typed);
        QApplication::sendEvent(view.get(), &event);
    }

    // ⏎ Return, ⇥ Tab, ⇤ Shift-Tab, ⌫ Backspace, ⌦ Delete, ^ holds Ctrl for
    // the next key; anything else is typed.
    void press(const QString& keys)
    {
        Qt::KeyboardModifiers ctrl;
        for (const QChar c : keys) {
            switch (c.unicode()) {
            case u'^':
                ctrl = Qt::ControlModifier;
                continue;
            case u'⏎':
                key(Qt::Key_Return);
                break;
            case u'⇥':
                key(Qt::Key_Tab);
                break;
            case u'⇤':
                key(Qt::Key_Backtab, Qt::ShiftModifier);
                break;
            case u'⌫':
                key(Qt::Key_Backspace, ctrl);
                break;
            case u'⌦':
                key(Qt::Key_Delete, ctrl);
                break;
            default:
                key(Qt::Key_unknown, {}, QString(c));
            }
            ctrl = {};
        }
    }

    // Undoes every step, then redoes them: the start and the end come back exactly.
    void expectUndoRedo(const RichDocument& start, const RichDocument& end)
    {
        while (view->engine().undoManager().canUndo())
            view->engine().undo();
        EXPECT_EQ(document(), start) << "after undo: " << describe().toStdString();
        while (view->engine().undoManager().canRedo())
            view->engine().redo();
        EXPECT_EQ(document(), end) << "after redo";
    }

    struct Case {
        QString before;
        QString keys;
        QString after;
    };

    void check(const Case& c)
    {
        SCOPED_TRACE((c.before + u" + "_s + c.keys).toStdString());
        load(c.before);
        const RichDocument start = document();
        press(c.keys);
        EXPECT_EQ(describe(), c.after);
        expectUndoRedo(start, document());
    }

    int formatChanges = 0;
};

TEST_F(EditorBlocksTest, MarkdownShortcutsAtTheStartOfALine)
{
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

TEST_F(EditorBlocksTest, AShortcutOverASelectionIsTyped)
{
    load(u"body:[-]"_s);
    press(u" "_s);
    EXPECT_EQ(describe(), u"body: |"_s);
}

TEST_F(EditorBlocksTest, ReturnContinuesAndEndsBlocks)
{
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

TEST_F(EditorBlocksTest, TabAndShiftTab)
{
    const Case cases[] = {
        {u"body:a|"_s, u"⇥"_s, u"body:a\t|"_s},
        {u"bullet:a|"_s, u"⇥"_s, u"bullet1:a|"_s},
        {u"bullet2:a|"_s, u"⇥⇥"_s, u"bullet3:a|"_s},
        {u"bullet2:a|"_s, u"⇤"_s, u"bullet1:a|"_s},
        {u"check:[a\nbody:b\nnumber1:c]"_s, u"⇥"_s, u"check1:[a\nbody:b\nnumber2:c]"_s},
    };
    for (const Case& c : cases)
        check(c);

    load(u"bullet:a|"_s);
    press(u"⇤"_s);
    EXPECT_EQ(describe(), u"bullet:a|"_s);
}

TEST_F(EditorBlocksTest, BackspaceAtAParagraphStart)
{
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

TEST_F(EditorBlocksTest, ForwardDelete)
{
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

TEST_F(EditorBlocksTest, CtrlBackspaceAndCtrlDeleteDeleteWordsWithinTheParagraph)
{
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
    press(u"one two^⌫"_s);
    EXPECT_EQ(describe(), u"body:one |"_s);
    view->engine().undo();
    EXPECT_EQ(describe(), u"body:one two|"_s);
    view->engine().undo();
    EXPECT_EQ(describe(), u"body:|"_s);
}

TEST_F(EditorBlocksTest, ForwardDeleteAtTheVeryEndDoesNothing)
{
    for (const QString& notation : {u"body:a\nheading:H|"_s, u"body:a\nbullet3:x|"_s, u"check1x:|"_s}) {
        load(notation);
        const RichDocument before = document();
        view->engine().setSelectedRange({view->engine().textStorage().length(), 0});
        press(u"⌦"_s);
        EXPECT_EQ(document(), before) << notation.toStdString();
        EXPECT_FALSE(view->engine().undoManager().canUndo());
        view->engine().undo();
        EXPECT_EQ(document(), before);
    }
}

TEST_F(EditorBlocksTest, BlockCommands)
{
    const struct {
        QString before;
        std::function<void(EditorTextView&)> command;
        QString after;
        QString action;
    } cases[] = {
        {u"heading:[a\nheading:b]"_s, [](auto& v) { v.engine().toggleBlock(BlockKind::heading); },
            u"body:[a\nbody:b]"_s, u"Style"_s},
        {u"heading:[a\nbody:b]"_s, [](auto& v) { v.engine().toggleBlock(BlockKind::heading); },
            u"heading:[a\nheading:b]"_s, u"Style"_s},
        {u"bullet2:a|"_s, [](auto& v) { v.engine().setBlock(BlockKind::check); }, u"check2:a|"_s, u"Style"_s},
        {u"bullet2:a|"_s, [](auto& v) { v.engine().setBlock(BlockKind::quote); }, u"quote:a|"_s, u"Style"_s},
        {u"check1x:a|"_s, [](auto& v) { v.engine().setBlock(BlockKind::check); }, u"check1x:a|"_s,
            u"Style"_s},
        {u"bullet1:a|"_s, [](auto& v) { v.engine().setBlock(BlockKind::number); }, u"number1:a|"_s,
            u"Style"_s},
        {u"bullet3:a|"_s, [](auto& v) { v.engine().changeIndent(+1); }, u"bullet3:a|"_s, u"Indent"_s},
        {u"bullet:a|"_s, [](auto& v) { v.engine().changeIndent(-1); }, u"bullet:a|"_s, u"Outdent"_s},
        {u"check:[a\nbody:b\ncheck:c]"_s, [](auto& v) { v.engine().changeIndent(+1); },
            u"check1:[a\nbody:b\ncheck1:c]"_s, u"Indent"_s},
        {u"check:a|"_s, [](auto& v) { v.engine().toggleCheck(v.engine().paragraphRange(0)); }, u"checkx:a|"_s,
            u"Check"_s},
        {u"checkx:a|"_s, [](auto& v) { v.engine().toggleCheck(v.engine().paragraphRange(0)); }, u"check:a|"_s,
            u"Uncheck"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before.toStdString());
        load(c.before);
        const RichDocument start = document();
        c.command(*view);
        EXPECT_EQ(describe(), c.after);
        EXPECT_EQ(view->engine().undoManager().undoActionName(), c.action);
        EXPECT_EQ(formatChanges, c.action.contains(u"heck"_s) ? 0 : 1);
        expectUndoRedo(start, document());
    }
}

TEST_F(EditorBlocksTest, CommandsWithNothingToDoOrRefused)
{
    load(u"body:a|"_s);
    view->engine().changeIndent(+1);
    EXPECT_FALSE(view->engine().undoManager().canUndo());
    EXPECT_EQ(formatChanges, 0);
    view->engine().toggleCheck(view->engine().paragraphRange(0));
    EXPECT_FALSE(view->engine().undoManager().canUndo());

    load(u"bullet:a|"_s);
    view->setEditable(false);
    view->engine().setBlock(BlockKind::heading);
    view->engine().changeIndent(+1);
    press(u"⏎⇥⌫"_s);
    EXPECT_EQ(describe(), u"bullet:a|"_s);
    EXPECT_FALSE(view->engine().undoManager().canUndo());
    EXPECT_EQ(formatChanges, 3);
    load(u"check:a|"_s);
    view->engine().toggleCheck(view->engine().paragraphRange(0));
    EXPECT_FALSE(view->layoutManager().isAnimatingChecks());
    view->setEditable(true);
}

class EditorFormattingTest : public EditorBlocksTest {
protected:
    void SetUp() override
    {
        EditorBlocksTest::SetUp();
        // The preferences apply their fonts when first read; read them before choosing ours.
        Format::isRTL();
        m_editorFont = Theme::editorFont();
        m_arabic = Theme::arabic();
        Theme::setEditorFont(EditorFont::serif);
        Theme::setArabic(ArabicFont::amiri);
    }
    void TearDown() override
    {
        Theme::setEditorFont(m_editorFont);
        Theme::setArabic(m_arabic);
    }

    void loadRuns(BlockKind kind, QList<velto::Run> runs, TextRange selection)
    {
        test::load(view->engine().textStorage(), {Paragraph(kind, 0, false, std::move(runs))});
        view->engine().undoManager().removeAll();
        view->engine().setSelectedRange(selection);
        formatChanges = 0;
    }

    QList<velto::Run> runs() { return document().paragraphs.front().runs.toList(); }

    EditorFont m_editorFont {};
    ArabicFont m_arabic {};

    static velto::Run bold(const QString& text) { return velto::Run(text, true); }
    static velto::Run red(const QString& text)
    {
        return velto::Run(text, false, false, false, false, std::nullopt, u"red"_s);
    }
    static velto::Run face(const QString& text, const QString& name)
    {
        return velto::Run(text, false, false, false, false, std::nullopt, std::nullopt, std::nullopt, name);
    }
};

TEST_F(EditorFormattingTest, ToggleAppliesToAllOfAMixedSelectionThenRemoves)
{
    loadRuns(BlockKind::body, {bold(u"ab"_s), velto::Run(u"cd"_s)}, {0, 4});
    EXPECT_FALSE(view->formatter().state().bold);
    view->formatter().toggle(InlineStyle::bold);
    EXPECT_EQ(runs(), QList<velto::Run> {bold(u"abcd"_s)});
    EXPECT_TRUE(view->formatter().state().bold);
    EXPECT_EQ(view->engine().undoManager().undoActionName(), u"Format"_s);
    view->formatter().toggle(InlineStyle::bold);
    EXPECT_EQ(runs(), QList<velto::Run> {velto::Run(u"abcd"_s)});
    EXPECT_EQ(formatChanges, 2);
    view->engine().undo();
    EXPECT_EQ(runs(), QList<velto::Run> {bold(u"abcd"_s)});
    view->engine().undo();
    EXPECT_EQ(runs(), (QList<velto::Run> {bold(u"ab"_s), velto::Run(u"cd"_s)}));
}

TEST_F(EditorFormattingTest, TrailingLineBreaksStayUnstyled)
{
    load(u"body:[ab\nbody:]cd"_s);
    view->formatter().toggle(InlineStyle::italic);
    const QString& s = view->engine().textStorage().string();
    for (qsizetype i = 0; i < s.size(); ++i)
        EXPECT_EQ(FormatRuns::isItalic(view->engine().textStorage().attributes(i)), i < 2) << i;
    // A selection whose only unstyled part is a line break still reads as italic.
    EXPECT_TRUE(view->formatter().state().italic);

    load(u"body:a[\nbody:]"_s);
    view->formatter().toggle(InlineStyle::italic);
    for (qsizetype i = 0; i < s.size(); ++i)
        EXPECT_FALSE(FormatRuns::isItalic(view->engine().textStorage().attributes(i))) << i;
    EXPECT_FALSE(view->formatter().state().italic);
}

TEST_F(EditorFormattingTest, CaretStylesGoToTheTypingAttributesWithoutUndo)
{
    load(u"body:ab|"_s);
    view->formatter().toggle(InlineStyle::underline);
    EXPECT_TRUE(view->formatter().state().underline);
    press(u"c"_s);
    EXPECT_TRUE(FormatRuns::isUnderlined(view->engine().textStorage().attributes(2)));
    view->formatter().toggle(InlineStyle::underline);
    view->formatter().toggle(InlineStyle::strikethrough);
    EXPECT_FALSE(view->formatter().state().underline);
    EXPECT_TRUE(view->formatter().state().strike);
    EXPECT_EQ(view->engine().undoManager().undoActionName(), u"Typing"_s);
    EXPECT_EQ(formatChanges, 3);
}

TEST_F(EditorFormattingTest, StateAtACaretAndOverSelections)
{
    load(u"heading:He|ad"_s);
    FormatState state = view->formatter().state();
    EXPECT_EQ(state.kind, BlockKind::heading);
    EXPECT_FALSE(state.typefaceMixed);
    load(u"title:|"_s);
    EXPECT_EQ(view->formatter().state(), FormatState {BlockKind::title});
    load(u"bullet2:a|"_s);
    EXPECT_EQ(view->formatter().state().indent, 2);

    // A space without colour between two red words, a space without face between two faces.
    loadRuns(BlockKind::body, {red(u"one"_s), velto::Run(u" "_s), red(u"two"_s)}, {0, 7});
    state = view->formatter().state();
    EXPECT_EQ(state.color, std::nullopt);
    loadRuns(BlockKind::body, {red(u"one"_s), red(u"two"_s)}, {0, 6});
    EXPECT_EQ(view->formatter().state().color, u"red"_s);
    loadRuns(BlockKind::body, {face(u"one"_s, u"caveat"_s), velto::Run(u" "_s), face(u"two"_s, u"caveat"_s)},
        {0, 7});
    state = view->formatter().state();
    EXPECT_EQ(state.typeface, std::nullopt);
    EXPECT_FALSE(state.typefaceMixed);
    loadRuns(BlockKind::body, {face(u"one"_s, u"caveat"_s), face(u"two"_s, u"amiri"_s)}, {0, 6});
    EXPECT_TRUE(view->formatter().state().typefaceMixed);

    loadRuns(BlockKind::body, {velto::Run(u"abc مرحبا"_s)}, {0, 3});
    state = view->formatter().state();
    EXPECT_FALSE(state.arabicContext);
    EXPECT_FALSE(state.arabicScript);
    view->engine().setSelectedRange({1, 0});
    state = view->formatter().state();
    EXPECT_TRUE(state.arabicContext);
    EXPECT_TRUE(state.arabicScript);
}

TEST_F(EditorFormattingTest, RunQuestionsSkipLineBreaksAndBlanks)
{
    AttributedString text;
    text.append(u"ab"_s, {{Keys::bold, true}, {Keys::typeface, u"caveat"_s}});
    text.append(u"\n"_s, {});
    text.append(u"  "_s, {{Keys::bold, true}});
    text.append(u"cd"_s, {{Keys::bold, true}, {Keys::typeface, u"caveat"_s}});
    EXPECT_TRUE(FormatRuns::everywhere(text, {0, 7}, FormatRuns::isBold).holds());
    EXPECT_FALSE(FormatRuns::everywhere(text, {2, 1}, FormatRuns::isBold).holds());
    EXPECT_EQ(FormatRuns::uniform(text, {0, 7}, Keys::typeface), std::nullopt);
    EXPECT_EQ(FormatRuns::uniform(text, {0, 3}, Keys::typeface), u"caveat"_s);
    EXPECT_TRUE(FormatRuns::isUniform(text, {0, 7}, Keys::typeface));
    EXPECT_TRUE(FormatRuns::isUniform(text, {2, 5}, Keys::color));

    AttributedString wrongTypes;
    wrongTypes.append(u"x"_s, {{Keys::bold, 1}, {Keys::underlineStyle, u"1"_s}, {Keys::color, 3}});
    EXPECT_FALSE(FormatRuns::everywhere(wrongTypes, {0, 1}, FormatRuns::isBold).holds());
    EXPECT_FALSE(FormatRuns::everywhere(wrongTypes, {0, 1}, FormatRuns::isUnderlined).holds());
    EXPECT_EQ(FormatRuns::uniform(wrongTypes, {0, 1}, Keys::color), std::nullopt);
}

TEST_F(EditorFormattingTest, NamedAttributesAndTypefaces)
{
    loadRuns(BlockKind::body,
        {velto::Run(u"ab"_s, false, false, false, false, std::nullopt, std::nullopt, u"yellow"_s),
            velto::Run(u"cd"_s, false, false, false, false, std::nullopt, std::nullopt, u"green"_s)},
        {0, 4});
    // The view outlives this body and repaints again when the fixture restores
    // the fonts, so the callback holds what it writes to.
    const auto repainted = std::make_shared<TextRange>(TextRange::none());
    view->layoutManager().onNeedsDisplay = [repainted](TextRange r) { *repainted = r; };
    view->formatter().apply(Keys::highlight, std::nullopt, u"Highlight"_s);
    EXPECT_EQ(runs(), QList<velto::Run> {velto::Run(u"abcd"_s)});
    EXPECT_EQ(*repainted, TextRange(0, 4));
    EXPECT_EQ(view->engine().undoManager().undoActionName(), u"Highlight"_s);

    // The default face of the selection's script clears; another face is stored.
    loadRuns(BlockKind::body, {face(u"abcd"_s, u"caveat"_s)}, {0, 4});
    view->formatter().chooseTypeface(Typeface::serif);
    EXPECT_EQ(runs(), QList<velto::Run> {velto::Run(u"abcd"_s)});
    EXPECT_EQ(view->engine().undoManager().undoActionName(), u"Font"_s);
    view->formatter().chooseTypeface(Typeface::caveat);
    EXPECT_EQ(runs(), QList<velto::Run> {face(u"abcd"_s, u"caveat"_s)});
    loadRuns(BlockKind::body, {face(u"مرحبا"_s, u"ruqaa"_s)}, {0, 5});
    view->formatter().chooseTypeface(Typeface::amiri);
    EXPECT_EQ(runs(), QList<velto::Run> {velto::Run(u"مرحبا"_s)});
}

TEST_F(EditorFormattingTest, ATypefaceChosenInAnEmptyParagraphIsWrittenOnItsLineBreak)
{
    load(u"body:a\nbody:|"_s);
    view->formatter().chooseTypeface(Typeface::caveat);
    const qsizetype newline = 2;
    EXPECT_EQ(view->engine().textStorage().attributes(newline).value(Keys::typeface).toString(), u"caveat"_s);
    const QFont font = view->engine().typingAttributes().value(Keys::font).value<QFont>();
    EXPECT_EQ(font, Theme::font(BlockKind::body, false, false, false, Typeface::caveat));
    view->formatter().chooseTypeface(Typeface::serif);
    EXPECT_FALSE(view->engine().textStorage().attributes(newline).contains(Keys::typeface));
    EXPECT_FALSE(view->engine().undoManager().canUndo());
}

TEST_F(EditorFormattingTest, ReturnDropsBoldItalicAndLinkButKeepsInk)
{
    loadRuns(BlockKind::body,
        {velto::Run(u"ab"_s, true, true, true, false, u"https://example.com"_s, u"red"_s)}, {2, 0});
    press(u"⏎x"_s);
    const Attributes typed = view->engine().textStorage().attributes(3);
    EXPECT_FALSE(FormatRuns::isBold(typed));
    EXPECT_FALSE(FormatRuns::isItalic(typed));
    EXPECT_FALSE(FormatRuns::isLinked(typed));
    EXPECT_TRUE(FormatRuns::isUnderlined(typed));
    EXPECT_EQ(typed.value(Keys::color).toString(), u"red"_s);

    // After a heading the new body line does not take the heading's face, in the text either.
    test::load(
        view->engine().textStorage(), {Paragraph(BlockKind::heading, 0, false, {face(u"H"_s, u"caveat"_s)})});
    view->engine().undoManager().removeAll();
    view->engine().setSelectedRange({1, 0});
    press(u"⏎"_s);
    EXPECT_FALSE(view->engine().typingAttributes().contains(Keys::typeface));
    EXPECT_FALSE(view->engine().textStorage().attributes(2).contains(Keys::typeface));
    view->engine().undo();
    EXPECT_EQ(document().paragraphs.size(), 1);
    EXPECT_EQ(
        document().paragraphs.front(), Paragraph(BlockKind::heading, 0, false, {face(u"H"_s, u"caveat"_s)}));
}

} // namespace
} // namespace velto
