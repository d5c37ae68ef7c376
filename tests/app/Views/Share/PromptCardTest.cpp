/*
 * Checks the card that asks whether to accept an offer or a knock: its wording, its two buttons,
 * its size, and how it slides in and out. A small helper builds the prompts and can route the
 * card's answers into a list that the test reads. Movement follows the test clock, so the tests
 * can stop a card partway, and a card that has left is destroyed through a posted event that the
 * test delivers itself.
 */
#include "app/Views/Share/PromptCard.h"
#include "app/Kit/ElidedLabel.h"
#include "app/Kit/Panels.h"
#include "app/Kit/VeltoButtonStyle.h"

#include "Kit/KitTestSupport.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace velto {
namespace {

using test::KitTest;

// Given a list, the prompt appends each answer to it through a bare pointer, so the list must
// outlive every card made from the prompt. Without one, no answer handler is set.
LivePrompt prompt(LivePrompt::Kind kind, QString name, QString title, QList<bool>* answers = nullptr)
{
    LivePrompt made;
    made.kind = kind;
    made.name = std::move(name);
    made.title = std::move(title);
    if (answers)
        made.answer = [answers](bool accepted) { answers->append(accepted); };
    return made;
}

TEST(PromptCardText, SaysWhoAsksForWhat)
{
    using Kind = LivePrompt::Kind;
    struct Case {
        Kind kind;
        QString name;
        QString title;
        QString sentence;
    };
    const Case cases[] = {
        {Kind::offer, u"Ola"_s, u"Plans"_s, u"Ola wants to write Plans with you"_s},
        {Kind::offer, u"Ola"_s, QString(), u"Ola wants to write a note with you"_s},
        {Kind::knock, u"Ola"_s, u"Plans"_s, u"Ola would like to join “Plans”"_s},
        {Kind::knock, u"Ola"_s, QString(), u"Ola would like to join"_s},
        // Names and titles are put in as they are, never read as placeholders or markup.
        {Kind::offer, u"A%2"_s, u"B%1"_s, u"A%2 wants to write B%1 with you"_s},
        {Kind::knock, u"<b>Eve</b>"_s, u"%1"_s, u"<b>Eve</b> would like to join “%1”"_s},
    };
    // Filling placeholders one after another would fail here: once "A%2" is in place, inserting
    // the title "B%1" for %2 would also replace the %2 inside the name, giving "AB%1 wants to
    // write B%1 with you".
    for (const Case& c : cases)
        EXPECT_EQ(PromptCard::text(prompt(c.kind, c.name, c.title)), c.sentence);
}

class PromptCardTest : public KitTest { };

TEST_F(PromptCardTest, EachButtonAnswersOncePerPress)
{
    using Kind = LivePrompt::Kind;
    struct Case {
        Kind kind;
        bool accept;
        QString answerTitle;
    };
    const Case cases[] = {
        {Kind::offer, true, u"Join"_s},
        {Kind::offer, false, u"Join"_s},
        {Kind::knock, true, u"Let In"_s},
        {Kind::knock, false, u"Let In"_s},
    };
    for (const Case& c : cases) {
        // Declared before the card, whose prompt points at it, so it is destroyed after the card.
        QList<bool> answers;
        PromptCard card(prompt(c.kind, u"Ola"_s, u"Plans"_s, &answers));
        auto* notNow = qobject_cast<VeltoButton*>(card.notNowButton());
        auto* answer = qobject_cast<VeltoButton*>(card.answerButton());
        ASSERT_TRUE(notNow && answer);
        EXPECT_EQ(notNow->title(), u"Not Now"_s);
        EXPECT_EQ(notNow->style().kind, VeltoButtonStyle::Kind::quiet);
        EXPECT_EQ(answer->title(), c.answerTitle);
        EXPECT_EQ(answer->style().kind, VeltoButtonStyle::Kind::primary);
        EXPECT_EQ(answer->style().height, 28);
        QAbstractButton* pressed = c.accept ? card.answerButton() : card.notNowButton();
        pressed->click();
        EXPECT_EQ(answers, QList<bool> {c.accept});
        // Answering does not close or disable the card by itself: a second press answers again,
        // and the list grows from one entry to two.
        pressed->click();
        EXPECT_EQ(answers, QList<bool>({c.accept, c.accept}));
        // A card on its way out answers nothing.
        card.leave();
        card.answerButton()->click();
        card.notNowButton()->click();
        EXPECT_EQ(answers.size(), 2);
    }
}

TEST_F(PromptCardTest, KeepsItsIdealSizeSoTheSentenceStaysWhole)
{
    PromptCard shortCard(prompt(LivePrompt::Kind::offer, u"Ola"_s, QString()));
    PromptCard longCard(
        prompt(LivePrompt::Kind::offer, u"Ola Nordmann-Haddad"_s, u"Plans for the long summer by the sea"_s));
    for (PromptCard* card : {&shortCard, &longCard}) {
        card->resize(card->sizeHint());
        card->show();
        // Long enough for the card to finish coming in; until then its surface would be above its
        // resting place.
        clock.advance(2);
        // The two texts differ when the label has had to shorten the sentence.
        EXPECT_EQ(card->sentence()->shownText(), card->sentence()->text());
        EXPECT_EQ(card->surfaceRect().top(), PromptCard::topGap);
        // The buttons are 28 high, with 8 above and 8 below, which makes 44.
        EXPECT_EQ(card->surfaceRect().height(), 28 + 2 * 8);
        EXPECT_EQ(card->height(), PromptCard::topGap + card->surfaceRect().height() + Panels::shadowMargins().bottom());
    }
    EXPECT_GT(longCard.width(), shortCard.width());
}

TEST_F(PromptCardTest, ComesInFromTheTopEdgeAndLeavesTheSameWay)
{
    // Made on the heap because a card deletes itself after leaving, which one on the stack must
    // not do.
    auto* card = new PromptCard(prompt(LivePrompt::Kind::knock, u"Ola"_s, u"Plans"_s));
    motion->attach(card);
    QPointer<PromptCard> alive(card);
    card->resize(card->sizeHint());
    card->show();
    // At the moment it is shown, the surface is still wholly above the top edge.
    EXPECT_LE(card->surfaceRect().bottom(), 0);
    // A quarter of the way through, part of it is in view; the next advance, a full duration more,
    // runs past the end.
    clock.advance(Motion::duration(PromptCard::comeIn) / 4);
    EXPECT_GT(card->surfaceRect().bottom(), 0);
    clock.advance(Motion::duration(PromptCard::comeIn));
    EXPECT_EQ(card->shown(), 1);
    EXPECT_EQ(card->surfaceRect().top(), PromptCard::topGap);

    card->leave();
    clock.advance(Motion::duration(PromptCard::goOut) / 4);
    EXPECT_LT(card->surfaceRect().top(), PromptCard::topGap);
    clock.advance(Motion::duration(PromptCard::goOut));
    // No event loop runs here, so the pending deletion must be sent by hand before the pointer can
    // turn null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alive);

    // Under Reduce Motion it goes at once.
    motion->reduce = true;
    card = new PromptCard(prompt(LivePrompt::Kind::knock, u"Ola"_s, u"Plans"_s));
    alive = card;
    card->show();
    // The clock is not advanced from here on, so both coming in and leaving must finish without
    // any animation time.
    EXPECT_EQ(card->shown(), 1);
    card->leave();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alive);
}

} // namespace
} // namespace velto
