#include "EditorViewFixture.h"

#include "core/NoteMarkdown.h"

#include <QInputMethodEvent>
#include <QKeyEvent>

namespace velto {
namespace {

using namespace Qt::StringLiterals;

// Keys as a person presses them, on the view's manual clock.
class EditorTypingTest : public EditorViewFixture {
protected:
    void start(const QString& text = QString())
    {
        test::load(view->engine().textStorage(), {test::para(BlockKind::body, text)});
        view->engine().undoManager().removeAll();
        view->engine().setSelectedRange({text.size(), 0});
    }
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = {}, const QString& typed = QString())
    {
        QKeyEvent event(QEvent::KeyPress, k, modifiers, typed);
        QApplication::sendEvent(view.get(), &event);
    }
    void type(const QString& keys)
    {
        for (QChar c : keys)
            key(c == u'\n' ? Qt::Key_Return : Qt::Key_unknown, {}, c == u'\n' ? QString() : QString(c));
    }
    void pause() { scheduler.advance(EditUndoManager::typingPause + 0.5); }
    QString text() const { return view->engine().textStorage().string().chopped(1); }
    // The text after each undo, until nothing is left to undo.
    QStringList undoWalk()
    {
        QStringList states;
        while (view->engine().undoManager().canUndo()) {
            key(Qt::Key_Z, Qt::ControlModifier);
            states << text();
        }
        return states;
    }
};

// A key's text is one character, which beyond the first plane is two UTF-16
// units: the surrogate pair of an emoji, or a flag's two letters.
TEST_F(EditorTypingTest, EmojiCombiningMarksAndFlagsAreStoredAsTyped)
{
    const struct {
        const char* what;
        QStringList keys;
    } cases[] = {
        {"emoji between letters", {u"a"_s, u"\U0001F600"_s, u"b"_s, u" "_s, u"c"_s, u"\U0001F44D"_s, u"d"_s}},
        {"an emoji with its variation selector", {u"\u2764\uFE0F"_s, u"!"_s}},
        {"a combining accent", {u"e"_s, u"\u0301"_s, u"t"_s}},
        {"a flag in one key", {u"\U0001F1EB\U0001F1F7"_s}},
        {"a flag letter by letter", {u"\U0001F1EB"_s, u"\U0001F1F7"_s}},
        {"a family joined by a zero-width joiner", {u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s}},
    };
    for (const auto& c : cases) {
        start();
        for (const QString& typed : c.keys)
            key(Qt::Key_unknown, {}, typed);
        EXPECT_EQ(text(), c.keys.join(QString())) << c.what;
    }
    // Control characters and keys with Ctrl are no text.
    start();
    key(Qt::Key_unknown, {}, u"\u0007"_s);
    key(Qt::Key_B, Qt::ControlModifier, u"\u0002"_s);
    EXPECT_EQ(text(), QString());
    // What an input method commits goes in as it is.
    QInputMethodEvent commit;
    commit.setCommitString(u"\U0001F389\U0001F1EB\U0001F1F7"_s);
    QApplication::sendEvent(view.get(), &commit);
    EXPECT_EQ(text(), u"\U0001F389\U0001F1EB\U0001F1F7"_s);
}

// Joiners, non-joiners and direction marks print nothing and come from
// keyboard layouts as keys of their own: each goes into the text where it was
// typed, and from there into the note file.
TEST_F(EditorTypingTest, FormatCharactersTypedReachTheTextAndTheNoteFile)
{
    const struct {
        const char* what;
        QStringList keys;
    } cases[] = {
        {"a woman and a laptop joined", {u"\U0001F469"_s, u"\u200D"_s, u"\U0001F4BB"_s}},
        {"a Persian word with its non-joiner",
            {u"\u0645"_s, u"\u06CC"_s, u"\u200C"_s, u"\u0634"_s, u"\u0648"_s, u"\u062F"_s}},
        {"direction marks", {u"a"_s, u"\u200E"_s, u"("_s, u"\u200F"_s, u"b"_s}},
        {"an isolate and a word joiner", {u"\u2066"_s, u"x"_s, u"\u2060"_s, u"y"_s, u"\u2069"_s}},
    };
    for (const auto& c : cases) {
        start();
        for (const QString& typed : c.keys)
            key(Qt::Key_unknown, {}, typed);
        const QString typed = c.keys.join(QString());
        EXPECT_EQ(text(), typed) << c.what;
        const NoteFile file(u"n"_s, std::nullopt, false, 0, 0, std::nullopt, std::nullopt,
            Codec::document(view->engine().textStorage().attributedString()));
        const std::optional<NoteFile> read
            = NoteMarkdown::parse(QByteArrayView(NoteMarkdown::serialize(file, {}).toUtf8()), u"n.md", 0);
        ASSERT_TRUE(read) << c.what;
        EXPECT_EQ(read->doc.plainText(), typed) << c.what;
    }
}

TEST_F(EditorTypingTest, TypingStepsEndAtALineBreakAPauseAndADeletion)
{
    start();
    type(u"task one\ntask two\ntask three"_s);
    EXPECT_EQ(undoWalk(), (QStringList {u"task one\ntask two\n"_s, u"task one\n"_s, u""_s}));

    start();
    type(u"first"_s);
    pause();
    type(u" second"_s);
    type(u" third"_s);
    EXPECT_EQ(undoWalk(), (QStringList {u"first"_s, u""_s}));

    // Backspaces and Deletes in a row are one step, after and before typing.
    start(u"ab"_s);
    type(u"hello"_s);
    key(Qt::Key_Backspace);
    key(Qt::Key_Backspace);
    key(Qt::Key_Left);
    key(Qt::Key_Delete);
    key(Qt::Key_Backspace);
    type(u"p"_s);
    EXPECT_EQ(text(), u"abhp"_s);
    EXPECT_EQ(undoWalk(), (QStringList {u"abh"_s, u"abhel"_s, u"abhello"_s, u"ab"_s}));
}

// A person's session of typing, pausing, deleting and moving the caret: the
// undo walk visits exactly the states where each of their steps began, and
// the redo walk comes back to the end.
TEST_F(EditorTypingTest, AnUndoWalkGivesBackTheStatesThePersonSawStepByStep)
{
    start();
    QStringList stepStarts;
    const auto step = [&] { stepStarts.prepend(text()); };
    for (int round = 0; round < 3; ++round) {
        for (int line = 1; line <= 4; ++line) {
            step();
            type(u"line %1 of %2\n"_s.arg(line).arg(round));
        }
        step();
        type(u"a thought"_s);
        pause();
        step();
        type(u" and another"_s);
        step();
        key(Qt::Key_Backspace);
        key(Qt::Key_Backspace);
        key(Qt::Key_Backspace);
        step();
        type(u"her"_s);
        key(Qt::Key_Left);
        key(Qt::Key_Left);
        step();
        type(u"X"_s);
        step();
        key(Qt::Key_Backspace, Qt::ControlModifier);
        key(Qt::Key_End);
        step();
        type(u"\n"_s);
    }
    const QString end = text();
    ASSERT_GE(stepStarts.size(), 30);
    EXPECT_EQ(undoWalk(), stepStarts);
    while (view->engine().undoManager().canRedo())
        view->engine().redo();
    EXPECT_EQ(text(), end);
}

} // namespace
} // namespace velto
