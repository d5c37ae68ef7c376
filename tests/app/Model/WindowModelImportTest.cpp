/*
 * Imports files through a window model and checks what comes of it in four places: the window's
 * list, the shared index, the store and the toast. The fixture seeds a small library and starts
 * the app. Each import test then writes its input with file(), hands the URLs to the window or its
 * importer, and calls settle() so that the background work has landed before anything is checked.
 * The progress test goes without settle() and steps the scheduler by hand, because it needs to see
 * the state in between. Undo is reached through the action carried by the toast.
 */
#include "ModelFixture.h"

#include "app/Model/OpenNotes.h"
#include "core/Store.h"

#include <QDir>
#include <QFile>
#include <QSemaphore>

using namespace velto;
using namespace velto::test;
using namespace Qt::StringLiterals;

namespace {

class WindowModelImportTest : public ::testing::Test, public ModelFixture {
protected:
    void SetUp() override
    {
        // A lies outside any folder and B inside F. Both are dated seconds before now, so notes
        // imported at now sort above them.
        seed({note(u"A"_s, now->addSecs(-10)), note(u"B"_s, now->addSecs(-20), u"F"_s)},
            {Folder {u"F"_s, u"Work"_s, 1, *now}});
        start();
        settle();
        // QFile does not create missing directories, so the folder has to exist before file()
        // opens a path in it.
        QDir().mkpath(dir.file(u"in"_s));
    }
    // The file is closed when out goes out of scope, so its bytes are on disk by the time the URL
    // is used. A second call with the same name replaces the earlier contents.
    QUrl file(const QString& name, const QByteArray& data)
    {
        const QString path = dir.file(u"in/"_s + name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(data);
        return QUrl::fromLocalFile(path);
    }
    // No toast reads as a null string, so comparing with QString() checks that nothing is being
    // told.
    static QString toastText(const WindowModel& model)
    {
        return model.toast() ? model.toast()->message : QString();
    }
};

TEST_F(WindowModelImportTest, FilesBecomeNotesOfTheWindowsFolderInTheirOrderAndUndoRemovesThem)
{
    WindowModel& model = window();
    WindowModel& other = window();
    model.setSidebar(SidebarItem::folder(u"F"_s));
    // Matches none of the notes, so an import that left the search in place would hide what it
    // added. The text must be empty afterwards.
    model.search().setText(u"zzz"_s);
    bool done = false;
    // The web address in the middle is not a local file. It yields no note and does not disturb
    // the order of the other three, and the toast counts 3.
    model.importer().importFiles(
        {file(u"one.md"_s, "# One\n\ntext"), QUrl(u"https://example.com/x.md"_s),
            file(u"two.txt"_s, "Two\nmore"), file(u"three.html"_s, "<h1>Three</h1><p>x</p>")},
        [&] { done = true; });
    settle();

    EXPECT_TRUE(done);
    EXPECT_EQ(toastText(model), u"Added 3 notes"_s);
    ASSERT_TRUE(model.toast()->action);
    EXPECT_EQ(model.search().text(), QString());
    EXPECT_EQ(model.list().sidebar(), SidebarItem::folder(u"F"_s));
    const QStringList ids = model.list().visibleIDs().mid(0, 3);
    QStringList titles;
    for (int i = 0; i < ids.size(); ++i) {
        const NoteMeta meta = app->index().notes().value(ids[i]);
        titles << meta.title;
        EXPECT_EQ(meta.folder, u"F"_s);
        // Each note is dated one millisecond before the one ahead of it: now, now - 1 ms, now - 2
        // ms. Newest first therefore shows the files in the order they were given; equal times
        // would leave that order to chance.
        EXPECT_EQ(meta.created, now->addMSecs(-i));
        EXPECT_EQ(meta.modified, meta.created);
        EXPECT_EQ(app->store().meta(ids[i])->title, meta.title);
    }
    EXPECT_EQ(titles, QStringList({u"One"_s, u"two"_s, u"Three"_s})) << "a text file is named after itself";
    EXPECT_EQ(model.list().visibleIDs().value(3), u"B"_s);
    EXPECT_EQ(model.openID(), ids.first());
    EXPECT_TRUE(other.list().visibleIDs().contains(ids.first())) << "every window lists the new notes";
    // Another window showing one of them closes it on Undo.
    model.closeNote();
    // The first window has let go of its note by now, so the only editor Undo has to close here
    // belongs to the other window.
    other.open(ids[1]);

    model.toast()->action();
    EXPECT_EQ(model.list().visibleIDs(), QStringList {u"B"_s});
    EXPECT_EQ(model.selection().selectedID(), u"B"_s);
    EXPECT_EQ(other.openID(), std::nullopt);
    // Deletions still waiting in the store have to reach the disk before the files are looked for.
    app->store().flush();
    for (const QString& id : ids) {
        EXPECT_FALSE(app->index().notes().contains(id));
        EXPECT_FALSE(app->store().meta(id));
        EXPECT_FALSE(QFile::exists(libraryPath() + u"/Notes/"_s + id + u".md"_s));
    }
}

// The long note opened after its import puts in the document it was read
// as, the one stored, and writes nothing back over it.
TEST_F(WindowModelImportTest, ALongImportedNoteOpensWithTheDocumentItIsStoredAs)
{
    WindowModel& model = window();
    QByteArray markdown = "# Long\n\n";
    // Stops at the first size above readAsideBytes, which makes the note just long enough to count
    // as one that is read aside. The running number keeps the items distinct.
    for (int i = 0; markdown.size() <= OpenNotes::readAsideBytes; ++i)
        markdown += "- item *" + QByteArray::number(i) + "* of `code`\n";
    model.importer().importFiles({file(u"long.md"_s, markdown)}, {});
    settle();
    const std::optional<QString> id = model.openID();
    ASSERT_TRUE(id);
    OpenNote* note = app->openNotes().find(*id);
    ASSERT_TRUE(note);
    // Ends the loading here and now, so the text state checked below does not depend on timing.
    note->finishLoading();
    settle();
    ASSERT_EQ(note->textState(), OpenNote::TextState::in);

    app->store().flush();
    const RichDocument stored = RichDocument::decode(app->store().body(*id).value_or(QByteArray()));
    EXPECT_EQ(stored.title(), u"Long"_s);
    // The editor's text is compared with one built afresh from the stored bytes, and the base with
    // the stored document itself. If the base differed, the note would seem changed without a word
    // typed.
    EXPECT_EQ(note->text().string(), Codec::attributed(stored).string());
    ASSERT_TRUE(note->base());
    EXPECT_EQ(*note->base(), stored);
}

// An import that takes a while shows how far it has come, one toast told
// anew as it goes, until the notes are added.
TEST_F(WindowModelImportTest, ALongImportShowsHowFarItHasCome)
{
    WindowModel& model = window();
    QByteArray markdown = "# Long\n\n";
    while (markdown.size() < (256 << 10))
        markdown += "A paragraph with `code` and *words*.\n\n";
    // The import waits behind other work, as on a busy machine.
    app->background().setMaxThreadCount(1);
    // Starts with no permits, so the task below blocks the pool's single thread until release().
    // The import queued after it cannot begin, which holds the progress at 0%.
    QSemaphore busy;
    app->background().start([&busy] { busy.acquire(); });
    model.importer().importFiles({file(u"long.md"_s, markdown)}, {});
    // Two halves add up to exactly the delay: nothing may show after the first, and the toast must
    // be there after the second.
    scheduler.advance(NoteImporter::progressDelay / 2);
    EXPECT_EQ(toastText(model), QString()) << "a short wait shows nothing";
    scheduler.advance(NoteImporter::progressDelay / 2);
    EXPECT_EQ(toastText(model), u"Importing “long.md”… 0%"_s);
    // Kept to show that the closing toast is a new one and not the progress toast with other
    // words.
    const QUuid shown = model.toast()->id;
    EXPECT_EQ(spoken.said.count(u"Importing “long.md”… 0%"_s), 1);

    // Frees the thread, waits for the import to finish on it, then runs what that left for the
    // scheduler. Checking before runPending() would still find the progress toast.
    busy.release();
    ASSERT_TRUE(app->background().waitForDone(patienceMs));
    scheduler.runPending();
    EXPECT_NE(model.toast()->id, shown);
    EXPECT_EQ(toastText(model), u"Added to Velto"_s);
    // Told anew, the toast was not read out again.
    EXPECT_EQ(std::count_if(spoken.said.begin(), spoken.said.end(),
                  [](const QString& text) { return text.startsWith(u"Importing"_s); }),
        1);
    // The index counts from zero, so 1 is told as 2 of 3. The percentage is cut off and not
    // rounded: 0.426 gives 42, where rounding would give 43.
    EXPECT_EQ(NoteImporter::progressText(u"b.md"_s, 1, 3, 0.426), u"Importing 2 of 3: “b.md”… 42%"_s);
}

TEST_F(WindowModelImportTest, ToastsSayWhatCouldNotBeOpened)
{
    WindowModel& model = window();
    struct Case {
        QList<std::pair<QString, QByteArray>> files;
        QString toast;
        bool added;
    };
    // Files that fail beside one that works are named in the order given. When none works, a
    // single reason is told: in the last case that of d.txt, the first file, although d.png fails
    // as well. The binary data states its length of 10 because it begins with a zero byte, at
    // which a plain literal would end.
    const Case cases[] = {
        {{{u"a.md"_s, "A"}}, u"Added to Velto"_s, true},
        {{{u"b.md"_s, "B"}, {u"b.png"_s, "\x89PNG"}},
            u"Added to Velto Some files couldn’t be opened. “b.png”"_s, true},
        {{{u"e.zip"_s, "PK\x03\x04"}, {u"e.md"_s, "E"}, {u"e.png"_s, "\x89PNG"}},
            u"Added to Velto Some files couldn’t be opened. “e.zip” and “e.png”"_s, true},
        {{{u"c.png"_s, "\x89PNG"}}, u"Velto can’t open that kind of file."_s, false},
        {{{u"d.txt"_s, QByteArray("\0\1\2\3binary", 10)}, {u"d.png"_s, "x"}}, u"That file isn’t text."_s,
            false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toast.toStdString());
        model.dismissToast();
        // Set anew for each case, since a successful import clears it and a failed one must leave
        // it alone.
        model.search().setText(u"A"_s);
        const qsizetype before = app->index().notes().size();
        QList<QUrl> urls;
        for (const auto& [name, data] : c.files)
            urls << file(name, data);
        model.importFiles(urls);
        settle();
        EXPECT_EQ(toastText(model), c.toast);
        ASSERT_TRUE(model.toast());
        EXPECT_EQ(model.toast()->actionTitle == u"Undo"_s, c.added);
        EXPECT_EQ(model.toast()->icon, c.added ? u"checkmark"_s : u"exclamationmark.triangle"_s);
        EXPECT_EQ(app->index().notes().size(), before + (c.added ? 1 : 0));
        EXPECT_EQ(model.search().text(), c.added ? QString() : u"A"_s);
    }
}

// The Live scope does not take imported notes, so the window moves to All Notes, where the new one
// can be seen. It gets no folder.
TEST_F(WindowModelImportTest, ImportingIntoTheLiveScopeGoesToAllNotes)
{
    WindowModel& model = window();
    model.setSidebar(SidebarItem::live());
    model.importFiles({file(u"one.md"_s, "One")});
    settle();
    EXPECT_EQ(model.list().sidebar(), SidebarItem::all());
    ASSERT_TRUE(model.openID());
    EXPECT_EQ(app->index().notes().value(*model.openID()).folder, std::nullopt);
}

TEST_F(WindowModelImportTest, UndoKeepsNotesEditedSinceTheImportInRecentlyDeleted)
{
    WindowModel& model = window();
    model.importFiles({file(u"one.md"_s, "One"), file(u"two.md"_s, "Two")});
    settle();
    // The import opens its first note, so this is one.md and the second row is two.md.
    const QString edited = *model.openID();
    const QString untouched = model.list().visibleIDs().at(1);
    // A copy of the action, so it can still be called after the typing below, whatever the toast
    // has become by then.
    const std::function<void()> undo = model.toast()->action;
    // The words typed are still unsaved when Undo is pressed.
    *now = now->addSecs(30);
    // Skips the three characters of "One" and adds a second line, which the preview checked
    // further down must return.
    editorOf(model).type(Delta().retain(3).insert(u"\nmy own words"_s));
    ASSERT_TRUE(editorOf(model).dirty());
    undo();

    ASSERT_TRUE(app->index().notes().contains(edited));
    // The deletion carries the moved clock, 30 seconds after the import, and not the time of the
    // import.
    EXPECT_EQ(app->index().notes().value(edited).deleted, *now);
    EXPECT_FALSE(app->index().notes().contains(untouched));
    EXPECT_EQ(model.openID(), std::nullopt);
    EXPECT_EQ(toastText(model), u"1 edited note moved to Recently Deleted"_s);
    app->store().flush();
    EXPECT_EQ(app->store().meta(edited)->deleted, *now);
    EXPECT_EQ(app->store().meta(untouched), std::nullopt);
    EXPECT_EQ(RichDocument::decode(*app->store().body(edited)).preview(), u"my own words"_s);

    // Restoring brings the edited note back with its words.
    model.commands().restore(edited, true);
    EXPECT_EQ(app->index().notes().value(edited).deleted, std::nullopt);
}

TEST_F(WindowModelImportTest, ThePanelOffersNoteFilesAndImportsWhatIsChosen)
{
    // Turns a pattern into a file name: "*.md" loses its star and becomes "name.md". A pattern the
    // importer cannot open would offer files in the panel that then fail.
    for (const QString& pattern : NoteImporter::patterns())
        EXPECT_TRUE(NoteImport::canOpen(pattern.sliced(1).prepend(u"name"_s))) << pattern.toStdString();

    WindowModel& model = window();
    FakeWindowHost& shown = host(model);
    model.importer().openPanel();
    ASSERT_EQ(shown.requests.size(), 1);
    const FileRequest& request = shown.requests[0];
    EXPECT_EQ(request.kind, FileRequest::Kind::openFiles);
    EXPECT_EQ(request.title, u"Import"_s);
    EXPECT_EQ(request.acceptLabel, u"Import"_s);
    EXPECT_TRUE(request.nameFilters.value(0).contains(u"*.md *.markdown"_s));
    // Plays the user pressing Import. The panel hands back plain paths, where importFiles() takes
    // URLs.
    request.chosen(
        {file(u"one.md"_s, "# From the panel").toLocalFile(), file(u"two.txt"_s, "Second").toLocalFile()});
    settle();
    ASSERT_TRUE(model.openID());
    EXPECT_EQ(app->index().notes().value(*model.openID()).title, u"From the panel"_s);
    EXPECT_EQ(toastText(model), u"Added 2 notes"_s);
}

} // namespace
