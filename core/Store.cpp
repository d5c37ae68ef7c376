#include "core/Store.h"
#include "platform/CloudFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHashFunctions>
#include <QStandardPaths>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <span>
#include <system_error>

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

constexpr std::span<const MigrationStatement> steps[] = {step1, step2, step3, step4, step5};

template <class... F> struct Overloaded : F... {
    using F::operator()...;
};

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
    std::error_code error;
    std::filesystem::create_directories(QFile::encodeName(folder).toStdString(), error);
    if (error)
        throw StoreError(StoreError::Reason::folder,
            QStringLiteral("%1: %2").arg(folder, QString::fromLocal8Bit(error.message())));

    if (m_db.open(m_path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX) != SQLITE_OK)
        throw StoreError(StoreError::Reason::open, QStringLiteral("Cannot open database"));
    sqlite3_busy_timeout(m_db.handle(), 2000);
    m_db.exec("PRAGMA journal_mode = WAL");
    m_db.exec("PRAGMA synchronous = NORMAL");
    m_db.exec("PRAGMA foreign_keys = ON");
    migrate();
    if (m_libraryRoot)
        claimStamps(*m_libraryRoot);
}

Store::~Store() = default;

QString Store::defaultPath()
{
    const QString folder = qEnvironmentVariableIsSet("VELTO_DATA")
        ? QDir(qEnvironmentVariable("VELTO_DATA")).absolutePath()
        : QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Velto");
    return folder + QStringLiteral("/velto.sqlite");
}

QString Store::defaultLibraryRoot()
{
    return QFileInfo(defaultPath()).absolutePath() + QStringLiteral("/Library");
}

std::optional<QString> Store::libraryRoot() const
{
    std::lock_guard lock(m_rootLock);
    return m_libraryRoot;
}

void Store::flush()
{
    m_queue.sync([] {});
}

// A failed step leaves the version where it was, so the step runs again at
// the next opening instead of the database carrying on without a column.
void Store::migrate()
{
    const qint64 version = scalar("PRAGMA user_version").value_or(0);
    for (int step = int(std::max<qint64>(version, 0)) + 1; step <= databaseVersion; ++step) {
        if (const std::optional<QString> failure = runStep(step))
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

bool Store::run(QByteArrayView sql, std::initializer_list<Bind> binds, const RowReader& row)
{
    Sqlite::Statement statement(m_db.handle(), sql);
    if (!statement.valid())
        return false;
    int index = 1;
    for (const Bind& bind : binds) {
        const bool bound
            = std::visit(Overloaded {[&](const QString& text) { return statement.bindText(index, text); },
                             [&](qint64 value) { return statement.bindInt(index, value); },
                             [&](double value) { return statement.bindReal(index, value); },
                             [&](const QByteArray& bytes) { return statement.bindBlob(index, bytes); },
                             [&](std::nullptr_t) { return statement.bindNull(index); }},
                bind);
        // A value SQLite refuses (a blob over its size limit) must not run the statement with NULL in its
        // place.
        if (!bound)
            return false;
        ++index;
    }
    int result;
    while ((result = statement.step()) == SQLITE_ROW) {
        if (row)
            row(statement);
    }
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
