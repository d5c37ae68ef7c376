#include "Twins.h"
#include "platform/AttributedString.h"

#include <QColor>

#include <benchmark/benchmark.h>

#include <array>

using namespace velto;

namespace {

// Cheap, deterministic positions.
class Positions {
public:
    qsizetype below(qsizetype n)
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        return qsizetype(m_state % quint64(n));
    }

private:
    quint64 m_state = 0x9e3779b97f4a7c15ULL;
};

// Maps shaped like a note's: line keys on every unit, a few run keys on some.
std::array<Attributes, 6> palette()
{
    const Attributes line {
        {"velto.block", QStringLiteral("body")}, {"velto.indent", 0}, {"velto.checked", false}};
    std::array<Attributes, 6> maps;
    maps.fill(line);
    maps[1].insert(QStringLiteral("velto.bold"), true);
    maps[2].insert(QStringLiteral("velto.italic"), true);
    maps[3].insert(QStringLiteral("velto.color"), QStringLiteral("red"));
    maps[4].insert(QStringLiteral("velto.bold"), true);
    maps[4].insert(QStringLiteral("font"), QColor(Qt::blue));
    maps[5].insert(QStringLiteral("velto.block"), QStringLiteral("heading"));
    return maps;
}

// A text of `units` units in runs of 4 to 16 units, about one run per ten units.
AttributedString textWithRuns(qsizetype units)
{
    const auto maps = palette();
    Positions random;
    AttributedString s;
    std::size_t previous = 0;
    while (s.length() < units) {
        const qsizetype length = std::min<qsizetype>(4 + random.below(13), units - s.length());
        std::size_t next = std::size_t(random.below(qsizetype(maps.size())));
        if (next == previous)
            next = (next + 1) % maps.size();
        s.append(QString(length, u'a'), maps[next]);
        previous = next;
    }
    return s;
}

// Edits that grow the text start again from the original every so often, so
// that the size under test stays put; the copy is not timed.
constexpr int kRestoreEvery = 1000;

void BM_InsertCharacter(benchmark::State& state)
{
    const AttributedString original = textWithRuns(state.range(0));
    AttributedString s = original;
    Positions random;
    const QString letter(QStringLiteral("x"));
    int sinceRestore = 0;
    for (auto _ : state) {
        s.replace({random.below(s.length() + 1), 0}, letter);
        if (++sinceRestore == kRestoreEvery) {
            state.PauseTiming();
            s = original;
            sinceRestore = 0;
            state.ResumeTiming();
        }
    }
    state.counters["runs"] = double(original.runs().size());
}
BENCHMARK(BM_InsertCharacter)->Arg(10'000)->Arg(1'000'000);

// A letter with attributes of its own: splits a run and joins the pieces.
void BM_InsertStyledCharacter(benchmark::State& state)
{
    const AttributedString original = textWithRuns(state.range(0));
    AttributedString s = original;
    Positions random;
    const AttributedString letter(QStringLiteral("x"), {{"velto.highlight", QStringLiteral("yellow")}});
    int sinceRestore = 0;
    for (auto _ : state) {
        s.replace({random.below(s.length() + 1), 0}, letter);
        if (++sinceRestore == kRestoreEvery) {
            state.PauseTiming();
            s = original;
            sinceRestore = 0;
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_InsertStyledCharacter)->Arg(10'000)->Arg(1'000'000);

// Beside the same insertions into the bare characters, in alternating rounds
// of kRestoreEvery letters each, from the original text again (untimed).
void BM_InsertCharacterAgainstPlainString(benchmark::State& state)
{
    const AttributedString original = textWithRuns(state.range(0));
    const QString plainOriginal = original.string();
    AttributedString attributed;
    QString plain;
    const QString letter(QStringLiteral("x"));
    const bench::Twin withRuns {"attributed",
        [&] {
            Positions random;
            for (int i = 0; i < kRestoreEvery; ++i)
                attributed.replace({random.below(attributed.length() + 1), 0}, letter);
        },
        [&] { attributed = original; }};
    const bench::Twin bare {"plain",
        [&] {
            Positions random;
            for (int i = 0; i < kRestoreEvery; ++i)
                plain.insert(random.below(plain.size() + 1), u'x');
        },
        [&] {
            plain = plainOriginal;
            plain.detach();
        }};
    bench::alternate(state, withRuns, bare);
}
BENCHMARK(BM_InsertCharacterAgainstPlainString)
    ->Arg(10'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// Adds a key over a random range of up to 200 units and takes it off again:
// two edits per iteration, leaving the runs as they were.
void BM_AddAndRemoveAttribute(benchmark::State& state)
{
    AttributedString s = textWithRuns(state.range(0));
    Positions random;
    const QString key(QStringLiteral("velto.typeface"));
    const QVariant value(QStringLiteral("caveat"));
    for (auto _ : state) {
        const TextRange range {random.below(s.length()), 1 + random.below(200)};
        s.addAttribute(range, key, value);
        s.removeAttribute(range, key);
    }
}
BENCHMARK(BM_AddAndRemoveAttribute)->Arg(10'000)->Arg(1'000'000);

void BM_SetAttributes(benchmark::State& state)
{
    const AttributedString original = textWithRuns(state.range(0));
    const auto maps = palette();
    AttributedString s = original;
    Positions random;
    int sinceRestore = 0;
    for (auto _ : state) {
        const TextRange range {random.below(s.length()), 1 + random.below(200)};
        s.setAttributes(range, maps[std::size_t(random.below(qsizetype(maps.size())))]);
        if (++sinceRestore == kRestoreEvery) {
            state.PauseTiming();
            s = original;
            sinceRestore = 0;
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_SetAttributes)->Arg(10'000)->Arg(1'000'000);

void BM_RunLookup(benchmark::State& state)
{
    const AttributedString s = textWithRuns(state.range(0));
    Positions random;
    for (auto _ : state) {
        TextRange range;
        benchmark::DoNotOptimize(s.attributes(random.below(s.length()), &range));
        benchmark::DoNotOptimize(range);
    }
}
BENCHMARK(BM_RunLookup)->Arg(10'000)->Arg(1'000'000);

// The runs of one paragraph-sized stretch, as the styler and the capture walk them.
void BM_RunsOfRange(benchmark::State& state)
{
    const AttributedString s = textWithRuns(state.range(0));
    Positions random;
    for (auto _ : state)
        benchmark::DoNotOptimize(s.runs({random.below(s.length()), 100}));
}
BENCHMARK(BM_RunsOfRange)->Arg(10'000)->Arg(1'000'000);

} // namespace
