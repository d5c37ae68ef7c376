/*
 * Runs the same stream, close and limit checks over TCP sockets and over an in-memory network,
 * then checks of TLS identity, deadlines and crowding on TCP alone. The fixture joins a listening
 * server and a dialling client on one manual scheduler. Its helpers return shared records that
 * callbacks fill in later, and waitFor turns events until a condition on those records holds.
 * Timeouts follow the scheduler's clock, so tests move it with advance. Handlers for new
 * connections and streams are set before the events that would call them.
 */
#include "platform/Crypto.h"
#include "platform/TcpPeerTransport.h"
#include "platform/TcpPeerTransportInternal.h"
#include "support/Bytes.h"
#include "support/EventWait.h"
#include "support/InMemoryPeerTransport.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <string_view>

using namespace velto;
using namespace Qt::StringLiterals;
using test::secretKey;

using Error = PeerTransport::Error;
using Kind = PeerTransport::Error::Kind;
using Limits = PeerTransport::Limits;
using Stream = PeerTransport::Stream;
using Connection = PeerTransport::Connection;

namespace {

// Without the shifted part the bytes would repeat every 256, and a block delivered twice or out of
// place could go unseen. With seed 0, byte 0 is 0 and byte 512 is 1. Other seeds shift the
// sequence, so data from the wrong stream shows up too.
QByteArray pattern(qsizetype size, int seed)
{
    QByteArray out(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        out[i] = char((i * 131 + seed * 7) ^ (i >> 9));
    return out;
}

// Everything one side read from a stream.
struct Received {
    QByteArray data;
    // Kept to check that one read never hands over more than maxReadBytes, whatever amount was
    // asked for.
    qsizetype largestChunk = 0;
    bool ended = false;
    std::optional<Error> error;
    // True once no more data will be added: readAll asks for nothing further after an end or an
    // error.
    bool isOver() const { return ended || error; }
};

// Each callback starts the next read, until an error or an empty block, which marks the end of the
// stream. The request is four times the allowed size so that the transport's own cap has to apply.
// The callback holds the stream weakly, since a stream that owned a callback owning the stream
// would never be freed.
void readAll(const std::shared_ptr<Stream>& stream, const std::shared_ptr<Received>& into)
{
    stream->read(PeerTransport::maxReadBytes * 4,
        [weak = std::weak_ptr<Stream>(stream), into](QByteArray data, std::optional<Error> error) {
            if (error) {
                into->error = error;
                return;
            }
            if (data.isEmpty()) {
                into->ended = true;
                return;
            }
            into->largestChunk = std::max(into->largestChunk, data.size());
            into->data += data;
            // If the stream is gone by now, reading just stops, with neither ended nor error set.
            if (const auto stream = weak.lock())
                readAll(stream, into);
        });
}

// The record is handed back at once and fills up as events are turned, so callers wait on isOver
// or on its data.
std::shared_ptr<Received> reading(const std::shared_ptr<Stream>& stream)
{
    auto into = std::make_shared<Received>();
    readAll(stream, into);
    return into;
}

class PeerTransportTest : public ::testing::TestWithParam<std::string_view> {
protected:
    bool overTcp() const { return GetParam() == "tcp"; }

    // The seed decides the secret key, so two transports made with the same seed have the same
    // identity. Limits left out take their defaults.
    std::unique_ptr<PeerTransport> make(char seed, const Limits& limits = {})
    {
        std::unique_ptr<PeerTransport> transport;
        if (overTcp())
            transport = TcpPeerTransport::create(scheduler, secretKey(seed), limits);
        else
            transport = InMemoryPeerTransport::create(network, secretKey(seed), limits);
        EXPECT_TRUE(transport);
        return transport;
    }

    // Real sockets are waited on with a deadline.
    template <typename Condition> bool waitFor(Condition condition, int milliseconds = test::patienceMs)
    {
        // The condition is evaluated again and again, and some tests rely on that to advance the
        // clock or write more on each turn.
        return test::waitForEvents(condition, milliseconds, &scheduler);
    }

    struct Outcome {
        std::shared_ptr<Connection> connection;
        std::optional<Error> error;
        // Set last, so whoever sees it true can read the other two. It also tells a dial without
        // an answer yet from one that has ended.
        bool done = false;
    };

    // The callback shares ownership of the outcome, so an answer that comes after the caller has
    // given up still has somewhere to go.
    std::shared_ptr<Outcome> dial(PeerTransport& from, const QByteArray& id, const PeerTransport::Address& to)
    {
        auto outcome = std::make_shared<Outcome>();
        from.connect(id, to, [outcome](std::shared_ptr<Connection> connection, std::optional<Error> error) {
            outcome->connection = std::move(connection);
            outcome->error = std::move(error);
            outcome->done = true;
        });
        return outcome;
    }

    struct Opened {
        std::shared_ptr<Stream> stream;
        std::optional<Error> error;
        bool done = false;
    };

    std::shared_ptr<Opened> open(Connection& connection)
    {
        auto opened = std::make_shared<Opened>();
        connection.openStream([opened](std::shared_ptr<Stream> stream, std::optional<Error> error) {
            opened->stream = std::move(stream);
            opened->error = std::move(error);
            opened->done = true;
        });
        return opened;
    }

    // For streams that should be let in. An error is recorded without ending the test and the
    // result may then be null, so callers that depend on the stream assert on it.
    std::shared_ptr<Stream> openOrFail(Connection& connection)
    {
        const auto opened = open(connection);
        EXPECT_TRUE(waitFor([&] { return opened->done; }));
        EXPECT_FALSE(opened->error) << (opened->error ? opened->error->message.toStdString() : "");
        return opened->stream;
    }

    // A listening server (key 'A') and a client (key 'B') connected to it.
    void connectPair(const Limits& serverLimits = {}, const Limits& clientLimits = {})
    {
        server = make('A', serverLimits);
        client = make('B', clientLimits);
        // listen returns an optional error, so false means success. It has to come before
        // address() is used for the dial below.
        ASSERT_FALSE(server->listen(QHostAddress::LocalHost));
        server->onConnection = [this](std::shared_ptr<Connection> connection) {
            // Hooked up inside onConnection, before control returns to the transport, so that a
            // stream the peer opens right away is not missed.
            connection->onStream = [this](std::shared_ptr<Stream> stream) { accepted.push_back(stream); };
            atServer.push_back(connection);
        };
        const auto outcome = dial(*client, server->id(), server->address());
        // The two ends may learn of the connection on different turns, so both are waited for
        // before either is used.
        ASSERT_TRUE(waitFor([&] { return outcome->done && atServer.size() == 1; }));
        ASSERT_TRUE(outcome->connection) << outcome->error->message.toStdString();
        atClient = outcome->connection;
        // Both directions add to the same list, so accepted follows the order of arrival,
        // whichever side opened the stream.
        atClient->onStream = [this](std::shared_ptr<Stream> stream) { accepted.push_back(stream); };
    }

    // Declared first and so destroyed last: the network, transports, connections and streams below
    // all go before the scheduler they run on.
    ManualScheduler scheduler;
    InMemoryPeerTransport::Network network {scheduler};
    std::unique_ptr<PeerTransport> server;
    std::unique_ptr<PeerTransport> client;
    std::vector<std::shared_ptr<Connection>> atServer;
    std::shared_ptr<Connection> atClient;
    std::vector<std::shared_ptr<Stream>> accepted;
};

// The parameter becomes the end of the test's name, so a failure shows which transport it came
// from.
INSTANTIATE_TEST_SUITE_P(Transports, PeerTransportTest, ::testing::Values("tcp", "memory"),
    [](const auto& info) { return std::string(info.param); });

TEST_P(PeerTransportTest, StreamsEachWayCarryLargeTransfersInOrder)
{
    connectPair();
    EXPECT_EQ(atServer[0]->remoteId(), client->id());
    EXPECT_EQ(atClient->remoteId(), server->id());

    // Three streams opened by the dialler, two by the answerer.
    std::vector<std::shared_ptr<Stream>> opened;
    for (std::size_t i = 0; i < 5; ++i) {
        opened.push_back(openOrFail(i < 3 ? *atClient : *atServer[0]));
        // Waiting for each stream to arrive before opening the next makes accepted[i] the far end
        // of opened[i], also where the opening side changes at i = 3.
        ASSERT_TRUE(waitFor([&] { return accepted.size() == i + 1; }));
    }

    // Cut into pieces of 300,001 bytes this gives five full writes and a last one of 12 bytes, so
    // six per stream and 30 in all.
    const qsizetype size = 1'500'000 + 17;
    std::vector<std::shared_ptr<Received>> atOpener, atAccepter;
    int written = 0;
    int writes = 0;
    for (std::size_t i = 0; i < opened.size(); ++i) {
        atOpener.push_back(reading(opened[i]));
        atAccepter.push_back(reading(accepted[i]));
        // Several writes of odd sizes per stream, then the end.
        const QByteArray out = pattern(size, int(i));
        for (qsizetype at = 0; at < size; at += 300'001, ++writes)
            opened[i]->write(out.mid(at, 300'001), [&](std::optional<Error> error) { written += !error; });
        // Called while writes may still be waiting, so the end must come after all the data and
        // not cut it short.
        opened[i]->finish();
        // The way back uses seeds from 100 up, so data that ended up in the wrong direction would
        // not match. It goes out as one single write.
        accepted[i]->write(pattern(size, int(i) + 100));
        accepted[i]->finish();
    }
    ASSERT_TRUE(waitFor([&] {
        return std::all_of(atOpener.begin(), atOpener.end(), [](const auto& r) { return r->isOver(); })
            && std::all_of(atAccepter.begin(), atAccepter.end(), [](const auto& r) { return r->isOver(); });
    }));
    // Streams pair up in the order they were opened.
    for (std::size_t i = 0; i < opened.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(atAccepter[i]->error);
        EXPECT_TRUE(atAccepter[i]->ended);
        // Compared inside EXPECT_TRUE so that a mismatch does not print a million and a half
        // bytes.
        EXPECT_TRUE(atAccepter[i]->data == pattern(size, int(i)));
        EXPECT_TRUE(atOpener[i]->data == pattern(size, int(i) + 100));
        EXPECT_LE(atOpener[i]->largestChunk, PeerTransport::maxReadBytes);
        EXPECT_LE(atAccepter[i]->largestChunk, PeerTransport::maxReadBytes);
    }
    // Only callbacks without an error were counted, so equality means that each write was both
    // answered and accepted.
    EXPECT_EQ(written, writes);
}

TEST_P(PeerTransportTest, FinishEndsReadingAndStopFailsThePeersWrites)
{
    connectPair();
    const auto finishing = openOrFail(*atClient);
    const auto stopping = openOrFail(*atClient);
    ASSERT_TRUE(waitFor([&] { return accepted.size() == 2; }));

    finishing->write("last words");
    finishing->finish();
    // Reading starts after the finish, so the words already sent must still be delivered before
    // the end is reported.
    const auto words = reading(accepted[0]);
    ASSERT_TRUE(waitFor([&] { return words->isOver(); }));
    EXPECT_EQ(words->data, "last words");
    EXPECT_TRUE(words->ended);
    std::optional<Error> afterFinish;
    // A write after finish must be answered with an error; without an answer the wait below would
    // run into its deadline.
    finishing->write("more", [&](std::optional<Error> error) { afterFinish = error; });
    ASSERT_TRUE(waitFor([&] { return afterFinish.has_value(); }));

    // The other way the stream still works.
    accepted[0]->write("reply");
    accepted[0]->finish();
    const auto reply = reading(finishing);
    ASSERT_TRUE(waitFor([&] { return reply->isOver(); }));
    EXPECT_EQ(reply->data, "reply");

    // The side that stops sees the result in its own reads, while the peer learns of it through
    // its writes, along with the code 7.
    accepted[1]->stop(7);
    const auto stopped = reading(accepted[1]);
    ASSERT_TRUE(waitFor([&] { return stopped->isOver(); }));
    ASSERT_TRUE(stopped->error);
    EXPECT_EQ(stopped->error->kind, Kind::stopped);
    std::optional<Error> refused;
    // The stop needs time to travel, so the first writes may still go through. Each turn of the
    // wait adds another 1000 bytes until one is refused.
    const auto keepWriting = [&] {
        stopping->write(QByteArray(1000, 'x'), [&](std::optional<Error> error) {
            // Successful writes leave the variable alone, so one answered later cannot wipe out
            // the error.
            if (error)
                refused = error;
        });
        return refused.has_value();
    };
    ASSERT_TRUE(waitFor(keepWriting));
    EXPECT_EQ(refused->kind, Kind::stopped);
    EXPECT_EQ(refused->code, 7u);
}

TEST_P(PeerTransportTest, CloseEndsEveryStreamAndTheReasonReachesThePeer)
{
    connectPair();
    std::vector<std::shared_ptr<Stream>> mine {openOrFail(*atClient), openOrFail(*atClient)};
    ASSERT_TRUE(waitFor([&] { return accepted.size() == 2; }));
    mine[0]->write("before the end");
    const auto first = reading(accepted[0]);
    // The data must have arrived before the close, since the reads below are expected to end in an
    // error and not in leftover data.
    ASSERT_TRUE(waitFor([&] { return first->data == "before the end"; }));
    const auto second = reading(accepted[1]);
    // A read on the closing side itself, with nothing ever sent to it, must be ended by the close
    // as well.
    const auto ownSide = reading(mine[1]);

    std::optional<PeerTransport::CloseReason> heard;
    atServer[0]->onClosed = [&](const PeerTransport::CloseReason& reason) { heard = reason; };
    atClient->close(42, u"gone for lunch"_s);

    ASSERT_TRUE(waitFor([&] { return heard && first->isOver() && second->isOver() && ownSide->isOver(); }));
    // The last member tells who closed: false at the peer that was told, true at the side that
    // called close.
    EXPECT_EQ(*heard, (PeerTransport::CloseReason {42, u"gone for lunch"_s, false}));
    EXPECT_EQ(atServer[0]->closeReason(), heard);
    EXPECT_EQ(atClient->closeReason(), (PeerTransport::CloseReason {42, u"gone for lunch"_s, true}));
    for (const auto& received : {first, second, ownSide}) {
        ASSERT_TRUE(received->error);
        // Readers on both sides get the same code and text, so the reason is not lost on streams
        // that had nothing to read.
        EXPECT_EQ(*received->error, (Error {Kind::closed, 42, u"gone for lunch"_s}));
    }
    const auto late = open(*atServer[0]);
    ASSERT_TRUE(waitFor([&] { return late->done; }));
    EXPECT_FALSE(late->stream);
    // The failure comes through the callback, with no stream, like other refusals.
    EXPECT_EQ(late->error->kind, Kind::closed);

    // The endpoints themselves carry on.
    const auto again = dial(*client, server->id(), server->address());
    // The closed connection stays in atServer, so the new one is the second entry.
    ASSERT_TRUE(waitFor([&] { return again->done && atServer.size() == 2; }));
    EXPECT_TRUE(again->connection);
}

TEST_P(PeerTransportTest, FloodsHitTheLimitsAndNothingElseBreaks)
{
    Limits tight;
    tight.connectionsPerPeer = 2;
    tight.streamsPerConnection = 2;
    tight.queuedBytesPerStream = 1 << 20;
    // The answerer's limits must hold against a dialler that has none.
    connectPair(tight, Limits {});

    const auto second = dial(*client, server->id(), server->address());
    const auto third = dial(*client, server->id(), server->address());
    ASSERT_TRUE(waitFor([&] { return second->done && third->done; }));
    // The connection from connectPair already takes one of the two places, so exactly one of these
    // dials fits. Which one it is depends on timing, and the test leaves that open.
    EXPECT_NE(bool(second->connection), bool(third->connection));
    const auto& refused = second->connection ? third->error : second->error;
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->kind, Kind::limit);

    std::vector<std::shared_ptr<Opened>> opens;
    for (int i = 0; i < 5; ++i)
        opens.push_back(open(*atClient));
    ASSERT_TRUE(
        waitFor([&] { return std::all_of(opens.begin(), opens.end(), [](auto& o) { return o->done; }); }));
    const auto refusals = std::count_if(
        opens.begin(), opens.end(), [](auto& o) { return o->error && o->error->kind == Kind::limit; });
    // Five were asked for and two places exist, so 5 - 2 = 3 must be refused, each with an answer
    // of its own.
    EXPECT_EQ(refusals, 3);
    ASSERT_TRUE(waitFor([&] { return accepted.size() == 2; }));

    // A write beyond what may wait fails, and so does every later one.
    std::optional<Error> tooMuch, after;
    // One byte over the allowed 1,048,576. The small write after it would fit by itself but must
    // fail too, as otherwise the peer would get a stream with a gap in it.
    accepted[0]->write(QByteArray((1 << 20) + 1, 'x'), [&](std::optional<Error> error) { tooMuch = error; });
    accepted[0]->write("small", [&](std::optional<Error> error) { after = error; });
    ASSERT_TRUE(waitFor([&] { return tooMuch && after; }));
    EXPECT_EQ(tooMuch->kind, Kind::limit);
    EXPECT_EQ(after->kind, Kind::limit);

    // The streams that were let in still work.
    for (const auto& opened : opens) {
        // Refused attempts carry no stream. For accepted[0] this also shows that the failed writes
        // one way leave the other way usable.
        if (opened->stream) {
            opened->stream->write("still here");
            opened->stream->finish();
        }
    }
    const auto one = reading(accepted[0]);
    const auto other = reading(accepted[1]);
    ASSERT_TRUE(waitFor([&] { return one->isOver() && other->isOver(); }));
    EXPECT_EQ(one->data, "still here");
    EXPECT_EQ(other->data, "still here");
}

// MARK: TLS only

class TcpPeerTransportTest : public PeerTransportTest { };

// With "tcp" as the only value, make and the other helpers of the base fixture always build TCP
// endpoints here.
INSTANTIATE_TEST_SUITE_P(Tcp, TcpPeerTransportTest, ::testing::Values("tcp"),
    [](const auto& info) { return std::string(info.param); });

TEST_P(TcpPeerTransportTest, PeersThatFailTheChecksNeverConnect)
{
    TlsFaults noAlpn;
    noAlpn.alpn.clear();
    TlsFaults oldAlpn;
    oldAlpn.alpn = "velto/live/2";
    TlsFaults noCertificate;
    noCertificate.presentCertificate = false;
    TlsFaults impostor;
    // The certificate names A's key while the endpoint holds another secret key, so the handshake
    // must demand proof of the private key and not just compare the key shown.
    impostor.certificateKey = Crypto::ed25519PublicKey(secretKey('A'));
    // Faulty peers that skip their own check, so the other side's is the one
    // that must hold.
    noAlpn.checkAlpn = false;

    const struct {
        const char* name;
        char serverKey;
        TlsFaults serverFaults;
        TlsFaults clientFaults;
    } cases[] = {
        {"answered by another key", 'C', {}, {}},
        {"server shows A's key without A's private key", 'C', impostor, {}},
        {"client offers no protocol", 'A', {}, noAlpn},
        {"client offers another protocol", 'A', {}, oldAlpn},
        {"server selects no protocol", 'A', noAlpn, {}},
        {"client shows no certificate", 'A', {}, noCertificate},
    };
    // Each dial asks for A's public key, whichever key the server really has. That makes the first
    // row fail without any fault set.
    const QByteArray expected = *Crypto::ed25519PublicKey(secretKey('A'));
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        const auto answering
            = TcpPeerTransport::create(scheduler, secretKey(item.serverKey), {}, item.serverFaults);
        const auto dialling = TcpPeerTransport::create(scheduler, secretKey('B'), {}, item.clientFaults);
        ASSERT_TRUE(answering && dialling);
        ASSERT_FALSE(answering->listen(QHostAddress::LocalHost));
        int connections = 0;
        // Counted so that a connection reported at the answering side is noticed even when the
        // dialler has turned it down.
        answering->onConnection = [&](std::shared_ptr<Connection>) { ++connections; };
        const auto outcome = dial(*dialling, expected, answering->address());
        ASSERT_TRUE(waitFor([&] { return outcome->done; }));
        EXPECT_FALSE(outcome->connection);
        ASSERT_TRUE(outcome->error);
        EXPECT_EQ(outcome->error->kind, Kind::failed);
        EXPECT_EQ(connections, 0);
    }

    // The honest pair gets through, over IPv6 loopback as well.
    const auto answering = TcpPeerTransport::create(scheduler, secretKey('A'));
    const auto dialling = TcpPeerTransport::create(scheduler, secretKey('B'));
    // Each earlier row had at least one thing wrong. This run with none shows that the refusals
    // came from those and not from the setup.
    ASSERT_FALSE(answering->listen(QHostAddress::LocalHostIPv6));
    answering->onConnection = [](std::shared_ptr<Connection>) {};
    const auto outcome = dial(*dialling, expected, answering->address());
    ASSERT_TRUE(waitFor([&] { return outcome->done; }));
    EXPECT_TRUE(outcome->connection);
}

TEST_P(TcpPeerTransportTest, AnEndpointOnAnyAddressIsReachedOverEitherFamily)
{
    const auto answering = TcpPeerTransport::create(scheduler, secretKey('A'));
    ASSERT_TRUE(answering);
    ASSERT_FALSE(answering->listen(QHostAddress::Any));
    // The system picks the port, and the dials below need the real number.
    ASSERT_NE(answering->address().port, 0);
    answering->onConnection = [](std::shared_ptr<Connection>) {};
    QList<QHostAddress> loopbacks {QHostAddress(QHostAddress::LocalHost)};
    // Where the machine has IPv6 at all.
    if (const auto probe = TcpPeerTransport::create(scheduler, secretKey('C'));
        !probe->listen(QHostAddress::LocalHostIPv6))
        loopbacks << QHostAddress(QHostAddress::LocalHostIPv6);
    for (const QHostAddress& loopback : loopbacks) {
        SCOPED_TRACE(loopback.toString().toStdString());
        const auto dialling = TcpPeerTransport::create(scheduler, secretKey('B'));
        // The endpoint listens on the wildcard address, which is no place to dial, so only its
        // port is used, together with each loopback address.
        const auto outcome = dial(*dialling, answering->id(), {loopback, answering->address().port});
        ASSERT_TRUE(waitFor([&] { return outcome->done; }));
        EXPECT_TRUE(outcome->connection) << (outcome->error ? outcome->error->message.toStdString() : "");
    }
}

TEST_P(TcpPeerTransportTest, HalfOpenHandshakesAreDroppedAfterTheirDeadline)
{
    Limits limits;
    // The handshake of connectPair is over before the silent sockets come, so all three places are
    // free for them.
    limits.handshakes = 3;
    connectPair(limits);

    std::vector<std::unique_ptr<QTcpSocket>> silent;
    for (int i = 0; i < 6; ++i) {
        silent.push_back(std::make_unique<QTcpSocket>());
        silent.back()->connectToHost(QHostAddress::LocalHost, server->address().port);
    }
    const auto closedCount = [&] {
        return std::count_if(silent.begin(), silent.end(),
            [](const auto& socket) { return socket->state() == QAbstractSocket::UnconnectedState; });
    };
    // Beyond the handshake limit the server hangs up at once.
    ASSERT_TRUE(waitFor([&] { return closedCount() == 3; }));
    const double start = scheduler.now();
    ASSERT_TRUE(waitFor([&] {
        // Moved in half-second steps, so that the check below would notice sockets being dropped
        // too early. A single big jump would hide that.
        scheduler.advance(0.5);
        return closedCount() == 6;
    }));
    EXPECT_GE(scheduler.now() - start, limits.handshakeSeconds);

    // The live connection went on meanwhile, and new dials get through again.
    const auto stream = openOrFail(*atClient);
    ASSERT_TRUE(stream);
    const auto later = dial(*client, server->id(), server->address());
    ASSERT_TRUE(waitFor([&] { return later->done; }));
    EXPECT_TRUE(later->connection);
}

// Strangers spread over many addresses, holding sockets that never finish a
// handshake or connections of fresh keys that carry nothing, take no more
// than their share, leave room for a real dial, and hold nothing once their
// time is up.
TEST_P(TcpPeerTransportTest, StrangersFromManyAddressesLeaveRoomForADialAndLetGo)
{
    Limits limits;
    // Six addresses with four sockets each make 24. The share of three per address would still
    // allow 18, so the total of 12 is what decides in the end.
    limits.handshakes = 12;
    limits.handshakesPerAddress = 3;
    // Six addresses with three connections each make 18. Two per address would allow 12, and the
    // total brings that down to 8.
    limits.incomingConnections = 8;
    limits.incomingConnectionsPerAddress = 2;
    // Qt opens descriptors of its own on first use; the flood's are sockets.
    const auto openSockets = [] {
        qsizetype sockets = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code error;
            // The overload with an error code does not throw when a descriptor disappears while
            // the directory is being read; it gives an empty path, which counts as no socket.
            sockets += std::filesystem::read_symlink(entry.path(), error).native().starts_with("socket:");
        }
        return sockets;
    };
    const struct {
        const char* name;
        bool withKeys;
        int perAddress;
    } floods[] = {
        {"sockets that never finish a handshake", false, 4},
        {"connections of fresh keys that carry nothing", true, 3},
    };
    for (const auto& flood : floods) {
        SCOPED_TRACE(flood.name);
        const auto answering = make('A', limits);
        ASSERT_FALSE(answering->listen(QHostAddress::LocalHost));
        const quint16 port = answering->address().port;
        // As the application does, the answerer keeps no connection itself.
        std::vector<std::weak_ptr<Connection>> incoming;
        std::vector<std::shared_ptr<Stream>> streams;
        answering->onConnection = [&](std::shared_ptr<Connection> connection) {
            connection->onStream = [&](std::shared_ptr<Stream> stream) { streams.push_back(stream); };
            // Held weakly, so that this list does not keep a connection alive that the transport
            // has let go.
            incoming.push_back(connection);
        };
        // Counts connections that still exist and have not been closed; one that is closed but
        // still owned somewhere is left out.
        const auto held = [&] {
            return std::count_if(incoming.begin(), incoming.end(), [](const auto& weak) {
                const auto connection = weak.lock();
                return connection && !connection->closeReason();
            });
        };
        // Taken after listen, so the listening socket is part of it and the flood's sockets are
        // not.
        const auto baseline = openSockets();

        std::vector<std::unique_ptr<QTcpSocket>> sockets;
        std::vector<std::unique_ptr<PeerTransport>> strangers;
        std::vector<std::shared_ptr<Outcome>> dials;
        for (int address = 2; address < 8; ++address) {
            const QHostAddress from(u"127.0.0.%1"_s.arg(address));
            for (int i = 0; i < flood.perAddress; ++i) {
                if (flood.withKeys) {
                    TlsFaults faults;
                    faults.dialFrom = from;
                    // A random secret of 32 bytes gives each stranger an identity of its own, so a
                    // limit per peer does not stop them.
                    strangers.push_back(
                        TcpPeerTransport::create(scheduler, Crypto::systemRandom()(32), {}, faults));
                    dials.push_back(dial(*strangers.back(), answering->id(), answering->address()));
                } else {
                    sockets.push_back(std::make_unique<QTcpSocket>());
                    // Binding before connecting fixes the source address that the server sees and
                    // counts by.
                    ASSERT_TRUE(sockets.back()->bind(from));
                    sockets.back()->connectToHost(QHostAddress::LocalHost, port);
                }
            }
        }
        if (flood.withKeys) {
            // Done covers success and refusal alike: the flood is over once each dial has been
            // answered.
            ASSERT_TRUE(waitFor([&] {
                return std::all_of(dials.begin(), dials.end(), [](const auto& d) { return d->done; });
            }));
            EXPECT_TRUE(waitFor([&] { return held() <= limits.incomingConnections; })) << held();
        } else {
            // Each address keeps its share of the places; the rest are let go.
            const auto cutOff = [&] {
                return std::count_if(sockets.begin(), sockets.end(),
                    [](const auto& s) { return s->state() == QAbstractSocket::UnconnectedState; });
            };
            // With 24 sockets and 12 places, 12 have to be cut off before the real dial is tried.
            ASSERT_TRUE(waitFor([&] { return cutOff() == qsizetype(sockets.size()) - limits.handshakes; }));
        }

        // This dialler sets no source address, and it comes while the flood still holds its
        // places, so it must be given room.
        const auto dialling = make('B');
        const auto real = dial(*dialling, answering->id(), answering->address());
        ASSERT_TRUE(waitFor([&] { return real->done; }));
        ASSERT_TRUE(real->connection) << real->error->message.toStdString();
        const auto stream = openOrFail(*real->connection);
        ASSERT_TRUE(stream);
        stream->write("still served");
        ASSERT_TRUE(waitFor([&] { return !streams.empty(); }));
        const auto heard = reading(streams.back());
        ASSERT_TRUE(waitFor([&] { return heard->data == "still served"; }));

        // Handshakes run out, and connections without a stream for a whole
        // period are closed; the one carrying a stream stays.
        scheduler.advance(std::max(limits.handshakeSeconds, limits.idleSeconds));
        ASSERT_TRUE(waitFor([&] { return held() == 1; })) << held();
        real->connection->close(0, QString());
        // The flood's sockets and transports are still in scope here, so the count can only fall
        // back because their sockets were really closed, at both ends.
        EXPECT_TRUE(waitFor([&] { return openSockets() == baseline; }))
            << openSockets() - baseline << " sockets more than before";
    }
}

// What gives way to a newcomer: from its own address once that has its
// share, else from the address holding the most; there, what got least far,
// the oldest among equals.
TEST(PeerTransportCaps, TheLeastAdvancedOfTheFullestAddressGivesWay)
{
    // Each held place is an address, how far it got, and a number that is lower the older it is.
    // The answer is an index into held. In the fifth row b still has room in its own share, so the
    // choice falls on a, which holds two places against one; both got equally far, and the older
    // one is at index 1.
    const QByteArray a = "a", b = "b";
    const struct {
        const char* name;
        std::vector<HeldPlace> held;
        QByteArray from;
        // When set, the choice is limited to places held from the same address. In the fourth row
        // b's place got less far but is passed over for that reason.
        bool ownShareTaken;
        // Empty when no place qualifies, which the last two rows cover.
        std::optional<std::size_t> givesWay;
    } cases[] = {
        {"the oldest of one standing", {{a, 0, 3}, {a, 0, 1}, {a, 0, 2}}, a, true, 1},
        {"a silent one before an older one heard from", {{a, 1, 1}, {a, 0, 2}, {a, 2, 0}}, a, true, 1},
        {"a key shown before a known peer", {{a, 3, 1}, {a, 2, 2}}, a, true, 1},
        {"only its own address's once its share is taken", {{b, 0, 1}, {a, 2, 2}}, a, true, 1},
        {"the fullest address's otherwise", {{b, 0, 1}, {a, 2, 2}, {a, 2, 3}}, b, false, 1},
        {"nothing of its own address", {{b, 0, 1}}, a, true, std::nullopt},
        {"nothing at all", {}, a, false, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(givingWay(c.held, c.from, c.ownShareTaken), c.givesWay) << c.name;
}

// Strangers on a guest's own address, holding sockets that never begin a
// handshake and putting each back as soon as it is let go, or connections
// carrying streams that name nothing the application knows, cannot keep the
// guest out: theirs give way to its, and once the application knows its
// stream, its connection never gives way to theirs.
TEST_P(TcpPeerTransportTest, StrangersOnAGuestsAddressGiveWayToIt)
{
    Limits limits;
    limits.handshakesPerAddress = 3;
    limits.incomingConnectionsPerAddress = 2;
    const QHostAddress shared(u"127.0.0.2"_s);
    const auto answering = make('A', limits);
    ASSERT_FALSE(answering->listen(QHostAddress::LocalHost));
    const quint16 port = answering->address().port;
    // As the hub does: a stream that names the note is known.
    std::vector<std::weak_ptr<Connection>> incoming;
    std::vector<std::shared_ptr<Stream>> streams;
    std::vector<std::shared_ptr<Received>> named;
    answering->onConnection = [&](std::shared_ptr<Connection> connection) {
        connection->onStream = [&](std::shared_ptr<Stream> stream) {
            streams.push_back(stream);
            auto heard = std::make_shared<Received>();
            // Just one read per stream, so the note is recognised when it arrives as one block.
            // The callback owns the stream because it has to mark it.
            stream->read(PeerTransport::maxReadBytes, [stream, heard](QByteArray data, std::optional<Error>) {
                heard->data = data;
                if (data == "the note")
                    stream->markKnown();
            });
            // Pushed together with streams, so the same index in both lists means the same stream.
            named.push_back(heard);
        };
        incoming.push_back(connection);
    };
    // All of these share one source address and differ only in their keys, so the address alone
    // cannot tell guest from stranger.
    const auto fromShared = [&](char seed) {
        TlsFaults faults;
        faults.dialFrom = shared;
        return TcpPeerTransport::create(scheduler, secretKey(seed), {}, faults);
    };
    // A guest dials from the shared address and names the note.
    const auto join = [&](PeerTransport& guest) -> std::shared_ptr<Stream> {
        const auto outcome = dial(guest, answering->id(), answering->address());
        // Null stands for a dial that was refused or not answered in time, so the caller can
        // assert with a message of its own.
        if (!waitFor([&] { return outcome->done; }) || !outcome->connection)
            return nullptr;
        const auto stream = openOrFail(*outcome->connection);
        if (stream)
            stream->write("the note");
        return stream;
    };

    // Sockets that never say a word, each put back at once when let go.
    std::vector<std::unique_ptr<QTcpSocket>> silent(std::size_t(limits.handshakesPerAddress) + 1);
    // Slots start out null, and one whose socket was let go is Unconnected; both get a new socket.
    // With four slots for three places, the address is kept over its share.
    const auto keepFlooding = [&] {
        for (auto& socket : silent) {
            if (socket && socket->state() != QAbstractSocket::UnconnectedState)
                continue;
            socket = std::make_unique<QTcpSocket>();
            socket->bind(shared);
            socket->connectToHost(QHostAddress::LocalHost, port);
        }
    };
    // Four guests in turn, with the keys g to j, so that getting in once by lucky timing is not
    // enough.
    for (char seed = 'g'; seed < 'k'; ++seed) {
        keepFlooding();
        const auto guest = fromShared(seed);
        const auto outcome = dial(*guest, answering->id(), answering->address());
        ASSERT_TRUE(waitFor([&] {
            // The flood goes on during the wait, so the guest has to get through while the places
            // it competes for are refilled.
            keepFlooding();
            return outcome->done;
        }));
        ASSERT_TRUE(outcome->connection) << outcome->error->message.toStdString();
        const auto opened = open(*outcome->connection);
        ASSERT_TRUE(waitFor([&] {
            keepFlooding();
            return opened->done;
        }));
        EXPECT_TRUE(opened->stream) << opened->error->message.toStdString();
        // Gives the place back, so that the next guest meets the silent sockets and not the
        // connections of earlier guests.
        outcome->connection->close(0, QString());
    }
    // Ends the first half, so that what follows is about finished connections and no longer about
    // handshakes.
    silent.clear();

    // Connections of fresh keys whose streams say nothing take the address's share.
    std::vector<std::unique_ptr<PeerTransport>> strangers;
    std::vector<std::shared_ptr<Stream>> strangerStreams;
    const auto stranger = [&] {
        // Keys run from m upwards. Two strangers here and three more below reach q, so none of
        // them meets the guest's z.
        strangers.push_back(fromShared(char('m' + strangers.size())));
        const auto outcome = dial(*strangers.back(), answering->id(), answering->address());
        EXPECT_TRUE(waitFor([&] { return outcome->done; }));
        if (outcome->connection)
            strangerStreams.push_back(openOrFail(*outcome->connection));
        // The result tells whether the stranger got in, which must be so for the first two and is
        // left open later.
        return bool(outcome->connection);
    };
    // Two strangers fill the address's share of two, so the guest can only enter if one of them
    // gives way.
    for (int i = 0; i < limits.incomingConnectionsPerAddress; ++i)
        ASSERT_TRUE(stranger());
    const auto guest = fromShared('z');
    const auto stream = join(*guest);
    ASSERT_TRUE(stream) << "a stranger's connection gave way";
    // The next strangers have to wait until the note has been read, because before that the
    // guest's connection has no better standing than theirs.
    ASSERT_TRUE(waitFor([&] { return !named.empty() && named.back()->data == "the note"; }));
    // Taken now, since the strangers below may add streams of their own and back() would then be
    // another one.
    const std::shared_ptr<Stream> atAnswerer = streams.back();
    // The guest's connection is known now: strangers only push out each other.
    for (int i = 0; i < 3; ++i)
        stranger();
    stream->write("still here");
    // The note was used up by the earlier read, so this one must see just the new words.
    const auto heard = reading(atAnswerer);
    ASSERT_TRUE(waitFor([&] { return heard->data == "still here"; }));
    const auto open = [&] {
        return std::count_if(incoming.begin(), incoming.end(), [](const auto& weak) {
            const auto connection = weak.lock();
            return connection && !connection->closeReason();
        });
    };
    EXPECT_LE(open(), limits.incomingConnectionsPerAddress);
    // Found by identity, since the list also holds strangers and entries that have expired.
    const auto guestConnection = std::find_if(incoming.begin(), incoming.end(), [&](const auto& weak) {
        const auto connection = weak.lock();
        return connection && connection->remoteId() == guest->id();
    });
    ASSERT_NE(guestConnection, incoming.end());
    EXPECT_FALSE(guestConnection->lock()->closeReason());
}

TEST_P(TcpPeerTransportTest, SocketsStillClosingGoWithTheirScheduler)
{
    // Looking through the directory opens a descriptor too, but it does so in both counts and
    // cancels out.
    const auto openFiles
        = [] { return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}); };
    // Before the endpoints, whose handshakes' thread goes with the last of them.
    const auto before = openFiles();
    // A scheduler of its own instead of the fixture's, so that it can be destroyed within the
    // test.
    auto own = std::make_unique<ManualScheduler>();
    auto answering = TcpPeerTransport::create(*own, secretKey('A'));
    auto dialling = TcpPeerTransport::create(*own, secretKey('B'));
    ASSERT_FALSE(answering->listen(QHostAddress::LocalHost));
    std::shared_ptr<Connection> atAnswering;
    answering->onConnection = [&](std::shared_ptr<Connection> connection) { atAnswering = connection; };
    std::shared_ptr<Connection> atDialling;
    dialling->connect(answering->id(), answering->address(),
        [&](std::shared_ptr<Connection> connection, std::optional<Error>) { atDialling = connection; });
    ASSERT_TRUE(test::waitForEvents([&] { return atAnswering && atDialling; }, test::patienceMs, own.get()));

    // Both sides close politely and wait for the other's end, which no event
    // loop turn delivers any more.
    atDialling->close(1, u"bye"_s);
    // Connections go first, then the endpoints, then the scheduler that both were built on. No
    // events are turned in between, so sockets waiting for the other's end are still open when the
    // scheduler goes.
    atAnswering.reset();
    atDialling.reset();
    answering.reset();
    dialling.reset();
    own.reset();
    // Checked at once and without waiting: the descriptors must be closed by the time the
    // scheduler's destructor returns.
    EXPECT_EQ(openFiles(), before);
}

TEST_P(TcpPeerTransportTest, ADialToASilentListenerGivesUp)
{
    // The system completes the TCP connection for a listening socket, but nobody answers the TLS
    // handshake, so the dial neither fails nor gets any further.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    const auto dialling = make('B');
    const auto outcome = dial(*dialling, secretKey('A'), {QHostAddress::LocalHost, silent.serverPort()});
    // The clock is not moved until the TCP connection stands, so the time runs out during the
    // silence after it.
    ASSERT_TRUE(waitFor([&] { return silent.hasPendingConnections(); }));
    const double start = scheduler.now();
    ASSERT_TRUE(waitFor([&] {
        scheduler.advance(1);
        return outcome->done;
    }));
    // Steps of one second show that the dial did not give up before its time.
    EXPECT_GE(scheduler.now() - start, Limits {}.connectSeconds);
    ASSERT_TRUE(outcome->error);
    // Kept apart from failed, which is what peers that do not pass the identity checks get.
    EXPECT_EQ(outcome->error->kind, Kind::timedOut);
}

} // namespace
