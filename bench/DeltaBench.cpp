#include "core/Delta.h"
#include "platform/TextStorage.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

using namespace velto;

namespace {

const AttrMap styles[] = {
    {{"b", AttrValue::boolean(true)}},
    {{"i", AttrValue::boolean(true)}, {"f", AttrValue::string("blue")}},
    {{"k", AttrValue::string("heading")}, {"n", AttrValue::integer(1)}},
    {{"b", AttrValue::null()}, {"w", AttrValue::real(0.5)}},
};

struct Change {
    Delta delta;
    qint64 targetLength;
};

// About `ops` operations of typing, deleting and restyling spread over a text long enough to hold them.
Change randomChange(std::mt19937& rng, qint64 baseLength, int ops)
{
    auto below = [&rng](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    auto style = [&]() -> std::optional<AttrMap> {
        if (below(3) == 0)
            return std::nullopt;
        return styles[below(4)];
    };
    Delta delta;
    qint64 position = 0;
    qint64 target = 0;
    for (int i = 0; i < ops; ++i) {
        const qint64 left = baseLength - position;
        const int choice = left > 0 ? below(3) : 0;
        if (choice == 0) {
            const QString word = QString(1 + below(8), QChar(u'a' + below(26)));
            delta.insert(word, style());
            target += word.size();
        } else {
            const qint64 n = std::min<qint64>(left, 1 + below(choice == 1 ? 5 : 20));
            if (choice == 1) {
                delta.remove(n);
            } else {
                delta.retain(n, style());
                target += n;
            }
            position += n;
        }
    }
    return {delta, target + baseLength - position};
}

void BM_Compose(benchmark::State& state)
{
    const int ops = int(state.range(0));
    std::mt19937 rng(1);
    const qint64 base = qint64(ops) * 10;
    const Change first = randomChange(rng, base, ops);
    const Change second = randomChange(rng, first.targetLength, ops);
    for (auto _ : state)
        benchmark::DoNotOptimize(first.delta.compose(second.delta));
    state.SetItemsProcessed(state.iterations() * (first.delta.ops().size() + second.delta.ops().size()));
}
BENCHMARK(BM_Compose)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_Transform(benchmark::State& state)
{
    const int ops = int(state.range(0));
    std::mt19937 rng(2);
    const qint64 base = qint64(ops) * 10;
    const Delta a = randomChange(rng, base, ops).delta;
    const Delta b = randomChange(rng, base, ops).delta;
    const bool priority = state.range(1) != 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(a.transform(b, priority));
    state.SetItemsProcessed(state.iterations() * (a.ops().size() + b.ops().size()));
}
BENCHMARK(BM_Transform)->ArgsProduct({{1000, 100000}, {0, 1}})->Unit(benchmark::kMicrosecond);

} // namespace

// A 1,000-operation change of inserts, deletes and bold retains spread over a
// 100,000-unit text of many short runs.
void BM_ApplyToText(benchmark::State& state)
{
    std::mt19937 rng(5);
    velto::AttributedString text;
    const velto::Attributes body{{QStringLiteral("velto.block"), QStringLiteral("body")},
                                 {QStringLiteral("velto.indent"), qint64(0)},
                                 {QStringLiteral("velto.checked"), false}};
    velto::Attributes bold = body;
    bold.insert(QStringLiteral("velto.bold"), true);
    while (text.length() < 100'000)
        text.append(QStringLiteral("some words\n"), rng() % 2 ? bold : body);

    velto::Delta change;
    const qint64 step = text.length() / 1000;
    for (int i = 0; i < 333; ++i) {
        change.retain(step, velto::AttrMap{{QStringLiteral("b"), velto::AttrValue::boolean(true)}});
        change.insert(QStringLiteral("x"));
        change.remove(1);
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto storage = std::make_unique<velto::TextStorage>();
        storage->replaceCharacters({0, 0}, text);
        state.ResumeTiming();
        change.apply(*storage);
        state.PauseTiming();
        storage.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ApplyToText)->Unit(benchmark::kMicrosecond);
