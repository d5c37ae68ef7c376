// Importing notes of the shapes that cost most per character into the
// application's window: code spans every few characters, `*a_` (delimiters
// that never pair), 100,000 nested tags (HTML and Markdown) and many list
// items, at 1 and 4 MB. The figure is the longest stretch the event loop is
// kept from running, from the import until the note is in, written, read back
// from its file and counted (bound: 50 ms), with the process's peak resident
// set (bound for 4 MB of code spans: 300 MB). Each round runs in a child
// process of its own (--child DATA FILE), on the offscreen platform; there is
// no reference to set beside it.
//   velto_bench_shapes [--rounds=N] [benchmark flags]

#include "ChildRounds.h"
#include "MemoryChildren.h"
#include "RunningApp.h"
#include "Twins.h"
#include "platform/HeapTuning.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <functional>

using namespace velto;
using namespace velto::bench;
using namespace Qt::StringLiterals;

namespace {

constexpr int kPatienceS = 300;
// Long enough for the note's pause, its write, the file's read back and the word count.
constexpr double kSettleS = 8;

struct Shape {
    const char* name;
    const char* fileName;
    std::function<QByteArray(qsizetype)> make;
};

const Shape kShapes[] = {
    {"CodeSpans", "spans.md", [](qsizetype n) { return repeated("`a` b `c d`` e a `` b `` a ` ", n); }},
    {"Emphasis", "emphasis.md", [](qsizetype n) { return repeated("*a_", n); }},
    // 100,000 tags deep at either size; the rest is text after them.
    {"NestedHtml", "nested.html",
        [](qsizetype n) {
            const QByteArray deep = repeated("<b>", 300'000) + "deep" + repeated("</b>", 400'000) + "<p>";
            return deep + repeated("tail ", std::max<qsizetype>(n - deep.size(), 0));
        }},
    {"NestedMarkdown", "nested.md",
        [](qsizetype n) {
            const QByteArray deep = repeated("<b>", 300'000) + "deep" + repeated("</b>", 400'000) + "\n\n";
            return deep + repeated("tail ", std::max<qsizetype>(n - deep.size(), 0));
        }},
    {"ListItems", "items.md", [](qsizetype n) { return repeated("- a\n", n); }},
};

int child(const QString& data, const QString& file)
{
    RunningApp running(data);
    if (!running.show())
        return 2;
    WindowModel& model = running.shell().windows().first()->model();
    idleFor(2);
    bool imported = false;
    StallWatch watch;
    watch.start();
    model.importer().importFiles({QUrl::fromLocalFile(file)}, [&] { imported = true; });
    if (!waitFor([&] { return imported && model.openID(); }, kPatienceS))
        return 3;
    idleFor(kSettleS);
    const double longest = watch.stop();
    std::printf("%.1f %.1f %.1f %.1f\n", longest, watch.busiest(), double(statusKiB("VmHWM:")) / 1024,
        double(statusKiB("VmRSS:")) / 1024);
    return 0;
}

void BM_ImportShape(benchmark::State& state, const QString& data, const QString& file, const QString& title)
{
    std::vector<std::vector<double>> columns(4);
    for (auto _ : state) {
        QTemporaryDir round;
        if (!childRound(columns, {round.filePath(data), file}, kPatienceS * 2 * 1000, true)) {
            state.SkipWithError("the child failed");
            return;
        }
        state.SetIterationTime(columns[0].back() / 1e3);
    }
    const char* const names[] = {"longest block, ms (bound 50)", "most CPU in one block, ms",
        "peak resident, MiB", "resident at end, MiB"};
    std::fprintf(stderr, "%s (median, range of %zu rounds):\n", qPrintable(title), columns[0].size());
    for (size_t i = 0; i < columns.size(); ++i) {
        const Spread s = spreadOf(columns[i]);
        std::fprintf(stderr, "  %-32s %9.1f (%.1f-%.1f)\n", names[i], s.median, s.low, s.high);
    }
    state.counters["longest_block_ms"] = spreadOf(columns[0]).median;
    state.counters["peak_mib"] = spreadOf(columns[2]).median;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0) {
        // The heap as the application sets it up.
        HeapTuning::keepLargeBlocks();
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return child(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    std::vector<char*> rest;
    const int rounds = takeRounds(argc, argv, rest);
    int restCount = int(rest.size());
    QCoreApplication app(restCount, rest.data());
    QTemporaryDir folder;
    for (const Shape& shape : kShapes) {
        for (const int megabytes : {1, 4}) {
            const QString file
                = folder.filePath(u"%1-%2"_s.arg(megabytes).arg(QLatin1StringView(shape.fileName)));
            QFile out(file);
            if (!out.open(QIODevice::WriteOnly) || out.write(shape.make(megabytes * 1'000'000)) < 0)
                return 1;
            out.close();
            const QString title = u"Shapes/%1/%2MB"_s.arg(QLatin1StringView(shape.name)).arg(megabytes);
            benchmark::RegisterBenchmark(qPrintable(title),
                [file, title](benchmark::State& state) { BM_ImportShape(state, u"data"_s, file, title); })
                ->Iterations(rounds)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
    return runRegistered(restCount, rest.data());
}
