#include "ModelFixture.h"

#include "app/Views/Window/NotSavedMark.h"
#include "support/FileFaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

using namespace velto;
using namespace velto::test;
using namespace Qt::StringLiterals;

namespace {

// Saves that do not reach the disk, as the windows tell the user of them.
class AppSavingTest : public ::testing::Test, public ModelFixture {
protected:
    void SetUp() override
    {
        seed({note(u"A"_s, now->addSecs(-10)), note(u"B"_s, now->addSecs(-20))});
        start();
        settle();
    }
    QString notesFolder() const { return libraryPath() + u"/Notes"_s; }
    // A file where the notes folder was: no note file can be written.
    void breakNotesFolder()
    {
        ASSERT_TRUE(QDir().rename(notesFolder(), notesFolder() + u".away"_s));
        QFile blocker(notesFolder());
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    void mendNotesFolder()
    {
        ASSERT_TRUE(QFile::remove(notesFolder()));
        ASSERT_TRUE(QDir().rename(notesFolder() + u".away"_s, notesFolder()));
    }
    // The edit is typed over the open note and written at once; its outcome reaches every window.
    void save(WindowModel& model, const QString& id, const QString& text)
    {
        Q_UNUSED(model);
        typeOver(*app, id, Markdown::parse(text, true));
        app->store().flush();
        scheduler.runPending();
    }
};

TEST_F(AppSavingTest, AFailedSaveIsToldOnceInEveryWindowAndMarksTheNoteUntilASaveLands)
{
    WindowModel& editing = window();
    WindowModel& other = window();
    editing.open(u"A"_s);
    const QString told = u"Velto could not save your notes: the library folder cannot be written."_s;

    breakNotesFolder();
    save(editing, u"A"_s, u"A\n\nfirst words"_s);
    for (WindowModel* model : {&editing, &other}) {
        ASSERT_TRUE(model->toast());
        EXPECT_EQ(model->toast()->message, told);
        EXPECT_EQ(model->toast()->icon, u"exclamationmark.triangle"_s);
        EXPECT_EQ(model->toast()->actionTitle, LibraryLocation::showInFilesText());
    }
    EXPECT_EQ(app->saveFailures().unsavedIDs(), QSet<QString> {u"A"_s});
    EXPECT_TRUE(NotSavedMark::shows(editing));
    EXPECT_FALSE(NotSavedMark::shows(other)) << "no note open there";
    log->clear();
    editing.toast()->action();
    EXPECT_EQ(*log, QStringList {u"open "_s + notesFolder()});

    // The same failure again, for this and another note: nothing more is said.
    editing.dismissToast();
    other.dismissToast();
    save(editing, u"A"_s, u"A\n\nsecond words"_s);
    save(editing, u"B"_s, u"B\n\nwords of B"_s);
    EXPECT_FALSE(editing.toast());
    EXPECT_FALSE(other.toast());
    EXPECT_EQ(app->saveFailures().unsavedIDs(), QSet<QString>({u"A"_s, u"B"_s}));

    // The next save tries again, and once it lands the other note's failed
    // save too; the mark goes with them.
    mendNotesFolder();
    save(editing, u"A"_s, u"A\n\nthird words"_s);
    EXPECT_TRUE(app->saveFailures().unsavedIDs().isEmpty());
    EXPECT_FALSE(NotSavedMark::shows(editing));
    QFile file(notesFolder() + u"/A.md"_s);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("third words"));
    QFile fileB(notesFolder() + u"/B.md"_s);
    ASSERT_TRUE(fileB.open(QIODevice::ReadOnly));
    EXPECT_TRUE(fileB.readAll().contains("words of B"));

    // Once everything is saved, a new failure is worth telling again.
    breakNotesFolder();
    save(editing, u"A"_s, u"A\n\nfourth words"_s);
    ASSERT_TRUE(other.toast());
    EXPECT_EQ(other.toast()->message, told);
    mendNotesFolder();
}

// Nobody types again after the disk filled up: the note is still written
// once there is room, by retries that wait longer each time.
TEST_F(AppSavingTest, AnUnsavedNoteIsRetriedWithBackOffUntilItIsWritten)
{
    WindowModel& model = window();
    model.open(u"A"_s);
    breakNotesFolder();
    save(model, u"A"_s, u"A\n\nthe only words"_s);
    ASSERT_EQ(app->saveFailures().unsavedIDs(), QSet<QString> {u"A"_s});
    const auto waitAndSettle = [&](double seconds) {
        scheduler.advance(seconds);
        app->store().unsavedNotes(); // waits for the store's queue, without a flush's retry
        scheduler.runPending();
    };
    // Still full: retried after 2 s, then 4 s later, then 8 s later.
    waitAndSettle(2);
    waitAndSettle(4);
    EXPECT_EQ(app->saveFailures().unsavedIDs(), QSet<QString> {u"A"_s});
    mendNotesFolder();
    waitAndSettle(7.9);
    EXPECT_EQ(app->saveFailures().unsavedIDs(), QSet<QString> {u"A"_s}) << "not yet the third retry";
    waitAndSettle(0.2);
    EXPECT_TRUE(app->saveFailures().unsavedIDs().isEmpty());
    EXPECT_FALSE(NotSavedMark::shows(model));
    QFile file(notesFolder() + u"/A.md"_s);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("the only words"));
    EXPECT_EQ(scheduler.pendingCount(), 0u) << "no retry once everything is written";
}

TEST_F(AppSavingTest, ASaveOverTheFileSizeLimitIsToldAndMarked)
{
    WindowModel& model = window();
    model.open(u"A"_s);
    {
        const FileSizeLimit limit(64 * 1024);
        save(model, u"A"_s, u"A\n\n"_s + QString(200'000, u'x'));
    }
    ASSERT_TRUE(model.toast());
    EXPECT_TRUE(model.toast()->message.startsWith(u"Velto could not save your notes: "_s))
        << model.toast()->message.toStdString();
    EXPECT_TRUE(NotSavedMark::shows(model));
    save(model, u"A"_s, u"A\n\nshort again"_s);
    EXPECT_FALSE(NotSavedMark::shows(model));
}

TEST_F(AppSavingTest, QuittingWithUnsavedNotesAsksFirst)
{
    WindowModel& model = window();
    model.open(u"A"_s);
    breakNotesFolder();
    // The last edits are still unsaved when Quit is chosen.
    editorOf(model).type(Delta().retain(1).insert(u"\n\nlast words"_s));
    log->clear();
    app->quitSequence().requestQuit();
    scheduler.runPending();

    EXPECT_FALSE(log->contains(u"quit"_s));
    ASSERT_TRUE(model.dialog());
    EXPECT_EQ(model.dialog()->title, u"Some notes could not be saved"_s);
    EXPECT_EQ(model.dialog()->confirmTitle, u"Quit Anyway"_s);
    EXPECT_TRUE(model.dialog()->destructive && model.dialog()->cancellable);
    EXPECT_TRUE(NotSavedMark::shows(model));
    // What could be written is: the row holds the last words.
    EXPECT_EQ(RichDocument::decode(*app->store().body(u"A"_s)).preview(), u"last words"_s);

    // Cancel keeps the application; Quit Anyway quits.
    model.dismissDialog();
    EXPECT_FALSE(log->contains(u"quit"_s));
    app->quitSequence().requestQuit();
    ASSERT_TRUE(model.dialog());
    model.dialog()->action();
    EXPECT_EQ(log->count(u"quit"_s), 1);

    // With everything saved, Quit quits at once.
    mendNotesFolder();
    model.dismissDialog();
    save(model, u"A"_s, u"A\n\nsaved at last"_s);
    log->clear();
    app->quitSequence().requestQuit();
    EXPECT_FALSE(model.dialog());
    EXPECT_EQ(log->count(u"quit"_s), 1);
}

TEST(AppSavingRebuild, AnIndexRebuiltFromTheLibraryIsToldOnceInTheFirstWindow)
{
    ModelFixture fixture;
    fixture.seed({ModelFixture::note(u"A"_s, *fixture.now)});
    // Cut down to its first page: SQLite finds it damaged at the next start.
    ASSERT_EQ(::truncate(QFile::encodeName(Store::defaultPath(fixture.switches.data)).constData(), 4096), 0);
    fixture.start();
    fixture.settle();
    WindowModel& first = fixture.window();
    WindowModel& second = fixture.window();
    fixture.settle();

    ASSERT_TRUE(first.toast());
    const QString kept = *fixture.app->store().rebuiltFrom();
    EXPECT_EQ(first.toast()->message,
        u"Velto rebuilt its index from your library folder. The damaged file was kept as "_s
            + QFileInfo(kept).fileName() + u'.');
    EXPECT_FALSE(second.toast());
    EXPECT_TRUE(fixture.app->index().notes().contains(u"A"_s));
    fixture.log->clear();
    first.toast()->action();
    EXPECT_EQ(*fixture.log, QStringList {u"show "_s + kept});
}

// Velto started on a disk with no room left: the person sees their notes and
// is told why nothing can be saved, and what they write reaches the library
// once there is room.
TEST(AppFullDiskTest, StartingOnAFullDiskShowsTheNotesAndTellsWhyNothingIsSaved)
{
    ModelFixture fixture;
    const SmallDisk disk(fixture.dataPath(), 1024 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a small file system here";
    fixture.seed({ModelFixture::note(u"A"_s, fixture.now->addSecs(-10))});
    fillUp(fixture.dataPath() + u"/filler"_s);

    Application& app = fixture.start();
    WindowModel& model = fixture.window();
    fixture.scheduler.runPending();
    EXPECT_FALSE(app.loadError()) << app.loadError()->toStdString();
    EXPECT_TRUE(app.index().notes().contains(u"A"_s));
    ASSERT_TRUE(model.toast());
    EXPECT_EQ(model.toast()->message, u"Velto could not save your notes: the disk is full."_s);

    model.open(u"A"_s);
    typeOver(app, u"A"_s, Markdown::parse(u"A\n\nwritten on a full disk"_s, true));
    EXPECT_FALSE(app.store().flush());
    fixture.scheduler.runPending();
    EXPECT_TRUE(NotSavedMark::shows(model));
    QFile::remove(fixture.dataPath() + u"/filler"_s);
    // The first flush also answers for writes that failed before there was room.
    app.store().flush();
    EXPECT_TRUE(app.store().flush());
    fixture.scheduler.runPending();
    EXPECT_FALSE(NotSavedMark::shows(model));
    QFile file(fixture.libraryPath() + u"/Notes/A.md"_s);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("written on a full disk"));
}

} // namespace
