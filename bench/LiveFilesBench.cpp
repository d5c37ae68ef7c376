/*
 * Times one large attachment on its way from a hosting session to a joining one, both in this
 * process, with two in-memory streams in place of a network. Net sets up both ends, step() carries
 * waiting bytes across and runs the scheduler's pending tasks, and transfer() repeats this until
 * the guest reports the file. Each round builds a new Net, so the guest starts without the file
 * every time.
 */
#include "../tests/support/LiveEdit.h"
#include "../tests/support/MemoryStream.h"
#include "core/Attachments.h"
#include "core/Codec.h"
#include "core/LiveHub.h"
#include "core/LiveSession.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <random>

using namespace velto;

namespace {

using test::MemoryStream;
using Clock = std::chrono::steady_clock;

const QString movie = QStringLiteral("movie.mov");

// A host whose note shows one large attachment, and a guest that joins it
// over an in-memory connection with an empty attachment folder.
struct Net {
    ManualScheduler scheduler;
    LiveHub hub {scheduler};
    QTemporaryDir hostDir;
    QTemporaryDir guestDir;
    std::unique_ptr<LiveSession> host;
    std::unique_ptr<LiveSession> guest;
    std::shared_ptr<MemoryStream> fromGuest = std::make_shared<MemoryStream>();
    std::shared_ptr<MemoryStream> fromHost = std::make_shared<MemoryStream>();
    std::unique_ptr<StreamHandle> toHost;

    explicit Net(const QByteArray& file)
    {
        fromGuest->keepsWire = fromHost->keepsWire = false;
        const Invite invite(QByteArray(Invite::endpointBytes, 0), QByteArray(Invite::secretBytes, 1));
        host = LiveSession::hosting(scheduler, test::noteText(AttributedString()),
            Peer {QStringLiteral("host"), QStringLiteral("Host"), 0, std::nullopt}, invite);
        // The file is complete in the host's folder before the session is given the folder and
        // before the note mentions it.
        auto hostFiles = std::make_shared<AttachmentFiles>(hostDir.path());
        hostFiles->begin(movie);
        hostFiles->append(movie, file);
        hostFiles->finish(movie);
        host->setFiles(hostFiles);
        const AttrMap media {{QStringLiteral("k"), AttrValue::string(QStringLiteral("media"))},
            {QStringLiteral("a"), AttrValue::string(movie)}};
        test::edit(*host, Delta().insert(Codec::objectCharacter + u'\n', media));
        hub.add(*host);

        // The streams are named after their sender: the host writes to fromHost, and the guest's
        // bytes reach it through toHost.
        toHost = std::make_unique<StreamHandle>(hub.accept(fromHost));
        guest = LiveSession::joining(scheduler, invite,
            Peer {QStringLiteral("g"), QStringLiteral("G"), 0, std::nullopt}, fromGuest, test::noteText());
        guest->setFiles(std::make_shared<AttachmentFiles>(guestDir.path()));
    }

    bool step()
    {
        // Both are noted before anything is delivered. The result tells only whether bytes moved;
        // tasks that ran do not count.
        const bool up = fromGuest->hasPending();
        const bool down = fromHost->hasPending();
        if (up)
            toHost->data(fromGuest->take());
        if (down)
            guest->receive(fromHost->take());
        scheduler.runPending();
        return up || down;
    }

    // Runs until the guest has the file; false if everything stopped first.
    bool transfer(const bool& arrived)
    {
        while (!arrived) {
            if (step())
                continue;
            // A single | makes both calls happen; with || the guest would not get to wait while
            // the host was still busy. Finished work may have put new bytes on a stream, so giving
            // up takes idle files and two empty streams.
            const bool working = host->waitForFiles() | guest->waitForFiles();
            scheduler.runPending();
            if (!working && !fromGuest->hasPending() && !fromHost->hasPending())
                return false;
        }
        return true;
    }
};

// A 50 MB attachment from the host to a guest that asks for it: read, Base64,
// encrypted frames, decrypted, decoded and written, one chunk at a time.
void liveFileTransfer(benchmark::State& state)
{
    // The argument is in units of 2^20 bytes: 50 gives 52,428,800.
    const qint64 size = state.range(0) << 20;
    QByteArray file(size, Qt::Uninitialized);
    // The fixed seed gives every run the same bytes.
    std::mt19937 rng(3);
    for (char& c : file)
        c = char(rng());

    double seconds = 0;
    double cpuSeconds = 0;
    const auto processCpu = [] {
        timespec now {};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
    };
    for (auto _ : state) {
        state.PauseTiming();
        Net net(file);
        bool arrived = false;
        net.guest->onFile = [&arrived](const QString&) { arrived = true; };
        state.ResumeTiming();

        const auto start = Clock::now();
        const double cpuStart = processCpu();
        const bool ok = net.transfer(arrived);
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        cpuSeconds += processCpu() - cpuStart;

        state.PauseTiming();
        if (!ok || QFileInfo(net.guestDir.filePath(movie)).size() != size)
            state.SkipWithError("the file did not arrive whole");
        // Net is destroyed after this, within the library's own time, but outside the two sums
        // behind the counters.
        state.ResumeTiming();
    }
    // Three rounds of 50 make 150; if they took 1.5 seconds together, the rate is 100 MB/s.
    const double megabytes = double(size) / (1 << 20) * double(state.iterations());
    state.counters["MB_per_s"] = benchmark::Counter(megabytes / seconds);
    // Every thread's work together: what a busy machine changes least.
    state.counters["MB_per_cpu_s"] = benchmark::Counter(megabytes / cpuSeconds);
}
BENCHMARK(liveFileTransfer)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
