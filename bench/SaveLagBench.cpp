// Typing into a long note, as the note's pauses hand it to the store: a save
// every 0.85 s of a text one word longer than the last. The figure is how
// far the note's file falls behind: for each word, the time from its save
// to the first write of the file that holds it; the longest of them is what
// a kill at the worst moment loses. The store works on its own thread, so
// this is wall-clock time, read by watching the file's last word.
#include "BenchNotes.h"
#include "Spread.h"
#include "core/Store.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

using namespace velto;
using velto::bench::Spread;
using velto::bench::spread;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kInterval = 0.85;
// As long as the typing the lag was first seen in.
constexpr double kTypingSeconds = 60;
constexpr int kRounds = 3;
const QString kID = QStringLiteral("long");

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

RichDocument withWords(const RichDocument& base, int words)
{
    RichDocument doc = base;
    QString typed;
    for (int word = 1; word <= words; ++word)
        typed += QStringLiteral(" w") + QString::number(word);
    doc.paragraphs.append(
        Paragraph(BlockKind::body, 0, false, {velto::Run(QStringLiteral("typed") + typed)}));
    return doc;
}

// Watches the note's file and tells, for each word, when the file first held it.
class FileWatch {
public:
    FileWatch(QString path, int words, Clock::time_point start)
        : m_path(std::move(path))
        , m_written(std::size_t(words) + 1, -1)
        , m_start(start)
        , m_thread([this] { watch(); })
    {
    }
    ~FileWatch()
    {
        m_stop = true;
        m_thread.join();
    }

    // False when the file did not come to hold the word in time.
    bool waitFor(int word, double seconds)
    {
        const Clock::time_point until = Clock::now()
            + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        while (Clock::now() < until) {
            if (m_last.load() >= word)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    std::vector<double> written()
    {
        const std::lock_guard lock(m_lock);
        return m_written;
    }
    int writes() const { return m_writes.load(); }

private:
    void watch()
    {
        static const QRegularExpression lastWord(QStringLiteral("w(\\d+)\\s*$"));
        struct stat seen { };
        while (!m_stop) {
            struct stat now { };
            const QByteArray path = QFile::encodeName(m_path);
            if (::stat(path.constData(), &now) == 0
                && (now.st_ino != seen.st_ino || now.st_size != seen.st_size
                    || now.st_mtim.tv_nsec != seen.st_mtim.tv_nsec
                    || now.st_mtim.tv_sec != seen.st_mtim.tv_sec)) {
                seen = now;
                QFile file(m_path);
                if (file.open(QIODevice::ReadOnly)) {
                    file.seek(std::max<qint64>(0, file.size() - 256));
                    const QRegularExpressionMatch match = lastWord.match(QString::fromUtf8(file.readAll()));
                    const int word = match.hasMatch() ? match.captured(1).toInt() : 0;
                    const double at = secondsSince(m_start);
                    ++m_writes;
                    const std::lock_guard lock(m_lock);
                    for (int w = m_last.load() + 1; w <= word && w < int(m_written.size()); ++w)
                        m_written[std::size_t(w)] = at;
                    m_last = std::max(m_last.load(), word);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    QString m_path;
    std::mutex m_lock;
    std::vector<double> m_written;
    Clock::time_point m_start;
    std::atomic<int> m_last {0};
    std::atomic<int> m_writes {0};
    std::atomic<bool> m_stop {false};
    std::thread m_thread;
};

struct Round {
    double longestLag = 0;
    double lastLag = 0;
    double save = 0;
    int writes = 0;
};

Round typeInto(qsizetype units)
{
    QTemporaryDir tmp;
    const RichDocument note = bench::longNote(units);
    Store store(tmp.filePath(QStringLiteral("velto.sqlite")), tmp.filePath(QStringLiteral("Library")));
    NoteMeta meta;
    meta.id = kID;
    meta.created = meta.modified = QDateTime::currentDateTimeUtc();
    RichDocument saved = withWords(note, 0);
    store.insert(meta, saved);

    // One save on an idle queue: what each of them costs.
    Round round;
    const Clock::time_point before = Clock::now();
    store.save(kID, saved, QDateTime::currentDateTimeUtc(), saved);
    store.flush();
    round.save = secondsSince(before);

    const int words = int(kTypingSeconds / kInterval);
    const Clock::time_point start = Clock::now();
    FileWatch watch(*store.notesDirectory() + u'/' + kID + QStringLiteral(".md"), words, start);
    std::vector<double> typed(std::size_t(words) + 1, 0);
    for (int word = 1; word <= words; ++word) {
        std::this_thread::sleep_until(start
            + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(word * kInterval)));
        RichDocument doc = withWords(note, word);
        typed[std::size_t(word)] = secondsSince(start);
        store.save(kID, doc, QDateTime::currentDateTimeUtc(), saved);
        saved = std::move(doc);
    }
    if (!watch.waitFor(words, 600))
        std::fprintf(stderr, "the file never held the last word\n");
    const std::vector<double> written = watch.written();
    for (int word = 1; word <= words; ++word)
        round.longestLag = std::max(round.longestLag, written[std::size_t(word)] - typed[std::size_t(word)]);
    round.lastLag = written[std::size_t(words)] - typed[std::size_t(words)];
    round.writes = watch.writes();
    store.flush();
    return round;
}

void BM_FileLagWhileTyping(benchmark::State& state)
{
    std::vector<double> longest, last, saves, writes;
    for (auto _ : state) {
        const Round round = typeInto(state.range(0));
        longest.push_back(round.longestLag);
        last.push_back(round.lastLag);
        saves.push_back(round.save);
        writes.push_back(round.writes);
        state.SetIterationTime(round.longestLag);
    }
    const Spread lag = spread(longest), end = spread(last), save = spread(saves), wrote = spread(writes);
    state.counters["lag_s"] = lag.median;
    state.counters["lag_max_s"] = lag.high;
    state.counters["last_word_s"] = end.median;
    state.counters["save_s"] = save.median;
    state.counters["file_writes"] = wrote.median;
    std::printf("note of %lld characters, a word every %.2f s for %.0f s: the file at most %.2f s behind "
                "(range %.2f-%.2f), the last word written after %.2f s (range %.2f-%.2f); one save %.2f s "
                "(range %.2f-%.2f); %.0f file writes; %zu rounds\n",
        static_cast<long long>(state.range(0)), kInterval, kTypingSeconds, lag.median, lag.low, lag.high,
        end.median, end.low, end.high, save.median, save.low, save.high, wrote.median, longest.size());
}

} // namespace

BENCHMARK(BM_FileLagWhileTyping)
    ->Arg(16'000)
    ->Arg(1'000'000)
    ->Arg(5'000'000)
    ->Iterations(kRounds)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
