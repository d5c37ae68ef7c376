/*
 * Times the life of a gallery thumbnail in parts: drawing it, turning it into file bytes and back,
 * and filling a whole gallery from a cache folder. Notes, pictures and encoded files are prepared
 * before the timed loops, which cycle through 16 samples. The encode and decode benchmarks work on
 * bytes in memory, so the disk plays no part there; the gallery benchmark goes through NotePreview
 * and a real folder.
 */
#include "BenchNotes.h"
#include "app/Views/Previews/NotePreview.h"
#include "app/Views/Previews/NotePreviewFile.h"
#include "core/Store.h"
#include "core/Theme.h"
#include "platform/Scheduler.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <random>

using namespace velto;
using namespace Qt::StringLiterals;

namespace {

// A gallery card's picture: 212 by 151 points on a high-density screen.
const NotePreview::Size kCard(212, 151, 2);

NoteMeta metaOf(const QString& id, const QDateTime& modified)
{
    NoteMeta meta;
    meta.id = id;
    meta.title = id;
    meta.created = modified;
    meta.modified = modified;
    return meta;
}

// Thumbnails drawn per second, each a fresh layout of a typical note.
void BM_RenderThumbnail(benchmark::State& state)
{
    // Called in each benchmark's own setup, because a filter can run any one of them alone.
    BundledFonts::registerFonts();
    ManualScheduler scheduler;
    MediaImages::Cache pictureCache {scheduler};
    QTemporaryDir cache;
    NotePreview preview(scheduler, pictureCache, cache.path());
    QList<RichDocument> notes;
    // Excerpts are made ahead, so the loop times rendering and not the building of notes.
    for (int i = 0; i < 16; ++i)
        notes.append(bench::typicalNote(i).cardExcerpt());
    qsizetype next = 0;
    for (auto _ : state) {
        const QImage image = preview.render(notes[next++ % notes.size()], std::nullopt, false, kCard, u"N"_s);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetItemsProcessed(state.iterations());
}

// The pictures of 16 typical notes at a card's size on a high-density screen.
QList<QImage> cardPictures()
{
    BundledFonts::registerFonts();
    ManualScheduler scheduler;
    MediaImages::Cache pictureCache {scheduler};
    QTemporaryDir cache;
    NotePreview preview(scheduler, pictureCache, cache.path());
    QList<QImage> pictures;
    for (int i = 0; i < 16; ++i)
        pictures.append(preview.render(bench::typicalNote(i).cardExcerpt(), std::nullopt, false, kCard, u"N"_s));
    return pictures;
}

// No quality is passed, so the reference is Qt's default PNG compression.
QByteArray png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A thumbnail made into the bytes of its cache file: PNG (0), the reference,
// or the cache's own file (1). Bytes per picture as a counter.
void BM_ThumbnailFileWrite(benchmark::State& state)
{
    const QList<QImage> pictures = cardPictures();
    const bool own = state.range(0) == 1;
    qsizetype next = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        const QImage& picture = pictures[next++ % pictures.size()];
        const QByteArray file = own ? NotePreviewFile::encode(picture) : png(picture);
        bytes += file.size();
        benchmark::DoNotOptimize(file.constData());
    }
    // An average, so it does not grow with the iteration count. It can lean slightly to the first
    // pictures: 30 iterations take the first 14 twice and the last 2 once.
    state.counters["bytes"] = double(bytes) / double(state.iterations());
    state.SetLabel(own ? "own" : "png");
}

// The same files read back into pictures.
void BM_ThumbnailFileRead(benchmark::State& state)
{
    const QList<QImage> pictures = cardPictures();
    const bool own = state.range(0) == 1;
    QList<QByteArray> files;
    for (const QImage& picture : pictures)
        files.append(own ? NotePreviewFile::encode(picture) : png(picture));
    // Holds the card's size in points, 212 by 151, without the scale factor of 2. Only the cache's
    // own format needs it; the PNG path reads its size from the file.
    const QSize size(kCard.width, kCard.height);
    qsizetype next = 0;
    for (auto _ : state) {
        const QByteArray& file = files[next++ % files.size()];
        const QImage image = own ? NotePreviewFile::decode(file, size) : QImage::fromData(file, "PNG");
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel(own ? "own" : "png");
}

// A gallery of 1,000 notes opened again after a restart: every card's
// picture is asked for once, with nothing in memory and all on disk.
void BM_WarmGalleryFromDisk(benchmark::State& state)
{
    BundledFonts::registerFonts();
    const int count = int(state.range(0));
    QTemporaryDir dir;
    Store store(dir.filePath(u"velto.sqlite"_s), dir.filePath(u"Library"_s));
    const QDateTime modified = QDateTime::fromSecsSinceEpoch(1'780'000'000, Qt::UTC);
    QList<NoteMeta> notes;
    for (int i = 0; i < count; ++i) {
        notes.append(metaOf(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), modified));
        store.insert(notes.back(), bench::typicalNote(i).cardExcerpt());
    }
    ManualScheduler scheduler;
    MediaImages::Cache pictureCache {scheduler};
    const QString folder = dir.filePath(u"Previews"_s);
    // Asks for every card, then alternates between letting background jobs finish and advancing
    // the manual scheduler by a millisecond, so that work queued on it can run. It must not return
    // before all deliveries are in, because the callbacks count into a local variable.
    const auto openGallery = [&](NotePreview& preview) {
        int delivered = 0;
        for (const NoteMeta& note : notes) {
            // The id is copied into the closure, while the store is held by reference and so must
            // outlive the preview.
            preview.load(note, [&store, id = note.id] { return store.head(id); }, std::nullopt, false, kCard, false,
                false, [&](const QImage&) { ++delivered; });
        }
        while (delivered < count) {
            preview.waitForBackground(60'000);
            scheduler.advance(0.001);
        }
    };
    {
        // The first opening meets an empty folder and fills it. The scope then destroys this
        // preview, so the timed ones cannot draw on what it held in memory.
        NotePreview first(scheduler, pictureCache, folder);
        openGallery(first);
        state.counters["renders"] = double(first.renders());
        // Delivery of the last picture need not mean the background work is over, so this waits
        // once more before the timed openings rely on the folder.
        first.waitForBackground(60'000);
    }
    qint64 renders = 0;
    for (auto _ : state) {
        // A new preview per iteration starts without pictures of its own but on the same folder,
        // which is what a restart looks like.
        NotePreview preview(scheduler, pictureCache, folder);
        openGallery(preview);
        renders += preview.renders();
    }
    // Summed over all iterations. Zero means that no card was drawn anew; anything above it means
    // the measured time includes rendering.
    state.counters["renders when warm"] = double(renders);
    state.SetItemsProcessed(state.iterations() * count);
}

} // namespace

BENCHMARK(BM_RenderThumbnail)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThumbnailFileWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThumbnailFileRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// Five fixed openings of 1,000 cards, 5,000 items in all; the costly setup is then not repeated to
// find an iteration count.
BENCHMARK(BM_WarmGalleryFromDisk)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(5);
