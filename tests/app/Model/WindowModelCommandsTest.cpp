/*
 * Follows single notes through a window model: pinning, moving, trashing, restoring, opening,
 * typing and closing. Commands change the index and the store, other windows bring their lists up
 * to date, and the toast appears in the window that ran the command. Closing a note has effects of
 * its own: an empty new note goes, unused attachments are dropped and a list that waited is
 * rebuilt. Several tests therefore depend on the order of open, type and close. Others cover undo
 * by toast or keys, the choice of the next note, and Escape.
 */
#include "ModelFixture.h"

#include "core/Invite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace velto;
using namespace velto::test;
using namespace Qt::StringLiterals;

namespace {

class WindowModelCommandsTest : public ::testing::Test, public ModelFixture {
protected:
    // Seeds A, B and C as live notes from newest to oldest, with C in folder F, and T in the
    // trash. Unpinned, they are listed as A, B, C, T, the order that most expected lists below
    // start from.
    void SetUp() override
    {
        NoteMeta trashed = note(u"T"_s, now->addSecs(-50));
        trashed.deleted = now->addSecs(-5);
        seed({note(u"A"_s, now->addSecs(-10)), note(u"B"_s, now->addSecs(-20)),
                 note(u"C"_s, now->addSecs(-30), u"F"_s), trashed},
            {Folder {u"F"_s, u"Work"_s, 0, *now}});
        start();
    }
    // The flush makes waiting writes visible to meta(). An unknown id gives a default NoteMeta.
    NoteMeta stored(const QString& id)
    {
        app->store().flush();
        return app->store().meta(id).value_or(NoteMeta());
    }
    // Saves straight into the store, without going through an editor and without touching the
    // index here.
    void write(const QString& id, const QString& text)
    {
        app->store().save(id, Markdown::parse(text, true), *now);
    }
};

TEST_F(WindowModelCommandsTest, EachCommandChangesIndexAndStoreRebuildsAndSaysSo)
{
    WindowModel& model = window();
    WindowModel& other = window();
    // One row: changed gets the index's copy and the stored copy, undo tells whether the toast
    // offers an action, and otherList is what a second, idle window must list afterwards.
    struct Case {
        const char* name;
        QString id;
        std::function<void()> run;
        std::function<bool(const NoteMeta& index, const NoteMeta& stored)> changed;
        QString toast;
        bool undo;
        QStringList otherList;
    };
    const QDateTime later = now->addSecs(60);
    // The rows run in order and nothing is undone between them: unpin needs the pin before it,
    // moving out needs the move into F, and restore needs the trashing. In the lists a pinned B
    // comes first, and a trashed B comes ahead of T because it was deleted later.
    const std::vector<Case> cases = {
        {"pin", u"B"_s, [&] { model.commands().togglePin(u"B"_s); },
            [](const NoteMeta& n, const NoteMeta& s) { return n.pinned && s.pinned; }, u"Pinned to the top"_s,
            false, {u"B"_s, u"A"_s, u"C"_s, u"T"_s}},
        {"unpin", u"B"_s, [&] { model.commands().togglePin(u"B"_s); },
            [](const NoteMeta& n, const NoteMeta& s) { return !n.pinned && !s.pinned; }, u"Unpinned"_s, false,
            {u"A"_s, u"B"_s, u"C"_s, u"T"_s}},
        {"move into a folder", u"A"_s, [&] { model.commands().move(u"A"_s, u"F"_s); },
            [](const NoteMeta& n, const NoteMeta& s) { return n.folder == u"F"_s && s.folder == u"F"_s; },
            u"Moved to Work"_s, true, {u"A"_s, u"B"_s, u"C"_s, u"T"_s}},
        {"move out of every folder", u"A"_s, [&] { model.commands().move(u"A"_s, std::nullopt); },
            [](const NoteMeta& n, const NoteMeta& s) { return !n.folder && !s.folder; },
            u"Moved to All Notes"_s, true, {u"A"_s, u"B"_s, u"C"_s, u"T"_s}},
        {"trash", u"B"_s, [&] { model.commands().trash(u"B"_s); },
            [&](const NoteMeta& n, const NoteMeta& s) { return n.deleted == later && s.deleted == later; },
            u"Note moved to Recently Deleted"_s, true, {u"A"_s, u"C"_s, u"B"_s, u"T"_s}},
        {"restore", u"B"_s, [&] { model.commands().restore(u"B"_s, false); },
            [](const NoteMeta& n, const NoteMeta& s) { return !n.deleted && !s.deleted; }, u"Note restored"_s,
            false, {u"A"_s, u"B"_s, u"C"_s, u"T"_s}},
    };
    now = later;
    for (const Case& c : cases) {
        model.dismissToast();
        c.run();
        EXPECT_TRUE(c.changed(app->index().notes().value(c.id), stored(c.id))) << c.name;
        ASSERT_TRUE(model.toast()) << c.name;
        EXPECT_EQ(model.toast()->message, c.toast) << c.name;
        EXPECT_EQ(model.toast()->icon, u"checkmark"_s) << c.name;
        // Moving and trashing offer an undo; pinning, unpinning and restoring do not.
        EXPECT_EQ(model.toast()->actionTitle.has_value(), c.undo) << c.name;
        EXPECT_EQ(other.list().visibleIDs(), c.otherList) << c.name;
        // The other window's list follows the change, but the message stays with the window that
        // gave the command.
        EXPECT_FALSE(other.toast()) << c.name;
    }

    // Commands that change nothing say nothing.
    model.dismissToast();
    // T is in the trash and can be neither pinned nor trashed again, C is already in F, A is not
    // deleted, and nobody is an unknown id.
    model.commands().togglePin(u"T"_s);
    model.commands().move(u"C"_s, u"F"_s);
    model.commands().restore(u"A"_s, true);
    model.commands().trash(u"T"_s);
    model.commands().togglePin(u"nobody"_s);
    EXPECT_FALSE(model.toast());
    EXPECT_FALSE(stored(u"T"_s).pinned);
}

// The Delete command reads the note from the selection, which moves on to the
// next card as the note goes: its Undo must still act on the note it trashed.
TEST_F(WindowModelCommandsTest, DeletesUndoBringsBackTheNoteItTrashedAndSaysItsKeys)
{
    WindowModel& model = window();
    // The toast's action and the Undo keys must have the same effect, so both run through the same
    // checks. The second round can start from the same state because the first one restores A and
    // selects it again.
    const struct {
        const char* name;
        std::function<void(WindowModel&)> undo;
    } ways[] = {
        {"the toast's action", [](WindowModel& m) { m.toast()->action(); }},
        {"the keys", [](WindowModel& m) { EXPECT_TRUE(m.commands().undoFromKeys()); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        model.selection().setSelectedID(u"A"_s);
        model.selection().setShown(true);
        model.commands().trashSelected();
        ASSERT_TRUE(app->index().notes().value(u"A"_s).deleted);
        ASSERT_EQ(model.selection().selectedID(), u"B"_s);
        // With no note open, the spoken message names the keys as well as the action.
        EXPECT_EQ(spoken.said.last(), u"Note moved to Recently Deleted. Undo: Ctrl+Z"_s);
        way.undo(model);
        EXPECT_FALSE(app->index().notes().value(u"A"_s).deleted);
        EXPECT_FALSE(stored(u"A"_s).deleted);
        // B became the selection when A left, so an undo that looked at the current selection
        // would have acted on B.
        EXPECT_FALSE(app->index().notes().value(u"B"_s).deleted);
        EXPECT_EQ(model.selection().selectedID(), u"A"_s);
    }

    // With a note open the keys are the editor's: the toast says only its button.
    model.open(u"B"_s);
    // B is open now, so undoFromKeys() returns false and changes nothing, and B stays in F.
    model.commands().move(u"B"_s, u"F"_s);
    EXPECT_EQ(spoken.said.last(), u"Moved to Work. Undo"_s);
    EXPECT_FALSE(model.commands().undoFromKeys());
    EXPECT_EQ(app->index().notes().value(u"B"_s).folder, u"F"_s);
    model.closeNote();
    // An action that takes nothing back is never run by the Undo keys.
    bool ran = false;
    // The note was closed just before, so it is this toast's action that makes the keys refuse,
    // not an open editor.
    model.showToast(u"Saved elsewhere"_s, u"Show in Files"_s, u"checkmark"_s, [&ran] { ran = true; });
    EXPECT_FALSE(model.commands().undoFromKeys());
    EXPECT_FALSE(ran);
    EXPECT_EQ(spoken.said.last(), u"Saved elsewhere. Show in Files"_s);
}

TEST_F(WindowModelCommandsTest, UndoPutsTheNoteBackAndItsToastGoesWithTheAction)
{
    WindowModel& model = window();
    model.selection().setSelectedID(u"A"_s);
    model.commands().trash(u"A"_s);
    EXPECT_EQ(model.selection().selectedID(), u"B"_s);
    model.toast()->action();
    // Running the action says Note restored, and dismissing the toast afterwards adds nothing, so
    // those are still the last words spoken.
    model.dismissToast();
    EXPECT_FALSE(app->index().notes().value(u"A"_s).deleted);
    EXPECT_FALSE(stored(u"A"_s).deleted);
    EXPECT_EQ(model.selection().selectedID(), u"A"_s);
    EXPECT_FALSE(model.toast());
    EXPECT_EQ(spoken.said.last(), u"Note restored"_s);

    // C is the one note in F. Moving it out empties this window's list and leaves nothing to
    // select.
    model.setSidebar(SidebarItem::folder(u"F"_s));
    model.commands().move(u"C"_s, std::nullopt);
    EXPECT_TRUE(model.list().visibleIDs().isEmpty());
    EXPECT_EQ(model.selection().selectedID(), std::nullopt);
    model.toast()->action();
    EXPECT_EQ(stored(u"C"_s).folder, u"F"_s);
    // Undoing a single move shows a toast of its own that names the folder the note went back to.
    EXPECT_EQ(model.toast()->message, u"Moved to Work"_s);

    // A toast's action outlives its window harmlessly.
    const std::function<void()> undo = model.toast()->action;
    // The action was copied out first, because neither the window nor its toast may be used after
    // this. Running the copy must leave the stored folder as it is.
    models.clear();
    undo();
    EXPECT_EQ(stored(u"C"_s).folder, u"F"_s);
}

TEST_F(WindowModelCommandsTest, TrashingAnOpenNoteSavesItsTextFirstAndClosesItWhereverItIsOpen)
{
    WindowModel& model = window();
    WindowModel& other = window();
    int otherListFocus = 0;
    // The listener is the connection's context object and is declared after the counter, so it is
    // destroyed first and the lambda cannot run on a counter that is gone.
    QObject listener;
    QObject::connect(&other, &WindowModel::listFocusRequested, &listener, [&] { ++otherListFocus; });
    model.open(u"A"_s);
    other.open(u"C"_s);
    // Typed a moment ago, not written yet.
    editorOf(model).type(Delta().retain(1).insert(u" renamed"_s));
    // Makes sure the text is still unsaved, since the test would prove nothing if it had already
    // been written.
    ASSERT_TRUE(editorOf(model).dirty());
    model.commands().trash(u"A"_s);
    EXPECT_EQ(model.openID(), std::nullopt);
    // The insertion comes after the first character, so the title becomes A renamed. The save has
    // to come before the trashing, because text typed over a note in the trash is not written.
    EXPECT_EQ(app->index().notes().value(u"A"_s).title, u"A renamed"_s);
    EXPECT_TRUE(app->index().notes().value(u"A"_s).deleted);
    EXPECT_EQ(stored(u"A"_s).title, u"A renamed"_s);
    EXPECT_EQ(model.selection().selectedID(), u"B"_s);

    // C is open in the other window, which must close it and ask for its list to take focus once,
    // while the toast stays in this window.
    model.commands().trash(u"C"_s);
    EXPECT_EQ(other.openID(), std::nullopt);
    EXPECT_EQ(otherListFocus, 1);
    EXPECT_EQ(model.toast()->message, u"Note moved to Recently Deleted"_s);
    EXPECT_FALSE(other.toast());
}

TEST_F(WindowModelCommandsTest, NeighbourSkipsTheTrashUnlessTheNoteIsInIt)
{
    NoteMeta t2 = note(u"T2"_s, now->addSecs(-60));
    t2.deleted = now->addSecs(-1);
    // T2 is added before the window is made, so its first list already holds it.
    app->index().modifyNotes([&](QHash<QString, NoteMeta>& index) { index.insert(t2.id, t2); });
    WindowModel& model = window();
    // T2 was modified earlier than T but deleted later, and it comes first, so the trash goes by
    // the deletion date.
    ASSERT_EQ(model.list().visibleIDs(), QStringList({u"A"_s, u"B"_s, u"C"_s, u"T2"_s, u"T"_s}));
    struct Case {
        QString id;
        QStringList excluding;
        std::optional<QString> expected;
    };
    // The note after is preferred, then the one before: A gives B, and C gives B because only
    // trash follows it. A live note with no other live note left gets nothing, whereas T without
    // T2 falls back to the live C. An unknown id gets the first note that is not excluded.
    const Case cases[] = {
        {u"A"_s, {}, u"B"_s},
        {u"C"_s, {}, u"B"_s},
        {u"A"_s, {u"B"_s, u"C"_s}, std::nullopt},
        {u"B"_s, {u"C"_s}, u"A"_s},
        {u"unknown"_s, {}, u"A"_s},
        {u"unknown"_s, {u"A"_s}, u"B"_s},
        {u"T2"_s, {}, u"T"_s},
        {u"T"_s, {}, u"T2"_s},
        {u"T"_s, {u"T2"_s}, u"C"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(model.commands().neighbor(c.id, c.excluding), c.expected) << c.id.toStdString();

    // F shows C alone, so there is no neighbour even though other live notes exist.
    model.setSidebar(SidebarItem::folder(u"F"_s));
    EXPECT_EQ(model.commands().neighbor(u"C"_s, {}), std::nullopt);
}

TEST_F(WindowModelCommandsTest, NewNoteIsMadeOnceAndGoesWhenLeftEmpty)
{
    WindowModel& model = window();
    WindowModel& other = window();
    // From the live notes, newNote() switches the window to all notes and gives the note no
    // folder. In a folder, as in the table below, the window's folder becomes the note's.
    model.setSidebar(SidebarItem::live());
    model.newNote();
    EXPECT_EQ(model.list().sidebar(), SidebarItem::all());
    const QString id = *model.openID();
    // Thirty-six characters in upper case is the length of a UUID's text with hyphens and without
    // braces.
    EXPECT_EQ(id.size(), 36);
    EXPECT_EQ(id, id.toUpper());
    EXPECT_TRUE(stored(id).id == id);
    EXPECT_TRUE(other.list().visibleIDs().contains(id));
    EXPECT_FALSE(app->index().notes().value(id).folder);

    log->clear();
    // The open note is still empty, so a second request reuses it and does no more than focus it.
    model.newNote();
    EXPECT_EQ(model.openID(), id);
    EXPECT_EQ(*log, QStringList({u"focus"_s}));

    // Opening another note leaves the empty one, which must then go from the index, the store and
    // the other window's list.
    model.open(u"B"_s);
    EXPECT_FALSE(app->index().notes().contains(id));
    EXPECT_FALSE(app->store().meta(id));
    EXPECT_FALSE(other.list().visibleIDs().contains(id));
    EXPECT_TRUE(log->contains(u"forget "_s + id));

    // Typing one letter keeps it; so does a divider alone, or being hosted.
    struct Case {
        const char* name;
        std::function<void(const QString&)> fill;
        bool kept;
    };
    // What counts is not text alone: a rule below an empty paragraph keeps the note, and so does a
    // hosted entry, even one with a null value. The last row changes nothing and shows that an
    // untouched note still goes.
    const Case cases[] = {
        {"one letter", [&](const QString& n) { typeOver(*app, n, Markdown::parse(u"x"_s, true)); }, true},
        {"a divider",
            [&](const QString& n) {
                typeOver(*app, n, RichDocument({Paragraph(), Paragraph::rule()}));
            },
            true},
        {"hosted", [&](const QString& n) { live->hosted.insert(n, nullptr); }, true},
        {"nothing", [](const QString&) {}, false},
    };
    for (const Case& c : cases) {
        model.setSidebar(SidebarItem::folder(u"F"_s));
        model.newNote();
        const QString made = *model.openID();
        EXPECT_EQ(app->index().notes().value(made).folder, u"F"_s) << c.name;
        c.fill(made);
        model.closeNote();
        EXPECT_EQ(app->index().notes().contains(made), c.kept) << c.name;
        EXPECT_EQ(app->store().meta(made).has_value(), c.kept) << c.name;
    }
}

TEST_F(WindowModelCommandsTest, OpeningLoadsOnceAndAnotherWindowShowingTheNoteComesForward)
{
    // The body goes into the store before the note is opened, so the editor can have it only by
    // loading it.
    write(u"A"_s, u"A\n\nstored body"_s);
    WindowModel& model = window();
    WindowModel& other = window();
    int listFocus = 0;
    QObject listener;
    QObject::connect(&model, &WindowModel::listFocusRequested, &listener, [&] { ++listFocus; });
    FakeWindowHost& modelWindow = host(model);
    // The window starts hidden, so that the later isShown() check can tell whether it was brought
    // up.
    modelWindow.shown = false;
    log->clear();
    model.open(u"A"_s);
    EXPECT_EQ(*log, QStringList({u"show"_s, u"load A focus"_s}));
    EXPECT_EQ(editorOf(model).document().plainText(), u"A\n\nstored body"_s);
    EXPECT_TRUE(editorOf(model).editable);
    EXPECT_EQ(model.selection().selectedID(), u"A"_s);

    log->clear();
    // Three calls that must load nothing: the note is already open here, it is open in another
    // window, or the id is unknown. The second one brings the window that has the note forward and
    // leaves the asking window without an open note.
    model.open(u"A"_s);
    other.open(u"A"_s);
    model.open(u"nobody"_s);
    EXPECT_TRUE(log->isEmpty());
    EXPECT_EQ(other.openID(), std::nullopt);
    EXPECT_EQ(modelWindow.calls, QStringList({u"forward"_s}));
    EXPECT_TRUE(modelWindow.isShown());

    // A note in the trash opens for reading only. Restoring it makes the open editor editable,
    // without opening the note again.
    model.open(u"T"_s);
    EXPECT_FALSE(editorOf(model).editable);
    model.commands().restore(u"T"_s, false);
    EXPECT_TRUE(editorOf(model).editable);

    log->clear();
    model.closeNote();
    // The order is part of the check: the hiding is logged before the unloading, and focus is
    // given up last.
    EXPECT_EQ(*log, QStringList({u"hide after 0.45"_s, u"unload"_s, u"resign focus"_s}));
    EXPECT_EQ(listFocus, 1);
}

TEST_F(WindowModelCommandsTest, SavesReorderOnlyWindowsWithoutAnOpenNote)
{
    WindowModel& editing = window();
    WindowModel& watching = window();
    WindowModel& browsing = window();
    editing.open(u"B"_s);
    watching.open(u"C"_s);
    // Moves the clock on, so that saving B makes it the newest note and puts it ahead of A.
    now = now->addSecs(100);
    typeOver(*app, u"B"_s, Markdown::parse(u"B again\n\nmore"_s, true));

    EXPECT_EQ(app->index().notes().value(u"B"_s).title, u"B again"_s);
    EXPECT_EQ(app->index().notes().value(u"B"_s).preview, u"more"_s);
    EXPECT_EQ(stored(u"B"_s).modified, *now);
    // The window without an open note reorders at once. In the windows with one open the list
    // keeps its order, and the rebuild waits until the note is closed.
    EXPECT_EQ(browsing.list().visibleIDs().first(), u"B"_s);
    EXPECT_EQ(editing.list().visibleIDs().first(), u"A"_s);
    EXPECT_TRUE(watching.rebuildPending());
    watching.closeNote();
    EXPECT_FALSE(watching.rebuildPending());
    EXPECT_EQ(watching.list().visibleIDs().first(), u"B"_s);

    // Notes in the trash, guest notes and unknown ids are never written.
    for (const QString& id : {u"T"_s, u"live:CODE"_s, u"nobody"_s})
        typeOver(*app, id, Markdown::parse(u"overwritten"_s, true));
    EXPECT_EQ(app->index().notes().value(u"T"_s).title, u"T"_s);
    EXPECT_FALSE(app->index().notes().contains(u"live:CODE"_s));
    EXPECT_EQ(stored(u"T"_s).title, u"T"_s);
}

TEST_F(WindowModelCommandsTest, EscapeAndArrowKeysMoveThroughTheStates)
{
    WindowModel& model = window();
    int listFocus = 0;
    QObject listener;
    QObject::connect(&model, &WindowModel::listFocusRequested, &listener, [&] { ++listFocus; });
    struct Step {
        int offset;
        std::optional<QString> from;
        QString to;
    };
    // The list is A, B, C, T. With no selection, a step forward starts at the first note and a
    // step back at the last. Steps stop at the ends instead of going round, two steps from A reach
    // C, and an id that is not listed counts as no selection.
    const Step steps[] = {
        {1, std::nullopt, u"A"_s},
        {-1, std::nullopt, u"T"_s},
        {-1, u"A"_s, u"A"_s},
        {1, u"T"_s, u"T"_s},
        {2, u"A"_s, u"C"_s},
        {1, u"gone"_s, u"A"_s},
    };
    for (const Step& s : steps) {
        model.selection().setSelectedID(s.from);
        model.selection().selectAdjacent(s.offset);
        EXPECT_EQ(model.selection().selectedID(), s.to) << s.offset;
    }

    model.search().begin(u"A"_s);
    model.open(u"A"_s);
    // Each Escape undoes one layer: the first closes the note and keeps the search, the second
    // ends the search, and the third has nothing left to do. The first two ask for the list's
    // focus, so the count stops at two.
    model.escape();
    EXPECT_EQ(model.openID(), std::nullopt);
    EXPECT_EQ(model.search().text(), u"A"_s);
    EXPECT_TRUE(model.search().presented());
    model.escape();
    EXPECT_EQ(model.search().text(), QString());
    EXPECT_FALSE(model.search().presented());
    EXPECT_EQ(listFocus, 2);
    model.escape();
    EXPECT_EQ(listFocus, 2);
}

TEST_F(WindowModelCommandsTest, LeavingANoteDropsTheAttachmentsItNoLongerUses)
{
    const QString folder = *app->store().attachmentsDirectory(u"A"_s);
    QDir().mkpath(folder);
    for (const char* name : {"kept.png", "dropped.png"}) {
        QFile file(folder + u'/' + QString::fromLatin1(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    WindowModel& model = window();
    model.open(u"A"_s);
    // The new text refers to kept.png alone, which leaves dropped.png on disk without a use.
    typeOver(*app, u"A"_s,
        RichDocument({Paragraph(), Paragraph::attachment(Media(u"kept.png"_s, MediaType::image))}));
    model.closeNote();
    // The clean-up need not be finished when closeNote() returns, so the test waits before it
    // reads the folder.
    settle();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList({u"kept.png"_s}));

    // A hosted note keeps everything.
    live->hosted.insert(u"A"_s, nullptr);
    model.open(u"A"_s);
    // The text now uses no picture, so without the hosted entry kept.png would be dropped as well.
    typeOver(*app, u"A"_s, Markdown::parse(u"no pictures"_s, true));
    model.closeNote();
    settle();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList({u"kept.png"_s}));
}

} // namespace

namespace {

TEST_F(WindowModelCommandsTest, LeavingAGuestNoteWipesItsFilesButLeavesTheStoreAlone)
{
    const QString guest = u"live:"_s + Invite(QByteArray(Invite::endpointBytes, 'h')).code();
    app->index().setGuestNotes({{guest, note(guest, *now)}});
    WindowModel& model = window();
    model.setSidebar(SidebarItem::live());
    model.open(guest);
    // The folder's path is taken while the note is open, so that it can be checked after closing.
    const QString folder = app->attachmentFiles(guest)->directory();
    ASSERT_TRUE(app->attachmentFiles(guest)->add("x", u"photo.png"_s, MediaType::image, 1.0));
    typeOver(*app, guest, Markdown::parse(u"never stored"_s, true));
    model.closeNote();
    // There is no settle() before this: the folder has to be gone by the time closeNote() returns.
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_FALSE(app->store().meta(guest));
    // Leaving wipes the files but not the entry, so the guest note can still be found in the
    // index.
    EXPECT_TRUE(app->index().guestNotes().contains(guest));
}

} // namespace
