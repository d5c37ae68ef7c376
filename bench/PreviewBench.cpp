#include "app/Views/Previews/NotePreview.h"
#include "bench/BenchNotes.h"
#include "core/Store.h"
#include "core/Theme.h"
#include "platform/Scheduler.h"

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
    BundledFonts::registerFonts();
    ManualScheduler scheduler;
    QTemporaryDir cache;
    NotePreview preview(scheduler, cache.path());
    QList<RichDocument> notes;
    for (int i = 0; i < 16; ++i)
        notes.append(bench::typicalNote(i).cardExcerpt());
    qsizetype next = 0;
    for (auto _ : state) {
        const QImage image = preview.render(notes[next++ % notes.size()], std::nullopt, false, kCard, u"N"_s);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetItemsProcessed(state.iterations());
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
    const QString folder = dir.filePath(u"Previews"_s);
    const auto openGallery = [&](NotePreview& preview) {
        int delivered = 0;
        for (const NoteMeta& note : notes) {
            preview.load(note, [&store, id = note.id] { return store.head(id); }, std::nullopt, false, kCard, false,
                false, [&](const QImage&) { ++delivered; });
        }
        while (delivered < count) {
            preview.waitForBackground(60'000);
            scheduler.advance(0.001);
        }
    };
    {
        NotePreview first(scheduler, folder);
        openGallery(first);
        state.counters["renders"] = double(first.renders());
        first.waitForBackground(60'000);
    }
    qint64 renders = 0;
    for (auto _ : state) {
        NotePreview preview(scheduler, folder);
        openGallery(preview);
        renders += preview.renders();
    }
    state.counters["renders when warm"] = double(renders);
    state.SetItemsProcessed(state.iterations() * count);
}

} // namespace

BENCHMARK(BM_RenderThumbnail)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WarmGalleryFromDisk)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(5);
