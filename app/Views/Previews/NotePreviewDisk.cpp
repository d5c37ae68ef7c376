/*
 * File work runs as jobs on one serial queue, so a read queued after a write finds that write
 * finished. Paths and values are copied into the jobs, and answers are posted to the scheduler
 * together with a token of this object's lifetime. The first write prunes the folder ahead of its
 * own file; later writes skip that. Names made from disk keys have the form that pruning
 * recognises as its own.
 */
#include "app/Views/Previews/NotePreviewDisk.h"

#include "app/Views/Previews/NotePreviewFile.h"
#include "platform/Crypto.h"
#include "platform/FileIO.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>

namespace velto {

using namespace Qt::StringLiterals;

namespace {

enum class Kind { none, current, earlier };

// Our own thumbnails, those of the earlier PNG format that nothing reads any
// more, and what an interrupted atomic write of either leaves behind.
Kind thumbnailKind(const QString& name)
{
    static const QRegularExpression pattern(u"^\\.?[0-9a-f]{32}\\.(thumb|png)(\\.(?:velto-tmp-)?[A-Za-z0-9]{6})?$"_s);
    const bool temporary = name.startsWith(u'.');
    const QRegularExpressionMatch match = pattern.match(name);
    // A leading dot and a temporary suffix must come together: with h for 32 hex digits,
    // .h.thumb.Ab12Cd counts as current, while h.thumb.Ab12Cd and .h.thumb are none.
    if (!match.hasMatch() || temporary != match.hasCaptured(2))
        return Kind::none;
    return match.captured(1) == "png"_L1 ? Kind::earlier : Kind::current;
}

// Larger than any thumbnail: a file this big is not read at all.
constexpr qint64 kLargestFile = 64 << 20;

} // namespace

NotePreviewDisk::NotePreviewDisk(Scheduler& scheduler, QString folder)
    : m_scheduler(scheduler)
    , m_folder(std::move(folder))
    , m_queue(u"app.velto.previews"_s)
{
}

void NotePreviewDisk::waitForIdle()
{
    // An empty job waits its turn behind the earlier ones; answers they posted may still be
    // pending in the scheduler.
    m_queue.sync([] {});
}

QString NotePreviewDisk::defaultFolder(const std::optional<QString>& dataFolder)
{
    if (dataFolder)
        return QDir(*dataFolder).filePath(u"Previews"_s);
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
        .filePath(u"app.velto/Previews"_s);
}

QString NotePreviewDisk::fileName(const QString& diskKey)
{
    // Sixteen bytes make 32 lowercase digits; another length or case would miss the pattern in
    // thumbnailKind and never be pruned.
    return QString::fromLatin1(Crypto::sha256(diskKey.toUtf8()).first(16).toHex()) + u".thumb"_s;
}

void NotePreviewDisk::read(const QString& name, QSize size, std::function<void(QImage)> done)
{
    const QString path = QDir(m_folder).filePath(name);
    m_queue.async([this, path, size, done = std::move(done), alive = m_lifetime.token()]() mutable {
        // Unpacked here, so the main thread only draws it.
        QImage image;
        QFile file(path);
        // A file that fails to open or is too large leaves the image null, and an answer is still
        // posted.
        if (file.open(QIODevice::ReadOnly) && file.size() <= kLargestFile)
            image = NotePreviewFile::decode(file.readAll(), size);
        m_scheduler.post(alive, [done = std::move(done), image = std::move(image)] { done(image); });
    });
}

void NotePreviewDisk::has(const QString& name, std::function<void(bool)> done)
{
    const QString path = QDir(m_folder).filePath(name);
    m_queue.async([this, path, done = std::move(done), alive = m_lifetime.token()]() mutable {
        const bool exists = QFileInfo(path).isFile();
        m_scheduler.post(alive, [done = std::move(done), exists] { done(exists); });
    });
}

void NotePreviewDisk::write(const QImage& image, const QString& name)
{
    const QString folder = m_folder;
    // Flipped on the calling thread before the job is queued, so the worker never touches the
    // flag.
    const bool first = !std::exchange(m_pruned, true);
    m_queue.async([folder, name, image, first] {
        if (first)
            prune(folder, QDateTime::currentDateTimeUtc());
        const QByteArray bytes = NotePreviewFile::encode(image);
        // An empty result means the picture could not be encoded; a file already under the name
        // stays.
        if (bytes.isEmpty())
            return;
        // Through a temporary file: a crash mid-write must never leave a truncated picture to be shown later.
        if (FileIO::makeFolders(folder))
            FileIO::writeAtomically(QDir(folder).filePath(name), bytes);
    });
}

void NotePreviewDisk::prune(const QString& folder, const QDateTime& now)
{
    struct Kept {
        QString path;
        QDateTime date;
        qint64 size;
    };
    const QDir dir(folder);
    if (!dir.exists())
        return;
    const QDateTime cutoff = now.addSecs(-qint64(age));
    std::vector<Kept> kept;
    qint64 total = 0;
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        // Only our own files: the folder may be shared with anything.
        const Kind kind = thumbnailKind(entry.fileName());
        if (entry.isSymLink() || !entry.isFile() || kind == Kind::none)
            continue;
        const QDateTime date = entry.lastModified().toUTC();
        // An invalid date counts as too old, since such a file could not be ordered below.
        if (kind == Kind::earlier || !date.isValid() || date < cutoff) {
            QFile::remove(entry.filePath());
            continue;
        }
        kept.push_back({entry.filePath(), date, entry.size()});
        total += entry.size();
    }
    // Oldest first: with files of 80, 70 and 90 MiB the total is 240, so removing the first leaves
    // 160 and the loop stops.
    std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return a.date < b.date; });
    for (const Kept& file : kept) {
        if (total <= limit)
            break;
        QFile::remove(file.path);
        total -= file.size;
    }
}

} // namespace velto
