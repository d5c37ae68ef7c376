/*
 * Runs PeerNetwork end to end over TCP on the loopback interface. In most of the tests a hosted
 * session and a guest client find each other through a PeerFinder, exchange edits in both
 * directions and then lose the connection when the host stops; the tests differ in how the address
 * is found and in what strangers do beforehand. The last test works below the sessions, on a
 * single stream whose far end does not read. Transports are made from the fixture's limits, so a
 * test that changes them has to do so before it starts a network.
 */
#include "app/Live/PeerNetwork.h"

#include "core/LiveHub.h"
#include "core/LiveSession.h"
#include "platform/Crypto.h"
#include "platform/DaemonDnsSd.h"
#include "platform/TcpPeerTransport.h"
#include "platform/TcpPeerTransportInternal.h"
#include "support/Bytes.h"
#include "support/DnsSdSandbox.h"
#include "support/EventWait.h"
#include "support/LiveEdit.h"
#include "support/NoteTextEdits.h"

#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace velto;
using namespace Qt::StringLiterals;
using test::secretKey;

namespace {

// Two devices on real loopback sockets. Live timers never fire: the clock is
// the manual scheduler's, and only the sockets are waited for, with a deadline.
class Loopback : public ::testing::Test {
protected:
    template <typename Condition> bool waitFor(Condition condition, int milliseconds = test::patienceMs)
    {
        return test::waitForEvents(condition, milliseconds, &scheduler);
    }

    // The factory captures the fixture and reads limits when a network calls it, not when the
    // factory is made. Host and guest therefore run under the same limits.
    PeerNetwork::Transport transports()
    {
        return [this](QByteArrayView secret) -> std::unique_ptr<PeerTransport> {
            return TcpPeerTransport::create(scheduler, secret, limits);
        };
    }

    // What happens at the host before the guest dials.
    using Meanwhile = std::function<void(PeerNetwork& host)>;
    // The hints come from a callback because the host's port is known only once it has started.
    // The callback runs after meanwhile, just before the guest's finder is made. The return type
    // is void because the ASSERT macros return from the function without a value.
    void editTogether(PeerFinder& hostFinder, const std::function<PeerFinder::Hints(PeerNetwork&)>& hints,
        DnsSd* guestDnsSd, const Meanwhile& meanwhile = {});

    ManualScheduler scheduler;
    PeerTransport::Limits limits;
};

// The host must have been started, since its endpoint is dereferenced here.
PeerFinder::Hints hintTo(PeerNetwork& host)
{
    return {{host.endpointID(), {host.endpoint()->address()}}};
}

// Strangers on 127.0.0.2 and up: sockets that never start a handshake, and
// connections of fresh keys that never open a stream.
struct Strangers {
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    std::vector<std::unique_ptr<PeerTransport>> endpoints;
    std::vector<std::shared_ptr<PeerTransport::Connection>> connections;
    int answered = 0;

    // Counts the sockets that are back in the unconnected state. A socket that is bound or still
    // connecting is in another state, so one that was just opened is not counted.
    qsizetype cutOff() const
    {
        return std::count_if(sockets.begin(), sockets.end(),
            [](const auto& socket) { return socket->state() == QAbstractSocket::UnconnectedState; });
    }

    void connect(Scheduler& scheduler, const PeerTransport& host, int addresses, int perAddress)
    {
        for (int address = 2; address < 2 + addresses; ++address) {
            const QHostAddress from(u"127.0.0.%1"_s.arg(address));
            for (int i = 0; i < perAddress; ++i) {
                TlsFaults faults;
                // The limits per address go by where a connection comes from, so the source has to
                // be set for each dial.
                faults.dialFrom = from;
                endpoints.push_back(
                    TcpPeerTransport::create(scheduler, Crypto::systemRandom()(32), {}, faults));
                endpoints.back()->connect(host.id(), host.address(),
                    [this](std::shared_ptr<PeerTransport::Connection> connection,
                        std::optional<PeerTransport::Error>) {
                        if (connection)
                            connections.push_back(std::move(connection));
                        // Failed dials count as well, so a caller can wait for the total although
                        // the host has room for only a few.
                        ++answered;
                    });
            }
        }
    }

    void holdSockets(const PeerTransport& host, int addresses, int perAddress)
    {
        for (int address = 2; address < 2 + addresses; ++address) {
            for (int i = 0; i < perAddress; ++i) {
                sockets.push_back(std::make_unique<QTcpSocket>());
                // Binding before connecting is what fixes the source address; otherwise the system
                // would choose it.
                EXPECT_TRUE(sockets.back()->bind(QHostAddress(u"127.0.0.%1"_s.arg(address))));
                sockets.back()->connectToHost(QHostAddress::LocalHost, host.address().port);
            }
        }
    }
};

// A host and a guest: the guest finds the host through its finder and the
// two edit one note.
void Loopback::editTogether(PeerFinder& hostFinder,
    const std::function<PeerFinder::Hints(PeerNetwork&)>& hints, DnsSd* guestDnsSd,
    const Meanwhile& meanwhile)
{
    LiveHub hostHub(scheduler);
    PeerNetwork host(
        scheduler, hostHub, false, transports(), hostFinder, QHostAddress(QHostAddress::LocalHost));
    ASSERT_EQ(host.start(secretKey('h')), std::nullopt);
    // The invite is built from the host's id alone, so the guest has to get the address from its
    // finder.
    const Invite invite(host.endpointID());
    const auto hosted
        = LiveSession::hosting(scheduler, test::noteText(AttributedString(u"Groceries\nmilk"_s)),
            Peer {u"host"_s, u"Hana"_s, 0, std::nullopt}, invite);
    hostHub.add(*hosted);
    if (meanwhile)
        meanwhile(host);

    LiveHub guestHub(scheduler);
    PeerFinder guestFinder(scheduler, guestDnsSd, hints(host));
    PeerNetwork guest(
        scheduler, guestHub, false, transports(), guestFinder, QHostAddress(QHostAddress::LocalHost));
    ASSERT_EQ(guest.start(secretKey('g')), std::nullopt);
    // The client reaches the network only through the dial callback, which holds a reference to
    // guest. The client is declared after guest, so it is destroyed first.
    LiveClient client(
        scheduler,
        [] {
            return Peer {u"gus"_s, u"Gus"_s, 0, std::nullopt};
        },
        [&guest](const Invite& to, std::shared_ptr<StreamSink> sink, LiveClient::DialCompletion done) {
            guest.dial(to, std::move(sink), std::move(done));
        });
    client.textFor = [](const Invite&) { return test::noteText(); };
    const LiveClient::LinkPtr link = client.add(invite, std::nullopt, QString());

    ASSERT_TRUE(waitFor([&] { return link->status() == LiveClient::Status::online; }));
    EXPECT_EQ(link->title(), u"Groceries"_s);
    // The host itself is the first peer and the guest the second.
    ASSERT_EQ(hosted->peers().size(), 2);
    EXPECT_EQ(hosted->peers()[1].id, u"gus"_s);

    // "Groceries", a line break and "milk" make 14 characters, so this appends at the end.
    // "\neggs" adds 5, which is why the guest's edit below retains 19. Each side waits for the
    // other's text before going on, so the two edits are not concurrent.
    test::edit(*hosted, Delta().retain(14).insert(u"\neggs"_s));
    ASSERT_TRUE(waitFor([&] { return link->session()->text()->string() == u"Groceries\nmilk\neggs"_s; }));
    test::edit(*link->session(), Delta().retain(19).insert(u"\nbread"_s));
    ASSERT_TRUE(waitFor([&] { return hosted->text()->string() == u"Groceries\nmilk\neggs\nbread"_s; }));

    // A host that goes away leaves the link waiting, not online.
    host.stop();
    EXPECT_TRUE(waitFor([&] { return link->status() == LiveClient::Status::waiting; }));
}

TEST_F(Loopback, AGuestFindsItsHostByAHintAndTheyEditOneNote)
{
    PeerFinder hostFinder(scheduler, nullptr);
    // The hint names the host by its id in hexadecimal, as VELTO_PEERS does.
    editTogether(
        hostFinder,
        [](PeerNetwork& host) {
            return PeerFinder::parseHints(QString::fromLatin1(host.endpointID().toHex()) + u"=127.0.0.1:"_s
                + QString::number(host.endpoint()->address().port));
        },
        nullptr);
}

TEST_F(Loopback, AGuestFindsItsHostOnTheLocalNetworkByItsIdAlone)
{
    VELTO_DNSSD_SANDBOX(daemons);
    const std::unique_ptr<DaemonDnsSd> daemon = DaemonDnsSd::make();
    ASSERT_TRUE(daemon);
    DaemonDnsSd& dnsSd = *daemon;
    ASSERT_TRUE(waitFor([&] { return dnsSd.isRunning(); })) << daemons.log().toStdString();
    // Both finders use the same daemon connection and the guest gets no hints, so the address can
    // only come from what the host announced.
    PeerFinder hostFinder(scheduler, &dnsSd);
    editTogether(
        hostFinder, [](PeerNetwork&) { return PeerFinder::Hints(); }, &dnsSd);
}

// Every place strangers can take at the host is taken, from more addresses
// than it has places for; the guest still gets in at once.
TEST_F(Loopback, AGuestJoinsWhileStrangersHoldEveryPlaceTheyCan)
{
    // Eight addresses ask for more than there is: at 2 handshakes each they could hold 16 where 8
    // are allowed, and at 1 connection each they could hold 8 where 4 are allowed. The total is
    // thus what runs out, not just the share of one address.
    limits.handshakes = 8;
    limits.handshakesPerAddress = 2;
    limits.incomingConnections = 4;
    limits.incomingConnectionsPerAddress = 1;
    Strangers strangers;
    PeerFinder hostFinder(scheduler, nullptr);
    editTogether(hostFinder, hintTo, nullptr, [&](PeerNetwork& host) {
        // These dials go first because they need handshake places themselves, which the silent
        // sockets are about to occupy.
        strangers.connect(scheduler, *host.endpoint(), 8, 3);
        ASSERT_TRUE(waitFor([&] { return strangers.answered == int(strangers.endpoints.size()); }));
        // Then every handshake place is held by a socket that says nothing.
        strangers.holdSockets(*host.endpoint(), 8, 3);
        // Of the 24 sockets 8 keep a place, so the wait ends when 16 have been cut off. Only then
        // does the guest dial.
        ASSERT_TRUE(waitFor(
            [&] { return strangers.cutOff() == qsizetype(strangers.sockets.size()) - limits.handshakes; }));
    });
}

TEST_F(Loopback, AStreamWhosePeerStopsReadingIsGivenUpOnceItsQueueIsFull)
{
    LiveHub hub(scheduler);
    PeerFinder hostFinder(scheduler, nullptr);
    PeerNetwork host(scheduler, hub, false, transports(), hostFinder, QHostAddress(QHostAddress::LocalHost));
    ASSERT_EQ(host.start(secretKey('h')), std::nullopt);
    // The host takes streams and never reads them.
    std::vector<std::shared_ptr<PeerTransport::Connection>> connections;
    std::vector<std::shared_ptr<PeerTransport::Stream>> unread;
    // Replacing the handler after the start keeps incoming connections away from the network's own
    // handling. The vectors hold on to the connections and streams so that they stay open, and
    // onStream has to be set before incoming is moved away.
    host.endpoint()->onConnection = [&](std::shared_ptr<PeerTransport::Connection> incoming) {
        incoming->onStream = [&](std::shared_ptr<PeerTransport::Stream> stream) { unread.push_back(stream); };
        connections.push_back(std::move(incoming));
    };

    PeerFinder guestFinder(scheduler, nullptr, {{host.endpointID(), {host.endpoint()->address()}}});
    PeerNetwork guest(
        scheduler, hub, false, transports(), guestFinder, QHostAddress(QHostAddress::LocalHost));
    ASSERT_EQ(guest.start(secretKey('g')), std::nullopt);
    std::shared_ptr<ByteStream> opened;
    auto sink = std::make_shared<StreamSink>();
    int ends = 0;
    sink->onClosed = [&] { ++ends; };
    guest.dial(Invite(host.endpointID()), sink, [&](std::shared_ptr<ByteStream> stream) { opened = stream; });
    ASSERT_TRUE(waitFor([&] { return opened && !unread.empty(); }));
    // The cast is unchecked: it relies on dial handing out a PeerStream, whose isClosed the loop
    // below needs.
    const auto stream = std::static_pointer_cast<PeerStream>(opened);

    // Written a block at a time while the sockets move what the kernel takes.
    const QByteArray block(256 << 10, 'x');
    int writes = 0;
    int completed = 0;
    // The condition itself does the writing: each time it is checked it queues one block of 256
    // KiB, and events are handled between checks. The cap of 1024 blocks bounds the test at 256
    // MiB if the stream is never given up.
    const bool givenUp = waitFor([&] {
        if (!stream->isClosed() && writes < 1024) {
            stream->write(block, [&] { ++completed; });
            ++writes;
        }
        return stream->isClosed();
    });
    ASSERT_TRUE(givenUp) << writes << " blocks written";
    // Before the transport's own larger limit: what the kernel buffers, then
    // the stream's own queue.
    EXPECT_LT(writes * block.size(), PeerStream::maxQueuedBytes + (16 << 20));
    EXPECT_LT(PeerStream::maxQueuedBytes + (16 << 20), limits.queuedBytesPerStream);
    // Each write completes even though the stream was given up with data still queued, and the
    // sink hears of the close once.
    EXPECT_TRUE(waitFor([&] { return completed == writes && ends == 1; }));
}

} // namespace
