/*
 * Exercises how the store moves to another library folder and how it keeps dated backups, using
 * real files in a temporary folder. The switch tests run in two stages: switchLibrary merges files
 * between the folders and forgets the stamps, then syncFromFiles reads the new folder into the
 * database and writes out what it lacks. The backup tests pass the date in, so folder names are
 * predictable, and judge each backup by what is then on disk. Failure cases cap the file size, so
 * that small files are copied and a large one is not.
 */
#include "StoreTestSupport.h"
#include "platform/FileIO.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>

namespace velto {
namespace {

using test::filesUnder;
using test::noteFileText;
using test::utc;

// MARK: Library switch

class StoreSwitch : public ::testing::Test, protected test::StoreFixture {
protected:
    QString target = tmp.file("Cloud/Library");

    void addNote(const char* id, const char* title, const char* modified)
    {
        add(QString::fromLatin1(id), test::note(QString::fromLatin1(title)), utc(modified));
    }
    QByteArray targetFile(const QString& relative) const { return tmp.read("Cloud/Library/" + relative); }
    void writeTarget(const QString& relative, const QByteArray& bytes) const
    {
        tmp.write("Cloud/Library/" + relative, bytes);
    }
    // filesUnder lists folders as well as files, and a folder has no bytes to read, so it gets a
    // placeholder. An added or removed empty folder therefore still makes two snapshots differ.
    QHash<QString, QByteArray> snapshot(const QString& folder) const
    {
        QHash<QString, QByteArray> files;
        for (const QString& name : filesUnder(folder))
            files.insert(name, FileIO::readAll(folder + "/" + name).value_or("(folder)"));
        return files;
    }
};

TEST_F(StoreSwitch, NewerCopiesWinOnEitherSide)
{
    // Each id names one case of the merge. For example, "older" is dated January here and February
    // in the target, so the target's copy has to win, while "newer" is April against January and
    // goes the other way.
    addNote("older", "Ours, older", "2024-01-01T00:00:00Z");
    addNote("equal", "Ours, same time", "2024-03-01T00:00:00Z");
    addNote("newer", "Ours, newer", "2024-04-01T00:00:00Z");
    addNote("future", "Ours, current format", "2024-04-01T00:00:00Z");
    addNote("mine", "Only ours", "2024-04-01T00:00:00Z");
    addNote("dbonly", "Only in the database", "2024-04-01T00:00:00Z");
    // With its file gone, this note exists as a database row only. The switch copies files and so
    // cannot carry it over; the sync after it has to.
    QFile::remove(notePath("dbonly"));
    store->upsert({"F1", "Ours", 0, utc("2024-01-01T00:00:00Z")});
    tmp.write("Library/Attachments/newer/a.png", "our a");
    tmp.write("Library/Attachments/newer/b.png", "our b");
    // The snapshot below is compared with the old root after the switch, so pending writes have to
    // reach the disk first or they would look like changes made by the switch.
    store->flush();
    const QHash<QString, QByteArray> before = snapshot(root);

    const QByteArray theirNewer = noteFileText("Theirs, newer", "2024-02-01T00:00:00Z");
    const QByteArray theirEqual = noteFileText("Theirs, same time", "2024-03-01T00:00:00Z");
    // There is no modified time in this header, only a format number. The file must survive the
    // switch byte for byte, although our copy of the note is a readable one.
    const QByteArray theirFuture = "---\nformat: 2\n---\nFrom a later version\n";
    writeTarget("Notes/older.md", theirNewer);
    writeTarget("Notes/equal.md", theirEqual);
    writeTarget("Notes/newer.md", noteFileText("Theirs, older", "2024-01-01T00:00:00Z"));
    writeTarget("Notes/future.md", theirFuture);
    writeTarget("Notes/theirs.md", noteFileText("Only theirs", "2024-05-01T00:00:00Z"));
    writeTarget("Attachments/newer/a.png", "their a");
    writeTarget("folders.json", R"([{"created":"2024-02-01T00:00:00Z","id":"F2","name":"Theirs","sort":0}])");

    store->switchLibrary(target);

    EXPECT_EQ(store->libraryRoot(), target);
    // Stamps describe files in the folder being left. If they outlived the switch, the next sync
    // could take a file in the new folder for one it had already read.
    EXPECT_EQ(stamped(), QStringList());
    EXPECT_EQ(raw.column("SELECT key FROM kv WHERE key = 'foldersMtime'"), QStringList());
    EXPECT_EQ(targetFile("Notes/older.md"), theirNewer);
    // On equal times the copy already in the target stays, so a tie never overwrites anything
    // there.
    EXPECT_EQ(targetFile("Notes/equal.md"), theirEqual);
    EXPECT_EQ(targetFile("Notes/newer.md"), tmp.read("Library/Notes/newer.md"));
    EXPECT_EQ(targetFile("Notes/future.md"), theirFuture);
    EXPECT_EQ(targetFile("Notes/mine.md"), tmp.read("Library/Notes/mine.md"));
    // Attachments only fill gaps: a.png exists on both sides and the target's stays, even though
    // our note won, while b.png is missing there and is copied.
    EXPECT_EQ(targetFile("Attachments/newer/a.png"), "their a");
    EXPECT_EQ(targetFile("Attachments/newer/b.png"), "our b");
    EXPECT_TRUE(targetFile("folders.json").contains("Theirs"));
    EXPECT_EQ(filesUnder(target + "/Notes"),
        QStringList({"equal.md", "future.md", "mine.md", "newer.md", "older.md", "theirs.md"}));
    // The switch copies and does not move, so the old library is left exactly as it was.
    EXPECT_EQ(snapshot(root), before);

    // Every file of the new folder is read; the copies of this store's own files are known by what they
    // hold, and the note the folder lacks is written into it.
    EXPECT_EQ(store->syncFromFiles(), SyncResult({"equal", "older", "theirs"}, {}, {"future"}, true));
    EXPECT_EQ(title("older"), "Theirs, newer");
    EXPECT_EQ(title("equal"), "Theirs, same time");
    EXPECT_EQ(title("newer"), "Ours, newer");
    EXPECT_EQ(title("theirs"), "Only theirs");
    EXPECT_TRUE(targetFile("Notes/dbonly.md").contains("Only in the database"));
    // The folder list is taken whole from the side that won, not merged: F2 replaces F1, where a
    // union would give two.
    EXPECT_EQ(store->folders().size(), 1);
    // A second sync finds nothing to do, which shows that the first one stamped what it read and
    // wrote.
    EXPECT_EQ(store->syncFromFiles(), SyncResult());

    // An empty folder receives everything, folders.json included.
    const QString third = tmp.file("Third");
    store->switchLibrary(third);
    EXPECT_EQ(filesUnder(third), filesUnder(target));
    EXPECT_EQ(tmp.read("Third/folders.json"), targetFile("folders.json"));
}

TEST_F(StoreSwitch, ToTheFolderInUseCopiesNothingAndForgetsTheStamps)
{
    addNote("n", "Note", "2024-01-01T00:00:00Z");
    store->upsert({"F1", "Folder", 0, utc("2024-01-01T00:00:00Z")});
    store->flush();
    const QStringList files = filesUnder(root);
    // This is the current root spelled differently, with a detour and a trailing slash. It has to
    // be recognised as the same folder even though the strings differ.
    store->switchLibrary(root + "/../Library/");
    EXPECT_EQ(filesUnder(root), files);
    EXPECT_EQ(stamped(), QStringList());
    // The note is read again but holds what the database has, so no id is reported. The last value
    // is true because the stamp of folders.json was forgotten too, although its content is
    // unchanged.
    EXPECT_EQ(store->syncFromFiles(), SyncResult({}, {}, {}, true));
    EXPECT_EQ(stamped(), QStringList({"n"}));
}

TEST(StoreSwitchFromNoLibrary, AdoptsTheFolderAndWritesItOut)
{
    test::TempDir tmp;
    Store store(tmp.file("velto.sqlite"), std::nullopt);
    store.insert(test::metaFor("n", test::note("Note"), utc("2024-01-01T00:00:00Z")), test::note("Note"));
    store.switchLibrary(tmp.file("Library"));
    EXPECT_EQ(store.libraryRoot(), tmp.file("Library"));
    // The switch itself creates just the empty Notes folder, since there is no old library to copy
    // from. The note's file appears with the sync below, whose result stays empty even though it
    // wrote one.
    EXPECT_EQ(filesUnder(tmp.file("Library")), QStringList({"Notes"}));
    EXPECT_EQ(store.syncFromFiles(), SyncResult());
    EXPECT_TRUE(QFile::exists(tmp.file("Library/Notes/n.md")));
}

TEST_F(StoreSwitch, FailuresThrowAndKeepTheOldLibrary)
{
    addNote("a", "Small", "2024-01-01T00:00:00Z");
    // Written straight to disk, so the store has no stamp for b, and over 1 MiB long, far above
    // the 64 KiB limit of the second case. The small a.md fits under it.
    tmp.write("Library/Notes/b.md", noteFileText("Large", "2024-01-01T00:00:00Z") + QByteArray(1 << 20, 'x'));
    tmp.write("Cloud/blocked", "a file where a folder should be");
    const struct {
        QString to;
        const char* message;
        rlim_t fileSizeLimit;
    } cases[] = {
        {tmp.file("Cloud/blocked/Library"), "Cannot create ", RLIM_INFINITY},
        {target, "Cannot copy ", 64 * 1024}, // b.md cannot be written, as on a full disk
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to.toStdString());
        try {
            // The limit lives only inside the try block, so it has ended by the time the checks
            // after it run, also when switchLibrary throws.
            const test::FileSizeLimit limit(c.fileSizeLimit);
            store->switchLibrary(c.to);
            ADD_FAILURE() << "switched";
        } catch (const StoreError& error) {
            EXPECT_EQ(error.reason(), StoreError::Reason::copy);
            EXPECT_TRUE(error.message().startsWith(c.message)) << error.message().toStdString();
        }
        EXPECT_EQ(store->libraryRoot(), root);
        // The stamps must survive a failed switch, because the store goes on using the old folder
        // they describe.
        EXPECT_EQ(stamped(), QStringList({"a"}));
    }
    // The copies made before the failure stay.
    EXPECT_EQ(filesUnder(target + "/Notes"), QStringList({"a.md"}));
}

// MARK: Backups

class StoreBackup : public ::testing::Test, protected test::StoreFixture {
protected:
    QString backups = tmp.file("data/Backups");
    QDate day {2024, 3, 9};
    // Has to match day above, with month and day padded to two digits.
    QString today = "velto-2024-03-09";

    void SetUp() override
    {
        add("n", test::note("First"), utc("2024-01-01T00:00:00Z"));
        store->upsert({"F1", "Folder", 0, utc("2024-01-01T00:00:00Z")});
        tmp.write("Library/Attachments/n/photo.png", "png");
    }
    // Hidden entries are included so that a leftover partial copy, whose name starts with a dot,
    // would show up in the comparisons.
    QStringList backupFolder() const
    {
        return QDir(backups).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
};

TEST_F(StoreBackup, SecondBackupOfTheDayReplacesTheFirst)
{
    EXPECT_TRUE(store->backup(backups, 7, day));
    EXPECT_EQ(backupFolder(), QStringList({today}));
    EXPECT_EQ(filesUnder(backups + "/" + today),
        QStringList({"Attachments", "Attachments/n", "Attachments/n/photo.png", "Notes", "Notes/n.md",
            "folders.json"}));
    EXPECT_EQ(tmp.read("data/Backups/" + today + "/folders.json"), tmp.read("Library/folders.json"));

    // No flush follows, so the backup has to contain a note saved just before it.
    store->save("n", test::note("Second"), utc("2024-01-02T00:00:00Z"));
    EXPECT_TRUE(store->backup(backups, 7, day));
    EXPECT_EQ(backupFolder(), QStringList({today}));
    EXPECT_TRUE(tmp.read("data/Backups/" + today + "/Notes/n.md").contains("Second"));
    // The file time is in seconds with a fraction; rounding after the multiplication keeps a value
    // such as 1.9999 ms from being cut to 1.
    EXPECT_EQ(Store::lastBackup(backups)->toMSecsSinceEpoch(),
        qint64(std::llround(test::fileTime(backups + "/" + today) * 1000)));
}

// A failed copy once left no backup of the day at all: the earlier one was
// deleted before the copy began.
TEST_F(StoreBackup, FailedCopyKeepsTheDaysEarlierBackup)
{
    store->backup(backups, 7, day);
    tmp.write("Library/Attachments/n/video.mov", QByteArray(1 << 20, 'v'));
    store->save("n", test::note("Second"), utc("2024-01-02T00:00:00Z"));
    // Done before the limit applies, so that the large attachment is what makes the backup fail
    // and not the note's own write.
    store->flush();
    {
        const test::FileSizeLimit limit(64 * 1024);
        EXPECT_FALSE(store->backup(backups, 7, day));
    }
    EXPECT_EQ(backupFolder(), QStringList({today}));
    EXPECT_TRUE(tmp.read("data/Backups/" + today + "/Notes/n.md").contains("First"));
    EXPECT_FALSE(QFile::exists(backups + "/" + today + "/Attachments/n/video.mov"));
}

TEST_F(StoreBackup, PruningKeepsTheNewestDatedBackupsOnly)
{
    // None of these may be pruned. The second looks like a dated name, but February 2020 had 29
    // days, so it is no date.
    const QStringList foreign = {"Other", "velto-2020-02-30", "velto-notes", "velto-old"};
    // Today's backup counts towards the number kept. Eight old days and today make nine; keeping 7
    // leaves today and the 3rd to the 8th, and keeping 0 removes today's as well.
    const struct {
        int keep;
        QStringList dated;
    } cases[] = {
        {7,
            {"velto-2020-01-03", "velto-2020-01-04", "velto-2020-01-05", "velto-2020-01-06",
                "velto-2020-01-07", "velto-2020-01-08"}},
        {0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keep);
        QDir(backups).removeRecursively();
        // This day hides the fixture's member inside the loop only; the backup call further down
        // uses the fixture's date again.
        for (int day = 1; day <= 8; ++day)
            QDir().mkpath(backups + QStringLiteral("/velto-2020-01-0%1/Notes").arg(day));
        for (const QString& name : foreign)
            QDir().mkpath(backups + "/" + name);
        QDir().mkpath(backups + "/.velto-2020-01-01.partial/Notes"); // left by an interrupted backup
        // Entries that are not dated backups never count as the last one.
        test::setFileTime(backups + "/velto-old", 4'000'000'000);

        store->backup(backups, c.keep, day);

        QStringList expected = foreign + c.dated;
        if (c.keep > 0)
            expected.append(today);
        expected.sort();
        EXPECT_EQ(backupFolder(), expected);
        if (c.keep > 0)
            EXPECT_EQ(Store::lastBackup(backups)->toMSecsSinceEpoch(),
                qint64(std::llround(test::fileTime(backups + "/" + today) * 1000)));
        else
            EXPECT_EQ(Store::lastBackup(backups), std::nullopt);
    }
}

// Each start backs up; at 10,000 notes copying the library again every time
// cost more than the rest of the start.
TEST_F(StoreBackup, StartLeavesTodaysBackupUnlessTheLibraryChanged)
{
    // The cases run in order on one store and library. The loop restores the attachments but not
    // folders.json, so the case that deletes it comes last.
    const struct {
        const char* change;
        std::function<void()> make;
        bool replaced;
    } cases[] = {
        {"nothing", [] {}, false},
        {"note saved", [&] { store->save("n", test::note("Second"), utc("2024-01-02T00:00:00Z")); }, true},
        {"attachment added", [&] { tmp.write("Library/Attachments/n/more.png", "more"); }, true},
        {"attachment removed", [&] { QFile::remove(tmp.file("Library/Attachments/n/photo.png")); }, true},
        {"rewritten, same size",
            [&] {
                // Both contents are three bytes long, so size cannot reveal the change. The time
                // is set 120 seconds ahead to fall after the copies, which are set 60 ahead.
                tmp.write("Library/Attachments/n/photo.png", "PNG");
                test::setFileTime(tmp.file("Library/Attachments/n/photo.png"), QDateTime::currentSecsSinceEpoch() + 120);
            },
            true},
        {"folders removed", [&] { QFile::remove(tmp.file("Library/folders.json")); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        tmp.write("Library/Attachments/n/photo.png", "png");
        QFile::remove(tmp.file("Library/Attachments/n/more.png"));
        QDir(backups).removeRecursively();
        EXPECT_TRUE(store->backup(backups, 7, day, true));
        EXPECT_EQ(backupFolder(), QStringList({today}));
        // As if the copy were made well after the library last changed:
        // a change within the copy's own clock tick would count as one.
        for (const QString& file : filesUnder(backups + "/" + today))
            test::setFileTime(backups + "/" + today + "/" + file, QDateTime::currentSecsSinceEpoch() + 60);
        // A marker that exists only in the backup: it vanishes if the folder is replaced and stays
        // if the backup is left alone.
        tmp.write("data/Backups/" + today + "/marker", "");

        c.make();
        store->flush();
        // The result is true in both outcomes, so it cannot tell a fresh copy from one left in
        // place; the marker does that.
        EXPECT_TRUE(store->backup(backups, 7, day, true));

        EXPECT_EQ(!QFile::exists(tmp.file("data/Backups/" + today + "/marker")), c.replaced);
        // The filter drops the marker from the list, so that a backup left in place can still
        // equal the library.
        EXPECT_EQ(filesUnder(backups + "/" + today).filter(QRegularExpression("^(Notes|Attachments|folders)")),
            filesUnder(tmp.file("Library")).filter(QRegularExpression("^(Notes|Attachments|folders)")));
    }
}

TEST_F(StoreBackup, BackupsEitherSideOfMidnightAreTwoDays)
{
    // The date passed in decides the folder, so consecutive days across a year's end give two
    // backups, and the second must not touch the first.
    EXPECT_TRUE(store->backup(backups, 7, QDate(2024, 12, 31)));
    store->save("n", test::note("Second"), utc("2024-01-02T00:00:00Z"));
    EXPECT_TRUE(store->backup(backups, 7, QDate(2025, 1, 1)));
    EXPECT_EQ(backupFolder(), QStringList({"velto-2024-12-31", "velto-2025-01-01"}));
    EXPECT_TRUE(tmp.read("data/Backups/velto-2024-12-31/Notes/n.md").contains("First"));
    EXPECT_TRUE(tmp.read("data/Backups/velto-2025-01-01/Notes/n.md").contains("Second"));
}

TEST(StoreBackupWithoutLibrary, DoesNothing)
{
    test::TempDir tmp;
    Store store(tmp.file("velto.sqlite"), std::nullopt);
    EXPECT_FALSE(store.backup(tmp.file("Backups"), 7));
    // Without a library not even the destination folder is created, and asking for the last backup
    // in a missing folder gives no value.
    EXPECT_FALSE(QFile::exists(tmp.file("Backups")));
    EXPECT_EQ(Store::lastBackup(tmp.file("Backups")), std::nullopt);
}

} // namespace
} // namespace velto
