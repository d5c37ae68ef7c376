#include "core/Store.h"
#include "platform/CloudFolder.h"
#include "platform/FileIO.h"
#include "platform/Logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHashFunctions>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QtEndian>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <span>
#include <utility>

namespace velto {

namespace {

// The text of these scripts is kept in sqlite_master, so it must not change.
constexpr char createSchema[] = R"sql(CREATE TABLE IF NOT EXISTS folders(
    id TEXT PRIMARY KEY, name TEXT NOT NULL, sort INTEGER NOT NULL DEFAULT 0, created REAL NOT NULL);
CREATE TABLE IF NOT EXISTS notes(
    seq INTEGER PRIMARY KEY AUTOINCREMENT,
    id TEXT NOT NULL UNIQUE,
    folder TEXT,
    title TEXT NOT NULL DEFAULT '',
    preview TEXT NOT NULL DEFAULT '',
    plain TEXT NOT NULL DEFAULT '',
    body BLOB NOT NULL,
    pinned INTEGER NOT NULL DEFAULT 0,
    deleted REAL,
    created REAL NOT NULL,
    modified REAL NOT NULL);
CREATE INDEX IF NOT EXISTS notes_modified ON notes(modified DESC);
CREATE VIRTUAL TABLE IF NOT EXISTS notes_fts USING fts5(
    title, plain, content='notes', content_rowid='seq', tokenize='unicode61 remove_diacritics 2');
CREATE TRIGGER IF NOT EXISTS notes_ai AFTER INSERT ON notes BEGIN
    INSERT INTO notes_fts(rowid, title, plain) VALUES (new.seq, new.title, new.plain);
END;
CREATE TRIGGER IF NOT EXISTS notes_ad AFTER DELETE ON notes BEGIN
    INSERT INTO notes_fts(notes_fts, rowid, title, plain) VALUES ('delete', old.seq, old.title, old.plain);
END;
CREATE TRIGGER IF NOT EXISTS notes_au AFTER UPDATE OF title, plain ON notes BEGIN
    INSERT INTO notes_fts(notes_fts, rowid, title, plain) VALUES ('delete', old.seq, old.title, old.plain);
    INSERT INTO notes_fts(rowid, title, plain) VALUES (new.seq, new.title, new.plain);
END;
PRAGMA user_version = 1;)sql";

constexpr char createStamps[]
    = "CREATE TABLE IF NOT EXISTS stamps(id TEXT PRIMARY KEY, mtime REAL NOT NULL);\n"
      "CREATE TABLE IF NOT EXISTS kv(key TEXT PRIMARY KEY, value TEXT NOT NULL);\n"
      "PRAGMA user_version = 2;";

struct MigrationStatement {
    const char* sql;
    // Set for ALTER TABLE ... ADD COLUMN: the step counts as done when the column is already there.
    const char* addsColumn = nullptr;
};

constexpr MigrationStatement step1[] = {{createSchema}};
constexpr MigrationStatement step2[] = {{createStamps}};
constexpr MigrationStatement step3[]
    = {{"ALTER TABLE notes ADD COLUMN ordering REAL", "ordering"}, {"PRAGMA user_version = 3"}};
// Forgetting every stamp makes the next sync read every file again.
constexpr MigrationStatement step4[]
    = {{"DELETE FROM stamps"}, {"DELETE FROM kv WHERE key = 'foldersMtime'"}, {"PRAGMA user_version = 4"}};
constexpr MigrationStatement step5[]
    = {{"ALTER TABLE notes ADD COLUMN head BLOB", "head"}, {"PRAGMA user_version = 5"}};
// A row's body comes before its dates in the table, so reading the index rows
// (at every start) or finding old trash walked every body: both are read from
// indexes alone.
constexpr MigrationStatement step6[] = {{"CREATE INDEX IF NOT EXISTS notes_meta ON notes("
                                         "modified DESC, id, folder, title, preview, pinned, deleted, created, ordering)"},
    {"CREATE INDEX IF NOT EXISTS notes_trashed ON notes(deleted) WHERE deleted IS NOT NULL"},
    {"DROP INDEX IF EXISTS notes_modified"}, {"PRAGMA user_version = 6"}};

// The rows a start lists leave the previews out: most cards show a picture,
// and the previews were most of what a start read. Those of the pinned and
// the untitled, whose cards show them, are kept in an index of their own.
constexpr MigrationStatement step7[] = {{"CREATE INDEX IF NOT EXISTS notes_list ON notes("
                                         "modified DESC, id, folder, title, pinned, deleted, created, ordering)"},
    {"CREATE INDEX IF NOT EXISTS notes_shown ON notes(id, preview) WHERE pinned != 0 OR title = ''"},
    {"DROP INDEX IF EXISTS notes_meta"}, {"PRAGMA user_version = 7"}};

constexpr std::span<const MigrationStatement> steps[] = {step1, step2, step3, step4, step5, step6, step7};

template <class... F> struct Overloaded : F... {
    using F::operator()...;
};
template <class... F> Overloaded(F...) -> Overloaded<F...>;

// Rows whose note file has not caught up with them. Every change of a row
// marks it in the same transaction; the mark goes once its file is written
// and stamped, so a crash or a failed write in between is found again.
// folders.json is marked by a name no note id can have. The
// marks never conflict: an upsert's conflict policy would override the
// trigger's own.
constexpr char createPending[] = R"sql(CREATE TABLE IF NOT EXISTS pending(id TEXT PRIMARY KEY);
CREATE TRIGGER IF NOT EXISTS notes_pending_ai AFTER INSERT ON notes BEGIN
    INSERT INTO pending(id) SELECT new.id WHERE NOT EXISTS (SELECT 1 FROM pending WHERE id = new.id);
END;
CREATE TRIGGER IF NOT EXISTS notes_pending_au
    AFTER UPDATE OF id, folder, title, preview, plain, body, pinned, deleted, created, modified, ordering ON notes BEGIN
    INSERT INTO pending(id) SELECT new.id WHERE NOT EXISTS (SELECT 1 FROM pending WHERE id = new.id);
END;
CREATE TRIGGER IF NOT EXISTS folders_pending_ai AFTER INSERT ON folders BEGIN
    INSERT INTO pending(id) SELECT '/folders.json' WHERE NOT EXISTS (SELECT 1 FROM pending WHERE id = '/folders.json');
END;
CREATE TRIGGER IF NOT EXISTS folders_pending_au AFTER UPDATE ON folders BEGIN
    INSERT INTO pending(id) SELECT '/folders.json' WHERE NOT EXISTS (SELECT 1 FROM pending WHERE id = '/folders.json');
END;
CREATE TRIGGER IF NOT EXISTS folders_pending_ad AFTER DELETE ON folders BEGIN
    INSERT INTO pending(id) SELECT '/folders.json' WHERE NOT EXISTS (SELECT 1 FROM pending WHERE id = '/folders.json');
END;)sql";

// What each row's note file held when the store last wrote or read it. It
// outlives the stamps, which hold file times of one folder only, so a library
// copied or moved elsewhere is known file by file without reading it in again.
constexpr char createDigests[]
    = "CREATE TABLE IF NOT EXISTS digests(id TEXT PRIMARY KEY, digest BLOB NOT NULL);";

// How long each stamped note file was when last written or read, and when
// that was while its time still proves nothing: another write within the
// same tick of the file system's clock leaves the time as it was. Such a
// file is read again by every sync until one, long enough after, finds the
// same bytes.
constexpr char createSizes[] = "CREATE TABLE IF NOT EXISTS sizes(id TEXT PRIMARY KEY, size INTEGER NOT NULL, fresh REAL);";

std::optional<StoreFailure::Kind> sqliteFailure(int code, int systemCode)
{
    switch (code & 0xff) {
    case SQLITE_FULL:
        return StoreFailure::Kind::diskFull;
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return StoreFailure::Kind::readOnly;
    case SQLITE_IOERR:
        return systemCode == ENOSPC || systemCode == EFBIG || systemCode == EDQUOT
            ? StoreFailure::Kind::diskFull
            : StoreFailure::Kind::io;
    case SQLITE_CANTOPEN:
    case SQLITE_PROTOCOL:
        return StoreFailure::Kind::io;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_CONSTRAINT:
        return StoreFailure::Kind::database;
    default:
        return std::nullopt;
    }
}

} // namespace

StoreError::StoreError(Reason reason, const QString& message)
    : std::runtime_error(message.toStdString())
    , m_reason(reason)
{
}

size_t qHash(const Folder& folder, size_t seed)
{
    return qHashMulti(seed, folder.id, folder.name, folder.sort, folder.created);
}

Store::Store(QString path, std::optional<QString> libraryRoot, std::shared_ptr<CloudFolder> cloud)
    : m_path(std::move(path))
    , m_libraryRoot(std::move(libraryRoot))
    , m_cloud(cloud ? std::move(cloud) : std::make_shared<CloudFolder>())
{
    const QString folder = QFileInfo(m_path).absolutePath();
    FileIO::Failure failure;
    if (!FileIO::makeFolders(folder, &failure))
        throw StoreError(StoreError::Reason::folder, QStringLiteral("%1: %2").arg(folder, failure.message));
    // Nothing writes here yet, so what a crash left half written can go.
    FileIO::removeInterruptedWrites(folder);
    if (m_libraryRoot)
        FileIO::removeInterruptedWrites(*m_libraryRoot);

    // Read before opening, which starts a log of its own.
    const bool suspect = !closedWhole(m_path);
    open();
    if (suspect && isDamaged()) {
        setDamagedAside();
        open();
    }
    migrate();
    if (scalar("PRAGMA user_version") == databaseVersion) {
        m_db.exec(createPending);
        m_db.exec(createDigests);
        m_db.exec(createSizes);
    }
    if (m_libraryRoot) {
        claimStamps(*m_libraryRoot);
        recoverReplacedFiles();
    }
    m_unwritten = false;
    // A rebuilt index holds nothing yet: the library folder has every note.
    if (m_rebuiltFrom)
        syncFromFiles();
}

void Store::open()
{
    // SQLite gives its journal files the database's mode, so a private
    // database keeps them private too.
    const QByteArray file = QFile::encodeName(m_path);
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, FileIO::privateFileMode);
    if (fd >= 0) {
        ::fchmod(fd, FileIO::privateFileMode);
        ::close(fd);
    }
    m_openedAlone.reset();
    openConnection(false);
    // With no room on the disk SQLite cannot make the shared index it reads a
    // WAL database through. Holding the database alone keeps that index in
    // memory: the notes still show, and writes fail, and are tried again,
    // until there is room.
    if (scalar("PRAGMA user_version") || QFileInfo(m_path).size() == 0)
        return;
    const int code = sqlite3_extended_errcode(m_db.handle());
    const std::optional<StoreFailure::Kind> kind = sqliteFailure(code, sqlite3_system_errno(m_db.handle()));
    // A damaged file is for the damage check to find.
    if (kind == StoreFailure::Kind::diskFull || kind == StoreFailure::Kind::readOnly
        || kind == StoreFailure::Kind::io) {
        qCWarning(lcStore) << "Opening the database for this process alone:" << m_db.errorMessage();
        m_openedAlone = StoreFailure {*kind, m_path, m_db.errorMessage()};
        m_statements.clear();
        m_db.close();
        openConnection(true);
    }
}

// Held alone since a start without room on the disk: once there is room
// for the shared index again, the database is opened the usual way, so other
// programs can read it while Velto runs.
void Store::shareAgain()
{
    m_statements.clear();
    m_db.close();
    try {
        openConnection(false);
        // Asked directly: no room yet is no failure to tell of.
        const bool shared = [&] {
            Sqlite::Statement probe(m_db.handle(), "PRAGMA user_version");
            return probe.valid() && probe.step() == SQLITE_ROW;
        }();
        if (shared) {
            qCInfo(lcStore) << "The database is shared again";
            m_openedAlone.reset();
            return;
        }
        m_statements.clear();
        m_db.close();
        openConnection(true);
    } catch (const StoreError& error) {
        qCWarning(lcStore) << "Cannot open the database again:" << error.message();
    }
}

bool Store::commitOrFail(Sqlite::Transaction& transaction)
{
    if (!transaction.isActive())
        return false;
    if (transaction.commit())
        return true;
    const int code = sqlite3_extended_errcode(m_db.handle());
    fail(sqliteFailure(code, sqlite3_system_errno(m_db.handle())).value_or(StoreFailure::Kind::database), m_path,
        m_db.errorMessage());
    return false;
}

void Store::openConnection(bool alone)
{
    if (m_db.open(m_path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX) != SQLITE_OK)
        throw StoreError(StoreError::Reason::open, QStringLiteral("Cannot open database"));
    sqlite3_busy_timeout(m_db.handle(), 2000);
    if (alone && !m_db.exec("PRAGMA locking_mode = EXCLUSIVE"))
        qCWarning(lcStore) << "PRAGMA locking_mode = EXCLUSIVE failed:" << m_db.errorMessage();
    // The store still works without these, only slower or less strict.
    for (const char* pragma :
        {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = NORMAL", "PRAGMA foreign_keys = ON"}) {
        if (!m_db.exec(pragma))
            qCWarning(lcStore) << pragma << "failed:" << m_db.errorMessage();
    }
    m_searchExcerpt = addSearchExcerpt(m_db.handle());
}

// A database SQLite closed cleanly has no log beside it and holds every
// page its header counts, which a file cut short does not. Reading the
// header costs nothing; reading every page costs more than the whole of
// opening, so that is kept for files this cannot vouch for.
bool Store::closedWhole(const QString& path)
{
    if (QFileInfo::exists(path + QStringLiteral("-wal")))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return !file.exists();
    const qint64 size = file.size();
    if (size == 0)
        return true;
    const QByteArray header = file.read(100);
    if (header.size() < 100 || !header.startsWith(QByteArrayView("SQLite format 3\0", 16)))
        return false;
    const auto field = [&](int offset) { return qFromBigEndian<quint32>(header.constData() + offset); };
    const quint16 rawPageSize = qFromBigEndian<quint16>(header.constData() + 16);
    const qint64 pageSize = rawPageSize == 1 ? 65536 : rawPageSize;
    // The page count is only kept up to date when these two agree.
    const bool pageCountValid = field(24) == field(92) && field(28) > 0;
    return pageSize >= 512 && (pageSize & (pageSize - 1)) == 0 && pageCountValid
        && size >= qint64(field(28)) * pageSize;
}

// A quick check reads every page once, so a file cut short or overwritten
// shows here rather than as one failing statement after another.
bool Store::isDamaged()
{
    Sqlite::Statement check(m_db.handle(), "PRAGMA quick_check(1)");
    if (!check.valid()) {
        const int code = sqlite3_errcode(m_db.handle());
        return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
    }
    const int result = check.step();
    if (result == SQLITE_ROW)
        return check.text(0) != QLatin1StringView("ok");
    return result == SQLITE_CORRUPT || result == SQLITE_NOTADB;
}

// The damaged file is never deleted: it may still hold what the library
// folder lacks. Its journal goes with it, or SQLite would apply it to the
// fresh database.
void Store::setDamagedAside()
{
    m_statements.clear();
    m_db.close();
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    QString aside = m_path + QStringLiteral(".damaged-") + stamp;
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = m_path + QStringLiteral(".damaged-%1-%2").arg(stamp).arg(n);
    QString error;
    if (!FileIO::replace(m_path, aside, &error))
        throw StoreError(StoreError::Reason::open, QStringLiteral("Cannot open database: %1").arg(error));
    for (const QLatin1StringView suffix : {QLatin1StringView("-wal"), QLatin1StringView("-shm")}) {
        if (QFileInfo::exists(m_path + suffix))
            FileIO::replace(m_path + suffix, aside + suffix);
    }
    qCWarning(lcStore,
        "Velto: the database %s was damaged; it was kept as %s and the index is rebuilt from the library",
        qUtf8Printable(m_path), qUtf8Printable(aside));
    m_rebuiltFrom = aside;
}

Store::~Store()
{
    // Nothing watches the files other programs still write once we are gone: what they hold now is taken.
    m_queue.sync([this] { lookAgainAtAll(Writers::ignored); });
}

QString Store::defaultPath(const std::optional<QString>& dataFolder)
{
    const QString folder = dataFolder
        ? QDir(*dataFolder).absolutePath()
        : QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Velto");
    return folder + QStringLiteral("/velto.sqlite");
}

QString Store::defaultLibraryRoot(const std::optional<QString>& dataFolder)
{
    return QFileInfo(defaultPath(dataFolder)).absolutePath() + QStringLiteral("/Library");
}

std::optional<QString> Store::libraryRoot() const
{
    MutexLock lock(m_rootLock);
    return m_libraryRoot;
}

bool Store::flush()
{
    bool whole = true;
    // The files of many notes changed at once are written in slices, each
    // queued again behind what came meanwhile: they are waited for too.
    do {
        whole = m_queue.sync([this] {
            lookAgainAtAll();
            retryFailedSaves();
            return !std::exchange(m_unwritten, false);
        }) && whole;
    } while (m_slicesQueued > 0);
    return whole;
}

void Store::fail(StoreFailure::Kind kind, const QString& path, const QString& message)
{
    m_unwritten = true;
    ++m_failures;
    if (onFailure)
        onFailure(StoreFailure {kind, path, message});
}

void Store::syncDatabaseLog()
{
    const int fd
        = ::open(QFile::encodeName(m_path + QStringLiteral("-wal")).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    if (::fdatasync(fd) != 0)
        qCWarning(lcStore) << "Could not make the database log safe:" << qt_error_string(errno);
    ::close(fd);
}

void Store::failFile(const QString& path, int code, const QString& message)
{
    StoreFailure::Kind kind = StoreFailure::Kind::io;
    if (code == ENOSPC || code == EFBIG || code == EDQUOT)
        kind = StoreFailure::Kind::diskFull;
    else if (code == EROFS || code == EACCES || code == EPERM || code == ENOENT || code == ENOTDIR)
        kind = StoreFailure::Kind::readOnly; // a missing folder cannot be written either
    fail(kind, path, message);
}

void Store::setUnsaved(const QStringList& ids, bool unsaved)
{
    const QSet<QString> before = m_unsaved;
    for (const QString& id : ids) {
        if (unsaved)
            m_unsaved.insert(id);
        else
            m_unsaved.remove(id);
    }
    if (m_unsaved != before && onUnsavedChange)
        onUnsavedChange(m_unsaved);
}

QSet<QString> Store::unsavedNotes()
{
    return m_queue.sync([this] { return m_unsaved; });
}

// A failed step leaves the version where it was, so the step runs again at
// the next opening instead of the database carrying on without a column.
void Store::migrate()
{
    const qint64 version = scalar("PRAGMA user_version").value_or(0);
    for (int step = int(std::max<qint64>(version, 0)) + 1; step <= databaseVersion; ++step) {
        Sqlite::Transaction transaction(m_db);
        std::optional<QString> failure = runStep(step);
        if (!failure && !transaction.commit())
            failure = m_db.errorMessage();
        if (failure)
            throw StoreError(StoreError::Reason::migration,
                QStringLiteral("Cannot upgrade the database to version %1: %2").arg(step).arg(*failure));
    }
}

std::optional<QString> Store::runStep(int step)
{
    for (const MigrationStatement& statement : steps[step - 1]) {
        if (m_db.exec(statement.sql))
            continue;
        const QString failure = m_db.errorMessage();
        bool present = false;
        if (statement.addsColumn)
            run("SELECT 1 FROM pragma_table_info('notes') WHERE name = ?",
                {QString::fromLatin1(statement.addsColumn)},
                [&](const Sqlite::Statement&) { present = true; });
        if (!present)
            return failure;
    }
    return std::nullopt;
}

// A sync or an import runs the same few statements thousands of times, so
// each is prepared once and kept. One already stepping (run again from a
// row reader) gets a fresh statement of its own.
Sqlite::Statement* Store::prepared(QByteArrayView sql, std::unique_ptr<Sqlite::Statement>& fresh)
{
    const QByteArray key = sql.toByteArray();
    const auto found = m_statements.constFind(key);
    if (found != m_statements.cend() && !(*found)->busy())
        return found->get();
    fresh = std::make_unique<Sqlite::Statement>(m_db.handle(), sql);
    if (found == m_statements.cend() && fresh->valid()) {
        const std::shared_ptr<Sqlite::Statement> kept = std::move(fresh);
        m_statements.insert(key, kept);
        return kept.get();
    }
    return fresh.get();
}

bool Store::run(QByteArrayView sql, std::initializer_list<Bind> binds, const RowReader& row)
{
    std::unique_ptr<Sqlite::Statement> fresh;
    Sqlite::Statement& statement = *prepared(sql, fresh);
    const auto done = qScopeGuard([&statement] {
        if (statement.valid())
            statement.reset();
    });
    // Most callers carry on after a failed statement (the next sync or save
    // tries again), so the failure is at least on record.
    const auto report = [this, sql](int code) {
        qCWarning(lcStore) << "SQL failed:" << sql << m_db.errorMessage();
        if (const auto kind = sqliteFailure(code, sqlite3_system_errno(m_db.handle())))
            fail(*kind, m_path, m_db.errorMessage());
    };
    if (!statement.valid()) {
        report(sqlite3_errcode(m_db.handle()));
        return false;
    }
    int index = 1;
    for (const Bind& bind : binds) {
        const bool bound
            = std::visit(Overloaded {[&](const QString& text) { return statement.bindText(index, text); },
                             [&](qint64 value) { return statement.bindInt(index, value); },
                             [&](double value) { return statement.bindReal(index, value); },
                             // The values outlive the statement's run, which ends with a reset; a
                             // long note's body is not copied once more.
                             [&](const QByteArray& bytes) { return statement.bindBlobInPlace(index, bytes); },
                             [&](const Utf8Text& text) { return statement.bindTextInPlace(index, text.bytes); },
                             [&](std::nullptr_t) { return statement.bindNull(index); }},
                bind);
        // A value SQLite refuses (a blob over its size limit) must not run the statement with NULL in its
        // place.
        if (!bound) {
            qCWarning(lcStore) << "Cannot bind parameter" << index << "of" << sql << m_db.errorMessage();
            return false;
        }
        ++index;
    }
    int result;
    while ((result = statement.step()) == SQLITE_ROW) {
        if (row)
            row(statement);
    }
    if (result != SQLITE_DONE)
        report(result);
    return result == SQLITE_DONE;
}

std::optional<qint64> Store::scalar(QByteArrayView sql)
{
    std::optional<qint64> value;
    run(sql, {}, [&](const Sqlite::Statement& row) { value = row.int64(0); });
    return value;
}

double Store::seconds(const QDateTime& date)
{
    return double(date.toMSecsSinceEpoch()) / 1000.0;
}

QDateTime Store::date(double seconds)
{
    // Clamped to the range a date can hold, so a stray value cannot overflow.
    const double ms = std::clamp(seconds * 1000.0, -8.64e15, 8.64e15);
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(ms)), Qt::UTC);
}

} // namespace velto
