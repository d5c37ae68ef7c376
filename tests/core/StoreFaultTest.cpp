#include "StoreTestSupport.h"
#include "core/Attachments.h"
#include "core/NoteMarkdown.h"
#include "platform/FileIO.h"
#include "support/SlowDisk.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <limits>

namespace velto {
namespace {

using test::note;
using test::utc;

std::optional<NoteFile> fileOf(const QString& root, const QString& id)
{
    const std::optional<QByteArray> bytes = FileIO::readAll(root + "/Notes/" + id + ".md");
    return bytes ? NoteMarkdown::parse(*bytes, id + ".md", 0) : std::nullopt;
}

// Every row has a file that holds the same note, and none waits for its file.
void expectRowsMatchFiles(Store& store, const QString& root)
{
    for (const NoteMeta& meta : store.allNotes()) {
        const std::optional<NoteFile> file = fileOf(root, meta.id);
        ASSERT_TRUE(file) << meta.id.toStdString();
        EXPECT_EQ(file->doc, RichDocument::decode(*store.body(meta.id))) << meta.id.toStdString();
        EXPECT_EQ(file->pinned, meta.pinned) << meta.id.toStdString();
    }
    EXPECT_EQ(test::RawDatabase(store.path()).value("SELECT count(*) FROM pending"), "0");
}

class StoreFaults : public ::testing::Test, protected test::StoreFixture {
protected:
    void SetUp() override { record(*store); }

    void record(Store& target)
    {
        target.onFailure = [this](const StoreFailure& failure) {
            std::lock_guard lock(m_lock);
            m_failures.append(failure);
        };
    }

    QList<StoreFailure> failures()
    {
        std::lock_guard lock(m_lock);
        return m_failures;
    }

    std::optional<NoteFile> fileOf(const QString& id) const { return velto::fileOf(root, id); }
    void expectRowsMatchFiles() { velto::expectRowsMatchFiles(*store, root); }

private:
    std::mutex m_lock;
    QList<StoreFailure> m_failures;
};

// MARK: A full disk

TEST_F(StoreFaults, FullDiskKeepsTheOldFileReportsAndIsWrittenOnceThereIsRoom)
{
    const test::SmallDisk disk(root, 256 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a small file system here";
    add("a", note("Old", "before"), utc("2024-01-01T00:00:00Z"));
    store->upsert({"F1", "Folder", 0, utc("2024-01-01T00:00:00Z")});
    ASSERT_TRUE(store->flush());
    const QByteArray oldFile = tmp.read("Library/Notes/a.md");
    const QByteArray oldFolders = tmp.read("Library/folders.json");

    test::fillUp(root + "/filler");
    store->save("a", note("New", QString(20000, u'x')), utc("2024-01-02T00:00:00Z"));
    store->upsert({"F2", "Second", 1, utc("2024-01-02T00:00:00Z")});
    EXPECT_FALSE(store->flush());
    EXPECT_FALSE(store->flush()) << "each flush tries the failed save again";

    EXPECT_EQ(tmp.read("Library/Notes/a.md"), oldFile);
    EXPECT_EQ(tmp.read("Library/folders.json"), oldFolders);
    EXPECT_EQ(QDir(root + "/Notes").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList({"a.md"}));
    const QList<StoreFailure> reported = failures();
    ASSERT_GE(reported.size(), 3);
    EXPECT_EQ(reported[0].kind, StoreFailure::Kind::diskFull);
    EXPECT_EQ(reported[0].path, notePath("a"));
    EXPECT_EQ(reported[1].path, root + "/folders.json");
    for (const StoreFailure& retried : reported.sliced(2))
        EXPECT_EQ(retried.path, notePath("a")) << "only the failed save is tried again";

    // The row kept the save: once there is room the next save writes it out with its own.
    QFile::remove(root + "/filler");
    add("b", note("Other"), utc("2024-01-03T00:00:00Z"));
    EXPECT_TRUE(store->flush());
    EXPECT_EQ(fileOf("a")->doc.title(), "New");
    EXPECT_EQ(Store::decodeFolders(tmp.read("Library/folders.json"))->size(), 2);
    EXPECT_TRUE(store->syncFromFiles().isEmpty());
    expectRowsMatchFiles();
}

// Saves go on while the process may write only so many bytes per file, as
// on a disk that fills up: the database or the file write fails now and
// then. No note file is ever replaced by less than a whole note, and once
// writes succeed again one sync makes every row and its file agree.
TEST_F(StoreFaults, SavesUnderAFileSizeLimitNeverLeaveAShortFile)
{
    for (int i = 0; i < 4; ++i)
        add(QString::number(i), note("Note " + QString::number(i)), utc("2024-01-01T00:00:00Z"));
    ASSERT_TRUE(store->flush());
    bool anyFailed = false;
    {
        const test::FileSizeLimit limit(48 * 1024);
        for (int round = 1; round <= 40; ++round) {
            const QString id = QString::number(round % 4);
            store->save(id, note("Note " + id, QString(round * 900, QChar(u'a' + round % 26))),
                utc("2024-01-02T00:00:00Z").addSecs(round));
            anyFailed = !store->flush() || anyFailed;
        }
    }
    EXPECT_TRUE(anyFailed);
    for (int i = 0; i < 4; ++i) {
        const std::optional<NoteFile> file = fileOf(QString::number(i));
        ASSERT_TRUE(file);
        const QString body = file->doc.plainText().section(u'\n', 1);
        EXPECT_TRUE(body.isEmpty() || body.count(body[0]) == body.size()) << "a cut note: " << body.size();
    }
    store->syncFromFiles();
    expectRowsMatchFiles();
}

// MARK: A crash or a failed write between the row and its file

// The row changed and the process died before its file was written: the row
// is marked in the same transaction, so the next sync writes the file. A file
// changed elsewhere meanwhile still wins, as any changed file does.
TEST_F(StoreFaults, RowChangedWithoutItsFileIsWrittenByTheNextSync)
{
    const struct {
        const char* name;
        bool fileChangedElsewhere;
        const char* expectedTitle;
    } cases[] = {
        {"file untouched", false, "From the row"},
        // Neither is lost: the row's text stays, the other version is kept beside it.
        {"file changed elsewhere", true, "From the row"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        add("a", note("First"), utc("2024-01-01T00:00:00Z"));
        ASSERT_TRUE(store->flush());
        const RichDocument changed = note("From the row");
        ASSERT_TRUE(raw.exec(("UPDATE notes SET title='From the row', body=x'" + changed.encoded().toHex()
            + "', pinned=1 WHERE id='a'")
                                 .constData()));
        // The process died here: the store opens again.
        store.reset();
        store = std::make_unique<Store>(dbPath, root);
        record(*store);
        if (c.fileChangedElsewhere)
            writeElsewhere("Notes/a.md", test::noteFileText("From elsewhere", "2024-01-01T00:00:00Z"),
                test::fileTime(notePath("a")) + 5);

        store->syncFromFiles();
        EXPECT_EQ(title("a"), c.expectedTitle);
        QStringList titles;
        for (const NoteMeta& meta : store->allNotes())
            titles << meta.title;
        titles.sort();
        EXPECT_EQ(titles, c.fileChangedElsewhere ? QStringList({"From elsewhere (changed outside)", "From the row"})
                                                 : QStringList {"From the row"});
        expectRowsMatchFiles();
        for (const NoteMeta& meta : store->allNotes())
            store->deleteNotes({meta.id});
    }
}

// Without a stamp (a library used for the first time, or after a switch) a
// row changed after its file was written wins even within the same second.
TEST_F(StoreFaults, PendingRowWinsATieWithAnUnstampedFile)
{
    add("a", note("Text"), utc("2024-01-01T00:00:00Z"));
    ASSERT_TRUE(store->flush());
    ASSERT_TRUE(raw.exec("UPDATE notes SET pinned=1 WHERE id='a'"));
    ASSERT_TRUE(raw.exec("DELETE FROM stamps"));
    store->syncFromFiles();
    EXPECT_TRUE(store->meta("a")->pinned);
    expectRowsMatchFiles();
}

// A crash after the folder table changed leaves folders.json behind it; the
// next sync writes it instead of reading the stale file back.
TEST_F(StoreFaults, FolderChangeWithoutItsFileIsWrittenByTheNextSync)
{
    store->upsert({"F1", "Folder", 0, utc("2024-01-01T00:00:00Z")});
    ASSERT_TRUE(store->flush());
    ASSERT_TRUE(raw.exec("INSERT INTO folders VALUES ('F2', 'Second', 1, 0)"));
    EXPECT_FALSE(store->syncFromFiles().foldersChanged);
    EXPECT_EQ(store->folders().size(), 2);
    EXPECT_EQ(Store::decodeFolders(tmp.read("Library/folders.json"))->size(), 2);
    EXPECT_EQ(raw.value("SELECT count(*) FROM pending"), "0");
}

TEST_F(StoreFaults, BackupWritesPendingNotesFirst)
{
    add("a", note("First"), utc("2024-01-01T00:00:00Z"));
    store->upsert({"F1", "Folder", 0, utc("2024-01-01T00:00:00Z")});
    ASSERT_TRUE(store->flush());
    ASSERT_TRUE(raw.exec("UPDATE folders SET name='Renamed'"));
    ASSERT_TRUE(raw.exec(
        ("UPDATE notes SET body=x'" + note("Second").encoded().toHex() + "' WHERE id='a'").constData()));
    store->backup(tmp.file("data/Backups"), 7);
    const QString today = "velto-" + QDate::currentDate().toString("yyyy-MM-dd");
    EXPECT_TRUE(tmp.read("data/Backups/" + today + "/Notes/a.md").contains("# Second"));
    EXPECT_TRUE(tmp.read("data/Backups/" + today + "/folders.json").contains("Renamed"));
}

// Child processes are killed at random moments in StoreCrashTest; this is the
// same state made on purpose, with a file write that fails.
TEST_F(StoreFaults, FailedWriteLeavesTheNotePendingUntilItLands)
{
    add("a", note("First"), utc("2024-01-01T00:00:00Z"));
    ASSERT_TRUE(store->flush());
    const QByteArray oldFile = tmp.read("Library/Notes/a.md");
    const double oldTime = test::fileTime(notePath("a"));
    // A folder in the file's place makes the rename fail.
    QFile::remove(notePath("a"));
    QDir().mkpath(notePath("a"));
    store->save("a", note("Second"), utc("2024-01-02T00:00:00Z"));
    EXPECT_FALSE(store->flush());
    ASSERT_FALSE(failures().isEmpty());
    EXPECT_EQ(failures().first().kind, StoreFailure::Kind::io);
    EXPECT_EQ(raw.column("SELECT id FROM pending"), QStringList({"a"}));

    // The old file back as it was: the write failed, the file is stale.
    QDir().rmdir(notePath("a"));
    writeElsewhere("Notes/a.md", oldFile, oldTime);
    store->syncFromFiles();
    EXPECT_EQ(fileOf("a")->doc, note("Second"));
    expectRowsMatchFiles();
}

// A note file that cannot be written leaves the database the only copy of
// what was typed, and its log was made safe only at the next checkpoint or
// at quit: a power cut lost it. The log is made safe at once then, and only
// then.
TEST_F(StoreFaults, AFailedNoteWriteMakesTheDatabaseLogSafeAtOnce)
{
    add("a", note("First"), utc("2024-01-01T00:00:00Z"));
    ASSERT_TRUE(store->flush());
    std::mutex lock;
    QStringList synced;
    const auto saveWatchingSyncs = [&](const RichDocument& doc) {
        synced.clear();
        const test::SlowDisk disk(tmp.file("data"), [&](const QString& file) {
            std::lock_guard guard(lock);
            synced << QFileInfo(file).fileName();
        });
        store->save("a", doc, utc("2024-01-02T00:00:00Z"));
        return store->flush();
    };
    EXPECT_TRUE(saveWatchingSyncs(note("Second")));
    EXPECT_FALSE(synced.contains("velto.sqlite-wal")) << "a note written is left to the checkpoint";

    // A folder in the file's place makes the write fail.
    QFile::remove(notePath("a"));
    QDir().mkpath(notePath("a"));
    EXPECT_FALSE(saveWatchingSyncs(note("Third")));
    EXPECT_TRUE(synced.contains("velto.sqlite-wal"));
    EXPECT_EQ(RichDocument::decode(*store->body("a")), note("Third"));
}

// A note made and typed into while nothing can be written: its insert
// failed, so its saves have no row to change. It stays unsaved, and the
// first retry once there is room stores what was typed last.
TEST_F(StoreFaults, ANoteMadeWhileNothingCanBeWrittenIsStoredByTheRetryOnceThereIsRoom)
{
    ASSERT_TRUE(store->flush());
    {
        const test::FileSizeLimit limit(1);
        add("new", note("Typed", "on a full disk"), utc("2024-01-01T00:00:00Z"));
        store->save("new", note("Typed", "on a full disk, and more"), utc("2024-01-01T00:00:05Z"));
        EXPECT_FALSE(store->flush());
        EXPECT_EQ(store->unsavedNotes(), QSet<QString>({"new"}));
        EXPECT_FALSE(store->meta("new"));
    }
    store->retryUnsaved();
    EXPECT_EQ(store->unsavedNotes(), QSet<QString>());
    EXPECT_TRUE(store->flush());
    store = std::make_unique<Store>(dbPath, root);
    ASSERT_TRUE(store->meta("new"));
    EXPECT_EQ(store->meta("new")->modified, utc("2024-01-01T00:00:05Z"));
    EXPECT_EQ(RichDocument::decode(*store->body("new")), note("Typed", "on a full disk, and more"));
    ASSERT_TRUE(fileOf("new"));
    EXPECT_EQ(fileOf("new")->doc, note("Typed", "on a full disk, and more"));
}

// Velto started on a disk with no room left: SQLite cannot make the shared
// index a WAL database is read through, yet the notes are all there to show,
// a save waits unsaved, and once there is room it is written to the same
// database, not to one kept somewhere else.
TEST_F(StoreFaults, AStartOnAFullDiskShowsTheNotesAndWritesOnceThereIsRoom)
{
    const QString disk = tmp.file("disk");
    const test::SmallDisk small(disk, 512 * 1024);
    if (!small.mounted())
        GTEST_SKIP() << "cannot mount a small file system here";
    const QString database = disk + "/data/velto.sqlite";
    const QString library = disk + "/Library";
    {
        Store first(database, library);
        first.insert(test::metaFor("a", note("Kept", "from before"), utc("2024-01-01T00:00:00Z")),
            note("Kept", "from before"));
        ASSERT_TRUE(first.flush());
    }
    test::fillUp(disk + "/filler");

    std::optional<Store> full;
    ASSERT_NO_THROW(full.emplace(database, library));
    record(*full);
    ASSERT_TRUE(full->openedAlone());
    EXPECT_EQ(full->openedAlone()->kind, StoreFailure::Kind::diskFull);
    ASSERT_EQ(full->allNotes().size(), 1);
    EXPECT_EQ(RichDocument::decode(*full->body("a")), note("Kept", "from before"));
    EXPECT_EQ(full->search("before", 10).size(), 1) << "the index is read as well";
    full->save("a", note("Kept", "typed while full"), utc("2024-01-02T00:00:00Z"));
    EXPECT_FALSE(full->flush());
    EXPECT_EQ(full->unsavedNotes(), QSet<QString>({"a"}));
    ASSERT_FALSE(failures().isEmpty());
    EXPECT_EQ(failures().first().kind, StoreFailure::Kind::diskFull);

    QFile::remove(disk + "/filler");
    full->retryUnsaved();
    EXPECT_TRUE(full->flush());
    EXPECT_EQ(full->unsavedNotes(), QSet<QString>());
    full.reset();
    Store again(database, library);
    EXPECT_FALSE(again.openedAlone());
    EXPECT_EQ(RichDocument::decode(*again.body("a")), note("Kept", "typed while full"));
    EXPECT_EQ(velto::fileOf(library, "a")->doc, note("Kept", "typed while full"));
}

// Started without room on the disk, the store read the library's changes
// but could not keep them, and nothing read them again once there was room;
// the database stayed held by this process alone for the whole session, so
// other programs reading it were told it was locked. The sync says it is
// unfinished until what it read is written, and the database is shared
// again once there is room.
TEST_F(StoreFaults, AStartWithoutRoomReadsChangesOnceThereIsRoomAndSharesTheDatabase)
{
    add("a", note("A", "before"), utc("2024-01-01T00:00:00Z"));
    ASSERT_TRUE(store->flush());
    store.reset();
    writeElsewhere("Notes/a.md", "# A\n\nedited elsewhere\n", 1'800'000'000);
    writeElsewhere("Notes/b.md", "# B\n\nmade elsewhere\n", 1'800'000'000);

    std::optional<test::FileSizeLimit> full(1);
    ASSERT_NO_THROW(store = std::make_unique<Store>(dbPath, root));
    record(*store);
    ASSERT_TRUE(store->openedAlone());
    EXPECT_TRUE(store->syncFromFiles().unfinished);
    EXPECT_TRUE(store->syncFromFiles().unfinished) << "nothing was taken yet";
    EXPECT_EQ(RichDocument::decode(*store->body("a")), note("A", "before"));

    full.reset();
    const SyncResult result = store->syncFromFiles();
    EXPECT_FALSE(result.unfinished);
    EXPECT_EQ(result.changed, QStringList({"a", "b"}));
    EXPECT_FALSE(store->openedAlone());
    EXPECT_EQ(RichDocument::decode(*store->body("a")), note("A", "edited elsewhere"));
    // Another reader is not told the database is locked.
    const test::RawDatabase other(dbPath);
    EXPECT_EQ(other.value("SELECT count(*) FROM notes"), "2");
    EXPECT_FALSE(store->syncFromFiles().unfinished);
}

// A save that failed is not dropped when the person stops typing: the next
// flush, as quitting does, writes it once there is room.
TEST_F(StoreFaults, AFailedSaveIsWrittenByTheNextFlushOnceThereIsRoom)
{
    add("a", note("A"), utc("2024-01-01T00:00:00Z"));
    ASSERT_TRUE(store->flush());
    {
        const test::FileSizeLimit limit(1);
        store->save("a", note("A", "typed while full"), utc("2024-01-02T00:00:00Z"));
        EXPECT_FALSE(store->flush());
    }
    EXPECT_TRUE(store->flush());
    EXPECT_EQ(store->unsavedNotes(), QSet<QString>());
    EXPECT_EQ(RichDocument::decode(*store->body("a")), note("A", "typed while full"));
    EXPECT_EQ(fileOf("a")->doc, note("A", "typed while full"));
}

// The notes whose last save failed, as the windows mark them.
TEST_F(StoreFaults, ANoteStaysUnsavedUntilASaveOfItLandsOrItIsDeleted)
{
    add("a", note("A"), utc("2024-01-01T00:00:00Z"));
    add("b", note("B"), utc("2024-01-01T00:00:00Z"));
    ASSERT_TRUE(store->flush());
    std::mutex lock;
    QList<QSet<QString>> told;
    store->onUnsavedChange = [&](const QSet<QString>& ids) {
        std::lock_guard guard(lock);
        told.append(ids);
    };
    // A file where the notes folder was.
    ASSERT_TRUE(QDir().rename(root + "/Notes", root + "/Notes.away"));
    tmp.write("Library/Notes", "");
    store->save("a", note("A2"), utc("2024-01-02T00:00:00Z"));
    store->save("b", note("B2"), utc("2024-01-02T00:00:00Z"));
    store->save("a", note("A3"), utc("2024-01-03T00:00:00Z"));
    EXPECT_FALSE(store->flush());
    EXPECT_EQ(failures().first().kind, StoreFailure::Kind::readOnly) << "a missing folder cannot be written";
    EXPECT_EQ(store->unsavedNotes(), QSet<QString>({"a", "b"}));

    ASSERT_TRUE(QFile::remove(root + "/Notes"));
    ASSERT_TRUE(QDir().rename(root + "/Notes.away", root + "/Notes"));
    store->save("a", note("A4"), utc("2024-01-04T00:00:00Z"));
    store->deleteNotes({"b"});
    EXPECT_TRUE(store->flush());
    EXPECT_EQ(store->unsavedNotes(), QSet<QString>());
    std::lock_guard guard(lock);
    EXPECT_EQ(told, QList<QSet<QString>>({{"a"}, {"a", "b"}, {"b"}, {}}));
}

// MARK: A damaged database

TEST(StoreDamage, DamagedDatabaseIsKeptAsideAndTheIndexRebuiltFromTheLibrary)
{
    enum class Damage { cutToOnePage, cutInHalf, pageOverwrittenLogLeft };
    const struct {
        const char* name;
        Damage damage;
    } cases[] = {{"cut to one page", Damage::cutToOnePage}, {"cut in half", Damage::cutInHalf},
        // A crash leaves the log behind; a file that looks whole then is read through.
        {"a page overwritten, the log left behind", Damage::pageOverwrittenLogLeft}};
    test::TempDir tmp;
    const QString dbPath = tmp.file("data/velto.sqlite");
    const QString root = tmp.file("Library");
    auto store = std::make_unique<Store>(dbPath, root);
    QStringList ids;
    for (int i = 0; i < 60; ++i) {
        ids.append(QStringLiteral("n%1").arg(i, 2, 10, QChar(u'0')));
        const RichDocument doc = note("Note " + ids.last(), QString(1500, u'x'));
        store->insert(test::metaFor(ids.last(), doc, utc("2024-01-01T00:00:00Z")), doc);
    }
    store->upsert({"F1", "Folder", 0, utc("2024-01-01T00:00:00Z")});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store.reset();
        const qint64 size = QFileInfo(dbPath).size();
        ASSERT_GT(size, 64 * 1024);
        qint64 left = size;
        if (c.damage == Damage::pageOverwrittenLogLeft) {
            QFile file(dbPath);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.seek(size / 2 / 4096 * 4096));
            ASSERT_EQ(file.write(QByteArray(4096, '\x5a')), 4096);
            file.close();
            QFile log(dbPath + "-wal");
            ASSERT_TRUE(log.open(QIODevice::WriteOnly));
        } else {
            left = c.damage == Damage::cutInHalf ? size / 2 : 4096;
            ASSERT_EQ(::truncate(QFile::encodeName(dbPath).constData(), left), 0);
        }

        ASSERT_NO_THROW(store = std::make_unique<Store>(dbPath, root));
        ASSERT_TRUE(store->rebuiltFrom());
        EXPECT_EQ(QFileInfo(*store->rebuiltFrom()).size(), left) << "the damaged file is kept as it was";
        EXPECT_TRUE(QFileInfo(*store->rebuiltFrom()).fileName().startsWith("velto.sqlite.damaged-"));
        QStringList found;
        for (const NoteMeta& meta : store->allNotes())
            found.append(meta.id);
        found.sort();
        EXPECT_EQ(found, ids);
        EXPECT_EQ(store->meta("n42")->title, "Note n42");
        EXPECT_EQ(store->folders().size(), 1);
        expectRowsMatchFiles(*store, root);
    }
    store.reset();
    store = std::make_unique<Store>(dbPath, root);
    EXPECT_FALSE(store->rebuiltFrom()) << "a sound database opens as it is";
    EXPECT_EQ(QDir(tmp.file("data")).entryList({"velto.sqlite.damaged-*"}).size(), 3);
}

// Garbage in the write-ahead log makes SQLite drop the commits from there on,
// stamps and rows alike. The files they were written to are then newer than
// the stamps, so the sync the application runs at every start reads them back.
TEST_F(StoreFaults, SyncAfterADamagedLogBringsBackTheRowsItLost)
{
    for (int i = 0; i < 12; ++i)
        add(QString::number(i), note("Note " + QString::number(i), QString(800, u'y')),
            utc("2024-01-01T00:00:00Z").addSecs(i));
    ASSERT_TRUE(store->flush());
    const qint64 added = QFileInfo(dbPath + "-wal").size();
    for (int i = 0; i < 12; ++i)
        store->save(QString::number(i), note("Saved " + QString::number(i)), utc("2024-02-01T00:00:00Z"));
    ASSERT_TRUE(store->flush());

    // A copy of the files as a crash would leave them, the log damaged within
    // the saves: every one of them is lost with what came after it.
    const QString copy = tmp.file("copy/velto.sqlite");
    QDir().mkpath(tmp.file("copy"));
    ASSERT_TRUE(QFile::copy(dbPath, copy));
    QByteArray log = FileIO::readAll(dbPath + "-wal").value_or(QByteArray());
    ASSERT_GT(log.size(), added + 8192);
    log.replace(added + 4096, 64, QByteArray(64, '\x5a'));
    ASSERT_TRUE(FileIO::writeAtomically(copy + "-wal", log));
    store.reset();

    store = std::make_unique<Store>(copy, root);
    record(*store);
    int lost = 0;
    for (int i = 0; i < 12; ++i)
        lost += title(QString::number(i)) != "Saved " + QString::number(i);
    ASSERT_GT(lost, 0) << "the damage should have cost some rows";
    store->syncFromFiles();
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(title(QString::number(i)), "Saved " + QString::number(i));
    expectRowsMatchFiles();
    EXPECT_TRUE(failures().isEmpty());
}

// MARK: Documents that would not read back

TEST_F(StoreFaults, NonFiniteMediaNumbersNeverEmptyANote)
{
    AttachmentFiles files(*store->attachmentsDirectory("a"));
    const std::optional<Paragraph> added
        = files.add("png", "cat.png", std::nullopt, std::numeric_limits<double>::quiet_NaN());
    ASSERT_TRUE(added);
    EXPECT_EQ(added->media->ratio, std::nullopt);

    Paragraph media = Paragraph::attachment(Media("x.png", MediaType::image));
    media.media->width = std::numeric_limits<double>::infinity();
    media.media->ratio = std::numeric_limits<double>::quiet_NaN();
    const RichDocument doc({Paragraph(BlockKind::title, 0, false, {velto::Run("Cat")}), *added, media});
    add("a", doc, utc("2024-01-01T00:00:00Z"));
    store->save("a", doc, utc("2024-01-02T00:00:00Z"));
    EXPECT_TRUE(store->flush());
    const RichDocument stored = RichDocument::decode(*store->body("a"));
    ASSERT_EQ(stored.paragraphs.size(), 3);
    EXPECT_EQ(stored.paragraphs[2].media, Media("x.png", MediaType::image));
    EXPECT_EQ(fileOf("a")->doc.title(), "Cat");
    EXPECT_TRUE(failures().isEmpty());
}

TEST_F(StoreFaults, DamagedRowIsNotWrittenOverItsFile)
{
    add("a", note("Whole", "text"), utc("2024-01-01T00:00:00Z"));
    ASSERT_TRUE(store->flush());
    const QByteArray file = tmp.read("Library/Notes/a.md");
    ASSERT_TRUE(
        raw.exec(R"(UPDATE notes SET body='{"v":1,"p":[{"r":[{"t":"Whole","b":"yes"}]}]}' WHERE id='a')"));
    store->setPinned("a", true);
    EXPECT_FALSE(store->flush());
    EXPECT_EQ(tmp.read("Library/Notes/a.md"), file);
    ASSERT_EQ(failures().size(), 1);
    EXPECT_EQ(failures()[0].kind, StoreFailure::Kind::document);
    EXPECT_EQ(failures()[0].path, notePath("a"));
}

// MARK: Crash leftovers

// The library can be any folder the person picks, holding hidden files of
// their own in the very shape our temporaries once had.
TEST(StoreLeftovers, OpeningRemovesOnlyTheTemporariesOfOurOwnWritesACrashCutShort)
{
    test::TempDir tmp;
    const QStringList ours {"Library/Notes/.a.md.velto-tmp-Xy12Zq", "Library/.folders.json.velto-tmp-k3J9aa",
        ".velto.sqlite.velto-tmp-0a0a0a", "Library/Notes/.a.md.velto-copy"};
    const QStringList theirs {"Library/Notes/.draft.md.backup", "Library/Notes/.photo.jpg.edited",
        "Library/.folders.json.k3J9aa", ".notes.txt.backup", "Library/Notes/a.md"};
    for (const QString& name : ours + theirs)
        tmp.write(name, "bytes");
    Store store(tmp.file("velto.sqlite"), tmp.file("Library"));
    for (const QString& name : ours)
        EXPECT_FALSE(QFile::exists(tmp.file(name))) << name.toStdString();
    for (const QString& name : theirs)
        EXPECT_EQ(tmp.read(name), "bytes") << name.toStdString();
}

// MARK: Private files

TEST(StorePrivacy, EverythingIsPrivateUnderTheUsualUmask)
{
    const test::Umask umask(022);
    test::TempDir tmp;
    const QString data = tmp.file("data");
    const QString root = data + "/Library";
    {
        Store store(data + "/velto.sqlite", root);
        const RichDocument doc = note("Private");
        store.insert(test::metaFor("a", doc, utc("2024-01-01T00:00:00Z")), doc);
        store.upsert({"F1", "Folder", 0, utc("2024-01-01T00:00:00Z")});
        AttachmentFiles files(*store.attachmentsDirectory("a"));
        const std::optional<Paragraph> added = files.add("png", "cat.png", std::nullopt, std::nullopt);
        ASSERT_TRUE(added);
        ASSERT_TRUE(files.begin("clip.mov"));
        tmp.write("source.png", "png");
        ASSERT_TRUE(files.add(tmp.file("source.png"), std::nullopt, std::nullopt));
        store.backup(data + "/Backups", 7);

        QStringList wrong;
        const auto check = [&](const QString& path) {
            const int mode = test::modeOf(QFile::encodeName(path).constData());
            const int expected = QFileInfo(path).isDir() ? 0700 : 0600;
            if (mode != expected)
                wrong.append(QStringLiteral("%1 %2").arg(QDir(data).relativeFilePath(path)).arg(mode, 0, 8));
        };
        check(data);
        check(data + "/velto.sqlite-wal");
        for (const QString& relative : test::filesUnder(data))
            check(data + "/" + relative);
        EXPECT_EQ(wrong, QStringList());
        EXPECT_TRUE(QFile::exists(data + "/velto.sqlite-wal"));
    }
}

} // namespace
} // namespace velto
