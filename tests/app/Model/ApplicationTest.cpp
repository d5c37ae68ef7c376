/*
 * Checks the application as a whole: what a start loads and in which order, the fallback when the
 * database cannot be opened, windows and their actions, quitting, quick capture and the cloud
 * state. Most tests seed a library with a separate Store, start the application on the same paths
 * and read one shared log, in which fake windows and the fake live side write what they are asked
 * to do; the order of its entries is often the thing tested. Results from the background show
 * after the pool is idle and the scheduler has run.
 */
#include "AppFakes.h"

#include "core/Markdown.h"
#include "platform/Sqlite.h"
#include "support/EventWait.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

using namespace velto;
using namespace velto::test;
using namespace Qt::StringLiterals;

namespace {

// Every row gets the same one-character preview, so a test can tell a preview that was loaded from
// one left out.
NoteMeta row(const QString& id, const QString& title, const QDateTime& modified,
    std::optional<QDateTime> deleted = std::nullopt)
{
    NoteMeta meta;
    meta.id = id;
    meta.title = title;
    meta.preview = u"…"_s;
    meta.created = modified;
    meta.modified = modified;
    meta.deleted = deleted;
    return meta;
}

RichDocument doc(const QString& text)
{
    return Markdown::parse(text, true);
}

class ApplicationTest : public ::testing::Test, public AppFixture {
protected:
    // Puts notes into the library before the application starts.
    void seed(const QList<NoteMeta>& rows, const QList<Folder>& folders = {})
    {
        // This Store lives only inside the function, so its connection is closed again before the
        // application opens the same database.
        Store store(Store::defaultPath(switches.data), Store::defaultLibraryRoot(switches.data));
        for (const NoteMeta& meta : rows)
            store.insert(meta, doc(meta.title + u"\n\nbody"_s));
        for (const Folder& folder : folders)
            store.upsert(folder);
        store.flush();
    }
    QString noteFile(const QString& id) const { return libraryPath() + u"/Notes/"_s + id + u".md"_s; }
};

TEST_F(ApplicationTest, StartPurgesOldTrashLoadsTheIndexThenStartsLiveSharing)
{
    // Fixes the clock. The trash limit is tested to the second, and with a moving clock the note
    // deleted exactly a month ago could slip past it.
    now = QDateTime::currentDateTimeUtc();
    const qint64 month = Application::trashSeconds;
    EXPECT_EQ(month, 30 * 24 * 3600);
    // Three ages around the limit: a second less than a month, exactly a month, and a second more.
    // Only the last is purged, so the comparison is strict.
    seed({row(u"kept"_s, u"Kept"_s, *now), row(u"fresh-trash"_s, u"Fresh"_s, *now, now->addSecs(-month + 1)),
             row(u"month-trash"_s, u"Month"_s, *now, now->addSecs(-month)),
             row(u"old-trash"_s, u"Old"_s, *now, now->addSecs(-month - 1))},
        {Folder {u"f1"_s, u"Work"_s, 0, *now}});
    // Makes sure the file was there at first; its absence after the start then means that it was
    // removed.
    ASSERT_TRUE(QFile::exists(noteFile(u"old-trash"_s)));

    QStringList seenAtLiveStart;
    onLive = [&](FakeLive& live, Application& starting) {
        // Called before the fake logs the call. The snapshot taken at "start nearby" therefore
        // shows what was already loaded at that moment.
        live.onCall = [&](const QString& what) {
            if (what != u"start nearby")
                return;
            seenAtLiveStart = starting.index().notes().keys();
            seenAtLiveStart.sort();
            seenAtLiveStart << (starting.index().folders().size() == 1 ? u"folders"_s : u"no folders"_s);
            // The preferences already reach the live side.
            prefs().setStayAwakeWhileSharing(prefs().stayAwakeWhileSharing());
        };
    };
    start();

    EXPECT_EQ(seenAtLiveStart, QStringList({u"fresh-trash"_s, u"kept"_s, u"month-trash"_s, u"folders"_s}));
    // "stay awake" comes first because the hook above sets the preference before "start nearby" is
    // logged. That it appears at all shows the preferences were connected by then.
    EXPECT_EQ(*log, QStringList({u"stay awake"_s, u"start nearby"_s, u"start live"_s}));
    EXPECT_FALSE(QFile::exists(noteFile(u"old-trash"_s)));
    EXPECT_FALSE(app->store().meta(u"old-trash"_s));
    EXPECT_FALSE(app->loadError());
    EXPECT_EQ(app->store().libraryRoot(), Store::defaultLibraryRoot(switches.data));
    // Nothing handed back has been run yet, so the check of the cloud folder is still open.
    EXPECT_EQ(app->library().cloudState(), CloudLibrary::State::checking());
}

// A start reads the index without the previews, whatever its size, but for
// the cards that show them: the pinned and the untitled. The others arrive
// once the first window is out, read beside the main thread, unless the
// note changed meanwhile.
TEST_F(ApplicationTest, PreviewsArriveAfterTheFirstWindowButThoseItsCardsShowUnlessTheNoteChanged)
{
    const QDateTime newest = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    QList<NoteMeta> rows;
    // Note 0 is the newest and each next one is a minute older. The two exceptions are set below:
    // n2 has no title and n3 is pinned, while n0 and n1 are ordinary.
    for (qsizetype i = 0; i < 4; ++i)
        rows.append(row(u"n%1"_s.arg(i), u"Note %1"_s.arg(i), newest.addSecs(-60 * i)));
    rows[2].title.clear();
    rows[3].pinned = true;
    seed(rows);
    QList<std::function<void()>> held;
    // Holds what the application puts off until the first window, so the index can be looked at
    // before the previews come.
    later = [&](std::function<void()> work) { held.append(std::move(work)); };
    start();

    const auto previewOf = [&](qsizetype i) { return app->index().notes().value(rows[i].id).preview; };
    EXPECT_EQ(previewOf(0), QString());
    EXPECT_EQ(previewOf(1), QString());
    // Its card shows the preview in place of the title, and an empty note is pruned by both.
    EXPECT_EQ(previewOf(2), u"…"_s);
    EXPECT_EQ(previewOf(3), u"…"_s);

    // Changed before the previews came: what it has now stays.
    app->index().modifyNotes(
        [&](QHash<QString, NoteMeta>& notes) { notes[rows[1].id].modified = newest.addSecs(60); });
    // Counting starts after the change to n1, so only the arrival of the previews is counted.
    int told = 0;
    QObject::connect(&app->index(), &NoteIndex::notesChanged, [&] { ++told; });
    for (const auto& work : std::as_const(held))
        work();
    ASSERT_TRUE(app->background().waitForDone(60'000));
    scheduler.runPending();
    EXPECT_EQ(previewOf(0), u"…"_s);
    // n1 has a newer modification time than when the reading was planned, so the preview read for
    // it is not used. n0 did not change and gets its preview.
    EXPECT_EQ(previewOf(1), QString());
    // The previews come in as one change with one signal, not one for each note.
    EXPECT_EQ(told, 1);
}

TEST_F(ApplicationTest, UnopenableDatabaseFallsBackToAPrivateDatabaseWithoutLibrary)
{
    // A file where the data folder should be: the database cannot be made.
    switches.data = dir.file(u"blocked"_s);
    dir.write(u"blocked"_s, "not a folder");
    start();

    ASSERT_TRUE(app->loadError());
    EXPECT_TRUE(app->loadError()->startsWith(u"Notes could not be opened: "_s))
        << app->loadError()->toStdString();
    // Longer than the fixed beginning, so a reason follows it.
    EXPECT_GT(app->loadError()->size(), QStringLiteral("Notes could not be opened: ").size());
    EXPECT_EQ(app->store().path(), Application::fallbackPath());
    EXPECT_EQ(QFileInfo(app->store().path()).fileName(), u"velto-fallback.sqlite"_s);
    // Without a library folder the fallback writes no note files, and nothing can be mistaken for
    // the user's library.
    EXPECT_FALSE(app->store().libraryRoot());
    EXPECT_TRUE(app->index().notes().isEmpty());
    EXPECT_FALSE(app->library().lastBackup());

    struct stat folder { };
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(app->store().path()).path()).constData(), &folder), 0);
    // The folder in the shared temporary location is closed to group and others, since the
    // fallback database can hold the text of notes.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_TRUE(app->store().path().startsWith(dir.file(u"tmp/"_s)));

    // A note made now lives in the fallback database only.
    EXPECT_EQ(app->quickCapture(u"Stranded\nbody"_s), Application::CaptureResult::saved);
    EXPECT_EQ(app->store().allNotes().size(), 1);
    EXPECT_FALSE(QFileInfo::exists(dir.file(u"blocked/Library"_s)));
}

TEST_F(ApplicationTest, NotesWrittenToTheFallbackComeBackWhenTheLibraryOpensAgain)
{
    // The first start fails as in the test above; removing the blocking file below then makes the
    // same data path usable, so the second start opens a real library.
    switches.data = dir.file(u"blocked"_s);
    dir.write(u"blocked"_s, "not a folder");
    {
        start();
        ASSERT_TRUE(app->loadError());
        EXPECT_TRUE(app->loadError()->contains(u"kept aside"_s)) << app->loadError()->toStdString();
        EXPECT_EQ(app->quickCapture(u"Stranded\nbody"_s), Application::CaptureResult::saved);
        // Closes the fallback database before the next start reads it.
        app.reset();
    }
    QFile::remove(dir.file(u"blocked"_s));
    // A note of the library that the fallback also holds, older there, stays as it is.
    {
        Store store(Store::defaultPath(switches.data), Store::defaultLibraryRoot(switches.data));
        store.insert(row(u"kept"_s, u"Kept"_s, QDateTime::currentDateTimeUtc().addDays(1)), doc(u"Kept"_s));
        store.flush();
    }
    start();
    auto a = window(u"a"_s);
    app->windowRegistry().registerModel(*a);
    // The message about the returned notes waits for a window, and runs through the scheduler once
    // one has registered.
    scheduler.runPending();

    EXPECT_FALSE(app->loadError());
    QStringList titles;
    for (const NoteMeta& meta : app->store().allNotes())
        titles << meta.title;
    titles.sort();
    EXPECT_EQ(titles, QStringList({u"Kept"_s, u"Stranded"_s}));
    const QStringList files = QDir(dir.file(u"blocked/Library/Notes"_s)).entryList({u"*.md"_s}, QDir::Files);
    // The returned note has a file as well as a row, as any note of the library does.
    EXPECT_EQ(files.size(), 2);
    // The fallback is removed once its notes are back, so a later start does not bring them in
    // again.
    EXPECT_FALSE(QFileInfo::exists(Application::fallbackPath()));
    // The toast counts the note that came back, 1, and not the two that the library now holds.
    ASSERT_EQ(a->toasts.size(), 1);
    EXPECT_EQ(a->toasts[0].message, u"1 note(s) written while your notes could not be opened are back"_s);
}

TEST_F(ApplicationTest, FallbackFolderHeldByOthersIsNotUsed)
{
    // A folder open to everyone under the expected name is not trusted.
    const QString shared = dir.file(u"tmp/velto-"_s) + QString::number(::getuid());
    QDir().mkpath(shared);
    // Qt keeps four groups of permissions, one hexadecimal digit each, and 7 is read, write and
    // execute: owner, user, group and others all have full access.
    QFile::setPermissions(shared, QFile::Permissions(0x7777));
    const QString path = Application::fallbackPath();
    EXPECT_FALSE(path.startsWith(shared + u'/'));
    struct stat folder { };
    // The folder chosen instead already exists when the path is returned, and is open to its owner
    // alone.
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(path).path()).constData(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
}

TEST_F(ApplicationTest, LastBackupIsReadBesideTheDatabase)
{
    // No setting is written, just a dated folder. The last backup is found from what lies beside
    // the database, right after the start.
    QDir().mkpath(dataPath() + u"/Backups/velto-2026-01-02/Notes"_s);
    EXPECT_TRUE(start().library().lastBackup());
}

TEST_F(ApplicationTest, PreferenceChangesReachEveryWindow)
{
    start();
    auto a = window(u"a"_s), b = window(u"b"_s);
    app->windowRegistry().registerModel(*a);
    app->windowRegistry().registerModel(*b);
    // Drops what the start and the registrations logged, so the list below holds the effects of
    // the changes alone.
    log->clear();

    // A new text size is a new look too: the windows apply the typography,
    // then repaint in the look as every change of it has them do.
    prefs().setTextScale(1.25);
    EXPECT_EQ(Theme::scale(), 1.25);
    prefs().setSmartPunctuation(false);
    prefs().setPalette(PaletteName::sand);
    prefs().setAppearance(AppearanceMode::dark);
    prefs().setStayAwakeWhileSharing(true);
    // In order: the text size gives typography and then theme, punctuation gives options, palette
    // and appearance give a theme each. Each goes to both windows, in the order they registered,
    // before the next change. Staying awake concerns the live side and reaches no window.
    EXPECT_EQ(*log,
        QStringList({u"a typography"_s, u"b typography"_s, u"a theme"_s, u"b theme"_s, u"a options"_s,
            u"b options"_s, u"a theme"_s, u"b theme"_s, u"a theme"_s, u"b theme"_s, u"stay awake"_s}));

    // With no window the theme still moves, so the next window shows it.
    b.reset();
    app->windowRegistry().unregisterModel(*a);
    log->clear();
    prefs().setTextScale(0.9);
    EXPECT_EQ(Theme::scale(), 0.9);
    EXPECT_TRUE(log->isEmpty());
}

TEST_F(ApplicationTest, FrontWindowIsKeyThenVisibleLastActiveThenNewest)
{
    struct Case {
        const char* name;
        bool secondKey;
        bool firstMinimised;
        bool firstLastActive;
        const char* expected;
    };
    // Each case rules out one step. The key window wins even over the last active one; without a
    // key window the last active one wins if it is visible; when it is minimised, the other window
    // takes its place.
    const Case cases[] = {
        {"second key", true, false, true, "b"},
        {"last active visible", false, false, true, "a"},
        {"last active minimised", false, true, true, "b"},
        {"first registered is last active by default", false, false, false, "a"},
    };
    start();
    for (const Case& c : cases) {
        auto a = window(u"a"_s), b = window(u"b"_s);
        app->windowRegistry().registerModel(*a);
        app->windowRegistry().registerModel(*b);
        b->key = c.secondKey;
        a->minimised = c.firstMinimised;
        if (c.firstLastActive)
            app->windowRegistry().setLastActive(a.get());
        // The cast holds because this test registers nothing but fake windows.
        auto* front = static_cast<FakeWindow*>(app->windowRegistry().frontWindow());
        ASSERT_TRUE(front) << c.name;
        EXPECT_EQ(front->name(), QString::fromLatin1(c.expected)) << c.name;
        // Both leave the registry before they are destroyed, so the next case starts with no
        // windows, and the last check finds none.
        app->windowRegistry().unregisterModel(*a);
        app->windowRegistry().unregisterModel(*b);
    }
    EXPECT_EQ(app->windowRegistry().frontWindow(), nullptr);
}

TEST_F(ApplicationTest, ActionsWaitForTheFirstWindowThatRegisters)
{
    start();
    QList<WindowSeed> asked;
    // Before any window installed its open action, a request only records the id.
    const WindowSeed early;
    app->windowRegistry().openNewWindow(early);
    EXPECT_TRUE(app->windowRegistry().wasOpened(early.id));

    // Only records the request and opens nothing, as if the windows took a while to appear.
    app->openWindow = [&](const WindowSeed& seed) { asked << seed; };
    QStringList ran;
    app->windowRegistry().inFrontWindow(
        [&](RegisteredWindow& m) { ran << u"first in "_s + static_cast<FakeWindow&>(m).name(); });
    app->windowRegistry().inFrontWindow(
        [&](RegisteredWindow& m) { ran << u"second in "_s + static_cast<FakeWindow&>(m).name(); });
    // Each action asks for a window of its own while none has registered, so there are two
    // requests with different IDs.
    ASSERT_EQ(asked.size(), 2);
    EXPECT_NE(asked[0].id, asked[1].id);
    EXPECT_TRUE(app->windowRegistry().wasOpened(asked[0].id) && app->windowRegistry().wasOpened(asked[1].id));
    // Apart from its ID the seed is a plain one: a window opened for an action carries no note or
    // folder with it.
    EXPECT_EQ(asked[0], (WindowSeed {asked[0].id}));
    EXPECT_TRUE(ran.isEmpty());

    auto a = window(u"a"_s, asked[0]);
    // Registered twice on purpose: the window is listed once, and each action runs once.
    app->windowRegistry().registerModel(*a);
    app->windowRegistry().registerModel(*a);
    auto b = window(u"b"_s, asked[1]);
    app->windowRegistry().registerModel(*b);
    // The window registers while it is being built: the actions wait for it to be whole,
    // and one asked for meanwhile runs after them.
    EXPECT_TRUE(ran.isEmpty());
    app->windowRegistry().inFrontWindow(
        [&](RegisteredWindow& m) { ran << u"third in "_s + static_cast<FakeWindow&>(m).name(); });
    scheduler.runPending();
    // All waiting actions go to the first window that registered, in the order they were asked
    // for, although the second window was opened for one of them.
    EXPECT_EQ(ran, QStringList({u"first in a"_s, u"second in a"_s, u"third in a"_s}));
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(app->windowRegistry().windows(), (QList<RegisteredWindow*> {a.get(), b.get()}));

    // A model destroyed without unregistering drops out.
    a.reset();
    EXPECT_EQ(app->windowRegistry().windows(), (QList<RegisteredWindow*> {b.get()}));
}

TEST_F(ApplicationTest, RevealAndOpenBringTheFrontWindowForward)
{
    start();
    log->clear();
    int opened = 0;
    app->openWindow = [&](const WindowSeed&) { ++opened; };
    // With no window to bring forward, revealing the application asks for a new one.
    app->windowRegistry().revealApp();
    EXPECT_EQ(opened, 1);
    auto a = window(u"a"_s);
    a->minimised = true;
    app->windowRegistry().registerModel(*a);
    EXPECT_TRUE(log->isEmpty()); // revealing queued nothing
    app->windowRegistry().revealApp();
    // Opening a note also brings the window forward, which accounts for the second "a forward"
    // before "a open n1".
    app->windowRegistry().open(u"n1"_s);
    EXPECT_EQ(*log, QStringList({u"a forward"_s, u"a forward"_s, u"a open n1"_s}));
    EXPECT_FALSE(a->minimised);
    EXPECT_EQ(opened, 1);
}

TEST_F(ApplicationTest, QuitHidesWindowsThenSavesThenStopsSharing)
{
    start();
    auto a = window(u"a"_s);
    app->windowRegistry().registerModel(*a);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    app->store().insert(row(u"n1"_s, u"Draft"_s, now), doc(u"Draft"_s));
    // Whatever keeps typed text writes it when the application saves what it holds.
    const LibraryActions::KeeperToken keeper = app->libraryActions().addKeeper([&] {
        *log << u"a flush"_s;
        app->store().save(u"n1"_s, doc(u"Draft\n\nlast words"_s), now);
    });
    // Looks into the store at the moment sharing is about to stop, before that call is logged, so
    // "saved" in the log means that the text was stored earlier than the stop.
    live->onCall = [&](const QString& what) {
        if (what == u"stop live")
            *log << (app->store().body(u"n1"_s)->contains("last words") ? u"saved"_s : u"unsaved"_s);
    };
    log->clear();

    // Losing the focus saves what is held but hides nothing and leaves sharing alone.
    app->quitSequence().leave(QuitSequence::Leaving::resignActive);
    EXPECT_EQ(*log, QStringList({u"a flush"_s}));
    EXPECT_TRUE(a->visible);

    log->clear();
    QObject::connect(&app->quitSequence(), &QuitSequence::terminating, [&] { *log << u"terminating"_s; });
    app->quitSequence().leave(QuitSequence::Leaving::terminate);
    // A second request to terminate adds nothing to the log: the sequence runs once.
    app->quitSequence().leave(QuitSequence::Leaving::terminate);
    // Windows go first, so quitting looks immediate. The save comes before the stop of sharing, so
    // the last text is stored by the time sessions end.
    EXPECT_EQ(*log, QStringList({u"a hide"_s, u"terminating"_s, u"a flush"_s, u"saved"_s, u"stop live"_s}));
}

TEST_F(ApplicationTest, RelaunchRemembersTheOpenLibraryNoteOnly)
{
    struct Case {
        std::optional<QString> open;
        std::optional<QString> remembered;
    };
    const Case cases[] = {
        {u"n1"_s, u"n1"_s},
        {u"live:ABC"_s, std::nullopt},
        {std::nullopt, std::nullopt},
    };
    seed({row(u"n1"_s, u"One"_s, QDateTime::currentDateTimeUtc())});
    start();
    auto a = window(u"a"_s);
    app->windowRegistry().registerModel(*a);
    const LibraryActions::KeeperToken keeper = app->libraryActions().addKeeper([&] { *log << u"a flush"_s; });
    for (const Case& c : cases) {
        // Removes what the case before remembered, so a value found at the end was written by this
        // case.
        prefs().settings().remove(QuitSequence::reopenNoteKey);
        QStringList calls;
        // Replaces the start of a new process and, below, the quit. The test sees both calls and
        // their order, and goes on running.
        prefs().startDetached = [&](const QString&, const QStringList& arguments) {
            calls << u"start "_s + arguments.join(u' ');
            return true;
        };
        prefs().quit = [&] { calls << u"quit"_s; };
        prefs().setLanguage(AppLanguage::arabic);
        a->openNote = c.open;
        log->clear();
        app->quitSequence().relaunchForLanguage();
        EXPECT_EQ(*log, QStringList({u"a flush"_s}));
        EXPECT_EQ(calls, QStringList({u"start --language ar"_s, u"quit"_s}));
        const QVariant stored = prefs().settings().value(QuitSequence::reopenNoteKey);
        // A missing setting is an invalid QVariant and becomes nullopt. The guest's key "live:ABC"
        // is not remembered; the library's "n1" is.
        EXPECT_EQ(stored.isValid() ? std::optional(stored.toString()) : std::nullopt, c.remembered);
    }
}

TEST_F(ApplicationTest, QuickCaptureMakesANoteInTheFrontWindowsFolder)
{
    // Each capture a second after the last, so the recent list has one order.
    now = QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);
    start();
    // Text of spaces, tabs and line breaks alone counts as blank, and no note is made.
    EXPECT_EQ(app->quickCapture(u"  \n\t \n"_s), Application::CaptureResult::blank);
    EXPECT_TRUE(app->index().notes().isEmpty());

    // No window: no folder.
    ASSERT_EQ(app->quickCapture(u"Loose\nthought"_s), Application::CaptureResult::saved);
    ASSERT_EQ(app->index().notes().size(), 1);
    EXPECT_FALSE(app->index().notes().begin()->folder);

    auto a = window(u"a"_s), b = window(u"b"_s);
    a->folder = u"work"_s;
    app->windowRegistry().registerModel(*a);
    app->windowRegistry().registerModel(*b);
    // Window b is in front and has no folder, so this capture gets none, even though window a
    // shows "work". Then a becomes the key window and the next note goes to its folder.
    b->key = true;
    log->clear();
    *now = now->addSecs(1);
    ASSERT_EQ(app->quickCapture(u"All notes"_s), Application::CaptureResult::saved);
    b->key = false;
    a->key = true;
    *now = now->addSecs(1);
    ASSERT_EQ(app->quickCapture(u"\n  Groceries  \n- milk\n- eggs\n"_s), Application::CaptureResult::saved);
    // Two captures, two windows: every window rebuilds its list for each new note, not just the
    // front one.
    EXPECT_EQ(*log, QStringList({u"a rebuild"_s, u"b rebuild"_s, u"a rebuild"_s, u"b rebuild"_s}));

    const QList<NoteMeta> recent = app->index().recentNotes();
    ASSERT_EQ(recent.size(), 3);
    const NoteMeta& groceries = recent[0];
    EXPECT_EQ(groceries.title, u"Groceries"_s);
    EXPECT_EQ(groceries.folder, u"work"_s);
    EXPECT_EQ(recent[1].title, u"All notes"_s);
    EXPECT_FALSE(recent[1].folder);
    // The index and the database hold the same row, field by field.
    EXPECT_EQ(app->store().meta(groceries.id), groceries);
    const RichDocument stored = RichDocument::decode(*app->store().body(groceries.id));
    // The title, milk and eggs: three paragraphs. The empty line at the start and the line break
    // at the end add none, and the dashes have become bullets.
    EXPECT_EQ(stored.paragraphs.size(), 3);
    EXPECT_EQ(stored.paragraphs[1].kind, BlockKind::bullet);
    EXPECT_TRUE(QFile::exists(noteFile(groceries.id)));
    EXPECT_FALSE(groceries.pinned || groceries.deleted || groceries.order);
}

TEST_F(ApplicationTest, QuickCaptureThatCannotBeStoredSaysSoAndLeavesNoRow)
{
    start();
    auto a = window(u"a"_s);
    app->windowRegistry().registerModel(*a);
    {
        // Another connection makes the database refuse new notes.
        Sqlite::Database db;
        // This connection is closed at the end of the block. The trigger is part of the database
        // file, so it stays in force for the application's own connection.
        ASSERT_EQ(db.open(Store::defaultPath(switches.data), SQLITE_OPEN_READWRITE), SQLITE_OK);
        ASSERT_TRUE(
            db.exec("CREATE TRIGGER refuse BEFORE INSERT ON notes BEGIN SELECT RAISE(ABORT, 'full'); END;"));
    }
    int changes = 0, failures = 0;
    QObject::connect(&app->index(), &NoteIndex::notesChanged, [&] { ++changes; });
    QObject::connect(&app->saveFailures(), &SaveFailures::storeFailed, [&] { ++failures; });
    log->clear();

    EXPECT_EQ(app->quickCapture(u"Precious\nidea"_s), Application::CaptureResult::failed);
    EXPECT_TRUE(app->index().notes().isEmpty());
    EXPECT_TRUE(app->store().allNotes().isEmpty());
    EXPECT_TRUE(log->isEmpty()); // no window was told of a new note
    // The note enters the index and is taken out again when the store refuses it: two changes, and
    // no notes at the end.
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(Application::captureFailedText().isEmpty());
    scheduler.runPending();
    EXPECT_GE(failures, 1);
    // flush() reports false while something could not be written, so a caller can know before it
    // leaves.
    EXPECT_FALSE(app->quitSequence().flush());
}

TEST_F(ApplicationTest, RecentNotesAreTheFiveNewestTitledNotesOutsideTheTrash)
{
    // Far enough back that the latest offset, 100 seconds, is still in the past.
    const QDateTime t0 = QDateTime::currentDateTimeUtc().addSecs(-1000);
    // The untitled and the trashed note are the two newest, so they would head the list if they
    // were not left out. The six others are ten seconds apart.
    seed({
        row(u"untitled"_s, u""_s, t0.addSecs(100)),
        row(u"trashed"_s, u"Trashed"_s, t0.addSecs(90), t0.addSecs(95)),
        row(u"n1"_s, u"One"_s, t0.addSecs(10)),
        row(u"n2"_s, u"Two"_s, t0.addSecs(20)),
        row(u"n3"_s, u"Three"_s, t0.addSecs(30)),
        row(u"n4"_s, u"Four"_s, t0.addSecs(40)),
        row(u"n5"_s, u"Five"_s, t0.addSecs(50)),
        row(u"n6"_s, u"Six"_s, t0.addSecs(60)),
    });
    start();
    const auto ids = [&] {
        QStringList out;
        for (const NoteMeta& meta : app->index().recentNotes())
            out << meta.id;
        return out;
    };
    EXPECT_EQ(ids(), QStringList({u"n6"_s, u"n5"_s, u"n4"_s, u"n3"_s, u"n2"_s}));
    // With n6 in the trash a place becomes free, and n1, the sixth before, moves up into it.
    app->index().modifyNotes([&](auto& notes) { notes[u"n6"_s].deleted = QDateTime::currentDateTimeUtc(); });
    EXPECT_EQ(ids(), QStringList({u"n5"_s, u"n4"_s, u"n3"_s, u"n2"_s, u"n1"_s}));
    // Replaces the whole set of notes; the recent list is worked out from the new one and holds
    // nothing of the old.
    app->index().setNotes({{u"n1"_s, app->index().notes()[u"n1"_s]}});
    EXPECT_EQ(ids(), QStringList({u"n1"_s}));
}

TEST_F(ApplicationTest, CloudRefreshReplacesTheStateOnlyWhenItChanges)
{
    const QString sync = dir.file(u"Sync"_s);
    QDir().mkpath(sync);
    switches.cloudFolder = sync;
    start();
    // Before anything handed back has run, the state is still "checking", though the folder
    // exists.
    EXPECT_EQ(app->library().cloudState(), CloudLibrary::State::checking());
    const auto settle = [&] {
        ASSERT_TRUE(app->background().waitForDone(test::patienceMs));
        scheduler.runPending();
    };
    settle();
    EXPECT_EQ(app->library().cloudState(), CloudLibrary::State::ready(sync + u"/Velto"_s));
    // From "checking" to "ready" is the first change, so the version is 1. Looking again finds the
    // same state and leaves it there.
    EXPECT_EQ(app->library().storageVersion(), 1);
    EXPECT_EQ(CloudLibrary::cachedRoot(prefs().settings()), sync + u"/Velto"_s);

    app->library().refreshCloud();
    settle();
    EXPECT_EQ(app->library().storageVersion(), 1);

    QDir(sync).removeRecursively();
    app->library().refreshCloud();
    settle();
    // A chosen folder that has disappeared gives another state than one never chosen. This is the
    // second change, and the remembered root is forgotten with it.
    EXPECT_EQ(app->library().cloudState(), CloudLibrary::State::signedOut());
    EXPECT_EQ(app->library().storageVersion(), 2);
    EXPECT_FALSE(CloudLibrary::cachedRoot(prefs().settings()));
}

TEST_F(ApplicationTest, EqualWritesDoNotNotify)
{
    start();
    int notes = 0, folders = 0;
    QObject::connect(&app->index(), &NoteIndex::notesChanged, [&] { ++notes; });
    QObject::connect(&app->index(), &NoteIndex::foldersChanged, [&] { ++folders; });
    // Writes back what the index already holds; equal content sends no signal, so nothing is
    // redrawn for it.
    app->index().setFolders(app->index().folders());
    app->index().setNotes(app->index().notes());
    EXPECT_EQ(notes + folders, 0);
    app->index().setFolders({Folder {u"f"_s, u"F"_s, 1, QDateTime::currentDateTimeUtc()}});
    EXPECT_EQ(folders, 1);
}

} // namespace
