// The resident memory of a gallery of 10,000 notes after it has drawn every
// thumbnail ahead, to the end, on the renderer's own clock, then painted its
// first screen again; against the same gallery with only its first screen of
// cards drawn (see MemoryChildren.h). The application around it (windows,
// the notes index, the editor) is not in this process.
#include "MemoryChildren.h"

#include "BenchNotes.h"
#include "app/Views/Gallery/GalleryLayout.h"
#include "app/Views/Previews/NotePreviewPictures.h"
#include "core/Store.h"
#include "core/Theme.h"
#include "platform/Scheduler.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <random>

using namespace velto;
using namespace velto::bench;
using namespace Qt::StringLiterals;

namespace {

constexpr int kNotes = 10'000;
constexpr int kCardsInView = 16;
constexpr double kBar = 150;

Figures g_figures;

// A card of a 1040-point window at one pixel per point.
NotePreview::Size cardPicture()
{
    const qreal window = 1040;
    const qreal card
        = GalleryLayout::cardWidth(window - 2 * GalleryLayout::margin, GalleryLayout::columns(window));
    return NotePreview::Size(card - GalleryLayout::pageInset, GalleryLayout::thumbHeight, 1);
}

// Prints the resident KiB after the gallery's work; fails when a card in view
// no longer shows its picture.
int child(const QString& database, bool ahead)
{
    BundledFonts::registerFonts();
    Store store(database, std::nullopt);
    QList<NoteMeta> notes = store.allNotes();
    std::sort(notes.begin(), notes.end(),
        [](const NoteMeta& a, const NoteMeta& b) { return a.modified > b.modified; });
    const QList<NoteMeta> inView = notes.first(std::min<qsizetype>(kCardsInView, notes.size()));

    QTemporaryDir cache;
    ManualScheduler scheduler;
    MediaImages::Cache pictureCache {scheduler};
    NotePreview renderer(scheduler, pictureCache, cache.path());
    const NotePreview::HeadFor head = [&store](const QString& id) { return store.head(id); };
    NotePreviewSource source;
    source.liveExcerpt = [](const QString&) { return std::optional<RichDocument>(); };
    source.attachmentFiles = [](const QString&) { return std::optional<AttachmentFiles>(); };
    source.storedExcerpt = [&store](const QString& id) -> NotePreview::Excerpt {
        return [&store, id] { return store.head(id); };
    };
    NotePreviewPictures pictures(renderer, source, head, scheduler);
    const NotePreview::Size size = cardPicture();
    const QSizeF points(size.width, size.height);

    // One paint of the cards in view; how many show a picture.
    const auto paint = [&] {
        qsizetype shown = 0;
        for (const NoteMeta& note : inView)
            shown += !pictures.picture(note, points, 1, false).image.isNull();
        return shown;
    };
    const auto serve = [&](const std::function<bool()>& done) {
        while (!done()) {
            if (renderer.queuedJobs() == 0)
                renderer.waitForBackground(60'000);
            scheduler.advance(0.001);
        }
        renderer.waitForBackground(60'000);
        scheduler.runPending();
    };
    QStringList ids;
    for (const NoteMeta& note : inView)
        ids << note.id;
    pictures.setShown(ids);
    serve([&] { return paint() == inView.size(); });

    if (ahead) {
        bool finished = false;
        const NotePreview::Request walk = renderer.drawAhead(
            notes, head, source.attachmentFiles, false, size, [&finished] { finished = true; });
        serve([&] { return finished && renderer.queuedJobs() == 0; });
        if (renderer.renders() < kNotes)
            return 5;
    }
    if (paint() != inView.size())
        return 4;
    std::printf("%ld\n", statusKiB("VmRSS:"));
    return 0;
}

QString libraryDatabase(const QTemporaryDir& folder)
{
    const QString database = folder.filePath(u"velto.sqlite"_s);
    Store store(database, std::nullopt);
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    for (int i = 0; i < kNotes; ++i) {
        const RichDocument document = bench::typicalNote(i);
        NoteMeta note;
        note.id = u"NOTE-%1"_s.arg(i, 5, 10, QLatin1Char('0'));
        note.title = document.title();
        note.preview = document.preview();
        note.created = note.modified = start.addSecs(60 * i);
        store.insert(note, document);
    }
    return database;
}

void BM_ResidentAfterDrawingAhead(benchmark::State& state)
{
    const QTemporaryDir folder;
    const QString database = libraryDatabase(folder);
    alternate(state, g_figures, {u"ahead"_s, database}, {u"screen"_s, database}, 0);
}

} // namespace

BENCHMARK(BM_ResidentAfterDrawingAhead)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0)
        return child(QString::fromLocal8Bit(argv[3]), std::strcmp(argv[2], "ahead") == 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!g_figures.measured.isEmpty())
        std::printf("resident after drawing ahead %d thumbnails: %s (bar %.0f MB); first screen only: %s\n",
            kNotes, qPrintable(summary(g_figures.measured)), kBar, qPrintable(summary(g_figures.reference)));
    return 0;
}
