// The peak resident memory of saving a note of 2.6 million paragraphs (5 MB
// of one-letter lines), next to importing the same text (see
// MemoryChildren.h), in three children taken in turn. The store child imports
// the text and saves it over the stored note: its peak against the import's
// is the figure that counts. The editor child opens the stored note in the
// editor as a window does, keeping the loaded version beside it, types one
// letter, and then measures from there: the editor making the document on its
// worker, the store writing the row, the search index and the note file. Its
// peak is counted from the moment the save begins, with the open note
// resident, and printed beside what was resident then.
#include "BenchNotes.h"
#include "MemoryChildren.h"

#include "app/Editor/EditorController.h"
#include "app/Editor/EditorTextView.h"
#include "app/Editor/ObjectCell.h"
#include "app/Model/OpenNote.h"
#include "core/Import.h"
#include "core/Store.h"
#include "core/Theme.h"
#include "platform/Scheduler.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QUrl>

using namespace velto;
using namespace velto::bench;
using namespace Qt::StringLiterals;

namespace {

const QString noteID = u"long"_s;

// The store's save (measured) against the import (reference).
Figures g_figures;
QList<double> g_storeSeconds;
// The save from the editor, and what was resident when it began.
QList<double> g_editorMB;
QList<double> g_editorResidentMB;
QList<double> g_seconds;

std::optional<RichDocument> imported(const QString& path)
{
    NoteImport::Outcome outcome = NoteImport::outcome(QUrl::fromLocalFile(path));
    if (auto* document = std::get_if<RichDocument>(&outcome))
        return std::move(*document);
    return std::nullopt;
}

Store openStore(const QString& folder)
{
    return Store(folder + u"/velto.sqlite"_s, folder + u"/Library"_s);
}

// Prints the peak resident KiB of the import alone.
int importChild(const QString& lines)
{
    const std::optional<RichDocument> document = imported(lines);
    if (!document || document->paragraphs.size() < 2'000'000)
        return 3;
    std::printf("%ld 0\n", statusKiB("VmHWM:"));
    return 0;
}

// Stores the imported note once, for the save children to open, with
// another first line than theirs so that every save changes it.
int prepareChild(const QString& lines, const QString& folder)
{
    std::optional<RichDocument> document = imported(lines);
    if (!document)
        return 3;
    document->paragraphs.first().runs = {Run(u"Stored first"_s)};
    Store store = openStore(folder);
    NoteMeta meta;
    meta.id = noteID;
    meta.title = document->title();
    meta.preview = document->preview();
    meta.created = meta.modified = QDateTime::currentDateTimeUtc();
    store.insert(meta, *document);
    std::printf("0 0\n");
    return 0;
}

// Prints the peak resident KiB of making the document of the text and
// saving it in the store over the stored note, and the save's milliseconds.
// The save names no version it was made from, so the text is written as it
// is: named as its own base, it would be a merge that keeps the stored
// version and writes nothing of the text.
int storeSaveChild(const QString& lines, const QString& folder)
{
    std::optional<RichDocument> document = imported(lines);
    if (!document || document->paragraphs.size() < 2'000'000)
        return 3;
    Store store = openStore(folder);
    QElapsedTimer clock;
    clock.start();
    store.save(noteID, *document, QDateTime::currentDateTimeUtc(), std::nullopt);
    store.flush();
    std::printf("%ld %lld 0\n", statusKiB("VmHWM:"), static_cast<long long>(clock.elapsed()));
    return 0;
}

// Prints the peak resident KiB from the start of the save, the save's
// milliseconds and the KiB resident when it began.
int saveChild(const QString& folder)
{
    BundledFonts::registerFonts();
    Store store = openStore(folder);
    ManualScheduler scheduler;
    SpellChecker spelling;
    OpenNote note(
        scheduler, noteID, [&](const QString& id, const RichDocument& doc, std::optional<RichDocument> base) {
            store.save(id, doc, QDateTime::currentDateTimeUtc(), std::move(base));
            return true;
        });
    EditorController editor(scheduler, spelling, ObjectCell::factory());
    editor.textView().resize(700, 900);
    // What the window keeps of the note it opened, to tell whose version a save replaces.
    const RichDocument stored = RichDocument::decode(store.body(noteID).value_or(QByteArray()));
    if (stored.paragraphs.size() < 2'000'000)
        return 3;
    note.load(stored);
    note.setBase(stored);
    editor.show(note, false);
    editor.textView().engine().setSelectedRange({0, 0});
    QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, {}, u"x"_s);
    QApplication::sendEvent(&editor.textView(), &key);
    if (!editor.isDirty())
        return 4;

    const long before = statusKiB("VmRSS:");
    QFile clear(u"/proc/self/clear_refs"_s);
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        return 5;
    clear.close();
    QElapsedTimer clock;
    clock.start();
    // The note's pause ends: the document is made on the note's worker, and the flush waits for it.
    scheduler.advance(NotePause::quiet);
    editor.flush();
    store.flush();
    const qint64 ms = clock.elapsed();
    std::printf("%ld %lld %ld\n", statusKiB("VmHWM:"), static_cast<long long>(ms), before);
    return 0;
}

void BM_PeakSavingOneLetterLines(benchmark::State& state)
{
    const QTemporaryDir folder;
    const QString lines = oneLetterLines(folder);
    const QString data = folder.filePath(u"data"_s);
    if (lines.isEmpty() || runChild({u"prepare"_s, lines, data}).isEmpty()) {
        state.SkipWithError("the note could not be stored");
        return;
    }
    // The three children in turn, each round starting one further on.
    for (int round = 0; state.KeepRunning(); ++round) {
        for (int turn = 0; turn < 3; ++turn) {
            const int kind = (round + turn) % 3;
            const QList<long> result = runChild(kind == 0 ? QStringList {u"save"_s, data}
                    : kind == 1                           ? QStringList {u"store"_s, lines, data}
                                                          : QStringList {u"import"_s, lines});
            if (result.size() < 2) {
                state.SkipWithError("a child failed");
                return;
            }
            const double mb = double(result[0]) / 1024;
            if (kind == 0) {
                g_editorMB << mb;
                g_editorResidentMB << double(result[2]) / 1024;
                g_seconds << double(result[1]) / 1000;
            } else if (kind == 1) {
                g_figures.measured << mb;
                g_storeSeconds << double(result[1]) / 1000;
            } else {
                g_figures.reference << mb;
            }
        }
    }
    state.counters["store_MB"] = median(g_figures.measured);
    state.counters["import_MB"] = median(g_figures.reference);
    state.counters["editor_MB"] = median(g_editorMB);
    state.counters["save_s"] = median(g_seconds);
}

} // namespace

BENCHMARK(BM_PeakSavingOneLetterLines)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) {
        const QString kind = QString::fromLatin1(argv[2]);
        const QString first = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
        if (kind == u"import")
            return importChild(first);
        if (kind == u"store" && argc == 5)
            return storeSaveChild(first, QString::fromLocal8Bit(argv[4]));
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        if (kind == u"prepare" && argc == 5)
            return prepareChild(first, QString::fromLocal8Bit(argv[4]));
        if (kind == u"save")
            return saveChild(first);
        return 2;
    }
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!g_figures.measured.isEmpty()) {
        std::printf(
            "peak resident importing 5 MB of one-letter lines and saving the note in the store: %s (bar: "
            "twice the import's); importing the same text: %s\n",
            qPrintable(summary(g_figures.measured)), qPrintable(summary(g_figures.reference)));
        std::printf(
            "peak resident saving it from the editor: %s, of which resident when the save began: %s\n",
            qPrintable(summary(g_editorMB)), qPrintable(summary(g_editorResidentMB)));
        for (const auto& [what, seconds] :
            {std::pair("the store's save", &g_storeSeconds), std::pair("the editor's save", &g_seconds)}) {
            const auto [low, high] = std::minmax_element(seconds->begin(), seconds->end());
            std::printf("%s took %.1f s (median of %lld, range %.1f-%.1f)\n", what, median(*seconds),
                static_cast<long long>(seconds->size()), *low, *high);
        }
    }
    return 0;
}
