#include "platform/Crypto.h"
#include "platform/Scheduler.h"
#include "platform/TcpPeerTransport.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

using namespace velto;

// Bytes over loopback through the transport's streams, beside plain TCP
// sockets moving the same bytes, and the time of one dial.

namespace {

constexpr qsizetype streamBytes = 64 << 20;
constexpr qsizetype writeBytes = 256 << 10;
// Writes kept in flight per stream, so the queue never runs dry.
constexpr int writesInFlight = 4;

template <typename Condition> bool runUntil(Condition condition)
{
    QDeadlineTimer deadline(60000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::eventDispatcher()->processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

struct Endpoints {
    QtScheduler scheduler;
    std::unique_ptr<PeerTransport> server = TcpPeerTransport::create(scheduler, QByteArray(32, 'A'));
    std::unique_ptr<PeerTransport> client = TcpPeerTransport::create(scheduler, QByteArray(32, 'B'));
    std::vector<std::shared_ptr<PeerTransport::Connection>> accepted;
    std::vector<std::shared_ptr<PeerTransport::Stream>> incoming;

    Endpoints()
    {
        server->listen(QHostAddress::LocalHost);
        server->onConnection = [this](std::shared_ptr<PeerTransport::Connection> connection) {
            connection->onStream = [this](std::shared_ptr<PeerTransport::Stream> stream) {
                incoming.push_back(std::move(stream));
            };
            accepted.push_back(std::move(connection));
        };
    }

    std::shared_ptr<PeerTransport::Connection> dial()
    {
        std::shared_ptr<PeerTransport::Connection> made;
        bool done = false;
        client->connect(server->id(), server->address(),
            [&](std::shared_ptr<PeerTransport::Connection> connection, std::optional<PeerTransport::Error>) {
                made = std::move(connection);
                done = true;
            });
        runUntil([&] { return done; });
        return made;
    }
};

// Streams one way, from the dialler's side to the answerer's.
struct Transfer {
    std::shared_ptr<PeerTransport::Stream> from;
    std::shared_ptr<PeerTransport::Stream> to;
    QByteArray block = QByteArray(writeBytes, 'x');
    qsizetype sent = 0;
    qsizetype received = 0;

    void start()
    {
        for (int i = 0; i < writesInFlight; ++i)
            writeNext();
        readNext();
    }

    void writeNext()
    {
        if (sent >= streamBytes)
            return;
        sent += block.size();
        from->write(block, [this](std::optional<PeerTransport::Error>) { writeNext(); });
    }

    void readNext()
    {
        to->read(
            PeerTransport::maxReadBytes, [this](QByteArray data, std::optional<PeerTransport::Error> error) {
                received += data.size();
                if (!error && !data.isEmpty() && received < streamBytes)
                    readNext();
            });
    }

    bool isDone() const { return received >= streamBytes; }
};

void transportStreams(benchmark::State& state)
{
    const int count = int(state.range(0));
    Endpoints endpoints;
    const auto connection = endpoints.dial();
    if (!connection) {
        state.SkipWithError("no connection");
        return;
    }
    std::vector<Transfer> transfers(count);
    for (int i = 0; i < count; ++i) {
        connection->openStream(
            [&, i](std::shared_ptr<PeerTransport::Stream> stream, std::optional<PeerTransport::Error>) {
                transfers[i].from = std::move(stream);
            });
        runUntil([&] { return transfers[i].from && int(endpoints.incoming.size()) == i + 1; });
        transfers[i].to = endpoints.incoming[i];
    }
    for (auto _ : state) {
        for (Transfer& transfer : transfers) {
            transfer.sent = transfer.received = 0;
            transfer.start();
        }
        runUntil([&] {
            return std::all_of(transfers.begin(), transfers.end(), [](auto& t) { return t.isDone(); });
        });
    }
    state.SetBytesProcessed(state.iterations() * streamBytes * count);
}
BENCHMARK(transportStreams)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void transportHandshake(benchmark::State& state)
{
    Endpoints endpoints;
    for (auto _ : state) {
        const auto connection = endpoints.dial();
        if (!connection) {
            state.SkipWithError("no connection");
            return;
        }
        connection->close(0, {});
        endpoints.accepted.clear();
    }
}
BENCHMARK(transportHandshake)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Plain TCP: one writer thread per socket, reads on this thread.
void plainTcpStreams(benchmark::State& state)
{
    const int count = int(state.range(0));
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), length);
    ::listen(listener, 16);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    std::vector<std::pair<int, int>> pairs;
    for (int i = 0; i < count; ++i) {
        const int out = ::socket(AF_INET, SOCK_STREAM, 0);
        ::connect(out, reinterpret_cast<sockaddr*>(&address), length);
        pairs.emplace_back(out, ::accept(listener, nullptr, nullptr));
    }
    for (auto _ : state) {
        std::vector<std::thread> writers;
        for (const auto& [out, in] : pairs) {
            writers.emplace_back([out = out] {
                const QByteArray block(writeBytes, 'x');
                for (qsizetype sent = 0; sent < streamBytes;) {
                    const ssize_t n = ::send(out, block.constData(), std::size_t(block.size()), MSG_NOSIGNAL);
                    if (n <= 0)
                        return;
                    sent += n;
                }
            });
        }
        std::vector<std::thread> readers;
        for (const auto& [out, in] : pairs) {
            readers.emplace_back([in = in] {
                char buffer[PeerTransport::maxReadBytes];
                for (qsizetype received = 0; received < streamBytes;) {
                    const ssize_t n = ::recv(in, buffer, sizeof buffer, 0);
                    if (n <= 0)
                        return;
                    received += n;
                }
            });
        }
        for (auto& thread : writers)
            thread.join();
        for (auto& thread : readers)
            thread.join();
    }
    state.SetBytesProcessed(state.iterations() * streamBytes * count);
    for (const auto& [out, in] : pairs) {
        ::close(out);
        ::close(in);
    }
    ::close(listener);
}
BENCHMARK(plainTcpStreams)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
