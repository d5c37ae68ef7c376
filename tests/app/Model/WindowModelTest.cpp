/*
 * Checks a window's model as a whole: what it restores or takes from its seed, which settings it
 * writes, and how title, toasts, dialogs, panels and editor requests behave. Opening a note on
 * behalf of a new window waits in the fake scheduler, so tests call runPending() before they
 * expect it in openID(), and advance() moves the time for toasts. The fake host and the recording
 * editor stand on the other side and record what the model asks of them.
 */
#include "ModelFixture.h"

using namespace velto;
using namespace velto::test;
using namespace Qt::StringLiterals;

namespace {

class WindowModelTest : public ::testing::Test, public ModelFixture {
protected:
    void SetUp() override
    {
        // A and B lie in no folder, C and D in F, newest first. The application is not started
        // here; each test does that itself.
        seed({note(u"A"_s, now->addSecs(-10)), note(u"B"_s, now->addSecs(-20)),
                 note(u"C"_s, now->addSecs(-30), u"F"_s), note(u"D"_s, now->addSecs(-40), u"F"_s)},
            {Folder {u"F"_s, u"Work"_s, 0, *now}});
    }
};

TEST_F(WindowModelTest, FirstWindowRestoresScopeAndLastSelectionAndReopensOnce)
{
    struct Case {
        const char* name;
        QString sidebar;
        QString lastNote;
        SidebarItem scope;
        QString selected;
    };
    // A last note that is unset or outside the restored scope gives way to the first of the list,
    // C in F and A in all notes. A folder that is gone widens the scope to all notes, yet B stays
    // selected.
    const Case cases[] = {
        {"folder and its second note", u"folder:F"_s, u"D"_s, SidebarItem::folder(u"F"_s), u"D"_s},
        {"deleted folder", u"folder:gone"_s, u"B"_s, SidebarItem::all(), u"B"_s},
        {"last note not listed", u"folder:F"_s, u"A"_s, SidebarItem::folder(u"F"_s), u"C"_s},
        {"nothing stored", QString(), QString(), SidebarItem::all(), u"A"_s},
    };
    start();
    for (const Case& c : cases) {
        settings().clear();
        if (!c.sidebar.isEmpty())
            settings().setValue(u"sidebar"_s, c.sidebar);
        if (!c.lastNote.isEmpty())
            settings().setValue(u"lastNote"_s, c.lastNote);
        WindowModel& model = window();
        EXPECT_EQ(model.list().sidebar(), c.scope) << c.name;
        EXPECT_EQ(model.selection().selectedID(), c.selected) << c.name;
        // The window has to close, so that the next case again tests a first window.
        model.windowClosed();
    }

    settings().setValue(u"reopenNote"_s, u"B"_s);
    WindowModel& first = window();
    WindowModel& second = window();
    // The key is used up when the windows are made, before the note opens, so the second window
    // cannot open B too.
    EXPECT_FALSE(settings().contains(u"reopenNote"_s));
    scheduler.runPending();
    EXPECT_EQ(first.openID(), u"B"_s);
    EXPECT_EQ(second.openID(), std::nullopt);
}

TEST_F(WindowModelTest, OpenedWindowsTakeTheirSeedOrTheFrontWindowsScope)
{
    start();
    WindowModel& front = window();
    host(front);
    front.setSidebar(SidebarItem::folder(u"F"_s));

    WindowSeed copying;
    // Announces the seed, which window() then receives with the same id. The seed at the end of
    // this test skips this call, and its note is not opened.
    app->windowRegistry().openNewWindow(copying);
    EXPECT_EQ(window(copying).list().sidebar(), SidebarItem::folder(u"F"_s));

    front.setSidebar(SidebarItem::live());
    // The live scope is not stored, so the window opened next has to take it from the front window
    // and not from the settings.
    EXPECT_FALSE(settings().contains(u"sidebar"_s));
    WindowSeed live;
    app->windowRegistry().openNewWindow(live);
    EXPECT_EQ(window(live).list().sidebar(), SidebarItem::live());

    WindowSeed withNote;
    withNote.folder = u"F"_s;
    withNote.note = u"D"_s;
    app->windowRegistry().openNewWindow(withNote);
    WindowModel& noteWindow = window(withNote);
    EXPECT_EQ(noteWindow.list().sidebar(), SidebarItem::folder(u"F"_s));
    EXPECT_EQ(noteWindow.openID(), std::nullopt);
    scheduler.runPending();
    EXPECT_EQ(noteWindow.openID(), u"D"_s);

    // Keeps folder F from the copied seed but gets an id of its own, as it stands for another
    // window. newNote wins over note: a new note opens in F, not C.
    WindowSeed fresh = withNote;
    fresh.id = QUuid::createUuid();
    fresh.note = u"C"_s;
    fresh.newNote = true;
    app->windowRegistry().openNewWindow(fresh);
    WindowModel& freshWindow = window(fresh);
    scheduler.runPending();
    ASSERT_TRUE(freshWindow.openID());
    EXPECT_NE(freshWindow.openID(), u"C"_s);
    EXPECT_EQ(app->index().notes().value(*freshWindow.openID()).folder, u"F"_s);

    // A seed that is not one this application opened is restored like a first window.
    WindowSeed restored;
    restored.note = u"A"_s;
    WindowModel& restoredWindow = window(restored);
    scheduler.runPending();
    EXPECT_EQ(restoredWindow.openID(), std::nullopt);
}

TEST_F(WindowModelTest, SelectionIsRememberedButNeverAJoinedNotesKey)
{
    start();
    WindowModel& model = window();
    model.selection().setSelectedID(u"B"_s);
    EXPECT_EQ(settings().value(u"lastNote"_s).toString(), u"B"_s);
    model.selection().setSelectedID(std::nullopt);
    EXPECT_EQ(settings().value(u"lastNote"_s).toString(), u"B"_s);

    const QString guest = u"live:"_s + QString(68, u'A');
    NoteMeta card = note(guest, *now);
    app->index().setGuestNotes({{guest, card}});
    model.setSidebar(SidebarItem::live());
    EXPECT_EQ(model.selection().selectedID(), guest);
    model.open(guest);
    EXPECT_EQ(model.openID(), guest);
    // Brings the settings file up to date before it is read. Searching the raw bytes finds the key
    // under any name, not just lastNote.
    prefs().writeNow();
    EXPECT_EQ(settings().value(u"lastNote"_s).toString(), u"B"_s);
    QFile file(settings().fileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("live:"));
}

TEST_F(WindowModelTest, TheWindowAlwaysShowsTheModelsTitle)
{
    start();
    WindowModel& model = window();
    FakeWindowHost& shown = host(model);
    EXPECT_EQ(shown.title, u"All Notes"_s);

    model.open(u"A"_s);
    EXPECT_EQ(shown.title, u"A"_s);
    // A note without a title is a new note, not the list it is in.
    typeOver(*app, u"A"_s, RichDocument::empty());
    EXPECT_EQ(shown.title, u"New Note"_s);
    model.setSidebar(SidebarItem::folder(u"F"_s));
    EXPECT_EQ(shown.title, u"Work"_s);
    EXPECT_EQ(app->windowRegistry().frontWindow(), &model);
}

TEST_F(WindowModelTest, ClosingTheWindowDropsAnEmptyNewNoteBeforeLeavingTheRegistry)
{
    start();
    WindowModel& model = window();
    host(model);
    model.newNote();
    const QString id = *model.openID();
    ASSERT_TRUE(app->store().meta(id));

    QStringList seenInRegistry;
    // Records how many windows are registered each time the notes change. The single 1 shows that
    // the empty note went while the closing window was still listed, and in one change.
    QObject::connect(&app->index(), &NoteIndex::notesChanged,
        [&] { seenInRegistry << QString::number(app->windowRegistry().windows().size()); });
    model.windowClosed();
    EXPECT_FALSE(app->index().notes().contains(id));
    EXPECT_FALSE(app->store().meta(id));
    EXPECT_EQ(seenInRegistry, QStringList({u"1"_s}));
    EXPECT_TRUE(app->windowRegistry().windows().isEmpty());
    EXPECT_EQ(log->mid(log->size() - 2), QStringList({u"unload"_s, u"hide after 0"_s}));
}

TEST_F(WindowModelTest, ToastsLastFourSecondsFromTheLastShowOrHover)
{
    start();
    WindowModel& model = window();
    model.showToast(u"first"_s);
    // The second toast starts a fresh four seconds at 1, so it is still up at 4.9 and goes at 5;
    // the first one's time would have ended at 4.
    scheduler.advance(1);
    model.showToast(u"second"_s, u"Undo"_s);
    EXPECT_EQ(model.toast()->message, u"second"_s);
    scheduler.advance(3.9);
    ASSERT_TRUE(model.toast());
    scheduler.advance(0.1);
    EXPECT_FALSE(model.toast());
    EXPECT_EQ(spoken.said, QStringList({u"first"_s, u"second. Undo"_s}));

    model.showToast(u"hovered"_s);
    scheduler.advance(3.9);
    // Pauses with 0.1 seconds left. Resuming gives the full four seconds again, as 3.9 more do not
    // end it.
    model.pauseToast(true);
    scheduler.advance(60);
    ASSERT_TRUE(model.toast());
    model.pauseToast(false);
    scheduler.advance(3.9);
    ASSERT_TRUE(model.toast());
    scheduler.advance(0.1);
    EXPECT_FALSE(model.toast());

    // Nothing to pause or resume: nothing happens.
    model.pauseToast(false);
    model.pauseToast(true);
    EXPECT_FALSE(model.toast());

    std::optional<Transition> seen;
    // The transition is read in the handler since it is there while the signal is being sent;
    // after the call it is empty again.
    QObject::connect(&model, &WindowModel::toastChanged, [&] { seen = model.transition(); });
    model.showToast(u"plain"_s);
    EXPECT_EQ(seen, Transition::toastIn);
    model.dismissToast();
    EXPECT_EQ(seen, Transition::toastOut);
    EXPECT_FALSE(model.toast());
    EXPECT_EQ(model.transition(), std::nullopt);
}

TEST_F(WindowModelTest, DialogsReplaceEachOtherAndPanelsToggle)
{
    start();
    WindowModel& model = window();
    QStringList ran;
    model.confirm(u"One"_s, QString(), u"Delete"_s, true, true, [&] { ran << u"one"_s; });
    // Takes the place of the first dialog, whose action is dropped without running.
    model.confirm(u"Two"_s, u"Sure?"_s, u"OK"_s, false, false, [&] { ran << u"two"_s; });
    ASSERT_TRUE(model.dialog());
    EXPECT_EQ(model.dialog()->title, u"Two"_s);
    model.dialog()->action();
    model.dismissDialog();
    EXPECT_FALSE(model.dialog());
    EXPECT_EQ(ran, QStringList({u"two"_s}));

    // Six panel calls follow and leave the panel closed twice, yet they log a single focus.
    log->clear();
    model.closePanel();
    model.togglePanel(NotePanel::share);
    model.togglePanel(NotePanel::format);
    EXPECT_EQ(model.panel(), NotePanel::format);
    model.togglePanel(NotePanel::format);
    EXPECT_EQ(model.panel(), std::nullopt);
    model.togglePanel(NotePanel::share);
    model.closePanel();
    EXPECT_EQ(model.panel(), std::nullopt);
    EXPECT_EQ(*log, QStringList({u"focus"_s}));

    int sheetChanges = 0;
    QObject::connect(&model, &WindowModel::joinSheetShownChanged, [&] { ++sheetChanges; });
    model.closeJoin();
    model.setJoinSheetShown(true);
    model.closeJoin();
    // One for showing and one for closing; the first closeJoin finds no sheet and stays silent.
    EXPECT_EQ(sheetChanges, 2);
}

} // namespace

namespace {

TEST_F(WindowModelTest, EditorRequestsReachTheWindowAndStopWithIt)
{
    start();
    WindowModel& model = window();
    RecordingEditor& editor = editorOf(model);
    model.open(u"A"_s);

    Q_EMIT editor.focusChanged(true);
    EXPECT_TRUE(model.editorFocused());
    Q_EMIT editor.openImageRequested(QUrl::fromLocalFile(u"/tmp/p.png"_s));
    EXPECT_EQ(model.viewerURL(), QUrl::fromLocalFile(u"/tmp/p.png"_s));
    bool putBack = false;
    // Hands over the function that puts the object back; the toast's Undo runs it.
    Q_EMIT editor.objectRemoved([&] { putBack = true; });
    ASSERT_TRUE(model.toast());
    EXPECT_EQ(model.toast()->message, u"Removed"_s);
    EXPECT_EQ(model.toast()->actionTitle, u"Undo"_s);
    EXPECT_EQ(model.toast()->icon, u"trash"_s);
    model.toast()->action();
    EXPECT_TRUE(putBack);
    EXPECT_EQ(editor.filesFor(u"A"_s)->directory(), *app->store().attachmentsDirectory(u"A"_s));
    Q_EMIT editor.escapePressed();
    EXPECT_EQ(model.openID(), std::nullopt);

    // Callbacks that outlive their model do nothing.
    const auto filesFor = editor.filesFor;
    models.clear();
    EXPECT_EQ(filesFor(u"A"_s), std::nullopt);
}

} // namespace
