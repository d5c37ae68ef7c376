/*
 * Tests spell checking from the word level up to the editor. The first tests ask a SpellChecker
 * directly; the rest drive an editor view through key events or direct edits of its text storage,
 * then compare its marks, its text or its context menu with what is expected. Checks of long notes
 * run on a worker, and their results land when the test runs the scheduler, so a test decides what
 * happens between a slice being finished and its result being taken in. Where marks must follow
 * edits, the reference is a fresh check of the whole text by the same checker.
 */
#include "EditorViewFixture.h"

#include "app/Editor/SpellChecker.h"
#include "app/Kit/KitServices.h"
#include "app/Kit/MenuHost.h"
#include "app/Kit/VeltoMenu.h"

#include "support/EventWait.h"

#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>

#include <atomic>
#include <future>
#include <tuple>

namespace velto {
namespace {

using namespace Qt::StringLiterals;
using Language = SpellChecker::Language;

// The language is chosen for a paragraph by which script has more letters, and words of the other
// script in it are then not judged. Text with no letters at all counts as English.
TEST(SpellCheckerTest, ChecksEachParagraphInTheLanguageOfItsScript)
{
    SpellChecker checker;
    // Without both dictionaries the results below would mean nothing, so the test stops here if
    // one is absent.
    ASSERT_TRUE(checker.hasDictionary(Language::english));
    ASSERT_TRUE(checker.hasDictionary(Language::arabic));

    EXPECT_EQ(SpellChecker::languageOf(u"Hello there"_s), Language::english);
    // Twelve Arabic letters against the six of "and one", so the few English words do not tip it.
    EXPECT_EQ(SpellChecker::languageOf(u"مرحبا بالعالم and one"_s), Language::arabic);
    EXPECT_EQ(SpellChecker::languageOf(u"123 !"_s), Language::english);
    // Letters beyond the first 65,536 count as one letter each, of their script.
    EXPECT_EQ(
        SpellChecker::languageOf(u"\U0001EE00\U0001EE01\U0001EE02\U0001EE03\U0001EE05\U0001EE06 abcde"_s),
        Language::arabic);

    // The first line has twelve Latin letters and four Arabic ones, so it is judged as English and
    // "helo" is marked. The second is all Arabic, so its own misspelling is marked. The third has
    // a curly apostrophe and two words with digits, none of which may be reported.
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
    // Ranges count from the start of the whole text, not of the paragraph. Cutting the second one
    // out of the text shows that the paragraph's own start was added.
    EXPECT_EQ(text.mid(ranges[1].location, ranges[1].length), u"كتابب"_s);
    EXPECT_TRUE(checker.suggestions(u"wrold"_s, Language::english).contains(u"world"_s));
}

// A long paragraph may be checked in parts, provided that each part comes with enough text around
// it to judge the language of its words. The test checks the paragraph whole, then in parts, and
// wants the same misspellings at the same places.
TEST(SpellCheckerTest, APartOfALongParagraphIsCheckedAsTheWholeOfIt)
{
    SpellChecker checker;
    // Stretches of English and of Arabic, each longer than the span a word's
    // language is read over, with a misspelling or an address now and then.
    QString paragraph;
    const auto stretch = [&](const QString& words, const QString& odd) {
        // Each call adds at least 30,000 characters and overshoots by less than one piece, so the
        // borders between the stretches lie a little after 30,000 and 60,000. Every fiftieth piece
        // is the odd one.
        const qsizetype end = paragraph.size() + 30'000;
        for (int i = 1; paragraph.size() < end; ++i)
            paragraph += i % 50 == 0 ? odd : words;
    };
    stretch(u"some plain words "_s, u"helo at www.helo.org "_s);
    stretch(u"كتاب جميل "_s, u"كتابب helo "_s);
    stretch(u"some plain words "_s, u"wrold "_s);
    const QList<SpellChecker::Misspelling> whole = checker.misspellings(paragraph);
    QSet<QString> words;
    for (const SpellChecker::Misspelling& miss : whole) {
        words.insert(miss.word);
        // Deep in the Arabic stretch an English word is of the other script.
        if (miss.word == u"helo"_s) {
            // Near a border the span read for the language reaches into the English next to it, so
            // "helo" may still be marked there. From 40,000 to 50,000 it is about 10,000
            // characters from either border, and Arabic must win.
            EXPECT_TRUE(miss.range.location < 40'000 || miss.range.location > 50'000) << miss.range.location;
        }
    }
    EXPECT_EQ(words, (QSet<QString> {u"helo"_s, u"كتابب"_s, u"wrold"_s}));
    EXPECT_EQ(SpellChecker::languageAt(paragraph, 45'000), Language::arabic);
    EXPECT_EQ(SpellChecker::languageAt(paragraph, 5'000), Language::english);

    // The third range crosses the border after 30,000 (28,000 to 32,000) and the fourth the one
    // after 60,000 (45,000 to 85,000), so the language changes within them. The last runs to the
    // paragraph's end; its length is positive because the three stretches come to at least 90,000.
    const TextRange ranges[]
        = {{0, 100}, {12'345, 5'000}, {28'000, 4'000}, {45'000, 40'000}, {89'000, paragraph.size() - 89'000}};
    for (const TextRange& range : ranges) {
        // The part handed over is the range plus half a language span and 1,024 characters more on
        // either side, cut off at the paragraph's ends. For the range at 0 the subtraction goes
        // below zero, and the clamp brings it back to 0.
        const qsizetype from
            = std::max<qsizetype>(range.location - SpellChecker::languageSpan / 2 - 1'024, 0);
        const qsizetype to = std::min(range.end() + SpellChecker::languageSpan / 2 + 1'024, paragraph.size());
        // The checker gets the cut text, where it starts in the paragraph, how long the paragraph
        // is, and the range to report on. That last range counts from the start of the cut, hence
        // the subtraction of `from`.
        QList<SpellChecker::Misspelling> part
            = checker.misspellings(QStringView(paragraph).mid(from, to - from), from, paragraph.size(),
                {range.location - from, range.length});
        // Results of a partial check count from the start of the cut as well. They are moved back
        // into the paragraph's positions before they are compared.
        for (SpellChecker::Misspelling& miss : part)
            miss.range.location += from;
        QList<SpellChecker::Misspelling> expected;
        for (const SpellChecker::Misspelling& miss : whole) {
            // A word belongs to the range its first letter lies in. For {12'345, 5'000} that means
            // starts from 12,345 up to 17,344, so a word that straddles a boundary is reported
            // once and not by both neighbours.
            if (miss.range.location >= range.location && miss.range.location < range.end())
                expected.append(miss);
        }
        EXPECT_EQ(part, expected) << range.location;
    }
}

// Dictionaries that know every word but "teh" and take as long to read as
// the test says: each read waits until `open` is let go.
struct SlowDictionaries {
    class Dictionary final : public SpellDictionary {
    public:
        bool isCorrect(const QByteArray& word) override { return word != "teh" || m_added.contains(word); }
        QStringList suggestions(const QByteArray&) override { return {u"the"_s}; }
        void add(const QByteArray& word) override { m_added.insert(word); }

    private:
        QSet<QByteArray> m_added;
    };

    SpellChecker::DictionaryReader reader()
    {
        // The lambda keeps a pointer to this object, so a SlowDictionaries has to outlive the
        // checker that holds its reader; the tests declare it first for that reason.
        return [this](const char*) -> std::unique_ptr<SpellDictionary> {
            // A promise can be fulfilled once, and a second set_value would throw. The exchange
            // lets just the first read signal, however many languages are read and from whichever
            // thread.
            if (!started.exchange(true))
                starting.set_value();
            opened.wait();
            return std::make_unique<Dictionary>();
        };
    }
    // May be called once for each object, because it fulfils a promise. It releases all reads,
    // those already waiting and those still to come.
    void open() { opening.set_value(); }
    // Until the first read has started.
    void waitForReading() { starting.get_future().wait(); }

    std::atomic<bool> started {false};
    std::promise<void> starting;
    std::promise<void> opening;
    // Shared, so that several reads can wait on the one signal. It is made from `opening` and has
    // to stay declared after it, since members are initialised in the order of their declaration.
    std::shared_future<void> opened = opening.get_future().share();
};

TEST(SpellCheckerTest, WhileAnotherThreadReadsTheDictionariesQuestionsAreAnsweredAtOnce)
{
    SlowDictionaries slow;
    SpellChecker checker(slow.reader());
    // This first question sets off the read and is held up in it until open() is called. It stands
    // for the thread that pays for the reading.
    auto first
        = std::async(std::launch::async, [&] { return checker.isCorrect(u"teh"_s, Language::english); });
    slow.waitForReading();

    // Asked meanwhile, from another thread, none waits for the read.
    auto meanwhile = std::async(std::launch::async, [&] {
        const bool reading = checker.isReading();
        const std::optional<bool> correct = checker.isCorrect(u"teh"_s, Language::english);
        const QStringList guesses = checker.suggestions(u"teh"_s, Language::english);
        checker.learn(u"qwerty"_s, Language::english);
        return std::tuple {reading, correct, guesses};
    });
    // The wait has a limit, so a question that does block shows as a failed test and not as a
    // hang.
    const bool answered
        = meanwhile.wait_for(std::chrono::milliseconds(test::patienceMs)) == std::future_status::ready;
    bool ranAfterReading = false;
    checker.afterReading([&] { ranAfterReading = true; });
    EXPECT_FALSE(ranAfterReading);
    // The dictionaries are let go before the assertion on `answered`. A future from std::async
    // waits for its task when it is destroyed, so leaving the test while the reads are still held
    // would block for good.
    slow.open();
    ASSERT_TRUE(answered);
    const auto [reading, correct, guesses] = meanwhile.get();
    EXPECT_TRUE(reading);
    // No value means "not known yet", which is different from false: a caller must not mark a word
    // on it.
    EXPECT_EQ(correct, std::nullopt);
    EXPECT_TRUE(guesses.isEmpty());

    // Once in, the dictionaries answer, and know what was learnt meanwhile.
    EXPECT_EQ(first.get(), false);
    EXPECT_TRUE(ranAfterReading);
    EXPECT_FALSE(checker.isReading());
    EXPECT_EQ(checker.isCorrect(u"teh"_s, Language::english), false);
    EXPECT_EQ(checker.isCorrect(u"qwerty"_s, Language::english), true);
    EXPECT_TRUE(checker.wasLearnt(u"qwerty"_s));
    EXPECT_EQ(checker.suggestions(u"teh"_s, Language::english), QStringList {u"the"_s});
}

TEST(SpellCheckerTest, KnowsWordsInAnotherFormAndLeavesAddressesAlone)
{
    SpellChecker checker;
    // Accented words, British spellings, a word in capitals, and the application's name with and
    // without a curly apostrophe all have to pass.
    const QString right[] = {u"caf\u00E9"_s, u"na\u00EFve"_s, u"Colour"_s, u"colour"_s, u"centre"_s,
        u"realise"_s, u"todo"_s, u"TODO"_s, u"Velto"_s, u"Velto\u2019s"_s};
    for (const QString& word : right)
        EXPECT_EQ(checker.isCorrect(word, Language::english), true) << word.toStdString();
    EXPECT_EQ(checker.isCorrect(u"wrold"_s, Language::english), false);
    EXPECT_EQ(checker.isCorrect(u"w\u00F6rld"_s, Language::english), true);

    const QString text = u"see https://exmaple.com/teh?q=wrold and www.helo.org, "
                         u"mail me@exmaple.com or <mailto:teh@x.org> but helo\n"_s;
    QStringList words;
    for (const SpellChecker::Misspelling& miss : checker.misspellings(text))
        words << miss.word;
    EXPECT_EQ(words, QStringList {u"helo"_s});
}

// The view, the scheduler and the checker come from the base fixture. `spelling` is the checker
// the view itself asks, so a word learnt through one is known to the other.
class EditorSpellingTest : public EditorViewFixture {
protected:
    // Sends one key press for each character to the view, so the text passes through its key
    // handling, with corrections, smart punctuation and line shortcuts. test::edit changes the
    // storage directly and is used where just the reaction to a changed text matters.
    void type(const QString& typed)
    {
        for (QChar c : typed) {
            QKeyEvent event(QEvent::KeyPress, Qt::Key_unknown, {}, QString(c));
            QApplication::sendEvent(view.get(), &event);
        }
    }
    QString text() { return view->engine().textStorage().string(); }
    // Until no check of the whole text is running or waiting to land.
    void settleSpelling()
    {
        // Waiting ends the worker's part; running the scheduler then lands the result. Landing one
        // slice can send out the next, so both steps repeat until no check is left.
        while (view->spelling().isCheckingSpelling()) {
            view->spelling().waitForSpelling();
            scheduler.runPending();
        }
    }
    // The words that are marked for the reader. They leave out some that flagged() still has, such
    // as a word being typed, an ignored one, or one in code or a link.
    QStringList shown()
    {
        QStringList words;
        for (const SpellChecker::Misspelling& miss : view->spelling().shownMisspellings())
            words << miss.word;
        return words;
    }
    // The words the check found wrong, whether or not they are marked at the moment. This is the
    // list that has to equal a fresh check of the same text, even with the caret inside a word.
    QStringList flagged()
    {
        QStringList words;
        for (const SpellChecker::Misspelling& miss : view->spelling().misspellings())
            words << miss.word;
        return words;
    }
};

TEST_F(EditorSpellingTest, MisspellingsFollowTheTextAndTheSwitch)
{
    test::load(view->engine().textStorage(), {test::para(BlockKind::body, u"A helo there"_s)});
    EXPECT_TRUE(flagged().isEmpty());
    view->spelling().setSpellChecking(true);
    EXPECT_EQ(flagged(), QStringList {u"helo"_s});
    // "A helo there" is 12 characters long, so this puts the caret at the end of the paragraph.
    view->engine().setSelectedRange({12, 0});
    type(u" wrold"_s);
    EXPECT_EQ(flagged(), (QStringList {u"helo"_s, u"wrold"_s}));
    view->spelling().setSpellChecking(false);
    EXPECT_TRUE(flagged().isEmpty());
}

TEST_F(EditorSpellingTest, ALongNoteIsCheckedOffTheMainThreadAndOnlyTheNewestResultCounts)
{
    view->spelling().setSpellChecking(true);
    QString body;
    // One paragraph longer than the limit for checking on the spot. Right after loading nothing is
    // flagged; the result comes in with settleSpelling().
    while (body.size() <= NoteSpelling::inlineSpellLimit)
        body += u"some words here "_s;
    test::load(view->engine().textStorage(), {test::para(BlockKind::body, body + u"helo"_s)});
    EXPECT_TRUE(flagged().isEmpty());
    settleSpelling();
    EXPECT_EQ(flagged(), QStringList {u"helo"_s});

    // An edit to a paragraph this long starts another check; what shows is
    // the newest text's result.
    test::edit(view->engine().textStorage(), {0, 0}, u"teh "_s);
    // After the first edit the text begins "teh some words", so {4, 4} is "some". Both edits are
    // made before any result lands, and the marks must fit the text after the second.
    test::edit(view->engine().textStorage(), {4, 4}, u"wrold"_s);
    settleSpelling();
    EXPECT_EQ(flagged(), (QStringList {u"teh"_s, u"wrold"_s, u"helo"_s}));
}

TEST_F(EditorSpellingTest, AnEditIsCheckedAtOnceInItsOwnParagraphsEvenInALongNote)
{
    view->spelling().setSpellChecking(true);
    QList<Paragraph> paragraphs;
    for (int i = 0; i < 3000; ++i)
        paragraphs.append(test::para(BlockKind::body, i == 1500 ? u"a helo here"_s : u"some words here"_s));
    // With 16 characters to a paragraph, line break included, the note has about 48,000. The
    // assertion after it makes sure that this is over the limit, otherwise the test would go
    // through the short-note path.
    test::load(view->engine().textStorage(), paragraphs);
    ASSERT_GT(text().size(), NoteSpelling::inlineSpellLimit);
    settleSpelling();
    ASSERT_EQ(flagged(), QStringList {u"helo"_s});

    // Each edit is judged before the next key, and what follows it moves along.
    struct Edit {
        const char* what;
        // Where, from the start of a word of the text as it is then.
        QString word;
        // Added to the position where `word` is first found. In the last edit "helo" with offset 2
        // puts the break after "he", which leaves "he" and "lo", both right.
        qsizetype offset;
        qsizetype length;
        QString text;
        QStringList flagged;
    };
    // The edits build on one another and their order matters: `flagged` is the state after that
    // edit and the ones before it. "teh" from the first is what the third corrects.
    const Edit edits[] = {
        {"a word typed in the first paragraph", u"some"_s, 0, 0, u"teh "_s, {u"teh"_s, u"helo"_s}},
        {"two paragraphs joined, a word split", u"a helo"_s, -2, 1, u" wrold "_s,
            {u"teh"_s, u"wrold"_s, u"helo"_s}},
        {"a misspelling corrected", u"teh"_s, 0, 3, u"the"_s, {u"wrold"_s, u"helo"_s}},
        {"a line break splits a word into two right ones", u"helo"_s, 2, 0, u"\n"_s, {u"wrold"_s}},
    };
    for (const Edit& edit : edits) {
        const qsizetype at = text().indexOf(edit.word);
        ASSERT_GE(at, 0) << edit.what;
        test::edit(view->engine().textStorage(), {at + edit.offset, edit.length}, edit.text);
        // No check may be running after the edit, so the list compared next was made during the
        // edit itself.
        EXPECT_FALSE(view->spelling().isCheckingSpelling()) << edit.what;
        EXPECT_EQ(flagged(), edit.flagged) << edit.what;
        // As a check of the whole text finds them.
        EXPECT_EQ(view->spelling().misspellings(), spelling.misspellings(text())) << edit.what;
    }
}

// A key checks only the words it touched, unless it turns the language its
// paragraph is judged in: then every word of the paragraph is judged again,
// as they are when two paragraphs become one.
TEST_F(EditorSpellingTest, AnEditThatTurnsItsParagraphsLanguageChecksItWhole)
{
    // The first paragraph starts with nine English letters against five Arabic ones, and is
    // English. The second has three against four, and is Arabic, so its "teh" is not flagged at
    // first.
    view->spelling().setSpellChecking(true);
    test::load(view->engine().textStorage(),
        {test::para(BlockKind::body, u"helo wrold كتابب"_s), test::para(BlockKind::body, u"teh كتاب"_s)});
    ASSERT_EQ(flagged(), (QStringList {u"helo"_s, u"wrold"_s}));
    const auto asAWholeCheck = [&](const char* what) {
        EXPECT_EQ(view->spelling().misspellings(), spelling.misspellings(text())) << what;
    };
    // Arabic typed at the end of the first paragraph until it outnumbers the
    // English letters, then taken back a letter at a time.
    const QString typed = u" كتاب كتاب"_s;
    // Position 16 is the end of the first paragraph: 4 + 1 + 5 + 1 + 5 characters.
    view->engine().setSelectedRange({16, 0});
    // The eight letters typed bring the Arabic to 13 against nine, so the language turns on the
    // way. Comparing after each key catches the turn itself, where words far from the caret have
    // to gain or lose their flags.
    for (const QChar c : typed) {
        type(c);
        asAWholeCheck("typed");
    }
    EXPECT_TRUE(flagged().contains(u"كتابب"_s));
    EXPECT_FALSE(flagged().contains(u"helo"_s));
    for (qsizetype left = typed.size(); left > 0; --left) {
        // Takes away the last typed character still there: positions 25 down to 16, so that the
        // paragraph ends as it began.
        test::edit(view->engine().textStorage(), {16 + left - 1, 1}, QString());
        asAWholeCheck("taken back");
    }
    EXPECT_TRUE(flagged().contains(u"helo"_s));
    // The break between them goes: "teh" is judged in the first one's language now.
    EXPECT_FALSE(flagged().contains(u"teh"_s));
    // Position 16 is the line break again, now that the typing is gone. The joined paragraph has
    // twelve English letters and nine Arabic ones, so it is English and "teh" becomes a
    // misspelling without having been touched.
    test::edit(view->engine().textStorage(), {16, 1}, u" "_s);
    asAWholeCheck("joined");
    EXPECT_TRUE(flagged().contains(u"teh"_s));
}

TEST_F(EditorSpellingTest, TypingInALongParagraphIsCheckedAtOnceInTheWordsAroundIt)
{
    view->spelling().setSpellChecking(true);
    QString body;
    // A single paragraph of more than five slices, so checking it again in full after a key would
    // need the worker. The edits below must do without that.
    while (body.size() <= 5 * NoteSpelling::spellSlice)
        body += u"some words here and a helo there "_s;
    test::load(view->engine().textStorage(), {test::para(BlockKind::body, body)});
    settleSpelling();
    ASSERT_EQ(view->spelling().misspellings(), spelling.misspellings(text()));

    // Puts the caret before a "words" past the middle, far from both ends, so that text on either
    // side has to be kept and the marks behind the caret have to move.
    view->engine().setSelectedRange({text().indexOf(u"words"_s, body.size() / 2), 0});
    type(u"teh wrold "_s);
    EXPECT_FALSE(view->spelling().isCheckingSpelling());
    EXPECT_EQ(view->spelling().misspellings(), spelling.misspellings(text()));
    // The body holds no "wrold" of its own, so this finds the one just typed.
    const qsizetype fixed = text().indexOf(u"wrold"_s);
    test::edit(view->engine().textStorage(), {fixed, 5}, u"world"_s);
    EXPECT_FALSE(view->spelling().isCheckingSpelling());
    EXPECT_EQ(view->spelling().misspellings(), spelling.misspellings(text()));
}

// The worker checks a long note a slice at a time; edits made while a slice
// is out move its result, or have the slice checked again, and nothing the
// edits left behind is marked.
TEST_F(EditorSpellingTest, EditsWhileASliceIsOutLeaveTheMarksOfTheTextAsItIs)
{
    QList<Paragraph> paragraphs;
    for (int i = 0; i < 6'000; ++i)
        paragraphs.append(test::para(BlockKind::body, i % 10 == 0 ? u"a helo here"_s : u"some words here"_s));
    QString longOne;
    while (longOne.size() < 3 * NoteSpelling::spellSlice)
        longOne += u"long teh paragraph "_s;
    paragraphs.append(test::para(BlockKind::body, longOne));
    const struct {
        const char* what;
        // Slices done before the edit; where it goes, as a share of the text,
        // and what is typed there.
        int done;
        double at;
        qsizetype length;
        QString typed;
    } edits[] = {
        {"before the slice out", 1, 0.0, 0, u"wrold "_s},
        {"in it", 0, 0.01, 4, u"helo\n"_s},
        {"after it", 0, 0.5, 0, u"x"_s},
        {"in the long paragraph", 0, 0.9, 10, u"thier "_s},
    };
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit.what);
        // Switching checking off, loading, and switching it on again starts a new check of the
        // original text, so no case inherits marks or slices from the one before.
        view->spelling().setSpellChecking(false);
        test::load(view->engine().textStorage(), paragraphs);
        view->spelling().setSpellChecking(true);
        for (int i = 0; i < edit.done; ++i) {
            view->spelling().waitForSpelling();
            scheduler.runPending();
        }
        ASSERT_TRUE(view->spelling().isCheckingSpelling());
        // The worker is done with its slice, but the scheduler has not run, so the result still
        // waits to land. The edit below falls in just that gap, and the result then describes a
        // text that has changed.
        view->spelling().waitForSpelling();
        const qsizetype at = qsizetype(double(text().size()) * edit.at);
        test::edit(view->engine().textStorage(), {at, edit.length}, edit.typed);
        settleSpelling();
        EXPECT_EQ(view->spelling().misspellings(), spelling.misspellings(text()));
    }
}

// Typing in a long note while it is still being checked: each key checks
// the words it touched at once, and the slice out meanwhile still counts
// everywhere else, so the note is checked in as many slices as without the
// typing, however many keys fall while one is out.
TEST_F(EditorSpellingTest, TypingWhileASliceIsOutNeverHasItCheckedAgain)
{
    QList<Paragraph> paragraphs;
    for (int i = 0; i < 6'000; ++i)
        paragraphs.append(test::para(BlockKind::body, i % 10 == 0 ? u"a helo here"_s : u"some words here"_s));
    // Loads the note afresh, types the given keys while it is being checked, and returns how many
    // rounds of waiting and landing it took. With an empty string it gives the number of slices
    // the note needs by itself.
    const auto slicesToCheck = [&](const QString& typed) {
        view->spelling().setSpellChecking(false);
        test::load(view->engine().textStorage(), paragraphs);
        view->spelling().setSpellChecking(true);
        view->engine().setSelectedRange({text().indexOf(u"words"_s, 200), 0});
        int slices = 0;
        for (const QChar c : typed) {
            type(c);
            // The key lands before the slice out, and the slice before the next key.
            view->spelling().waitForSpelling();
            scheduler.runPending();
            ++slices;
        }
        // Goes on with whatever the keys left to check, counting in the same way.
        for (; view->spelling().isCheckingSpelling(); ++slices) {
            view->spelling().waitForSpelling();
            scheduler.runPending();
        }
        EXPECT_EQ(view->spelling().misspellings(), spelling.misspellings(text()));
        return slices;
    };
    const int untouched = slicesToCheck({});
    // With fewer slices there would hardly be one out while the keys fall.
    ASSERT_GE(untouched, 3);
    const int typedInto = slicesToCheck(u"teh wrold"_s);
    // Each of the nine keys counts as a round even when the check is already done, hence the
    // larger of the two. A note of 12 slices must take 12, nine during the typing and three after
    // it; one of five gives 9. A slice checked again would raise the count.
    EXPECT_EQ(typedInto, std::max<int>(untouched, 9));
    EXPECT_TRUE(text().contains(u"teh wroldwords"_s));
}

TEST_F(EditorSpellingTest, SuggestionsLeadTheContextMenuThenIgnoreAndLearn)
{
    view->spelling().setSpellChecking(true);
    test::load(view->engine().textStorage(), {test::para(BlockKind::body, u"Hello wrold"_s)});
    // "wrold" covers 6 to 11, so the caret stands inside it without a selection.
    view->engine().setSelectedRange({8, 0});
    const std::vector<MenuEntry> entries = view->contextMenuEntries();
    QStringList titles;
    for (const MenuEntry& entry : entries)
        titles << (entry.isRow() ? entry.row.title : u"-"_s);
    const qsizetype ignore = titles.indexOf(QObject::tr("Ignore Spelling"));
    // The index of "Ignore Spelling" is the number of suggestions plus one for the separator. More
    // than 1 therefore means at least one suggestion, and `ignore - 1` is how many there are.
    ASSERT_GT(ignore, 1) << titles.join(u", "_s).toStdString();
    EXPECT_EQ(titles.mid(ignore - 1, 5),
        (QStringList {u"-"_s, QObject::tr("Ignore Spelling"), QObject::tr("Learn Spelling"), u"-"_s,
            QObject::tr("Cut")}));
    EXPECT_EQ(titles[0], u"world"_s);
    EXPECT_LE(ignore - 1, 5) << "at most five suggestions";

    // A suggestion replaces the word as one step.
    entries[0].row.action();
    EXPECT_EQ(text(), u"Hello world\n"_s);
    view->engine().undo();
    EXPECT_EQ(text(), u"Hello wrold\n"_s);

    // The caret is now in "Hello", which is right, so the menu begins with its usual entries and
    // has no separator in front.
    view->engine().setSelectedRange({2, 0});
    EXPECT_EQ(view->contextMenuEntries()[0].row.title, QObject::tr("Cut"));
}

TEST_F(EditorSpellingTest, ARightClickOnAMisspelledWordOpensItsSuggestions)
{
    // The window's menus, which its widgets find as they show.
    KitServices kit {scheduler};
    MenuHost host(view.get(), kit);
    // Hiding and showing again makes the view look for the menu host, which did not exist when the
    // fixture made the view.
    view->hide();
    view->show();
    view->spelling().setSpellChecking(true);
    test::load(view->engine().textStorage(), {test::para(BlockKind::body, u"Hello wrold there"_s)});
    // Starts with "He" selected, so the assertions at the end can tell that the right click
    // dropped the selection and moved the caret into the word.
    view->engine().setSelectedRange({0, 2});
    // The pointer comes over the text and presses the right button on the word.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(view.get(), &enter);
    QWidget* port = view->viewport();
    // The middle of the caret's place at 8, inside "wrold", in the viewport's coordinates; the
    // press goes to the viewport for that reason.
    const QPointF at = view->caretRect(8)->center();
    QMouseEvent press(
        QEvent::MouseButtonPress, at, port->mapToGlobal(at), Qt::RightButton, Qt::RightButton, {});
    QApplication::sendEvent(port, &press);

    MenuController& menus = kit.menus;
    ASSERT_TRUE(menus.isOpen());
    EXPECT_EQ(menus.levels()[0].entries[0].row.title, u"world"_s);
    const TextRange caret = view->engine().selectedRange();
    EXPECT_EQ(caret.length, 0);
    // The word runs from 6 to 11. Either end is accepted too, since the click may round to a
    // neighbouring position.
    EXPECT_TRUE(caret.location >= 6 && caret.location <= 11) << caret.location;
    // The menu is closed and the pointer taken away while the kit and the host still exist. Both
    // are locals here, and the view outlives them.
    menus.close();
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view.get(), &leave);
}

TEST_F(EditorSpellingTest, AnIgnoredWordStaysUnmarkedInItsNoteOnly)
{
    // Runs the menu row with this title, as a click on it would, and says whether there was one.
    // It returns straight after the action, which may change what the menu would offer.
    const auto choose = [&](const QString& title) {
        for (const MenuEntry& entry : view->contextMenuEntries()) {
            if (entry.isRow() && entry.row.title == title) {
                entry.row.action();
                return true;
            }
        }
        return false;
    };
    view->spelling().setSpellChecking(true);
    view->noteID = u"a"_s;
    test::load(view->engine().textStorage(), {test::para(BlockKind::body, u"Hello wrold and wrold"_s)});
    view->engine().setSelectedRange({8, 0});
    ASSERT_TRUE(choose(QObject::tr("Ignore Spelling")));
    EXPECT_TRUE(shown().isEmpty()) << "both places of the word";
    EXPECT_EQ(view->contextMenuEntries()[0].row.title, QObject::tr("Cut"));
    // An answer that is missing counts as "correct" here and fails the test, so the check passes
    // just when the dictionary has clearly said no.
    EXPECT_FALSE(spelling.isCorrect(u"wrold"_s, Language::english).value_or(true)) << "not learnt";

    // Only the note's name changes; the text stays loaded. Both marks return and then go again, so
    // ignored words are kept by note and looked up for the note that is shown.
    view->noteID = u"b"_s;
    EXPECT_EQ(shown(), (QStringList {u"wrold"_s, u"wrold"_s}));
    view->noteID = u"a"_s;
    EXPECT_TRUE(shown().isEmpty());
}

TEST_F(EditorSpellingTest, ALearntWordGoesIntoThePersonalWordList)
{
    // The test program points the word list at a folder of its own.
    const QString folder = qEnvironmentVariable("ENCHANT_CONFIG_DIR");
    ASSERT_FALSE(folder.isEmpty());
    ASSERT_TRUE(QDir(folder).exists());
    // A word of its own each time: what was learnt stays learnt for the process.
    static int round = 0;
    // Two letters count the rounds: round 0 ends in "aa", round 27 in "bb" (27 / 26 is 1, and so
    // is the remainder). This keeps the word new when the test is repeated in one process, up to
    // 676 times.
    const QString word = u"zorblatt"_s + QChar(u'a' + round / 26 % 26) + QChar(u'a' + round % 26);
    ++round;
    const QString capitalised = word.front().toUpper() + word.sliced(1);
    view->spelling().setSpellChecking(true);
    test::load(view->engine().textStorage(),
        {test::para(BlockKind::body, u"A %1 here, %2 there"_s.arg(word, capitalised))});
    EXPECT_EQ(shown(), (QStringList {word, capitalised}));
    // Another window shows the word too.
    const auto other = EditorTextView::make(scheduler, spelling);
    test::ownText(other->engine(), scheduler);
    other->spelling().setSpellChecking(true);
    test::load(other->engine().textStorage(), {test::para(BlockKind::body, u"More "_s + word)});
    ASSERT_EQ(other->spelling().shownMisspellings().size(), 1);
    // The first word starts at 2, so the caret is inside the lower-case form. That is the form
    // learnt, and the capitalised one has to be accepted through it.
    view->engine().setSelectedRange({4, 0});
    bool learnt = false;
    for (const MenuEntry& entry : view->contextMenuEntries()) {
        if (entry.isRow() && entry.row.title == QObject::tr("Learn Spelling")) {
            entry.row.action();
            learnt = true;
        }
    }
    ASSERT_TRUE(learnt);
    EXPECT_TRUE(shown().isEmpty()) << "its capitalised form too";
    EXPECT_TRUE(other->spelling().shownMisspellings().isEmpty())
        << "in the other window before it checks again";
    EXPECT_EQ(spelling.isCorrect(word, Language::english), true);
    // Enchant keeps personal words for a language in a file named after it. The file is read while
    // the checker is still alive, so the word must have been written out when it was learnt; it
    // has to be a line of its own.
    QFile list(QDir(folder).filePath(u"en_US.dic"_s));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(list.readAll()).split(u'\n').contains(word));
}

TEST_F(EditorSpellingTest, AWordIsMarkedOnceFinishedAndNeverWhileBeingTyped)
{
    struct Case {
        const char* what;
        QString before;
        qsizetype caret;
        // Typed; a tab moves the caret one to the left instead.
        QString typed;
        QStringList shown;
    };
    // In the tab case the caret moves from behind "wrold" to before its last letter. It is still
    // within the word, yet the mark appears: a caret move without typing ends the typing. "a wrold
    // b" at 4 becomes "a wrxold b", and "a planet b" loses its "n" to give "a plaet b"; both stay
    // unmarked, because the last key changed the word around the caret.
    const Case cases[] = {
        {"the word being typed", u""_s, 0, u"the wrold"_s, {}},
        {"ended by a space", u""_s, 0, u"the wrold "_s, {u"wrold"_s}},
        {"ended by a mark", u""_s, 0, u"the wrold,"_s, {u"wrold"_s}},
        {"ended by a full stop at the end", u""_s, 0, u"wrold."_s, {u"wrold"_s}},
        {"the caret moved off it", u""_s, 0, u"the wrold\t"_s, {u"wrold"_s}},
        {"typing inside a word", u"a wrold b"_s, 4, u"x"_s, {}},
        {"deleting inside a word", u"a planet b"_s, 6, u"\b"_s, {}},
        {"another word typed after", u"helo"_s, 4, u" an"_s, {u"helo"_s}},
    };
    view->spelling().setSpellChecking(true);
    for (const Case& c : cases) {
        test::load(view->engine().textStorage(), {test::para(BlockKind::body, c.before)});
        view->engine().setSelectedRange({c.caret, 0});
        for (QChar ch : c.typed) {
            // Tab and backspace characters in the table stand for the keys Left and Backspace.
            // They are sent without text, as a real press of such a key should insert nothing.
            const Qt::Key key = ch == u'\t' ? Qt::Key_Left
                : ch == u'\b'               ? Qt::Key_Backspace
                                            : Qt::Key_unknown;
            QKeyEvent event(QEvent::KeyPress, key, {}, key == Qt::Key_unknown ? QString(ch) : QString());
            QApplication::sendEvent(view.get(), &event);
        }
        EXPECT_EQ(shown(), c.shown) << c.what;
    }
}

TEST_F(EditorSpellingTest, TypingCorrectsAndSubstitutesWhenSwitchedOn)
{
    struct Case {
        QString typed;
        bool autoCorrect;
        bool smart;
        QString expected;
    };
    // Each switch works without the other. "helo." stays as typed even with correction on, so not
    // everything the checker would flag is replaced. In "don't 'x'" a quote after a letter becomes
    // a closing one and a quote after a space an opening one.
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
        test::load(view->engine().textStorage(), {test::para(BlockKind::body, QString())});
        // Typing from the case before must not remain in the undo history.
        view->engine().undoManager().removeAll();
        view->engine().setSelectedRange({0, 0});
        view->spelling().setAutoCorrect(c.autoCorrect);
        view->spelling().setSmartPunctuation(c.smart);
        type(c.typed);
        EXPECT_EQ(text(), c.expected + u"\n"_s) << c.typed.toStdString();
    }
    // One undo puts back exactly what was typed, a second the typing.
    view->spelling().setAutoCorrect(true);
    test::load(view->engine().textStorage(), {test::para(BlockKind::body, QString())});
    view->engine().setSelectedRange({0, 0});
    type(u"teh "_s);
    EXPECT_EQ(text(), u"the \n"_s);
    // The correction is a step apart from the typing, so the first undo gives back "teh" and keeps
    // the space that set the correction off.
    view->engine().undo();
    EXPECT_EQ(text(), u"teh \n"_s);
    view->engine().undo();
    EXPECT_EQ(text(), u"\n"_s);
}

TEST_F(EditorSpellingTest, OnlyAFinishedPlainWordIsCorrected)
{
    view->spelling().setAutoCorrect(true);
    const struct {
        const char* what;
        QString before;
        qsizetype caret;
        QString typed;
        QString expected;
    } cases[] = {
        {"a plain word finished by a space", u""_s, 0, u"teh end"_s, u"the end"_s},
        {"a capitalised name", u""_s, 0, u"Linkword end"_s, u"Linkword end"_s},
        {"two words run together", u""_s, 0, u"linkword end"_s, u"linkword end"_s},
        {"a word joined to digits", u""_s, 0, u"x2teh end"_s, u"x2teh end"_s},
        {"part of an address", u""_s, 0, u"mail@exmaple.org "_s, u"mail@exmaple.org "_s},
        {"a space that splits a word", u"tehory"_s, 3, u" "_s, u"teh ory"_s},
        {"a word with an accent", u""_s, 0, u"caf\u00E9 "_s, u"caf\u00E9 "_s},
        {"a word cut short, in the numbered item it makes", u""_s, 0, u"1) paren item "_s, u"paren item "_s},
        {"British spelling", u""_s, 0, u"colour grey "_s, u"colour grey "_s},
        {"the application's name", u""_s, 0, u"velto todo "_s, u"velto todo "_s},
    };
    for (const auto& c : cases) {
        test::load(view->engine().textStorage(), {test::para(BlockKind::body, c.before)});
        view->engine().setSelectedRange({c.caret, 0});
        type(c.typed);
        EXPECT_EQ(text(), c.expected + u"\n"_s) << c.what;
    }
}

TEST_F(EditorSpellingTest, NothingInCodeOrALinkIsMarkedOrCorrected)
{
    // Three misspellings are shielded in different ways: by a link on its run, by a mono typeface
    // on its run, and by a whole paragraph of the mono kind. The "helo" in a plain run between
    // them is the one that must be marked.
    velto::Run link(u"wrold"_s);
    link.setLink(u"https://example.com"_s);
    velto::Run code(u"teh"_s);
    code.setTypeface(Typefaces::toString(Typeface::mono));
    test::load(view->engine().textStorage(),
        {test::para(
             BlockKind::body, {velto::Run(u"a "_s), link, velto::Run(u" "_s), code, velto::Run(u" helo "_s)}),
            test::para(BlockKind::mono, u"<pre>wrold</pre> teh"_s),
            test::para(BlockKind::body, u"caf\u00E9"_s)});
    view->spelling().setSpellChecking(true);
    EXPECT_EQ(shown(), QStringList {u"helo"_s});
    // A word made code later loses its mark at once.
    view->engine().setSelectedRange({view->engine().textStorage().string().indexOf(u"helo"_s), 4});
    // The letters stay the same and just their typeface changes, so the marks have to follow
    // changes of formatting as well as of text.
    view->formatter().chooseTypeface(Typeface::mono);
    EXPECT_TRUE(shown().isEmpty());
}

TEST_F(EditorSpellingTest, ACorrectionShowsBrieflyAndTheNextBackspaceOrUndoPutsBackWhatWasTyped)
{
    view->spelling().setAutoCorrect(true);
    const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(view.get(), &event);
    };
    // Opens an empty note under the given name, with no undo history. Words put back as typed are
    // remembered for their note, so each scenario below takes a new name to start without them.
    const auto open = [&](const QString& id) {
        view->noteID = id;
        test::load(view->engine().textStorage(), {test::para(BlockKind::body, QString())});
        view->engine().undoManager().removeAll();
        view->engine().setSelectedRange({0, 0});
    };
    const auto underlined = [&](TextRange word) {
        // Layout positions do not include the margin around the text, so the inset is added to
        // reach the viewport's. The pixel looked at is under the middle of the word, two above the
        // bottom of its line, and must have the accent colour.
        const QRectF line = view->layoutManager().rects(word).first().translated(view->textContainerInset());
        const QImage shot = view->viewport()->grab().toImage();
        return shot.pixelColor(QPoint(int(line.center().x()), int(line.bottom() - 2)))
            == Theme::colors().accentInk;
    };

    open(u"a"_s);
    type(u"teh "_s);
    ASSERT_EQ(text(), u"the \n"_s);
    EXPECT_EQ(view->spelling().shownCorrection(), (TextRange {0, 3}));
    EXPECT_TRUE(underlined({0, 3}));
    // After this time the underline goes, but the way back stays open: the Backspace below still
    // restores the word, since it is the next key that matters and not the time passed.
    scheduler.advance(NoteSpelling::correctionShownFor);
    EXPECT_EQ(view->spelling().shownCorrection(), std::nullopt);
    EXPECT_FALSE(underlined({0, 3}));
    // The next key is Backspace: what was typed comes back, mark and all.
    press(Qt::Key_Backspace);
    EXPECT_EQ(text(), u"teh \n"_s);
    // The space is back along with the word, so the caret is behind it at 4 and typing can go on.
    EXPECT_EQ(view->engine().selectedRange(), (TextRange {4, 0}));
    // And stays as typed in this note, but not in another.
    type(u"teh "_s);
    EXPECT_EQ(text(), u"teh teh \n"_s);
    open(u"b"_s);
    type(u"teh "_s);
    EXPECT_EQ(text(), u"the \n"_s);

    // One undo does the same.
    open(u"c"_s);
    type(u"wrold,"_s);
    ASSERT_EQ(text(), u"world,\n"_s);
    press(Qt::Key_Z, Qt::ControlModifier);
    // The comma that finished the word stays, as the space did above. The second "wrold" is then
    // left as typed, so an undo is remembered in the note just as a Backspace is.
    EXPECT_EQ(text(), u"wrold,\n"_s);
    EXPECT_EQ(view->spelling().shownCorrection(), std::nullopt);
    type(u" wrold "_s);
    EXPECT_EQ(text(), u"wrold, wrold \n"_s);

    // A Backspace after another key, or after the caret moved, deletes as ever.
    open(u"d"_s);
    // The "x" is the last key before Backspace, so it is deleted and the correction stands.
    type(u"teh x"_s);
    press(Qt::Key_Backspace);
    EXPECT_EQ(text(), u"the \n"_s);
    open(u"e"_s);
    type(u"teh "_s);
    // Left and Right bring the caret back to where it was, yet the offer to restore is gone.
    // Backspace then takes the space after "the".
    press(Qt::Key_Left);
    press(Qt::Key_Right);
    press(Qt::Key_Backspace);
    EXPECT_EQ(text(), u"the\n"_s);
}

TEST_F(EditorSpellingTest, TheFirstUndoAfterAnAutomaticChangeTakesBackJustThatChange)
{
    view->spelling().setAutoCorrect(true);
    view->spelling().setSmartPunctuation(true);
    const QString divider = Codec::objectCharacter + u"\n"_s;
    struct Case {
        const char* what;
        BlockKind kind;
        QString typed;
        // The text after typing, then after each undo until nothing is left.
        QStringList states;
    };
    const Case cases[] = {
        {"a dash", BlockKind::body, u"x -- y"_s, {u"x \u2014 y"_s, u"x \u2014"_s, u"x --"_s, u""_s}},
        {"a dash just made", BlockKind::body, u"x --"_s, {u"x \u2014"_s, u"x --"_s, u""_s}},
        {"a quote", BlockKind::body, u"\"hi"_s, {u"\u201Chi"_s, u"\u201C"_s, u"\""_s, u""_s}},
        {"a dash a third hyphen took back", BlockKind::quote, u"--- after rule"_s,
            {u"--- after rule"_s, u""_s}},
        {"a correction", BlockKind::body, u"teh x"_s, {u"the x"_s, u"the "_s, u"teh "_s, u""_s}},
        {"a list shortcut", BlockKind::body, u"- item"_s, {u"item"_s, u""_s, u"- "_s, u""_s}},
        {"a divider", BlockKind::body, u"--- x"_s, {divider + u"x"_s, divider, u"--- "_s, u""_s}},
    };
    for (const Case& c : cases) {
        test::load(view->engine().textStorage(), {test::para(c.kind, QString())});
        view->engine().undoManager().removeAll();
        view->engine().setSelectedRange({0, 0});
        type(c.typed);
        // The storage ends in a line break that is not part of what was typed, so it is cut off
        // here and after each undo.
        QStringList states {text().chopped(1)};
        // Undoing until the history is empty tests the number of steps as well as their texts; one
        // step too many would add an entry to the list.
        while (view->engine().undoManager().canUndo()) {
            QKeyEvent undo(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier);
            QApplication::sendEvent(view.get(), &undo);
            states << text().chopped(1);
        }
        EXPECT_EQ(states, c.states) << c.what;
        // Back at the start the paragraph has its first kind again, so undoing the list shortcut
        // also took back the bullet.
        EXPECT_EQ(view->engine().block(view->engine().paragraphRange(0)).kind, c.kind) << c.what;
    }
}

TEST_F(EditorSpellingTest, LineShortcutsSeeWhatWasTypedAndCodeIsTakenAsTyped)
{
    view->spelling().setAutoCorrect(true);
    view->spelling().setSmartPunctuation(true);
    // The divider's own paragraph followed by an empty one to type in. Both line breaks are here,
    // because this test compares the text with its final break left on.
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
    // Shortcuts must see the hyphens as typed although two of them already became a dash. In the
    // quote, where no divider is made, "a----b" turns into a dash at the second hyphen, goes back
    // at the third, and the fourth is added as it is.
    const Case cases[] = {
        {"three hyphens and a space make a divider", BlockKind::body, false, u"--- "_s, divider,
            BlockKind::rule},
        {"and so does Return", BlockKind::body, false, u"---\n"_s, divider, BlockKind::rule},
        {"four hyphens too", BlockKind::body, false, u"---- "_s, divider, BlockKind::rule},
        {"a third hyphen takes the dash back where no divider is made", BlockKind::quote, false,
            u"--- a----b"_s, u"--- a----b\n"_s, BlockKind::quote},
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
        test::load(view->engine().textStorage(), {test::para(c.kind, QString())});
        view->engine().undoManager().removeAll();
        view->engine().setSelectedRange({0, 0});
        if (c.monoFace) {
            // The attributes for the next typed text are read, given the mono typeface, and put
            // back, so the rest of them are kept. This makes inline code within a body paragraph,
            // unlike the case with the mono kind.
            Attributes typing = view->engine().typingAttributes();
            typing.insert(Keys::typeface, Typefaces::toString(Typeface::mono));
            view->engine().setTypingAttributes(typing);
        }
        for (QChar ch : c.typed) {
            QKeyEvent event(QEvent::KeyPress, ch == u'\n' ? Qt::Key_Return : Qt::Key_unknown, {},
                ch == u'\n' ? QString() : QString(ch));
            QApplication::sendEvent(view.get(), &event);
        }
        EXPECT_EQ(text(), c.text) << c.what;
        EXPECT_EQ(view->engine().block(view->engine().paragraphRange(0)).kind, c.first) << c.what;
    }
}

TEST(NoteSpellingTest, ANoteCheckedWhileTheDictionariesAreReadIsCheckedOnceTheyAreIn)
{
    BundledFonts::registerFonts();
    SlowDictionaries slow;
    // This test builds its own view, because it needs a checker whose dictionaries it can hold
    // back. The order of the locals matters: the view uses the checker and the checker uses
    // `slow`, and they are destroyed the other way round.
    SpellChecker checker(slow.reader());
    ManualScheduler scheduler;
    const std::unique_ptr<EditorTextView> view = EditorTextView::make(scheduler, checker);
    test::ownText(view->engine(), scheduler);
    // The application reads them on a thread of their own once its first window is out.
    auto warming = std::async(std::launch::async, [&] { checker.isCorrect(u"qzxv"_s, Language::english); });
    slow.waitForReading();

    test::load(view->engine().textStorage(), {test::para(BlockKind::body, u"A teh there"_s)});
    view->spelling().setSpellChecking(true);
    // An empty list here means that the words could not be judged yet. Switching checking on must
    // neither wait for the dictionaries nor take the note as done.
    EXPECT_TRUE(view->spelling().misspellings().isEmpty());
    slow.open();
    // The read has to be over before the scheduler runs, so that the check that was put off has
    // dictionaries to ask. Nothing in the note changes in between; the mark on "teh" comes from
    // that check alone.
    warming.get();
    scheduler.runPending();
    ASSERT_EQ(view->spelling().misspellings().size(), 1);
    EXPECT_EQ(view->spelling().misspellings().first().word, u"teh"_s);
    EXPECT_EQ(view->spelling().misspellings().first().range, (TextRange {2, 3}));
}

} // namespace
} // namespace velto
