#include "EditorViewFixture.h"

#include "app/Editor/SpellChecker.h"

#include <QKeyEvent>

namespace velto {
namespace {

using namespace Qt::StringLiterals;
using Language = SpellChecker::Language;

TEST(SpellCheckerTest, ChecksEachParagraphInTheLanguageOfItsScript)
{
    SpellChecker& checker = SpellChecker::shared();
    ASSERT_TRUE(checker.hasDictionary(Language::english));
    ASSERT_TRUE(checker.hasDictionary(Language::arabic));

    EXPECT_EQ(SpellChecker::languageOf(u"Hello there"_s), Language::english);
    EXPECT_EQ(SpellChecker::languageOf(u"مرحبا بالعالم and one"_s), Language::arabic);
    EXPECT_EQ(SpellChecker::languageOf(u"123 !"_s), Language::english);

    const QString text = u"I read كتاب and helo\n"
                         u"كتاب كتابب\n"
                         u"don\u2019t stop, x2y abc123 wrold\n"_s;
    QStringList words;
    QList<TextRange> ranges;
    for (const SpellChecker::Misspelling& miss : checker.misspellings(text)) {
        words << miss.word;
        ranges << miss.range;
    }
    // Words in the other script and words with digits are left alone.
    EXPECT_EQ(words, (QStringList {u"helo"_s, u"كتابب"_s, u"wrold"_s}));
    ASSERT_EQ(ranges.size(), 3);
    EXPECT_EQ(text.mid(ranges[1].location, ranges[1].length), u"كتابب"_s);
    EXPECT_TRUE(checker.suggestions(u"wrold"_s, Language::english).contains(u"world"_s));
}

TEST(SpellCheckerTest, CorrectsOnItsOwnOnlyOneLetterAway)
{
    struct Case {
        QString word;
        QStringList suggestions;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {u"teh"_s, {u"the"_s, u"eh"_s}, u"the"_s},
        {u"recieve"_s, {u"receive"_s}, u"receive"_s},
        {u"wrold"_s, {u"world"_s}, u"world"_s},
        {u"helo"_s, {u"hole"_s, u"hello"_s}, std::nullopt},
        {u"Teh"_s, {u"Te"_s, u"The"_s}, std::nullopt},
        {u"Wrold"_s, {u"world"_s}, std::nullopt},
        {u"ab"_s, {u"an"_s}, std::nullopt},
        {u"qzx"_s, {}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SpellChecker::automaticCorrection(c.word, c.suggestions), c.expected) << c.word.toStdString();
}

class EditorSpellingTest : public EditorViewFixture {
protected:
    void type(const QString& typed)
    {
        for (QChar c : typed) {
            QKeyEvent event(QEvent::KeyPress, Qt::Key_unknown, {}, QString(c));
            QApplication::sendEvent(view.get(), &event);
        }
    }
    QString text() { return view->textStorage().string(); }
    QStringList flagged()
    {
        QStringList words;
        for (const SpellChecker::Misspelling& miss : view->misspellings())
            words << miss.word;
        return words;
    }
};

TEST_F(EditorSpellingTest, MisspellingsFollowTheTextAndTheSwitch)
{
    test::load(view->textStorage(), {test::para(BlockKind::body, u"A helo there"_s)});
    EXPECT_TRUE(flagged().isEmpty());
    view->setSpellChecking(true);
    EXPECT_EQ(flagged(), QStringList {u"helo"_s});
    view->setSelectedRange({12, 0});
    type(u" wrold"_s);
    EXPECT_EQ(flagged(), (QStringList {u"helo"_s, u"wrold"_s}));
    view->setSpellChecking(false);
    EXPECT_TRUE(flagged().isEmpty());
}

TEST_F(EditorSpellingTest, ALongNoteIsCheckedOffTheMainThreadAndOnlyTheNewestResultCounts)
{
    view->setSpellChecking(true);
    QString body;
    while (body.size() <= EditorTextView::inlineSpellLimit)
        body += u"some words here "_s;
    test::load(view->textStorage(), {test::para(BlockKind::body, body + u"helo"_s)});
    EXPECT_TRUE(flagged().isEmpty());
    view->waitForSpelling();
    scheduler.runPending();
    EXPECT_EQ(flagged(), QStringList {u"helo"_s});

    // An edit starts another check; what shows is the newest text's result.
    view->textStorage().replaceCharacters({0, 0}, u"teh "_s);
    view->textStorage().replaceCharacters({4, 4}, u"wrold"_s);
    view->waitForSpelling();
    scheduler.runPending();
    EXPECT_EQ(flagged(), (QStringList {u"teh"_s, u"wrold"_s, u"helo"_s}));
}

TEST_F(EditorSpellingTest, SuggestionsLeadTheContextMenuAndReplaceTheWord)
{
    view->setSpellChecking(true);
    test::load(view->textStorage(), {test::para(BlockKind::body, u"Hello wrold"_s)});
    view->setSelectedRange({8, 0});
    const std::vector<MenuEntry> entries = view->contextMenuEntries();
    ASSERT_GT(entries.size(), 2u);
    ASSERT_TRUE(entries[0].isRow());
    EXPECT_EQ(entries[0].row.title, u"world"_s);
    entries[0].row.action();
    EXPECT_EQ(text(), u"Hello world\n"_s);
    view->undo();
    EXPECT_EQ(text(), u"Hello wrold\n"_s);

    view->setSelectedRange({2, 0});
    EXPECT_EQ(view->contextMenuEntries()[0].row.title, QObject::tr("Cut"));
}

TEST_F(EditorSpellingTest, TypingCorrectsAndSubstitutesWhenSwitchedOn)
{
    struct Case {
        QString typed;
        bool autoCorrect;
        bool smart;
        QString expected;
    };
    const Case cases[] = {
        {u"teh cat"_s, true, false, u"the cat"_s},
        {u"teh cat"_s, false, false, u"teh cat"_s},
        {u"helo."_s, true, false, u"helo."_s},
        {u"\"Hi,\" she said"_s, false, true, u"\u201CHi,\u201D she said"_s},
        {u"don't 'x'"_s, false, true, u"don\u2019t \u2018x\u2019"_s},
        {u"a--b"_s, false, true, u"a\u2014b"_s},
        {u"\"a--b\""_s, false, false, u"\"a--b\""_s},
    };
    for (const Case& c : cases) {
        test::load(view->textStorage(), {test::para(BlockKind::body, QString())});
        view->undoManager().removeAll();
        view->setSelectedRange({0, 0});
        view->setAutoCorrect(c.autoCorrect);
        view->setSmartPunctuation(c.smart);
        type(c.typed);
        EXPECT_EQ(text(), c.expected + u"\n"_s) << c.typed.toStdString();
    }
    // One undo takes a correction back.
    view->setAutoCorrect(true);
    test::load(view->textStorage(), {test::para(BlockKind::body, QString())});
    view->setSelectedRange({0, 0});
    type(u"teh "_s);
    EXPECT_EQ(text(), u"the \n"_s);
    view->undo();
    EXPECT_EQ(text(), u"the\n"_s);
    view->undo();
    EXPECT_EQ(text(), u"teh\n"_s);
}

TEST_F(EditorSpellingTest, LineShortcutsSeeWhatWasTypedAndCodeIsTakenAsTyped)
{
    view->setAutoCorrect(true);
    view->setSmartPunctuation(true);
    const QString divider = Codec::objectCharacter + u"\n\n"_s;
    struct Case {
        const char* what;
        BlockKind kind;
        bool monoFace;
        // A line break is the Return key.
        QString typed;
        QString text;
        BlockKind first;
    };
    const Case cases[] = {
        {"three hyphens and a space make a divider", BlockKind::body, false, u"--- "_s, divider,
            BlockKind::rule},
        {"and so does Return", BlockKind::body, false, u"---\n"_s, divider, BlockKind::rule},
        {"four hyphens too", BlockKind::body, false, u"---- "_s, divider, BlockKind::rule},
        {"elsewhere two hyphens are a dash", BlockKind::body, false, u"a--b "_s, u"a\u2014b \n"_s,
            BlockKind::body},
        {"a hyphen and a space make a bullet", BlockKind::body, false, u"- x"_s, u"x\n"_s, BlockKind::bullet},
        {"outside code quotes curl and words are corrected", BlockKind::body, false, u"\"a--b\" teh "_s,
            u"\u201Ca\u2014b\u201D the \n"_s, BlockKind::body},
        {"nothing changes in a code block", BlockKind::mono, false, u"\"a--b\" 'c' teh "_s,
            u"\"a--b\" 'c' teh \n"_s, BlockKind::mono},
        {"nor in inline code", BlockKind::body, true, u"\"a--b\" 'c' teh "_s, u"\"a--b\" 'c' teh \n"_s,
            BlockKind::body},
    };
    for (const Case& c : cases) {
        test::load(view->textStorage(), {test::para(c.kind, QString())});
        view->undoManager().removeAll();
        view->setSelectedRange({0, 0});
        if (c.monoFace) {
            Attributes typing = view->typingAttributes();
            typing.insert(Keys::typeface, Typefaces::toString(Typeface::mono));
            view->setTypingAttributes(typing);
        }
        for (QChar ch : c.typed) {
            QKeyEvent event(QEvent::KeyPress, ch == u'\n' ? Qt::Key_Return : Qt::Key_unknown, {},
                ch == u'\n' ? QString() : QString(ch));
            QApplication::sendEvent(view.get(), &event);
        }
        EXPECT_EQ(text(), c.text) << c.what;
        EXPECT_EQ(view->block(view->paragraphRange(0)).kind, c.first) << c.what;
    }
}

} // namespace
} // namespace velto
