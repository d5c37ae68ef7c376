#include "EditorViewFixture.h"

#include "app/Engine/AutoCorrection.h"

#include <QKeyEvent>

namespace velto {
namespace {

using namespace Qt::StringLiterals;

TEST(AutoCorrectionTest, IsSureOnlyOfAKnownSlipOrOneClearSwap)
{
    struct Case {
        QString word;
        QStringList suggestions;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        // Known slips, whatever the dictionary offers, a capital kept.
        {u"teh"_s, {u"the"_s, u"eh"_s, u"tech"_s}, u"the"_s},
        {u"Teh"_s, {u"Te"_s, u"The"_s}, u"The"_s},
        {u"untill"_s, {u"until"_s, u"until l"_s}, u"until"_s},
        {u"TEH"_s, {u"THE"_s}, std::nullopt},
        // Two neighbours swapped, with no other word as near.
        {u"becuase"_s, {u"because"_s, u"barbecue"_s}, u"because"_s},
        {u"shoudl"_s, {u"should"_s}, u"should"_s},
        {u"abotu"_s, {u"about"_s, u"abate"_s}, u"about"_s},
        // Another word one step away: no clear best.
        {u"dbus"_s, {u"dubs"_s, u"bus"_s, u"debus"_s}, std::nullopt},
        {u"retrun"_s, {u"return"_s, u"rerun"_s}, std::nullopt},
        {u"konw"_s, {u"know"_s, u"kon w"_s}, std::nullopt},
        // A letter changed, added or dropped is never a sure slip.
        {u"wifi"_s, {u"wife"_s, u"wiki"_s, u"WiFi"_s}, std::nullopt},
        {u"systemd"_s, {u"systems"_s, u"system"_s}, std::nullopt},
        {u"stdin"_s, {u"stein"_s, u"stain"_s, u"stdio"_s}, std::nullopt},
        {u"helo"_s, {u"hello"_s}, std::nullopt},
        // Too short to tell from an abbreviation.
        {u"tbd"_s, {u"tdb"_s}, std::nullopt},
        // Capitals, digits and capitalised guesses: never.
        {u"Becuase"_s, {u"Because"_s}, std::nullopt},
        {u"ipod"_s, {u"iPod"_s}, std::nullopt},
        {u"abotu2"_s, {u"about2"_s}, std::nullopt},
        {u"abtou"_s, {u"About"_s}, std::nullopt},
        {u"qzxw"_s, {}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AutoCorrection::correction(c.word, c.suggestions), c.expected) << c.word.toStdString();
}

TEST(AutoCorrectionTest, JudgesOnlyAPlainWordThatATypedMarkEnded)
{
    struct Case {
        QString paragraph;
        std::optional<QString> word;
    };
    // The last character is the mark just typed.
    const Case cases[] = {
        {u"a teh "_s, u"teh"_s},
        {u"teh,"_s, u"teh"_s},
        {u"(teh)"_s, u"teh"_s},
        {u"the wrold. "_s, u"wrold"_s},
        {u"wrold: "_s, u"wrold"_s},
        // A full stop or a colon may go on into a name: judged at the space.
        {u"wrold."_s, std::nullopt},
        {u"teh.txt "_s, std::nullopt},
        {u"stdin.read "_s, std::nullopt},
        {u"see http:"_s, std::nullopt},
        // Joined to a path, an address, an option, a variable or digits.
        {u"/usr/teh "_s, std::nullopt},
        {u"me@teh "_s, std::nullopt},
        {u"--teh "_s, std::nullopt},
        {u"$teh "_s, std::nullopt},
        {u"x2teh "_s, std::nullopt},
        {u"teh2 "_s, std::nullopt},
        // Inside inline code, closed or not.
        {u"`teh "_s, std::nullopt},
        {u"run `teh recieve`"_s, std::nullopt},
        {u"`a` teh "_s, u"teh"_s},
    };
    for (const Case& c : cases) {
        const std::optional<TextRange> range
            = AutoCorrection::wordBefore(c.paragraph, c.paragraph.size() - 1);
        const std::optional<QString> word
            = range ? std::optional(c.paragraph.mid(range->location, range->length)) : std::nullopt;
        EXPECT_EQ(word, c.word) << c.paragraph.toStdString();
    }
}

class AutoCorrectionTypingTest : public EditorViewFixture {
protected:
    void SetUp() override
    {
        EditorViewFixture::SetUp();
        view->spelling().setAutoCorrect(true);
        view->spelling().setSpellChecking(true);
    }
    QString typed(const QString& keys)
    {
        test::load(view->engine().textStorage(), {test::para(BlockKind::body, QString())});
        view->engine().setSelectedRange({0, 0});
        for (QChar c : keys) {
            QKeyEvent event(QEvent::KeyPress, Qt::Key_unknown, {}, QString(c));
            QApplication::sendEvent(view.get(), &event);
        }
        return view->engine().textStorage().string().chopped(1);
    }
};

// With the system's own dictionary, as a person types.
TEST_F(AutoCorrectionTypingTest, TechnicalWordsStayAndSlipsAreCorrected)
{
    const QString kept[] = {u"wifi systemd dbus npm tbd stdin "_s, u"sudo grep chmod mkdir kubectl nginx "_s,
        u"json yaml async regex stdout gzip localhost repo "_s, u"Linkword NASA iPhone x2y caf\u00E9 "_s,
        u"`teh recieve` "_s, u"see stdin.read and teh.txt "_s};
    for (const QString& words : kept)
        EXPECT_EQ(typed(words), words);
    const struct {
        QString typed;
        QString expected;
    } slips[] = {
        {u"teh recieve wrold jsut thier "_s, u"the receive world just their "_s},
        {u"Teh freind becuase untill "_s, u"The friend because until "_s},
        {u"a wrold, the wrold. "_s, u"a world, the world. "_s},
    };
    for (const auto& slip : slips)
        EXPECT_EQ(typed(slip.typed), slip.expected);
    // Left as typed, an unknown word is still marked.
    typed(u"wifi dbus "_s);
    QStringList marked;
    for (const SpellChecker::Misspelling& miss : view->spelling().shownMisspellings())
        marked << miss.word;
    EXPECT_EQ(marked, (QStringList {u"wifi"_s, u"dbus"_s}));
}

TEST_F(AutoCorrectionTypingTest, ALongerCorrectionStaysRevertible)
{
    EXPECT_EQ(typed(u"untill "_s), u"until "_s);
    EXPECT_EQ(view->spelling().shownCorrection(), (TextRange {0, 5}));
    EXPECT_EQ(view->engine().selectedRange(), (TextRange {6, 0}));
    QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, {});
    QApplication::sendEvent(view.get(), &backspace);
    EXPECT_EQ(view->engine().textStorage().string(), u"untill \n"_s);
}

} // namespace
} // namespace velto
