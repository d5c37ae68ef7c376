#include "Engine/EngineTestSupport.h"

#include "app/Engine/TypingRules.h"
#include "platform/Scheduler.h"

using namespace Qt::StringLiterals;

namespace velto {
namespace {

using test::describe;
using test::press;

// The typing aid's rules on the engine alone, with a spell checker that
// knows one slip.
class TypingRulesTest : public ::testing::Test {
protected:
    struct Words final : SpellingWords {
        std::optional<bool> isCorrect(const QString& word, QStringView, qsizetype) override
        {
            return word != u"teh"_s;
        }
        QStringList guesses(const QString&, QStringView, qsizetype) override { return {u"the"_s}; }
    };

    void SetUp() override
    {
        engine.setTypingAid(&rules);
        rules.setSmartPunctuation(true);
        rules.setAutoCorrect(true);
        rules.note = [this] { return note; };
    }
    void TearDown() override { engine.setTypingAid(nullptr); }

    EditingEngine engine {test::freshText()};
    ManualScheduler scheduler;
    Words words;
    TypingRules rules {engine, scheduler, words};
    QString note = u"a"_s;
};

TEST_F(TypingRulesTest, QuotesCurlAndHyphensMakeADashOutsideCode)
{
    const struct {
        QString keys;
        QString expected;
    } cases[] = {
        {u"T⏎\"hi\" 'so'"_s, u"title:T\nbody:\u201Chi\u201D \u2018so\u2019|"_s},
        {u"T⏎a--b"_s, u"title:T\nbody:a\u2014b|"_s},
        // A third hyphen takes the dash back, so a line of them is still a divider.
        {u"T⏎a---"_s, u"title:T\nbody:a---|"_s},
        {u"T⏎--- "_s, u"title:T\nrule:\nbody:|"_s},
        {u"T⏎``` \"x\"--"_s, u"title:T\nmono:\"x\"--|"_s},
    };
    for (const auto& c : cases) {
        EditingEngine fresh {test::freshText()};
        TypingRules own(fresh, scheduler, words);
        own.setSmartPunctuation(true);
        fresh.setTypingAid(&own);
        press(fresh, c.keys);
        EXPECT_EQ(describe(fresh), c.expected) << c.keys.toStdString();
        fresh.setTypingAid(nullptr);
    }
}

TEST_F(TypingRulesTest, ASlipIsCorrectedMarkedAWhileAndTakenBackForGood)
{
    press(engine, u"T⏎teh "_s);
    EXPECT_EQ(describe(engine), u"title:T\nbody:the |"_s);
    EXPECT_EQ(rules.shownCorrection(), (TextRange {2, 3}));
    EXPECT_EQ(engine.undoManager().undoActionName(), u"Spelling Change"_s);
    scheduler.advance(TypingRules::correctionShownFor);
    EXPECT_EQ(rules.shownCorrection(), std::nullopt);

    // Backspace right after it puts back what was typed; that note keeps the word.
    press(engine, u"teh "_s);
    EXPECT_EQ(describe(engine), u"title:T\nbody:the the |"_s);
    press(engine, u"⌫"_s);
    EXPECT_EQ(describe(engine), u"title:T\nbody:the teh |"_s);
    press(engine, u"teh "_s);
    EXPECT_EQ(describe(engine), u"title:T\nbody:the teh teh |"_s);

    note = u"b"_s;
    press(engine, u"teh "_s);
    EXPECT_EQ(describe(engine), u"title:T\nbody:the teh teh the |"_s);

    // Not once the caret has moved away, nor in code.
    engine.setSelectedRange({2, 0});
    engine.setSelectedRange({engine.textStorage().length() - 1, 0});
    press(engine, u"⌫"_s);
    EXPECT_EQ(describe(engine), u"title:T\nbody:the teh teh the|"_s);
    press(engine, u"⏎``` teh "_s);
    EXPECT_EQ(describe(engine), u"title:T\nbody:the teh teh the\nmono:teh |"_s);
}

} // namespace
} // namespace velto
