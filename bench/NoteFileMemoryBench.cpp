// A note file that begins as Velto's own (front matter and all), written
// elsewhere into the library folder, taken in by a sync: the peak resident
// memory of the child that syncs it, against one that reads its bytes only,
// for bodies whose paragraphs and styled runs cost far more than their bytes:
// prose, code spans, list items, brackets. Each must be taken within ten
// times its size or left unread (the size limit's message). Each round
// runs in a child process of its own (see MemoryChildren.h).
//   velto_bench_note_file_memory [--mib=20,63.9] [--shapes=prose,codespans,list,brackets]
//                                [benchmark flags]

#include "ChildRounds.h"
#include "MemoryChildren.h"

#include "core/NoteMarkdown.h"
#include "core/Store.h"

#include <QDir>
#include <QTemporaryDir>

using namespace velto;
using namespace velto::bench;
using namespace Qt::StringLiterals;

namespace {

const QString kNoteID = u"7E4A1C2B-6F3D-4B8A-9C1E-2D5F8A3B6C4E"_s;
constexpr double kBar = 10;

struct Shape {
    const char* name;
    QByteArray unit;
};

const Shape kShapes[] = {
    {"prose", "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut "
              "labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud exercitation.\n\n"},
    {"codespans", "`a` b `c d`` e a `` b `` a ` "},
    {"list", "- a\n"},
    {"brackets", "["},
};

// Taken: 1; left unread as too large: 2; anything else: 0.
int child(const QString& data)
{
    Store store(Store::defaultPath(data), Store::defaultLibraryRoot(data));
    const SyncResult result = store.syncFromFiles();
    const int outcome = result.changed.contains(kNoteID) ? 1 : !result.tooLarge.isEmpty() ? 2 : 0;
    std::printf("%ld %d\n", statusKiB("VmHWM:"), outcome);
    return 0;
}

int readOnly(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 3;
    const QByteArray bytes = file.readAll();
    std::printf("%ld %lld\n", statusKiB("VmHWM:"), qint64(bytes.size()));
    return 0;
}

// A library whose one note file holds `bytes` of the shape after its front matter.
bool makeLibrary(const QString& data, const Shape& shape, qint64 bytes)
{
    {
        Store store(Store::defaultPath(data), Store::defaultLibraryRoot(data));
    }
    const NoteFile head(kNoteID, std::nullopt, false, 1'700'000'000, 1'700'000'000, std::nullopt, std::nullopt,
        RichDocument::empty());
    QByteArray file = NoteMarkdown::serialize(head, {}).toUtf8();
    file += repeated(shape.unit, bytes - file.size());
    QFile out(Store::defaultLibraryRoot(data) + u"/Notes/"_s + kNoteID + u".md"_s);
    return QDir().mkpath(Store::defaultLibraryRoot(data) + u"/Notes"_s) && out.open(QIODevice::WriteOnly)
        && out.write(file) == file.size();
}

void BM_NoteFile(benchmark::State& state, const Shape& shape, qint64 bytes)
{
    const QTemporaryDir folder;
    const QString data = folder.filePath(u"data"_s);
    if (!makeLibrary(data, shape, bytes)) {
        state.SkipWithError("the library could not be written");
        return;
    }
    const QString path = Store::defaultLibraryRoot(data) + u"/Notes/"_s + kNoteID + u".md"_s;
    QList<double> peaks;
    QList<double> reads;
    int outcome = 0;
    bool syncFirst = true;
    for (auto _ : state) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool sync = (turn == 0) == syncFirst;
            // Each sync starts from the library as it was made.
            QDir(data).removeRecursively();
            if (!makeLibrary(data, shape, bytes)) {
                state.SkipWithError("the library could not be written");
                return;
            }
            const QList<long> figures = runChild(sync ? QStringList {u"sync"_s, data} : QStringList {u"read"_s, path});
            if (figures.size() != 2) {
                state.SkipWithError("a child failed");
                return;
            }
            (sync ? peaks : reads) << double(figures[0]) / 1024;
            if (sync)
                outcome = int(figures[1]);
        }
        syncFirst = !syncFirst;
    }
    const double mib = double(bytes) / (1 << 20);
    const double peak = median(peaks);
    state.counters["peak_MB"] = peak;
    state.counters["times_size"] = peak / mib;
    std::fprintf(stderr, "%s, %.1f MB: sync peak %s, %.1fx the file (bar %.0fx), %s; reading the bytes only: %s\n",
        shape.name, mib, qPrintable(summary(peaks)), peak / mib, kBar,
        outcome == 1 ? "taken" : outcome == 2 ? "left unread as too large" : "neither taken nor refused",
        qPrintable(summary(reads)));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0) {
        return std::strcmp(argv[2], "sync") == 0 ? child(QString::fromLocal8Bit(argv[3]))
                                                 : readOnly(QString::fromLocal8Bit(argv[3]));
    }
    std::vector<char*> rest;
    const int rounds = takeRounds(argc, argv, rest);
    QList<double> sizes {20, 63.9};
    QStringList shapes;
    std::vector<char*> others;
    for (char* arg : rest) {
        const QByteArray text(arg);
        if (text.startsWith("--mib=")) {
            sizes.clear();
            for (const QByteArray& size : text.mid(6).split(','))
                sizes.append(size.toDouble());
        } else if (text.startsWith("--shapes=")) {
            shapes = QString::fromLocal8Bit(text.mid(9)).split(u',');
        } else {
            others.push_back(arg);
        }
    }
    int count = int(others.size());
    QCoreApplication app(count, others.data());
    for (const Shape& shape : kShapes) {
        if (!shapes.isEmpty() && !shapes.contains(QString::fromLatin1(shape.name)))
            continue;
        for (const double mib : sizes) {
            const qint64 bytes = qint64(mib * (1 << 20));
            const std::string title = std::string("NoteFileMemory/") + shape.name + "/" + QByteArray::number(mib).toStdString();
            benchmark::RegisterBenchmark(title.c_str(),
                [&shape, bytes](benchmark::State& state) { BM_NoteFile(state, shape, bytes); })
                ->Iterations(rounds)
                ->Unit(benchmark::kSecond)
                ->UseRealTime();
        }
    }
    return runRegistered(count, others.data());
}
