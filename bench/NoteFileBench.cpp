/*
 * Times writing and reading a note's Markdown file: serializing it whole, serializing it again
 * after a small edit, walking its canonical form, and parsing it back. The notes are synthetic,
 * drawn from a small fixed set of sample paragraphs until a requested size is reached. Each
 * benchmark builds its note, and whatever else it starts from, before its timing loop, so only the
 * NoteMarkdown calls are measured. The random generators have fixed seeds, so a given size gives
 * the same note on every run and results can be compared.
 */
#include "Twins.h"
#include "core/NoteMarkdown.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

using namespace velto;

namespace {

// Paragraphs of every kind, with the styles, links, escapes and media a note
// holds, and a few that only the tag or wrapped forms can write.
QList<Paragraph> samples()
{
    const auto styled
        = [](QString text, bool bold, bool italic = false) { return Run(std::move(text), bold, italic); };
    Run link(QStringLiteral("the guide"));
    // The address holds parentheses, the same characters that enclose a link's target in Markdown,
    // so writing and parsing must tell the two apart.
    link.setLink(QStringLiteral("https://example.com/guide(2)"));
    // Makes UTF-16 length and byte length differ: 13 units here, the emoji being a surrogate pair,
    // but 24 bytes in UTF-8.
    Run coloured(QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u0645\u0631\u062D\u0628\u0627 \U0001F600"));
    coloured.setColor(QStringLiteral("red"));
    coloured.setTypeface(QStringLiteral("serif"));
    return {
        Paragraph(BlockKind::title, 0, false, {Run(QStringLiteral("Trip plan #1"))}),
        Paragraph(BlockKind::body, 0, false,
            {Run(QStringLiteral("Bring ")), styled(QStringLiteral("two"), false, true),
                Run(QStringLiteral(" maps, see ")), link, Run(QStringLiteral(" with 2*3 & snake_case."))}),
        Paragraph(BlockKind::check, 1, true, {styled(QStringLiteral("Book the train"), true)}),
        Paragraph(
            BlockKind::number, 0, false, {Run(QStringLiteral("Passport, [id card] & visa &amp; copies"))}),
        Paragraph(BlockKind::number, 1, false, {Run(QStringLiteral("Copy"))}),
        Paragraph(BlockKind::quote, 0, false,
            {Run(QStringLiteral("Rien ne sert de courir; il faut partir \u00E0 point."))}),
        Paragraph(BlockKind::bullet, 2, false, {coloured, Run(QStringLiteral(" <tag>"))}),
        Paragraph(
            BlockKind::body, 0, false, {styled(QStringLiteral("bold "), true), Run(QStringLiteral("next"))}),
        Paragraph(BlockKind::body, 0, false,
            {styled(QStringLiteral("a"), true), Run(QStringLiteral("\uFFFC")),
                styled(QStringLiteral("b"), true)}),
        Paragraph(BlockKind::mono, 0, false, {Run(QStringLiteral("let x = a * b; // ``not`` emphasis"))}),
        Paragraph(BlockKind::body),
        Paragraph::rule(),
        Paragraph::attachment(Media(QStringLiteral("photo one.jpg"), MediaType::image, 0.5, std::nullopt, 1.5,
            QStringLiteral("Photo [1]"), 123456)),
    };
}

// `bytes` is a target for an estimate, not the length of the written file: the loop stops at the
// first paragraph that reaches it, and markup is not measured.
NoteFile noteOf(qsizetype bytes)
{
    const QList<Paragraph> pieces = samples();
    std::mt19937 rng(3);
    QList<Paragraph> paragraphs;
    qsizetype size = 0;
    while (size < bytes) {
        paragraphs.append(pieces[qsizetype(rng() % pieces.size())]);
        // The constant keeps the loop moving even when a paragraph without text is drawn. "Copy"
        // counts as 4 + 8 = 12.
        size += paragraphs.back().text().toUtf8().size() + 8;
    }
    return NoteFile(QStringLiteral("9B2C4E1A-5D3F-4A7B-8C6E-0F1D2E3A4B5C"), QStringLiteral("F1"), true, 1.7e9,
        1.7e9 + 60, std::nullopt, 2.5, RichDocument(paragraphs));
}

void BM_Serialize(benchmark::State& state)
{
    const NoteFile note = noteOf(state.range(0));
    const NoteMarkdown::Fields extra {{QStringLiteral("source"), QStringLiteral("web clip")}};
    // The real length of the output, taken once outside the loop, because the range argument only
    // approximates it. Throughput and the complexity fit both use it.
    const qint64 bytes = NoteMarkdown::serialize(note, extra).toUtf8().size();
    for (auto _ : state)
        benchmark::DoNotOptimize(NoteMarkdown::serialize(note, extra));
    state.SetBytesProcessed(qint64(state.iterations()) * bytes);
    state.SetComplexityN(bytes);
}

// The note written again after a key typed into one of its paragraphs, with
// the lines of the last write, as the store writes a note being typed into.
void BM_RewriteAfterAKey(benchmark::State& state)
{
    NoteFile note = noteOf(state.range(0));
    NoteMarkdown::WrittenLines lines;
    // Fills `lines` before timing starts, so even the first timed write has an earlier one to work
    // from.
    benchmark::DoNotOptimize(NoteMarkdown::serialize(note, {}, &lines));
    std::mt19937 rng(5);
    for (auto _ : state) {
        state.PauseTiming();
        Paragraph& typed = note.doc.paragraphs[qsizetype(rng() % quint32(note.doc.paragraphs.size()))];
        // A paragraph without runs has nowhere to put the key, so that round writes the note
        // unchanged.
        if (!typed.runs.isEmpty())
            typed.runs.last().text += u'x';
        state.ResumeTiming();
        benchmark::DoNotOptimize(NoteMarkdown::serialize(note, {}, &lines));
    }
}

// The canonical form a note is written from, of a note with pictures in it:
// read in place, or made as a document of its own (every paragraph copied).
void BM_CanonicalForm(benchmark::State& state)
{
    const NoteFile note = noteOf(state.range(0));
    const bench::TwinFigures figures = bench::alternate(state,
        {"in_place", [&] { benchmark::DoNotOptimize(NoteMarkdown::CanonicalParagraphs(note.doc).size()); }},
        {"copied", [&] { benchmark::DoNotOptimize(NoteMarkdown::canonical(note.doc).paragraphs.size()); }});
    // The figures are divided by 1e3 to print milliseconds: 2500 shows as 2.50. The ratio has no
    // unit and is printed as it is.
    std::printf("canonical form of %lld bytes: in place %.2f ms (range %.2f-%.2f), copied %.2f ms (range "
                "%.2f-%.2f), ratio %.3f (range %.3f-%.3f)\n",
        static_cast<long long>(state.range(0)), figures.first.median / 1e3, figures.first.low / 1e3,
        figures.first.high / 1e3, figures.second.median / 1e3, figures.second.low / 1e3,
        figures.second.high / 1e3, figures.ratio.median, figures.ratio.low, figures.ratio.high);
}

void BM_Parse(benchmark::State& state)
{
    const QByteArray file = NoteMarkdown::serialize(noteOf(state.range(0)), {}).toUtf8();
    // The view does not own its bytes; `file` has to outlive the loop.
    for (auto _ : state)
        benchmark::DoNotOptimize(NoteMarkdown::parse(QByteArrayView(file), u"note.md", 0));
    state.SetBytesProcessed(qint64(state.iterations()) * file.size());
    state.SetComplexityN(file.size());
}

} // namespace

// Runs at 65536, 262144 and 1048576 bytes; Complexity() fits a growth curve through the lengths
// given to SetComplexityN.
BENCHMARK(BM_Serialize)
    ->RangeMultiplier(4)
    ->Range(1 << 16, 1 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BM_RewriteAfterAKey)->Arg(1 << 20)->Arg(1 << 22)->Unit(benchmark::kMillisecond);
// With manual time, the reported time is what is set for each iteration, not the loop's own clock.
BENCHMARK(BM_CanonicalForm)->Arg(1 << 22)->Iterations(21)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse)->RangeMultiplier(4)->Range(1 << 16, 1 << 20)->Unit(benchmark::kMillisecond)->Complexity();
