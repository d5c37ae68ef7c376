#include "LiveSessionTestSupport.h"

#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;
using namespace Qt::StringLiterals;

namespace {

using W = WireMessage;
using State = LiveSession::State;
constexpr double tick = LiveSession::tickInterval;

} // namespace

// Nothing heard for more than 15 s ends a guest at the next tick: lost once
// welcomed, not found before.
TEST(LiveSessionClock, SilentHostEndsTheGuest)
{
    for (const bool welcomed : {true, false}) {
        ScriptedHost host;
        if (welcomed)
            host.welcome();
        else
            host.drain();
        for (int i = 1; i <= 7; ++i) {
            host.scheduler.advance(tick);
            host.drain();
            EXPECT_EQ(host.guest->state().isActive(), i < 7) << "at " << host.scheduler.now();
        }
        const State ended = State::ended(welcomed ? EndReason::lost : EndReason::notFound);
        EXPECT_EQ(host.reported.states.last(), ended);
        EXPECT_EQ(host.reported.states.count(ended), 1);
        EXPECT_TRUE(host.link.isClosed());
    }
}

TEST(LiveSessionClock, GuestPingsAfterFiveSecondsWithoutSending)
{
    ScriptedHost host;
    host.welcome();
    QList<double> pings;
    const auto wait = [&](double seconds) {
        host.scheduler.advance(seconds);
        // The host keeps talking, so only the guest's own sends count.
        host.channel->send(W::Ping {});
        const qsizetype before = host.heard.all<W::Ping>().size();
        host.drain();
        if (host.heard.all<W::Ping>().size() > before)
            pings.append(host.scheduler.now());
    };
    wait(tick);
    wait(tick);
    wait(0.1);
    host.guest->sendCursor(0, 0);
    // 4.9 s after that send at the next tick, 7.4 s at the one after.
    for (int i = 0; i < 5; ++i)
        wait(i == 0 ? tick - 0.1 : tick);
    EXPECT_EQ(pings, QList<double>({5, 12.5, 17.5}));
    EXPECT_EQ(host.guest->state(), State::live());
}

// A joined guest silent past the limit is dropped at the 17.5 s tick and the
// others hear of it; a stream that holds the key but never said hello is
// closed the same way but never pinged. The host itself stays live.
TEST(LiveSessionClock, HostDropsSilentLinksAndPingsJoinedOnes)
{
    LiveNet net;
    LiveNet::RawGuest& silent = net.hello(person(u"s"_s));
    LiveNet::RawGuest& talker = net.hello(person(u"t"_s));
    LiveNet::RawGuest& lurker = net.connect();
    net.drain();
    lurker.send(W::Ping {});
    net.drain();
    for (int i = 1; i <= 7; ++i) {
        net.scheduler.advance(tick);
        talker.send(W::Ping {});
        net.drain();
        const bool pinged = i >= 2;
        EXPECT_EQ(!silent.heard.all<W::Ping>().isEmpty(), pinged) << "at " << net.scheduler.now();
        EXPECT_EQ(!talker.heard.all<W::Ping>().isEmpty(), pinged) << "at " << net.scheduler.now();
        EXPECT_EQ(silent.link.isClosed(), i == 7) << "at " << net.scheduler.now();
        EXPECT_EQ(lurker.link.isClosed(), i == 7) << "at " << net.scheduler.now();
    }
    EXPECT_TRUE(lurker.heard.messages.isEmpty());
    EXPECT_EQ(ids(net.host->peers()), QStringList({u"host"_s, u"t"_s}));
    EXPECT_EQ(net.hostReported.peers.last(), net.host->peers());
    EXPECT_EQ(talker.heard.last<W::Peers>()->peers, net.host->peers());
    EXPECT_EQ(net.host->state(), State::live());
    EXPECT_FALSE(talker.link.isClosed());
}

TEST(LiveSessionClock, HostStopSaysGoodbyeToEachGuestOnce)
{
    LiveNet net;
    LiveNet::RawGuest& a = net.hello(person(u"a"_s));
    LiveNet::RawGuest& b = net.hello(person(u"b"_s));
    LiveNet::RawGuest& lurker = net.connect();
    net.drain();
    const qsizetype peerReports = net.hostReported.peers.size();

    net.host->stop();
    net.host->stop();
    net.drain();
    const QList<W::Bye> farewell {W::Bye {EndReason::stopped, u"Hana"_s}};
    EXPECT_EQ(a.heard.all<W::Bye>(), farewell);
    EXPECT_EQ(b.heard.all<W::Bye>(), farewell);
    EXPECT_TRUE(a.link.isClosed());
    EXPECT_TRUE(b.link.isClosed());
    EXPECT_TRUE(lurker.heard.messages.isEmpty());
    EXPECT_TRUE(lurker.link.isClosed());
    EXPECT_EQ(net.hostReported.states, QList<State> {State::ended(EndReason::stopped)});
    EXPECT_EQ(net.host->peers(), QList<Peer> {net.host->me()});
    EXPECT_EQ(net.hostReported.peers.size(), peerReports);
    EXPECT_EQ(net.hub.host(net.host->invite().sessionID()), nullptr);

    // The clock is gone with the session: nothing more is sent or reported.
    net.scheduler.advance(60);
    net.drain();
    EXPECT_EQ(net.scheduler.pendingCount(), 0u);
    EXPECT_EQ(net.hostReported.states.size(), 1);
}

TEST(LiveSessionClock, GuestStopLeavesTheOthersInPlace)
{
    LiveNet net;
    LiveNet::Guest& ann = net.join(person(u"ann"_s));
    LiveNet::Guest& bob = net.join(person(u"bob"_s));
    net.drain();
    ann.session->stop();
    ann.session->stop();
    net.drain();
    EXPECT_EQ(ann.reported.states, QList<State>({State::live(), State::ended(EndReason::left)}));
    EXPECT_TRUE(ann.link.isClosed());
    EXPECT_EQ(ids(net.host->peers()), QStringList({u"host"_s, u"bob"_s}));
    EXPECT_EQ(bob.session->peers(), net.host->peers());
    EXPECT_EQ(net.host->state(), State::live());
}

// Guests are cut off and lose their link, but the note stays shared: the
// same invite lets them straight back in.
TEST(LiveSessionClock, GoingOfflineKeepsTheSessionLive)
{
    LiveNet net;
    LiveNet::Guest& ann = net.join(person(u"ann"_s));
    net.drain();
    net.host->goOffline();
    net.drain();
    EXPECT_EQ(net.host->state(), State::live());
    EXPECT_EQ(net.host->peers(), QList<Peer> {net.host->me()});
    EXPECT_EQ(net.hostReported.peers.last(), net.host->peers());
    EXPECT_EQ(ann.session->state(), State::ended(EndReason::lost));

    LiveNet::Guest& again = net.join(person(u"ann"_s));
    net.drain();
    EXPECT_EQ(again.session->state(), State::live());
    EXPECT_EQ(ids(net.host->peers()), QStringList({u"host"_s, u"ann"_s}));

    again.session->goOffline();
    EXPECT_EQ(again.session->state(), State::live()) << "only a host goes offline";
}

// A farewell the transport never finishes writing must not hold its stream
// open, whether the session goes on or has ended.
TEST(LiveSessionClock, AnUnwrittenFarewellIsCutOffAfterFifteenSeconds)
{
    LiveNet net;
    LiveNet::RawGuest& removed = net.hello(person(u"r"_s));
    LiveNet::RawGuest& stopped = net.hello(person(u"s"_s));
    net.host->remove(u"r"_s);
    net.host->stop();
    net.scheduler.advance(LiveSession::silenceLimit - 0.1);
    EXPECT_FALSE(removed.link.streams.fromHost->isClosed());
    EXPECT_FALSE(stopped.link.streams.fromHost->isClosed());
    net.scheduler.advance(0.1);
    EXPECT_TRUE(removed.link.streams.fromHost->isClosed());
    EXPECT_TRUE(stopped.link.streams.fromHost->isClosed());
}
