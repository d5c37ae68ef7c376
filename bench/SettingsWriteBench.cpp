// Five text-size changes while another program keeps the disk busy (dd
// writing with oflag=direct beside it): the longest stretch the event loop is
// kept from running after each change, with the preferences writing their
// file as they do, against the same changes written by the toolkit's own
// settings object on the main thread. Each side runs in a child process of its
// own, the two taking turns.
//   velto_bench_settings_write [--rounds=N] [benchmark flags]

#include "ChildRounds.h"
#include "RunningApp.h"
#include "Twins.h"

#include "app/Model/Preferences.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstring>

using namespace velto;
using namespace velto::bench;
using namespace Qt::StringLiterals;

namespace {

constexpr int kChanges = 5;
constexpr double kSettleS = 1.0;

// `change` is the i-th change; the longest block from it until the loop has
// run a while longer, in milliseconds.
std::vector<double> blocks(const std::function<void(int)>& change)
{
    std::vector<double> longest;
    for (int i = 0; i < kChanges; ++i) {
        StallWatch watch;
        watch.start();
        change(i);
        idleFor(kSettleS);
        longest.push_back(watch.stop());
    }
    return longest;
}

int child(const QString& side, const QString& folder)
{
    const QString file = folder + u"/settings.conf"_s;
    std::vector<double> longest;
    if (side == u"velto") {
        Preferences prefs(std::make_unique<QSettings>(file, QSettings::IniFormat), folder + u"/autostart"_s);
        idleFor(0.5);
        longest = blocks([&](int i) { prefs.setTextScale(1.0 + 0.1 * (i + 1)); });
        prefs.writeNow();
    } else {
        QSettings settings(file, QSettings::IniFormat);
        idleFor(0.5);
        // What the toolkit's settings object does with a change: written
        // from the main thread's event loop.
        longest = blocks([&](int i) {
            settings.setValue(u"textScale"_s, 1.0 + 0.1 * (i + 1));
            QTimer::singleShot(0, &settings, [&settings] { settings.sync(); });
        });
    }
    for (const double block : longest)
        std::printf("%.1f ", block);
    std::printf("\n");
    return 0;
}

// Keeps the disk busy until it goes.
class BusyDisk {
public:
    explicit BusyDisk(const QString& folder)
    {
        m_dd.start(u"sh"_s,
            {u"-c"_s,
                u"while :; do dd if=/dev/zero of=\"$1\" bs=1M count=256 oflag=direct conv=fsync 2>/dev/null; done"_s,
                u"sh"_s, folder + u"/busy"_s});
        m_dd.waitForStarted();
    }
    ~BusyDisk()
    {
        m_dd.kill();
        m_dd.waitForFinished();
    }

private:
    QProcess m_dd;
};

void BM_TextSizeChanges(benchmark::State& state)
{
    QTemporaryDir folder;
    std::vector<std::vector<double>> velto(kChanges);
    std::vector<std::vector<double>> toolkit(kChanges);
    const BusyDisk busy(folder.path());
    bool veltoFirst = true;
    for (auto _ : state) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool isVelto = (turn == 0) == veltoFirst;
            QTemporaryDir data(folder.filePath(u"round-XXXXXX"_s));
            if (!childRound(isVelto ? velto : toolkit, {isVelto ? u"velto"_s : u"toolkit"_s, data.path()},
                    120'000)) {
                state.SkipWithError("a child failed");
                return;
            }
        }
        veltoFirst = !veltoFirst;
        double round = 0;
        for (const std::vector<double>& change : velto)
            round += change.back();
        state.SetIterationTime(round / 1e3);
    }
    std::fprintf(stderr,
        "Longest block after each text-size change, the disk busy, ms (median, range of %zu rounds):\n",
        velto[0].size());
    double worst = 0;
    for (int i = 0; i < kChanges; ++i) {
        const Spread ours = spreadOf(velto[i]);
        const Spread theirs = spreadOf(toolkit[i]);
        worst = std::max(worst, ours.median);
        std::fprintf(stderr, "  change %d: velto %7.1f (%.1f-%.1f)   written on the main thread %7.1f (%.1f-%.1f)\n",
            i + 1, ours.median, ours.low, ours.high, theirs.median, theirs.low, theirs.high);
    }
    state.counters["worst_median_ms"] = worst;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        return child(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    std::vector<char*> rest;
    const int rounds = takeRounds(argc, argv, rest);
    int count = int(rest.size());
    QCoreApplication app(count, rest.data());
    benchmark::RegisterBenchmark("SettingsWrite/FiveTextSizeChangesOnABusyDisk", BM_TextSizeChanges)
        ->Iterations(rounds)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    return runRegistered(count, rest.data());
}
