// The first start of the application on a library of 10,000 notes whose
// thumbnails are not on disk yet: how long the event loop is ever kept from
// running, how long until the cards in view show their pictures, and how long
// until the process is idle again, with its CPU time until then.
//
// Each start runs in a child process of this program (--child ...), so that
// no thumbnail in memory, thread or cache of one start carries over into the
// next. The stalls are timed in runs of their own: the 1 ms timer that finds
// them would itself keep the process from ever looking idle.
//
// With VELTO_BENCH_REFERENCE naming another build of this program, its
// children alternate with ours on the same library and both are reported.
#include "BenchNotes.h"
#include "RunningApp.h"
#include "core/NoteMarkdown.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstring>

using namespace velto;
using namespace velto::bench;

namespace {

constexpr int kNotes = 10'000;
constexpr double kBlockBarMs = 16;
constexpr double kIdleBarS = 60;
// Idle: under 1 % of a core, for this many seconds in a row.
constexpr double kIdleShare = 0.01;
constexpr int kIdleSeconds = 5;
// The stalls are watched this long after the window shows: past the idle bar.
constexpr int kBlockWatchS = 75;
constexpr int kGiveUpS = 1200;
constexpr int kQuietS = 20;
// While idleness is measured the wait wakes only this often: a sample of the
// CPU time comes every second anyway, and the wait's own wake-ups must not be
// what keeps the process from looking idle.
constexpr int kIdleWakeMs = 1000;

double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The process's CPU time in each second since it was made.
class CpuSampler {
public:
    CpuSampler()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const double now = cpuSeconds();
            perSecond << now - m_last;
            m_last = now;
        });
        m_timer.start(1000);
    }

    // The first of the quiet seconds the samples end in; -1 before they do.
    qsizetype idleFrom() const
    {
        const qsizetype n = perSecond.size();
        if (n < kIdleSeconds)
            return -1;
        for (qsizetype i = n - kIdleSeconds; i < n; ++i)
            if (perSecond[i] >= kIdleShare)
                return -1;
        return n - kIdleSeconds;
    }

    QList<double> perSecond;

private:
    QTimer m_timer;
    double m_last = cpuSeconds();
};

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

// Note files of the usual kinds, imported by a start without a window, which
// then runs until idle so its one-off work (the first backup) is done.
int prepare(const QString& data)
{
    const QString notes = data + QStringLiteral("/Library/Notes");
    QDir().mkpath(notes);
    const QDateTime first = QDateTime(QDate(2024, 1, 1), QTime(9, 0), Qt::UTC);
    for (int i = 0; i < kNotes; ++i) {
        const QString id = QStringLiteral("note-%1").arg(i, 5, 10, QLatin1Char('0'));
        const QString date = first.addSecs(600 * qint64(i)).toString(Qt::ISODate);
        const QString text = QStringLiteral("---\ncreated: %1\nformat: 1\nmodified: %1\n---\n").arg(date)
            + NoteMarkdown::markdown(bench::typicalNote(i), id);
        writeFile(QStringLiteral("%1/%2.md").arg(notes, id), text.toUtf8());
    }
    RunningApp running(data);
    if (!waitFor([&] { return running.syncs > 0; }, kGiveUpS))
        return 2;
    running.app->store().flush();
    const CpuSampler cpu;
    waitFor([&] { return cpu.idleFrom() >= 0; }, kGiveUpS, kIdleWakeMs);
    return 0;
}

// The longest stall of an event loop with nothing to do, and its CPU time in
// it: what the machine itself adds to every figure of a stall.
int quiet()
{
    StallWatch watch;
    watch.start();
    QElapsedTimer clock;
    clock.start();
    waitFor([&] { return clock.elapsed() >= kQuietS * 1000; });
    const double longest = watch.stop();
    std::printf("%.3f %.3f\n", longest, watch.busiest());
    return 0;
}

// One start. Prints: milliseconds until the cards in view showed their
// pictures; then with `stalls` the longest stall in ms after the window's
// first frame, the time until that frame was done and the main thread's most
// CPU time in ms in one stall, otherwise the seconds until idle, the CPU
// seconds until then, and those spent in the first 10 s, from 10 s to 60 s
// and after 60 s. Times count from the window showing.
int start(const QString& data, bool stalls)
{
    RunningApp running(data);
    GalleryView* gallery = nullptr;
    NotePreviewPictures* pictures = nullptr;
    running.onGallery = [&](GalleryView& view, NotePreviewPictures& made) {
        gallery = &view;
        pictures = &made;
    };
    if (!running.show() || !gallery)
        return 2;
    QElapsedTimer clock;
    clock.start();

    // Looked for every 20 ms until found, then no more, so it costs no CPU later.
    double visibleMs = -1;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        const QStringList shown = gallery->shownIDs();
        const QStringList drawn = pictures->drawn();
        if (shown.isEmpty() || !std::all_of(shown.begin(), shown.end(), [&](const QString& id) {
                return drawn.contains(id);
            }))
            return;
        visibleMs = double(clock.nsecsElapsed()) / 1e6;
        look.stop();
    });
    look.start(20);

    if (stalls) {
        // The window's first frame, on its own: the start rather than what follows it.
        bool turned = false;
        QTimer::singleShot(0, [&] { turned = true; });
        waitFor([&] { return turned; });
        const double firstFrameMs = double(clock.nsecsElapsed()) / 1e6;
        StallWatch watch;
        watch.start();
        waitFor([&] { return clock.elapsed() >= kBlockWatchS * 1000; }, kGiveUpS);
        const double longest = watch.stop();
        std::printf("%.3f %.3f %.3f %.3f\n", visibleMs, longest, firstFrameMs, watch.busiest());
        return visibleMs < 0 ? 3 : 0;
    }

    const CpuSampler cpu;
    if (!waitFor([&] { return visibleMs >= 0 && cpu.idleFrom() >= 0; }, kGiveUpS, kIdleWakeMs))
        return 4;
    const qsizetype idle = cpu.idleFrom();
    double total = 0, early = 0, middle = 0, late = 0;
    for (qsizetype i = 0; i < idle; ++i) {
        total += cpu.perSecond[i];
        (i < 10 ? early : i < 60 ? middle : late) += cpu.perSecond[i];
    }
    std::printf("%.3f %lld %.3f %.3f %.3f %.3f\n", visibleMs, static_cast<long long>(idle), total, early,
        middle, late);
    return 0;
}

// The figures of one program's children, by position on their line.
struct Runs {
    QList<QList<double>> lines;

    QList<double> column(int index) const
    {
        QList<double> values;
        for (const QList<double>& line : lines)
            if (index < line.size())
                values << line[index];
        return values;
    }
};

QList<double> runChild(const QString& program, const QStringList& arguments)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A high-density screen, as most laptops have, unless the caller chose another.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!environment.contains(QStringLiteral("QT_SCALE_FACTOR")))
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    child.setProcessEnvironment(environment);
    child.start(program, QStringList {QStringLiteral("--child")} + arguments);
    QList<double> figures;
    if (!child.waitForFinished(kGiveUpS * 1000) || child.exitStatus() != QProcess::NormalExit
        || child.exitCode() != 0)
        return figures;
    for (const QByteArray& figure : child.readAllStandardOutput().trimmed().split(' '))
        figures << figure.toDouble();
    return figures;
}

QString spread(const QList<double>& values, const char* unit, int decimals = 1)
{
    if (values.isEmpty())
        return QStringLiteral("no figure");
    QList<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    const qsizetype n = sorted.size();
    const double median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    return QStringLiteral("%1 %2 (median of %3, range %4-%5)")
        .arg(median, 0, 'f', decimals)
        .arg(QString::fromLatin1(unit))
        .arg(n)
        .arg(sorted.first(), 0, 'f', decimals)
        .arg(sorted.last(), 0, 'f', decimals);
}

struct Program {
    QString name;
    QString path;
    Runs stalls;
    Runs cpu;
};

QList<Program> g_programs;

QList<QList<double>> g_quiet;

QList<double> column(const QList<QList<double>>& lines, int index)
{
    QList<double> values;
    for (const QList<double>& line : lines)
        if (index < line.size())
            values << line[index];
    return values;
}

void report()
{
    std::printf("longest stall of an idle event loop on this machine: %s, its own CPU time in it: %s\n",
        qPrintable(spread(column(g_quiet, 0), "ms")), qPrintable(spread(column(g_quiet, 1), "ms")));
    for (const Program& p : std::as_const(g_programs)) {
        std::printf("%s:\n", qPrintable(p.name));
        std::printf("  longest main-thread stall, %d s from the first frame on: %s (bar %.0f ms)\n",
            kBlockWatchS, qPrintable(spread(p.stalls.column(1), "ms")), kBlockBarMs);
        std::printf(
            "  the main thread's most CPU time in one stall (its own work, without the machine's): %s\n",
            qPrintable(spread(p.stalls.column(3), "ms")));
        std::printf("  the first frame done after: %s\n", qPrintable(spread(p.stalls.column(2), "ms")));
        std::printf("  cards in view drawn after: %s\n",
            qPrintable(spread(p.stalls.column(0) + p.cpu.column(0), "ms", 0)));
        std::printf("  idle (under 1 %% of a core) after: %s (bar %.0f s)\n",
            qPrintable(spread(p.cpu.column(1), "s", 0)), kIdleBarS);
        std::printf("  CPU until idle: %s; in the first 10 s: %s; 10-60 s: %s; after 60 s: %s\n",
            qPrintable(spread(p.cpu.column(2), "s")), qPrintable(spread(p.cpu.column(3), "s")),
            qPrintable(spread(p.cpu.column(4), "s")), qPrintable(spread(p.cpu.column(5), "s")));
    }
}

void BM_FirstStartWithoutThumbnails(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString data = folder.filePath(QStringLiteral("data"));
    if (runChild(QCoreApplication::applicationFilePath(), {QStringLiteral("prepare"), data}).isEmpty()) {
        state.SkipWithError("the library could not be made");
        return;
    }
    const QString previews = data + QStringLiteral("/Previews");
    g_programs = {{QStringLiteral("this build"), QCoreApplication::applicationFilePath(), {}, {}}};
    if (const QString reference = qEnvironmentVariable("VELTO_BENCH_REFERENCE"); !reference.isEmpty())
        g_programs.prepend({QStringLiteral("reference (") + reference + u')', reference, {}, {}});
    int round = 0;
    g_quiet.clear();
    for (auto _ : state) {
        g_quiet << runChild(QCoreApplication::applicationFilePath(), {QStringLiteral("quiet"), data});
        // Alternated: each program goes first in every other round.
        for (qsizetype turn = 0; turn < g_programs.size(); ++turn) {
            Program& p = g_programs[(turn + round) % g_programs.size()];
            for (const bool stalls : {true, false}) {
                QDir(previews).removeRecursively();
                const QList<double> line = runChild(p.path,
                    {QStringLiteral("start"), data,
                        stalls ? QStringLiteral("stalls") : QStringLiteral("cpu")});
                if (line.isEmpty()) {
                    state.SkipWithError("a start failed");
                    return;
                }
                (stalls ? p.stalls : p.cpu).lines << line;
            }
        }
        ++round;
    }
}

} // namespace

BENCHMARK(BM_FirstStartWithoutThumbnails)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc >= 4 && std::strcmp(argv[1], "--child") == 0) {
        const QString data = QString::fromLocal8Bit(argv[3]);
        if (std::strcmp(argv[2], "quiet") == 0)
            return quiet();
        if (std::strcmp(argv[2], "prepare") == 0) {
            const int code = prepare(data);
            std::printf("0\n");
            return code;
        }
        return start(data, argc >= 5 && std::strcmp(argv[4], "stalls") == 0);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    report();
    return 0;
}
