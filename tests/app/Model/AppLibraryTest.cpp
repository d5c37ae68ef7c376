/*
 * Checks how the running application keeps its library: syncing files from disk, backing up,
 * moving to a cloud folder and back, and describing paths. Work runs on the application's
 * background pool and hands its results to the fixture's scheduler, so a test waits for the pool
 * and then runs what is pending before it looks at the index, the toasts or the log. What a start
 * has to find, such as seeded notes, switches and the clock, is put in place before start().
 * Windows are fakes that collect toasts and write what they are told into a shared log, which also
 * shows order.
 */
#include "AppFakes.h"

#include "core/Import.h"
#include "core/Markdown.h"
#include "support/EventWait.h"
#include "support/OtherPrograms.h"

#include <QFile>
#include <QSemaphore>
#include <gtest/gtest.h>

#include <atomic>

using namespace velto;
using namespace velto::test;
using namespace Qt::StringLiterals;

namespace {

class AppLibraryTest : public ::testing::Test, public AppFixture {
protected:
    // Runs the background work and what it hands back, round after round.
    void settle()
    {
        // One round is not enough, because a handed-back result may itself start new work: a sync
        // that ends can start a follow-up sync and a backup, whose own results need another round.
        // Eight rounds leave room for such chains, and a round with nothing to do passes at once.
        for (int round = 0; round < 8; ++round) {
            ASSERT_TRUE(app->background().waitForDone(test::patienceMs));
            scheduler.runPending();
        }
    }
    // One round: the work running now and what it hands back.
    void step()
    {
        // The pool has to be idle before the scheduler runs, or a result not yet handed over would
        // be missed in this round.
        ASSERT_TRUE(app->background().waitForDone(test::patienceMs));
        scheduler.runPending();
    }
    // Writes through a Store of its own on the paths the application will use, so call it before
    // start(). The attachment is put on disk directly, which gives the tests of a move a file
    // besides the note to look for.
    void seedNote(const QString& id, const QString& text)
    {
        Store store(Store::defaultPath(switches.data), Store::defaultLibraryRoot(switches.data));
        NoteMeta meta;
        meta.id = id;
        meta.title = text;
        meta.created = meta.modified = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
        store.insert(meta, Markdown::parse(text, true));
        store.flush();
        QDir().mkpath(libraryPath() + u"/Attachments/"_s + id);
        QFile photo(libraryPath() + u"/Attachments/"_s + id + u"/photo.png"_s);
        ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
        photo.write("png");
    }
    // Takes wall-clock time and gives UTC. Backups are named after the local day, so a test that
    // expects velto-2024-03-09 has to choose its moment in local time to pass in every time zone.
    static QDateTime local(int y, int m, int d, int h, int min)
    {
        return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime).toUTC();
    }
    // Folder names come in QDir's default order, by name, which for these dated names is also the
    // order of the days.
    QStringList backups() const
    {
        return QDir(dataPath() + u"/Backups"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }
    QString cloud() const { return dir.file(u"Sync"_s); }
    // Started with the cloud folder chosen and its state known.
    Application& startWithCloud()
    {
        // The switch is read by the application as it starts, so it comes before start(); settling
        // afterwards lets the check of the folder finish, and cloudState() is then no longer
        // "checking".
        switches.cloudFolder = cloud();
        start();
        settle();
        return *app;
    }
};

TEST_F(AppLibraryTest, StartUpBackupFollowsTheFirstSyncAndRequestsDuringASyncGiveOneMoreRun)
{
    now = local(2024, 3, 9, 12, 0);
    start();
    int synced = 0;
    QObject::connect(&app->library(), &LibraryLocation::librarySynced, [&] { ++synced; });
    ASSERT_TRUE(app->library().isSyncing());
    // Three requests arrive while the first sync runs. They collapse into one follow-up run, and
    // their callbacks are dropped, which the log shows at the end.
    for (int i = 0; i < 3; ++i)
        app->library().syncLibrary([&] { *log << u"dropped then"_s; });

    // The sync's work is done here but its result still waits in the scheduler. The backup starts
    // from that result, so there is none yet.
    ASSERT_TRUE(app->background().waitForDone(test::patienceMs));
    EXPECT_TRUE(backups().isEmpty());
    // Hold the pool so the follow-up sync cannot finish within this round.
    QSemaphore hold;
    // With one thread, the task that waits on the semaphore occupies the whole pool. Whatever the
    // next runPending() starts can only queue behind it, which makes the state between the two
    // syncs visible.
    app->background().setMaxThreadCount(1);
    app->background().start([&hold] { hold.acquire(); });
    scheduler.runPending();
    // The first sync has been reported and the follow-up already counts as syncing, so isSyncing()
    // does not drop to false between them.
    EXPECT_EQ(synced, 1);
    EXPECT_TRUE(app->library().isSyncing());
    // Without this release the waiting task would never end, and settle() would fail after its
    // patience ran out.
    hold.release();

    settle();
    // One run from the start and one for all three requests: 2, not 4.
    EXPECT_EQ(synced, 2);
    EXPECT_FALSE(app->library().isSyncing());
    EXPECT_FALSE(log->contains(u"dropped then"_s));
    EXPECT_EQ(backups(), QStringList {u"velto-2024-03-09"_s});
    EXPECT_TRUE(app->library().lastBackup());
}

TEST_F(AppLibraryTest, TheFirstSyncWaitsForTheFirstWindowThenFindsNotesWrittenWhileClosed)
{
    now = local(2024, 3, 9, 12, 0);
    // Takes the place of the wait for the first window: work the application puts off until then
    // is held here, and the test decides when it runs.
    std::vector<std::function<void()>> held;
    later = [&held](std::function<void()> work) { held.push_back(std::move(work)); };
    const QString id = u"closed"_s;
    // The file is on disk before the start and no row is seeded for it, so only a sync can bring
    // it into the index.
    QDir().mkpath(libraryPath() + u"/Notes"_s);
    QFile file(libraryPath() + u"/Notes/closed.md"_s);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("# Written while closed\n");
    file.close();
    start();

    EXPECT_FALSE(app->library().isSyncing());
    // Settling changes nothing while the put-off work is held: the note stays unknown, and the
    // backup, which follows the first sync, is not made either.
    settle();
    EXPECT_FALSE(app->index().notes().contains(id));
    EXPECT_TRUE(backups().isEmpty());

    // Exactly one piece of work was put off. Running it starts the sync at once, and the note and
    // the backup follow when it settles.
    ASSERT_EQ(held.size(), 1u);
    held.front()();
    EXPECT_TRUE(app->library().isSyncing());
    settle();
    EXPECT_TRUE(app->index().notes().contains(id));
    EXPECT_EQ(backups(), QStringList {u"velto-2024-03-09"_s});
}

// A note file left unread by the first sync is named in a window, not only
// in the log: in the one open by then, or in the first to open after it.
TEST_F(AppLibraryTest, AFileLeftUnreadAtStartIsNamedInTheFirstWindow)
{
    for (const bool windowFirst : {true, false}) {
        SCOPED_TRACE(windowFirst ? "a window before the first sync" : "no window until after it");
        // Each pass has a data folder of its own, so that the second does not start on the
        // database and files the first one left.
        switches.data = dir.file(windowFirst ? u"windowFirst"_s : u"windowAfter"_s);
        const QString notes = Store::defaultLibraryRoot(switches.data) + u"/Notes"_s;
        ASSERT_TRUE(QDir().mkpath(notes));
        QFile video(notes + u"/video.md"_s);
        ASSERT_TRUE(video.open(QIODevice::WriteOnly));
        // One byte over the limit is the smallest size that is refused. resize() sets the length
        // without writing content, so the disk need not hold it all.
        ASSERT_TRUE(video.resize(NoteImport::maxBytes + 1)); // sparse: made in no time
        video.close();
        std::vector<std::function<void()>> firstFrame;
        later = [&firstFrame](std::function<void()> work) { firstFrame.push_back(std::move(work)); };
        start();
        auto a = window(u"a"_s);
        if (windowFirst)
            app->windowRegistry().registerModel(*a);
        // Runs what the registration queued before the sync starts, so the window is fully there
        // when the unread file is reported.
        scheduler.runPending();

        for (const std::function<void()>& work : firstFrame)
            work();
        settle();
        // The window object exists but is not registered yet, so the message has no one to go to
        // and has to be kept. Registering the window and running what is pending then delivers it.
        if (!windowFirst) {
            EXPECT_TRUE(a->toasts.isEmpty());
            app->windowRegistry().registerModel(*a);
            scheduler.runPending();
        }
        // One toast in both passes: a message that was kept is shown once, and one shown directly
        // is not shown again.
        ASSERT_EQ(a->toasts.size(), 1);
        EXPECT_EQ(a->toasts[0].message, LibraryLocation::tooLargeText({u"video.md"_s}));
        EXPECT_FALSE(app->index().notes().contains(u"video"_s));
        // Ends the application while the window and the held work, both local to this pass, still
        // exist; the next pass starts a new one.
        app.reset();
    }
}

TEST_F(AppLibraryTest, ANoteWrittenElsewhereReachesTheIndexAndEveryWindow)
{
    start();
    // The first sync is over before the file is written, so the note can only come in through the
    // sync asked for below.
    settle();
    auto a = window(u"a"_s);
    app->windowRegistry().registerModel(*a);
    QDir().mkpath(libraryPath() + u"/Notes"_s);
    QFile file(libraryPath() + u"/Notes/elsewhere.md"_s);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("# From elsewhere\n\nbody\n");
    file.close();
    QList<QStringList> redraw;
    QObject::connect(
        &app->index(), &NoteIndex::notesChangedElsewhere, [&](const QStringList& ids) { redraw << ids; });

    // No callback is needed, since the test looks at the index, the log and the signal instead.
    app->library().syncLibrary(nullptr);
    settle();
    ASSERT_TRUE(app->index().notes().contains(u"elsewhere"_s));
    EXPECT_EQ(app->index().notes()[u"elsewhere"_s].title, u"From elsewhere"_s);
    // The window was registered before the change, so the message goes to it under its name, "a".
    EXPECT_TRUE(log->contains(u"a library changed elsewhere"_s));
    // Its thumbnail is drawn again.
    ASSERT_EQ(redraw.size(), 1);
    EXPECT_EQ(redraw[0], QStringList {u"elsewhere"_s});

    // Nothing new: no window is told.
    log->clear();
    // The same file is read a second time. Its content is already in the index, so the log stays
    // empty and the count of redraws stays at 1.
    app->library().syncLibrary(nullptr);
    settle();
    EXPECT_TRUE(log->isEmpty());
    EXPECT_EQ(redraw.size(), 1);
}

// A program holds a note's file open for writing. One that appends to it
// has the save go into the file in place at once, and what it writes comes
// in with the next read of the library; one that rewrites it is left to
// it, looked at again by the application's clock, until it lets go.
TEST_F(AppLibraryTest, AFileAnotherProgramHoldsIsWrittenInPlaceOrLookedAtAgainUntilItLetsGo)
{
    seedNote(u"held"_s, u"Shopping"_s);
    start();
    settle();
    const QString path = libraryPath() + u"/Notes/held.md"_s;
    // Two views of one note: this one asks the store's row, fileHas() reads the file on disk. The
    // test turns on the moments when they differ.
    const auto has = [&](QByteArrayView line) {
        return app->store().body(u"held"_s).value_or(QByteArray()).contains(line);
    };
    // A file that cannot be opened counts as not holding the line.
    const auto fileHas = [&](QByteArrayView line) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains(line);
    };
    // Saves as an editor would: the base is the body the store holds now, so the store can tell
    // what this edit changed from what came from elsewhere. flush() makes the write happen before
    // the next check instead of some time later.
    const auto save = [&](const QString& text) {
        const RichDocument base = RichDocument::decode(app->store().body(u"held"_s).value_or(QByteArray()));
        app->store().save(u"held"_s, Markdown::parse(text, true), QDateTime::currentDateTimeUtc(), base);
        ASSERT_TRUE(app->store().flush());
        scheduler.runPending();
    };
    {
        // The flag tells the two kinds of program apart: false for the one that appends, true
        // below for the one that rewrites the file.
        OtherPrograms::InPlaceWriter logger(path, false);
        ASSERT_TRUE(logger.isReady());
        save(u"Shopping\n\neggs"_s);
        EXPECT_TRUE(fileHas("eggs")) << "written in place at once";
        ASSERT_TRUE(logger.write("from the logger"));
        // The logger's line is in the file only, so the row gets it from a sync. The saved "eggs"
        // has to survive that, which shows the two are merged and neither replaces the other.
        app->library().syncLibrary(nullptr);
        settle();
        EXPECT_TRUE(has("from the logger"));
        EXPECT_TRUE(has("eggs"));
        ASSERT_TRUE(logger.finish());
    }
    {
        OtherPrograms::InPlaceWriter program(path, true);
        ASSERT_TRUE(program.isReady());
        ASSERT_TRUE(program.write("# Outside"));
        save(u"Shopping\n\neggs, tea"_s);
        // Each turn moves the clock by one interval of the store's look at the held file and
        // flushes. After ten looks the file still lacks "tea" while the row has it: the edit is
        // kept, and the program's file is not touched.
        for (int look = 0; look < 10; ++look) {
            scheduler.advance(Store::writerLook);
            ASSERT_TRUE(app->store().flush());
        }
        EXPECT_FALSE(fileHas("tea")) << "left to the program";
        EXPECT_TRUE(has("tea")) << "the row keeps it";
        ASSERT_TRUE(program.write("from the script"));
        ASSERT_TRUE(program.finish());
    }
    // The program has let go, so one more interval is enough for the store to look again and write
    // the file.
    scheduler.advance(Store::writerLook);
    ASSERT_TRUE(app->store().flush());
    settle();
    EXPECT_TRUE(fileHas("tea"));
    EXPECT_TRUE(has("tea"));
    // Joins the bodies of all notes, because what counts is that the program's text was not lost;
    // which note it ended up in is left open.
    QString everything;
    for (const NoteMeta& note : app->store().allNotes())
        everything += QString::fromUtf8(app->store().body(note.id).value_or(QByteArray()));
    EXPECT_TRUE(everything.contains(u"from the script"_s)) << everything.toStdString();
}

TEST_F(AppLibraryTest, BackupsAcrossMidnightAreTwoDaysAndSayWhetherTheyWereMade)
{
    // Two minutes apart, 23:59 and 00:01, but on two local days and in two years. Names made from
    // the local date give two folders, and the second backup does not replace the first.
    now = local(2024, 12, 31, 23, 59);
    start();
    settle();
    auto a = window(u"a"_s);
    app->windowRegistry().registerModel(*a);
    const LibraryActions::KeeperToken keeper = app->libraryActions().addKeeper([&] { *log << u"a flush"_s; });

    now = local(2025, 1, 1, 0, 1);
    app->library().backupNow();
    settle();
    EXPECT_EQ(backups(), QStringList({u"velto-2024-12-31"_s, u"velto-2025-01-01"_s}));
    // The flush stands directly before the toast in the log: typed text is written first, so the
    // backup contains it.
    EXPECT_EQ(log->indexOf(u"a flush"_s), log->indexOf(u"a toast Backed up"_s) - 1);

    // A backups folder that cannot be written: no "Backed up".
    QDir(dataPath() + u"/Backups"_s).removeRecursively();
    // A plain file under the folder's name keeps the folder from being made, which fails for any
    // user, unlike a folder with its permissions removed.
    QFile blocker(dataPath() + u"/Backups"_s);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    app->library().backupNow();
    settle();
    // One toast for each backupNow(). The backup at start-up adds none, since the window
    // registered after it had settled.
    ASSERT_EQ(a->toasts.size(), 2);
    EXPECT_EQ(a->toasts.last().message, u"Could not back up notes."_s);
    EXPECT_EQ(a->toasts.last().icon, u"exclamationmark.triangle"_s);
    // The answer comes from what is on disk: with the backups folder gone there is no last backup,
    // although two were made earlier in this test.
    EXPECT_EQ(app->library().lastBackupDescription(), u"Never"_s);
}

TEST_F(AppLibraryTest, RevealShowsTheNotesFolderAndOpensTheBackupsFolder)
{
    start();
    app->library().revealLibrary();
    app->library().revealBackups();
    // Looks at the last two entries, so whatever the start logged before them does not matter. The
    // notes folder is shown and the backups folder is opened, each logged with its own word.
    EXPECT_EQ(log->mid(log->size() - 2),
        QStringList({u"show "_s + libraryPath() + u"/Notes"_s, u"open "_s + dataPath() + u"/Backups"_s}));
    // Asking to see the backups leaves a real folder behind, so there is something to open.
    EXPECT_TRUE(QFileInfo(dataPath() + u"/Backups"_s).isDir());
}

TEST_F(AppLibraryTest, MoveToTheCloudFolderAndBackKeepsNotesAndAttachments)
{
    seedNote(u"n1"_s, u"Kept"_s);
    QDir().mkpath(cloud());
    startWithCloud();
    ASSERT_TRUE(app->library().cloudAvailable());
    auto a = window(u"a"_s);
    app->windowRegistry().registerModel(*a);
    const QString there = cloud() + u"/Velto"_s;
    // The version is compared with its value before the move, because the check of the cloud
    // folder has already raised it.
    const int version = app->library().storageVersion();

    app->library().setCloudSync(true);
    // The move counts as running as soon as it is asked for, before any background work has been
    // waited for; that is what lets the next request be refused.
    EXPECT_TRUE(app->library().isMoving());
    app->library().setCloudSync(false); // refused while the first move runs
    settle();
    EXPECT_FALSE(app->library().isMoving());
    EXPECT_EQ(app->store().libraryRoot(), there);
    EXPECT_TRUE(app->library().usingCloud());
    EXPECT_TRUE(prefs().syncWithCloud());
    // One step for the one move; the refused request adds none.
    EXPECT_EQ(app->library().storageVersion(), version + 1);
    EXPECT_TRUE(QFile::exists(there + u"/Notes/n1.md"_s));
    EXPECT_TRUE(QFile::exists(there + u"/Attachments/n1/photo.png"_s));
    EXPECT_TRUE(app->index().notes().contains(u"n1"_s));
    EXPECT_EQ(app->library().libraryPathDescription(), u"Cloud folder › Velto"_s);
    ASSERT_EQ(a->toasts.size(), 1);
    EXPECT_EQ(a->toasts[0].message, u"Notes now sync with the cloud folder"_s);
    EXPECT_LT(log->indexOf(u"a flush"_s), log->indexOf(u"a rebuild"_s));

    // The way back is the same move with the ends exchanged: the store's root, the preference and
    // the attachment all return to the local library.
    app->library().setCloudSync(false);
    settle();
    EXPECT_EQ(app->store().libraryRoot(), libraryPath());
    EXPECT_FALSE(app->library().usingCloud());
    EXPECT_FALSE(prefs().syncWithCloud());
    EXPECT_TRUE(app->index().notes().contains(u"n1"_s));
    EXPECT_TRUE(QFile::exists(libraryPath() + u"/Attachments/n1/photo.png"_s));
    EXPECT_EQ(a->toasts.last().message, u"Notes are now stored on this computer only"_s);
}

TEST_F(AppLibraryTest, FailedMoveChangesNothingAndSaysSo)
{
    seedNote(u"n1"_s, u"Kept"_s);
    QDir().mkpath(cloud() + u"/Velto"_s);
    QFile blocker(cloud() + u"/Velto/Notes"_s); // a file where the notes folder must go
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    startWithCloud();
    ASSERT_TRUE(app->library().cloudAvailable());
    auto a = window(u"a"_s);
    app->windowRegistry().registerModel(*a);
    const int version = app->library().storageVersion();

    // The cloud folder itself is usable, so the request is accepted and the move starts; it fails
    // later, in the background, on the blocked notes folder.
    app->library().setCloudSync(true);
    settle();
    EXPECT_EQ(app->store().libraryRoot(), libraryPath());
    EXPECT_FALSE(prefs().syncWithCloud());
    EXPECT_TRUE(app->index().notes().contains(u"n1"_s));
    // The version goes up even though the root is the same as before, since a move that ends
    // either way changes what the storage settings show.
    EXPECT_EQ(app->library().storageVersion(), version + 1);
    ASSERT_EQ(a->toasts.size(), 1);
    EXPECT_EQ(a->toasts[0].message, u"Could not move notes. Nothing was changed."_s);
    EXPECT_FALSE(app->library().isMoving());
}

TEST_F(AppLibraryTest, WithoutAUsableCloudFolderTheStatusSaysHowToChooseOneAndTurningOnOnlySaysSo)
{
    start();
    settle();
    auto a = window(u"a"_s);
    app->windowRegistry().registerModel(*a);
    // No folder chosen, then one chosen where the library folder cannot be made.
    QDir().mkpath(cloud());
    QFile blocker(cloud() + u"/Velto"_s);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const struct {
        QString chosen;
        QString status;
        QString toast;
    } cases[] = {
        {QString(),
            u"No cloud folder is chosen. Click Choose… above and pick a folder that your sync app keeps up to date."_s,
            u"Choose a cloud folder first"_s},
        {cloud(), u"Velto can’t use the chosen cloud folder. Click Choose… above to pick another."_s,
            u"Velto can’t use the chosen cloud folder"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        // Writes the setting directly, as the choice of a folder would leave it, and has the
        // application look again instead of starting it anew for each case.
        prefs().settings().setValue(CloudLibrary::folderKey, c.chosen);
        app->library().refreshCloud();
        settle();
        // Both cases end in the same state, so the status text and the toast have to tell "none
        // chosen" from "chosen but unusable" by something else: the remembered choice.
        ASSERT_EQ(app->library().cloudState(), CloudLibrary::State::notConfigured());
        EXPECT_FALSE(app->library().cloudAvailable());
        EXPECT_EQ(app->library().cloudStatus(), c.status);
        // Clears the toast of the case before, so that exactly one is expected each time.
        a->toasts.clear();
        app->library().setCloudSync(true);
        // Checked without settling: the request is refused on the spot and no move begins.
        EXPECT_FALSE(app->library().isMoving());
        EXPECT_FALSE(prefs().syncWithCloud());
        ASSERT_EQ(a->toasts.size(), 1);
        EXPECT_EQ(a->toasts[0].message, c.toast);
    }
}

TEST_F(AppLibraryTest, TheCloudLibraryIsMatchedByWholeFolders)
{
    start();
    // The library is at dataPath()/Library. "Lib" is the beginning of that text but not a folder
    // above it, so it does not match; the same folder and its parent do.
    const struct {
        QString remembered;
        bool using_;
    } cases[] = {
        {dataPath() + u"/Lib"_s, false},
        {dataPath() + u"/Library-old"_s, false},
        {dataPath() + u"/Library"_s, true},
        {dataPath(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.remembered.toStdString());
        prefs().settings().setValue(CloudLibrary::rootKey, c.remembered);
        // Each case changes only the setting, so the answer has to be worked out from it on every
        // call.
        EXPECT_EQ(app->library().usingCloud(), c.using_);
    }
}

TEST(LibraryPath, HomeIsWrittenAsTildeByWholeFoldersOnly)
{
    // A last folder named Library is left off and the home folder becomes a tilde.
    // "/home/al/data/Velto/Library" loses its end and then its beginning to give "~/data/Velto";
    // "/home/al/Library" shrinks to the home folder itself, "~". "/home/alice" only begins with
    // the same letters as "/home/al" and stays as it is. A slash at the end of the home path makes
    // no difference, and a home of "/" shortens nothing.
    const struct {
        QString path, home, shown;
    } cases[] = {
        {u"/home/al/data/Velto/Library"_s, u"/home/al"_s, u"~/data/Velto"_s},
        {u"/home/alice/Notes"_s, u"/home/al"_s, u"/home/alice/Notes"_s},
        {u"/home/al"_s, u"/home/al/"_s, u"~"_s},
        {u"/srv/notes/velto.sqlite"_s, u"/home/al"_s, u"/srv/notes/velto.sqlite"_s},
        {u"/home/al/Library"_s, u"/home/al"_s, u"~"_s},
        {u"/data/x"_s, u"/"_s, u"/data/x"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LibraryLocation::describePath(c.path, c.home), c.shown) << c.path.toStdString();
}

} // namespace
