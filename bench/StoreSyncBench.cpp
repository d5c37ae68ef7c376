// Reading the library folder back and backing it up, over 10,000 note files.
// Each figure has a twin that does only the file-system floor underneath
// it: listing and stat of the same files for the sync, `cp -r` of the same
// folders for the backup, timed in alternating rounds ("ratio" is the
// store's time over the floor's). The store works on its own thread, so
// wall-clock time counts.
#include "Twins.h"
#include "core/Store.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using namespace velto;

namespace {

constexpr int noteCount = 10'000;
constexpr int changedCount = 100;
constexpr int attachmentCount = 200;
constexpr qsizetype attachmentSize = 1 << 20; // 200 MB in all

QByteArray noteText(int index, int version)
{
    QByteArray text
        = "---\ncreated: 2024-01-01T00:00:00Z\nformat: 1\nmodified: 2024-02-01T00:00:00Z\n---\n# Note "
        + QByteArray::number(index) + "\n";
    for (int line = 0; line < 6; ++line)
        text += "A paragraph of an ordinary note, revision " + QByteArray::number(version)
            + ", with **some** words in it.\n";
    return text;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

// One library of 10,000 note files, imported and stamped once.
struct Library {
    QTemporaryDir tmp;
    QString root = tmp.filePath(QStringLiteral("Library"));
    QString notes = root + QStringLiteral("/Notes");
    QStringList paths;
    std::unique_ptr<Store> store;
    bool attachmentsMade = false;
    // Runs of a benchmark go on from the last one's version: writing one
    // already read again would change no file's bytes.
    int version = 0;

    Library()
    {
        QDir().mkpath(notes);
        for (int i = 0; i < noteCount; ++i) {
            paths.append(QStringLiteral("%1/note-%2.md").arg(notes).arg(i, 5, 10, QLatin1Char('0')));
            writeFile(paths.last(), noteText(i, 0));
        }
        store = std::make_unique<Store>(tmp.filePath(QStringLiteral("data/velto.sqlite")), root);
        store->syncFromFiles();
    }

    void makeAttachments()
    {
        if (attachmentsMade)
            return;
        std::mt19937 random(7);
        QByteArray bytes(attachmentSize, Qt::Uninitialized);
        for (int i = 0; i < attachmentCount; ++i) {
            for (char& byte : bytes)
                byte = char(random());
            const QString folder
                = QStringLiteral("%1/Attachments/note-%2").arg(root).arg(i * 50, 5, 10, QLatin1Char('0'));
            QDir().mkpath(folder);
            writeFile(folder + QStringLiteral("/photo-%1.jpg").arg(i), bytes);
        }
        attachmentsMade = true;
    }
};

Library& library()
{
    static Library lib;
    return lib;
}

// MARK: Sync

void BM_SyncHundredChanged_Store(benchmark::State& state)
{
    Library& lib = library();
    for (auto _ : state) {
        state.PauseTiming();
        const int version = ++lib.version;
        for (int i = 0; i < changedCount; ++i) {
            const int index = (version * changedCount + i) % noteCount;
            writeFile(lib.paths[index], noteText(index, version));
        }
        state.ResumeTiming();
        const SyncResult result = lib.store->syncFromFiles();
        if (result.changed.size() != changedCount)
            state.SkipWithError("not every change was read");
    }
}

// A sync client or a restore rewriting the whole library.
void BM_SyncEveryNoteChanged_Store(benchmark::State& state)
{
    Library& lib = library();
    for (auto _ : state) {
        state.PauseTiming();
        const int version = ++lib.version;
        for (int i = 0; i < noteCount; ++i)
            writeFile(lib.paths[i], noteText(i, version));
        state.ResumeTiming();
        const SyncResult result = lib.store->syncFromFiles();
        if (result.changed.size() != noteCount)
            state.SkipWithError("not every change was read");
    }
}

// What an unchanged sync cannot avoid: one stat of every file.
void BM_StatEveryFile(benchmark::State& state)
{
    Library& lib = library();
    std::vector<QByteArray> paths;
    for (const QString& path : lib.paths)
        paths.push_back(QFile::encodeName(path));
    for (auto _ : state) {
        double sum = 0;
        for (const QByteArray& path : paths) {
            struct stat info;
            if (::stat(path.constData(), &info) == 0)
                sum += double(info.st_mtim.tv_nsec);
        }
        benchmark::DoNotOptimize(sum);
    }
}

// The same with the folder listed first, as the sync must.
void listAndStatEveryFile(const QByteArray& folder)
{
    double sum = 0;
    DIR* dir = ::opendir(folder.constData());
    while (const dirent* entry = ::readdir(dir)) {
        struct stat info;
        if (::stat((folder + '/' + entry->d_name).constData(), &info) == 0)
            sum += double(info.st_mtim.tv_nsec);
    }
    ::closedir(dir);
    benchmark::DoNotOptimize(sum);
}

void BM_SyncUnchanged(benchmark::State& state)
{
    Library& lib = library();
    const QByteArray folder = QFile::encodeName(lib.notes);
    bool changed = false;
    bench::alternate(state, {"store", [&] { changed = changed || !lib.store->syncFromFiles().isEmpty(); }},
        {"liststat", [&] { listAndStatEveryFile(folder); }});
    if (changed)
        state.SkipWithError("the library changed");
}

// MARK: Saving while a sync reads large files

// The longest a save waits to be written while a sync reads 40 changed note
// files of 2 MB each (a cloud client bringing in long notes). Each round
// rewrites them, starts the sync on its own thread and saves one note over
// and over until the sync is done; the figure is the longest save's wait,
// next to the sync's own time.
void BM_SaveWhileSyncingLargeFiles(benchmark::State& state)
{
    QTemporaryDir tmp;
    const QString root = tmp.filePath(QStringLiteral("Library"));
    QDir().mkpath(root + QStringLiteral("/Notes"));
    Store store(tmp.filePath(QStringLiteral("data/velto.sqlite")), root);
    NoteMeta meta;
    meta.id = QStringLiteral("typed");
    meta.created = meta.modified = QDateTime::currentDateTimeUtc();
    store.insert(meta, RichDocument::empty());
    QByteArray paragraph;
    for (int word = 0; word < 12; ++word)
        paragraph += "words of a long note ";
    paragraph += '\n';
    int version = 0;
    std::vector<double> syncs;
    for (auto _ : state) {
        ++version;
        for (int i = 0; i < 40; ++i) {
            QByteArray text
                = "# Long note " + QByteArray::number(i) + " v" + QByteArray::number(version) + "\n";
            while (text.size() < (2 << 20))
                text += paragraph;
            writeFile(QStringLiteral("%1/Notes/long-%2.md").arg(root).arg(i), text);
        }
        const auto began = std::chrono::steady_clock::now();
        std::atomic<bool> done = false;
        std::thread sync([&] {
            store.syncFromFiles();
            done = true;
        });
        double longest = 0;
        for (int n = 0; !done; ++n) {
            const auto asked = std::chrono::steady_clock::now();
            store.save(meta.id,
                RichDocument({Paragraph(BlockKind::title, 0, false, {Run(QString::number(n))})}),
                QDateTime::currentDateTimeUtc());
            store.flush();
            longest = std::max(
                longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        sync.join();
        syncs.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count() * 1000);
        state.SetIterationTime(longest);
    }
    std::sort(syncs.begin(), syncs.end());
    state.counters["sync_ms"] = syncs[syncs.size() / 2];
}

// MARK: Backup

// Each run starts from an empty folder; removing the last one is not timed.
void BM_Backup(benchmark::State& state)
{
    Library& lib = library();
    lib.makeAttachments();
    const QString backups = lib.tmp.filePath(QStringLiteral("Backups"));
    const QString copy = lib.tmp.filePath(QStringLiteral("Copy"));
    const bench::Twin store {
        "store", [&] { lib.store->backup(backups, 7); }, [&] { QDir(backups).removeRecursively(); }};
    const bench::Twin command {"cp",
        [&] {
            QProcess::execute(QStringLiteral("cp"),
                {QStringLiteral("-r"), lib.root + QStringLiteral("/Notes"),
                    lib.root + QStringLiteral("/Attachments"), lib.root + QStringLiteral("/folders.json"),
                    copy});
        },
        [&] {
            QDir(copy).removeRecursively();
            QDir().mkpath(copy);
        }};
    bench::alternate(state, store, command);
    QDir(backups).removeRecursively();
    QDir(copy).removeRecursively();
}

} // namespace

// Twins report both sides' time per round.
BENCHMARK(BM_SyncUnchanged)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_SyncHundredChanged_Store)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SyncEveryNoteChanged_Store)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_StatEveryFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveWhileSyncingLargeFiles)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_Backup)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
