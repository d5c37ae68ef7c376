/*
 * Times the document model on two workloads: a mixed document of about 1 MB, and a single
 * paragraph with very many runs. The first is built once and shared by the encode and decode
 * benchmarks, which use its JSON form. The second is built anew for each iteration, then restyled
 * and read back as runs. Random choices come from a fixed seed, so repeated runs of one build
 * measure the same content.
 */
#include "Twins.h"
#include "core/Codec.h"
#include "core/Document.h"
#include "core/NoteTextStorage.h"
#include "core/Styler.h"

#include <QJsonDocument>
#include <benchmark/benchmark.h>

#include <random>

using namespace velto;

namespace {

// About 1 MB of JSON: styled paragraphs of every kind with a few media.
RichDocument largeDocument()
{
    std::mt19937 rng(7);
    QList<Paragraph> paragraphs;
    QByteArray bytes;
    const QString words[] = {QStringLiteral("note"), QStringLiteral("tea"), QStringLiteral("rivière"),
        QStringLiteral("https://example.com/x"), QStringLiteral("مرحبا"),
        QStringLiteral("the quick brown fox")};
    // Size is checked only after each batch of 200 paragraphs, so the result passes 1,000,000
    // bytes by at most one batch.
    while (true) {
        for (int i = 0; i < 200; ++i) {
            // Draws 0 to 11, so the enum has to give each of those values a meaning.
            const auto kind = BlockKind(rng() % 12);
            QList<velto::Run> runs;
            for (int r = 0, n = 1 + int(rng() % 4); r < n; ++r) {
                velto::Run run(
                    words[rng() % 6] + QLatin1Char(' ') + words[rng() % 6], rng() % 3 == 0, rng() % 5 == 0);
                if (rng() % 7 == 0)
                    run.setLink(QStringLiteral("https://example.com/page"));
                if (rng() % 6 == 0)
                    run.setColor(QStringLiteral("blue"));
                runs.append(run);
            }
            // Only list kinds get an indent, 0 to 3; the others stay at 0.
            paragraphs.append(Paragraph(kind, BlockKinds::isList(kind) ? rng() % 4 : 0, rng() % 2, runs));
            if (rng() % 40 == 0)
                paragraphs.append(Paragraph::attachment(Media(QStringLiteral("A1B2.png"), MediaType::image,
                    0.5, MediaAlign::start, 1.5, QStringLiteral("cat.png"), 123456)));
        }
        if (RichDocument(paragraphs).encoded().size() >= 1'000'000)
            return RichDocument(paragraphs);
    }
}

const RichDocument& document()
{
    // Built on the first call, so callers fetch it before their timed loop.
    static const RichDocument doc = largeDocument();
    return doc;
}

void BM_DocumentEncode(benchmark::State& state)
{
    const RichDocument& doc = document();
    for (auto _ : state)
        benchmark::DoNotOptimize(doc.encoded());
    // This extra encode runs after the loop has ended and adds nothing to the time.
    state.SetBytesProcessed(state.iterations() * doc.encoded().size());
}

// Against its yardstick, parsing the same bytes with no model built, in alternating rounds.
void BM_DocumentDecode(benchmark::State& state)
{
    const QByteArray bytes = document().encoded();
    bench::alternate(state, {"decode", [&] { benchmark::DoNotOptimize(RichDocument::decode(bytes)); }},
        {"parse", [&] { benchmark::DoNotOptimize(QJsonDocument::fromJson(bytes)); }});
    state.counters["bytes"] = double(bytes.size());
}

} // namespace

BENCHMARK(BM_DocumentEncode)->Unit(benchmark::kMillisecond);
// Manual time means the iteration times must be set inside bench::alternate, as the benchmark body
// sets none.
BENCHMARK(BM_DocumentDecode)->Unit(benchmark::kMillisecond)->UseManualTime();

namespace {

// One paragraph of short spans in another face, each its own run, as a
// Markdown file full of code spans gives: styling it, then listing its runs.
NoteTextStorage spansParagraph(qsizetype spans)
{
    // Faces alternate, so no two neighbouring runs are alike: 10,000 spans give 20,000 runs and
    // 60,000 characters.
    QList<velto::Run> runs;
    for (qsizetype i = 0; i < spans; ++i) {
        velto::Run code(QStringLiteral("a b"), false, false);
        code.setTypeface(QStringLiteral("mono"));
        runs.append(code);
        runs.append(velto::Run(QStringLiteral(" c "), false, false));
    }
    return NoteTextStorage(Codec::attributed(RichDocument({Paragraph(BlockKind::body, 0, false, runs)})));
}

void BM_StyleSpans(benchmark::State& state)
{
    for (auto _ : state) {
        // Restyling changes the storage, so each iteration needs an unstyled one, built off the
        // clock.
        state.PauseTiming();
        NoteTextStorage storage = spansParagraph(state.range(0));
        state.ResumeTiming();
        storage.restyle();
        QList<AttributedString::Run> runs;
        storage.attributedString().copyRuns(runs);
        benchmark::DoNotOptimize(runs);
    }
}
} // namespace

// Tenfold sizes: a time growing much more than tenfold points to worse than linear cost.
BENCHMARK(BM_StyleSpans)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
