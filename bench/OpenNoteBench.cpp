// Opening a note in the application's window, and the first key typed in it:
// a short note, and one paragraph of 16 KB and of 1 MB. For each, the
// longest stretch the event loop is kept from running from the click until
// everything the opening started is done, and the time from the first key
// to its frame, the caret at the end of the text. Each round runs in a child
// process of its own (--child DATA), on the offscreen platform; there is no
// reference to set beside it.
//   velto_bench_open_note [--rounds=N] [benchmark flags]

#include "ChildRounds.h"
#include "RunningApp.h"
#include "Twins.h"
#include "app/Editor/EditorTextView.h"
#include "app/Editor/NoteLayoutManager.h"
#include "core/Codec.h"
#include "core/Store.h"
#include "platform/HeapTuning.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

using namespace velto;
using namespace velto::bench;
using namespace Qt::StringLiterals;

namespace {

constexpr int kPatienceS = 120;

struct Shape {
    const char* name;
    QString id;
    qsizetype units;
};

const Shape kShapes[] = {
    {"short note", u"0B6C2F0E-1D7A-4C1B-9E55-3A1F6B2C7D01"_s, 300},
    {"16 KB paragraph", u"0B6C2F0E-1D7A-4C1B-9E55-3A1F6B2C7D02"_s, 16'384},
    {"1 MB paragraph", u"0B6C2F0E-1D7A-4C1B-9E55-3A1F6B2C7D03"_s, 1'048'576},
};

RichDocument noteOf(qsizetype units)
{
    const QString words = u"lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor "_s;
    QString text;
    while (text.size() < units)
        text += words;
    text.truncate(units);
    return RichDocument({Paragraph(BlockKind::title, 0, false, {velto::Run(u"A note"_s)}),
        Paragraph(BlockKind::body, 0, false, {velto::Run(text)})});
}

struct Opened {
    double longest = 0;
    // The main thread's processor time in its busiest stretch: on a busy
    // machine, what the longest block would be without its waits.
    double busiest = 0;
    double key = 0;
};

// The longest block opening the note, and the first key's time to its frame.
Opened openAndType(WindowModel& model, EditorController& editor, const Shape& shape)
{
    EditorTextView& view = editor.textView();
    const qsizetype length = Codec::attributed(noteOf(shape.units)).length();
    StallWatch watch;
    watch.start();
    model.open(shape.id);
    waitFor(
        [&] {
            return view.engine().textStorage().length() >= length
                && view.layoutManager().paragraphsLaidOut() > 0;
        },
        kPatienceS, 5);
    // What the opening set going (word count, spelling, layout below) counts too.
    idleFor(1.5);
    const double opened = watch.stop();
    const double busiest = watch.busiest();

    view.engine().setSelectedRange({view.engine().textStorage().length(), 0});
    QCoreApplication::processEvents();
    idleFor(0.2);
    QElapsedTimer clock;
    clock.start();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, {}, u"x"_s);
    QApplication::sendEvent(&view, &press);
    // The frame is drawn when the loop takes the update the key asked for.
    QCoreApplication::processEvents();
    const double key = double(clock.nsecsElapsed()) / 1e6;
    idleFor(0.5);
    model.closeNote();
    idleFor(1);
    return {opened, busiest, key};
}

int child(const QString& data)
{
    RunningApp running(data, true);
    if (!running.show())
        return 2;
    NoteWindow* window = running.shell().windows().first();
    WindowModel& model = window->model();
    auto* editor = dynamic_cast<EditorController*>(&model.editor());
    if (!editor)
        return 2;
    idleFor(2);
    for (const Shape& shape : kShapes) {
        const Opened opened = openAndType(model, *editor, shape);
        std::printf("%.2f %.2f %.2f ", opened.longest, opened.busiest, opened.key);
    }
    std::printf("\n");
    return 0;
}

bool makeLibrary(const QString& data)
{
    Store store(Store::defaultPath(data), Store::defaultLibraryRoot(data));
    const QDateTime when = QDateTime::currentDateTimeUtc();
    for (const Shape& shape : kShapes) {
        const RichDocument doc = noteOf(shape.units);
        store.insert({shape.id, std::nullopt, doc.title(), doc.preview(), false, std::nullopt, when, when,
                         std::nullopt},
            doc);
    }
    store.flush();
    return true;
}

void BM_OpenNote(benchmark::State& state, const QString& data)
{
    std::vector<std::vector<double>> columns(3 * std::size(kShapes));
    for (auto _ : state) {
        if (!childRound(columns, {data}, kPatienceS * 3 * 1000)) {
            state.SkipWithError("the child failed");
            return;
        }
        state.SetIterationTime(columns[0].back() / 1e3);
    }
    std::fprintf(
        stderr, "Opening a note, then its first key (median, range of %zu rounds):\n", columns[0].size());
    for (size_t s = 0; s < std::size(kShapes); ++s) {
        const Spread open = spreadOf(columns[3 * s]);
        const Spread busy = spreadOf(columns[3 * s + 1]);
        const Spread key = spreadOf(columns[3 * s + 2]);
        std::fprintf(stderr,
            "  %-16s longest block opening %7.1f ms (%.1f-%.1f), busiest %6.1f ms of processor time "
            "(%.1f-%.1f), "
            "first key to frame %6.1f ms (%.1f-%.1f)\n",
            kShapes[s].name, open.median, open.low, open.high, busy.median, busy.low, busy.high, key.median,
            key.low, key.high);
    }
    state.counters["short_open_ms"] = spreadOf(columns[0]).median;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0) {
        // The heap as the application sets it up.
        HeapTuning::keepLargeBlocks();
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return child(QString::fromLocal8Bit(argv[2]));
    }
    std::vector<char*> rest;
    const int rounds = takeRounds(argc, argv, rest);
    int restCount = int(rest.size());
    QCoreApplication app(restCount, rest.data());
    QTemporaryDir folder;
    const QString data = folder.filePath(u"data"_s);
    if (!makeLibrary(data))
        return 1;
    benchmark::RegisterBenchmark("OpenNote", [&](benchmark::State& state) { BM_OpenNote(state, data); })
        ->Iterations(rounds)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    return runRegistered(restCount, rest.data());
}
