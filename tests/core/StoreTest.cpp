/*
 * These tests check the store's SQLite database from creation and upgrade to reading, writing and
 * searching notes. They compare what a Store returns with what plain SQL finds in the same
 * database file. The database tests prepare the file themselves, open a Store on it inside the
 * test, and then look at the file through a separate connection. The record and search tests start
 * from the fixture's ready store and its raw connection. Writes may still be queued when a call
 * returns: reads through the store wait for them, but the raw connection does not, so a flush or a
 * store read has to come first.
 */
#include "StoreTestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace velto {
namespace {

using test::RawDatabase;
using test::utc;

// The first two formats exactly as they were created, so an upgrade starts
// from the same text that older databases keep in sqlite_master.
constexpr char version1Script[] = R"sql(CREATE TABLE IF NOT EXISTS folders(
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

// Holds only what version 2 adds to version 1. Run without version1Script it gives a database that
// claims version 2 but has no notes table, which the failed upgrade test relies on.
constexpr char version2Script[]
    = "CREATE TABLE IF NOT EXISTS stamps(id TEXT PRIMARY KEY, mtime REAL NOT NULL);\n"
      "CREATE TABLE IF NOT EXISTS kv(key TEXT PRIMARY KEY, value TEXT NOT NULL);\n"
      "PRAGMA user_version = 2;";

// Opens no Store of its own, because each test has to decide what the file holds before the first
// opening. A new fixture object is made for each test, so no test sees another's database.
class StoreDatabase : public ::testing::Test {
protected:
    // Has to stay above dbPath: members are initialised in the order they are declared, and
    // dbPath's initialiser calls tmp.
    test::TempDir tmp;
    QString dbPath = tmp.file(QStringLiteral("velto.sqlite"));

    // An old database holding one note, one folder, one stamp and the folders stamp.
    void makeOldDatabase(int version, const char* extraSql = "") const
    {
        // The connection is local to this function, so it is gone before the caller opens a Store
        // on the file.
        RawDatabase db(dbPath);
        // The steps add up: a version 5 database gets both scripts, then the ordering column, then
        // the head column, in the order a real one would have gained them.
        ASSERT_TRUE(db.exec(version1Script));
        if (version >= 2) {
            ASSERT_TRUE(db.exec(version2Script));
        }
        // Version 4 has no block of its own. A version 4 database made here differs from a version
        // 3 one only in its number, and that number alone decides whether the upgrade keeps the
        // stamps.
        if (version >= 3) {
            ASSERT_TRUE(db.exec("ALTER TABLE notes ADD COLUMN ordering REAL"));
        }
        if (version >= 5) {
            ASSERT_TRUE(db.exec("ALTER TABLE notes ADD COLUMN head BLOB"));
        }
        // The insert fires the notes_ai trigger, which puts the row into the full-text index; the
        // later search for "dawn" depends on that. Times are seconds since 1970, so the folder's
        // 50 reads back as 00:00:50 on 1 January 1970.
        ASSERT_TRUE(db.exec("INSERT INTO notes(id, title, plain, body, created, modified) "
                            "VALUES ('N1', 'Harbour walk', 'Boats at dawn', x'7B7D', 100, 200);"
                            "INSERT INTO folders(id, name, sort, created) VALUES ('F1', 'Trips', 3, 50);"));
        // Both tables exist only from version 2 on. The two kv rows are there to be told apart: an
        // upgrade that drops the stamps must drop foldersMtime with them but leave the unrelated
        // key alone.
        if (version >= 2) {
            ASSERT_TRUE(db.exec("INSERT INTO stamps VALUES ('N1', 12.5);"
                                "INSERT INTO kv VALUES ('foldersMtime', '12.5'), ('other', 'kept');"));
        }
        ASSERT_TRUE(db.exec(extraSql));
        // Comes last because the scripts set the version themselves and would otherwise leave it
        // at 1 or 2, whatever was asked for.
        ASSERT_TRUE(db.exec(QByteArray("PRAGMA user_version = " + QByteArray::number(version)).constData()));
    }
};

TEST_F(StoreDatabase, FreshFileGetsTheWholeFormat)
{
    // Without a library folder the store works on the database alone, so nothing here depends on
    // note files.
    Store store(dbPath, std::nullopt);
    RawDatabase db(dbPath);
    EXPECT_EQ(db.value("PRAGMA user_version"), "7");
    EXPECT_EQ(db.value("PRAGMA journal_mode"), "wal");
    // In LIKE, % stands for any run of characters and _ for exactly one. The first filter hides
    // SQLite's own tables and automatic indexes, the second the tables FTS5 keeps behind
    // notes_fts, while notes_fts itself stays in the list. The order is by name only, so the type
    // in front of each entry plays no part in it.
    EXPECT_EQ(db.column("SELECT type || ' ' || name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' "
                        "AND name NOT LIKE 'notes_fts_%' ORDER BY name"),
        QStringList({"table digests", "table folders", "trigger folders_pending_ad", "trigger folders_pending_ai",
            "trigger folders_pending_au", "table kv", "table notes", "trigger notes_ad", "trigger notes_ai",
            "trigger notes_au", "table notes_fts", "index notes_list", "trigger notes_pending_ai",
            "trigger notes_pending_au", "index notes_shown", "index notes_trashed", "table pending", "table sizes", "table stamps"}));
    // Later steps append their columns to the stored definition, which keeps the script's own layout.
    EXPECT_EQ(db.value("SELECT sql FROM sqlite_master WHERE name = 'notes'"),
        "CREATE TABLE notes(\n"
        "    seq INTEGER PRIMARY KEY AUTOINCREMENT,\n"
        "    id TEXT NOT NULL UNIQUE,\n"
        "    folder TEXT,\n"
        "    title TEXT NOT NULL DEFAULT '',\n"
        "    preview TEXT NOT NULL DEFAULT '',\n"
        "    plain TEXT NOT NULL DEFAULT '',\n"
        "    body BLOB NOT NULL,\n"
        "    pinned INTEGER NOT NULL DEFAULT 0,\n"
        "    deleted REAL,\n"
        "    created REAL NOT NULL,\n"
        "    modified REAL NOT NULL, ordering REAL, head BLOB)");
    // The index takes its text from the notes table instead of keeping a copy, so the trigger has
    // to hand it the old title and text to remove their words. With the new values in the 'delete'
    // row, the old words would go on matching.
    EXPECT_EQ(db.value("SELECT sql FROM sqlite_master WHERE name = 'notes_au'"),
        "CREATE TRIGGER notes_au AFTER UPDATE OF title, plain ON notes BEGIN\n"
        "    INSERT INTO notes_fts(notes_fts, rowid, title, plain) VALUES ('delete', old.seq, old.title, "
        "old.plain);\n"
        "    INSERT INTO notes_fts(rowid, title, plain) VALUES (new.seq, new.title, new.plain);\n"
        "END");
    EXPECT_EQ(db.value("SELECT sql FROM sqlite_master WHERE name = 'notes_fts'"),
        "CREATE VIRTUAL TABLE notes_fts USING fts5(\n"
        "    title, plain, content='notes', content_rowid='seq', tokenize='unicode61 remove_diacritics 2')");
}

// Each case builds a database of one older format, opens it once with a Store to upgrade it, and
// then checks the rows through the store and the layout through SQL. Whatever the starting point,
// the result must be the same version, indexes and added columns; only the fate of the stamps
// differs.
TEST_F(StoreDatabase, OlderFormatsUpgradeKeepingTheirRows)
{
    const struct {
        int version;
        const char* extraSql;
        // Whether the file stamps and foldersMtime come through the upgrade. Databases below
        // version 4 lose them, those from version 4 on keep them.
        bool stampsKept;
    } cases[] = {
        {1, "", false},
        {2, "", false},
        {3, "", false},
        {4, "", true},
        // The column is already there, so its step has nothing left to do.
        {4, "ALTER TABLE notes ADD COLUMN head BLOB", true},
        {5, "", true},
        {6, "CREATE INDEX notes_meta ON notes(modified DESC, id, folder, title, preview, pinned, deleted, "
            "created, ordering); CREATE INDEX notes_trashed ON notes(deleted) WHERE deleted IS NOT NULL; "
            "DROP INDEX notes_modified",
            true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << c.version << " " << c.extraSql);
        // Every case needs an empty start: on the previous case's file the columns would already
        // exist and the inserts would hit the same ids.
        QFile::remove(dbPath);
        makeOldDatabase(c.version, c.extraSql);
        {
            Store store(dbPath, std::nullopt);
            EXPECT_EQ(store.meta(QStringLiteral("N1"))->title, "Harbour walk");
            // The word is only in the note's text, not its title, so a hit shows that the
            // full-text index still leads to the row after the upgrade.
            ASSERT_EQ(store.search(QStringLiteral("dawn"), 10).size(), 1);
            EXPECT_EQ(store.folders(),
                QList<Folder>(
                    {{QStringLiteral("F1"), QStringLiteral("Trips"), 3, utc("1970-01-01T00:00:50Z")}}));
        }
        RawDatabase db(dbPath);
        EXPECT_EQ(db.value("PRAGMA user_version"), "7");
        // Indexes that SQLite makes by itself for UNIQUE and PRIMARY KEY have no SQL text and are
        // left out. What remains must be exactly the current three, so notes_modified and
        // notes_meta from older formats have to be gone.
        EXPECT_EQ(db.column("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name"),
            QStringList({"notes_list", "notes_shown", "notes_trashed"}));
        // Column numbers start at 0 and the version 1 table has eleven columns, numbered 0 to 10.
        // From 11 on come the added ones, and neither may appear twice, even where head was there
        // before the upgrade.
        EXPECT_EQ(db.column("SELECT name FROM pragma_table_info('notes') WHERE cid >= 11"),
            QStringList({"ordering", "head"}));
        // A version 1 database had no kv table to put "other" in, so nothing is expected from it.
        // Versions 2 and 3 keep "other" and lose foldersMtime; from version 4 on both remain.
        const QStringList kept = c.version == 1 ? QStringList() : QStringList({"other"});
        EXPECT_EQ(db.column("SELECT key FROM kv ORDER BY key"),
            c.stampsKept ? QStringList({"foldersMtime", "other"}) : kept);
        EXPECT_EQ(db.column("SELECT id FROM stamps"), c.stampsKept ? QStringList({"N1"}) : QStringList());
    }
}

TEST_F(StoreDatabase, NewerFormatOpensUntouched)
{
    {
        RawDatabase db(dbPath);
        // Version 8 is one above the 7 a current database carries. Opening it must neither throw,
        // nor lower the number, nor create any table beside the one that is there.
        ASSERT_TRUE(db.exec("CREATE TABLE future(x); PRAGMA user_version = 8;"));
    }
    Store store(dbPath, std::nullopt);
    RawDatabase db(dbPath);
    EXPECT_EQ(db.value("PRAGMA user_version"), "8");
    EXPECT_EQ(db.column("SELECT name FROM sqlite_master"), QStringList({"future"}));
}

// A step that fails must not be skipped for good: the version stays where
// the last good step left it and opening says so.
TEST_F(StoreDatabase, FailedStepKeepsTheVersionAndFailsTheOpening)
{
    {
        RawDatabase db(dbPath);
        // Only the second script runs, so there is no notes table for the step to version 3 to
        // alter, and that step fails.
        ASSERT_TRUE(db.exec(version2Script));
        ASSERT_TRUE(db.exec("INSERT INTO stamps VALUES ('N1', 1)"));
    }
    try {
        Store store(dbPath, std::nullopt);
        // FAIL leaves the test at once. It is reached only if the constructor did not throw, and
        // it keeps a silent success from passing as a handled error.
        FAIL() << "opened";
    } catch (const StoreError& error) {
        EXPECT_EQ(error.reason(), StoreError::Reason::migration);
        EXPECT_EQ(error.message(), "Cannot upgrade the database to version 3: no such table: notes");
    }
    RawDatabase db(dbPath);
    // The upgrade stops at the step to version 3. The stamp is still there, although a completed
    // upgrade from version 2 would have cleared it.
    EXPECT_EQ(db.value("PRAGMA user_version"), "2");
    EXPECT_EQ(db.column("SELECT id FROM stamps"), QStringList({"N1"}));
}

TEST_F(StoreDatabase, OpeningFailuresThrow)
{
    // An ordinary file stands where the database's folder would have to be, so that folder cannot
    // be made and the failure comes before SQLite is asked for anything.
    tmp.write(QStringLiteral("plain-file"), "x");
    // Here the folder is fine but the database path is itself a directory, so the failure comes
    // from opening the database.
    QDir().mkpath(tmp.file(QStringLiteral("folder.sqlite")));
    const struct {
        const char* file;
        StoreError::Reason reason;
        // With nullptr only the reason is compared, not the text.
        const char* message;
    } cases[] = {
        {"plain-file/velto.sqlite", StoreError::Reason::folder, nullptr},
        {"folder.sqlite", StoreError::Reason::open, "Cannot open database"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        try {
            Store store(tmp.file(QString::fromLatin1(c.file)), std::nullopt);
            // Unlike FAIL, this records the failure and carries on, so the remaining case is still
            // tried.
            ADD_FAILURE() << "opened";
        } catch (const StoreError& error) {
            EXPECT_EQ(error.reason(), c.reason);
            if (c.message) {
                EXPECT_EQ(error.message(), c.message);
            }
        }
    }
}

TEST_F(StoreDatabase, DefaultLocationFollowsTheDataFolderThenXdg)
{
    // An unset variable and an empty one both read as an empty value, so whether it was set is
    // kept separately and the end of the test can restore either state.
    const QByteArray savedXdg = qgetenv("XDG_DATA_HOME");
    const bool hadXdg = qEnvironmentVariableIsSet("XDG_DATA_HOME");

    const QString folder = tmp.file(QStringLiteral("not/yet/there"));
    EXPECT_EQ(Store::defaultPath(folder), folder + "/velto.sqlite");
    EXPECT_EQ(Store::defaultLibraryRoot(folder), folder + "/Library");
    {
        // Working out the paths needs no folder to exist. Opening the store is what creates the
        // missing ones, here three levels deep.
        Store store(Store::defaultPath(folder), Store::defaultLibraryRoot(folder));
    }
    EXPECT_TRUE(QFileInfo(folder + "/velto.sqlite").isFile());

    qputenv("XDG_DATA_HOME", tmp.file(QStringLiteral("xdg")).toUtf8());
    EXPECT_EQ(Store::defaultPath(std::nullopt), tmp.file(QStringLiteral("xdg/Velto/velto.sqlite")));
    EXPECT_EQ(Store::defaultLibraryRoot(std::nullopt), tmp.file(QStringLiteral("xdg/Velto/Library")));

    // The environment belongs to the whole process, so later tests would see the changed value.
    // The checks above are EXPECT and not ASSERT, so one that fails does not skip this line.
    hadXdg ? qputenv("XDG_DATA_HOME", savedXdg) : qunsetenv("XDG_DATA_HOME");
}

class StoreRecords : public ::testing::Test, protected test::StoreFixture { };

TEST_F(StoreRecords, InsertStoresEveryFieldAndReplacesBySameId)
{
    const RichDocument doc = test::note(QStringLiteral("Groceries"), QStringLiteral("Milk and eggs"));
    // Every optional field is set and the three times all differ, so a field left out or two
    // columns swapped would show. The fractions .125 and .750 have exact binary forms and survive
    // being stored as REAL.
    NoteMeta meta {QStringLiteral("A"), QStringLiteral("F"), QStringLiteral("Groceries"),
        QStringLiteral("Milk and eggs"), true, utc("2024-03-07T10:00:00.125Z"),
        utc("2024-03-05T14:07:09.750Z"), utc("2024-03-06T08:00:00Z"), 2.5};
    store->insert(meta, doc);
    EXPECT_EQ(store->meta(QStringLiteral("A")), meta);
    EXPECT_EQ(store->body(QStringLiteral("A")), doc.encoded());
    EXPECT_EQ(store->head(QStringLiteral("A")), doc.cardExcerpt());
    EXPECT_EQ(raw.value("SELECT plain FROM notes"), "Groceries\nMilk and eggs");

    // The second insert has to replace the whole row: fields of the first that the new meta lacks
    // must not linger, and a list of one note shows that no second row was added.
    NoteMeta bare = test::metaFor(QStringLiteral("A"), doc, utc("2024-04-01T00:00:00Z"));
    store->insert(bare, doc);
    EXPECT_EQ(store->allNotes(), QList<NoteMeta>({bare}));

    // An unknown id gives no value at all, which callers can tell from a note whose stored body is
    // empty.
    EXPECT_EQ(store->meta(QStringLiteral("missing")), std::nullopt);
    EXPECT_EQ(store->body(QStringLiteral("missing")), std::nullopt);
    EXPECT_EQ(store->head(QStringLiteral("missing")), std::nullopt);
}

TEST_F(StoreRecords, AQueuedInsertIsStoredAsAnInsertIsAndReadInTurn)
{
    const RichDocument doc = test::note(QStringLiteral("Imported"), QStringLiteral("a long note"));
    const NoteMeta meta = test::metaFor(QStringLiteral("Q"), doc, utc("2024-04-01T00:00:00Z"));
    store->insertQueued(meta, doc);
    // Reads wait behind it on the queue.
    EXPECT_EQ(store->meta(QStringLiteral("Q")), meta);
    EXPECT_EQ(store->body(QStringLiteral("Q")), doc.encoded());
    // Looks at the disk directly and waits for nothing. It can follow without a flush because the
    // reads above have already waited for the insert, file included.
    EXPECT_TRUE(QFile::exists(notePath(QStringLiteral("Q"))));
}

TEST_F(StoreRecords, AllNotesListsTrashedTooNewestFirst)
{
    add(QStringLiteral("old"), test::note(QStringLiteral("Old")), utc("2024-01-01T00:00:00Z"));
    add(QStringLiteral("new"), test::note(QStringLiteral("New")), utc("2024-03-01T00:00:00Z"));
    add(QStringLiteral("mid"), test::note(QStringLiteral("Mid")), utc("2024-02-01T00:00:00Z"));
    // Trashing a note neither hides it from the list nor moves it. The notes were added as old,
    // new, mid, so the expected order can only come from their modified times.
    store->setDeleted(QStringLiteral("new"), utc("2024-03-02T00:00:00Z"));
    QStringList ids;
    for (const NoteMeta& meta : store->allNotes())
        ids.append(meta.id);
    EXPECT_EQ(ids, QStringList({"new", "mid", "old"}));
}

TEST_F(StoreRecords, TheIndexLeavesOutPreviewsButOfPinnedAndUntitledNotes)
{
    // The preview is made up from the id and not taken from the document, so the tests below see
    // whether the row keeps the preview it was given.
    const auto row = [](const char* id, const char* title, const char* modified, bool pinned = false) {
        NoteMeta meta {QString::fromLatin1(id), std::nullopt, QString::fromLatin1(title),
            QStringLiteral("preview of ") + QString::fromLatin1(id), pinned, std::nullopt, utc(modified),
            utc(modified), std::nullopt};
        return meta;
    };
    // The first two share a modified time. Their expected order is both the order they were
    // inserted in and the order of their ids.
    const QList<NoteMeta> rows {row("newest", "Newest", "2024-04-01T00:00:00Z"),
        row("tied", "Tied", "2024-04-01T00:00:00Z"), row("pinned", "Pinned", "2024-03-01T00:00:00Z", true),
        row("untitled", "", "2024-02-01T00:00:00Z"), row("plain", "Plain", "2024-01-01T00:00:00Z")};
    for (const NoteMeta& meta : rows)
        store->insert(meta, test::note(meta.title));

    QList<NoteMeta> expected = rows;
    // Rows 0, 1 and 4 have a title and are not pinned, so the index gives them an empty preview.
    // Row 2 is pinned and row 3 has no title, so both keep theirs.
    for (const int plain : {0, 1, 4})
        expected[plain].preview.clear();
    EXPECT_EQ(store->indexNotes(), expected);
    EXPECT_EQ(store->allNotes(), rows);

    // Covers all five notes, also the two whose previews the index already gave, each with the
    // modified time of its row.
    const QHash<QString, Store::StoredPreview> later = store->previews();
    EXPECT_EQ(later.size(), 5);
    for (const NoteMeta& meta : rows) {
        EXPECT_EQ(later.value(meta.id).preview, meta.preview) << qPrintable(meta.id);
        EXPECT_EQ(later.value(meta.id).modified, meta.modified) << qPrintable(meta.id);
    }
}

TEST_F(StoreRecords, SaveRewritesTheDocumentAndKeepsTheRest)
{
    const QDateTime created = utc("2024-01-01T00:00:00Z");
    NoteMeta meta = test::metaFor(QStringLiteral("A"), test::note(QStringLiteral("Draft")), created);
    meta.folder = QStringLiteral("F");
    meta.pinned = true;
    meta.order = 4;
    store->insert(meta, test::note(QStringLiteral("Draft")));

    const RichDocument edited = test::note(QStringLiteral("Plan"), QStringLiteral("Pack the tent"));
    store->save(QStringLiteral("A"), edited, utc("2024-02-02T02:02:02.500Z"));

    // A save changes the title, preview and modified time. Created time, folder, pin and order
    // have to stay as inserted, so the expected row starts as a copy of the original.
    NoteMeta expected = meta;
    expected.title = QStringLiteral("Plan");
    expected.preview = QStringLiteral("Pack the tent");
    expected.modified = utc("2024-02-02T02:02:02.500Z");
    EXPECT_EQ(store->allNotes(), QList<NoteMeta>({expected}));
    EXPECT_EQ(store->body(QStringLiteral("A")), edited.encoded());
    EXPECT_EQ(store->head(QStringLiteral("A")), edited.cardExcerpt());
    // The search index has to follow the save both ways: words of the new text are found, words of
    // the old one no longer are.
    EXPECT_EQ(store->search(QStringLiteral("tent"), 5).size(), 1);
    EXPECT_TRUE(store->search(QStringLiteral("draft"), 5).isEmpty());
}

TEST_F(StoreRecords, SingleFieldWritesChangeOnlyTheirField)
{
    const QDateTime when = utc("2024-01-01T00:00:00Z");
    // Both notes start out the same and get different changes, so a write that reached the wrong
    // row would show in the other note.
    for (const char* id : {"A", "B"}) {
        NoteMeta meta = test::metaFor(QString::fromLatin1(id), test::note(QStringLiteral("T")), when);
        meta.order = 9;
        meta.folder = QStringLiteral("old");
        store->insert(meta, test::note(QStringLiteral("T")));
    }
    store->setPinned(QStringLiteral("A"), true);
    store->setFolder(QStringLiteral("A"), QStringLiteral("F2"));
    store->setFolder(QStringLiteral("B"), std::nullopt);
    store->setDeleted(QStringLiteral("A"), utc("2024-05-05T05:05:05.005Z"));
    store->setDeleted(QStringLiteral("A"), std::nullopt);
    store->setDeleted(QStringLiteral("B"), utc("2024-05-05T05:05:05.005Z"));
    // One call can set the order of one note and clear that of another. The empty list after it
    // must be accepted and change nothing.
    store->setOrder({{QStringLiteral("A"), 1.5}, {QStringLiteral("B"), std::nullopt}});
    store->setOrder({});

    const NoteMeta a = *store->meta(QStringLiteral("A"));
    const NoteMeta b = *store->meta(QStringLiteral("B"));
    EXPECT_TRUE(a.pinned);
    EXPECT_EQ(a.folder, QStringLiteral("F2"));
    EXPECT_EQ(a.deleted, std::nullopt);
    EXPECT_EQ(a.order, 1.5);
    EXPECT_FALSE(b.pinned);
    EXPECT_EQ(b.folder, std::nullopt);
    EXPECT_EQ(b.deleted, utc("2024-05-05T05:05:05.005Z"));
    EXPECT_EQ(b.order, std::nullopt);
    // None of these writes counts as an edit, so the modified time stays and the note keeps its
    // place in the list.
    EXPECT_EQ(a.modified, when);
}

TEST_F(StoreRecords, DeleteAndPurgeRemoveOnlyTheirNotes)
{
    const QDateTime now = utc("2024-06-01T00:00:00Z");
    for (const char* id : {"gone", "old-trash", "new-trash", "kept"})
        add(QString::fromLatin1(id), test::note(QString::fromLatin1(id)), now);
    store->setDeleted(QStringLiteral("old-trash"), now.addDays(-40));
    store->setDeleted(QStringLiteral("new-trash"), now.addDays(-10));
    // An id that no note has must not keep the others in the same call from being deleted.
    store->deleteNotes({QStringLiteral("gone"), QStringLiteral("nobody")});
    store->deleteNotes({});

    // The cutoff is compared with the time a note was trashed, not with its modified time, which
    // is the same for all four. Trashed 40 days ago, old-trash outlives a cutoff of 41 days and
    // goes at 30; new-trash, at 10 days, stays both times. The note that was never trashed is not
    // touched.
    EXPECT_TRUE(store->purgeDeleted(now.addDays(-41)).isEmpty());
    EXPECT_EQ(store->purgeDeleted(now.addDays(-30)), QStringList({"old-trash"}));
    EXPECT_EQ(raw.column("SELECT id FROM notes ORDER BY id"), QStringList({"kept", "new-trash"}));
    EXPECT_TRUE(store->search(QStringLiteral("gone"), 5).isEmpty());
}

TEST_F(StoreRecords, HeadIsComputedOnceForRowsWithoutOne)
{
    const RichDocument doc = test::note(QStringLiteral("Letters"), QString(400, u'x'));
    add(QStringLiteral("A"), doc, utc("2024-01-01T00:00:00Z"));
    // Puts the row in the state of one from before the head column existed, since adding that
    // column leaves it NULL in the rows already there.
    ASSERT_TRUE(raw.exec("UPDATE notes SET head = NULL"));

    EXPECT_EQ(store->head(QStringLiteral("A")), doc.cardExcerpt());
    EXPECT_EQ(raw.value("SELECT head IS NOT NULL FROM notes"), "1");
    // The stored excerpt is used from now on; the body is no longer read.
    ASSERT_TRUE(raw.exec("UPDATE notes SET body = x''"));
    EXPECT_EQ(store->head(QStringLiteral("A")), doc.cardExcerpt());
    // Shows that the body really was emptied, so the excerpt just read cannot have been worked out
    // from it again.
    EXPECT_EQ(store->body(QStringLiteral("A")), QByteArray());
}

TEST_F(StoreRecords, FoldersSortBySortThenCreated)
{
    const Folder b {QStringLiteral("b"), QStringLiteral("Later"), 1, utc("2024-01-02T00:00:00Z")};
    const Folder a {QStringLiteral("a"), QStringLiteral("Earlier"), 1, utc("2024-01-01T00:00:00Z")};
    const Folder z {QStringLiteral("z"), QStringLiteral("First"), 0, utc("2024-09-09T00:00:00Z")};
    // Added in neither order. The result has z first for its lower sort although it is the newest,
    // then a before b, which share sort 1 and differ in created time.
    store->upsert(b);
    store->upsert(a);
    store->upsert(z);
    store->upsert({QStringLiteral("a"), QStringLiteral("Renamed"), 1, a.created});
    EXPECT_EQ(store->folders(),
        QList<Folder>({z, {QStringLiteral("a"), QStringLiteral("Renamed"), 1, a.created}, b}));

    NoteMeta filed = test::metaFor(QStringLiteral("N"), test::note(QStringLiteral("T")), a.created);
    filed.folder = QStringLiteral("z");
    store->insert(filed, test::note(QStringLiteral("T")));
    // Deleting a folder does not touch its notes: they keep the id of a folder that is gone, so
    // whoever reads a note's folder must expect one missing from the list.
    store->deleteFolder(QStringLiteral("z"));
    EXPECT_EQ(store->folders().size(), 2);
    EXPECT_EQ(store->meta(QStringLiteral("N"))->folder, QStringLiteral("z"));
}

TEST_F(StoreRecords, FlushWaitsForQueuedWrites)
{
    add(QStringLiteral("A"), test::note(QStringLiteral("One")), utc("2024-01-01T00:00:00Z"));
    // Saves that are still waiting may be replaced by newer ones, so not all fifty need reach the
    // table. Only the last, "Take 49", is sure to.
    for (int i = 0; i < 50; ++i)
        store->save(
            QStringLiteral("A"), test::note(QStringLiteral("Take %1").arg(i)), utc("2024-01-02T00:00:00Z"));
    // The raw connection is outside the store's queue and would otherwise read whatever title had
    // been written so far.
    store->flush();
    EXPECT_EQ(raw.value("SELECT title FROM notes"), "Take 49");
}

// White space parts words, including the no-break, em and ideographic spaces. ASCII punctuation
// inside a word is dropped without splitting it, so "a+b notes" becomes "ab" and "notes". Each
// word is quoted and followed by a star, which makes it a prefix search; the quotes also turn FTS5
// operators such as NEAR into ordinary text. Input with no word left gives no query, because an
// empty one would be a syntax error.
TEST(StoreSearchQuery, KeepsWordsAndDropsAsciiPunctuation)
{
    const struct {
        const char16_t* text;
        const char16_t* query; // nullptr: nothing to search
    } cases[] = {
        {u"", nullptr},
        {u" \t\n\u3000 ", nullptr},
        {u"!?. -- \"*\"", nullptr},
        {u"a+b notes", u"\"ab\"* \"notes\"*"},
        {u"don't", u"\"dont\"*"},
        {u"say\"hi\" there", u"\"sayhi\"* \"there\"*"},
        {u"snake_case-name:x", u"\"snakecasenamex\"*"},
        {u"café\u00A0مرحبا\u2003x", u"\"café\"* \"مرحبا\"* \"x\"*"},
        {u"NEAR(a b)", u"\"NEARa\"* \"b\"*"},
        {u"🎉party", u"\"🎉party\"*"},
    };
    for (const auto& c : cases) {
        const std::optional<QString> query = Store::ftsQuery(QString::fromUtf16(c.text));
        const QString text = QString::fromUtf16(c.text);
        if (c.query) {
            EXPECT_EQ(query, QString::fromUtf16(c.query)) << text.toStdString();
        } else {
            EXPECT_EQ(query, std::nullopt) << text.toStdString();
        }
    }
}

class StoreSearch : public ::testing::Test, protected test::StoreFixture {
protected:
    // Keeps the order of the hits, best first, which the ranking test needs.
    QStringList ids(const QString& text, int limit = 10)
    {
        QStringList found;
        for (const SearchHit& hit : store->search(text, limit))
            found.append(hit.id);
        return found;
    }
};

TEST_F(StoreSearch, MatchesEveryWordByPrefixIgnoringDiacritics)
{
    const QDateTime when = utc("2024-01-01T00:00:00Z");
    add(QStringLiteral("plan"), test::note(QStringLiteral("Holiday"), QStringLiteral("Plan the Café visit")),
        when);
    add(QStringLiteral("plain"), test::note(QStringLiteral("Notes"), QStringLiteral("plain cafe au lait")),
        when);
    add(QStringLiteral("other"), test::note(QStringLiteral("Other"), QStringLiteral("nothing here")), when);

    const struct {
        const char16_t* text;
        QStringList ids;
    } cases[] = {
        {u"pla", {"plain", "plan"}},
        {u"plan", {"plan"}},
        {u"café", {"plain", "plan"}},
        {u"CAFE visit", {"plan"}},
        {u"cafe missing", {}},
        {u"   ", {}},
        {u"\"", {}},
    };
    for (const auto& c : cases) {
        QStringList found = ids(QString::fromUtf16(c.text));
        // Ranking is not the point here, so the ids are sorted to match the alphabetical lists
        // above.
        found.sort();
        EXPECT_EQ(found, c.ids) << QString::fromUtf16(c.text).toStdString();
    }
}

TEST_F(StoreSearch, TitleRanksAboveBodyAndLimitCuts)
{
    const QDateTime when = utc("2024-01-01T00:00:00Z");
    // Stored first on purpose: a limit that cut by storage order would return this note and not
    // the better match.
    add(QStringLiteral("body"),
        test::note(QStringLiteral("Week"), QStringLiteral("Call about the garden today")), when);
    add(QStringLiteral("title"), test::note(QStringLiteral("Garden"), QStringLiteral("Tomatoes and beans")),
        when);
    add(QStringLiteral("trash"),
        test::note(QStringLiteral("Misc"), QStringLiteral("garden shed, garden gate")), when);
    store->setDeleted(QStringLiteral("trash"), when);

    EXPECT_EQ(ids(QStringLiteral("garden")).first(), "title");
    // The trashed note counts too, as the search does not leave trashed notes out. It has the word
    // twice in its text and still ranks below the one match in a title.
    EXPECT_EQ(ids(QStringLiteral("garden")).size(), 3);
    EXPECT_EQ(ids(QStringLiteral("garden"), 2).size(), 2);
    // The limit keeps the best, not the first stored.
    EXPECT_EQ(ids(QStringLiteral("garden"), 1), QStringList {QStringLiteral("title")});
    EXPECT_TRUE(ids(QStringLiteral("garden"), 0).isEmpty());
}

TEST_F(StoreSearch, SnippetIsNineTokensOfPlainTextWithEllipses)
{
    add(QStringLiteral("A"),
        test::note(QStringLiteral("Counting"),
            QStringLiteral("one two three four five six seven eight nine ten eleven twelve thirteen "
                           "fourteen fifteen sixteen seventeen eighteen nineteen twenty")),
        utc("2024-01-01T00:00:00Z"));
    // The window has the match in the middle: four words before "twelve" and four after, with an
    // ellipsis at each end where text was cut.
    EXPECT_EQ(store->search(QStringLiteral("twelve"), 5),
        QList<SearchHit>({{QStringLiteral("A"),
            QStringLiteral("…eight nine ten eleven twelve thirteen fourteen fifteen sixteen…")}}));
    // The plain text begins with the title, so "Counting" and the next eight words fill the nine.
    // Nothing was cut in front, so only the end has an ellipsis, and the line break stays.
    EXPECT_EQ(store->search(QStringLiteral("counting"), 5),
        QList<SearchHit>(
            {{QStringLiteral("A"), QStringLiteral("Counting\none two three four five six seven eight…")}}));
}

// A hit's words are cut as the index's own snippet() cuts them, wherever
// the matches fall: at either end, in a later sentence, apart or repeated,
// in the title alone, across scripts, as a phrase of several tokens.
TEST_F(StoreSearch, ExcerptsAreTheIndexSnippets)
{
    QString longText;
    // Scatters full stops and colons through the text, because snippet() favours windows that
    // begin a sentence. Where both conditions hold the first wins: 203 is 7 times 29 and leaves 16
    // when divided by 17, so "end. " goes before w203.
    for (int i = 0; i < 300; ++i)
        longText += (i % 17 == 16         ? QStringLiteral("end. ")
                            : i % 29 == 0 ? QStringLiteral("list: ")
                                          : QString())
            + QStringLiteral("w%1 ").arg(i);
    longText += QStringLiteral("needle last words");
    const struct {
        const char16_t* title;
        QString body;
    } notes[] = {
        {u"Counting",
            QStringLiteral("one two three four five six seven eight nine ten eleven twelve thirteen fourteen "
                           "fifteen sixteen seventeen eighteen nineteen twenty")},
        {u"Sentences",
            QStringLiteral("First sentence here. Second one starts: then the match word appears late in a "
                           "long sentence that keeps going on and on without a stop")},
        {u"Repeats",
            QStringLiteral("alpha beta alpha gamma delta alpha epsilon zeta eta theta iota kappa lambda mu "
                           "alpha nu xi")},
        {u"Apart", QStringLiteral("red a b c d e f g h i j k blue l m n o p q r s t u red blue v w x y z")},
        {u"Tiny", QStringLiteral("tiny note")},
        {u"Zebra",
            QStringLiteral("a body that never names the animal of the title at all, only other words")},
        {u"Crème",
            QStringLiteral("Crème brûlée à la café, naïve résumé façade déjà vu encore une fois merci "
                           "beaucoup et au revoir")},
        {u"Dots",
            QStringLiteral("words before x·y and words after and more and more words to fill the window")},
        {u"Mixed",
            QStringLiteral("ascii words first, then a naïve word and abcédef, 2×3÷4 ª µ º ½ mid½way "
                           "Ünder×Über then ascii "
                           "again: until the target word comes near the end of it all")},
        {u"Blanks", QStringLiteral("tabs\tand  double  spaces.  Next:  thing\r\nafter a break.\n\nnew one")},
        {u"Lonely", QString()},
        {u"日本", QStringLiteral("日本語のテキスト とても長い文章です 検索 された 言葉 の 後 に 続く 文字")},
        {u"Long", longText},
    };
    // Numbers the notes in the order of the table, so an id in a failure message leads back to its
    // entry: N0 is "Counting", N12 is "Long".
    int n = 0;
    for (const auto& note : notes)
        add(QStringLiteral("N%1").arg(n++), test::note(QString::fromUtf16(note.title), note.body),
            utc("2024-01-01T00:00:00Z"));

    const char16_t* const searches[] = {u"twelve", u"one", u"twenty", u"nineteen twenty", u"match", u"starts",
        u"alpha", u"red blue", u"blue", u"tiny", u"zebra", u"cafe", u"resume revoir", u"x·y", u"next",
        u"thing new", u"lonely", u"検索", u"needle", u"w150", u"w3 needle", u"a", u"e", u"target", u"abcedef",
        u"naive", u"3", u"µ", u"mid", u"uber"};
    for (const char16_t* search : searches) {
        const QString text = QString::fromUtf16(search);
        // The limit is well above the thirteen notes, so every match is compared and none is cut
        // off.
        const QList<SearchHit> hits = store->search(text, 50);
        // Without a hit the loop below would compare nothing and the search would pass unnoticed.
        EXPECT_FALSE(hits.isEmpty()) << text.toStdString();
        for (const SearchHit& hit : hits) {
            // SQLite itself supplies the expected text: column 1 is plain, the match gets no
            // markers, and the window is nine tokens. The same ftsQuery result is used, so both
            // sides look for the same words. It can stand inside single quotes because ftsQuery
            // drops apostrophes, and it is dereferenced without a check because every search above
            // contains a word.
            const QString expected = raw.value(QStringLiteral(
                "SELECT snippet(notes_fts, 1, '', '', '…', 9) FROM notes_fts JOIN notes ON notes.seq = "
                "notes_fts.rowid WHERE notes_fts MATCH '%1' AND notes.id = '%2'")
                                                   .arg(*Store::ftsQuery(text), hit.id)
                                                   .toUtf8());
            EXPECT_EQ(hit.snippet, expected) << text.toStdString() << " in " << hit.id.toStdString();
        }
    }
}

} // namespace
} // namespace velto
