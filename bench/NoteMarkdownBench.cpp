/*
 * Times NoteMarkdown::document over single large bodies: a mixed note, plain prose, and texts
 * built to strain one part of the reader each. Each benchmark builds its body first and hands it
 * to run, which reads it again and again and counts only the reading as measured time. The
 * straining inputs take their size from the benchmark argument, so one builder serves both sizes.
 */
#include "core/NoteMarkdown.h"

#include <benchmark/benchmark.h>

#include <random>

using namespace velto;

namespace {

constexpr qsizetype kSize = 1'000'000;

// Makes one copy more than the whole quotient, then cuts to the exact size. A piece of 4 units for
// 250,000 gives 62,501 copies, 250,004 units, cut by 4. The piece must not be empty, since its
// size is the divisor.
QString repeatedTo(const QString& piece, qsizetype size = kSize)
{
    return piece.repeated(size / piece.size() + 1).first(size);
}

// About 1 MB of a typical note body: headings, lists, quotes, styled prose,
// links, code, tags, a fenced block and media lines.
QString mixedBody()
{
    const QStringList lines = {
        "# Trip plan",
        "Bring *two* maps and **one** compass, see [the guide](https://example.com/guide(2)) first.",
        "- [x] Book the ~~train~~ ==bus== <u>today</u>",
        "  1. Passport, `id card` & visa &amp; copies",
        "> Rien ne sert de courir; il faut partir \u00E0 point.",
        "<span f=\"red\" y=\"serif\">\u05E9\u05DC\u05D5\u05DD</span> \u0645\u0631\u062D\u0628\u0627 "
        "\U0001F600 <b>bold</b>",
        "![Photo](../Attachments/4F2A/photo%20one.jpg \"w=0.5 ar=1.5\")",
        "```",
        "let x = a * b; // not *emphasis*",
        "```",
        "",
        "Plain prose with snake_case, 2*3, a_b and <xy:auto-link> in it.",
    };
    // A fixed seed gives the same body on each run, so figures from two runs compare.
    std::mt19937 rng(3);
    QString body;
    while (body.size() < kSize)
        body += lines[qsizetype(rng() % lines.size())] + u'\n';
    return body;
}

void run(benchmark::State& state, const QString& body)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(NoteMarkdown::document(body));
    // Counts UTF-8 bytes, not QString units, so the Hebrew and Arabic lines weigh more than their
    // length. The conversion stays outside the timed loop.
    state.SetBytesProcessed(qint64(state.iterations()) * body.toUtf8().size());
}

void BM_MixedBody(benchmark::State& state)
{
    run(state, mixedBody());
}

void BM_PlainProse(benchmark::State& state)
{
    run(state, repeatedTo(QStringLiteral("The quick brown fox jumps over the lazy dog and keeps running. ")));
}

// One line each, of the inputs that make naive readers quadratic. Run at two
// sizes: equal throughput at both shows the reader stays linear.
void BM_NestedBrackets(benchmark::State& state)
{
    const qsizetype size = state.range(0);
    // At 1,000,000 this is 500,000 openers before 125,000 closers, so most openers stay unmatched.
    run(state, QString(size / 2, u'[') + repeatedTo(QStringLiteral("](x)"), size / 2));
}

void BM_UnclosedLinkTails(benchmark::State& state)
{
    run(state, repeatedTo(QStringLiteral("[a]("), state.range(0)));
}

void BM_EmphasisMarkers(benchmark::State& state)
{
    const qsizetype half = state.range(0) / 2;
    run(state,
        repeatedTo(QStringLiteral("*a **b _c "), half) + repeatedTo(QStringLiteral("d* e** f_ "), half));
}

void BM_OneOpenerManyClosers(benchmark::State& state)
{
    const qsizetype size = state.range(0);
    // At 1,000,000 one run of 250,000 asterisks meets 250,000 separate closers.
    run(state, QString(size / 4, u'*') + repeatedTo(QStringLiteral("a* "), size - size / 4));
}

void BM_CodeSpanRuns(benchmark::State& state)
{
    QString body;
    // Run lengths climb from 1 to 700, then start over, and the x keeps neighbouring runs from
    // merging. One climb takes 246,050 units, so at 250,000 few runs have another of equal length
    // to close them.
    for (int n = 1; body.size() < state.range(0); n = n % 700 + 1)
        body += QString(n, u'`') + u'x';
    run(state, body);
}

void BM_TagsAndHighlights(benchmark::State& state)
{
    const qsizetype half = state.range(0) / 2;
    run(state, repeatedTo(QStringLiteral("<b>==x "), half) + repeatedTo(QStringLiteral("y== </i>"), half));
}

} // namespace

BENCHMARK(BM_MixedBody)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainProse)->Unit(benchmark::kMillisecond);
// The second size is four times the first: linear reading takes about 4 times as long, quadratic
// about 16.
BENCHMARK(BM_NestedBrackets)->Arg(kSize / 4)->Arg(kSize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnclosedLinkTails)->Arg(kSize / 4)->Arg(kSize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmphasisMarkers)->Arg(kSize / 4)->Arg(kSize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneOpenerManyClosers)->Arg(kSize / 4)->Arg(kSize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CodeSpanRuns)->Arg(kSize / 4)->Arg(kSize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TagsAndHighlights)->Arg(kSize / 4)->Arg(kSize)->Unit(benchmark::kMillisecond);
