#include "core/Attachments.h"
#include "core/Import.h"
#include "core/NoteMarkdown.h"
#include "core/Store.h"
#include "core/StoreFiles.h"
#include "platform/CloudFolder.h"
#include "platform/JsonReader.h"
#include "platform/Uuid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <future>
#include <span>
#include <thread>
#include <tuple>
#include <vector>

namespace velto {

namespace {

const QString foldersStampKey = QStringLiteral("foldersMtime");
const QString stampsFolderKey = QStringLiteral("stampsFolder");
constexpr char selectMetaColumns[]
    = "SELECT id, folder, title, preview, pinned, deleted, created, modified, ordering FROM notes";

// What the Notes folder holds, by note id.
struct NotesListing {
    // One file per id, in name order: the spelling the mirror writes when it
    // is there, else the first by name, so "a.md" and "a.MD" never take turns.
    QList<std::pair<QByteArray, QString>> files;
    QStringList placeholders;
    // Ids of names that could never be written back, and of links, which are
    // never followed; seen, never read.
    QStringList unsafe;
    // Note file names that are links, and those that are not UTF-8, to be
    // named: two such names ("a\xff.md", "a\xfe.md") read as one id, which
    // names neither file.
    QList<QByteArray> links;
    QList<QByteArray> undecodable;
};

std::optional<NotesListing> listNotes(const QByteArray& folder)
{
    std::vector<QByteArray> links;
    const std::optional<std::vector<QByteArray>> names = StoreFiles::list(folder, &links);
    if (!names)
        return std::nullopt;
    NotesListing listing;
    for (const QByteArray& raw : links) {
        const QString name = QFile::decodeName(raw);
        if (NoteMarkdown::isNoteFileName(name)) {
            listing.links.append(raw);
            listing.unsafe.append(NoteMarkdown::idFromFileName(name));
        }
    }
    QHash<QString, qsizetype> chosen;
    for (const QByteArray& raw : *names) {
        const QString name = QFile::decodeName(raw);
        if (NoteMarkdown::isNoteFileName(name)) {
            const QString id = NoteMarkdown::idFromFileName(name);
            const std::optional<QString> own = NoteMarkdown::fileName(id);
            if (!own || QFile::encodeName(name) != raw) {
                if (own)
                    listing.undecodable.append(raw);
                listing.unsafe.append(id);
                continue;
            }
            const auto found = chosen.constFind(id);
            if (found == chosen.cend()) {
                chosen.insert(id, listing.files.size());
                listing.files.append({raw, id});
            } else if (name == *own) {
                listing.files[*found].first = raw;
            }
        } else if (const std::optional<QString> id = NoteMarkdown::idFromCloudPlaceholder(name)) {
            listing.placeholders.append(*id);
        }
    }
    return listing;
}

// An internet date and time in whole seconds, as folders.json holds it.
std::optional<QDateTime> internetDate(const QString& text)
{
    static const QRegularExpression form(
        QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(Z|[+-][0-9]{2}:[0-9]{2})$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    const QDateTime date = QDateTime::fromString(text, Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    return date.toUTC();
}

std::optional<Folder> readFolder(JsonReader& reader)
{
    if (!reader.beginObject())
        return std::nullopt;
    std::optional<QString> id, name;
    std::optional<qint64> sort;
    std::optional<QDateTime> created;
    while (const std::optional<std::string_view> key = reader.nextKey()) {
        if (*key == "id") {
            if (!(id = reader.readString()))
                return std::nullopt;
        } else if (*key == "name") {
            if (!(name = reader.readString()))
                return std::nullopt;
        } else if (*key == "sort") {
            const std::optional<JsonReader::Number> number = reader.readNumber();
            if (!number || !number->integer)
                return std::nullopt;
            sort = number->integer;
        } else if (*key == "created") {
            const std::optional<QString> text = reader.readString();
            if (!text || !(created = internetDate(*text)))
                return std::nullopt;
        } else if (!reader.skipValue()) {
            return std::nullopt;
        }
    }
    if (reader.failed() || !id || !name || !sort || !created)
        return std::nullopt;
    return Folder {*id, *name, *sort, *created};
}

// Runs work(0) … work(n - 1) on every core, returning once all have run.
void inParallel(qsizetype n, const std::function<void(qsizetype)>& work)
{
    std::atomic<qsizetype> next = 0;
    const auto worker = [&] {
        for (qsizetype i; (i = next++) < n;)
            work(i);
    };
    const qsizetype threads
        = std::min<qsizetype>(n, std::clamp(int(std::thread::hardware_concurrency()), 1, 8));
    std::vector<std::thread> helpers;
    for (qsizetype t = 1; t < threads; ++t)
        helpers.emplace_back(worker);
    worker();
    for (std::thread& helper : helpers)
        helper.join();
}

// The same folder however it is spelled ("x/../Library", a trailing slash).
QString folderKey(const QString& root)
{
    return QDir::cleanPath(QFileInfo(root).absoluteFilePath());
}

} // namespace

struct Store::ImportedRow {
    QString title;
    QString preview;
    // UTF-8, as the database keeps it: a long note's is half as long so.
    QByteArray plain;
    QByteArray body;
    QByteArray head;
    static ImportedRow of(const RichDocument& doc);
};

// What a note file was when last written or read: its length, and while its
// time proves nothing yet, when that was. Outside the anonymous namespace, as
// Store's own structs hold it.
struct KnownSize {
    qint64 size = 0;
    std::optional<double> fresh;
};

namespace {

// A file read this long after it was written or read cannot share a time
// with a later write: a tick of the kernel's clock, with room to spare, where
// file times have fractions of a second; where they are whole seconds (two,
// on some file systems), three.
double settleSeconds(double fileTime)
{
    return std::floor(fileTime) == fileTime ? 3 : 0.1;
}

} // namespace

struct Store::NoteFileWork {
    // The file's own spelling inside the open Notes folder.
    QByteArray name;
    QString id;
    std::optional<double> stamp;
    bool pending = false;
    // What the file held when last written or read, empty when that is not
    // known; null when the note has no row.
    const QByteArray* digest = nullptr;
    // Null when the length is not known.
    const KnownSize* known = nullptr;

    // A file that is no note's yet came from elsewhere: it is taken as the
    // import takes a file, up to the import's limit. A note's own file may
    // have grown past that in typing, and is read up to the store's; so is
    // one that begins as a note file, written by this application here
    // (before the index was built afresh) or on another device.
    bool noteFile = false;
    qint64 readLimit() const { return digest || noteFile ? maxNoteFileBytes : qint64(NoteImport::maxBytes); }

    bool sameTime = false;
    // When the read began, by this machine's clock.
    double readAt = 0;
    // The id the file's front matter gives, when it is not the file name's.
    QString declaredID;
    // Settled without reading the file.
    std::optional<FileOutcome> outcome;
    // Its bytes go once it is parsed: a long file is not held twice.
    std::optional<StoreFiles::Contents> contents;
    qint64 size = 0;
    QByteArray contentsDigest;
    // It holds what it held when last written or read, and more after it.
    bool extendsKnown = false;
    std::optional<NoteFile> note;
    ImportedRow row;

    bool knownDigest() const { return digest && !digest->isEmpty(); }
};

std::optional<QList<Folder>> Store::decodeFolders(QByteArrayView json)
{
    JsonReader reader(json);
    if (!reader.beginArray())
        return std::nullopt;
    QList<Folder> folders;
    while (reader.nextElement()) {
        std::optional<Folder> folder = readFolder(reader);
        if (!folder)
            return std::nullopt;
        folders.append(std::move(*folder));
    }
    if (!reader.finish())
        return std::nullopt;
    return folders;
}

void Store::claimStamps(const QString& root)
{
    if (kv(stampsFolderKey) != folderKey(root))
        forgetStamps(root);
}

// Rows stay: with no stamps the next sync deletes nothing and reads every file.
void Store::forgetStamps(const QString& root)
{
    run("DELETE FROM stamps");
    run("DELETE FROM sizes");
    run("DELETE FROM kv WHERE key=?", {foldersStampKey});
    setKv(stampsFolderKey, folderKey(root));
}

struct Store::Arrival {
    QString id;
    QString declaredID;
    QByteArray digest;
    bool stamped = false;
};

struct Store::SyncFindings {
    QList<Arrival> arrived;
    QSet<QString> seen;
    // Ids whose file is there but was not read: never written over from the row.
    QSet<QString> leaveAlone;
    QStringList unreadable;
    QList<QByteArray> tooLarge;
    QList<QByteArray> links;
    QList<QByteArray> undecodable;
};

// What the database held when a sync began, and what it has to go by.
struct Store::SyncStart {
    QString notes;
    QHash<QString, double> stamps;
    QSet<QString> pending;
    // Every row's id, with what its file held when last written or read (empty: not known).
    QHash<QString, QByteArray> digests;
    QHash<QString, KnownSize> sizes;
    // Note files the store wrote or removed after this count are its own, newer than what was read.
    quint64 writesBefore = 0;
    int failuresBefore = 0;
};

// The files are listed, looked at, read and parsed on the calling thread
// (parsed on every core); the store's queue only takes what they hold, a
// short batch at a time, so saves go on in between however large the
// library or its files. Only note files the store has not written since the
// sync began are taken.
SyncResult Store::syncFromFiles()
{
    SyncResult result;
    const std::optional<SyncStart> start = m_queue.sync([this] { return beginSync(); });
    if (!start)
        return result;
    const auto finish = qScopeGuard([this] { m_queue.sync([this] { endSync(); }); });
    const QByteArray folder = QFile::encodeName(start->notes);
    const std::optional<NotesListing> listing = listNotes(folder);
    if (!listing)
        return result;
    // Names are looked up from the open folder, not walked from the root each time.
    const int at = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (at < 0)
        return result;
    const auto closeFolder = qScopeGuard([at] { ::close(at); });

    SyncFindings found;
    found.seen = QSet<QString>(listing->unsafe.cbegin(), listing->unsafe.cend());
    found.links = listing->links;
    // The note of a file that became a link keeps its row, and is never written through it.
    for (const QByteArray& name : listing->links)
        found.leaveAlone.insert(NoteMarkdown::idFromFileName(QFile::decodeName(name)));
    found.undecodable = listing->undecodable;
    for (const QString& id : listing->placeholders) {
        found.seen.insert(id);
        found.leaveAlone.insert(id);
        m_cloud->startDownloading(start->notes + u'/' + *NoteMarkdown::fileName(id));
    }
    for (const auto& [name, id] : listing->files)
        found.seen.insert(id);
    // Read a batch at a time, so a library of large notes is never held
    // whole; the next batch is read while the database takes this one.
    qsizetype from = 0;
    const auto readBatch = [&] {
        QList<NoteFileWork> work;
        // Room for the batch made once: a list of them grown a file at a time copies every one each time.
        work.reserve(std::min<qsizetype>(syncBatchFiles, listing->files.size() - from));
        qint64 bytes = 0;
        for (; from < listing->files.size() && work.size() < syncBatchFiles && bytes < syncReadBytes;
             ++from) {
            const auto& [name, id] = listing->files[from];
            const auto stamp = start->stamps.constFind(id);
            const auto digest = start->digests.constFind(id);
            const auto size = start->sizes.constFind(id);
            work.append({name, id, stamp == start->stamps.cend() ? std::nullopt : std::optional(*stamp),
                start->pending.contains(id), digest == start->digests.cend() ? nullptr : &*digest,
                size == start->sizes.cend() ? nullptr : &*size});
            bytes += lookAt(at, work.last());
        }
        const FolderLock reading(start->notes, FolderLock::Kind::shared);
        inParallel(work.size(), [&](qsizetype i) { read(at, work[i]); });
        // One opened for writing while the batch was read may have been read half written.
        for (NoteFileWork& file : work) {
            if (file.note && !file.outcome && file.contents && !file.contents->held
                && StoreFiles::heldForWriting(file.name, at)) {
                file.contents->held = true;
                followHeld(file);
            }
        }
        return work;
    };
    for (QList<NoteFileWork> work = readBatch(); !work.isEmpty();) {
        std::future<QList<NoteFileWork>> next;
        if (from < listing->files.size())
            next = std::async(std::launch::async, readBatch);
        takeInPieces(*start, work, found, result);
        work = next.valid() ? next.get() : QList<NoteFileWork>();
    }
    m_queue.sync([&] { finishSync(*start, found, result); });
    return result;
}

std::optional<Store::SyncStart> Store::beginSync()
{
    if (m_openedAlone)
        shareAgain();
    lookAgainAtAll();
    const std::optional<QString> notes = notesDirectory();
    if (!notes)
        return std::nullopt;
    StoreFiles::makeFolders(QFile::encodeName(*notes));
    SyncStart start;
    start.notes = *notes;
    run("SELECT id, mtime FROM stamps", {},
        [&](const Sqlite::Statement& row) { start.stamps.insert(row.text(0), row.real(1)); });
    run("SELECT id FROM pending", {},
        [&](const Sqlite::Statement& row) { start.pending.insert(row.text(0)); });
    run("SELECT notes.id, digests.digest FROM notes LEFT JOIN digests ON digests.id = notes.id", {},
        [&](const Sqlite::Statement& row) {
            start.digests.insert(row.text(0), row.isNull(1) ? QByteArray() : row.blob(1));
        });
    run("SELECT id, size, fresh FROM sizes", {}, [&](const Sqlite::Statement& row) {
        start.sizes.insert(
            row.text(0), KnownSize {row.int64(1), row.isNull(2) ? std::nullopt : std::optional(row.real(2))});
    });
    start.writesBefore = m_noteFileWrites.beginSync();
    start.failuresBefore = m_failures;
    return start;
}

void Store::endSync()
{
    m_noteFileWrites.endSync();
}

bool Store::writtenSince(const SyncStart& start, const QString& id) const
{
    return m_noteFileWrites.writtenSince(start.writesBefore, id);
}

// The library moved to another folder meanwhile: what was read is the old folder's.
bool Store::movedSince(const SyncStart& start) const
{
    return notesDirectory() != start.notes;
}

// What the files of one batch hold goes into the database in one transaction, in listing order.
void Store::takeBatch(
    const SyncStart& start, std::span<const NoteFileWork> work, SyncFindings& found, SyncResult& result)
{
    if (movedSince(start))
        return;
    Sqlite::Transaction transaction(m_db);
    const auto commit = qScopeGuard([&] { commitOrFail(transaction); });
    for (const NoteFileWork& file : work) {
        // Written by a save meanwhile: what was read is older than the file, or the store's own.
        if (writtenSince(start, file.id))
            continue;
        switch (syncNote(file)) {
        case FileOutcome::unchanged:
            break;
        case FileOutcome::imported:
            result.changed.append(file.id);
            found.arrived.append({file.id, file.declaredID, file.contentsDigest, file.stamp.has_value()});
            break;
        case FileOutcome::merged:
            result.changed.append(file.id);
            break;
        case FileOutcome::unreadable:
            found.unreadable.append(file.id);
            break;
        case FileOutcome::tooLarge:
            found.tooLarge.append(file.name);
            found.leaveAlone.insert(file.id);
            break;
        case FileOutcome::notRead:
            found.leaveAlone.insert(file.id);
            break;
        }
    }
}

// Taken in pieces short enough that a save never waits long behind one:
// the notes to import weigh, a file that only gets its stamp does not.
void Store::takeInPieces(
    const SyncStart& start, const QList<NoteFileWork>& work, SyncFindings& found, SyncResult& result)
{
    for (qsizetype first = 0; first < work.size();) {
        qsizetype end = first;
        qint64 takenBytes = 0;
        qsizetype taken = 0;
        bool forTheDatabase = false;
        for (; end < work.size() && (end == first || (takenBytes < syncTakeBytes && taken < syncTakeNotes));
             ++end) {
            const NoteFileWork& file = work[end];
            forTheDatabase = forTheDatabase || !file.outcome || *file.outcome == FileOutcome::tooLarge;
            if (file.note && !file.outcome) {
                takenBytes += file.size;
                ++taken;
            }
        }
        const std::span<const NoteFileWork> piece(work.constData() + first, end - first);
        if (forTheDatabase) {
            m_queue.sync([&] { takeBatch(start, piece, found, result); });
        } else {
            for (const NoteFileWork& file : piece) {
                if (file.outcome == FileOutcome::notRead)
                    found.leaveAlone.insert(file.id);
            }
        }
        first = end;
    }
}

void Store::finishSync(const SyncStart& start, const SyncFindings& found, SyncResult& result)
{
    if (movedSince(start))
        return;
    const auto forget = [&](const QString& id) {
        run("DELETE FROM stamps WHERE id=?", {id});
        run("DELETE FROM digests WHERE id=?", {id});
        run("DELETE FROM sizes WHERE id=?", {id});
        run("DELETE FROM pending WHERE id=?", {id});
        m_syncMemory.forgetImport(id);
        m_bases.forget(id);
    };
    const auto removeRow = [&](const QString& id, QStringList& into) {
        run(QByteArray(selectMetaColumns) + " WHERE id=?", {id},
            [&](const Sqlite::Statement& row) { m_syncMemory.taken(id, readMeta(row)); });
        run("DELETE FROM notes WHERE id=?", {id});
        forget(id);
        into.append(id);
    };
    // Text typed here that no file holds yet is not taken away with the file:
    // it becomes a note of its own, written out below.
    const auto keepTypedRow = [&](const QString& id, QStringList& into) {
        if (isPending(id)) {
            if (const std::optional<QString> kept = keepRowAsNote(id)) {
                forget(id);
                into.append(id);
                result.renamed.insert(id, *kept);
                result.kept.insert(*kept);
                result.changed.append(*kept);
                return;
            }
        }
        removeRow(id, into);
    };
    Sqlite::Transaction transaction(m_db);
    // A file of a newer format stays for the version that reads it; its row goes.
    for (const QString& id : found.unreadable) {
        if (rowExists(id) && !writtenSince(start, id))
            keepTypedRow(id, result.newer);
    }
    QStringList gone;
    for (auto it = start.stamps.cbegin(); it != start.stamps.cend(); ++it) {
        if (!found.seen.contains(it.key()))
            gone.append(it.key());
    }
    gone.sort();
    QList<Arrival> arrived = found.arrived;
    for (const QString& id : gone) {
        // Listed before now: a file written since, by a save or by someone else, keeps its note.
        const std::optional<QString> path = notePath(id);
        if (writtenSince(start, id) || !path || StoreFiles::exists(QFile::encodeName(*path)))
            continue;
        const QByteArray digest = start.digests.value(id);
        const auto arrival = std::find_if(arrived.begin(), arrived.end(), [&](const Arrival& file) {
            return file.declaredID == id || (!file.stamped && !digest.isEmpty() && file.digest == digest);
        });
        if (arrival != arrived.end() && rowExists(id) && arrival->id != id) {
            followRename(id, arrival->id, digest, *arrival);
            result.renamed.insert(id, arrival->id);
            arrived.erase(arrival);
            removeRow(id, result.removed);
            continue;
        }
        keepTypedRow(id, result.removed);
    }
    commitOrFail(transaction);

    exportDue(found.leaveAlone);
    result.foldersChanged = syncFolders();
    result.unfinished = m_failures != start.failuresBefore || m_openedAlone.has_value();
    // Each file left unread is named once, until it is gone or readable again.
    using LeftAlone = SyncMemory::LeftAlone;
    for (const auto& [why, names, into] : {std::tuple(LeftAlone::tooLarge, &found.tooLarge, &result.tooLarge),
             std::tuple(LeftAlone::link, &found.links, &result.links),
             std::tuple(LeftAlone::undecodable, &found.undecodable, &result.undecodable)}) {
        for (const QByteArray& name : m_syncMemory.newlyLeftAlone(why, *names))
            into->append(QFile::decodeName(name));
    }
}

// Only the file's time is looked at here; a time that matches the stamp
// settles it, unless the file's digest is still to be learnt. A file longer
// than its limit is not read: reading and parsing it would take minutes and
// gigabytes. Gives the bytes there are to read.
qint64 Store::lookAt(int folder, NoteFileWork& file)
{
    struct stat info;
    if (::fstatat(folder, file.name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) {
        file.outcome = FileOutcome::notRead;
        return 0;
    }
    file.sameTime = file.stamp && std::abs(*file.stamp - StoreFiles::modificationTime(info)) < 0.001;
    // A time alone is no proof: another write within the same tick keeps it.
    const bool settled = file.known && !file.known->fresh && file.known->size == qint64(info.st_size);
    if (file.sameTime && (!file.digest || (file.knownDigest() && settled)))
        file.outcome = FileOutcome::unchanged;
    else if (!file.sameTime && info.st_size > file.readLimit()) {
        file.noteFile
            = !file.digest && info.st_size <= maxNoteFileBytes && beginsAsNoteFile(folder, file.name);
        if (!file.noteFile)
            file.outcome = FileOutcome::tooLarge;
    }
    return file.outcome ? 0 : qint64(info.st_size);
}

bool Store::beginsAsNoteFile(int folder, const QByteArray& name)
{
    const std::optional<QByteArray> head
        = StoreFiles::readHead(name, folder, NoteMarkdown::noteFileHeadBytes);
    return head && NoteMarkdown::beginsAsNoteFile(*head);
}

// On any thread: touches nothing but the file and `file`.
void Store::read(int folder, NoteFileWork& file)
{
    if (file.outcome)
        return;
    file.readAt = clockNow();
    // It may have grown since it was looked at.
    file.contents = StoreFiles::readRegular(file.name, folder, file.sameTime ? -1 : file.readLimit(),
        StoreFiles::Links::refuse, StoreFiles::Writers::ask);
    if (!file.contents)
        return;
    if (file.contents->tooLarge) {
        file.outcome = FileOutcome::tooLarge;
        return;
    }
    QByteArray& bytes = file.contents->bytes;
    file.size = bytes.size();
    file.extendsKnown = file.knownDigest() && file.known && file.known->size < bytes.size()
        && fileDigest(bytes.first(file.known->size)) == *file.digest;
    followHeld(file);
    if (file.outcome)
        return;
    file.contentsDigest = fileDigest(bytes);
    if (file.knownDigest() ? *file.digest == file.contentsDigest : file.sameTime)
        return;
    // Read whole, a file of list items or code spans holds many times its
    // size: past the bound it is left as a file past the size limit is.
    if (!NoteMarkdown::readsWithinBound(bytes)) {
        file.outcome = FileOutcome::tooLarge;
        file.contents.reset();
        return;
    }
    // A note file renamed elsewhere still names the note it was.
    const NoteMarkdown::FrontMatter front
        = NoteMarkdown::splitFrontMatter(NoteMarkdown::text(bytes.first(std::min<qsizetype>(
            bytes.size(), NoteMarkdown::noteFileHeadBytes))));
    if (front.fields) {
        const QString declared = front.fields->value(QStringLiteral("id")).trimmed();
        if (declared != file.id)
            file.declaredID = declared;
    }
    file.note = NoteMarkdown::parse(bytes, QFile::decodeName(file.name), file.contents->modified);
    bytes = QByteArray();
    if (!file.note)
        return;
    file.row = ImportedRow::of(file.note->doc);
}

// A program that holds a note file open and only appends to it (a logger)
// may do so for hours: each version it leaves is what was there, and more.
// Anything else it holds may be half written, and waits until it lets go.
void Store::followHeld(NoteFileWork& file) const
{
    if (!file.contents || !file.contents->held)
        return;
    if (!file.extendsKnown && !(file.knownDigest() && fileDigest(file.contents->bytes) == *file.digest)) {
        file.outcome = FileOutcome::notRead;
        file.note.reset();
        file.contents.reset();
    }
}

// A pending row whose file is still the one last written or read was
// changed after that write: the row is newer and its file is written again
// (exportDue). A file changed since wins, as any changed file does. A file
// with a new time but the bytes last written or read (touched, copied, or a
// library moved elsewhere) is that same file: only its stamp follows.
Store::FileOutcome Store::syncNote(const NoteFileWork& file)
{
    if (file.outcome)
        return *file.outcome;
    if (!file.contents)
        return file.sameTime ? FileOutcome::unchanged : FileOutcome::notRead;
    const qint64 size = file.size;
    const double modified = file.contents->modified;
    // Read long enough after its time, or after it was last written or read
    // with the same bytes, a file is settled: no later write can have its time.
    const std::optional<double> readNow
        = file.readAt - modified >= settleSeconds(modified) ? std::nullopt : std::optional(file.readAt);
    if (file.knownDigest() && *file.digest == file.contentsDigest) {
        if (!file.sameTime)
            recordStamp(file.id, modified);
        std::optional<double> fresh = readNow;
        if (file.sameTime && file.known && file.known->fresh
            && file.readAt < *file.known->fresh + settleSeconds(modified))
            fresh = file.known->fresh;
        else if (file.sameTime && file.known)
            fresh = std::nullopt;
        if (!file.known || file.known->size != size || file.known->fresh != fresh)
            recordSize(file.id, size, fresh);
        return FileOutcome::unchanged;
    }
    if (file.sameTime && !file.knownDigest()) {
        // Stamped before digests were kept: learnt once, from the file the stamp vouches for.
        recordDigest(file.id, file.contentsDigest);
        recordSize(file.id, size, readNow);
        return FileOutcome::unchanged;
    }
    if (!file.note)
        return FileOutcome::unreadable;
    if (!file.stamp && rowIsNewer(file.id, file.note->modified, file.pending)) {
        // Read and weighed: the row is written out over it.
        recordDigest(file.id, file.contentsDigest);
        return FileOutcome::unchanged;
    }
    // The row holds a save that never reached the file, and the file changed
    // elsewhere meanwhile: the other version is merged into the row, from
    // what the file held before, or where that is not known kept as a note
    // of its own; the row is then written out over it.
    if (file.stamp && isPending(file.id)) {
        std::optional<QByteArray> body;
        run("SELECT body FROM notes WHERE id=?", {file.id},
            [&](const Sqlite::Statement& row) { body = row.blob(0); });
        const std::optional<RichDocument> stored
            = body ? std::optional(RichDocument::decode(*body)) : std::nullopt;
        if (stored && *stored != file.note->doc) {
            const std::optional<RichDocument> whole = rowDocument(file.id, *body);
            if (whole && file.declaredID.isEmpty() && mergedWithFile(file.id, *whole, *file.note)) {
                m_bases.fileHolds(file.id, {file.note->doc, file.note->modified});
                recordDigest(file.id, file.contentsDigest);
                return FileOutcome::merged;
            }
            if (!keepOutsideVersion(file.id, file.note->doc, file.note->folder))
                return FileOutcome::notRead;
            recordDigest(file.id, file.contentsDigest);
            return FileOutcome::unchanged;
        }
    }
    importNote(*file.note, file.id, file.row);
    m_bases.fileHolds(file.id, {file.note->doc, file.note->modified});
    m_syncMemory.importedFromFile(file.id);
    recordStamp(file.id, file.contents->modified);
    recordDigest(file.id, file.contentsDigest);
    recordSize(file.id, size, readNow);
    run("DELETE FROM pending WHERE id=?", {file.id});
    return FileOutcome::imported;
}

// Without a stamp nothing tells whether the file or the row came later (a
// library folder used for the first time, or after a switch), so the later
// note wins, in the whole seconds a file holds; a tie goes to the file,
// unless the row changed after its file was last written.
bool Store::rowIsNewer(const QString& id, double fileModified, bool pending)
{
    std::optional<double> row;
    run("SELECT modified FROM notes WHERE id=?", {id},
        [&](const Sqlite::Statement& statement) { row = statement.real(0); });
    return row && (pending ? std::floor(*row) >= fileModified : std::floor(*row) > fileModified);
}

Store::ImportedRow Store::ImportedRow::of(const RichDocument& doc)
{
    return {doc.title(), doc.preview(), doc.plainText().toUtf8(), doc.encoded(), doc.cardExcerpt().encoded()};
}

void Store::importNote(const NoteFile& file, const QString& id, const ImportedRow& row)
{
    run("INSERT INTO notes(id, folder, title, preview, plain, body, pinned, deleted, created, modified, "
        "ordering, head)\n"
        "VALUES (?,?,?,?,?,?,?,?,?,?,?,?)\n"
        "    ON CONFLICT(id) DO UPDATE SET folder=excluded.folder, title=excluded.title, "
        "preview=excluded.preview,\n"
        "    plain=excluded.plain, body=excluded.body, pinned=excluded.pinned, deleted=excluded.deleted,\n"
        "    created=excluded.created, modified=excluded.modified, ordering=excluded.ordering, "
        "head=excluded.head",
        {id, file.folder ? Bind(*file.folder) : Bind(nullptr), row.title, row.preview, Utf8Text {row.plain}, row.body,
            qint64(file.pinned), file.deleted ? Bind(*file.deleted) : Bind(nullptr), file.created,
            file.modified, file.order ? Bind(*file.order) : Bind(nullptr), row.head});
}

void Store::exportDue(const QSet<QString>& leaveAlone)
{
    QStringList ids;
    run("SELECT id FROM notes WHERE id NOT IN (SELECT id FROM stamps) OR id IN (SELECT id FROM pending)", {},
        [&](const Sqlite::Statement& row) { ids.append(row.text(0)); });
    for (const QString& id : ids) {
        if (!leaveAlone.contains(id))
            exportNote(id);
    }
}

void Store::exportPendingUnchanged()
{
    QList<std::pair<QString, std::optional<double>>> due;
    run("SELECT pending.id, stamps.mtime FROM pending JOIN notes ON notes.id = pending.id "
        "LEFT JOIN stamps ON stamps.id = pending.id",
        {}, [&](const Sqlite::Statement& row) {
            due.append({row.text(0), row.isNull(1) ? std::nullopt : std::optional(row.real(1))});
        });
    for (const auto& [id, stamp] : due) {
        const std::optional<QString> path = notePath(id);
        const std::optional<double> time = path ? mtime(*path) : std::nullopt;
        if (path && (time ? stamp && std::abs(*stamp - *time) < 0.001 : !stamp))
            exportNote(id);
    }
    if (foldersAreDue()) {
        const std::optional<double> time = mtime(*libraryRoot() + QStringLiteral("/folders.json"));
        if (!time || kv(foldersStampKey) == stampText(*time))
            exportFolders();
    }
}

bool Store::foldersAreDue()
{
    bool due = false;
    run("SELECT 1 FROM pending WHERE id=?", {foldersPending}, [&](const Sqlite::Statement&) { due = true; });
    return due && libraryRoot();
}

bool Store::syncFolders()
{
    const QString path = *libraryRoot() + QStringLiteral("/folders.json");
    const std::optional<double> time = mtime(path);
    if (!time) {
        exportFolders();
        return false;
    }
    if (kv(foldersStampKey) == stampText(*time)) {
        if (foldersAreDue())
            exportFolders();
        return false;
    }
    // A file that cannot be read or decoded keeps the old stamp, so the next sync tries again.
    const std::optional<StoreFiles::Contents> file = StoreFiles::readRegular(QFile::encodeName(path));
    if (!file)
        return false;
    const std::optional<QList<Folder>> folders = decodeFolders(file->bytes);
    if (!folders)
        return false;
    Sqlite::Transaction transaction(m_db);
    run("DELETE FROM folders");
    for (const Folder& folder : *folders)
        run("INSERT OR REPLACE INTO folders(id, name, sort, created) VALUES (?,?,?,?)",
            {folder.id, folder.name, folder.sort, seconds(folder.created)});
    if (!transaction.commit())
        return false;
    setKv(foldersStampKey, stampText(file->modified));
    run("DELETE FROM pending WHERE id=?", {foldersPending});
    return true;
}

bool Store::isPending(const QString& id)
{
    bool pending = false;
    run("SELECT 1 FROM pending WHERE id=?", {id}, [&](const Sqlite::Statement&) { pending = true; });
    return pending;
}

// The row goes on under the new name, with the text it held when the file
// was renamed. When it held more than the file (typed after the file was
// last written), that text is what the note keeps, and the renamed file's
// own version, should it differ from what was last written, is kept beside
// it.
void Store::followRename(
    const QString& from, const QString& to, const QByteArray& fromDigest, const Arrival& arrival)
{
    const bool sameBytes = !fromDigest.isEmpty() && arrival.digest == fromDigest;
    if (isPending(from)) {
        std::optional<RichDocument> renamed;
        std::optional<QString> folder;
        run("SELECT body, folder FROM notes WHERE id=?", {to}, [&](const Sqlite::Statement& row) {
            renamed = RichDocument::decode(row.blob(0));
            folder = row.isNull(1) ? std::nullopt : std::optional(row.text(1));
        });
        if (!sameBytes && renamed)
            keepOutsideVersion(to, *renamed, folder);
        run("UPDATE notes SET (folder, title, preview, plain, body, pinned, deleted, created, modified, "
            "ordering, "
            "head) = (SELECT folder, title, preview, plain, body, pinned, deleted, created, modified, "
            "ordering, "
            "head FROM notes WHERE id=?) WHERE id=?",
            {from, to});
    }
    // Under a name no note had, the file is what the store itself last wrote
    // or read, and the note's editor made its text from that. Moved over
    // another note, it is news to whoever shows that one.
    if (!arrival.stamped && (isPending(from) || (sameBytes && !m_syncMemory.isImportedFromFile(from))))
        m_syncMemory.forgetImport(to);
    carryAttachments(from, to, true);
    m_syncMemory.went(from, to);
}

std::optional<QString> Store::keepRowAsNote(const QString& id)
{
    const QString copy = Uuid::create();
    if (!run("UPDATE notes SET id=? WHERE id=?", {copy, id}))
        return std::nullopt;
    m_bases.forget(id);
    carryAttachments(id, copy, false);
    m_syncMemory.went(id, copy);
    return copy;
}

// Pictures and files go with the note: the folder is moved along with a
// renamed note, copied for a note kept apart (the old folder may still be
// someone's), and files already at the new place are never replaced.
void Store::carryAttachments(const QString& from, const QString& to, bool move)
{
    const std::optional<QString> source = attachmentsDirectory(from);
    const std::optional<QString> target = attachmentsDirectory(to);
    if (!source || !target || !QFileInfo::exists(*source))
        return;
    if (move && !QFileInfo::exists(*target) && QDir().rename(*source, *target))
        return;
    const AttachmentFiles files(*source);
    AttachmentFiles copies(*target);
    for (const QString& name : QDir(*source).entryList(QDir::Files))
        copies.copy(name, files);
}

} // namespace velto
