#include "LiveSessionTestSupport.h"
#include "support/NoteTextEdits.h"

#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;
using namespace Qt::StringLiterals;

namespace {

using W = WireMessage;

} // namespace

// However the stream is cut, the session sees every byte after the preamble
// exactly once and in order: anything else fails the handshake or the frames.
TEST(LiveHub, RoutesOnceThePreambleIsIn)
{
    const QList<QList<qsizetype>> cuts = {{3, 5}, {8}, {1, 1, 1, 1, 1, 1, 1, 1, 1}, {7, 2}, {}};
    for (const QList<qsizetype>& cut : cuts) {
        LiveNet net;
        LiveNet::RawGuest& raw = net.connect();
        // The hello is sealed only once the host's half of the handshake arrives,
        // so the first delivery carries the preamble and the guest's half.
        QByteArray bytes = raw.link.streams.fromGuest->take();
        const std::string name = QByteArray::number(cut.size()).toStdString();
        ASSERT_EQ(bytes.first(8), net.host->invite().sessionID().toUtf8());
        for (const qsizetype n : cut) {
            raw.link.toHost(bytes.first(n));
            bytes.remove(0, n);
        }
        raw.link.toHost(bytes);
        net.drain();
        raw.send(W::Hello {person(u"g"_s), LiveSession::protocolVersion});
        net.drain();
        EXPECT_EQ(raw.heard.types(), QStringList {u"welcome"_s}) << name;
        EXPECT_EQ(ids(net.host->peers()), QStringList({u"host"_s, u"g"_s})) << name;
        EXPECT_TRUE(raw.link.streams.fromHost->known) << "it named the note: " << name;
    }
}

TEST(LiveHub, ClosesStreamsForNoLiveNote)
{
    const struct {
        const char* name;
        QByteArray preamble;
    } cases[] = {
        {"unknown id", "AAAAAAAA"},
        {"lower case", QByteArray()},
        {"invalid UTF-8", QByteArray("\xff\xfe\xfd\xfc\xfb\xfa\xf9\xf8", 8)},
    };
    for (const auto& c : cases) {
        LiveNet net;
        const QByteArray preamble
            = c.preamble.isEmpty() ? net.host->invite().sessionID().toLower().toUtf8() : c.preamble;
        auto stream = std::make_shared<MemoryStream>();
        const StreamHandle handle = net.hub.accept(stream);
        handle.data(preamble + "VLT3");
        EXPECT_TRUE(stream->isClosed()) << c.name;
        EXPECT_TRUE(stream->wire.isEmpty()) << c.name;
        EXPECT_FALSE(stream->known) << c.name;
        // Refused for good, even if the note turns up afterwards.
        handle.data(net.host->invite().sessionID().toUtf8());
        EXPECT_TRUE(stream->wire.isEmpty()) << c.name;
        EXPECT_EQ(net.host->peers().size(), 1) << c.name;
    }
}

TEST(LiveHub, RemovedSessionIsNoLongerReached)
{
    LiveNet net;
    net.hub.remove(*net.host);
    EXPECT_EQ(net.hub.host(net.host->invite().sessionID()), nullptr);
    EXPECT_TRUE(net.hub.all().isEmpty());
    LiveNet::RawGuest& raw = net.connect();
    net.drain();
    EXPECT_TRUE(raw.link.isClosed());
    EXPECT_EQ(raw.heard.closed, std::optional<EndReason>(EndReason::lost));

    // A renewed link no longer moves a registration the hub has dropped.
    net.host->newLink();
    EXPECT_TRUE(net.hub.all().isEmpty());
}

TEST(LiveHub, NewLinkMovesTheRegistration)
{
    LiveNet net;
    const Invite old = net.host->invite();
    const Invite renewed = net.host->newLink();
    EXPECT_NE(renewed.sessionID(), old.sessionID());
    EXPECT_EQ(renewed.endpoint(), old.endpoint());
    EXPECT_EQ(net.hub.host(old.sessionID()), nullptr);
    EXPECT_EQ(net.hub.host(renewed.sessionID()), net.host.get());
    EXPECT_EQ(net.hub.all(), QList<LiveSession*> {net.host.get()});

    LiveNet::Guest& stale = net.join(person(u"a"_s), old);
    LiveNet::Guest& fresh = net.join(person(u"b"_s), renewed);
    net.drain();
    EXPECT_EQ(stale.session->state(), LiveSession::State::ended(EndReason::notFound));
    EXPECT_EQ(fresh.session->state(), LiveSession::State::live());
}

TEST(LiveHub, StreamEndReachesOnlyARoutedSession)
{
    LiveNet net;
    auto early = std::make_shared<MemoryStream>();
    const StreamHandle unrouted = net.hub.accept(early);
    unrouted.data("J5");
    unrouted.closed();
    EXPECT_FALSE(early->isClosed());

    LiveNet::RawGuest& raw = net.hello(person(u"g"_s));
    ASSERT_EQ(net.host->peers().size(), 2);
    net.hostReported.peers.clear();
    raw.link.hostEnd();
    EXPECT_EQ(ids(net.host->peers()), QStringList {u"host"_s});
    EXPECT_EQ(net.hostReported.peers.size(), 1);
}

TEST(LiveHub, ClosesAStreamThatNeverRoutes)
{
    LiveNet net;
    auto silent = std::make_shared<MemoryStream>();
    auto partial = std::make_shared<MemoryStream>();
    const StreamHandle a = net.hub.accept(silent);
    const StreamHandle b = net.hub.accept(partial);
    b.data("J5FH");
    LiveNet::RawGuest& raw = net.hello(person(u"g"_s));

    net.scheduler.advance(LiveHub::routeTimeout - 0.1);
    EXPECT_FALSE(silent->isClosed());
    EXPECT_FALSE(partial->isClosed());
    net.scheduler.advance(0.1);
    EXPECT_TRUE(silent->isClosed());
    EXPECT_TRUE(partial->isClosed());
    EXPECT_FALSE(raw.link.isClosed()) << "a routed stream has no deadline";
    EXPECT_EQ(net.scheduler.pendingCount(), 1u) << "only the host session's clock remains";
}

TEST(LiveHub, SessionLeavesTheHubWhenDestroyed)
{
    ManualScheduler scheduler;
    LiveHub hub(scheduler);
    auto session
        = LiveSession::hosting(scheduler, test::noteText(AttributedString()), person(u"h"_s), liveInvite());
    const QString id = session->invite().sessionID();
    hub.add(*session);
    session.reset();
    EXPECT_EQ(hub.host(id), nullptr);

    // And a hub that goes first leaves its sessions nothing to call.
    auto hub2 = std::make_unique<LiveHub>(scheduler);
    auto other
        = LiveSession::hosting(scheduler, test::noteText(AttributedString()), person(u"h"_s), liveInvite());
    hub2->add(*other);
    hub2.reset();
    other->newLink();
}

namespace {

// Drops its handler when closed, as the network's streams do, even while the
// handler is running.
class HandlerOwningStream final : public MemoryStream {
public:
    std::function<void(QByteArrayView)> data;
    void close() override
    {
        MemoryStream::close();
        data = {};
    }
    void deliver(QByteArrayView chunk)
    {
        if (data)
            data(chunk);
    }
};

} // namespace

// A session that turns a stream away as its preamble and the guest's half of
// the handshake arrive in one chunk, or puts it off: the hub goes on with
// what it holds, whatever the stream frees as it closes, and the guest hears
// why, or waits for its place.
TEST(LiveHub, AStreamTurnedAwayOrPutOffOnItsFirstChunkLeavesTheHubWhole)
{
    const QByteArray end = "held-off-endpoint";
    const struct {
        const char* name;
        bool full;
        std::optional<QByteArray> remoteID;
    } cases[] = {
        {"every place taken", true, std::nullopt},
        {"one stream more than a held-off end may keep waiting", false, end},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LiveNet net(u"note"_s);
        if (c.full) {
            for (qsizetype i = 0; i < LiveSession::maxChannels; ++i)
                net.hello(person(u"g%1"_s.arg(i)));
        } else {
            // A change on the revision before its last one lets it go.
            LiveNet::RawGuest& flooder = net.hello(person(u"f"_s), LiveSession::protocolVersion, end);
            flooder.send(W::Op {0, insertAt(0, u"x"_s)});
            flooder.send(W::Op {0, insertAt(0, u"y"_s)});
            net.drain();
            for (qsizetype i = 0; i < LiveSession::maxHeldBack; ++i)
                net.connect(std::nullopt, end);
            net.drain();
        }
        const qsizetype peers = net.host->peers().size();

        auto stream = std::make_shared<HandlerOwningStream>();
        auto fromGuest = std::make_shared<MemoryStream>();
        Channel guest(fromGuest, Channel::Role::guest, net.host->invite().key(),
            net.host->invite().sessionID().toUtf8());
        guest.clock = [&net] { return net.scheduler.now(); };
        Heard heard;
        listen(guest, heard);
        guest.onReady = [&] { guest.send(W::Hello {person(u"late"_s), LiveSession::protocolVersion}); };
        stream->data = net.hub.accept(stream, c.remoteID).data;
        guest.start();
        stream->deliver(fromGuest->take());
        const auto exchange = [&] {
            for (int turn = 0; turn < 10; ++turn) {
                net.drain();
                if (stream->hasPending())
                    guest.receive(stream->take());
                if (fromGuest->hasPending())
                    stream->deliver(fromGuest->take());
            }
        };
        exchange();
        EXPECT_EQ(net.host->state(), LiveSession::State::live());
        EXPECT_EQ(net.host->peers().size(), peers);
        if (!c.full) {
            EXPECT_TRUE(stream->isClosed());
            const QList<W> told {W::Bye {EndReason::outOfStep, std::nullopt}};
            EXPECT_EQ(heard.messages, told);
            continue;
        }
        EXPECT_FALSE(stream->isClosed()) << "it waits for a place";
        EXPECT_TRUE(heard.messages.isEmpty());
        net.raws.front()->channel->close();
        net.drain();
        exchange();
        ASSERT_TRUE(heard.last<W::Welcome>());
        EXPECT_EQ(heard.last<W::Welcome>()->you.id, u"late"_s);
    }
}
