// The CPU an idle window costs with a note open and its caret blinking: the
// application on a library of one 1,000-character note, opened in its window,
// against a QPlainTextEdit of the window's size holding the same text, each
// focused and left alone. Each side runs as a child process of its own, the
// two taking turns round by round; after a few seconds to settle, the child's
// whole CPU time over the measured stretch is taken, as seconds a minute.
// Runs the children on a virtual X server of its own when Xvfb is installed,
// else offscreen.
//   velto_bench_idle [--rounds=N] [--seconds=S] [--offscreen]
// A child mode (--child velto DATA S | --child plain FILE S) prints its figures.

#include "BenchNotes.h"
#include "RunningApp.h"
#include "app/Editor/EditorTextView.h"
#include "Twins.h"
#include "VirtualDisplay.h"
#include "core/Store.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <optional>

using namespace velto;
using namespace velto::bench;
using namespace Qt::StringLiterals;

namespace {

// Seconds each child idles before its CPU is counted, so start-up and first painting stay out of
// the figure. The parent adds them to the time it reports for a round.
constexpr double kSettleS = 5;
// Shared by makeLibrary, which stores the note in the parent process, and veltoChild, which opens
// it in another. It is not passed on the command line, so both have to read it here.
const QString kNoteID = u"4D0C2E7A-1F6B-4C3E-9A57-2B8D6E0F1A34"_s;

// User and system time of this process with all its threads. The X server's work is not in it,
// being another process.
double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The CPU seconds a minute over `seconds`, once settled; and whether `focused` held.
int measure(double seconds, const std::function<bool()>& focused)
{
    idleFor(kSettleS);
    const double before = cpuSeconds();
    idleFor(seconds);
    const double used = cpuSeconds() - before;
    // With 0.05 s used over 20 s this prints "0.1500 1". runChild splits the line at its single
    // space, so it must stay the only output of a successful child. Focus is looked at once, after
    // the stretch, so that asking costs nothing inside it.
    std::printf("%.4f %d\n", used * 60 / seconds, focused() ? 1 : 0);
    return 0;
}

int veltoChild(const QString& data, double seconds)
{
    RunningApp running(data);
    if (!running.show())
        return 2;
    NoteWindow* window = running.shell().windows().first();
    window->activateWindow();
    window->model().open(kNoteID);
    // Cast through a pointer, so that an editor of another type gives null and exit code 2 instead
    // of an exception.
    auto* editor = dynamic_cast<EditorController*>(&window->model().editor());
    if (!editor)
        return 2;
    editor->focus();
    return measure(seconds, [&] { return editor->textView().hasFocus(); });
}

int plainChild(const QString& file, double seconds)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return 2;
    QPlainTextEdit edit;
    edit.setPlainText(QString::fromUtf8(in.readAll()));
    // Painting costs depend on the window's size, so this has to follow the size of the
    // application's window for the two sides to be comparable.
    edit.resize(1040, 720);
    edit.show();
    edit.activateWindow();
    edit.setFocus();
    return measure(seconds, [&] { return edit.hasFocus(); });
}

struct Figures {
    double perMinute = 0;
    bool focused = false;
};

// Gives nothing when the child cannot start, runs too long, exits with another code than 0 or
// prints something other than two fields.
std::optional<Figures> runChild(const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    // The limit is in milliseconds and covers start-up, settling and measuring together, so
    // --seconds has to stay well below 295.
    if (!child.waitForFinished(300'000) || child.exitCode() != 0) {
        std::fprintf(stderr, "%s\n", child.readAllStandardError().constData());
        return std::nullopt;
    }
    // Without the trim the second field would be "1\n" and never equal "1", and each side would
    // count as unfocused.
    const QList<QByteArray> parts = child.readAllStandardOutput().trimmed().split(' ');
    if (parts.size() != 2)
        return std::nullopt;
    return Figures {parts[0].toDouble(), parts[1] == "1"};
}

// A data folder whose library holds the one note.
bool makeLibrary(const QString& data, const RichDocument& doc)
{
    Store store(Store::defaultPath(data), Store::defaultLibraryRoot(data));
    const QDateTime when = QDateTime::currentDateTimeUtc();
    store.insert({kNoteID, std::nullopt, doc.title(), doc.preview(), false, std::nullopt, when, when, std::nullopt},
        doc);
    store.flush();
    return true;
}

int parent(int rounds, double seconds, bool offscreen)
{
    if (rounds < 1)
        return 1;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Lives until the function returns, since the children of every round connect to it. Whether
    // it is set also tells the printed summary which platform was used.
    std::optional<VirtualDisplay> display;
    const QString xvfb = QStandardPaths::findExecutable(u"Xvfb"_s);
    if (!offscreen && !xvfb.isEmpty()) {
        display.emplace();
        if (!display->start(xvfb)) {
            std::fprintf(stderr, "Xvfb did not start\n");
            return 1;
        }
        environment.insert(u"DISPLAY"_s, display->display());
        environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    } else {
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    }
    // A platform theme inherited from the desktop could load plugins and change styles, and the
    // figures would then vary with the session the benchmark is started from.
    environment.remove(u"QT_QPA_PLATFORMTHEME"_s);

    // Deleted with its contents when this function returns, so the benchmarks have to run before
    // that.
    QTemporaryDir folder;
    const RichDocument note = longNote(1000);
    const QString data = folder.filePath(u"data"_s);
    const QString text = folder.filePath(u"note.txt"_s);
    QFile out(text);
    if (!makeLibrary(data, note) || !out.open(QIODevice::WriteOnly))
        return 1;
    out.write(note.plainText().toUtf8());
    // QFile buffers what is written; closing puts it on disk before a child reads the file.
    out.close();

    // With the program's name these make the five arguments main asks for in child mode: the side
    // third, the path fourth, the seconds last.
    const QStringList velto {u"--child"_s, u"velto"_s, data, QString::number(seconds)};
    const QStringList plain {u"--child"_s, u"plain"_s, text, QString::number(seconds)};
    // Captures the locals of this function by reference, which holds because
    // RunSpecifiedBenchmarks is called below, while they still exist.
    benchmark::RegisterBenchmark("Idle/NoteOpen", [&](benchmark::State& state) {
        std::vector<double> ours, theirs, ratios;
        bool focused = true;
        bool veltoLeads = true;
        for (auto _ : state) {
            std::optional<Figures> a, b;
            if (veltoLeads) {
                a = runChild(velto, environment);
                b = runChild(plain, environment);
            } else {
                b = runChild(plain, environment);
                a = runChild(velto, environment);
            }
            veltoLeads = !veltoLeads;
            // One failed child ends the whole benchmark, before any median is taken or the summary
            // printed.
            if (!a || !b) {
                state.SkipWithError("a child failed");
                return;
            }
            focused = focused && a->focused && b->focused;
            ours.push_back(a->perMinute);
            theirs.push_back(b->perMinute);
            // Each round gives its own ratio, so a machine that slows down between rounds affects
            // both halves alike: 0.30 against 0.20 is 1.5. The ratio reported is the median of
            // these, not the quotient of the two medians. A plain side of 0 counts as 0 to avoid
            // dividing by it.
            ratios.push_back(b->perMinute > 0 ? a->perMinute / b->perMinute : 0);
            // The nominal length of two children, not a measured one: 2 * (20 + 5) = 50 s with the
            // defaults.
            state.SetIterationTime(2 * (seconds + kSettleS));
        }
        const Spread o = spreadOf(ours), t = spreadOf(theirs), r = spreadOf(ratios);
        state.counters["velto_cpu_s_per_min"] = o.median;
        state.counters["plain_cpu_s_per_min"] = t.median;
        state.counters["ratio"] = r.median;
        state.counters["ratio_lo"] = r.low;
        state.counters["ratio_hi"] = r.high;
        std::fprintf(stderr,
            "Idle with a 1,000-character note open, %s, %.0f s a round: velto %.3f CPU-s a minute "
            "(%.3f-%.3f), QPlainTextEdit %.3f (%.3f-%.3f), ratio %.2f (%.2f-%.2f), %zu rounds%s\n",
            display ? "Xvfb" : "offscreen", seconds, o.median, o.low, o.high, t.median, t.low, t.high, r.median,
            r.low, r.high, ratios.size(), focused ? "" : " (a side had no focus: no caret blinked there)");
    })->Iterations(rounds)->UseManualTime()->Unit(benchmark::kSecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Decided before the benchmark library sees the arguments. Children show widgets and need a
    // QApplication; the parent gets by with a QCoreApplication and no display. QApplication takes
    // the options it knows out of argv and lowers argc, which is why the count is tested again
    // below.
    if (argc >= 5 && std::strcmp(argv[1], "--child") == 0) {
        QApplication app(argc, argv);
        const double seconds = QByteArray(argv[argc - 1]).toDouble();
        if (std::strcmp(argv[2], "velto") == 0 && argc == 5)
            return veltoChild(QString::fromLocal8Bit(argv[3]), seconds);
        if (std::strcmp(argv[2], "plain") == 0 && argc == 5)
            return plainChild(QString::fromLocal8Bit(argv[3]), seconds);
        return 2;
    }
    int rounds = 5;
    double seconds = 20;
    bool offscreen = false;
    // Starts with the program's name, as the loop begins at 0, because Qt and the benchmark
    // library both expect it first.
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        // Text that is not a number reads as 0 and is raised to 1.
        if (arg.startsWith("--rounds="))
            rounds = std::max(1, arg.mid(9).toInt());
        else if (arg.startsWith("--seconds="))
            seconds = std::max(1.0, arg.mid(10).toDouble());
        else if (arg == "--offscreen")
            offscreen = true;
        else
            rest.push_back(argv[i]);
    }
    // QCoreApplication keeps a reference to this count and uses the array, so both must outlive it
    // and the vector must not grow from here on.
    int restCount = int(rest.size());
    QCoreApplication app(restCount, rest.data());
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data()))
        return 1;
    return parent(rounds, seconds, offscreen);
}
