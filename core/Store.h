#pragma once

#include "core/Document.h"
#include "core/FailedSaves.h"
#include "core/FolderLock.h"
#include "core/MergeBases.h"
#include "core/NoteFileWrites.h"
#include "core/NoteMarkdown.h"
#include "core/NoteMeta.h"
#include "core/ReplacedFiles.h"
#include "core/StoreFiles.h"
#include "core/SyncMemory.h"
#include "platform/SerialQueue.h"
#include "platform/Sqlite.h"
#include "platform/Threading.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <variant>

class QDebug;

namespace velto {

class CloudFolder;
struct NoteFile;

struct Folder {
    QString id;
    QString name;
    qint64 sort = 0;
    QDateTime created;

    bool operator==(const Folder&) const = default;
};

size_t qHash(const Folder& folder, size_t seed = 0);

struct SearchHit {
    QString id;
    QString snippet;

    bool operator==(const SearchHit&) const = default;
};

// What a sync from the library folder changed in the database.
struct SyncResult {
    // Rows re-imported from their files, in file-name order.
    QStringList changed;
    // Rows deleted because their files went away.
    QStringList removed;
    // Rows deleted because their files now declare a newer format; the files stay.
    QStringList newer;
    bool foldersChanged = false;
    // Note files left unread because they are far larger than a note, by
    // name; each is named by the first sync that finds it, until it is gone
    // or readable again. Nothing in the database changed for them.
    QStringList tooLarge;
    // Note files that are symbolic links, by name: a link is never followed,
    // so no note is read from it or written through it. Named as tooLarge.
    QStringList links;
    // Note files whose names are not UTF-8, by the name shown: no note could
    // name the same file again to save to it, so none is read. Named as tooLarge.
    QStringList undecodable;
    // Notes that go on under another id, each from its old id to the new:
    // its file was renamed in the Notes folder, or it went while the row
    // held text typed here that no file had, and that text became a note of
    // its own (in `kept` too). The old ids are in `removed`, the new ones
    // in `changed`.
    QHash<QString, QString> renamed;
    QSet<QString> kept;
    // Some of what was read could not be written to the database or the
    // library folder (no room, most often): a later sync takes it up.
    bool unfinished = false;

    bool isEmpty() const
    {
        return changed.isEmpty() && removed.isEmpty() && newer.isEmpty() && !foldersChanged;
    }
    bool operator==(const SyncResult&) const = default;
};

// A write the store could not make. The row or file concerned keeps what it
// held before; a note file left behind its row is written again by the next
// sync or save.
struct StoreFailure {
    enum class Kind {
        diskFull, // no room left on the disk, or over the size a file may have
        readOnly, // the file or its folder may not be written
        io, // any other input or output error
        database, // the database refused the change: damaged, locked or inconsistent
        document, // a note that would not have read back whole was not stored or written
    };

    Kind kind = Kind::io;
    // The database, a note file or folders.json.
    QString path;
    // The system's reason, for the log.
    QString message;

    bool operator==(const StoreFailure&) const = default;
};

// Another program's version of a note that a write of ours would have
// replaced unseen, kept as a note of its own.
struct KeptConflict {
    // The note whose file or row the other program changed.
    QString id;
    // The note that now holds that program's version.
    NoteMeta copy;
    // The copy holds text saved here after the note's file was deleted or
    // replaced elsewhere, not another program's version.
    bool typedHere = false;

    bool operator==(const KeptConflict&) const = default;
};

class StoreError : public std::runtime_error {
public:
    enum class Reason {
        folder, // the database folder cannot be created
        open, // "Cannot open database"
        migration, // a format upgrade failed; the file is left at its last good version
        copy, // the library switch could not make the new Notes folder or copy a note file into it
    };

    StoreError(Reason reason, const QString& message);
    Reason reason() const { return m_reason; }
    QString message() const { return QString::fromUtf8(what()); }

private:
    Reason m_reason;
};

// The library's database and its mirror in the library folder. After opening,
// every statement runs on the store's own serial queue: reads wait for it,
// single-note and folder writes are queued and return at once.
class Store final {
public:
    static constexpr int databaseVersion = 7;
    // No note file we write comes near this: the largest file the import
    // takes (5 MiB) makes a note file at most about three times as long
    // (every character escaped, or grown from one byte to three in UTF-8),
    // 16 MiB. A longer file in the Notes folder is another program's, and
    // reading it would hold every save up for minutes. (A note pasted
    // together past it still has its own file read: its time is its stamp.)
    static constexpr qint64 maxNoteFileBytes = 64 << 20;
    // A note file another program holds open for writing is never replaced:
    // what that program writes later, while Velto runs or after it quit or
    // was killed, must land in the note's file. While it holds what was last
    // written or read, or that with more after it (a program appending, such
    // as a logger), it is written in place, what was appended taken in; while
    // it holds anything else (a program halfway through rewriting it) it is
    // left alone, the row keeping the note, until that program lets go.
    // Such files, and files a write of ours replaced while a program held
    // them, are looked at again this often.
    static constexpr double writerLook = 1;

    // Opens or creates the database and brings it to the current format.
    // A database that SQLite finds damaged is moved aside, kept under a dated
    // name, and the index is built afresh from the library folder (see
    // rebuiltFrom()). Throws StoreError. Without a library root nothing is mirrored. Opened on
    // another library folder than last time, the store forgets its stamps, as
    // a switch does. The cloud folder is asked for notes the library lists but
    // does not hold yet; by default the library is a plain local folder.
    Store(QString path, std::optional<QString> libraryRoot, std::shared_ptr<CloudFolder> cloud = {});
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // velto.sqlite in the data folder a development run names (the current
    // folder when it names an empty one), else in the user's data folder "Velto".
    static QString defaultPath(const std::optional<QString>& dataFolder);
    // "Library" beside the default database.
    static QString defaultLibraryRoot(const std::optional<QString>& dataFolder);

    const QString& path() const { return m_path; }
    std::optional<QString> libraryRoot() const;
    // Where opening moved a damaged database before rebuilding the index from
    // the library folder; none when the database opened as it was.
    const std::optional<QString>& rebuiltFrom() const { return m_rebuiltFrom; }

    // Told of every write that did not happen, on the store's queue (hand it
    // to the main thread from there). Set it before queuing any work.
    std::function<void(const StoreFailure&)> onFailure;
    // Told on the store's queue of every outside version kept as a note of
    // its own; that note is in the database and mirrored by then.
    std::function<void(const KeptConflict&)> onConflict;
    // Told on the store's queue when a note's row took in another version,
    // merged with what was saved here: whatever shows the note is behind.
    // The row and its file hold the merge by then; `note` is the row.
    std::function<void(const NoteMeta& note)> onMerged;
    // Told on the store's queue when files another program holds open for
    // writing want another look `seconds` from now: a note's file whose save
    // waits for it, or a file a write of ours replaced while that program
    // held it. Call lookAtHeldFiles() then, in case nothing else comes by
    // meanwhile.
    std::function<void(double seconds)> onFilesHeld;
    // Queued: writes the saves held back whose files were let go, and takes
    // in what other programs wrote into the files ours replaced once they let go.
    void lookAtHeldFiles();
    // Told on the store's queue whenever the set of unsaved notes changes.
    std::function<void(const QSet<QString>& ids)> onUnsavedChange;
    // Notes whose last save did not reach both the database and the library
    // folder; a later save that does, or deleting the note, takes it out.
    // Waits for the queue.
    QSet<QString> unsavedNotes();
    // Why the database is held by this process alone, when it could not be
    // opened the usual way (no room for its shared index, most often).
    const std::optional<StoreFailure>& openedAlone() const { return m_openedAlone; }

    // Returns once everything queued before it has run: true when all of it,
    // since the previous flush, was written to the database and the library
    // folder.
    bool flush();
    // Writes again each note whose last save failed (the disk may have room
    // again); flush() and every save that succeeds do so too. Queued.
    void retryUnsaved();

    // Records. Reads and insert/purge wait for the queue; the rest are queued.
    QList<NoteMeta> allNotes();
    // Every row, without the previews but those of the pinned and the
    // untitled, whose cards show them: what a start lists, read from indexes
    // that hold no more, however many notes there are.
    QList<NoteMeta> indexNotes();
    // Each note's preview and modification date, by id.
    struct StoredPreview {
        QString preview;
        QDateTime modified;
    };
    QHash<QString, StoredPreview> previews();
    std::optional<NoteMeta> meta(const QString& id);
    // The rows of those ids that have one, in one wait for the queue.
    QList<NoteMeta> metas(const QStringList& ids);
    std::optional<QByteArray> body(const QString& id);
    // The body's size in bytes without reading it; 0 for no row.
    qint64 bodySize(const QString& id);
    // The cached card excerpt, computed and stored on first use.
    std::optional<RichDocument> head(const QString& id);
    void insert(const NoteMeta& meta, const RichDocument& doc);
    // The same without waiting: a note of any length is encoded, stored and
    // written on the queue, and let go of there.
    void insertQueued(const NoteMeta& meta, RichDocument doc);
    // Deletes the notes trashed before the date, with their files; gives their ids.
    QStringList purgeDeleted(const QDateTime& before);
    QList<Folder> folders();

    // Stores text typed into a note whose row a sync took away (its file was
    // deleted elsewhere, or replaced by a newer format) as a note of its own,
    // where that note was; the note it was renamed to, when it was. Waits for
    // the queue; gives the note that holds the text, none when it could not
    // be stored.
    std::optional<NoteMeta> keepTyped(const QString& id, const RichDocument& doc, const QDateTime& modified);

    // `base` is the version the text was made from: what the editor loaded,
    // took in or saved last. When the row has since taken another version
    // (a sync read one from the note's file, or a save merged one), the text
    // is merged with it and the merge is stored (see onMerged). So is a
    // version found in the note's file when it is written. Without a base
    // the row is replaced as it is. A save of the note still waiting on the
    // queue takes this one's text and date in its place, so what is asked
    // for after either sees this one; but a change of the note asked for in
    // between (pinned, moved, trashed, deleted) keeps the waiting save as
    // it was, to be written before it.
    void save(const QString& id, const RichDocument& doc, const QDateTime& modified,
        std::optional<RichDocument> base = std::nullopt);
    void setPinned(const QString& id, bool pinned);
    void setOrder(const QHash<QString, std::optional<double>>& orders);
    void setFolder(const QString& id, const std::optional<QString>& folder);
    void setDeleted(const QString& id, const std::optional<QDateTime>& deleted);
    // The same for many notes at once: their rows change in one transaction,
    // then their files are written a slice at a time, each slice behind what
    // was queued meanwhile, so a save or a read waits a moment at most.
    void setPinned(const QStringList& ids, bool pinned);
    void setFolder(const QStringList& ids, const std::optional<QString>& folder);
    void setDeleted(const QStringList& ids, const std::optional<QDateTime>& deleted);
    // Gone for good, with their files, removed a slice at a time as above.
    void deleteNotes(const QStringList& ids);
    void upsert(const Folder& folder);
    void deleteFolder(const QString& id);

    // Search. ftsQuery runs on the caller's thread; none when nothing is searchable.
    static std::optional<QString> ftsQuery(QStringView text);
    QList<SearchHit> search(const QString& text, int limit);

    // The library folder's layout. An id that could leave its folder (empty,
    // with a path separator, or starting with ".") gives none.
    std::optional<QString> notesDirectory() const;
    std::optional<QString> attachmentsDirectory(const QString& id) const;

    // What the title of a note keeping another program's version ends with.
    static QString conflictSuffix();

    // folders.json: compact, sorted keys, slashes unescaped, ISO dates in whole seconds.
    static QByteArray encodeFolders(const QList<Folder>& folders);
    // None unless every folder has all four keys and a date without a fraction of a second.
    static std::optional<QList<Folder>> decodeFolders(QByteArrayView json);

    // Reads back what other programs and devices changed in the library folder.
    // A changed file wins over its row, whole; waits for the queue.
    SyncResult syncFromFiles();

    // Copies the library into `to` without replacing newer copies there, then
    // makes it the library folder and forgets the stamps. Throws StoreError
    // (copy); the store then keeps its old library, the copies made so far stay.
    void switchLibrary(const QString& to);

    // Today's copy of Notes, Attachments and folders.json as "velto-yyyy-MM-dd"
    // (local date) in `into`, replacing today's earlier one once the copy is
    // whole; then only the newest `keep` dated backups stay.
    // `day` names the copy (today when invalid). With `keepCurrent`, the day's
    // copy is left as it is while the library has not changed since it was
    // made. True when a whole copy was made or kept.
    bool backup(const QString& into, int keep, QDate day = {}, bool keepCurrent = false);
    // When the newest dated backup in the folder was last modified; runs on the caller's thread.
    static std::optional<QDateTime> lastBackup(const QString& in);

private:
    // Text already in UTF-8, bound as it is: a long note's plain text is not copied twice.
    struct Utf8Text {
        QByteArray bytes;
    };
    using Bind = std::variant<QString, qint64, double, QByteArray, std::nullptr_t, Utf8Text>;
    using RowReader = std::function<void(const Sqlite::Statement&)>;

    void open();
    // `alone` holds the database for this process only (its WAL index in memory).
    void openConnection(bool alone);
    // Gives the connection searchExcerpt(), the cut of a hit's words that search() asks for.
    static bool addSearchExcerpt(sqlite3* db);
    static bool closedWhole(const QString& path);
    bool isDamaged();
    void setDamagedAside();
    void migrate();
    // The error message of the statement that failed, none when the step ran.
    std::optional<QString> runStep(int step);
    bool run(QByteArrayView sql, std::initializer_list<Bind> binds = {}, const RowReader& row = {});
    // The kept statement for the text, or a new one in `fresh`; never null.
    Sqlite::Statement* prepared(QByteArrayView sql, std::unique_ptr<Sqlite::Statement>& fresh);
    std::optional<qint64> scalar(QByteArrayView sql);
    void fail(StoreFailure::Kind kind, const QString& path, const QString& message);
    // A transaction whose commit fails is a failed write too.
    bool commitOrFail(Sqlite::Transaction& transaction);
    void failFile(const QString& path, int code, const QString& message);
    void setUnsaved(const QStringList& ids, bool unsaved);
    bool insertRow(const NoteMeta& meta, const RichDocument& doc, const QByteArray& body);
    void insertNow(const NoteMeta& meta, const RichDocument& doc);
    bool saveNow(const QString& id, const RichDocument& doc, const QDateTime& modified,
        const std::optional<RichDocument>& base = std::nullopt);
    // The row's body and whether its file is behind it.
    struct RowText {
        QByteArray body;
        double modified = 0;
        bool pending = false;
    };
    std::optional<RowText> rowText(const QString& id);
    // None for a body that does not read whole. Where it reads as one of
    // `likely` (the text a save was made from, the text saved), that
    // document is given back, sharing its paragraphs, instead of a copy.
    std::optional<RichDocument> rowDocument(const QString& id, const QByteArray& body,
        std::initializer_list<const RichDocument*> likely = {}) const;
    // The row is about to change: while its file holds the same text, that
    // text is the base of a version found in the file later.
    void beforeRowChange(const QString& id);
    // The row takes `doc` for its text, its other fields kept; false when it could not.
    bool storeMerged(const QString& id, const RichDocument& doc);
    // `ours`, the row's text, merged with `theirs` found in the note's file,
    // from the version that one was made from; stored in the row. None when
    // no version is known, when `theirs` is older than the one it is nearest
    // (an old version put back), or when the merge could not be stored.
    std::optional<RichDocument> mergedWithFile(
        const QString& id, const RichDocument& ours, const NoteFile& theirs);
    // Among the versions the note's file held (and `read`, when given), the
    // one `theirs` differs from least, the newest at a tie.
    std::optional<MergeBases::Version> likeliestBase(const QString& id, const RichDocument& theirs,
        const std::optional<MergeBases::Version>& read = std::nullopt);
    // `theirs` was made before `base` was written: it is no version made from it.
    static bool madeBefore(const NoteFile& theirs, double base);
    void tellMerged(const QString& id);
    // The database is the only copy of what a note file could not take: its
    // log, which commits leave to the next checkpoint, is made safe now.
    void syncDatabaseLog();
    // Makes a note of another program's version of `id`, its title marked;
    // nothing for a version that holds nothing. False when it could not be stored.
    // `moved`: the time and bytes of the file already moved to the copy's name.
    bool keepOutsideVersion(const QString& id, RichDocument doc, const std::optional<QString>& folder,
        const QString& copyID = {}, const std::optional<std::pair<double, QByteArray>>& moved = std::nullopt);
    void retryFailedSaves();
    bool rowExists(const QString& id);
    // A save for a note without a row: it goes where the note went, and is
    // kept as a note of its own when the note went with its file; nothing
    // for a note deleted here.
    bool saveWithoutRow(const QString& id, const RichDocument& doc, const QDateTime& modified,
        const std::optional<RichDocument>& base);
    std::optional<NoteMeta> keepTypedNow(const QString& id, const RichDocument& doc, const QDateTime& modified);
    // The named attachments of note `from` are copied to note `to`'s folder.
    void copyNamedAttachments(const QString& from, const QString& to, const QStringList& names);

    // Queue-only helpers.
    QList<Folder> readFolders();
    std::optional<QString> notePath(const QString& id) const;
    // `stored` is the document the row's body reads back as, when the caller
    // has it. `rewrites` counts the writes made again for this one because
    // another version landed while they were made.
    void exportNote(const QString& id, const RichDocument* stored = nullptr, int rewrites = 0);
    // A write made again at most this many times; then the other version is kept apart.
    static constexpr int maxRewrites = 3;
    // The Notes folder is held exclusively while a note file is read,
    // merged and written, nested writes included, and shared while a sync
    // reads files: another store on the same library folder never reads a
    // file halfway through being replaced, nor writes over one unseen.
    class NotesWriting;
    std::optional<QByteArray> currentFile(const QString& id, const QString& path, bool& leaveAlone);
    // The note's file holds bytes the store neither wrote nor read.
    bool changedOutside(const QString& id, const QByteArray& current);
    // The bytes are what the store last wrote to or read from the note's file.
    bool lastKnownAs(const QString& id, const QByteArray& bytes);
    bool hasStamp(const QString& id);
    void recoverReplacedFiles();
    // After our write replaced `old`: keeps another program's version that
    // landed meanwhile; false when ours had to make way again. With `merge`,
    // a version made from `expected` is merged into `rewrite` instead, for
    // the caller to write.
    bool putBack(const QString& id, const QString& old, const QString& path, const RichDocument& written,
        const QByteArray& wrote, QString* error);
    bool keepReplaced(const QString& id, const QString& old, const std::optional<QByteArray>& expected,
        const RichDocument& written, const QByteArray& wrote, const QString& path, bool merge,
        std::optional<RichDocument>& rewrite);
    // What another program wrote into a file our write replaced, after we
    // looked at it: with `merge`, merged into the row where the version it
    // was made from is known, else kept as a note of its own. True when the
    // row took it (its file is behind it then).
    bool keepLateVersion(const ReplacedFiles::LateVersion& late, bool merge);
    // How long another program's hold on the replaced files is waited out.
    enum class Writers { waitedOut, ignored };
    // Lets go the replaced files of the note, or of every note for an empty
    // id, but those another program still writes. Gives the notes whose
    // rows took in what was written into them.
    QSet<QString> lookAgainAt(const QString& id, Writers waiting = Writers::waitedOut);
    // The same for every note, each row that took something written out.
    void lookAgainAtAll(Writers waiting = Writers::waitedOut);
    // Asks for a look at the held files once, while any is held.
    void askForHeldLook();
    void removeFile(const QString& id);
    // Stamps the note's file with its time and what it held.
    void recordFile(const QString& id, double modified, const QByteArray& bytes);
    void recordStamp(const QString& id, double modified);
    // `fresh`: when the file was written or read, while a write in the same
    // tick of the file system's clock could still go unseen; none once a
    // later read found the same bytes.
    void recordSize(const QString& id, qint64 size, std::optional<double> fresh);
    // Seconds since 1970 by this machine's clock.
    static double clockNow();
    void recordDigest(const QString& id, const QByteArray& digest);
    static QByteArray fileDigest(const QByteArray& bytes);
    void exportFolders();
    // The pending row of a folders.json that has not caught up with the table.
    static inline const QString foldersPending = QStringLiteral("/folders.json");
    static std::optional<double> mtime(const QString& path);
    std::optional<QString> kv(const QString& key);
    void setKv(const QString& key, const QString& value);
    static QString stampText(double seconds);

    // Dates are stored as seconds since 1970 in UTC.
    static double seconds(const QDateTime& date);
    static QDateTime date(double seconds);
    static NoteMeta readMeta(const Sqlite::Statement& row);
    // Into a record already in its list: a list of every note is not moved row by row.
    static void readMeta(const Sqlite::Statement& row, NoteMeta& meta);

    // Sync and library switch, on the queue.
    enum class FileOutcome { unchanged, imported, merged, unreadable, notRead, tooLarge };
    // The columns a note file gives its row besides its fields.
    struct ImportedRow;
    // One note file on its way through a sync.
    struct NoteFileWork;
    // What a sync knew when it began, and what it has found since.
    struct SyncStart;
    struct SyncFindings;
    // Files are read and parsed on every core a batch at a time, and taken
    // into the database in pieces short enough that a save waits a moment at
    // most. Two batches are held at once: one taken, the next one read.
    static constexpr qsizetype syncBatchFiles = 2048;
    static constexpr qint64 syncReadBytes = 16 << 20;
    static constexpr qsizetype syncTakeNotes = 256;
    static constexpr qint64 syncTakeBytes = 1 << 20;
    std::optional<SyncStart> beginSync();
    void endSync();
    void takeInPieces(
        const SyncStart& start, const QList<NoteFileWork>& work, SyncFindings& found, SyncResult& result);
    void takeBatch(
        const SyncStart& start, std::span<const NoteFileWork> work, SyncFindings& found, SyncResult& result);
    void finishSync(const SyncStart& start, const SyncFindings& found, SyncResult& result);
    bool writtenSince(const SyncStart& start, const QString& id) const;
    bool movedSince(const SyncStart& start) const;
    qint64 lookAt(int folder, NoteFileWork& file);
    // A file read while another program held it open for writing is taken
    // only when it holds what was last written or read with more after it.
    void followHeld(NoteFileWork& file) const;
    static bool beginsAsNoteFile(int folder, const QByteArray& name);
    void read(int folder, NoteFileWork& file);
    FileOutcome syncNote(const NoteFileWork& file);
    void importNote(const NoteFile& file, const QString& id, const ImportedRow& row);
    bool rowIsNewer(const QString& id, double fileModified, bool pending);
    // Note files that arrived in this sync, to find where a gone note went.
    struct Arrival;
    // The note whose file was renamed from `from` to `to` goes on as `to`.
    void followRename(const QString& from, const QString& to, const QByteArray& fromDigest, const Arrival& arrival);
    // The row moves to a new id, with its file still to be written; none when it could not.
    std::optional<QString> keepRowAsNote(const QString& id);
    void carryAttachments(const QString& from, const QString& to, bool move);
    bool isPending(const QString& id);
    // Makes the database connection a shared one again once there is room.
    void shareAgain();
    // Writes the files of rows that have none, or whose last write did not land.
    void exportDue(const QSet<QString>& leaveAlone);
    // Only where the file is still the one last written or read.
    void exportPendingUnchanged();
    // folders.json has not caught up with the folder table.
    bool foldersAreDue();
    bool syncFolders();
    // Stamps hold file times of one library folder only; opening on another
    // folder, or switching, forgets them so the next sync reads it afresh.
    void claimStamps(const QString& root);
    void forgetStamps(const QString& root);

    Sqlite::Database m_db;
    // Queue only; after the database, so they are finalized before it closes.
    QHash<QByteArray, std::shared_ptr<Sqlite::Statement>> m_statements;
    // Whether the connection has searchExcerpt(); else search() cuts with snippet().
    bool m_searchExcerpt = false;
    QString m_path;
    mutable Mutex m_rootLock;
    std::optional<QString> m_libraryRoot VELTO_GUARDED_BY(m_rootLock);
    std::shared_ptr<CloudFolder> m_cloud;
    std::optional<QString> m_rebuiltFrom;
    // Queue only.
    NoteFileWrites m_noteFileWrites;
    // Queue only.
    SyncMemory m_syncMemory;
    // Queue only.
    ReplacedFiles m_replaced;
    // Queue only.
    FailedSaves m_failedSaves;
    // Queue only.
    MergeBases m_bases;
    // Queue only: the lines of the note file written last, whose next write
    // takes those of its unchanged paragraphs as they are.
    struct LastWritten {
        QString id;
        NoteMarkdown::WrittenLines lines;
    };
    std::optional<LastWritten> m_lastWritten;
    // Queue only: how deep the writes holding the Notes folder go, and its lock.
    int m_notesWriting = 0;
    std::optional<FolderLock> m_notesLock;
    bool m_unwritten = false;
    std::optional<StoreFailure> m_openedAlone;
    int m_failures = 0;
    QSet<QString> m_unsaved;
    // Queue only: a note file write failed; the next one that lands retries the rest.
    bool m_retryPending = false;
    // Queue only: notes whose save waits for a program holding their file.
    QSet<QString> m_heldFiles;
    // Queue only: a look at the replaced files still written was asked for.
    bool m_heldLookAsked = false;
    // How a save goes with another program that holds the note's file open
    // for writing: not held; waiting for it to let go; written in place, the
    // file holding what was last written or read, or that with more after it
    // (what was appended is taken in first).
    enum class WriterHold { none, waiting, following };
    WriterHold heldByWriter(const QString& id, const QString& path, const QByteArray& current);
    // The bytes are what the note's file held when last written or read, with more after it.
    bool appendsToKnown(const QString& id, const QByteArray& bytes);
    // A note's save on the queue that has not begun: a later save of the
    // note takes its place, so a note waits for one save at most, behind
    // the one being written.
    struct QueuedSave {
        RichDocument doc;
        QDateTime modified;
        std::optional<RichDocument> base;
    };
    Mutex m_savesLock;
    QHash<QString, std::shared_ptr<QueuedSave>> m_waitingSaves VELTO_GUARDED_BY(m_savesLock);
    // A change of these notes is about to be queued: their waiting saves
    // stay as they are, so the change finds them written, and a later save
    // waits behind it.
    void settleWaitingSaves(const QStringList& ids);
    // Rows of many notes change by one statement each, in one transaction;
    // their files follow in slices.
    void changeRows(const QStringList& ids, QByteArray sql, Bind value);
    // On the queue: the files of `ids` from `from` on, this slice now and the
    // rest queued again. Notes whose files caught up meanwhile are skipped.
    static constexpr qsizetype fileSlice = 64;
    void exportSlices(std::shared_ptr<const QStringList> ids, qsizetype from);
    void removeSlices(std::shared_ptr<const QStringList> ids, qsizetype from);
    // Slices still queued: a flush waits for them too.
    std::atomic<int> m_slicesQueued = 0;
    // Last, so it drains its queued writes before anything else is torn down.
    // Reads made on the caller's thread land in its memory, not the worker's.
    SerialQueue m_queue {QStringLiteral("app.velto.store"), SerialQueue::SyncOn::caller};
};

} // namespace velto
