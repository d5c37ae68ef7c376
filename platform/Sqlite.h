#pragma once

#include <QByteArray>
#include <QString>

struct sqlite3;
struct sqlite3_stmt;

namespace velto::Sqlite {

// One connection. Closing defers until every statement of it is finalized,
// so a statement that outlives its connection object is still safe.
class Database {
public:
    Database() = default;
    ~Database() { close(); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Returns the SQLite result code. A failed open may still leave a handle
    // (it carries the error message); it is closed with the object.
    int open(const QString& path, int flags);
    void close();

    sqlite3* handle() const { return m_handle; }
    // Runs every statement of a script in turn, stopping at the first failure.
    bool exec(const char* sql) const;
    QString errorMessage() const;

private:
    sqlite3* m_handle = nullptr;
};

// Begins a transaction at once; one that goes out of scope without commit()
// rolls back, so an early return or a throw leaves nothing half written.
class Transaction {
public:
    explicit Transaction(const Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // False when BEGIN failed: the statements then run one by one.
    bool isActive() const { return m_active; }
    // A commit that fails rolls back, rather than leave the connection inside
    // a transaction that every later BEGIN would trip over.
    bool commit();

private:
    const Database& m_db;
    bool m_active;
};

// One prepared statement, finalized when it goes out of scope.
class Statement {
public:
    // A statement that fails to prepare, or text that holds none, is not valid().
    Statement(sqlite3* db, QByteArrayView sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool valid() const { return m_stmt != nullptr; }
    sqlite3_stmt* handle() const { return m_stmt; }

    // Parameters count from 1. Text is copied by SQLite.
    bool bindText(int index, QStringView text);
    bool bindInt(int index, qint64 value);
    bool bindReal(int index, double value);
    // Not copied: the bytes must stay as they are until reset().
    bool bindBlobInPlace(int index, QByteArrayView bytes);
    // UTF-8 text, not copied either.
    bool bindTextInPlace(int index, QByteArrayView utf8);
    bool bindNull(int index);

    // The SQLite result code: SQLITE_ROW, SQLITE_DONE or an error.
    int step();
    // Ready to run again: back to the start, every parameter unbound.
    void reset();
    // Stepped and not yet reset or done.
    bool busy() const;

    // Columns count from 0. NULL reads as "", 0 or empty bytes.
    bool isNull(int column) const;
    qint64 int64(int column) const;
    double real(int column) const;
    QString text(int column) const;
    QByteArray blob(int column) const;

private:
    sqlite3_stmt* m_stmt = nullptr;
};

} // namespace velto::Sqlite
