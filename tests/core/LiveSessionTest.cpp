#include "LiveSessionTestSupport.h"

#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;
using namespace Qt::StringLiterals;

namespace {

using State = LiveSession::State;

const AttrMap bold {{u"b"_s, AttrValue::boolean(true)}};

void expectAllAgree(const LiveNet& net, const QString& expected)
{
    EXPECT_EQ(text(*net.host), expected);
    for (const auto& guest : net.guests) {
        if (guest->session->state() != State::live())
            continue;
        EXPECT_EQ(contents(*guest->session), contents(*net.host)) << guest->session->me().id.toStdString();
        EXPECT_TRUE(guest->session->isSettled()) << guest->session->me().id.toStdString();
    }
}

} // namespace

// Everyone types before hearing from anyone else; once the network drains
// every mirror holds the same text, in the order the host applied the changes.
TEST(LiveSession, ConcurrentTypingConverges)
{
    LiveNet net(u"Hello world"_s);
    for (const char* id : {"ann", "bob", "cy"})
        net.join(person(QString::fromLatin1(id)));
    net.drain();
    LiveSession& ann = *net.guests[0]->session;
    LiveSession& bob = *net.guests[1]->session;
    LiveSession& cy = *net.guests[2]->session;

    // Same place: the host's own edit, then the ops in the order they arrive.
    net.host->localChange(insertAt(5, u"H"_s));
    ann.localChange(insertAt(5, u"A"_s));
    bob.localChange(insertAt(5, u"B"_s));
    cy.localChange(insertAt(5, u"C"_s));
    net.drain();
    expectAllAgree(net, u"HelloHABC world"_s);

    // Different places, with more edits queued behind the ones in flight.
    ann.localChange(insertAt(0, u"1"_s));
    ann.localChange(insertAt(1, u"2"_s));
    bob.localChange(Delta().retain(9).remove(6));
    cy.localChange(Delta().retain(5).retain(4, bold));
    cy.localChange(insertAt(15, u"!"_s, bold));
    net.host->localChange(Delta().remove(1).insert(u"J"_s));
    net.drain();
    // The host's J went in at 0 before ann's 12 arrived for the same place.
    expectAllAgree(net, u"J12elloHABC!"_s);
    EXPECT_EQ(contents(*net.host), Delta().insert(u"J12ello"_s).insert(u"HABC!"_s, bold).toJson(false));
}

// A guest that learns of its demotion late still had its edits in flight
// taken; once the grace is over an edit ends its session and nobody else's.
TEST(LiveSession, ViewerEditWithinAndAfterTheGrace)
{
    LiveNet net(u"ab"_s);
    LiveNet::Guest& ann = net.join(person(u"ann"_s));
    LiveNet::Guest& bob = net.join(person(u"bob"_s));
    net.drain();

    ann.session->localChange(insertAt(1, u"x"_s));
    net.host->setRole(u"ann"_s, PeerRole::viewer);
    net.scheduler.advance(2);
    net.drain();
    expectAllAgree(net, u"axb"_s);
    EXPECT_EQ(ann.reported.roles, QList<PeerRole> {PeerRole::viewer});

    net.scheduler.advance(2);
    ann.session->localChange(insertAt(0, u"late"_s));
    net.drain();
    EXPECT_EQ(ann.session->state(), State::ended(EndReason::viewOnly, u"Hana"_s));
    expectAllAgree(net, u"axb"_s);
    EXPECT_EQ(ids(bob.session->peers()), QStringList({u"host"_s, u"bob"_s}));
}

// The guest's first link went quiet without closing; it dials again with the
// same id and carries on, and the old link's end, when it comes, changes nothing.
TEST(LiveSession, GuestReconnectsWhileItsOldChannelIsOpen)
{
    LiveNet net(u"ab"_s);
    LiveNet::Guest& first = net.join(person(u"ann"_s));
    LiveNet::Guest& bob = net.join(person(u"bob"_s));
    net.drain();
    // Cut off: from now on nothing moves on the first link.
    net.connections.erase(net.connections.begin());

    LiveNet::Guest& second = net.join(person(u"ann"_s));
    net.drain();
    EXPECT_EQ(second.session->state(), State::live());
    EXPECT_EQ(ids(net.host->peers()), QStringList({u"host"_s, u"bob"_s, u"ann"_s}));
    EXPECT_EQ(bob.session->peers(), net.host->peers());

    first.link.stepToHost();
    first.link.streams.fromGuest->close();
    while (first.link.step())
        net.scheduler.runPending();
    net.drain();
    EXPECT_EQ(ids(net.host->peers()), QStringList({u"host"_s, u"bob"_s, u"ann"_s}));

    second.session->localChange(insertAt(2, u"!"_s));
    bob.session->localChange(insertAt(0, u"?"_s));
    net.drain();
    expectAllAgree(net, u"?ab!"_s);
    EXPECT_EQ(first.session->state(), State::ended(EndReason::lost));
}

// A latecomer gets the text as it stands, edits in flight elsewhere included
// once they are applied, and then takes part like everyone else.
TEST(LiveSession, LatecomerJoinsTheCurrentText)
{
    LiveNet net(u"ab"_s);
    LiveNet::Guest& ann = net.join(person(u"ann"_s));
    net.drain();
    ann.session->localChange(insertAt(2, u"c"_s));
    LiveNet::Guest& late = net.join(person(u"late"_s));
    net.drain();
    EXPECT_EQ(text(*late.session), u"abc"_s);
    late.session->localChange(insertAt(0, u">"_s));
    ann.session->localChange(insertAt(3, u"d"_s));
    net.drain();
    expectAllAgree(net, u">abcd"_s);
}
