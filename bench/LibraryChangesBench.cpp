// Outside changes at library scale, in the running application: a window
// over 10,000 notes while another program rewrites every note file, and the
// first start on a data folder copied elsewhere. The figure that matters is
// the longest time the event loop could not run (keys wait that long), next
// to the time until the window's index holds every change. Wall-clock time:
// the store and the sync work on their own threads.
#include "RunningApp.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <thread>

using namespace velto;
using namespace velto::bench;

namespace {

constexpr int noteCount = 10'000;
constexpr double blockBarMs = 50;
constexpr double applyBarMs = 1000;
constexpr double startBarMs = 100;

QByteArray noteText(int index, int version)
{
    QByteArray text = "---\ncreated: 2024-01-01T00:00:00Z\nformat: 1\nmodified: 2024-02-01T00:00:00Z\n---\n# Note "
        + QByteArray::number(index) + " revision " + QByteArray::number(version) + "\n";
    for (int line = 0; line < 6; ++line)
        text += "A paragraph of an ordinary note with **some** words in it.\n";
    return text;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

// A copy whose files all carry the time of copying, as most copies do.
void copyFresh(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    const QDir source(from);
    for (const QFileInfo& entry : source.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString target = to + u'/' + entry.fileName();
        if (entry.isDir()) {
            copyFresh(entry.filePath(), target);
        } else {
            QFile file(entry.filePath());
            if (file.open(QIODevice::ReadOnly))
                writeFile(target, file.readAll());
        }
    }
}

// A data folder with 10,000 notes, imported and stamped once.
struct Library {
    QTemporaryDir tmp;
    QString data = tmp.filePath(QStringLiteral("data"));
    QString notes = data + QStringLiteral("/Library/Notes");

    Library()
    {
        QDir().mkpath(notes);
        for (int i = 0; i < noteCount; ++i)
            writeFile(path(i), noteText(i, 0));
        RunningApp running(data);
        waitFor([&] { return running.syncs > 0; });
        running.app->store().flush();
    }
    QString path(int index) const { return QStringLiteral("%1/note-%2.md").arg(notes).arg(index, 5, 10, QLatin1Char('0')); }
};

Library& library()
{
    static Library shared;
    return shared;
}

void report(const char* what, double figure, double bar)
{
    std::printf("%s: %.1f ms (bar %.0f ms)\n", what, figure, bar);
}

// Another program rewrites every note file while a window is open.
void BM_EveryNoteChangedOutside(benchmark::State& state)
{
    Library& lib = library();
    RunningApp running(lib.data);
    running.show();
    waitFor([&] { return running.syncs > 0; });
    // The window's first layout and its thumbnails' first drawing are not what is measured.
    QElapsedTimer settling;
    settling.start();
    waitFor([&] { return settling.elapsed() > 3000; });
    int version = 0;
    for (auto _ : state) {
        ++version;
        running.changed.clear();
        const int syncsBefore = running.syncs;
        QElapsedTimer clock;
        std::atomic<qint64> writtenAt = 0;
        // The sync that reads the last of the files starts after the watcher's quiet time.
        qint64 syncedFrom = 0;
        StallWatch watch([&] {
            if (writtenAt && !syncedFrom && running.app->library().isSyncing())
                syncedFrom = clock.nsecsElapsed();
        });
        watch.start();
        clock.start();
        std::thread writer([&] {
            for (int i = 0; i < noteCount; ++i)
                writeFile(lib.path(i), noteText(i, version));
            writtenAt = clock.nsecsElapsed();
        });
        waitFor([&] { return running.changed.size() == noteCount; });
        writer.join();
        const double longest = watch.stop();
        const double total = double(clock.nsecsElapsed()) / 1e6;
        const double afterWrites = total - double(writtenAt) / 1e6;
        const double afterSync = syncedFrom ? total - double(syncedFrom) / 1e6 : afterWrites;
        state.SetIterationTime(afterSync / 1000);
        state.counters["longest_block_ms"] = longest;
        state.counters["applied_after_sync_start_ms"] = afterSync;
        state.counters["applied_after_writes_ms"] = afterWrites;
        report("longest main-thread block while 10,000 notes change outside", longest, blockBarMs);
        report("every change read and applied after the sync started", afterSync, applyBarMs);
        std::printf(
            "  (%.1f ms after the other program wrote the last file, which took it %.1f ms; %d syncs ran)\n",
            afterWrites, double(writtenAt) / 1e6, running.syncs - syncsBefore);
    }
}

BENCHMARK(BM_EveryNoteChangedOutside)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The first start on the same 10,000 notes copied to another folder.
void BM_FirstStartOnMovedLibrary(benchmark::State& state)
{
    Library& lib = library();
    int copies = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString moved = lib.tmp.filePath(QStringLiteral("moved-%1").arg(++copies));
        copyFresh(lib.data, moved);
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        RunningApp running(moved);
        running.show();
        StallWatch watch;
        watch.start();
        const qint64 shown = clock.nsecsElapsed();
        waitFor([&] { return running.syncs > 0; });
        const double longest = watch.stop();
        const double synced = double(clock.nsecsElapsed() - shown) / 1e6;
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        state.counters["longest_block_ms"] = longest;
        state.counters["sync_after_shown_ms"] = synced;
        state.counters["reimported"] = double(running.changed.size());
        report("longest main-thread block after the window shows on a moved library", longest, startBarMs);
        std::printf("  notes read in again: %lld; sync applied %.1f ms after the window showed\n",
            static_cast<long long>(running.changed.size()), synced);
        running.app->store().flush();
        QDir(moved).removeRecursively();
    }
}
BENCHMARK(BM_FirstStartOnMovedLibrary)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
