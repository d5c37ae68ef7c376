/*
 * Checks on an in-memory database that rows stay after commit(), that leaving the scope without it
 * undoes them, and that a transaction begun inside another is inactive and cannot commit.
 */
#include "platform/Sqlite.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace velto;

namespace {

// Gives -1 when no row comes back, so a failed query cannot pass for an empty table.
qint64 count(const Sqlite::Database& db)
{
    Sqlite::Statement statement(db.handle(), "SELECT count(*) FROM t");
    return statement.step() == SQLITE_ROW ? statement.int64(0) : -1;
}

} // namespace

TEST(SqliteTransaction, CommitKeepsAndScopeExitRollsBack)
{
    Sqlite::Database db;
    ASSERT_EQ(db.open(QStringLiteral(":memory:"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE), SQLITE_OK);
    ASSERT_TRUE(db.exec("CREATE TABLE t(x)"));
    {
        Sqlite::Transaction transaction(db);
        ASSERT_TRUE(transaction.isActive());
        ASSERT_TRUE(db.exec("INSERT INTO t VALUES (1)"));
        EXPECT_TRUE(transaction.commit());
        EXPECT_FALSE(transaction.commit());
    }
    {
        Sqlite::Transaction transaction(db);
        ASSERT_TRUE(db.exec("INSERT INTO t VALUES (2)"));
        // The connection sees its own uncommitted row: 2 here, 1 after the rollback.
        EXPECT_EQ(count(db), 2);
    } // an early return
    EXPECT_EQ(count(db), 1);

    // The connection is out of the transaction again, so another can begin.
    Sqlite::Transaction next(db);
    EXPECT_TRUE(next.isActive());
    Sqlite::Transaction nested(db);
    EXPECT_FALSE(nested.isActive());
    EXPECT_FALSE(nested.commit());
}
