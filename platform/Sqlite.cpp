/*
 * Wraps a SQLite connection, its transactions and its prepared statements so that each is released
 * by its destructor or by close(). A Transaction rolls back unless commit() succeeded. A Statement
 * is bound, stepped, read column by column, then reset for the next use. Failures come back as
 * return values; only transactions log them.
 */
#include "platform/Sqlite.h"

#include "platform/Logging.h"

#include <QFile>

#include <sqlite3.h>

namespace velto::Sqlite {

int Database::open(const QString& path, int flags)
{
    close();
    // A failed open usually still leaves a handle, which is kept so that errorMessage() can
    // explain the failure. SQLite leaves none only when it cannot allocate one, hence the fixed
    // text there.
    return sqlite3_open_v2(QFile::encodeName(path).constData(), &m_handle, flags, nullptr);
}

void Database::close()
{
    // The v2 form lets statements outlive this call: SQLite frees the connection once the last is
    // finalized.
    if (m_handle)
        sqlite3_close_v2(m_handle);
    m_handle = nullptr;
}

bool Database::exec(const char* sql) const
{
    return m_handle && sqlite3_exec(m_handle, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

QString Database::errorMessage() const
{
    return m_handle ? QString::fromUtf8(sqlite3_errmsg(m_handle)) : QStringLiteral("out of memory");
}

Transaction::Transaction(const Database& db) : m_db(db), m_active(db.exec("BEGIN"))
{
    if (!m_active)
        qCWarning(lcStore) << "Cannot begin a transaction:" << db.errorMessage();
}

Transaction::~Transaction()
{
    // Skipped when BEGIN failed or the commit went through, as there is then nothing to undo.
    if (m_active && !m_db.exec("ROLLBACK"))
        qCWarning(lcStore) << "Cannot roll back:" << m_db.errorMessage();
}

bool Transaction::commit()
{
    if (!m_active)
        return false;
    if (!m_db.exec("COMMIT")) {
        qCWarning(lcStore) << "Cannot commit:" << m_db.errorMessage();
        return false; // the destructor rolls back
    }
    m_active = false;
    return true;
}

Statement::Statement(sqlite3* db, QByteArrayView sql)
{
    if (db && sqlite3_prepare_v2(db, sql.data(), int(sql.size()), &m_stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
}

Statement::~Statement()
{
    sqlite3_finalize(m_stmt);
}

bool Statement::bindText(int index, QStringView text)
{
    // The converted text dies with this call, so SQLITE_TRANSIENT makes SQLite copy it.
    const QByteArray utf8 = text.toUtf8();
    return sqlite3_bind_text64(
               m_stmt, index, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT, SQLITE_UTF8)
        == SQLITE_OK;
}

// Parameter indexes count from 1, while the columns read below count from 0.
bool Statement::bindInt(int index, qint64 value)
{
    return sqlite3_bind_int64(m_stmt, index, value) == SQLITE_OK;
}

bool Statement::bindReal(int index, double value)
{
    return sqlite3_bind_double(m_stmt, index, value) == SQLITE_OK;
}

bool Statement::bindBlobInPlace(int index, QByteArrayView bytes)
{
    // A null pointer would bind NULL rather than an empty blob.
    static const char none = 0;
    // SQLITE_STATIC means no copy: the caller must keep the bytes alive and unchanged until the
    // parameter is bound again or cleared by reset().
    return sqlite3_bind_blob64(m_stmt, index, bytes.isEmpty() ? &none : bytes.data(),
               sqlite3_uint64(bytes.size()), SQLITE_STATIC)
        == SQLITE_OK;
}

bool Statement::bindTextInPlace(int index, QByteArrayView utf8)
{
    static const char none = 0;
    return sqlite3_bind_text64(m_stmt, index, utf8.isEmpty() ? &none : utf8.data(), sqlite3_uint64(utf8.size()),
               SQLITE_STATIC, SQLITE_UTF8)
        == SQLITE_OK;
}

bool Statement::bindNull(int index)
{
    return sqlite3_bind_null(m_stmt, index) == SQLITE_OK;
}

int Statement::step()
{
    return sqlite3_step(m_stmt);
}

void Statement::reset()
{
    sqlite3_reset(m_stmt);
    // sqlite3_reset keeps the bindings; clearing them lets go of bytes bound in place and makes
    // unbound parameters NULL next time.
    sqlite3_clear_bindings(m_stmt);
}

// True between a step that returned a row and the end of the results or a reset.
bool Statement::busy() const
{
    return sqlite3_stmt_busy(m_stmt) != 0;
}

bool Statement::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

qint64 Statement::int64(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

double Statement::real(int column) const
{
    return sqlite3_column_double(m_stmt, column);
}

QString Statement::text(int column) const
{
    // The text is fetched before its length, since fetching may convert the value to UTF-8 and
    // change its size.
    const auto* utf8 = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    return utf8 ? QString::fromUtf8(utf8, sqlite3_column_bytes(m_stmt, column)) : QString();
}

QByteArray Statement::blob(int column) const
{
    // SQLite gives a null pointer for an empty blob as well as for NULL; isNull() tells them
    // apart.
    const void* bytes = sqlite3_column_blob(m_stmt, column);
    return bytes ? QByteArray(static_cast<const char*>(bytes), sqlite3_column_bytes(m_stmt, column))
                 : QByteArray();
}

} // namespace velto::Sqlite
