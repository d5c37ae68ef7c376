// Compose, transform and applying a change. Compose/Reference times our
// compose against the reference OT library's on the same two changes, the two
// taking turns round by round; the library is not part of the build: name its
// package folder (the one holding package.json) in VELTO_DELTA_REFERENCE, and
// the machine's node runs it.
//   VELTO_DELTA_REFERENCE=PATH velto_bench_delta [benchmark flags]

#include "Twins.h"
#include "core/Delta.h"
#include "platform/TextStorage.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>

using namespace velto;
using namespace Qt::StringLiterals;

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

// About `ops` operations of typing, deleting and restyling spread over a text
// long enough to hold them. With `typedOnly`, inserted text carries no null,
// as text typed into a note never does.
Change randomChange(std::mt19937& rng, qint64 baseLength, int ops, bool typedOnly = false)
{
    auto below = [&rng](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    auto style = [&](bool inserted = false) -> std::optional<AttrMap> {
        if (below(3) == 0)
            return std::nullopt;
        return styles[below(inserted && typedOnly ? 3 : 4)];
    };
    Delta delta;
    qint64 position = 0;
    qint64 target = 0;
    for (int i = 0; i < ops; ++i) {
        const qint64 left = baseLength - position;
        const int choice = left > 0 ? below(3) : 0;
        if (choice == 0) {
            const QString word = QString(1 + below(8), QChar(u'a' + below(26)));
            delta.insert(word, style(true));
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

// A note's text as one change of inserts, as a welcome or the editor's whole
// text gives it: runs of words, some bold, italic, linked or coloured, and
// each line's end carrying its block, cut to exactly `ops` operations.
Delta noteDocument(std::mt19937& rng, int ops)
{
    auto below = [&rng](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    const AttrMap runStyles[] = {
        {{"b", AttrValue::boolean(true)}},
        {{"i", AttrValue::boolean(true)}},
        {{"b", AttrValue::boolean(true)}, {"i", AttrValue::boolean(true)}},
        {{"l", AttrValue::string("https://example.com/page")}},
        {{"f", AttrValue::string("blue")}},
    };
    const AttrMap blockStyles[] = {
        {{"k", AttrValue::string("heading")}},
        {{"k", AttrValue::string("bullet")}},
        {{"k", AttrValue::string("bullet")}, {"n", AttrValue::integer(1)}},
        {{"k", AttrValue::string("check")}, {"c", AttrValue::boolean(true)}},
    };
    Delta doc;
    while (doc.ops().size() < ops) {
        for (int run = below(4); run >= 0; --run) {
            QString words;
            for (int i = 3 + below(30); i > 0; --i)
                words += i % 6 == 0 ? QChar(u' ') : QChar(u'a' + below(26));
            doc.insert(words, below(2) == 0 ? std::nullopt : std::optional(runStyles[below(5)]));
        }
        doc.insert(u"\n"_s, below(3) == 0 ? std::optional(blockStyles[below(4)]) : std::nullopt);
    }
    return Delta::raw(doc.ops().mid(0, ops));
}

qint64 targetLength(const Delta& delta)
{
    qint64 length = 0;
    for (const DeltaOp& op : delta.ops())
        length += op.isInsert() ? op.length() : 0;
    return length;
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

// MARK: Against the reference library

QString g_reference = qEnvironmentVariable("VELTO_DELTA_REFERENCE");

// The reference's own form of a change.
QJsonArray referenceOps(const Delta& delta)
{
    QJsonArray ops;
    for (const DeltaOp& op : delta.ops()) {
        QJsonObject object;
        if (op.isInsert())
            object.insert(u"insert"_s, op.text());
        else if (op.isRemove())
            object.insert(u"delete"_s, op.count());
        else
            object.insert(u"retain"_s, op.count());
        if (op.attrs()) {
            QJsonObject attrs;
            for (auto it = op.attrs()->cbegin(); it != op.attrs()->cend(); ++it) {
                const AttrValue& v = it.value();
                switch (v.kind()) {
                case AttrValue::Kind::string:
                    attrs.insert(it.key(), *v.stringValue());
                    break;
                case AttrValue::Kind::integer:
                    attrs.insert(it.key(), *v.intValue());
                    break;
                case AttrValue::Kind::real:
                    attrs.insert(it.key(), *v.doubleValue());
                    break;
                case AttrValue::Kind::boolean:
                    attrs.insert(it.key(), *v.boolValue());
                    break;
                case AttrValue::Kind::null:
                    attrs.insert(it.key(), QJsonValue::Null);
                    break;
                }
            }
            object.insert(u"attributes"_s, attrs);
        }
        ops.append(object);
    }
    return ops;
}

// Reads the two changes once, then for each line "N" composes them N times
// and answers with the nanoseconds per compose and the result's length in operations.
const char* const kReferenceDriver = R"(
const Delta = require(process.argv[2]);
const [a, b] = JSON.parse(require('fs').readFileSync(process.argv[3], 'utf8')).map(ops => new Delta(ops));
let ops = 0;
require('readline').createInterface({input: process.stdin}).on('line', line => {
  const n = parseInt(line, 10);
  const start = process.hrtime.bigint();
  for (let i = 0; i < n; i++) ops = a.compose(b).ops.length;
  process.stdout.write(`${Number(process.hrtime.bigint() - start) / n} ${ops}\n`);
});
)";

class ReferenceProcess {
public:
    bool start(const Delta& first, const Delta& second)
    {
        const QString node = QStandardPaths::findExecutable(u"node"_s);
        if (node.isEmpty() || !m_folder.isValid())
            return false;
        QFile driver(m_folder.filePath(u"compose.js"_s));
        QFile changes(m_folder.filePath(u"changes.json"_s));
        if (!driver.open(QIODevice::WriteOnly) || !changes.open(QIODevice::WriteOnly))
            return false;
        driver.write(kReferenceDriver);
        changes.write(QJsonDocument(QJsonArray {referenceOps(first), referenceOps(second)}).toJson());
        driver.close();
        changes.close();
        m_process.start(node, {driver.fileName(), g_reference, changes.fileName()});
        return m_process.waitForStarted();
    }
    ~ReferenceProcess()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }
    // Nanoseconds per compose over n runs and the result's operation count.
    std::optional<std::pair<double, int>> run(int n)
    {
        m_process.write(QByteArray::number(n) + '\n');
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(60'000))
                return std::nullopt;
        }
        const QList<QByteArray> parts = m_process.readLine().trimmed().split(' ');
        if (parts.size() != 2)
            return std::nullopt;
        return std::pair(parts[0].toDouble(), parts[1].toInt());
    }

private:
    QTemporaryDir m_folder;
    QProcess m_process;
};

// Our compose and the reference's, alternating; the ratio is how many times
// faster ours is, round by round.
void BM_ComposeAgainstReference(benchmark::State& state)
{
    const int ops = int(state.range(0));
    const int kind = int(state.range(1));
    std::mt19937 rng(1);
    // Nulls in inserted text are where the two libraries' rules part.
    Change first
        = kind == 2 ? Change {noteDocument(rng, ops), 0} : randomChange(rng, qint64(ops) * 10, ops, true);
    if (kind == 2)
        first.targetLength = targetLength(first.delta);
    // Another change as long, or one letter typed halfway through the text,
    // as a guest's buffer of changes waiting to be sent meets its next edit;
    // or a note's whole text and a change of 1,000 operations on it, both
    // read as they come from a peer.
    Change second = kind == 0 ? randomChange(rng, first.targetLength, ops, true)
        : kind == 1
        ? Change {Delta().retain(first.targetLength / 2).insert(u"x"_s), first.targetLength + 1}
        : Change {Delta::raw(randomChange(rng, first.targetLength, 2000, true).delta.ops().mid(0, 1000)), 0};
    if (kind == 2) {
        first.delta = Delta::parse(first.delta.toJson());
        second.delta = Delta::parse(second.delta.toJson());
    }
    if (g_reference.isEmpty()) {
        state.SkipWithError("no reference library: set VELTO_DELTA_REFERENCE");
        return;
    }
    ReferenceProcess reference;
    if (!reference.start(first.delta, second.delta)) {
        state.SkipWithError("node did not start");
        return;
    }
    constexpr int kRuns = 200;
    const auto ours = [&] {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kRuns; ++i)
            benchmark::DoNotOptimize(first.delta.compose(second.delta));
        return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count()
            / kRuns;
    };
    // Warm both up, the reference's compiler above all.
    const auto warm = reference.run(kRuns * 5);
    ours();
    const int ourOps = int(first.delta.compose(second.delta).ops().size());
    if (!warm || warm->second != ourOps) {
        state.SkipWithError("the reference composed something else");
        return;
    }
    std::vector<double> ourTimes, theirTimes, ratios;
    bool oursLead = true;
    for (auto _ : state) {
        double a = 0;
        std::optional<std::pair<double, int>> b;
        if (oursLead) {
            a = ours();
            b = reference.run(kRuns);
        } else {
            b = reference.run(kRuns);
            a = ours();
        }
        oursLead = !oursLead;
        if (!b) {
            state.SkipWithError("the reference stopped answering");
            return;
        }
        ourTimes.push_back(a / 1e3);
        theirTimes.push_back(b->first / 1e3);
        ratios.push_back(b->first / a);
        state.SetIterationTime((a + b->first) * kRuns / 1e9);
    }
    const bench::Spread o = bench::spreadOf(ourTimes), t = bench::spreadOf(theirTimes),
                        r = bench::spreadOf(ratios);
    state.counters["velto_us"] = o.median;
    state.counters["reference_us"] = t.median;
    state.counters["faster"] = r.median;
    state.counters["faster_lo"] = r.low;
    state.counters["faster_hi"] = r.high;
    const char* const what[] = {"a change of %d operations and another as long",
        "a change of %d operations and a keystroke", "a note of %d operations and a change of 1,000"};
    char name[96];
    std::snprintf(name, sizeof name, what[kind], ops);
    std::fprintf(stderr,
        "Compose of %s: velto %.2f us (%.2f-%.2f), reference %.2f us (%.2f-%.2f), velto %.1fx "
        "faster (%.1f-%.1f), %zu rounds\n",
        name, o.median, o.low, o.high, t.median, t.low, t.high, r.median, r.low, r.high, ratios.size());
}
// The second argument: 0 for two long changes, 1 for a long change and a
// keystroke, 2 for a note's text and a long change.
BENCHMARK(BM_ComposeAgainstReference)
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({1438, 2})
    ->Iterations(21)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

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
    const velto::Attributes body {{QStringLiteral("velto.block"), QStringLiteral("body")},
        {QStringLiteral("velto.indent"), qint64(0)}, {QStringLiteral("velto.checked"), false}};
    velto::Attributes bold = body;
    bold.insert(QStringLiteral("velto.bold"), true);
    while (text.length() < 100'000)
        text.append(QStringLiteral("some words\n"), rng() % 2 ? bold : body);

    velto::Delta change;
    const qint64 step = text.length() / 1000;
    for (int i = 0; i < 333; ++i) {
        change.retain(step, velto::AttrMap {{QStringLiteral("b"), velto::AttrValue::boolean(true)}});
        change.insert(QStringLiteral("x"));
        change.remove(1);
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto storage = std::make_unique<velto::PlainTextStorage>();
        storage->replaceCharacters({0, 0}, text);
        state.ResumeTiming();
        change.apply(*storage);
        state.PauseTiming();
        storage.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ApplyToText)->Unit(benchmark::kMicrosecond);
