#include "app/Views/Previews/NotePreview.h"

#include "platform/Crypto.h"
#include "platform/FileIO.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>

namespace velto {

using namespace Qt::StringLiterals;

namespace {

// Our own thumbnails, and what an interrupted atomic write of one leaves
// behind, in the shape earlier versions gave it too: no one else's file is
// named after a thumbnail's digest.
bool isThumbnailFile(const QString& name)
{
    static const QRegularExpression pattern(u"^\\.?[0-9a-f]{32}\\.png(\\.(?:velto-tmp-)?[A-Za-z0-9]{6})?$"_s);
    const bool temporary = name.startsWith(u'.');
    const QRegularExpressionMatch match = pattern.match(name);
    return match.hasMatch() && temporary == match.hasCaptured(1);
}

} // namespace

QString NotePreview::defaultFolder()
{
    if (qEnvironmentVariableIsSet("VELTO_DATA"))
        return QDir(qEnvironmentVariable("VELTO_DATA")).filePath(u"Previews"_s);
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
        .filePath(u"app.velto/Previews"_s);
}

QString NotePreview::diskName(const QString& diskKey)
{
    return QString::fromLatin1(Crypto::sha256(diskKey.toUtf8()).first(16).toHex()) + u".png"_s;
}

void NotePreview::readDisk(const QString& name, std::function<void(QImage)> done)
{
    const QString path = QDir(m_folder).filePath(name);
    m_disk.async([this, path, done = std::move(done), alive = m_lifetime.token()]() mutable {
        // Decoded here, so the main thread only draws it.
        QImageReader reader(path, "png");
        QImage image = reader.read();
        m_scheduler.post(alive, [done = std::move(done), image = std::move(image)] { done(image); });
    });
}

void NotePreview::diskHas(const QString& name, std::function<void(bool)> done)
{
    const QString path = QDir(m_folder).filePath(name);
    m_disk.async([this, path, done = std::move(done), alive = m_lifetime.token()]() mutable {
        const bool exists = QFileInfo(path).isFile();
        m_scheduler.post(alive, [done = std::move(done), exists] { done(exists); });
    });
}

void NotePreview::writeDisk(const QImage& image, const QString& name)
{
    const QString folder = m_folder;
    const bool first = !std::exchange(m_pruned, true);
    m_disk.async([folder, name, image, first] {
        if (first)
            prune(folder, QDateTime::currentDateTimeUtc());
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG"))
            return;
        // Through a temporary file: a crash mid-write must never leave a truncated picture to be shown later.
        if (FileIO::makeFolders(folder))
            FileIO::writeAtomically(QDir(folder).filePath(name), bytes);
    });
}

void NotePreview::prune(const QString& folder, const QDateTime& now)
{
    struct Kept {
        QString path;
        QDateTime date;
        qint64 size;
    };
    const QDir dir(folder);
    if (!dir.exists())
        return;
    const QDateTime cutoff = now.addSecs(-qint64(diskAge));
    std::vector<Kept> kept;
    qint64 total = 0;
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        // Only our own files: the folder may be shared with anything.
        if (entry.isSymLink() || !entry.isFile() || !isThumbnailFile(entry.fileName()))
            continue;
        const QDateTime date = entry.lastModified().toUTC();
        if (!date.isValid() || date < cutoff) {
            QFile::remove(entry.filePath());
            continue;
        }
        kept.push_back({entry.filePath(), date, entry.size()});
        total += entry.size();
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return a.date < b.date; });
    for (const Kept& file : kept) {
        if (total <= diskLimit)
            break;
        QFile::remove(file.path);
        total -= file.size;
    }
}

} // namespace velto
