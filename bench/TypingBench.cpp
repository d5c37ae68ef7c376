#include "BenchNotes.h"
#include "app/Editor/NoteLayoutManager.h"
#include "core/Codec.h"
#include "core/NoteTextStorage.h"
#include "core/Theme.h"
#include "platform/Scheduler.h"

#include <benchmark/benchmark.h>

#include <random>

using namespace velto;

namespace {

// Each iteration types at a random place, captured as a change and
// restyled, as the editor does for a keystroke.
void typeAtRandom(benchmark::State& state, const QString& typed)
{
    NoteTextStorage storage;
    storage.putStyled({0, 0}, Codec::attributed(bench::longNote(state.range(0))),
        TextStorage::Change::Kind::reloaded, true);
    // Hears each change as a live session does: as a Delta.
    struct Counter : TextStorage::Client {
        qint64 changes = 0;
        void editsProcessed(const TextStorage& text) override
        {
            changes += !static_cast<const NoteTextStorage&>(text).delta().isEmpty();
        }
    } counter;
    storage.registerClient(counter);
    const qint64& changes = counter.changes;
    std::mt19937 rng(3);
    for (auto _ : state) {
        const qsizetype at = qsizetype(rng() % quint32(storage.length()));
        NoteTextStorage::Batch(storage, TextStorage::Change::Kind::typed, nullptr).replace({at, 0}, typed);
    }
    state.counters["changes"] = double(changes);
    storage.unregisterClient(counter);
}

void BM_Keystroke(benchmark::State& state)
{
    typeAtRandom(state, QStringLiteral("x"));
}

// A line break splits a line, and the line it starts is styled again too.
void BM_Return(benchmark::State& state)
{
    typeAtRandom(state, QStringLiteral("\n"));
}

constexpr qreal kColumn = 700;
const QRectF kPage(0, 0, kColumn, 900);

// A note in its storage, with a layout attached and nothing laid out yet.
struct LaidOutNote {
    explicit LaidOutNote(qsizetype units)
    {
        BundledFonts::registerFonts();
        storage.putStyled(
            {0, 0}, Codec::attributed(bench::longNote(units)), TextStorage::Change::Kind::reloaded, true);
        layout.setContainerWidth(kColumn);
        layout.setTextStorage(&storage);
    }

    NoteTextStorage storage;
    ManualScheduler scheduler;
    NoteLayoutManager layout {scheduler};
};

// The same keystroke, then the layout of what it touched, as the editor
// lays out the edited paragraph before it repaints.
void BM_KeystrokeAndRelayout(benchmark::State& state)
{
    LaidOutNote opened(state.range(0));
    NoteTextStorage& storage = opened.storage;
    NoteLayoutManager& layout = opened.layout;
    layout.ensureLayout(kPage);
    std::mt19937 rng(3);
    const qint64 before = layout.paragraphsLaidOut();
    for (auto _ : state) {
        const qsizetype at = qsizetype(rng() % quint32(storage.length()));
        NoteTextStorage::Batch(storage, TextStorage::Change::Kind::typed, nullptr)
            .replace({at, 0}, QStringLiteral("x"));
        layout.ensureLayout(TextRange {at, 1});
    }
    state.counters["laidOutPerKey"]
        = double(layout.paragraphsLaidOut() - before) / double(state.iterations());
}

// Opening a long note: reading its paragraphs and laying out the first screen.
void BM_FirstVisibleLayout(benchmark::State& state)
{
    LaidOutNote opened(state.range(0));
    for (auto _ : state) {
        NoteLayoutManager layout(opened.scheduler);
        layout.setContainerWidth(kColumn);
        layout.setTextStorage(&opened.storage);
        layout.ensureLayout(kPage);
        benchmark::DoNotOptimize(layout.usedHeight());
    }
}

// Scrolling down a long note one screen at a time.
void BM_PageAfterPage(benchmark::State& state)
{
    LaidOutNote opened(state.range(0));
    NoteLayoutManager& layout = opened.layout;
    qreal y = 0;
    for (auto _ : state) {
        layout.ensureLayout(kPage.translated(0, y));
        y += kPage.height();
        if (y >= layout.usedHeight())
            y = 0;
    }
    state.counters["paragraphsPerPage"] = double(layout.paragraphsLaidOut()) / double(state.iterations());
}

} // namespace

BENCHMARK(BM_Keystroke)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Iterations(1000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Return)->Arg(10'000)->Arg(1'000'000)->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeystrokeAndRelayout)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Iterations(1000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstVisibleLayout)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageAfterPage)->Arg(1'000'000)->Iterations(300)->Unit(benchmark::kMicrosecond);
