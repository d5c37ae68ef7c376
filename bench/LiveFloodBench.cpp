#include "MemoryChildren.h"
#include "app/Live/PeerNetwork.h"
#include "core/LiveHub.h"
#include "core/LiveSession.h"
#include "platform/Crypto.h"
#include "platform/Scheduler.h"
#include "platform/TcpPeerTransport.h"
#include "platform/TcpPeerTransportInternal.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpSocket>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <deque>
#include <filesystem>

using namespace velto;
using namespace Qt::StringLiterals;

// The live endpoint while strangers flood it from many loopback addresses
// (127.0.0.2 and up): sockets that never start a handshake, and connections
// of fresh keys that never open a stream, each put back as soon as the host
// lets it go. Meanwhile a new guest joins the hosted note, again and again.
// Reported: joins made of those tried, and the host's memory (VmRSS, MB),
// descriptors and sockets before, at the peak, and once the flood has
// stopped and what it held has run out (memory a few seconds later). The
// strangers run in a child process (this program again, with VELTO_FLOOD_AT
// set) so that the figures are the host's own.

namespace {

constexpr int strangerAddresses = 32;
constexpr int socketsPerAddress = 12;
constexpr int keysPerAddress = 8;
constexpr double floodSeconds = 20;
// Long enough for every handshake and idle connection to run out.
constexpr double settleSeconds = 60;

template <typename Condition> bool runUntil(Condition condition, int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    QTimer guard;
    guard.start(20);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::eventDispatcher()->processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

double residentMegabytes()
{
    return double(bench::statusKiB("VmRSS:")) / 1024;
}

// Every descriptor, and those that are sockets.
std::pair<double, double> openFiles()
{
    double files = 0;
    double sockets = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        ++files;
        sockets += std::filesystem::read_symlink(entry.path(), error).native().starts_with("socket:");
    }
    return {files, sockets};
}

// MARK: The strangers

class Strangers {
public:
    Strangers(quint16 port, QByteArray hostId)
        : m_port(port)
        , m_hostId(std::move(hostId))
    {
        for (int address = 0; address < strangerAddresses; ++address) {
            const QHostAddress from(u"127.0.0.%1"_s.arg(address + 2));
            for (int i = 0; i < socketsPerAddress; ++i)
                m_sockets.push_back({from, nullptr});
            for (int i = 0; i < keysPerAddress; ++i)
                m_keys.push_back({from, nullptr, nullptr, false});
        }
    }

    // Puts back whatever the host let go.
    void refill()
    {
        for (auto& [from, socket] : m_sockets) {
            if (socket && socket->state() != QAbstractSocket::UnconnectedState)
                continue;
            socket = std::make_unique<QTcpSocket>();
            socket->bind(from);
            socket->connectToHost(QHostAddress::LocalHost, m_port);
        }
        for (Key& key : m_keys) {
            if (key.pending || (key.connection && !key.connection->closeReason()))
                continue;
            TlsFaults faults;
            faults.dialFrom = key.from;
            key.connection.reset();
            key.endpoint = TcpPeerTransport::create(m_scheduler, Crypto::systemRandom()(32), {}, faults);
            key.pending = true;
            key.endpoint->connect(m_hostId, {QHostAddress(QHostAddress::LocalHost), m_port},
                [&key](std::shared_ptr<PeerTransport::Connection> connection,
                    std::optional<PeerTransport::Error>) {
                    key.connection = std::move(connection);
                    key.pending = false;
                });
        }
    }

private:
    struct Key {
        QHostAddress from;
        std::unique_ptr<PeerTransport> endpoint;
        std::shared_ptr<PeerTransport::Connection> connection;
        bool pending = false;
    };

    QtScheduler m_scheduler;
    quint16 m_port;
    QByteArray m_hostId;
    std::vector<std::pair<QHostAddress, std::unique_ptr<QTcpSocket>>> m_sockets;
    std::deque<Key> m_keys;
};

// Floods for floodSeconds, then holds what it has until the host ends it.
void runStrangers(const QByteArray& at)
{
    const QList<QByteArray> parts = at.split(' ');
    Strangers strangers(quint16(parts.value(0).toUInt()), QByteArray::fromHex(parts.value(1)));
    QDeadlineTimer flooding(qint64(floodSeconds * 1000));
    runUntil(
        [&] {
            strangers.refill();
            return flooding.hasExpired();
        },
        int(floodSeconds * 1000) + 1000);
    runUntil([] { return false; }, int(settleSeconds * 1000) + 30000);
}

// MARK: The host and its guests

struct Host {
    QtScheduler scheduler;
    LiveHub hub {scheduler};
    PeerFinder finder {scheduler, nullptr};
    PeerNetwork network {scheduler, hub, false,
        [this](QByteArrayView secret) { return TcpPeerTransport::create(scheduler, secret); }, finder,
        QHostAddress(QHostAddress::LocalHost)};
    std::unique_ptr<LiveSession> session;

    bool start()
    {
        if (network.start(Crypto::systemRandom()(32)))
            return false;
        session = LiveSession::hosting(scheduler, std::make_shared<NoteTextStorage>(AttributedString(u"Flood\nnotes"_s)),
            Peer {u"host"_s, u"Hana"_s, 0, std::nullopt}, Invite(network.endpointID()));
        hub.add(*session);
        return true;
    }
};

// A device that has never met the host joins its note: a fresh key, a fresh
// connection, a fresh stream. The seconds it took to be welcomed, or none
// when it was not within the client's own time-out for a dial.
std::optional<double> joinOnce(Host& host, int n)
{
    PeerFinder finder(
        host.scheduler, nullptr, {{host.network.endpointID(), {host.network.endpoint()->address()}}});
    LiveHub hub(host.scheduler);
    PeerNetwork guest(
        host.scheduler, hub, false,
        [&host](QByteArrayView secret) { return TcpPeerTransport::create(host.scheduler, secret); }, finder,
        QHostAddress(QHostAddress::LocalHost));
    if (guest.start(Crypto::systemRandom()(32)))
        return std::nullopt;
    LiveClient client(
        host.scheduler,
        [n] {
            return Peer {u"guest%1"_s.arg(n), u"Gus"_s, 0, std::nullopt};
        },
        [&guest](const Invite& to, std::shared_ptr<StreamSink> sink, LiveClient::DialCompletion done) {
            guest.dial(to, std::move(sink), std::move(done));
        });
    QElapsedTimer joining;
    joining.start();
    const LiveClient::LinkPtr link = client.add(host.session->invite(), std::nullopt, QString());
    const bool joined
        = runUntil([&] { return link->status() == LiveClient::Status::online || link->attempts() > 0; },
              int(client.dialTimeout * 1000) + 1000)
        && link->status() == LiveClient::Status::online;
    const double seconds = double(joining.nsecsElapsed()) / 1e9;
    client.leave(link->id());
    runUntil([] { return false; }, 50);
    guest.stop();
    return joined ? std::optional(seconds) : std::nullopt;
}

void liveEndpointUnderFlood(benchmark::State& state)
{
    if (const QByteArray at = qgetenv("VELTO_FLOOD_AT"); !at.isEmpty()) {
        for (auto _ : state)
            runStrangers(at);
        return;
    }
    Host host;
    if (!host.start()) {
        state.SkipWithError("the host did not start");
        return;
    }
    for (auto _ : state) {
        runUntil([] { return false; }, 200);
        QProcess strangers;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"VELTO_FLOOD_AT"_s,
            QString::number(host.network.endpoint()->address().port) + u' '
                + QString::fromLatin1(host.network.endpointID().toHex()));
        strangers.setProcessEnvironment(environment);
        strangers.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        strangers.start(
            QCoreApplication::applicationFilePath(), {u"--benchmark_filter=liveEndpointUnderFlood"_s});
        // Taken before the child has started its flood, with its pipes open.
        const double baseMemory = residentMegabytes();
        const auto [baseFiles, baseSockets] = openFiles();
        double peakMemory = baseMemory;
        double peakFiles = baseFiles;
        double peakSockets = baseSockets;
        const auto sample = [&] {
            peakMemory = std::max(peakMemory, residentMegabytes());
            const auto [files, sockets] = openFiles();
            peakFiles = std::max(peakFiles, files);
            peakSockets = std::max(peakSockets, sockets);
        };
        const auto wait = [&](int milliseconds) {
            runUntil(
                [&] {
                    sample();
                    return false;
                },
                milliseconds);
        };
        // The flood takes every place it can before the first guest comes.
        wait(3000);

        int tried = 0;
        int joined = 0;
        double slowestJoin = 0;
        QDeadlineTimer flooding(qint64((floodSeconds - 3) * 1000));
        while (!flooding.hasExpired()) {
            if (const auto seconds = joinOnce(host, ++tried)) {
                ++joined;
                slowestJoin = std::max(slowestJoin, *seconds);
            }
            wait(500);
        }
        QDeadlineTimer settling(qint64(settleSeconds * 1000));
        runUntil(
            [&] {
                sample();
                const auto [files, sockets] = openFiles();
                return files <= baseFiles && sockets <= baseSockets;
            },
            int(settleSeconds * 1000));
        const double settledAfter = settleSeconds - double(settling.remainingTime()) / 1000;
        const auto [afterFiles, afterSockets] = openFiles();
        // The host hands back the memory a few seconds after its last socket.
        wait(8000);
        const double afterMemory = residentMegabytes();
        strangers.kill();
        strangers.waitForFinished();

        state.counters["joined"] = joined;
        state.counters["tried"] = tried;
        state.counters["slowest_join_s"] = slowestJoin;
        state.counters["rss_base_MB"] = baseMemory;
        state.counters["rss_peak_MB"] = peakMemory;
        state.counters["rss_after_MB"] = afterMemory;
        state.counters["fds_base"] = baseFiles;
        state.counters["fds_peak"] = peakFiles;
        state.counters["fds_after"] = afterFiles;
        state.counters["sockets_base"] = baseSockets;
        state.counters["sockets_peak"] = peakSockets;
        state.counters["sockets_after"] = afterSockets;
        state.counters["settled_s"] = settledAfter;
    }
}
BENCHMARK(liveEndpointUnderFlood)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
