/*
 * Compares stream throughput of the peer transport with that of blocking sockets, and times
 * dialling on its own. The transport side is driven by callbacks: Endpoints holds both ends in one
 * process, and runUntil turns the event loop until those callbacks have brought about the state
 * waited for. TransportStreams and PlainTcpStreams set up their connections once, in their
 * constructors, and repeat only the transfer in run, so setup stays out of the compared rounds.
 */
#include "Twins.h"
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
// sockets moving the same bytes in alternating rounds ("ratio" is the
// transport's time over plain TCP's), and the time of one dial.

namespace {

constexpr qsizetype streamBytes = 64 << 20;
constexpr qsizetype writeBytes = 256 << 10;
// Writes kept in flight per stream, so the queue never runs dry.
constexpr int writesInFlight = 4;

// Returns true once the condition holds and false when the minute is over. WaitForMoreEvents
// sleeps until something arrives, so waiting does not spin and take processor time from the
// transfer being measured.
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

// Member order matters: both transports are built with the scheduler, and members are destroyed in
// reverse, so the scheduler goes last and the accepted connections and streams go before the
// transports.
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
            // Set before the connection is moved into the list, because the move leaves this
            // pointer null. The handlers hold this, so an Endpoints must stay where it was built.
            connection->onStream = [this](std::shared_ptr<PeerTransport::Stream> stream) {
                incoming.push_back(std::move(stream));
            };
            accepted.push_back(std::move(connection));
        };
    }

    // Turns the callback of connect into a plain return value. The result is null when no
    // connection was made; the error itself is dropped, so callers test the pointer.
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
        // Four writes of 256 KiB put 1 MiB in flight. Each completion starts one more write, so
        // the number holds until all bytes are handed over.
        for (int i = 0; i < writesInFlight; ++i)
            writeNext();
        readNext();
    }

    void writeNext()
    {
        if (sent >= streamBytes)
            return;
        // Counted when handed over, not when completed, so the writes in flight cannot together
        // pass the total: 64 MiB in blocks of 256 KiB is exactly 256 writes.
        sent += block.size();
        from->write(block, [this](std::optional<PeerTransport::Error>) { writeNext(); });
    }

    // Keeps one read outstanding and asks for the next from its callback. The chain ends at the
    // full count, on an error or on empty data; in the last two cases isDone stays false unless
    // the count was already reached.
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

// count streams of one connection, each moving streamBytes per run.
class TransportStreams {
public:
    // The vector gets its full size here and must not grow later: the read and write callbacks
    // hold pointers to its elements.
    explicit TransportStreams(int count)
        : m_transfers(count)
    {
        m_connection = m_endpoints.dial();
        if (!m_connection)
            return;
        for (int i = 0; i < count; ++i) {
            m_connection->openStream(
                [this, i](std::shared_ptr<PeerTransport::Stream> stream,
                    std::optional<PeerTransport::Error>) { m_transfers[i].from = std::move(stream); });
            // Streams are opened one at a time. Waiting until exactly i + 1 have come in makes
            // incoming[i] the far end of the stream just opened, whatever order several at once
            // would arrive in.
            runUntil([&] { return m_transfers[i].from && int(m_endpoints.incoming.size()) == i + 1; });
            m_transfers[i].to = m_endpoints.incoming[i];
        }
    }

    // To be checked before run: after a failed dial the transfers have no streams to write to or
    // read from.
    bool isOpen() const { return m_connection != nullptr; }

    void run()
    {
        for (Transfer& transfer : m_transfers) {
            // The streams live on between rounds, so the counts must go back to zero; with sent
            // still at 64 MiB, writeNext would return at once.
            transfer.sent = transfer.received = 0;
            transfer.start();
        }
        runUntil([&] {
            return std::all_of(m_transfers.begin(), m_transfers.end(), [](auto& t) { return t.isDone(); });
        });
    }

private:
    // Declared first so that it is destroyed last, after the connection and the streams made
    // through it.
    Endpoints m_endpoints;
    std::shared_ptr<PeerTransport::Connection> m_connection;
    std::vector<Transfer> m_transfers;
};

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
        // Lets go of the answering side's connections, which would otherwise pile up with each
        // iteration.
        endpoints.accepted.clear();
    }
}
BENCHMARK(transportHandshake)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Plain TCP: one writer and one reader thread per socket pair.
class PlainTcpStreams {
public:
    explicit PlainTcpStreams(int count)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port is left at zero, so bind picks a free one; getsockname then writes it back into
        // address for the connect calls below.
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length);
        ::listen(m_listener, 16);
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        for (int i = 0; i < count; ++i) {
            // One thread can do both ends, since the kernel completes a loopback connect from the
            // listen queue before accept is called. Accepting right after each connect keeps the
            // pairs matched.
            const int out = ::socket(AF_INET, SOCK_STREAM, 0);
            ::connect(out, reinterpret_cast<sockaddr*>(&address), length);
            m_pairs.emplace_back(out, ::accept(m_listener, nullptr, nullptr));
        }
    }

    ~PlainTcpStreams()
    {
        for (const auto& [out, in] : m_pairs) {
            ::close(out);
            ::close(in);
        }
        ::close(m_listener);
    }

    void run()
    {
        std::vector<std::thread> writers;
        for (const auto& [out, in] : m_pairs) {
            writers.emplace_back([out = out] {
                const QByteArray block(writeBytes, 'x');
                for (qsizetype sent = 0; sent < streamBytes;) {
                    // May take less than the whole block, so the loop adds what was really sent.
                    // MSG_NOSIGNAL makes a closed peer an error return instead of a SIGPIPE that
                    // ends the process.
                    const ssize_t n = ::send(out, block.constData(), std::size_t(block.size()), MSG_NOSIGNAL);
                    if (n <= 0)
                        return;
                    sent += n;
                }
            });
        }
        // The readers must be running before the writers are joined: 64 MiB does not fit in the
        // socket buffers, so a writer blocks until its reader drains them.
        std::vector<std::thread> readers;
        for (const auto& [out, in] : m_pairs) {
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

private:
    int m_listener = -1;
    std::vector<std::pair<int, int>> m_pairs;
};

void streams(benchmark::State& state)
{
    const int count = int(state.range(0));
    TransportStreams transport(count);
    if (!transport.isOpen()) {
        state.SkipWithError("no connection");
        return;
    }
    PlainTcpStreams tcp(count);
    const bench::TwinFigures figures
        = bench::alternate(state, {"transport", [&] { transport.run(); }}, {"tcp", [&] { tcp.run(); }});
    // The medians are divided by 1e6 to give seconds. Eight streams move 512 MiB, so a median of
    // 500,000 gives 1,024 MiB/s.
    const double mebibytes = double(streamBytes * count) / (1 << 20);
    state.counters["transport_MiBps"] = mebibytes / (figures.first.median / 1e6);
    state.counters["tcp_MiBps"] = mebibytes / (figures.second.median / 1e6);
}
BENCHMARK(streams)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);

} // namespace
