/*
 * Plays another program at work in the library folder: it writes or removes note files and
 * folders.json behind the app's back, runs a sync, and checks what reaches the index, the store
 * and the windows. Where a test makes its own note, the note goes into the index and the store and
 * is flushed first, so there is a file to tamper with. Most tests keep two windows, one showing
 * what changes and one that should stay as it is. The log and the toasts tell which of them
 * reacted.
 */
#include "ModelFixture.h"

#include <QFile>

using namespace velto;
using namespace velto::test;
using namespace Qt::StringLiterals;

namespace {

// Notes and folders changed in the library folder by someone else, as two
// windows see them after the next sync.
class WindowModelLibraryTest : public ::testing::Test, public ModelFixture {
protected:
    void SetUp() override
    {
        seed({note(u"A"_s, now->addSecs(-10)), note(u"B"_s, now->addSecs(-20), u"F"_s)},
            {Folder {u"F"_s, u"Work"_s, 0, now->addDays(-1)}});
        start();
        settle();
    }
    QString notePath(const QString& id) const { return libraryPath() + u"/Notes/"_s + id + u".md"_s; }
    // Written with a time of its own, so the sync cannot take it for the store's.
    void writeElsewhere(const QString& path, const QByteArray& bytes)
    {
        // setFileTime() needs an open file, so it is called before the file closes at the end of
        // the scope. The time is fixed and lies in 2030.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        ASSERT_TRUE(file.setFileTime(
            QDateTime::fromSecsSinceEpoch(1'900'000'000, Qt::UTC), QFileDevice::FileModificationTime));
    }
    // Waits for the sync's follow-up work too, so that callers can check windows and lists right
    // away.
    void sync()
    {
        app->library().syncLibrary(nullptr);
        settle();
    }
    static QString toastText(const WindowModel& model)
    {
        return model.toast() ? model.toast()->message : QString();
    }
};

TEST_F(WindowModelLibraryTest, ANoteChangedElsewhereShowsInTheEditorShowingIt)
{
    WindowModel& showing = window();
    WindowModel& other = window();
    showing.open(u"A"_s);
    scheduler.runPending();
    // Drops what opening the note logged, so the count below covers the sync alone.
    log->clear();

    writeElsewhere(notePath(u"A"_s), "# Changed elsewhere\n\nnew words\n");
    sync();

    // The open note takes it in, and the editor showing it shows it.
    EXPECT_TRUE(editorOf(showing).plainText().startsWith(u"Changed elsewhere\nnew words"_s))
        << editorOf(showing).plainText().toStdString();
    // The second window has no note open, and a change to A must not put one there.
    EXPECT_EQ(editorOf(other).plainText(), QString());
    EXPECT_EQ(showing.openID(), u"A"_s);
    EXPECT_EQ(log->count(u"refresh attachments"_s), 2) << "every window draws its attachments again";
    // Both lists carry the new title.
    for (const WindowModel* model : {&showing, &other})
        EXPECT_EQ(model->list().sections().first().notes.first().title, u"Changed elsewhere"_s);
    // A change that merely brings new words is shown without a toast. Toasts are for notes that
    // are taken away.
    EXPECT_EQ(toastText(showing), QString());
}

TEST_F(WindowModelLibraryTest, AnOpenNoteTakenAwayElsewhereClosesWithItsReason)
{
    // The name labels the trace and also gives the note its id, with spaces turned into dashes:
    // "newer format" becomes "newer-format".
    struct Case {
        const char* name;
        QByteArray file; // empty: the file is deleted
        QString toast;
    };
    const Case cases[] = {
        {"deleted", {}, u"This note was deleted on another device"_s},
        {"newer format", "---\nformat: 2\n---\nFrom a later version\n",
            u"This note was changed by a newer version of Velto"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = QString::fromLatin1(c.name).replace(u' ', u'-');
        NoteMeta row = note(id, *now);
        // The note has to be in both the index and the store, and the flush puts its file on disk.
        // Without that file there would be nothing to remove, and the sync would have no loss to
        // notice.
        app->index().modifyNotes([&](QHash<QString, NoteMeta>& index) { index.insert(id, row); });
        app->store().insert(row, Markdown::parse(id, true));
        app->store().flush();
        WindowModel& showing = window();
        WindowModel& other = window();
        showing.open(id);
        // Shows a different note, to prove that closing one leaves the other window's note and
        // toast alone.
        other.open(u"A"_s);
        log->clear();

        if (c.file.isEmpty())
            ASSERT_TRUE(QFile::remove(notePath(id)));
        else
            writeElsewhere(notePath(id), c.file);
        sync();

        EXPECT_EQ(showing.openID(), std::nullopt);
        EXPECT_EQ(toastText(showing), c.toast);
        EXPECT_FALSE(showing.list().visibleIDs().contains(id));
        EXPECT_EQ(other.openID(), u"A"_s);
        EXPECT_EQ(toastText(other), QString());
        // One entry from each of the two windows, including the one that never opened this note.
        EXPECT_EQ(log->count(u"forget "_s + id), 2) << "each window's editor lets go of the note";
        EXPECT_FALSE(app->index().notes().contains(id));
        app->store().flush();
        // The app drops the note in both cases, even where the file is still there: a file in a
        // newer format is left on disk but not listed.
        EXPECT_EQ(app->store().meta(id), std::nullopt);
        QFile file(notePath(id));
        if (c.file.isEmpty()) {
            EXPECT_FALSE(file.exists());
        } else {
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), c.file) << "the newer version's file stays as it wrote it";
        }
        // Takes this round's windows away. Left alive, they would answer the next sync as well,
        // and the count of two would no longer hold. The references showing and other must not be
        // used after this.
        models.clear();
    }
}

// Words typed into the note and not saved yet when its file went used to go
// with it, and the keys typed next went to the gallery. They are kept as a
// note of its own, which stays open in the editor; the file stays as the
// other device left it.
TEST_F(WindowModelLibraryTest, UnsavedWordsInANoteTakenAwayElsewhereAreKeptAndStayOpen)
{
    struct Case {
        const char* name;
        QByteArray file; // empty: the file is deleted
        QString reason;
    };
    const Case cases[] = {
        {"deleted", {}, u"This note was deleted on another device"_s},
        {"newer format", "---\nformat: 2\n---\nFrom a later version\n",
            u"This note was changed by a newer version of Velto"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = QString::fromLatin1(c.name).replace(u' ', u'-');
        NoteMeta row = note(id, *now, u"F"_s);
        app->index().modifyNotes([&](QHash<QString, NoteMeta>& index) { index.insert(id, row); });
        app->store().insert(row, Markdown::parse(id, true));
        app->store().flush();
        WindowModel& showing = window();
        WindowModel& other = window();
        showing.open(id);
        other.open(u"A"_s);
        // The note's text is its own id, so retaining id.size() characters goes to the end of the
        // title and the typing starts a second line.
        editorOf(showing).type(Delta().retain(id.size()).insert(u"\ntyped here"_s));
        // Makes sure the words are still unsaved when the file goes. Had they been saved, the test
        // would not reach the case it is about.
        ASSERT_TRUE(editorOf(showing).dirty());

        if (c.file.isEmpty())
            ASSERT_TRUE(QFile::remove(notePath(id)));
        else
            writeElsewhere(notePath(id), c.file);
        sync();

        ASSERT_TRUE(showing.openID());
        const QString kept = *showing.openID();
        // The words move to a note with a new id. Keeping the old id would clash with the
        // deletion, or with the newer file still lying under that name.
        EXPECT_NE(kept, id);
        EXPECT_EQ(editorOf(showing).loaded, kept) << "the editor goes on with its text";
        EXPECT_EQ(toastText(showing), c.reason + u". What you typed is kept as a note of its own."_s);
        EXPECT_EQ(toastText(other), QString());
        EXPECT_FALSE(app->index().notes().contains(id));
        ASSERT_TRUE(app->index().notes().contains(kept));
        // The kept note stays in the folder of the note it came from.
        EXPECT_EQ(app->index().notes()[kept].folder, u"F"_s);
        EXPECT_TRUE(showing.list().visibleIDs().contains(kept));
        app->store().flush();
        // The whole text is kept, title included, and not just the unsaved line.
        EXPECT_EQ(RichDocument::decode(*app->store().body(kept)).plainText(), id + u"\ntyped here"_s);
        QFile keptFile(notePath(kept));
        ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
        EXPECT_TRUE(keptFile.readAll().contains("typed here"));
        QFile file(notePath(id));
        if (c.file.isEmpty()) {
            EXPECT_FALSE(file.exists());
        } else {
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), c.file);
        }
        // Typing goes on into the note that keeps the words.
        editorOf(showing).type(Delta().retain(editorOf(showing).text().length() - 1).insert(u"!"_s));
        // The order matters: the editor first hands its words to the store, and then the store
        // writes them out.
        editorOf(showing).flush();
        app->store().flush();
        EXPECT_TRUE(RichDocument::decode(*app->store().body(kept)).plainText().endsWith(u"typed here!"_s));
        models.clear();
    }
}

TEST_F(WindowModelLibraryTest, AWindowShowingAFolderDeletedElsewhereGoesToAllNotes)
{
    WindowModel& inFolder = window();
    inFolder.setSidebar(SidebarItem::folder(u"F"_s));
    WindowModel& inAll = window();
    inAll.setSidebar(SidebarItem::all());
    // Shows that the window really lists the folder before it is taken away.
    ASSERT_EQ(inFolder.list().visibleIDs(), QStringList {u"B"_s});

    // An empty array leaves no folders, while the note files are untouched. B therefore survives
    // and turns up under All Notes, behind the newer A.
    writeElsewhere(libraryPath() + u"/folders.json"_s, "[]");
    sync();

    EXPECT_TRUE(app->index().folders().isEmpty());
    EXPECT_EQ(inFolder.list().sidebar(), SidebarItem::all());
    EXPECT_EQ(inFolder.list().visibleIDs(), QStringList({u"A"_s, u"B"_s}));
    EXPECT_EQ(inAll.list().sidebar(), SidebarItem::all());
}

// A sync client or a restore rewrites a whole library at once. The index took
// one change per note, and every window rebuilt its lists for each: seconds
// of a frozen window per thousand notes.
TEST_F(WindowModelLibraryTest, ThousandsOfOutsideChangesArriveAsOneChange)
{
    constexpr int count = 10'000;
    WindowModel& model = window();
    const auto rewrite = [&](const char* words) {
        // Ids are padded to five digits, so 4321 becomes n04321, the note looked up below.
        for (int i = 0; i < count; ++i)
            writeElsewhere(notePath(u"n%1"_s.arg(i, 5, 10, QChar(u'0'))),
                "---\nmodified: 2026-03-09T12:00:00Z\n---\n# Note " + QByteArray::number(i) + ' ' + words
                    + "\n");
    };
    int changes = 0;
    int redraws = 0;
    QObject::connect(&app->index(), &NoteIndex::notesChanged, [&] { ++changes; });
    QObject::connect(&app->index(), &NoteIndex::notesChangedElsewhere, [&] { ++redraws; });

    // The first round adds the notes and the second changes ones already known. Each has to arrive
    // as a single change, so the counters start again from zero.
    for (const char* words : {"new", "rewritten"}) {
        changes = redraws = 0;
        rewrite(words);
        sync();
        EXPECT_EQ(changes, 1) << words;
        EXPECT_EQ(redraws, 1) << words;
        // The two on top are the seeded notes A and B.
        ASSERT_EQ(app->index().notes().size(), count + 2);
        EXPECT_EQ(app->index().notes()[u"n04321"_s].title, u"Note 4321 "_s + QLatin1StringView(words));
        EXPECT_EQ(model.list().allCount(), count + 2);
        EXPECT_EQ(model.list().visibleIDs().size(), count + 2);
        // Adds up the notes of all sections and compares each with its row in the index. A section
        // still holding an old copy fails here, even where the counts agree.
        qsizetype listed = 0;
        for (const NoteSection& section : model.list().sections()) {
            listed += section.notes.size();
            for (const NoteMeta& note : section.notes)
                ASSERT_EQ(note, app->index().notes()[note.id]) << words;
        }
        EXPECT_EQ(listed, count + 2);
    }
}

} // namespace
