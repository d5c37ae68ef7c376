/*
 * Plays a host against one guest LiveSession and checks how the guest answers. ScriptedHost holds
 * the far end: its send and welcome push wire messages to the guest, host.heard keeps what the
 * guest sent back, and host.reported keeps what the session told its callbacks. Edits and carets
 * made on the guest reach host.heard once the link is drained, so a drain comes before those
 * checks. The cases follow a session from hello through welcome, editing and roles to its end,
 * which is final.
 */
#include "LiveSessionTestSupport.h"

#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;
using namespace Qt::StringLiterals;

namespace {

using W = WireMessage;
using State = LiveSession::State;

} // namespace

TEST(LiveSessionGuest, WelcomeMakesTheSessionLive)
{
    ScriptedHost host;
    host.drain();
    // The last field of the hello says the guest takes a long note in parts.
    EXPECT_EQ(
        host.heard.messages, QList<W>({W::Hello {person(u"gus"_s), LiveSession::protocolVersion, true}}));
    EXPECT_EQ(host.guest->state(), State::connecting());

    host.welcome(u"Hello"_s, 4);
    EXPECT_EQ(host.guest->state(), State::live());
    // Only live is listed: connecting is the state the session starts in, not a change it reports.
    EXPECT_EQ(host.reported.states, QList<State> {State::live()});
    EXPECT_EQ(host.reported.welcomes, 1);
    EXPECT_EQ(text(*host.guest), u"Hello"_s);
    EXPECT_EQ(host.guest->me().color, LiveSession::palette[1]);
    EXPECT_EQ(host.guest->me().role, PeerRole::editor);
    EXPECT_EQ(host.reported.peers, QList<QList<Peer>> {host.guest->peers()});
    EXPECT_EQ(host.guest->newLink(), host.invite) << "a guest has no link of its own to renew";

    // A second welcome replaces the text and the revision, not the state.
    host.welcome(u"Other"_s, 9);
    EXPECT_EQ(text(*host.guest), u"Other"_s);
    EXPECT_EQ(host.reported.states.size(), 1);
    EXPECT_EQ(host.reported.welcomes, 2);
    // The op sent for this edit carries the guest's revision as its base, which shows which
    // welcome counts.
    test::edit(*host.guest, insertAt(0, u"!"_s));
    host.drain();
    EXPECT_EQ(host.heard.last<W::Op>(), (W::Op {9, insertAt(0, u"!"_s)}));
}

// One op is in flight at a time. What is typed while it waits is composed into a single change,
// sent when the acknowledgement comes.
TEST(LiveSessionGuest, EditsWaitForTheAcknowledgementThenGoTogether)
{
    ScriptedHost host;
    host.welcome(u"ab"_s, 2);
    test::edit(*host.guest, insertAt(0, u"X"_s));
    test::edit(*host.guest, insertAt(1, u"Y"_s));
    test::edit(*host.guest, insertAt(2, u"Z"_s));
    host.drain();
    EXPECT_EQ(text(*host.guest), u"XYZab"_s);
    EXPECT_EQ(host.heard.all<W::Op>(), QList<W::Op>({{2, insertAt(0, u"X"_s)}}));

    host.send(W::Ack {});
    // The acknowledged op turned revision 2 into 3, so 3 is the new base. Y at 1 and Z at 2
    // compose to "YZ" at 1.
    EXPECT_EQ(host.heard.all<W::Op>().value(1), (W::Op {3, insertAt(1, u"YZ"_s)}));
    // Nothing is left to send, but the second op is unacknowledged, and that alone keeps the
    // session unsettled.
    EXPECT_FALSE(host.guest->isSettled());
    host.send(W::Ack {});
    EXPECT_TRUE(host.guest->isSettled());
    EXPECT_EQ(host.heard.all<W::Op>().size(), 2);
}

TEST(LiveSessionGuest, RemoteChangeGoesBeforeOwnPendingEdits)
{
    ScriptedHost host;
    host.welcome(u"ab"_s);
    test::edit(*host.guest, insertAt(1, u"F"_s));
    // Both inserts are at 1 in "ab". R goes ahead of the pending F, the order the host also gets
    // when it rebases F over a change it took earlier; any other choice would leave the two texts
    // different. R therefore needs no shift and is reported at 1.
    host.send(W::Remote {insertAt(1, u"R"_s), u"other"_s});
    EXPECT_EQ(text(*host.guest), u"aRFb"_s);
    EXPECT_EQ(host.reported.remotes, (QList<std::pair<Delta, QString>> {{insertAt(1, u"R"_s), u"other"_s}}));
}

TEST(LiveSessionGuest, CaretWaitsUntilEditsAreAcknowledged)
{
    ScriptedHost host;
    host.welcome(u"abc"_s);
    test::edit(*host.guest, insertAt(0, u"X"_s));
    // These positions count the unacknowledged X, which the host may not have yet. While they
    // wait, each caret replaces the one before, so only the third goes out.
    host.guest->sendCursor(1, 0);
    host.guest->sendCursor(2, 0);
    host.guest->sendCursor(3, 1);
    host.drain();
    EXPECT_TRUE(host.heard.all<W::Cursor>().isEmpty());

    host.send(W::Ack {});
    // Nothing is in flight any more: this acknowledgement must not send the caret a second time.
    host.send(W::Ack {});
    EXPECT_EQ(host.heard.all<W::Cursor>(), QList<W::Cursor>({{u"gus"_s, 3, 1}}));
    host.guest->sendCursor(4, 0);
    host.drain();
    EXPECT_EQ(host.heard.last<W::Cursor>(), (W::Cursor {u"gus"_s, 4, 0}));
}

TEST(LiveSessionGuest, RoleFollowsItsOwnEntryInTheList)
{
    ScriptedHost host;
    host.welcome();
    const Peer hana {u"host"_s, u"Hana"_s, LiveSession::palette[0], PeerRole::host};
    Peer me = host.guest->me();
    me.role = PeerRole::viewer;

    host.send(W::Peers {{hana, me}});
    // The same list again: the role has not changed and is reported once, but each list is
    // reported, making three with the welcome's.
    host.send(W::Peers {{hana, me}});
    EXPECT_EQ(host.reported.roles, QList<PeerRole> {PeerRole::viewer});
    EXPECT_EQ(host.reported.peers.size(), 3);

    // Missing from the list: its own role from the welcome.
    host.send(W::Peers {{hana}});
    EXPECT_EQ(host.reported.roles, QList<PeerRole>({PeerRole::viewer, PeerRole::editor}));

    // And editor when it has none.
    me.role.reset();
    host.channel->send(W::Welcome {me, {hana}, 0, Delta()});
    // Makes the role viewer first, so that the editor seen after the next list can only come from
    // the fallback.
    host.send(W::Peers {{hana, Peer {me.id, me.name, me.color, PeerRole::viewer}}});
    host.send(W::Peers {{hana}});
    EXPECT_EQ(host.guest->currentRole(), PeerRole::editor);
}

// The end reason depends on how far the session got: no byte from the host, a handshake without a
// welcome, or a welcome. Data that cannot be opened is a mismatch even in a live session.
TEST(LiveSessionGuest, LosingTheChannelEndsByWhenItWasLost)
{
    const struct {
        const char* name;
        std::function<void(ScriptedHost&)> lose;
        EndReason reason;
    } cases[] = {
        {"before any answer",
            [](ScriptedHost& h) {
                h.link.streams.fromHost->close();
                h.drain();
            },
            EndReason::notFound},
        {"after the handshake",
            [](ScriptedHost& h) {
                h.drain();
                h.channel->close();
                h.drain();
            },
            EndReason::mismatch},
        {"after the welcome",
            [](ScriptedHost& h) {
                h.welcome();
                h.channel->close();
                h.drain();
            },
            EndReason::lost},
        {"undecryptable after the welcome",
            [](ScriptedHost& h) {
                h.welcome();
                // The header 0x14 announces the 20 bytes that follow, so the frame is complete and
                // fails on opening, not on its length.
                h.link.toGuest(QByteArray::fromHex("00000014") + QByteArray(20, 'x'));
            },
            EndReason::mismatch},
    };
    for (const auto& c : cases) {
        ScriptedHost host;
        c.lose(host);
        EXPECT_EQ(host.guest->state(), State::ended(c.reason)) << c.name;
        EXPECT_EQ(host.reported.states.last(), State::ended(c.reason)) << c.name;
        EXPECT_TRUE(host.link.streams.fromGuest->isClosed()) << c.name;
    }
}

TEST(LiveSessionGuest, FarewellEndsTheSession)
{
    const W::Bye cases[] = {
        {EndReason::stopped, u"Hana"_s},
        {EndReason::version, std::nullopt},
        {EndReason::removed, u"Hana"_s},
    };
    for (const W::Bye& bye : cases) {
        ScriptedHost host;
        host.welcome(u"ab"_s);
        host.channel->send(bye);
        // Sent before the guest has read the farewell, so it arrives right behind it and must be
        // ignored.
        host.channel->send(W::Remote {insertAt(0, u"late"_s), u"host"_s});
        host.drain();
        const State ended = State::ended(bye.reason, bye.by);
        EXPECT_EQ(host.reported.states, QList<State>({State::live(), ended}));
        EXPECT_EQ(text(*host.guest), u"ab"_s);
        const qsizetype heard = host.heard.types().size();
        test::edit(*host.guest, insertAt(0, u"x"_s));
        // The stream's own end comes after the farewell and must not report a second ended state
        // over the first reason.
        host.guest->streamEnded();
        host.drain();
        EXPECT_EQ(host.reported.states.size(), 2);
        EXPECT_EQ(host.heard.types().size(), heard) << "edits after the end are not sent";
    }
}

TEST(LiveSessionGuest, CaretFromTheHostStaysWithinTheText)
{
    // The text has 3 units. The location is clamped first, then the length to what remains: 10
    // becomes 3 and leaves 0, while -2 becomes 0 and keeps its length of 2. With the largest
    // length at 2, one unit remains; adding the two numbers would overflow.
    const struct {
        qint64 location, length, wantLocation, wantLength;
    } cases[] = {
        {1, 1, 1, 1},
        {10, 5, 3, 0},
        {-2, 2, 0, 2},
        {2, std::numeric_limits<qint64>::max(), 2, 1},
        {1, -3, 1, 0},
    };
    ScriptedHost host;
    host.welcome(u"abc"_s);
    for (const auto& c : cases) {
        host.send(W::Cursor {u"other"_s, c.location, c.length});
        EXPECT_EQ(host.reported.cursors.last(), std::tuple(u"other"_s, c.wantLocation, c.wantLength))
            << c.location;
    }
}

TEST(LiveSessionGuest, NothingCountsBeforeTheWelcome)
{
    ScriptedHost host;
    host.drain();
    test::edit(*host.guest, insertAt(0, u"early"_s));
    host.guest->sendCursor(0, 0);
    host.send(W::Remote {insertAt(0, u"r"_s), u"host"_s});
    host.send(W::Ack {});
    EXPECT_EQ(text(*host.guest), u"early"_s) << "the remote change before the welcome is not applied";
    EXPECT_TRUE(host.reported.remotes.isEmpty());
    // The early edit and caret stay on the guest's side; only the hello went out.
    EXPECT_EQ(host.heard.types(), QStringList {u"hello"_s});

    host.welcome(u"ab"_s, 0);
    test::edit(*host.guest, insertAt(0, u"x"_s));
    host.drain();
    EXPECT_EQ(host.heard.last<W::Op>(), (W::Op {0, insertAt(0, u"x"_s)})) << "the early ack counted nothing";
}

// The host would let it go for it: a change larger than the host takes ends
// the session without being sent.
TEST(LiveSessionGuest, AChangeLargerThanTheHostTakesEndsTheSession)
{
    ScriptedHost host;
    host.welcome(u"ab"_s);
    // With "ab" this makes exactly maxNoteLength, which is still sent.
    test::edit(*host.guest, insertAt(0, QString(LiveBudget::maxNoteLength - 2, u'x')));
    host.drain();
    EXPECT_EQ(host.heard.all<W::Op>().size(), 1);
    // Without this the next edit would merely wait behind the first op, and a count of one would
    // prove nothing.
    host.send(W::Ack {});
    test::edit(*host.guest, insertAt(0, u"y"_s));
    host.drain();
    EXPECT_EQ(host.guest->state(), State::ended(EndReason::tooLarge));
    EXPECT_EQ(host.heard.all<W::Op>().size(), 1);
}

// A long note follows its welcome in parts: the guest stays connecting, its
// text untouched, until the last has come, and then holds them all in order;
// a host that sends more than any note may hold is not waited for.
TEST(LiveSessionGuest, ANoteInPartsIsTakenWhenTheLastArrives)
{
    ScriptedHost host;
    host.drain();
    Peer you = host.guest->me();
    you.role = PeerRole::editor;
    const QList<Peer> peers {Peer {u"host"_s, u"Hana"_s, LiveSession::palette[0], PeerRole::host}, you};
    const AttrMap bold {{u"b"_s, AttrValue::boolean(true)}};
    // The welcome itself carries the start of the text, and the final 2 is how many parts follow.
    host.send(W::Welcome {you, peers, 7, Delta().insert(u"Ti"_s), 2});
    host.send(W::Part {Delta().insert(u"tle\n"_s)});
    EXPECT_EQ(host.guest->state(), State::connecting());
    EXPECT_EQ(text(*host.guest), QString());
    // A change that comes between the parts is dropped: neither the text nor revision 7 below
    // shows it.
    host.send(W::Remote {insertAt(0, u"r"_s), u"host"_s});
    host.send(W::Part {Delta().insert(u"body "_s).insert(u"bold"_s, bold)});
    EXPECT_EQ(host.guest->state(), State::live());
    EXPECT_EQ(host.reported.welcomes, 1);
    EXPECT_EQ(contents(*host.guest), Delta().insert(u"Title\nbody "_s).insert(u"bold"_s, bold).toJson(false));
    host.send(W::Part {Delta().insert(u"late"_s)});
    EXPECT_EQ(text(*host.guest), u"Title\nbody bold"_s) << "a part after the last is nothing";
    test::edit(*host.guest, insertAt(0, u"x"_s));
    host.drain();
    EXPECT_EQ(host.heard.last<W::Op>(), (W::Op {7, insertAt(0, u"x"_s)}));

    ScriptedHost flooding;
    flooding.drain();
    flooding.send(W::Welcome {you, peers, 0, {}, 3});
    flooding.send(W::Part {Delta().insert(QString(LiveBudget::maxNoteLength / 2, u'x'))});
    EXPECT_EQ(flooding.guest->state(), State::connecting());
    // The two parts together pass maxNoteLength, so the session ends although a third was
    // promised.
    flooding.send(W::Part {Delta().insert(QString(LiveBudget::maxNoteLength / 2 + 1, u'x'))});
    EXPECT_EQ(flooding.guest->state(), State::ended(EndReason::tooLarge));
}

// Only a host takes guests: a stream handed to a guest's session is told so,
// sealed with the note's key, and closed.
TEST(LiveSessionGuest, AStreamHandedToAGuestsSessionIsToldThereIsNoHostHere)
{
    ScriptedHost host;
    Connection link;
    // The caller needs the note's key, since the refusal is sealed with it and could not be read
    // otherwise.
    Channel caller(link.streams.fromGuest, Channel::Role::guest, host.invite.key());
    Heard heard;
    listen(caller, heard);
    // The session answers on the stream it is given; the handle takes what the caller sends and
    // the news that it closed.
    const StreamHandle handle = host.guest->accept(link.streams.fromHost);
    link.toHost = handle.data;
    link.hostEnd = handle.closed;
    link.toGuest = [&caller](QByteArrayView data) { caller.receive(data); };
    link.guestEnd = [&caller] { caller.close(EndReason::lost); };
    caller.start();
    // Alternates moving bytes and running scheduled work until the link has nothing more to carry.
    while (link.step())
        host.scheduler.runPending();
    const QList<WireMessage> told {WireMessage::Bye {EndReason::notFound, std::nullopt}};
    EXPECT_EQ(heard.messages, told);
    EXPECT_TRUE(link.streams.fromHost->isClosed());
    // Turning the stranger away leaves the guest's own session as it was, still waiting for its
    // welcome.
    EXPECT_EQ(host.guest->state(), LiveSession::State::connecting());
}
