// Opening the largest note a person can bring in, 2.6 M one-letter
// paragraphs (the 5 MB plain-text import), in the application's window: the
// longest stretch the event loop is kept from running from the click until
// the whole note is in the editor, how soon the first text shows, the memory
// held while it is open and with 20 letters typed, and what is still held
// once the note is closed again; then the same for opening it again from
// its card. Each round runs in a child process of its own (--child DATA),
// on the offscreen platform; there is no reference to set beside it.
//   velto_bench_huge_note [--rounds=N] [benchmark flags]

#include "BenchNotes.h"
#include "ChildRounds.h"
#include "MemoryChildren.h"
#include "RunningApp.h"
#include "app/Editor/EditorTextView.h"
#include "app/Editor/NoteLayoutManager.h"
#include "Twins.h"
#include "core/Codec.h"
#include "core/Import.h"
#include "core/Store.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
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

const QString kNoteID = u"9E1B7C52-3A0D-4F68-B2C4-7D5E1A9F0C83"_s;
constexpr int kPatienceS = 300;

double mebibytes(long kib)
{
    return double(kib) / 1024;
}

struct Opening {
    double longestMs = 0;
    double firstTextMs = -1;
    double wholeMs = -1;
};

// Opens the note and watches the loop until the editor holds all of it and
// has drawn some of it.
Opening open(WindowModel& model, EditorController& editor, qsizetype length)
{
    EditorTextView& view = editor.textView();
    Opening result;
    QElapsedTimer clock;
    StallWatch watch([&] {
        const bool drawn = view.layoutManager().paragraphsLaidOut() > 0;
        // The page shown while the note is read holds one empty paragraph at most.
        if (result.firstTextMs < 0 && drawn && view.engine().textStorage().length() > 1)
            result.firstTextMs = double(clock.nsecsElapsed()) / 1e6;
        if (result.wholeMs < 0 && drawn && view.engine().textStorage().length() == length)
            result.wholeMs = double(clock.nsecsElapsed()) / 1e6;
    });
    watch.start();
    clock.start();
    model.open(kNoteID);
    waitFor([&] { return result.wholeMs >= 0; }, kPatienceS);
    // What the loaded note still sets going (word count, spelling) counts too.
    idleFor(2);
    result.longestMs = watch.stop();
    return result;
}

int child(const QString& data)
{
    RunningApp running(data);
    if (!running.show())
        return 2;
    NoteWindow* window = running.shell().windows().first();
    WindowModel& model = window->model();
    auto* editor = dynamic_cast<EditorController*>(&model.editor());
    if (!editor)
        return 2;
    idleFor(2);
    const qsizetype length
        = Codec::attributed(RichDocument::decode(running.app->store().body(kNoteID).value_or(QByteArray())))
              .length();
    const long before = statusKiB("VmRSS:");

    const Opening first = open(model, *editor, length);
    const long opened = statusKiB("VmRSS:");
    EditorTextView& view = editor->textView();
    for (int i = 0; i < 20; ++i) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, {}, u"x"_s);
        QApplication::sendEvent(&view, &press);
        QCoreApplication::processEvents();
    }
    idleFor(2);
    const long typed = statusKiB("VmRSS:");
    model.closeNote();
    idleFor(3);
    const long closed = statusKiB("VmRSS:");

    const Opening again = open(model, *editor, length + 20);
    model.closeNote();
    idleFor(3);
    const long closedAgain = statusKiB("VmRSS:");
    std::printf("%.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f\n", first.longestMs, first.firstTextMs,
        first.wholeMs, again.longestMs, again.firstTextMs, mebibytes(before), mebibytes(opened),
        mebibytes(typed), mebibytes(closed), mebibytes(closedAgain), mebibytes(statusKiB("VmHWM:")));
    return 0;
}

bool makeLibrary(const QString& data, const QTemporaryDir& folder)
{
    const QString path = oneLetterLines(folder);
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return false;
    const NoteImport::Outcome outcome = NoteImport::outcome(file.readAll(), u"lines.txt"_s);
    const auto* doc = std::get_if<RichDocument>(&outcome);
    if (!doc)
        return false;
    Store store(Store::defaultPath(data), Store::defaultLibraryRoot(data));
    const QDateTime when = QDateTime::currentDateTimeUtc();
    store.insert(
        {kNoteID, std::nullopt, doc->title(), doc->preview(), false, std::nullopt, when, when, std::nullopt}, *doc);
    store.flush();
    return true;
}

void BM_OpenHugeNote(benchmark::State& state, const QString& data)
{
    // Columns as the child prints them.
    std::vector<std::vector<double>> columns(11);
    for (auto _ : state) {
        if (!childRound(columns, {data}, kPatienceS * 3 * 1000)) {
            state.SkipWithError("the child failed");
            return;
        }
        state.SetIterationTime(columns[2].back() / 1e3);
    }
    const char* const names[] = {"longest block opening, ms", "first text, ms", "whole note in, ms",
        "longest block reopening, ms", "first text reopening, ms", "resident before, MiB",
        "resident open, MiB", "resident after 20 letters, MiB", "resident after closing, MiB",
        "resident after reopening and closing, MiB", "peak resident, MiB"};
    std::fprintf(stderr, "Opening a note of 2.6 M one-letter paragraphs (median, range of %zu rounds):\n",
        columns[0].size());
    for (size_t i = 0; i < columns.size(); ++i) {
        const Spread s = spreadOf(columns[i]);
        std::fprintf(stderr, "  %-42s %9.1f (%.1f-%.1f)\n", names[i], s.median, s.low, s.high);
    }
    state.counters["longest_block_ms"] = spreadOf(columns[0]).median;
    state.counters["held_after_close_mib"] = spreadOf(columns[8]).median - spreadOf(columns[5]).median;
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
    int restCount = int(rest.size());
    QCoreApplication app(restCount, rest.data());
    QTemporaryDir folder;
    const QString data = folder.filePath(u"data"_s);
    std::fprintf(stderr, "Writing the note...\n");
    if (!makeLibrary(data, folder))
        return 1;
    benchmark::RegisterBenchmark("HugeNote/Open", [&](benchmark::State& state) { BM_OpenHugeNote(state, data); })
        ->Iterations(rounds)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    return runRegistered(restCount, rest.data());
}
