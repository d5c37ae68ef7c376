#include "ModelFixture.h"

#include "app/Editor/EditorController.h"
#include "app/Editor/EditorTextView.h"
#include "app/Editor/ObjectCell.h"
#include "app/Model/LibraryLocation.h"
#include "core/FolderWatcher.h"
#include "core/Import.h"
#include "core/NoteMarkdown.h"
#include "platform/Sqlite.h"
#include "support/EventWait.h"
#include "support/FileFaults.h"
#include "support/OtherPrograms.h"
#include "support/SlowDisk.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScopeGuard>

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace velto::test {
namespace {

const RichDocument shopping({Paragraph(BlockKind::title, 0, false, {Run(u"Shopping"_s)}),
    Paragraph(BlockKind::body, 0, false, {Run(u"milk"_s)})});

// The running application over a real library folder and its real watcher,
// one window with the real editor, while other programs change note files.
// The clock of timers (autosave, the watcher's quiet time) is the test's.
class AppOutsideTest : public ::testing::Test, public ModelFixture {
protected:
    void SetUp() override
    {
        seed({note(u"A"_s, now->addSecs(-60))}, {}, [](const NoteMeta&) { return shopping; });
        start();
        settle();
        model = std::make_unique<WindowModel>(*app, WindowSeed {},
            std::make_unique<EditorController>(scheduler, spelling, ObjectCell::factory()));
        QObject::connect(model.get(), &WindowModel::toastChanged, [this] {
            if (model->toast())
                toasts << model->toast()->message;
        });
        scheduler.runPending();
        model->open(u"A"_s);
        editor().textView().resize(600, 400);
        // Typing goes on at the end of "milk".
        editor().textView().engine().setSelectedRange(TextRange {13, 0});
    }
    void TearDown() override { model.reset(); }

    EditorController& editor() { return static_cast<EditorController&>(model->editor()); }
    QString notePath(const QString& id) const { return libraryPath() + u"/Notes/"_s + id + u".md"_s; }
    // One key, typed where the caret is.
    void type(const QString& key)
    {
        QKeyEvent event(QEvent::KeyPress, Qt::Key_unknown, {}, key);
        QApplication::sendEvent(&editor().textView(), &event);
    }
    // The watcher has seen what another program just did; its quiet time runs from now.
    void waitForTheWatcher(quint64 seenBefore)
    {
        ASSERT_TRUE(waitForEvents([&] { return app->library().watcher()->eventsSeen() > seenBefore; }));
    }
    RichDocument fileDocument(const QString& id) const
    {
        QFile file(notePath(id));
        if (!file.open(QIODevice::ReadOnly))
            return RichDocument::empty();
        const std::optional<NoteFile> note = NoteMarkdown::parse(file.readAll(), id + u".md"_s, 0);
        return note ? note->doc : RichDocument::empty();
    }
    // The notes that keep another program's version.
    QList<NoteMeta> keptCopies() const
    {
        QList<NoteMeta> copies;
        for (const NoteMeta& meta : app->index().notes()) {
            if (meta.title.endsWith(u" (changed outside)"_s))
                copies << meta;
        }
        return copies;
    }
    QString shown() { return editor().textView().engine().textStorage().string(); }
    // Until the store has written what was saved, and the windows heard of it.
    void written()
    {
        app->store().flush();
        settle();
    }

    SpellChecker spelling;
    std::unique_ptr<WindowModel> model;
    QStringList toasts;
};

// The person types one key; before the watcher's quiet time ends, sed
// rewrites the note's file and the autosave comes. The save used to write
// the old text plus the key over sed's change, and nothing was said; then
// each such clash made a copy of the note. Both changes end in the note,
// which the editor shows, its caret where it was.
TEST_F(AppOutsideTest, AnOutsideRewriteLandingBeforeTheNextSaveIsMergedWithTheTyping)
{
    const RichDocument before = fileDocument(u"A"_s);
    ASSERT_EQ(before, shopping);
    type(u"!"_s);
    scheduler.advance(0.3);
    const quint64 seen = app->library().watcher()->eventsSeen();
    ASSERT_TRUE(OtherPrograms::sedInPlace(notePath(u"A"_s), u"s/^milk$/milk, bread/"_s));
    waitForTheWatcher(seen);

    scheduler.advance(0.2); // the autosave, half a second after the key
    EXPECT_FALSE(editor().isDirty());
    scheduler.advance(0.2); // the watcher's quiet time ends: a sync
    written();

    EXPECT_EQ(fileDocument(u"A"_s).plainText(), u"Shopping\nmilk!, bread"_s);
    EXPECT_TRUE(keptCopies().isEmpty());
    EXPECT_TRUE(toasts.isEmpty()) << toasts.join(u" | ").toStdString();
    EXPECT_EQ(shown(), u"Shopping\nmilk!, bread\n"_s);
    EXPECT_FALSE(editor().isDirty());

    // The caret stayed after the key typed: the next one goes there.
    type(u"?"_s);
    scheduler.advance(0.5);
    written();
    scheduler.advance(0.5);
    written();
    EXPECT_TRUE(keptCopies().isEmpty());
    EXPECT_EQ(fileDocument(u"A"_s).plainText(), u"Shopping\nmilk!?, bread"_s);
}

// Steady typing while another program edits the same file: the sync reads
// that program's version while keys come. The next autosave used to write
// over that version unseen; then each such clash made a copy. The window
// hands what is typed to the store, which merges it with the version read,
// and shows the merge without a pause in the typing.
TEST_F(AppOutsideTest, TypingOnWhileAnotherProgramEditsKeepsBothInTheNote)
{
    const struct {
        const char* how;
        std::function<bool(const QString&)> write;
        QString merged;
    } cases[] = {
        {"sed -i",
            [](const QString& path) {
                return OtherPrograms::sedInPlace(path, u"s/^# Shopping$/# Shopping list/"_s);
            },
            u"Shopping list\nmilk!!"_s},
        {"append", [](const QString& path) { return OtherPrograms::append(path, "\ncheese\n"); },
            u"Shopping list\nmilk!!!!\ncheese"_s},
        // What it held before is gone from the program's version; what was typed since stays.
        {"cp over",
            [this](const QString& path) {
                dir.write(u"elsewhere.md"_s, "# Shopping\n\nmilk, butter\n");
                return OtherPrograms::copyOver(dir.file(u"elsewhere.md"_s), path);
            },
            u"Shopping\nmilk, butter!!"_s},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        type(u"!"_s);
        scheduler.advance(0.1);
        const quint64 seen = app->library().watcher()->eventsSeen();
        ASSERT_TRUE(c.write(notePath(u"A"_s)));
        ASSERT_TRUE(OtherPrograms::timeOfItsOwn(notePath(u"A"_s), 1'900'000'000 + ++round));
        waitForTheWatcher(seen);
        scheduler.advance(0.2);
        type(u"!"_s);
        scheduler.advance(0.2); // the watcher's quiet time ends while keys come
        written();

        EXPECT_EQ(fileDocument(u"A"_s).plainText(), c.merged);
        EXPECT_EQ(shown(), c.merged + u'\n');
        EXPECT_FALSE(editor().isDirty());
        scheduler.advance(0.5); // the autosave after the last key has nothing left to do
        written();
        EXPECT_EQ(fileDocument(u"A"_s).plainText(), c.merged);
    }
    EXPECT_TRUE(keptCopies().isEmpty());
    EXPECT_TRUE(toasts.isEmpty()) << toasts.join(u" | ").toStdString();
}

// A file larger than the import takes, moved into the Notes folder while
// the person types: one far larger used to hold every save up for minutes
// while the sync read it. It is left unread, refused as the import refuses
// it, its name said once, and typing is saved.
TEST_F(AppOutsideTest, AFileTooLargeForANoteMovedInWhileTypingIsLeftAloneAndNamedOnce)
{
    {
        QFile video(dir.file(u"video.md"_s));
        ASSERT_TRUE(video.open(QIODevice::WriteOnly));
        ASSERT_TRUE(video.resize(NoteImport::maxBytes + 1)); // sparse: made in no time
    }
    quint64 seen = app->library().watcher()->eventsSeen();
    ASSERT_TRUE(QFile::rename(dir.file(u"video.md"_s), libraryPath() + u"/Notes/video.md"_s));
    waitForTheWatcher(seen);
    type(u"!"_s);
    scheduler.advance(0.4);
    settle();
    EXPECT_EQ(
        toasts, QStringList {u"That file is too large. Left as it is in the library folder: “video.md”"_s});
    EXPECT_FALSE(app->index().notes().contains(u"video"_s));

    scheduler.advance(0.1); // the autosave
    written();
    EXPECT_EQ(fileDocument(u"A"_s).plainText(), u"Shopping\nmilk!"_s);

    // Later syncs leave it alone without a word.
    seen = app->library().watcher()->eventsSeen();
    ASSERT_TRUE(OtherPrograms::append(libraryPath() + u"/Notes/video.md"_s, "more"));
    waitForTheWatcher(seen);
    scheduler.advance(0.4);
    settle();
    EXPECT_EQ(toasts.size(), 1);
    EXPECT_EQ(QFileInfo(libraryPath() + u"/Notes/video.md"_s).size(), NoteImport::maxBytes + 5);
}

// Dropped in while the person types: a link to a file outside the library,
// one in place of the open note's own file too, and a name that is not
// UTF-8. The link was read in and the first save put the outside text in its
// place; the name became a note whose saves went elsewhere. None is read or
// written through, they are named once, and the typing is kept.
TEST_F(AppOutsideTest, LinksAndNamesThatAreNotUtf8AreNamedAndNeverWrittenThrough)
{
    const QByteArray outside = "---\nformat: 1\n---\n# Outside the library\n";
    dir.write(u"outside.md"_s, outside);
    const quint64 seen = app->library().watcher()->eventsSeen();
    ASSERT_TRUE(QFile::link(dir.file(u"outside.md"_s), libraryPath() + u"/Notes/elsewhere.md"_s));
    ASSERT_TRUE(QFile::remove(notePath(u"A"_s)));
    ASSERT_TRUE(QFile::link(dir.file(u"outside.md"_s), notePath(u"A"_s)));
    const QByteArray undecodable = QFile::encodeName(libraryPath()) + "/Notes/bad\xff.md";
    const int fd = ::open(undecodable.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, outside.constData(), size_t(outside.size())), outside.size());
    ::close(fd);
    // Qt cannot name it to remove it with the folder.
    const auto remove = qScopeGuard([&] { ::unlink(undecodable.constData()); });
    waitForTheWatcher(seen);
    type(u"!"_s);
    scheduler.advance(0.4);
    settle();
    EXPECT_EQ(toasts,
        QStringList {LibraryLocation::linksText({u"A.md"_s, u"elsewhere.md"_s}) + u' '
            + LibraryLocation::undecodableText({u"bad\uFFFD.md"_s})});
    EXPECT_EQ(app->index().notes().keys().size(), 1);
    EXPECT_EQ(app->index().notes().value(u"A"_s).title, u"A"_s) << "the row as it was, not the outside text";

    scheduler.advance(0.1); // the autosave
    written();
    EXPECT_EQ(shown(), u"Shopping\nmilk!\n"_s);
    EXPECT_EQ(RichDocument::decode(app->store().body(u"A"_s).value_or(QByteArray())).plainText(),
        u"Shopping\nmilk!"_s);
    EXPECT_TRUE(QFileInfo(notePath(u"A"_s)).isSymLink());
    EXPECT_EQ(dir.read(u"outside.md"_s), outside);
    EXPECT_EQ(toasts.size(), 1);
}

// The autosave's write is slow to reach the disk, and sed rewrites the note
// file in exactly that time. Its version was written over unseen, and the
// save counted as done; then it was kept as a copy. It is merged with the
// typing, and the editor shows the merge.
TEST_F(AppOutsideTest, AnOutsideSaveLandingWhileTheNoteIsWrittenIsMergedIntoIt)
{
    std::atomic<int> landed = 0;
    const SlowDisk slow(libraryPath() + u"/Notes"_s, [&](const QString& file) {
        if (QFileInfo(file).fileName().startsWith(u".A.md"_s) && landed++ == 0) {
            EXPECT_TRUE(OtherPrograms::sedInPlace(notePath(u"A"_s), u"s/^milk$/milk, bread/"_s));
        }
    });
    type(u"!"_s);
    scheduler.advance(0.5); // the autosave
    written();
    EXPECT_EQ(landed, 2) << "the autosave, then the merge";

    EXPECT_EQ(fileDocument(u"A"_s).plainText(), u"Shopping\nmilk!, bread"_s);
    EXPECT_TRUE(keptCopies().isEmpty());
    EXPECT_TRUE(toasts.isEmpty()) << toasts.join(u" | ").toStdString();
    EXPECT_EQ(shown(), u"Shopping\nmilk!, bread\n"_s);
    EXPECT_TRUE(app->store().flush());
}

// Another program writes the note file right after an autosave, within the
// same tick of the file system's clock, so the file keeps the time of ours.
// The sync took it for Velto's own and never read it; the next save wrote
// over it.
TEST_F(AppOutsideTest, AnOutsideWriteWithTheTimeOfTheLastSaveIsRead)
{
    type(u"!"_s);
    scheduler.advance(0.5); // the autosave
    written();
    const QString path = notePath(u"A"_s);
    const timespec ours = OtherPrograms::modifiedAt(path);
    const quint64 seen = app->library().watcher()->eventsSeen();
    dir.write(u"elsewhere.md"_s, "# Shopping\n\nmilk, jam\n");
    ASSERT_TRUE(OtherPrograms::copyOver(dir.file(u"elsewhere.md"_s), path));
    ASSERT_TRUE(OtherPrograms::inTheSameTick(path, ours));
    waitForTheWatcher(seen);
    scheduler.advance(0.4); // the watcher's quiet time ends: a sync
    settle();

    EXPECT_EQ(shown(), u"Shopping\nmilk, jam\n"_s) << "the editor held nothing unsaved";
    EXPECT_EQ(RichDocument::decode(*app->store().body(u"A"_s)).plainText(), u"Shopping\nmilk, jam"_s);
    editor().textView().engine().setSelectedRange(TextRange {18, 0}); // the end of "jam"
    type(u"!"_s);
    scheduler.advance(0.5);
    written();
    EXPECT_EQ(fileDocument(u"A"_s).plainText(), u"Shopping\nmilk, jam!"_s);
    EXPECT_TRUE(keptCopies().isEmpty());
}

// "mv A.md B.md" while the person types: the note closed as deleted elsewhere,
// the words typed since the last save were lost, and the next keys went to
// the gallery. It is the same note under its new name: the editor stays on
// it and everything typed reaches the renamed file, whether the autosave
// came before the sync saw the rename or not.
TEST_F(AppOutsideTest, ANoteWhoseFileIsRenamedWhileTypingGoesOnUnderItsNewName)
{
    const struct {
        const char* name;
        QString to;
        double beforeTheSync; // after the rename, until the watcher's quiet time ends
    } cases[] = {
        {"autosave before the sync", u"B"_s, 0.3},
        {"typing on through the sync", u"C"_s, 0.0},
    };
    QString typed = u"Shopping\nmilk"_s;
    QString from = u"A"_s;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        type(u"!"_s);
        typed += u'!';
        scheduler.advance(0.2);
        const quint64 seen = app->library().watcher()->eventsSeen();
        ASSERT_TRUE(QFile::rename(notePath(from), notePath(c.to)));
        waitForTheWatcher(seen);
        scheduler.advance(c.beforeTheSync); // the autosave, when the key was half a second ago
        type(u"?"_s);
        typed += u'?';
        scheduler.advance(0.4 - c.beforeTheSync); // the sync
        settle();

        EXPECT_EQ(model->openID(), c.to);
        EXPECT_EQ(shown(), typed + u'\n');
        EXPECT_TRUE(toasts.isEmpty()) << toasts.join(u" | ").toStdString();
        EXPECT_FALSE(app->index().notes().contains(from));
        EXPECT_TRUE(app->index().notes().contains(c.to));
        type(u"."_s); // the keys still go into the note
        typed += u'.';
        scheduler.advance(0.5);
        written();
        EXPECT_EQ(fileDocument(c.to).plainText(), typed);
        EXPECT_FALSE(QFile::exists(notePath(from)));
        EXPECT_TRUE(keptCopies().isEmpty());
        from = c.to;
    }
    EXPECT_EQ(app->index().notes().size(), 1);
}

// "rm A.md" while the person types: the note goes, as asked, but the words
// typed since the last save went with it. They are kept as a note of its
// own, which stays in the editor, and the window says so.
TEST_F(AppOutsideTest, WhatIsTypedIntoANoteWhoseFileIsDeletedIsKept)
{
    const struct {
        const char* name;
        double beforeTheSync;
    } cases[] = {
        {"autosave before the sync", 0.3},
        {"typing on through the sync", 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString from = *model->openID();
        type(u"!"_s);
        scheduler.advance(0.2);
        const quint64 seen = app->library().watcher()->eventsSeen();
        ASSERT_TRUE(QFile::remove(notePath(from)));
        waitForTheWatcher(seen);
        scheduler.advance(c.beforeTheSync);
        type(u"?"_s);
        scheduler.advance(0.4 - c.beforeTheSync); // the sync
        settle();

        ASSERT_TRUE(model->openID());
        const QString kept = *model->openID();
        EXPECT_NE(kept, from);
        EXPECT_FALSE(app->index().notes().contains(from));
        EXPECT_EQ(toasts.last(),
            u"This note was deleted on another device. What you typed is kept as a note of its own."_s);
        type(u"."_s);
        scheduler.advance(0.5);
        written();
        EXPECT_TRUE(fileDocument(kept).plainText().endsWith(u"!?."_s))
            << fileDocument(kept).plainText().toStdString();
        EXPECT_EQ(shown(), fileDocument(kept).plainText() + u'\n');
        EXPECT_FALSE(QFile::exists(notePath(from)));
    }
    EXPECT_EQ(app->index().notes().size(), 1);
}

// Started on a disk without room, Velto read the library's changes and
// could not keep them, then never read them again once room was made; and
// it held the database for the whole session, so other programs reading it
// were told it was locked.
TEST(AppStartWithoutRoomTest, ChangesMadeElsewhereAreReadOnceThereIsRoomAndTheDatabaseIsShared)
{
    ModelFixture fixture;
    fixture.seed({ModelFixture::note(u"A"_s, fixture.now->addSecs(-60))});
    const QString path = fixture.libraryPath() + u"/Notes/A.md"_s;
    fixture.dir.write(u"elsewhere.md"_s, "# Changed elsewhere\n\nwhile Velto was closed\n");
    ASSERT_TRUE(OtherPrograms::copyOver(fixture.dir.file(u"elsewhere.md"_s), path));
    ASSERT_TRUE(OtherPrograms::timeOfItsOwn(path, 1'900'000'000));

    std::optional<FileSizeLimit> full(1);
    Application& app = fixture.start();
    fixture.settle();
    EXPECT_EQ(app.index().notes()[u"A"_s].title, u"A"_s) << "nothing could be kept yet";
    EXPECT_TRUE(app.library().syncOwed());

    full.reset();
    fixture.scheduler.advance(LibraryLocation::firstResyncSeconds);
    fixture.settle();
    EXPECT_EQ(app.index().notes()[u"A"_s].title, u"Changed elsewhere"_s);
    EXPECT_FALSE(app.library().syncOwed());
    // Another program reading the database is not told it is locked.
    Sqlite::Database other;
    ASSERT_EQ(other.open(Store::defaultPath(fixture.switches.data), SQLITE_OPEN_READONLY), SQLITE_OK);
    Sqlite::Statement count(other.handle(), "SELECT count(*) FROM notes");
    ASSERT_TRUE(count.valid());
    EXPECT_EQ(count.step(), SQLITE_ROW);
    EXPECT_EQ(count.int64(0), 1);
}

} // namespace
} // namespace velto::test
