/*
 * Checks how character and paragraph formatting behaves when it goes through a complete editor
 * view. A test loads a small document, sets a selection or a caret, issues commands through the
 * formatter, the engine or key events, and compares the stored runs, the reported format state and
 * the undo history. A selection is styled in the text as an undo step, while a style toggled at a
 * caret waits in the typing attributes for the next character. The fonts are settings shared by
 * the whole process, so the second fixture sets its own and restores the old ones.
 */
#include "EditorViewFixture.h"

#include "app/Editor/EditorTextView.h"
#include "app/Model/Format.h"
#include "platform/Keys.h"
#include "platform/Variants.h"

#include <QApplication>
#include <QKeyEvent>

#include <memory>

using namespace Qt::StringLiterals;

namespace velto {
namespace {

// The formatting commands through the view. Documents are written one
// paragraph a line as "kind[indent][x]:text"; in the text "|" is the caret
// and "[" "]" bound a selection.
class EditorBlocksTest : public EditorViewFixture {
protected:
    void SetUp() override
    {
        EditorViewFixture::SetUp();
        // Counts the signals from the engine. Both loading helpers reset the counter, so it
        // reflects the commands of the test and not the loading.
        QObject::connect(&view->engine(), &EditingEngine::formatChanged, [this] { ++formatChanges; });
    }

    void load(const QString& notation)
    {
        test::load(view->engine(), notation);
        formatChanges = 0;
    }

    QString describe() { return test::describe(view->engine()); }

    // Reads the storage back through the codec, so that tests compare paragraphs and runs as a
    // document holds them.
    RichDocument document() { return Codec::document(view->engine().textStorage().attributedString()); }

    void key(Qt::Key k, Qt::KeyboardModifiers mods = {}, const QString& typed = QString())
    {
        QKeyEvent event(QEvent::KeyPress, k, mods, typed);
        QApplication::sendEvent(view.get(), &event);
    }

    // ⏎ Return; anything else is typed.
    void press(const QString& keys)
    {
        // Ordinary characters are sent with an unknown key and their text, so typing depends on
        // the text of the event and not on its key code.
        for (const QChar c : keys) {
            if (c == u'⏎')
                key(Qt::Key_Return);
            else
                key(Qt::Key_unknown, {}, QString(c));
        }
    }

    int formatChanges = 0;
};

TEST_F(EditorBlocksTest, ACheckRefusedWhileReadOnlyDoesNotAnimate)
{
    load(u"check:a|"_s);
    view->setEditable(false);
    // Calls the engine directly, past whatever a click or key would check first. The refusal has
    // to come before the animation starts, or the mark would move without the document changing.
    view->engine().toggleCheck(view->engine().paragraphRange(0));
    EXPECT_FALSE(view->layoutManager().isAnimatingChecks());
    view->setEditable(true);
}

// Fixes the default fonts to serif for Latin and Amiri for Arabic. The typeface tests rely on
// this, because choosing the default face clears the attribute instead of storing it.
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
    // The fonts are static settings, so without this the tests that run later would inherit serif
    // and Amiri. The view still exists here and reacts to the change.
    void TearDown() override
    {
        Theme::setEditorFont(m_editorFont);
        Theme::setArabic(m_arabic);
    }

    // Loads one paragraph made of exact runs, for colours and faces that are awkward to write in
    // the notation.
    void loadRuns(BlockKind kind, QList<velto::Run> runs, TextRange selection)
    {
        test::load(view->engine().textStorage(), {Paragraph(kind, 0, false, std::move(runs))});
        view->engine().undoManager().removeAll();
        view->engine().setSelectedRange(selection);
        formatChanges = 0;
    }

    // Reads the first paragraph only, which is all loadRuns() creates. Neighbouring runs with
    // equal attributes come back as one: bold "ab" and bold "cd" read as bold "abcd".
    QList<velto::Run> runs() { return document().paragraphs.front().runs.toList(); }

    EditorFont m_editorFont {};
    ArabicFont m_arabic {};

    static velto::Run bold(const QString& text) { return velto::Run(text, true); }
    static velto::Run red(const QString& text)
    {
        // The arguments go by position: the text, four style flags, then link, colour, highlight
        // and typeface. A value put one place off would still compile and set another attribute.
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
    // A style counts as on only if all of the selected text has it. "ab" is bold and "cd" is not,
    // so the first toggle adds bold to everything, and only the second removes it.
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
    // The second undo has to bring back the border between the bold and the plain run, not just
    // clear bold from the whole range.
    EXPECT_EQ(runs(), (QList<velto::Run> {bold(u"ab"_s), velto::Run(u"cd"_s)}));
}

TEST_F(EditorFormattingTest, TrailingLineBreaksStayUnstyled)
{
    // The selection covers offsets 0 to 2: the two letters and the line break. Only 0 and 1 may
    // become italic, hence the test for i < 2.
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
    // With nothing but a line break selected there is no text to judge, and the answer is no
    // rather than yes.
    EXPECT_FALSE(view->formatter().state().italic);
}

TEST_F(EditorFormattingTest, CaretStylesGoToTheTypingAttributesWithoutUndo)
{
    load(u"body:ab|"_s);
    view->formatter().toggle(InlineStyle::underline);
    EXPECT_TRUE(view->formatter().state().underline);
    press(u"c"_s);
    // The letter typed after "ab" lands at offset 2 and takes the underline that was waiting at
    // the caret.
    EXPECT_TRUE(FormatRuns::isUnderlined(view->engine().textStorage().attributes(2)));
    view->formatter().toggle(InlineStyle::underline);
    view->formatter().toggle(InlineStyle::strikethrough);
    EXPECT_FALSE(view->formatter().state().underline);
    EXPECT_TRUE(view->formatter().state().strike);
    // Two more toggles came after the letter, yet the newest step is still the typing, so styling
    // at a caret records nothing. The three toggles do each signal a format change, and the typing
    // adds none.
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
    // Compares the complete state, so any field other than the kind that differs from its default
    // in an empty title would fail here.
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
    // The uncoloured or faceless space makes the value unknown, since it is not the same
    // throughout. It does not make the typeface mixed, though: that takes two different faces on
    // actual words, as in the next load.
    state = view->formatter().state();
    EXPECT_EQ(state.typeface, std::nullopt);
    EXPECT_FALSE(state.typefaceMixed);
    loadRuns(BlockKind::body, {face(u"one"_s, u"caveat"_s), face(u"two"_s, u"amiri"_s)}, {0, 6});
    EXPECT_TRUE(view->formatter().state().typefaceMixed);

    loadRuns(BlockKind::body, {velto::Run(u"abc مرحبا"_s)}, {0, 3});
    state = view->formatter().state();
    EXPECT_FALSE(state.arabicContext);
    EXPECT_FALSE(state.arabicScript);
    // With a selection only the selected letters count, and "abc" is Latin. At a caret the Arabic
    // further along the line is enough, although offset 1 lies between Latin letters.
    view->engine().setSelectedRange({1, 0});
    state = view->formatter().state();
    EXPECT_TRUE(state.arabicContext);
    EXPECT_TRUE(state.arabicScript);
}

// With no controller the model still moves with the engine, current for
// whatever hears of the selection.
TEST_F(EditorFormattingTest, TheFormatModelFollowsTheEngineWithoutAController)
{
    // Starts empty so that a signal that never came can be told from one that found the text not
    // bold.
    std::optional<bool> boldWhenViewHeard;
    // Qt calls slots in the order they were connected. This one sees what a listener added after
    // the view was built would see, so the model must already be up to date by then.
    QObject::connect(&view->engine(), &EditingEngine::selectionChanged, view.get(),
        [&] { boldWhenViewHeard = view->format().state().bold; });
    // "plain " takes offsets 0 to 5, so the selection from 7 lies inside the bold word.
    loadRuns(BlockKind::body, {velto::Run(u"plain "_s), bold(u"bold"_s)}, {7, 2});
    EXPECT_EQ(boldWhenViewHeard, true);
    EXPECT_TRUE(view->format().state().bold);
    view->engine().setSelectedRange({1, 2});
    EXPECT_EQ(boldWhenViewHeard, false);
    press(u"x"_s);
    EXPECT_EQ(view->format().state(), view->formatter().state());
    view->engine().setSelectedRange({0, 0});
    // The caret stays where it is while the kind changes, so following the selection alone would
    // leave the model out of date.
    view->engine().setBlock(BlockKind::heading);
    EXPECT_EQ(view->format().state().kind, BlockKind::heading);
}

TEST_F(EditorFormattingTest, RunQuestionsSkipLineBreaksAndBlanks)
{
    // The offsets are 0 and 1 for "ab", 2 for the line break, 3 and 4 for bold blanks without a
    // face, and 5 and 6 for "cd".
    AttributedString text;
    text.append(u"ab"_s, {{Keys::bold, true}, {Keys::typeface, u"caveat"_s}});
    text.append(u"\n"_s, {});
    text.append(u"  "_s, {{Keys::bold, true}});
    text.append(u"cd"_s, {{Keys::bold, true}, {Keys::typeface, u"caveat"_s}});
    EXPECT_TRUE(FormatRuns::everywhere(text, {0, 7}, FormatRuns::isBold).holds());
    EXPECT_FALSE(FormatRuns::everywhere(text, {2, 1}, FormatRuns::isBold).holds());
    // uniform() counts the blanks, which have no face, and finds no common value. isUniform()
    // passes over them and so holds for the same range. A key that is absent throughout, such as
    // the colour, is uniform too.
    EXPECT_EQ(FormatRuns::uniform(text, {0, 7}, Keys::typeface), std::nullopt);
    EXPECT_EQ(FormatRuns::uniform(text, {0, 3}, Keys::typeface), u"caveat"_s);
    EXPECT_TRUE(FormatRuns::isUniform(text, {0, 7}, Keys::typeface));
    EXPECT_TRUE(FormatRuns::isUniform(text, {2, 5}, Keys::color));

    AttributedString wrongTypes;
    // A value of the wrong type counts as absent. QVariant would gladly convert 1 to true or 3 to
    // a string, so the type has to be checked before the value is read.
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
    // Passing no value removes the attribute. The yellow and the green run then have nothing to
    // tell them apart and read as one.
    view->formatter().apply(Keys::highlight, std::nullopt, u"Highlight"_s);
    EXPECT_EQ(runs(), QList<velto::Run> {velto::Run(u"abcd"_s)});
    EXPECT_EQ(*repainted, TextRange(0, 4));
    EXPECT_EQ(view->engine().undoManager().undoActionName(), u"Highlight"_s);

    // The default face of the selection's script clears; another face is stored.
    loadRuns(BlockKind::body, {face(u"abcd"_s, u"caveat"_s)}, {0, 4});
    // Serif is the default set by the fixture, so this takes "caveat" off instead of storing a
    // name. For the Arabic word below, the default that clears is Amiri.
    view->formatter().chooseTypeface(Typeface::serif);
    EXPECT_EQ(runs(), QList<velto::Run> {velto::Run(u"abcd"_s)});
    EXPECT_EQ(view->engine().undoManager().undoActionName(), u"Font"_s);
    view->formatter().chooseTypeface(Typeface::caveat);
    EXPECT_EQ(runs(), QList<velto::Run> {face(u"abcd"_s, u"caveat"_s)});
    loadRuns(BlockKind::body, {face(u"مرحبا"_s, u"ruqaa"_s)}, {0, 5});
    view->formatter().chooseTypeface(Typeface::amiri);
    EXPECT_EQ(runs(), QList<velto::Run> {velto::Run(u"مرحبا"_s)});
}

// A face chosen on an empty line is that line's, in the text itself, as a
// step of Undo of its own: the caret finds it there when it comes back, what
// is typed there takes it, and a live session carries it as any other
// change of attributes.
TEST_F(EditorFormattingTest, ATypefaceChosenOnAnEmptyLineStaysOnIt)
{
    load(u"body:a\nbody:|"_s);
    // A second copy of the text that keeps up through deltas alone, as the other side of a live
    // session would. Restyled and remote changes are not passed on; a typeface chosen by the user
    // has to arrive as some other kind of change.
    struct Guest final : TextStorage::Client {
        NoteTextStorage text;
        void editsProcessed(const TextStorage& storage) override
        {
            using Kind = TextStorage::Change::Kind;
            if (storage.change().kind != Kind::restyled && storage.change().kind != Kind::remote)
                text.applyRemote(static_cast<const NoteTextStorage&>(storage).delta());
        }
    } guest;
    // The copy starts from the complete text before it is registered, because a delta makes sense
    // only against the text it was made from.
    guest.text.replaceAll(
        view->engine().textStorage().attributedString(), {TextStorage::Change::Kind::reloaded});
    view->engine().textStorage().registerClient(guest);
    const auto faceAt = [](const TextStorage& text, qsizetype at) {
        return Variants::stringOf(text.attributes(at).value(Keys::typeface));
    };

    view->formatter().chooseTypeface(Typeface::caveat);
    const QFont caveat = Theme::font(BlockKind::body, false, false, false, Typeface::caveat);
    EXPECT_EQ(view->engine().typingAttributes().value(Keys::font).value<QFont>(), caveat);
    // Offset 2 is the line break of the empty line, the only character there that can hold the
    // face. This is the exception to line breaks staying unstyled.
    EXPECT_EQ(faceAt(view->engine().textStorage(), 2), u"caveat"_s);
    EXPECT_EQ(faceAt(guest.text, 2), u"caveat"_s);
    EXPECT_EQ(view->engine().undoManager().undoActionName(), u"Font"_s);

    view->engine().setSelectedRange({1, 0});
    // At the end of the line above there is no face, so the choice belongs to the empty line and
    // does not follow the caret.
    EXPECT_EQ(view->formatter().state().typeface, std::nullopt);
    view->engine().setSelectedRange({2, 0});
    EXPECT_EQ(view->formatter().state().typeface, u"caveat"_s);
    EXPECT_EQ(view->engine().typingAttributes().value(Keys::font).value<QFont>(), caveat);

    press(u"x"_s);
    // The typed letter is now at 2 and the line break has moved to 3; both must have the face.
    for (const qsizetype at : {2, 3})
        EXPECT_EQ(faceAt(view->engine().textStorage(), at), u"caveat"_s) << at;
    view->engine().undo();
    EXPECT_EQ(view->engine().textStorage().string(), u"a\n\n"_s);
    EXPECT_EQ(faceAt(view->engine().textStorage(), 2), u"caveat"_s);
    view->engine().undo();
    EXPECT_EQ(faceAt(view->engine().textStorage(), 2), std::nullopt);
    EXPECT_EQ(view->formatter().state().typeface, std::nullopt);
    // Typing and choosing the face were two steps, and two undos have used up the history.
    EXPECT_FALSE(view->engine().undoManager().canUndo());
    view->engine().redo();
    EXPECT_EQ(faceAt(view->engine().textStorage(), 2), u"caveat"_s);

    // Another face takes its place; the default one takes it off the line.
    view->engine().setSelectedRange({2, 0});
    view->formatter().chooseTypeface(Typeface::amiri);
    EXPECT_EQ(faceAt(view->engine().textStorage(), 2), u"amiri"_s);
    view->formatter().chooseTypeface(Typeface::serif);
    EXPECT_EQ(faceAt(view->engine().textStorage(), 2), std::nullopt);
    EXPECT_EQ(faceAt(guest.text, 2), std::nullopt);
    view->engine().undo();
    EXPECT_EQ(faceAt(view->engine().textStorage(), 2), u"amiri"_s);
    EXPECT_EQ(guest.text.string(), view->engine().textStorage().string());
    // The guest is a local object, while the storage lives on with the fixture. It has to leave
    // before the test body ends, or the storage would go on calling a destroyed client.
    view->engine().textStorage().unregisterClient(guest);
}

// An item with a number of its own keeps it; the item Return makes after it counts on.
TEST_F(EditorFormattingTest, ReturnAfterAnItemWithItsOwnNumberCountsOn)
{
    Paragraph five(BlockKind::number, 0, false, {velto::Run(u"five"_s)});
    five.start = 5;
    test::load(view->engine().textStorage(), {five});
    view->engine().undoManager().removeAll();
    // The caret is after the four letters of "five", so Return makes a new item and splits nothing
    // off.
    view->engine().setSelectedRange({4, 0});
    press(u"⏎six"_s);
    const RichDocument doc = Codec::document(view->engine().textStorage().attributedString());
    ASSERT_EQ(doc.paragraphs.size(), 2);
    EXPECT_EQ(doc.paragraphs[0].start, 5);
    EXPECT_EQ(doc.paragraphs[1].kind, BlockKind::number);
    // The new item stores no number of its own: it is counted from the item before it, whose 5
    // stays in place.
    EXPECT_FALSE(doc.paragraphs[1].start);
    EXPECT_EQ(doc.paragraphs[1].text(), u"six"_s);
}

TEST_F(EditorFormattingTest, ReturnDropsBoldItalicAndLinkButKeepsInk)
{
    loadRuns(BlockKind::body,
        {velto::Run(u"ab"_s, true, true, true, false, u"https://example.com"_s, u"red"_s)}, {2, 0});
    press(u"⏎x"_s);
    // The text is now "ab", a line break and "x", so the typed letter is at offset 3.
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
    // Offset 2 is the line break of the new empty line, which could hold a face just as an
    // explicit choice on an empty line does. The typing attributes alone would not show that.
    EXPECT_FALSE(view->engine().textStorage().attributes(2).contains(Keys::typeface));
    view->engine().undo();
    EXPECT_EQ(document().paragraphs.size(), 1);
    // Undoing Return must join the lines again and leave the heading with its own face.
    EXPECT_EQ(
        document().paragraphs.front(), Paragraph(BlockKind::heading, 0, false, {face(u"H"_s, u"caveat"_s)}));
}

} // namespace
} // namespace velto
