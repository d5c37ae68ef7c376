#include "core/Attachments.h"
#include "core/DocumentJson.h"
#include "core/DocumentMerge.h"
#include "core/NoteMarkdown.h"
#include "core/Store.h"
#include "core/StoreFiles.h"
#include "platform/FileIO.h"
#include "platform/JsonWriter.h"
#include "platform/Logging.h"
#include "platform/Uuid.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include <fcntl.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <utility>


namespace velto {

namespace {

// The note file's new bytes, carrying over the front-matter fields of the
// current file that this version does not know. None when the current file
// is of a newer format: it is never overwritten.
std::optional<QByteArray> noteFileBytes(
    const NoteFile& note, const std::optional<QByteArray>& current, NoteMarkdown::WrittenLines& lines)
{
    NoteMarkdown::Fields extra;
    if (current) {
        const QString text = NoteMarkdown::text(*current);
        if (NoteMarkdown::formatVersion(text) > NoteMarkdown::format)
            return std::nullopt;
        extra = NoteMarkdown::unknownFields(text);
    }
    return NoteMarkdown::serialize(note, extra, &lines).toUtf8();
}

// Another note's file put in this one's place names that note in its front
// matter: it is no version of this one, and is kept apart, never merged.
bool namesAnotherNote(const QString& id, QByteArrayView bytes)
{
    const NoteMarkdown::FrontMatter front = NoteMarkdown::splitFrontMatter(NoteMarkdown::text(bytes));
    const QString declared = front.fields ? front.fields->value(QStringLiteral("id")).trimmed() : QString();
    return !declared.isEmpty() && declared != id;
}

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

class Store::NotesWriting {
public:
    explicit NotesWriting(Store& store)
        : m_store(store)
    {
        if (m_store.m_notesWriting++ == 0)
            m_store.m_notesLock.emplace(*m_store.notesDirectory(), FolderLock::Kind::exclusive);
    }
    ~NotesWriting()
    {
        if (--m_store.m_notesWriting == 0)
            m_store.m_notesLock.reset();
    }
    NotesWriting(const NotesWriting&) = delete;
    NotesWriting& operator=(const NotesWriting&) = delete;

private:
    Store& m_store;
};

void Store::exportNote(const QString& id, const RichDocument* stored, int rewrites)
{
    const std::optional<QString> path = notePath(id);
    if (!path)
        return;
    const NotesWriting writing(*this);
    // What another program wrote into a file of the note ours replaced is
    // in the row now: the file is written from the row.
    if (!lookAgainAt(id).isEmpty())
        stored = nullptr;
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
    const WriterHold writer = current ? heldByWriter(id, *path, *current) : WriterHold::none;
    if (writer == WriterHold::waiting) {
        m_retryPending = true;
        return;
    }
    // The file we last wrote went: deleted or renamed elsewhere. Writing it
    // again would undo that, or leave two notes where one was renamed; the
    // row waits, marked, for the sync to see where the note went.
    if (!current && hasStamp(id) && StoreFiles::isDirectory(QFile::encodeName(*notesDirectory()))
        && !StoreFiles::exists(QFile::encodeName(*path)))
        return;
    // The file may hold what the damaged row lost; it is not written over.
    if (damaged && current) {
        logWriteFailure(*path, QStringLiteral("the stored note is damaged"));
        fail(StoreFailure::Kind::document, *path, QStringLiteral("the stored note is damaged"));
        return;
    }
    if (!m_lastWritten || m_lastWritten->id != id)
        m_lastWritten.emplace(LastWritten {id, {}});
    NoteMarkdown::WrittenLines& lines = m_lastWritten->lines;
    std::optional<QByteArray> bytes = noteFileBytes(*note, current, lines);
    if (!bytes)
        return;
#ifdef __GLIBC__
    // Writing a long note's file reads its lines back, which takes a few
    // times the note for a moment: the allocator would keep that for itself,
    // the system gets it back.
    if (bytes->size() > (1 << 20))
        malloc_trim(0);
#endif
    // Another program or device changed the file since we last wrote or read
    // it (the sync has not come round to it yet): its version is merged into
    // ours, from the version it was made from. Where none is known, it
    // becomes a note of its own before ours goes over it. A file that holds
    // nothing is most likely one another program is writing in place, cut
    // to nothing and not written yet: merged, it would take every line out
    // of the note; ours goes over it, and what that program writes next
    // lands in the file ours replaced, which is looked at once ours is in.
    bool merged = false;
    const bool outsideChange = current && *current != *bytes && changedOutside(id, *current);
    // Another program's version that would take many times its size to read
    // is left as it is, as a file past the size limit is; the row waits.
    if (outsideChange && !NoteMarkdown::readsWithinBound(*current)) {
        logWriteFailure(*path, QStringLiteral("another program's file, too large to be a note, is left as it is"));
        return;
    }
    if (outsideChange) {
        const std::optional<NoteFile> outside
            = NoteMarkdown::parse(*current, QFileInfo(*path).fileName(), QDateTime::currentSecsSinceEpoch());
        if (outside && outside->doc != note->doc && (!outside->doc.isBlank() || outside->doc.hasObjects())) {
            std::optional<RichDocument> both;
            if (!namesAnotherNote(id, *current))
                both = mergedWithFile(id, note->doc, *outside);
            if (both) {
                merged = *both != note->doc;
                note->doc = std::move(*both);
                bytes = noteFileBytes(*note, current, lines);
            } else if (!keepOutsideVersion(id, outside->doc, outside->folder)) {
                // The row stays marked as not yet written, and the file as it is, until it can be kept.
                logWriteFailure(*path, QStringLiteral("another program's version could not be kept"));
                m_retryPending = true;
                return;
            }
        }
    }
    FileIO::Failure failure;
    double written = 0;
    bool undone = false;
    std::optional<RichDocument> rewrite;
    // Another program may save the file while ours is being written: what
    // ours replaced is looked at once it is in place.
    const auto replaced = [&](const QString& old) {
        undone = !keepReplaced(id, old, current, note->doc, *bytes, *path, rewrites < maxRewrites, rewrite);
    };
    const bool inPlace = writer != WriterHold::none;
    if (inPlace && !FileIO::writeInPlace(*path, *bytes, current->size(), &written, &failure)
        && failure.code == EAGAIN) {
        // It wrote on since it was read: the next look reads it again, and
        // what it wrote reaches the row first.
        m_retryPending = true;
        return;
    }
    if ((inPlace && failure.code != 0) || !FileIO::makeFolders(*notesDirectory(), &failure)
        || (!inPlace && !FileIO::writeReplacing(*path, *bytes, replaced, &written, &failure))) {
        // Still pending, so the next sync or save writes it again.
        logWriteFailure(*path, failure.message);
        failFile(*path, failure.code, failure.message);
        m_retryPending = true;
        return;
    }
    m_noteFileWrites.written(id);
    if (!undone) {
        recordFile(id, written, *bytes);
        m_bases.fileHolds(id, {note->doc, note->modified});
    }
    if (rewrite) {
        // A version landed while ours was written; the row holds both now,
        // and the file is written again, from that version or from ours.
        exportNote(id, &*rewrite, rewrites + 1);
        tellMerged(id);
        return;
    }
    if (undone)
        return;
    run("DELETE FROM pending WHERE id=?", {id});
    if (merged)
        tellMerged(id);
    // Writes work again (room was made, the folder became writable): the
    // notes that failed before need not wait for a sync.
    if (std::exchange(m_retryPending, false))
        exportPendingUnchanged();
}

// The note file's bytes, none when there is none. A file far longer than
// any note we write, and not ours either, is another program's that no note
// could show: it is left alone until it is gone, and the row waits, marked
// as not yet written. So is a link: what it points at may be anywhere, and
// is neither read nor written through it.
std::optional<QByteArray> Store::currentFile(const QString& id, const QString& path, bool& leaveAlone)
{
    const QByteArray encoded = QFile::encodeName(path);
    if (StoreFiles::isLink(encoded)) {
        logWriteFailure(path, QStringLiteral("a link, which is not followed, is left as it is"));
        leaveAlone = true;
        return std::nullopt;
    }
    std::optional<StoreFiles::Contents> current
        = StoreFiles::readRegular(encoded, AT_FDCWD, maxNoteFileBytes, StoreFiles::Links::refuse);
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
    current = StoreFiles::readRegular(encoded, AT_FDCWD, -1, StoreFiles::Links::refuse);
    return current ? std::optional(std::move(current->bytes)) : std::nullopt;
}

// Held open by a program writing something other than more of what was
// there, however long: the row stays pending, keeping the note, for the
// sync its closing brings, the next save, or the next look at held files.
Store::WriterHold Store::heldByWriter(const QString& id, const QString& path, const QByteArray& current)
{
    if (!StoreFiles::heldForWriting(QFile::encodeName(path))) {
        m_heldFiles.remove(id);
        return WriterHold::none;
    }
    if (lastKnownAs(id, current) || appendsToKnown(id, current)) {
        m_heldFiles.remove(id);
        return WriterHold::following;
    }
    m_heldFiles.insert(id);
    askForHeldLook();
    return WriterHold::waiting;
}

void Store::lookAtHeldFiles()
{
    m_queue.async([this] {
        m_heldLookAsked = false;
        for (const QString& id : std::exchange(m_heldFiles, {})) {
            if (isPending(id))
                exportNote(id);
        }
        lookAgainAtAll();
    });
}

void Store::askForHeldLook()
{
    if (m_heldLookAsked || (!m_replaced.isWatching() && m_heldFiles.isEmpty()) || !onFilesHeld)
        return;
    m_heldLookAsked = true;
    onFilesHeld(writerLook);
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

// `old` is the file our write just replaced. When it is not what we read
// before writing, another program saved the note meanwhile. With `merge`,
// its version is merged with ours into the row and goes back in place of
// ours at once (false: ours was not written), for the caller to write the
// merge out as `rewrite`; `wrote` is what ours holds. Otherwise, or when it is no version of this note, it is
// moved to a note file of its own at once, so even a crash now leaves it
// for the sync to find, and then stored as a note. A file of a newer format
// goes back in place of ours too. Otherwise it is held open a while: a
// program that opened it before ours took its place may still be writing
// into it (cp, a shell's ">"), and is looked at again; while one still holds
// it open for writing, what it holds is no version yet, and is taken in once
// that program lets go.
bool Store::keepReplaced(const QString& id, const QString& old, const std::optional<QByteArray>& expected,
    const RichDocument& written, const QByteArray& wrote, const QString& path, bool merge,
    std::optional<RichDocument>& rewrite)
{
    const int fd = ::open(QFile::encodeName(old).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && errno != ELOOP)
        return true;
    struct stat seen;
    if (fd < 0 || ::fstat(fd, &seen) != 0 || !S_ISREG(seen.st_mode)) {
        // A folder, a link or the like by the note's name goes back where it was; no note is written there.
        if (fd >= 0)
            ::close(fd);
        if (::renameat2(AT_FDCWD, QFile::encodeName(old).constData(), AT_FDCWD, QFile::encodeName(path).constData(),
                RENAME_EXCHANGE)
            == 0)
            m_noteFileWrites.written(id);
        fail(StoreFailure::Kind::io, path, QStringLiteral("not a file"));
        return false;
    }
    const std::optional<StoreFiles::Contents> file = StoreFiles::readOpen(fd, maxNoteFileBytes);
    const auto hold = [&](std::optional<QByteArray> known, bool watched) {
        for (const ReplacedFiles::LateVersion& late :
            m_replaced.hold(id, fd, seen, std::move(known), written, watched, maxNoteFileBytes))
            keepLateVersion(late, false);
        askForHeldLook();
        return true;
    };
    const bool noNews
        = !file || file->tooLarge || (expected && file->bytes == *expected) || lastKnownAs(id, file->bytes);
    // What we read before writing was merged into ours, or known. A program
    // that opened the file for writing in the moment before ours went in
    // writes on into it: it is watched, and taken in once it lets go.
    if (!noNews && StoreFiles::heldForWriting(fd))
        return hold(expected, true);
    if (noNews)
        return hold(file ? file->bytes : QByteArray(), false);
    const QString name = QFileInfo(path).fileName();
    // The row takes the other version before it goes back in place of ours,
    // so a crash or another program's write into the file then takes nothing
    // the row does not hold; it goes back at once after, so a reader (a sync
    // tool) never finds ours without it for longer than that. The merge, or
    // ours where it holds nothing, is written next.
    if (merge && expected && !namesAnotherNote(id, file->bytes)) {
        // Not a note: it goes back, and the row waits for the sync to say what it is.
        const std::optional<NoteFile> outside = NoteMarkdown::parse(file->bytes, name, file->modified);
        std::optional<RichDocument> both;
        if (outside) {
            const std::optional<NoteFile> read = NoteMarkdown::parse(*expected, name, file->modified);
            const std::optional<MergeBases::Version> base = likeliestBase(id, outside->doc,
                read ? std::optional(MergeBases::Version {read->doc, read->modified}) : std::nullopt);
            RichDocument merged = written;
            bool kept = true;
            // A version that holds nothing is not worth keeping.
            if (!outside->doc.isBlank() || outside->doc.hasObjects()) {
                if (base && !madeBefore(*outside, base->modified))
                    merged = DocumentMerge::merge(base->doc, written, outside->doc);
                else
                    kept = keepOutsideVersion(id, outside->doc, outside->folder);
            }
            // The row, ours, stays ahead of the file until the merge is in.
            if (kept && (merged == written || storeMerged(id, merged))) {
                recordDigest(id, fileDigest(file->bytes));
                m_bases.fileHolds(id, {outside->doc, outside->modified});
                both = std::move(merged);
            }
        }
        QString error;
        if (putBack(id, old, path, written, wrote, &error)) {
            ::close(fd);
            m_noteFileWrites.written(id);
            rewrite = std::move(both);
            return false;
        }
        logWriteFailure(path, error);
        // Ours stays; the row holds the other version, and the merge goes over ours.
        if (both) {
            ::close(fd);
            rewrite = std::move(both);
            return true;
        }
    }
    const std::optional<NoteFile> outside = NoteMarkdown::parse(file->bytes, name, file->modified);
    if (!outside) {
        ::close(fd);
        QString error;
        if (putBack(id, old, path, written, wrote, &error)) {
            m_noteFileWrites.written(id);
            return false;
        }
        logWriteFailure(path, error);
        return true;
    }
    if (outside->doc == written || (outside->doc.isBlank() && !outside->doc.hasObjects()))
        return hold(file->bytes, false);
    ::close(fd);
    const QString copy = Uuid::create();
    QString error;
    if (!FileIO::replace(old, *notesDirectory() + u'/' + *NoteMarkdown::fileName(copy), &error)) {
        logWriteFailure(path, error);
        return true;
    }
    if (!keepOutsideVersion(id, outside->doc, outside->folder, copy, std::pair(file->modified, file->bytes)))
        logWriteFailure(path, QStringLiteral("another program's version is left for the next sync to read"));
    return true;
}

// Another program's file, at `old`, goes back in place of ours. A program
// that opened the note's file after ours went in may have written into ours
// meanwhile (a read and a write in place): ours is exchanged out, not renamed
// over, and what it holds other than what we wrote is another version too,
// as are later writes into it.
bool Store::putBack(const QString& id, const QString& old, const QString& path, const RichDocument& written,
    const QByteArray& wrote, QString* error)
{
    const std::optional<bool> exchanged = FileIO::exchange(old, path, error);
    if (!exchanged)
        return false;
    if (!*exchanged)
        return true;
    const int fd = ::open(QFile::encodeName(old).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    struct stat seen;
    if (fd < 0)
        return true;
    std::optional<StoreFiles::Contents> ours;
    if (::fstat(fd, &seen) == 0 && S_ISREG(seen.st_mode))
        ours = StoreFiles::readOpen(fd, maxNoteFileBytes);
    if (!ours || ours->tooLarge) {
        ::close(fd);
        return true;
    }
    if (ours->bytes != wrote)
        keepLateVersion({id, *ours, written, wrote}, false);
    for (const ReplacedFiles::LateVersion& late :
        m_replaced.hold(id, fd, seen, std::move(ours->bytes), written, false, maxNoteFileBytes))
        keepLateVersion(late, false);
    return true;
}

// What was written into a replaced file after we looked at it is another
// program's version too. It was made from what the file held then, or from
// an earlier version of ours; a program that cut the file before writing (a
// shell's ">") made its text from nothing, and whatever the row holds stays.
bool Store::keepLateVersion(const ReplacedFiles::LateVersion& late, bool merge)
{
    if (!rowExists(late.id))
        return false;
    const QString name = NoteMarkdown::fileName(late.id).value_or(QString());
    const std::optional<NoteFile> outside = NoteMarkdown::parse(late.file.bytes, name, late.file.modified);
    if (!outside || outside->doc == late.written || (outside->doc.isBlank() && !outside->doc.hasObjects()))
        return false;
    if (merge && !namesAnotherNote(late.id, late.file.bytes)) {
        const std::optional<RowText> row = rowText(late.id);
        const std::optional<RichDocument> ours
            = row ? rowDocument(late.id, row->body, {&late.written}) : std::nullopt;
        const std::optional<NoteFile> known
            = late.known ? NoteMarkdown::parse(*late.known, name, late.file.modified) : std::nullopt;
        std::optional<MergeBases::Version> base = likeliestBase(late.id, outside->doc,
            known ? std::optional(MergeBases::Version {known->doc, known->modified}) : std::nullopt);
        const RichDocument nothing = RichDocument::empty();
        if (!base
            || DocumentMerge::distance(nothing, outside->doc)
                < DocumentMerge::distance(base->doc, outside->doc))
            base = MergeBases::Version {nothing, 0};
        if (ours && !madeBefore(*outside, base->modified)) {
            const RichDocument merged = DocumentMerge::merge(base->doc, *ours, outside->doc);
            if (merged == *ours)
                return false;
            if (storeMerged(late.id, merged)) {
                tellMerged(late.id);
                return true;
            }
        }
    }
    if (!keepOutsideVersion(late.id, outside->doc, outside->folder))
        qCWarning(lcMirror) << "Another program's late version of" << late.id << "could not be kept";
    return false;
}

QSet<QString> Store::lookAgainAt(const QString& id, Writers waiting)
{
    QSet<QString> took;
    for (const ReplacedFiles::LateVersion& late : m_replaced.release(id, maxNoteFileBytes,
             waiting == Writers::waitedOut ? StoreFiles::Writers::ask : StoreFiles::Writers::ignore)) {
        if (keepLateVersion(late, true))
            took.insert(late.id);
    }
    askForHeldLook();
    return took;
}

void Store::lookAgainAtAll(Writers waiting)
{
    for (const QString& id : lookAgainAt({}, waiting))
        exportNote(id);
}

// What a crash left in the Notes folder half done. A file that a write of
// ours had just replaced, holding another program's version not kept yet,
// is kept now; everything else there (what we wrote ourselves, or were
// writing) goes.
void Store::recoverReplacedFiles()
{
    const QString notes = *notesDirectory();
    for (const QString& name : FileIO::interruptedWrites(notes)) {
        const QString path = notes + u'/' + name;
        const std::optional<QString> target = FileIO::replacedFileTarget(notes, name);
        const std::optional<StoreFiles::Contents> file
            = target ? StoreFiles::readRegular(QFile::encodeName(path), AT_FDCWD, maxNoteFileBytes) : std::nullopt;
        if (file && !file->tooLarge && !file->bytes.isEmpty()) {
            const QString id = NoteMarkdown::idFromFileName(*target);
            const std::optional<NoteFile> version = NoteMarkdown::parse(file->bytes, *target, file->modified);
            std::optional<RichDocument> stored;
            std::optional<QString> folder;
            run("SELECT body, folder FROM notes WHERE id=?", {id}, [&](const Sqlite::Statement& row) {
                stored = RichDocument::decode(row.blob(0));
                folder = row.isNull(1) ? std::nullopt : std::optional(row.text(1));
            });
            const std::optional<QByteArray> current = FileIO::readAll(notes + u'/' + *target);
            const std::optional<NoteFile> there
                = current ? NoteMarkdown::parse(*current, *target, 0) : std::nullopt;
            const bool known = lastKnownAs(id, file->bytes) || (current && *current == file->bytes)
                || (stored && version && version->doc == *stored) || (there && version && version->doc == there->doc);
            if (version && !known && !keepOutsideVersion(id, version->doc, version->folder ? version->folder : folder))
                continue; // left for the next start
        }
        QFile::remove(path);
    }
}

bool Store::hasStamp(const QString& id)
{
    bool found = false;
    run("SELECT 1 FROM stamps WHERE id=?", {id}, [&](const Sqlite::Statement&) { found = true; });
    return found;
}

bool Store::appendsToKnown(const QString& id, const QByteArray& bytes)
{
    std::optional<qint64> size;
    run("SELECT size FROM sizes WHERE id=?", {id},
        [&](const Sqlite::Statement& row) { size = row.int64(0); });
    QByteArray digest;
    run("SELECT digest FROM digests WHERE id=?", {id},
        [&](const Sqlite::Statement& row) { digest = row.blob(0); });
    return size && *size < bytes.size() && !digest.isEmpty() && digest == fileDigest(bytes.left(*size));
}

bool Store::lastKnownAs(const QString& id, const QByteArray& bytes)
{
    QByteArray digest;
    run("SELECT digest FROM digests WHERE id=?", {id},
        [&](const Sqlite::Statement& row) { digest = row.blob(0); });
    return !digest.isEmpty() && digest == fileDigest(bytes);
}

void Store::removeFile(const QString& id)
{
    if (const std::optional<QString> path = notePath(id)) {
        QFile::remove(*path);
        m_noteFileWrites.written(id);
    }
    if (const std::optional<QString> folder = attachmentsDirectory(id))
        QDir(*folder).removeRecursively();
    run("DELETE FROM stamps WHERE id=?", {id});
    run("DELETE FROM digests WHERE id=?", {id});
    run("DELETE FROM sizes WHERE id=?", {id});
    run("DELETE FROM pending WHERE id=?", {id});
    m_syncMemory.forgetImport(id);
    m_bases.forget(id);
}

void Store::recordFile(const QString& id, double modified, const QByteArray& bytes)
{
    recordStamp(id, modified);
    recordDigest(id, fileDigest(bytes));
    recordSize(id, bytes.size(), clockNow());
}

void Store::recordSize(const QString& id, qint64 size, std::optional<double> fresh)
{
    run("INSERT INTO sizes(id, size, fresh) VALUES (?, ?, ?) "
        "ON CONFLICT(id) DO UPDATE SET size=excluded.size, fresh=excluded.fresh",
        {id, size, fresh ? Bind(*fresh) : Bind(nullptr)});
}

double Store::clockNow()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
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
