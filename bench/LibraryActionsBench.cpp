// What a person does to a whole library at once, in the application's
// window: Select All then Delete (to Recently Deleted), the toast's Undo
// (back from it), then Select All, Delete and Empty Recently Deleted (gone for
// good). For each, the longest stretch the event loop is kept from running
// from the action until its notes have left or come back to the window's
// list, how long that took, and how long until the store has written every
// file it changed. Libraries of 10,000 and 100,000 notes (--notes=10000,...),
// made once through the store; each round runs in a child process of its
// own (--child DATA), on the offscreen platform, over a fresh copy of the
// library. With --before=PROGRAM the same children are run by another build
// of this program too, the two taking turns.
//   velto_bench_library_actions [--rounds=N] [--notes=10000,100000] [--before=PROGRAM]
//                               [benchmark flags]

#include "BenchNotes.h"
#include "ChildRounds.h"
#include "RunningApp.h"
#include "Twins.h"
#include "app/Model/NoteCommands.h"
#include "app/Model/NoteList.h"
#include "app/Model/NoteSelection.h"
#include "core/Store.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <future>

using namespace velto;
using namespace velto::bench;
using namespace Qt::StringLiterals;

namespace {

constexpr int kPatienceS = 900;

const char* const kActions[] = {"trash", "restore", "delete for good"};
constexpr size_t kActionCount = std::size(kActions);
// Per action: the longest block, until the list shows it, until the files are written.
constexpr size_t kFigures = 3;

struct Timing {
    double block = 0;
    double shown = 0;
    double written = 0;
};

// The action, until `shown` holds and then until the store has written
// everything (flushed from a thread of its own, so the loop goes on).
Timing timed(Store& store, const std::function<void()>& action, const std::function<bool()>& shown)
{
    StallWatch watch;
    QElapsedTimer clock;
    watch.start();
    clock.start();
    action();
    Timing timing;
    if (!waitFor(shown, kPatienceS, 1))
        return {-1, -1, -1};
    timing.shown = double(clock.nsecsElapsed()) / 1e6;
    std::future<bool> flushed = std::async(std::launch::async, [&store] { return store.flush(); });
    waitFor([&] { return flushed.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        kPatienceS, 5);
    timing.written = double(clock.nsecsElapsed()) / 1e6;
    idleFor(0.5);
    timing.block = watch.stop();
    return timing;
}

int child(const QString& data)
{
    RunningApp running(data);
    if (!running.show())
        return 2;
    WindowModel& model = running.shell().windows().first()->model();
    Store& store = running.app->store();
    const qsizetype total = running.app->index().notes().size();
    idleFor(3);
    const auto kept = [&] { return running.app->index().keptCount(); };

    std::vector<Timing> timings;
    timings.push_back(timed(
        store,
        [&] {
            model.selection().pickAll();
            model.commands().trashSelected();
        },
        [&] { return kept() == 0; }));
    const QStringList trashed = running.app->index().notes().keys();
    timings.push_back(timed(
        store, [&] { model.commands().restoreMany(trashed, false); }, [&] { return kept() == total; }));
    model.selection().pickAll();
    model.commands().trashSelected();
    store.flush();
    idleFor(1);
    timings.push_back(timed(
        store, [&] { model.commands().emptyTrash(); },
        [&] { return running.app->index().notes().isEmpty(); }));
    for (const Timing& timing : timings) {
        if (timing.block < 0)
            return 3;
        std::printf("%.1f %.1f %.1f ", timing.block, timing.shown, timing.written);
    }
    std::printf("\n");
    return 0;
}

bool makeLibrary(const QString& data, int notes)
{
    Store store(Store::defaultPath(data), Store::defaultLibraryRoot(data));
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    for (int i = 0; i < notes; ++i) {
        const RichDocument doc = typicalNote(i);
        const QString id
            = QUuid::createUuidV5(QUuid(), QString::number(i)).toString(QUuid::WithoutBraces).toUpper();
        store.insertQueued({id, std::nullopt, doc.title(), doc.preview(), i % 50 == 0, std::nullopt,
                               start.addSecs(i * 60), start.addSecs(i * 90), std::nullopt},
            doc);
    }
    return store.flush();
}

bool round(const QString& program, const QString& data, std::vector<std::vector<double>>& columns)
{
    QTemporaryDir copy;
    if (!copyFolder(data, copy.path()))
        return false;
    return childRoundOf(program, columns, {copy.path()}, kPatienceS * 3 * 1000, true);
}

void BM_Library(benchmark::State& state, int notes, const QString& data, const QString& before)
{
    std::vector<std::vector<double>> after(kActionCount * kFigures);
    std::vector<std::vector<double>> old(kActionCount * kFigures);
    const QString self = QCoreApplication::applicationFilePath();
    int turn = 0;
    for (auto _ : state) {
        const bool oldFirst = !before.isEmpty() && turn++ % 2 == 0;
        if ((oldFirst && !round(before, data, old)) || !round(self, data, after)
            || (!before.isEmpty() && !oldFirst && !round(before, data, old))) {
            state.SkipWithError("a child failed");
            return;
        }
        state.SetIterationTime(after[1].back() / 1e3);
    }
    std::fprintf(stderr,
        "%d notes, ms (median, range of %zu rounds): longest block / in the list / files written\n", notes,
        after[0].size());
    for (size_t a = 0; a < kActionCount; ++a) {
        const auto line = [&](const char* who, std::vector<std::vector<double>>& columns) {
            const Spread block = spreadOf(columns[a * kFigures]);
            const Spread shown = spreadOf(columns[a * kFigures + 1]);
            const Spread written = spreadOf(columns[a * kFigures + 2]);
            std::fprintf(stderr, "  %-16s %-7s %8.1f (%.1f-%.1f) %9.1f (%.1f-%.1f) %9.1f (%.1f-%.1f)\n",
                kActions[a], who, block.median, block.low, block.high, shown.median, shown.low, shown.high,
                written.median, written.low, written.high);
        };
        if (!before.isEmpty())
            line("before", old);
        line("after", after);
        state.counters[std::string(kActions[a]) + "_block_ms"] = spreadOf(after[a * kFigures]).median;
        state.counters[std::string(kActions[a]) + "_shown_ms"] = spreadOf(after[a * kFigures + 1]).median;
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return child(QString::fromLocal8Bit(argv[2]));
    }
    std::vector<char*> rest;
    const int rounds = takeRounds(argc, argv, rest);
    QString before;
    QList<int> sizes {10'000, 100'000};
    std::vector<char*> others;
    for (char* arg : rest) {
        const QByteArray text(arg);
        if (text.startsWith("--before=")) {
            before = QString::fromLocal8Bit(text.mid(9));
        } else if (text.startsWith("--notes=")) {
            sizes.clear();
            for (const QByteArray& size : text.mid(8).split(','))
                sizes.append(size.toInt());
        } else {
            others.push_back(arg);
        }
    }
    int count = int(others.size());
    QCoreApplication app(count, others.data());
    QTemporaryDir folder;
    for (const int notes : sizes) {
        const QString data = folder.filePath(QString::number(notes));
        std::fprintf(stderr, "Writing a library of %d notes...\n", notes);
        if (!makeLibrary(data, notes))
            return 1;
        const std::string title = "LibraryActions/" + std::to_string(notes);
        benchmark::RegisterBenchmark(title.c_str(),
            [notes, data, before](benchmark::State& state) { BM_Library(state, notes, data, before); })
            ->Iterations(rounds)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    return runRegistered(count, others.data());
}
