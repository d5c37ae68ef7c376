/*
 * Tests the client that keeps a guest's links to shared notes: dialling, time-outs, growing pauses
 * between tries, sessions and farewells. Rig stands in for the network and the clock: it stores
 * each dial until the test completes it and logs every report in one list, so that order can be
 * checked too. The usual path is add(), then answer() to complete a dial and attach a host
 * channel, then welcome() to bring the link online, with drain() moving bytes and queued work in
 * between. The last test joins the client to a real hub instead.
 */
#include "core/LiveClient.h"

#include "LiveSessionTestSupport.h"
#include "support/NoteTextEdits.h"

#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;
using namespace Qt::StringLiterals;

namespace {

using W = WireMessage;
using Link = LiveClient::LinkPtr;

// The guest's handshake nonce comes from here, so a test can work out the
// host's answer before the session exists.
QByteArray fixedRandom(qsizetype count)
{
    return QByteArray(count, '\x5a');
}

// What the client handed over for one dial, and the scheduler's time at that moment. The
// completion stays callable after its attempt was given up, which several tests use to deliver a
// stream too late.
struct Dialled {
    Invite invite;
    std::shared_ptr<StreamSink> sink;
    LiveClient::DialCompletion done;
    double at;
};

// The host end of a dialled stream, a bare channel the test speaks for.
struct FarEnd {
    // The callbacks set in answer() capture a plain pointer to this object, so it is kept on the
    // heap and must not move when more ends are added.
    Connection link;
    std::unique_ptr<Channel> channel;
    Heard heard;
    // Counts down the session id bytes, which a hub would read and the bare channel must not see.
    qsizetype preambleLeft = LiveHub::preambleBytes;
};

// A client whose dials wait for the test (or fail at once for unreachable
// invites), and everything it reported, dials included, in order.
class Rig {
public:
    // Reports become short words such as "offline lost" or "ended removed Hana"; a "-" stands
    // where nobody was named. A test that replaces one of these handlers loses its entries in the
    // log.
    Rig()
    {
        client.textFor = [](const Invite&) { return test::noteText(); };
        client.onChange = [this] { events.append(u"change"_s); };
        client.onOnline = [this](const Link& link) { events.append(u"online "_s + link->title()); };
        client.onOffline = [this](const Link&, EndReason reason) {
            events.append(u"offline "_s + EndReasons::toString(reason));
        };
        client.onEnded = [this](const Link&, EndReason reason, const std::optional<QString>& by) {
            events.append(u"ended "_s + EndReasons::toString(reason) + u' ' + by.value_or(u"-"_s));
        };
        client.onTurnedAway = [this](const Link&, EndReason reason) {
            events.append(u"turned away "_s + EndReasons::toString(reason));
        };
    }

    // Completes dial i with a stream and plays its host end.
    FarEnd& answer(std::size_t i)
    {
        // The index runs over the dials of every link in the order they were made. A retry
        // therefore has its own index, and answer(1) may well belong to the same link as
        // answer(0).
        ends.push_back(std::make_unique<FarEnd>());
        FarEnd* end = ends.back().get();
        const Invite& invite = dials.at(i).invite;
        end->channel
            = std::make_unique<Channel>(end->link.streams.fromHost, Channel::Role::host, invite.key());
        // Shares the rig's clock, so the channel's time stamps follow the manual time.
        end->channel->clock = [this] { return scheduler.now(); };
        listen(*end->channel, end->heard);
        end->channel->start();
        end->link.toHost = [end](QByteArrayView data) {
            // The id may arrive split over several chunks. With 3 bytes left to skip, a chunk of
            // 10 loses 3 and the channel gets 7; a chunk used up by the skip is not passed on at
            // all.
            const qsizetype skip = std::min(data.size(), end->preambleLeft);
            end->preambleLeft -= skip;
            if (data.size() > skip)
                end->channel->receive(data.sliced(skip));
        };
        end->link.hostEnd = [end] { end->channel->close(EndReason::lost); };
        // Copied out of the record so that the callbacks hold the sink themselves, whatever later
        // happens to the list of dials.
        const std::shared_ptr<StreamSink> sink = dials.at(i).sink;
        end->link.toGuest = [sink](QByteArrayView data) { sink->data(data); };
        end->link.guestEnd = [sink] { sink->closed(); };
        // Comes after the wiring, so the guest's first bytes find a way to the host. The
        // completion does its work from the scheduler's queue, hence the drain that follows.
        dials.at(i).done(end->link.streams.fromGuest);
        drain();
        return *end;
    }

    // The guest is listed before the host, so a client that took the first participant for the
    // owner would show the wrong name. The first line of the text becomes the link's title.
    void welcome(FarEnd& end, const QString& text = u"Groceries\nmilk"_s)
    {
        Peer you = person(u"gus"_s);
        you.role = PeerRole::editor;
        const Peer host {u"host"_s, u"Hana"_s, LiveSession::palette[0], PeerRole::host};
        end.channel->send(W::Welcome {you, {you, host}, 0, Delta().insert(text)});
        drain();
    }

    // Repeats until a full pass moves no bytes, since a delivery can queue work and that work can
    // write again. The clock stays where it is, so retries due later do not fire here.
    void drain()
    {
        bool moved = true;
        while (moved) {
            scheduler.runPending();
            moved = false;
            for (const auto& end : ends)
                moved = end->link.step() || moved;
        }
    }

    // Picks one link's dials out of the common list by their invite, which gives its retry times
    // even when several links are dialling.
    QList<double> dialTimes(const Link& link) const
    {
        QList<double> times;
        for (const Dialled& dial : dials) {
            if (dial.invite == link->invite())
                times.append(dial.at);
        }
        return times;
    }

    // The client uses this and the next three members, so they come before it. Members are
    // destroyed in reverse order, which keeps them alive for as long as the client is.
    ManualScheduler scheduler;
    QSet<QString> unreachable;
    std::vector<Dialled> dials;
    QStringList events;
    LiveClient client {scheduler, [] { return person(u"gus"_s); },
        [this](const Invite& invite, std::shared_ptr<StreamSink> sink, LiveClient::DialCompletion done) {
            // Logs and stores the dial before it may fail. For an unreachable invite the
            // completion is called while the client is still inside its own dial call, which a
            // real dial might do as well.
            events.append(u"dial"_s);
            dials.push_back({invite, sink, done, scheduler.now()});
            if (unreachable.contains(invite.code()))
                done(nullptr);
        },
        fixedRandom};
    std::vector<std::unique_ptr<FarEnd>> ends;
};

const QString noTitle;

} // namespace

TEST(StreamSink, HoldsWhatArrivesBeforeItsReceiverIsSet)
{
    // Without receivers the sink keeps the chunks apart and in order, and remembers that the
    // stream has ended. Setting the receivers does not replay anything, so "ab" and "c" stay in
    // pending and only "d" reaches the handler.
    StreamSink sink;
    sink.data("ab");
    sink.data("c");
    sink.closed();
    EXPECT_EQ(sink.pending, QList<QByteArray>({"ab", "c"}));
    EXPECT_TRUE(sink.closedEarly);

    QList<QByteArray> received;
    int closes = 0;
    sink.onData = [&](QByteArrayView chunk) { received.append(chunk.toByteArray()); };
    sink.onClosed = [&] { ++closes; };
    sink.data("d");
    sink.closed();
    EXPECT_EQ(received, QList<QByteArray> {"d"});
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(sink.pending.size(), 2) << "replaying what came early is the owner's part";
}

TEST(LiveClient, AddingAJoinedInviteAgainReturnsItsLinkUntouched)
{
    // The second add() hands back the existing link, ignores the new owner and title, and neither
    // reports nor dials. That is why the log shows two pairs of "change" and "dial" for three
    // calls.
    Rig rig;
    const Invite invite = liveInvite();
    const Link first = rig.client.add(invite, u"Hana"_s, u"Groceries"_s);
    const Link again = rig.client.add(invite, u"Other"_s, u"Other"_s);
    const Link other = rig.client.add(liveInvite(0x21), std::nullopt, noTitle);

    EXPECT_EQ(again, first);
    EXPECT_EQ(first->ownerName(), u"Hana"_s);
    EXPECT_EQ(first->title(), u"Groceries"_s);
    EXPECT_EQ(rig.client.links(), QList<Link>({first, other}));
    EXPECT_EQ(rig.events, QStringList({u"change"_s, u"dial"_s, u"change"_s, u"dial"_s}));
    EXPECT_EQ(first->id(), invite.code().toLower());
    EXPECT_EQ(rig.client.link(invite.code()), first);
    EXPECT_EQ(rig.client.link(u"nope"_s), nullptr);
}

TEST(LiveClient, FailedDialsRetryWithDoublingPausesUpToAMinute)
{
    Rig rig;
    rig.unreachable.insert(liveInvite().code());
    const Link link = rig.client.add(liveInvite(), std::nullopt, noTitle);
    rig.scheduler.advance(200);

    // Waits of 2, 4, 8, 16, 32, 60 and 60 s, each after the failure was reported.
    EXPECT_EQ(rig.dialTimes(link), QList<double>({0, 2, 6, 14, 30, 62, 122, 182}));
    // Adding reports a change before the first dial, and each failure reports another. A retry
    // itself adds no change, so the two words alternate.
    EXPECT_EQ(rig.events.mid(0, 7),
        QStringList({u"change"_s, u"dial"_s, u"change"_s, u"dial"_s, u"change"_s, u"dial"_s, u"change"_s}));
    // The pause after 62 s is 60 and not 64, where the limit takes over. The next dial would be
    // due at 242 s, beyond the 200 s of this run, which leaves eight.
    EXPECT_EQ(link->attempts(), 8);
    EXPECT_FALSE(link->isConnecting());
    EXPECT_EQ(link->status(), LiveClient::Status::waiting);
}

TEST(LiveClient, DialCompletingAfterItsTimeOutIsClosedAndChangesNothing)
{
    Rig rig;
    const Link link = rig.client.add(liveInvite(), std::nullopt, noTitle);
    // A dial may take 15 s, so just before that the link is still connecting and nothing has been
    // reported.
    rig.scheduler.advance(14.9);
    EXPECT_TRUE(link->isConnecting());
    EXPECT_EQ(rig.events, QStringList({u"change"_s, u"dial"_s}));

    rig.scheduler.advance(0.1);
    EXPECT_FALSE(link->isConnecting());
    EXPECT_EQ(link->attempts(), 1);
    EXPECT_EQ(rig.events.size(), 3);

    rig.scheduler.advance(1);
    auto late = std::make_shared<MemoryStream>();
    // The attempt was given up at 15 s, so its completion at 16 s no longer belongs to the link.
    // The stream has to be closed all the same, or it would stay open with no one using it.
    rig.dials[0].done(late);
    rig.scheduler.runPending();
    EXPECT_TRUE(late->isClosed());
    EXPECT_EQ(link->session(), nullptr);
    EXPECT_FALSE(link->isConnecting());
    EXPECT_EQ(rig.events.size(), 3);

    // The retry the time-out scheduled stands.
    rig.scheduler.advance(1);
    // The time-out at 15 s plus the first pause of 2 s gives 17.
    EXPECT_EQ(rig.dialTimes(link), QList<double>({0, 17}));
}

TEST(LiveClient, DialCompletingInTimeCancelsItsTimeOut)
{
    Rig rig;
    const Link link = rig.client.add(liveInvite(), std::nullopt, noTitle);
    rig.scheduler.advance(1);
    rig.answer(0);
    EXPECT_NE(link->session(), nullptr);
    EXPECT_EQ(rig.events, QStringList({u"change"_s, u"dial"_s, u"change"_s}));

    // The clock now stands at 15.5 s, past the point where the dial would have timed out. The link
    // still counts as connecting because a stream without a welcome does not bring it online.
    rig.scheduler.advance(14.5);
    EXPECT_TRUE(link->isConnecting());
    EXPECT_EQ(link->attempts(), 0);
    EXPECT_EQ(rig.dials.size(), 1u);
}

TEST(LiveClient, WelcomeBringsTheLinkOnlineWithTheHostsNameAndTheNotesTitle)
{
    Rig rig;
    const Link link = rig.client.add(liveInvite(), u"Someone"_s, u"Old title"_s);
    // Fails the first dial so that the link carries one failed attempt into the second.
    rig.dials[0].done(nullptr);
    rig.scheduler.advance(2);
    FarEnd& host = rig.answer(1);
    EXPECT_EQ(link->status(), LiveClient::Status::waiting);
    EXPECT_TRUE(link->isConnecting());
    // A new stream alone does not clear the count of failures; the welcome below does. A host that
    // accepts and then drops the guest thus keeps the pauses growing.
    EXPECT_EQ(link->attempts(), 1);
    ASSERT_NE(link->session(), nullptr);
    EXPECT_EQ(link->session()->state(), LiveSession::State::connecting());
    EXPECT_EQ(host.heard.types(), QStringList {u"hello"_s});

    rig.events.clear();
    rig.welcome(host);
    EXPECT_EQ(link->status(), LiveClient::Status::online);
    EXPECT_FALSE(link->isConnecting());
    EXPECT_EQ(link->attempts(), 0);
    EXPECT_EQ(link->ownerName(), u"Hana"_s) << "the participant whose role is host, wherever it stands";
    EXPECT_EQ(link->title(), u"Groceries"_s);
    EXPECT_EQ(rig.events, QStringList({u"change"_s, u"online Groceries"_s}));
}

TEST(LiveClient, BytesThatArriveBeforeTheSessionReachItInOrder)
{
    Rig rig;
    const Invite invite = liveInvite();
    const Link link = rig.client.add(invite, std::nullopt, noTitle);

    // The host's answer to this guest's handshake, worked out in advance:
    // the guest's nonce is fixed, so its session will say the same hello.
    auto rehearsed = std::make_shared<MemoryStream>();
    // Same key, session id and random source as the client's session will have, hence the same
    // hello, byte for byte.
    Channel guest(rehearsed, Channel::Role::guest, invite.key(), invite.sessionID().toUtf8(), fixedRandom);
    guest.start();
    auto answered = std::make_shared<MemoryStream>();
    Channel host(answered, Channel::Role::host, invite.key());
    host.start();
    // This channel expects the hello alone, so the session id in front is cut off.
    host.receive(rehearsed->take().sliced(LiveHub::preambleBytes));
    ASSERT_TRUE(host.isReady());
    Peer you = person(u"gus"_s);
    you.role = PeerRole::editor;
    host.send(W::Welcome {you, {you}, 0, Delta().insert(u"Early\n"_s)});
    const QByteArray early = answered->take();

    const std::shared_ptr<StreamSink> sink = rig.dials[0].sink;
    // The split at 20 falls inside the host's 36-byte hello, so the session must take up both
    // chunks in their order before it can read anything.
    sink->data(early.first(20));
    sink->data(early.sliced(20));
    // The client gets a fresh stream to write to. Nobody reads it, because the host's whole answer
    // already lies in the sink.
    rig.dials[0].done(std::make_shared<MemoryStream>());
    EXPECT_EQ(link->session(), nullptr) << "the completion waits for the main queue";
    rig.scheduler.runPending();
    EXPECT_TRUE(sink->pending.isEmpty());
    EXPECT_EQ(link->status(), LiveClient::Status::online);
    EXPECT_EQ(link->title(), u"Early"_s);
    // The third entry comes with the new session, the fourth with the welcome that was waiting,
    // and both happen in the same run of the queue.
    EXPECT_EQ(rig.events, QStringList({u"change"_s, u"dial"_s, u"change"_s, u"change"_s, u"online Early"_s}));
}

TEST(LiveClient, StreamThatEndedBeforeTheSessionEndsItAndRetries)
{
    Rig rig;
    const Link link = rig.client.add(liveInvite(), std::nullopt, noTitle);
    // The end arrives before the client has a session to tell, so the sink has to remember it. The
    // session is then made and ended at once, which accounts for the two changes after the dial.
    rig.dials[0].sink->closed();
    auto stream = std::make_shared<MemoryStream>();
    rig.dials[0].done(stream);
    rig.scheduler.runPending();

    // Ended before any welcome: no offline report.
    EXPECT_EQ(rig.events, QStringList({u"change"_s, u"dial"_s, u"change"_s, u"change"_s}));
    EXPECT_TRUE(stream->isClosed());
    EXPECT_EQ(link->session(), nullptr);
    EXPECT_FALSE(link->isConnecting());
    EXPECT_EQ(link->attempts(), 1);
    rig.scheduler.advance(2);
    EXPECT_EQ(rig.dialTimes(link), QList<double>({0, 2}));
}

// A host with no place for the guest says so before any welcome: the user
// can be told why, and the link tries again later; a stream that merely
// ends before its welcome tells nothing.
TEST(LiveClient, AHostThatTurnsTheGuestAwayBeforeItsWelcomeSaysWhy)
{
    const struct {
        const char* name;
        // Without a value the host closes its channel with no farewell, and the link reports just
        // the change.
        std::optional<EndReason> farewell;
        QString told;
    } cases[] = {
        {"the note is full", EndReason::full, u"turned away full"_s},
        {"held off for what it sent", EndReason::outOfStep, u"turned away outOfStep"_s},
        {"the stream ends", std::nullopt, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        const Link link = rig.client.add(liveInvite(), std::nullopt, noTitle);
        FarEnd& host = rig.answer(0);
        rig.events.clear();
        if (c.farewell)
            host.channel->sendAndClose(W::Bye {*c.farewell, std::nullopt});
        else
            host.channel->close();
        rig.drain();
        EXPECT_EQ(
            rig.events, c.told.isEmpty() ? QStringList {u"change"_s} : QStringList({u"change"_s, c.told}));
        // Being turned away does not remove the link: it stays listed, and its next dial comes
        // after the usual first pause of 2 s.
        EXPECT_EQ(rig.client.links(), QList<Link> {link});
        rig.scheduler.advance(2);
        EXPECT_EQ(rig.dials.size(), 2u) << "it tries again";
    }
}

TEST(LiveClient, HostsStopRemovalLeavingAndTooLargeEndTheLinkOtherReasonsRetry)
{
    // Runs through every reason there is, so a newly added one is covered at once and is expected
    // to lead to a retry unless it is named in "final" below.
    for (const EndReason reason : EndReasons::allCases()) {
        const QString name = EndReasons::toString(reason);
        SCOPED_TRACE(name.toStdString());
        Rig rig;
        const Link link = rig.client.add(liveInvite(), std::nullopt, noTitle);
        FarEnd& host = rig.answer(0);
        rig.welcome(host);
        rig.events.clear();
        host.channel->sendAndClose(W::Bye {reason, u"Hana"_s});
        rig.drain();
        EXPECT_EQ(link->session(), nullptr);
        EXPECT_EQ(link->status(), LiveClient::Status::waiting);
        EXPECT_FALSE(link->isConnecting());

        // These reasons end the link for good: it is removed, and the report names who caused it.
        // For the others the link stays and goes offline until its next dial.
        const bool final = reason == EndReason::stopped || reason == EndReason::left
            || reason == EndReason::removed || reason == EndReason::tooLarge;
        if (final) {
            EXPECT_EQ(rig.events, QStringList({u"change"_s, u"ended "_s + name + u" Hana"_s}));
            EXPECT_TRUE(rig.client.links().isEmpty());
            // Twice the longest pause, so a retry left behind would have fired by now.
            rig.scheduler.advance(120);
            EXPECT_EQ(rig.dials.size(), 1u);
        } else {
            EXPECT_EQ(rig.events, QStringList({u"change"_s, u"offline "_s + name}));
            EXPECT_EQ(rig.client.links(), QList<Link> {link});
            // Stops just short of the 2 s pause, so a retry that came too early would show.
            rig.scheduler.advance(1.9);
            EXPECT_EQ(rig.dials.size(), 1u);
            rig.scheduler.advance(0.1);
            EXPECT_EQ(rig.dialTimes(link), QList<double>({0, 2}));
        }
    }
}

TEST(LiveClient, RetryNowFromTheOfflineReportDialsAtOnce)
{
    Rig rig;
    const Link link = rig.client.add(liveInvite(), std::nullopt, noTitle);
    FarEnd& host = rig.answer(0);
    rig.welcome(host);
    // Calls back into the client while it is still handling the lost session. The link must
    // already be in its waiting state by then, or retryNow() would pass it over.
    rig.client.onOffline = [&](const Link&, EndReason) { rig.client.retryNow(); };
    host.channel->sendAndClose(W::Bye {EndReason::lost, std::nullopt});
    rig.drain();
    // Both dials carry time 0 because the clock has not moved; the second did not wait for the 2 s
    // pause.
    ASSERT_EQ(rig.dialTimes(link), QList<double>({0, 0}));

    // The dial it started is the link's own, not one a later retry disowns.
    rig.answer(1);
    EXPECT_NE(link->session(), nullptr);
    EXPECT_FALSE(rig.ends.back()->link.streams.fromGuest->isClosed());
}

TEST(LiveClient, RetryNowRestartsWaitingLinksAndLeavesDialsInFlight)
{
    Rig rig;
    rig.unreachable.insert(liveInvite().code());
    const Link waiting = rig.client.add(liveInvite(), std::nullopt, noTitle);
    // Failures at 0, 2, 6, 14 and 30 s have been followed by pauses of 2, 4, 8 and 16 s, and the
    // next dial is due at 62 s.
    rig.scheduler.advance(30);
    ASSERT_EQ(rig.dialTimes(waiting), QList<double>({0, 2, 6, 14, 30}));
    // Now waiting 32 s; the other link's dial is in flight.
    const Link dialling = rig.client.add(liveInvite(0x21), std::nullopt, noTitle);
    // An unchanged generation shows that the running dial was kept and not replaced by a new one.
    const quint64 dialGeneration = dialling->generation();

    rig.client.retryNow();
    EXPECT_EQ(rig.dialTimes(dialling).size(), 1);
    EXPECT_EQ(dialling->generation(), dialGeneration);
    EXPECT_TRUE(dialling->isConnecting());

    // The restarted link counts its failures afresh, and the retry that was
    // due at 62 s does nothing.
    rig.scheduler.advance(40);
    // The second 30 is the dial made by retryNow(). It fails too, and pauses of 2, 4, 8 and 16 s
    // lead to 32, 36, 44 and 60. The clock ends at 70 s, so a leftover retry at 62 would appear in
    // this list.
    EXPECT_EQ(rig.dialTimes(waiting), QList<double>({0, 2, 6, 14, 30, 30, 32, 36, 44, 60}));
}

TEST(LiveClient, LeavingDuringADialDropsTheLinkAndClosesTheLateStream)
{
    Rig rig;
    const Invite invite = liveInvite();
    const Link link = rig.client.add(invite, std::nullopt, noTitle);
    // The dial cannot be called back, so the client has to recognise its late completion as
    // belonging to no link and close the stream.
    rig.client.leave(invite.code());
    EXPECT_TRUE(rig.client.links().isEmpty());
    EXPECT_EQ(rig.events, QStringList({u"change"_s, u"dial"_s, u"change"_s}));

    auto late = std::make_shared<MemoryStream>();
    rig.dials[0].done(late);
    // Long enough to cover the dial's time-out and the longest pause, so neither may still act on
    // the link that was left.
    rig.scheduler.advance(120);
    EXPECT_TRUE(late->isClosed());
    EXPECT_EQ(link->session(), nullptr);
    EXPECT_EQ(rig.dials.size(), 1u);
    EXPECT_EQ(rig.events.size(), 3);
}

TEST(LiveClient, LeavingAnOnlineLinkSaysGoodbyeAndReportsNoEnd)
{
    Rig rig;
    const Invite invite = liveInvite();
    const Link link = rig.client.add(invite, std::nullopt, noTitle);
    FarEnd& host = rig.answer(0);
    rig.welcome(host);
    rig.events.clear();

    rig.client.leave(invite.code());
    // The session outlives the link until its goodbye is out, and only then
    // closes the stream: a close may drop what is still unwritten.
    rig.scheduler.runPending();
    EXPECT_FALSE(host.link.streams.fromGuest->isClosed());
    rig.drain();
    // The user asked for this end, so the list change is reported but neither "ended" nor
    // "offline".
    EXPECT_EQ(rig.events, QStringList {u"change"_s});
    EXPECT_EQ(host.heard.last<W::Bye>(), (W::Bye {EndReason::left, std::nullopt}));
    EXPECT_TRUE(host.link.streams.fromGuest->isClosed());
    EXPECT_TRUE(rig.client.links().isEmpty());
    rig.scheduler.advance(120);
    EXPECT_EQ(rig.dials.size(), 1u);
}

TEST(LiveClient, DisconnectAllDropsEveryConnectionUntilRetryNow)
{
    Rig rig;
    const Link online = rig.client.add(liveInvite(), std::nullopt, noTitle);
    FarEnd& host = rig.answer(0);
    rig.welcome(host);
    const Link dialling = rig.client.add(liveInvite(0x21), std::nullopt, noTitle);
    rig.events.clear();

    // The links stay listed but idle: no pause is started, and nothing is reported, not even a
    // change. The online one still says goodbye to its host.
    rig.client.disconnectAll();
    rig.drain();
    EXPECT_TRUE(rig.events.isEmpty());
    for (const Link& link : {online, dialling}) {
        EXPECT_EQ(link->status(), LiveClient::Status::waiting);
        EXPECT_FALSE(link->isConnecting());
        EXPECT_EQ(link->session(), nullptr);
    }
    EXPECT_EQ(host.heard.last<W::Bye>(), (W::Bye {EndReason::left, std::nullopt}));
    EXPECT_TRUE(host.link.streams.fromGuest->isClosed());

    // The dial that was in flight completes late, and its time-out comes due.
    auto late = std::make_shared<MemoryStream>();
    rig.dials[1].done(late);
    // Passes the 15 s time-out of the dial that was in flight, and also the 2 s after which an
    // ordinary failure would have led to a retry.
    rig.scheduler.advance(20);
    EXPECT_TRUE(late->isClosed());
    EXPECT_TRUE(rig.events.isEmpty());

    rig.client.retryNow();
    EXPECT_EQ(rig.events, QStringList({u"dial"_s, u"dial"_s}));
    EXPECT_TRUE(online->isConnecting());
    EXPECT_TRUE(dialling->isConnecting());
}

TEST(LiveClient, CompletionAfterTheClientIsGoneClosesItsStream)
{
    // Declared outside the block so that the scheduler outlives the client, with work the client
    // queued possibly still in it.
    ManualScheduler scheduler;
    LiveClient::DialCompletion done;
    {
        LiveClient client(
            scheduler, [] { return person(u"gus"_s); },
            [&](const Invite&, std::shared_ptr<StreamSink>, LiveClient::DialCompletion completion) {
                done = std::move(completion);
            });
        client.textFor = [](const Invite&) { return test::noteText(); };
        client.add(liveInvite(), std::nullopt, noTitle);
    }
    auto late = std::make_shared<MemoryStream>();
    // The completion has to notice that its client no longer exists and still close the stream it
    // was given. Advancing past 15 s then also brings the time-out due without a client.
    done(late);
    scheduler.advance(20);
    EXPECT_TRUE(late->isClosed());
}

TEST(LiveClient, FollowsARealHostThroughALostConnectionUntilRemoved)
{
    LiveNet net(u"Groceries\nmilk"_s);
    // Owns the connections, while net.connections holds plain pointers to them for drain(). They
    // live on the heap, so the pointers stay good when this vector grows.
    std::vector<std::unique_ptr<Connection>> connections;
    QStringList events;
    LiveClient client(
        net.scheduler, [] { return person(u"gus"_s); },
        [&](const Invite&, std::shared_ptr<StreamSink> sink, LiveClient::DialCompletion done) {
            auto connection = std::make_unique<Connection>();
            // Shared because both callbacks need the same handle, and it must last as long as
            // either of them.
            const auto handle = std::make_shared<StreamHandle>(net.hub.accept(connection->streams.fromHost));
            connection->toHost = [handle](QByteArrayView data) { handle->data(data); };
            connection->hostEnd = [handle] { handle->closed(); };
            connection->toGuest = [sink](QByteArrayView data) { sink->data(data); };
            connection->guestEnd = [sink] { sink->closed(); };
            net.connections.push_back(connection.get());
            // The connection is wired and known to the net before the client learns of its stream.
            // Moving the owner into the vector afterwards leaves the object at its address.
            done(connection->streams.fromGuest);
            connections.push_back(std::move(connection));
        });
    client.textFor = [](const Invite&) { return test::noteText(); };
    client.onOnline = [&](const Link& link) { events.append(u"online "_s + link->title()); };
    client.onOffline
        = [&](const Link&, EndReason reason) { events.append(u"offline "_s + EndReasons::toString(reason)); };
    client.onEnded = [&](const Link&, EndReason reason, const std::optional<QString>& by) {
        events.append(u"ended "_s + EndReasons::toString(reason) + u' ' + by.value_or(u"-"_s));
    };

    const Link link = client.add(net.host->invite(), std::nullopt, noTitle);
    net.scheduler.runPending();
    net.drain();
    EXPECT_EQ(link->status(), LiveClient::Status::online);
    EXPECT_EQ(link->ownerName(), u"Hana"_s);
    EXPECT_EQ(ids(net.host->peers()), QStringList({u"host"_s, u"gus"_s}));

    // Closes the host's side of the stream with no farewell, which the client takes as a lost
    // connection and follows with a retry.
    connections[0]->streams.fromHost->close();
    net.drain();
    EXPECT_EQ(link->status(), LiveClient::Status::waiting);
    net.scheduler.advance(2);
    net.drain();
    EXPECT_EQ(link->status(), LiveClient::Status::online);
    EXPECT_EQ(connections.size(), 2u);

    // This time the host says why, so the link ends for good. The 120 s at the end show that no
    // third connection is made.
    net.host->remove(u"gus"_s);
    net.drain();
    EXPECT_EQ(events,
        QStringList(
            {u"online Groceries"_s, u"offline lost"_s, u"online Groceries"_s, u"ended removed Hana"_s}));
    EXPECT_TRUE(client.links().isEmpty());
    net.scheduler.advance(120);
    EXPECT_EQ(connections.size(), 2u);
}
