#include "core/Attachments.h"
#include "core/DocumentJson.h"
#include "core/NoteMarkdown.h"
#include "core/Store.h"
#include "core/StoreFiles.h"
#include "platform/FileIO.h"
#include "platform/JsonWriter.h"
#include "platform/Logging.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>
#include <utility>


namespace velto {

namespace {

// The note file's new bytes, carrying over the front-matter fields of the
// current file that this version does not know. None when the current file
// is of a newer format: it is never overwritten.
std::optional<QByteArray> noteFileBytes(const NoteFile& note, const std::optional<QByteArray>& current)
{
    NoteMarkdown::Fields extra;
    if (current) {
        const QString text = NoteMarkdown::text(*current);
        if (NoteMarkdown::formatVersion(text) > NoteMarkdown::format)
            return std::nullopt;
        extra = NoteMarkdown::unknownFields(text);
    }
    return NoteMarkdown::serialize(note, extra).toUtf8();
}

const QString foldersPending = QStringLiteral("/folders.json");

void logWriteFailure(const QString& path, const QString& reason)
{
    qCWarning(lcMirror, "Velto: could not write %s: %s", qUtf8Printable(path), qUtf8Printable(reason));
}

} // namespace

std::optional<QString> Store::notesDirectory() const
{
    const std::optional<QString> root = libraryRoot();
    if (!root)
        return std::nullopt;
    return *root + QStringLiteral("/Notes");
}

// Ids come from other devices and other programs too, so one that could
// name a parent or the whole folder never becomes part of a path.
std::optional<QString> Store::attachmentsDirectory(const QString& id) const
{
    const std::optional<QString> root = libraryRoot();
    if (!root || !AttachmentFiles::isSafe(id))
        return std::nullopt;
    return *root + QStringLiteral("/Attachments/") + id;
}

// Another program may spell the extension otherwise ("X.MD"). The sync reads
// that file as the note, so writes go back to it too, never to a new "X.md"
// beside it; when several spellings are there, the one the sync reads.
std::optional<QString> Store::notePath(const QString& id) const
{
    const std::optional<QString> notes = notesDirectory();
    const std::optional<QString> name = NoteMarkdown::fileName(id);
    if (!notes || !name)
        return std::nullopt;
    const QString own = *notes + u'/' + *name;
    if (StoreFiles::exists(QFile::encodeName(own)))
        return own;
    for (const char* extension : {"MD", "Md", "mD"}) {
        const QString other = *notes + u'/' + id + u'.' + QLatin1StringView(extension);
        const QByteArray encoded = QFile::encodeName(other);
        if (StoreFiles::exists(encoded) && !StoreFiles::isDirectory(encoded))
            return other;
    }
    return own;
}

void Store::exportNote(const QString& id, const RichDocument* stored)
{
    const std::optional<QString> path = notePath(id);
    if (!path)
        return;
    std::optional<NoteFile> note;
    bool damaged = false;
    const auto readRow = [&](const Sqlite::Statement& row, const std::optional<RichDocument>& doc) {
        note.emplace(id, row.isNull(0) ? std::nullopt : std::optional(row.text(0)), row.int64(1) != 0, row.real(2),
            row.real(3), row.isNull(4) ? std::nullopt : std::optional(row.real(4)),
            row.isNull(5) ? std::nullopt : std::optional(row.real(5)), doc.value_or(RichDocument::empty()));
    };
    // A save hands over what its body reads as: the row's body is decoded
    // only for the changes that do not touch the text.
    if (stored) {
        run("SELECT folder, pinned, created, modified, deleted, ordering FROM notes WHERE id=?", {id},
            [&](const Sqlite::Statement& row) { readRow(row, *stored); });
    } else {
        run("SELECT folder, pinned, created, modified, deleted, ordering, body FROM notes WHERE id=?", {id},
            [&](const Sqlite::Statement& row) {
                const std::optional<RichDocument> doc = DocumentJson::read(row.blob(6), &damaged);
                damaged = damaged || !doc;
                readRow(row, doc);
            });
    }
    if (!note)
        return;
    bool leaveAlone = false;
    const std::optional<QByteArray> current = currentFile(id, *path, leaveAlone);
    if (leaveAlone)
        return;
    // The file may hold what the damaged row lost; it is not written over.
    if (damaged && current) {
        logWriteFailure(*path, QStringLiteral("the stored note is damaged"));
        fail(StoreFailure::Kind::document, *path, QStringLiteral("the stored note is damaged"));
        return;
    }
    const std::optional<QByteArray> bytes = noteFileBytes(*note, current);
    if (!bytes)
        return;
    // Another program changed the file since we last wrote or read it (the
    // sync has not come round to it yet): its version becomes a note of its
    // own before ours goes over it.
    if (current && *current != *bytes && changedOutside(id, *current)) {
        const std::optional<NoteFile> outside
            = NoteMarkdown::parse(*current, QFileInfo(*path).fileName(), QDateTime::currentSecsSinceEpoch());
        if (outside && outside->doc != note->doc && !keepOutsideVersion(id, outside->doc, outside->folder)) {
            // The row stays marked as not yet written, and the file as it is, until it can be kept.
            logWriteFailure(*path, QStringLiteral("another program's version could not be kept"));
            m_retryPending = true;
            return;
        }
    }
    FileIO::Failure failure;
    if (!FileIO::makeFolders(*notesDirectory(), &failure) || !FileIO::writeAtomically(*path, *bytes, &failure)) {
        // Still pending, so the next sync or save writes it again.
        logWriteFailure(*path, failure.message);
        failFile(*path, failure.code, failure.message);
        m_retryPending = true;
        return;
    }
    noteFileWritten(id);
    if (const std::optional<double> time = mtime(*path)) {
        recordFile(id, *time, *bytes);
        run("DELETE FROM pending WHERE id=?", {id});
    }
    // Writes work again (room was made, the folder became writable): the
    // notes that failed before need not wait for a sync.
    if (std::exchange(m_retryPending, false))
        exportPendingUnchanged();
}

// The note file's bytes, none when there is none. A file far longer than
// any note we write, and not ours either, is another program's that no note
// could show: it is left alone until it is gone, and the row waits, marked
// as not yet written.
std::optional<QByteArray> Store::currentFile(const QString& id, const QString& path, bool& leaveAlone)
{
    const QByteArray encoded = QFile::encodeName(path);
    std::optional<StoreFiles::Contents> current
        = StoreFiles::readRegular(encoded, AT_FDCWD, maxNoteFileBytes);
    if (!current)
        return std::nullopt;
    if (!current->tooLarge)
        return std::move(current->bytes);
    std::optional<double> stamp;
    run("SELECT mtime FROM stamps WHERE id=?", {id},
        [&](const Sqlite::Statement& row) { stamp = row.real(0); });
    if (!stamp || std::abs(*stamp - current->modified) >= 0.001) {
        logWriteFailure(
            path, QStringLiteral("another program's file, too large to be a note, is left as it is"));
        leaveAlone = true;
        return std::nullopt;
    }
    current = StoreFiles::readRegular(encoded);
    return current ? std::optional(std::move(current->bytes)) : std::nullopt;
}

// Without a digest of what the store last wrote or read there is nothing to
// tell by; that file was read by the sync, which decided for the row.
bool Store::changedOutside(const QString& id, const QByteArray& current)
{
    QByteArray digest;
    run("SELECT digest FROM digests WHERE id=?", {id},
        [&](const Sqlite::Statement& row) { digest = row.blob(0); });
    return !digest.isEmpty() && digest != fileDigest(current);
}

void Store::removeFile(const QString& id)
{
    if (const std::optional<QString> path = notePath(id)) {
        QFile::remove(*path);
        noteFileWritten(id);
    }
    if (const std::optional<QString> folder = attachmentsDirectory(id))
        QDir(*folder).removeRecursively();
    run("DELETE FROM stamps WHERE id=?", {id});
    run("DELETE FROM digests WHERE id=?", {id});
    run("DELETE FROM pending WHERE id=?", {id});
    m_importedFromFile.remove(id);
}

void Store::recordFile(const QString& id, double modified, const QByteArray& bytes)
{
    recordStamp(id, modified);
    recordDigest(id, fileDigest(bytes));
}

void Store::recordStamp(const QString& id, double modified)
{
    run("INSERT INTO stamps(id, mtime) VALUES (?, ?) ON CONFLICT(id) DO UPDATE SET mtime=excluded.mtime",
        {id, modified});
}

void Store::recordDigest(const QString& id, const QByteArray& digest)
{
    run("INSERT INTO digests(id, digest) VALUES (?, ?) ON CONFLICT(id) DO UPDATE SET digest=excluded.digest",
        {id, digest});
}

QByteArray Store::fileDigest(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

QByteArray Store::encodeFolders(const QList<Folder>& folders)
{
    JsonWriter out(false);
    out.beginArray();
    for (const Folder& folder : folders) {
        out.beginObject();
        out.key(QLatin1StringView("created"));
        out.value(folder.created.toUTC().toString(Qt::ISODate));
        out.key(QLatin1StringView("id"));
        out.value(folder.id);
        out.key(QLatin1StringView("name"));
        out.value(folder.name);
        out.key(QLatin1StringView("sort"));
        out.value(folder.sort);
        out.endObject();
    }
    out.endArray();
    return out.take();
}

void Store::exportFolders()
{
    const std::optional<QString> root = libraryRoot();
    if (!root)
        return;
    const QByteArray json = encodeFolders(readFolders());
    FileIO::makeFolders(*root);
    const QString path = *root + QStringLiteral("/folders.json");
    FileIO::Failure failure;
    if (!FileIO::writeAtomically(path, json, &failure)) {
        failFile(path, failure.code, failure.message);
        m_retryPending = true;
        return;
    }
    if (const std::optional<double> time = mtime(path)) {
        setKv(QStringLiteral("foldersMtime"), stampText(*time));
        run("DELETE FROM pending WHERE id=?", {foldersPending});
    }
    if (std::exchange(m_retryPending, false))
        exportPendingUnchanged();
}

// Read afresh from the file system every time, to the nanosecond, so a
// change made within the same second still shows.
std::optional<double> Store::mtime(const QString& path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) / 1e9;
}

std::optional<QString> Store::kv(const QString& key)
{
    std::optional<QString> value;
    run("SELECT value FROM kv WHERE key=?", {key},
        [&](const Sqlite::Statement& row) { value = row.text(0); });
    return value;
}

void Store::setKv(const QString& key, const QString& value)
{
    run("INSERT INTO kv(key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value=excluded.value",
        {key, value});
}

// The sync renders the file's time the same way before comparing, so the
// text must be exact: the shortest digits that read back as the same double.
QString Store::stampText(double seconds)
{
    QString text = QString::number(seconds, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(u'.'))
        text += QStringLiteral(".0");
    return text;
}

} // namespace velto
