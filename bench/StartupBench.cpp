// Start-up to the first painted window: the real velto program against a
// main window with a menu bar and a bare window of the same toolkit
// (BareWindow.cpp), each started as a fresh process, all taking turns round
// by round. Measured from the start of
// the process to the line each prints once its first window is out (velto
// does so when VELTO_REPORT_FIRST_FRAME is set). Velto runs on an empty
// library and on libraries of 1,000, 10,000, 50,000 and 100,000 notes
// (--notes=N,...) made once, each in a data folder of its own; one untimed
// start of each warms the disk cache and makes the first run's backups and
// thumbnails. Runs on a virtual X server of its own when Xvfb is installed,
// else offscreen.
//   velto_bench_startup [--rounds=N] [--offscreen] [--program=PATH] [--also=PATH] [--library=PATH]
//                       [--notes=N,...] [benchmark flags]
// Prints each side's median and range in milliseconds and velto's ratio to
// each yardstick.
// --program measures another build of velto (an older one, say) instead;
// --also measures a second build in the same rounds, the three taking turns,
// each with its own ratios against the yardsticks of its round.
// --library keeps the data folders under PATH, one per size (made there when
// missing), to profile the application on them later.

#include "BenchNotes.h"
#include "Twins.h"
#include "VirtualDisplay.h"
#include "core/Store.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace velto;
using namespace velto::bench;
using namespace Qt::StringLiterals;

namespace {

constexpr int kPatienceMs = 60'000;
const QByteArray kMarker = "velto: first frame";

int g_rounds = 11;
QProcessEnvironment g_environment = QProcessEnvironment::systemEnvironment();

struct Launch {
    QString program;
    // Set for velto: its data folder.
    QString data;
    QStringList arguments = {};
};

// Milliseconds from the start of the process to its first frame; none when
// it never came. The process is ended (SIGTERM, then SIGKILL) untimed.
std::optional<double> firstFrame(const Launch& launch)
{
    QProcess process;
    QProcessEnvironment environment = g_environment;
    if (!launch.data.isEmpty()) {
        environment.insert(u"VELTO_DATA"_s, launch.data);
        environment.insert(u"VELTO_REPORT_FIRST_FRAME"_s, u"1"_s);
    }
    process.setProcessEnvironment(environment);
    process.setProgram(launch.program);
    process.setArguments(launch.arguments);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setReadChannel(QProcess::StandardError);
    QElapsedTimer clock;
    clock.start();
    process.start();
    std::optional<double> elapsed;
    QByteArray seen;
    while (!elapsed && clock.elapsed() < kPatienceMs && process.waitForReadyRead(kPatienceMs)) {
        seen += process.readAllStandardError();
        if (seen.contains(kMarker))
            elapsed = double(clock.nsecsElapsed()) / 1e6;
    }
    if (!elapsed)
        std::fprintf(stderr, "%s showed no first frame:\n%s\n", qPrintable(launch.program), seen.constData());
    process.terminate();
    if (!process.waitForFinished(30'000)) {
        process.kill();
        process.waitForFinished();
    }
    return elapsed;
}

// A data folder whose library holds `notes` notes, written through the store
// as the application writes them: the database and one file per note.
QString makeLibrary(const QString& data, int notes)
{
    {
        Store store(Store::defaultPath(data), Store::defaultLibraryRoot(data));
        const QDateTime start = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
        for (int i = 0; i < notes; ++i) {
            const RichDocument doc = typicalNote(i);
            const QString id
                = QUuid::createUuidV5(QUuid(), QString::number(i)).toString(QUuid::WithoutBraces);
            NoteMeta meta {id.toUpper(), std::nullopt, doc.title(), doc.preview(), i % 50 == 0, std::nullopt,
                start.addSecs(i * 60), start.addSecs(i * 90), std::nullopt};
            store.insertQueued(meta, doc);
        }
        store.flush();
    }
    return data;
}

struct Side {
    const char* name;
    Launch launch;
};

// A row's median and range, and velto's ratio to each yardstick.
void report(const char* name, const char* side, const std::vector<double>& times,
    const std::vector<Side>& references, const std::vector<std::vector<double>>& referenceTimes,
    const std::vector<std::vector<double>>& ratios, size_t rounds)
{
    const Spread v = spreadOf(times);
    std::fprintf(stderr, "%s: %s %.1f ms (%.1f-%.1f)", name, side, v.median, v.low, v.high);
    for (size_t r = 0; r < references.size(); ++r) {
        const Spread w = spreadOf(referenceTimes[r]), q = spreadOf(ratios[r]);
        std::fprintf(stderr, "; %s %.1f ms (%.1f-%.1f), ratio %.2f (%.2f-%.2f)", references[r].name, w.median,
            w.low, w.high, q.median, q.low, q.high);
    }
    std::fprintf(stderr, "; %zu rounds\n", rounds);
}

// `veltos`: one build, or two measured in the same rounds; each is set
// against every reference of the same round.
void compare(benchmark::State& state, const char* name, const std::vector<Side>& veltos,
    const std::vector<Side>& references)
{
    std::vector<const Side*> sides;
    for (const Side& side : veltos)
        sides.push_back(&side);
    for (const Side& side : references)
        sides.push_back(&side);
    // Once each, untimed.
    for (const Side* side : sides) {
        if (!firstFrame(side->launch)) {
            state.SkipWithError("a program showed no first frame");
            return;
        }
    }
    std::vector<std::vector<double>> times(sides.size());
    // [velto][reference]
    std::vector<std::vector<std::vector<double>>> ratios(
        veltos.size(), std::vector<std::vector<double>>(references.size()));
    size_t round = 0;
    for (auto _ : state) {
        // Each side leads in turn.
        std::vector<std::optional<double>> took(sides.size());
        for (size_t turn = 0; turn < sides.size(); ++turn) {
            const size_t side = (turn + round) % sides.size();
            took[side] = firstFrame(sides[side]->launch);
        }
        ++round;
        if (std::any_of(took.begin(), took.end(), [](const std::optional<double>& t) { return !t; })) {
            state.SkipWithError("a program showed no first frame");
            return;
        }
        double total = 0;
        for (size_t i = 0; i < sides.size(); ++i) {
            times[i].push_back(*took[i]);
            total += *took[i];
        }
        for (size_t i = 0; i < veltos.size(); ++i) {
            for (size_t r = 0; r < references.size(); ++r)
                ratios[i][r].push_back(*took[i] / *took[veltos.size() + r]);
        }
        state.SetIterationTime(total / 1e3);
    }
    const std::vector<std::vector<double>> referenceTimes(times.begin() + long(veltos.size()), times.end());
    for (size_t i = 0; i < veltos.size(); ++i) {
        const std::string prefix = i == 0 ? std::string() : std::string(veltos[i].name) + "_";
        state.counters[prefix + "velto_ms"] = spreadOf(times[i]).median;
        for (size_t r = 0; r < references.size(); ++r) {
            const std::string ratio = prefix + "ratio_" + references[r].name;
            const Spread q = spreadOf(ratios[i][r]);
            state.counters[ratio] = q.median;
            state.counters[ratio + "_lo"] = q.low;
            state.counters[ratio + "_hi"] = q.high;
        }
        report(name, veltos[i].name, times[i], references, referenceTimes, ratios[i], round);
    }
    for (size_t r = 0; r < references.size(); ++r)
        state.counters[std::string(references[r].name) + "_ms"] = spreadOf(referenceTimes[r]).median;
}

} // namespace

int main(int argc, char** argv)
{
    bool offscreen = false;
    QString program = QStringLiteral(VELTO_PROGRAM);
    QString kept, also;
    QList<int> sizes {1'000, 10'000, 50'000, 100'000};
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--offscreen")
            offscreen = true;
        else if (arg.startsWith("--rounds="))
            g_rounds = std::max(1, arg.mid(9).toInt());
        else if (arg.startsWith("--program="))
            program = QString::fromLocal8Bit(arg.mid(10));
        else if (arg.startsWith("--also="))
            also = QString::fromLocal8Bit(arg.mid(7));
        else if (arg.startsWith("--library="))
            kept = QString::fromLocal8Bit(arg.mid(10));
        else if (arg.startsWith("--notes=")) {
            sizes.clear();
            for (const QByteArray& size : arg.mid(8).split(','))
                sizes.append(size.toInt());
        }
        else
            rest.push_back(argv[i]);
    }
    int restCount = int(rest.size());
    QCoreApplication app(restCount, rest.data());

    std::optional<VirtualDisplay> display;
    const QString xvfb = QStandardPaths::findExecutable(u"Xvfb"_s);
    if (!offscreen && !xvfb.isEmpty()) {
        display.emplace();
        if (!display->start(xvfb)) {
            std::fprintf(stderr, "Xvfb did not start\n");
            return 1;
        }
        g_environment.insert(u"DISPLAY"_s, display->display());
        g_environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    } else {
        g_environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    }
    // Nothing of the desktop's or the user's own: both see the same toolkit.
    g_environment.remove(u"QT_QPA_PLATFORMTHEME"_s);
    std::fprintf(stderr, "Children run on %s\n", display ? "Xvfb" : "the offscreen platform");

    QTemporaryDir empty, full;
    const QString bare = QStringLiteral(VELTO_BARE_WINDOW);
    const QString& velto = program;

    // Both builds start on the same data folders, one after the other.
    // The bar is the main window with a menu bar; the bare window shows what the toolkit alone costs.
    const std::vector<Side> references {{"menu_bar", {bare, {}, {u"--menu-bar"_s}}}, {"bare", {bare, {}}}};
    const auto sidesOn = [&](const QString& data) {
        std::vector<Side> sides {{"velto", {velto, data}}};
        if (!also.isEmpty())
            sides.push_back({"also", {also, data}});
        return sides;
    };
    // Filled before any is registered: the benchmarks hold on to their elements.
    std::vector<std::pair<std::string, std::vector<Side>>> runs;
    runs.push_back({"Empty library", sidesOn(empty.path())});
    for (const int notes : sizes) {
        const QString root = kept.isEmpty() ? full.path() : kept;
        const QString data = QDir(root).filePath(QString::number(notes));
        if (!QFileInfo::exists(Store::defaultPath(data))) {
            std::fprintf(stderr, "Writing a library of %d notes...\n", notes);
            makeLibrary(data, notes);
        }
        runs.push_back({std::to_string(notes) + " notes", sidesOn(data)});
    }
    for (const auto& [name, sides] : runs) {
        const std::string title = "Startup/" + name;
        benchmark::RegisterBenchmark(title.c_str(),
            [&name = name, &sides = sides, &references](benchmark::State& state) {
                compare(state, name.c_str(), sides, references);
            })
            ->Iterations(g_rounds)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }

    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data()))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
