/*
 * Tests the menu bar's commands against window models, without showing a window. The fixture seeds
 * notes and folders, and commandsFor() installs a fresh command table in a fresh menu bar for one
 * model, or for none. The tests then change the selection or the open note and read back which
 * items are enabled, what they are called and what triggering them does to the index. Work queued
 * on the shared scheduler runs when a test asks for it, so opening a note is followed by
 * runPending() where its effect matters. The last tests walk the whole menu bar and check its
 * shortcuts.
 */
#include "ModelFixture.h"

#include "app/Editor/EditorController.h"
#include "app/Editor/EditorTextView.h"
#include "app/Editor/ObjectCell.h"
#include "app/Shell/VeltoCommands.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

using namespace Qt::StringLiterals;

namespace velto::test {
namespace {

// Holds one command table and its menu bar at a time. The bar is declared before the commands, so
// at the end the commands are destroyed first, while the bar they were installed in still exists.
class VeltoCommandsTest : public ::testing::Test, public ModelFixture {
protected:
    void SetUp() override
    {
        // T was deleted 5 seconds before the test's present, so it is in the index but counts as
        // trashed. The ampersand in "Work & Play" matters to the Move to test, because a single &
        // in a Qt menu title marks a mnemonic.
        NoteMeta trashed = note(u"T"_s, now->addSecs(-50));
        trashed.deleted = now->addSecs(-5);
        seed({note(u"A"_s, now->addSecs(-10)), note(u"B"_s, now->addSecs(-20)), trashed},
            {Folder {u"F2"_s, u"Work & Play"_s, 1, *now}, Folder {u"F1"_s, u"Home"_s, 0, *now}});
        start();
    }
    // The windows' editors go before the checker they were handed.
    ~VeltoCommandsTest() override { models.clear(); }

    // The menu bar of the window, brought up to date.
    VeltoCommands& commandsFor(
        WindowModel* model, std::function<EditorController*(WindowModel&)> editorOf = {})
    {
        VeltoCommands::Hooks hooks;
        hooks.editorOf = std::move(editorOf);
        // Replacing the commands before the bar keeps the order of destruction on a second call
        // too: the old table goes while its bar is still there.
        commands = std::make_unique<VeltoCommands>(*app, model, std::move(hooks));
        bar = std::make_unique<QMenuBar>();
        commands->install(bar.get());
        commands->refresh();
        return *commands;
    }
    // Looks an item up by its English title. An unknown title records a failure and returns false
    // instead of dereferencing null, so a misspelt title cannot pass as a disabled item.
    bool enabled(const QString& title) const
    {
        QAction* action = commands->action(title);
        EXPECT_NE(action, nullptr) << title.toStdString();
        return action && action->isEnabled();
    }
    QString guestKey() const { return u"live:"_s + QString(68, u'A'); }

    std::unique_ptr<QMenuBar> bar;
    std::unique_ptr<VeltoCommands> commands;
    SpellChecker spelling;
};

TEST_F(VeltoCommandsTest, EnabledItemsFollowTheWindowsSelectionAndOpenNote)
{
    WindowModel& model = window();
    scheduler.runPending();
    const QString guest = guestKey();
    // The joined note enters the index as a guest note, apart from the seeded ones, and is opened
    // in the last case.
    app->index().setGuestNotes({{guest, note(guest, *now)}});
    const QStringList items {u"Pin Note"_s, u"Move to"_s, u"Duplicate"_s, u"Delete Note"_s,
        u"Open in New Window"_s, u"Export…"_s, u"Note Export…"_s, u"Share Live…"_s, u"Bold"_s,
        u"All Notes"_s};
    // The cases build on each other: each arrange() starts from the state the one before it left.
    // For example, "selected, not shown" hides the selection of B made just above it, and "picked,
    // not shown" relies on it still being hidden. Reordering or removing a case changes what the
    // later ones test.
    const struct {
        const char* name;
        std::function<void()> arrange;
        QList<bool> expected; // in the order of `items`
        QString liveTitle;
    } cases[] = {
        {"selected and open", [&] { model.open(u"A"_s); },
            {true, true, true, true, false, true, true, true, true, true}, u"Share Live…"_s},
        // The gallery shows the selection: its card is outlined on the focused grid.
        {"selected, not open",
            [&] {
                // With A closed the target becomes B. Open in New Window turns on, while Share
                // Live…, Bold and All Notes, which were on for the open note, turn off.
                model.closeNote();
                model.selection().setSelectedID(u"B"_s);
                model.selection().setShown(true);
            },
            {true, true, true, true, true, true, true, false, false, false}, u"Share Live…"_s},
        // A selection no card shows (straight after leaving a note): nothing acts on it.
        {"selected, not shown",
            [&] { model.selection().setShown(false); },
            {false, false, false, false, false, false, false, false, false, false}, u"Share Live…"_s},
        // Picked cards show themselves.
        {"picked, not shown", [&] { model.selection().pick(u"B"_s, NoteSelection::PickMode::toggle); },
            {true, true, true, true, true, true, true, false, false, false}, u"Share Live…"_s},
        {"in Recently Deleted, open",
            [&] {
                // The picked B has to go first so that the commands act on the open note T. A
                // deleted note can still be moved, duplicated and exported, but not pinned,
                // deleted again, shared or edited with Bold.
                model.selection().clearPicked();
                model.open(u"T"_s);
            },
            {false, true, true, false, false, true, true, false, false, true}, u"Share Live…"_s},
        {"a joined note, open",
            [&] {
                // A joined note is the reverse of a deleted one: the commands on the note as a
                // file or card are off, while sharing, Bold and All Notes stay on.
                model.setSidebar(SidebarItem::live());
                model.open(guest);
            },
            {false, false, false, false, false, false, false, true, true, true}, u"Sharing Live…"_s},
    };
    VeltoCommands& table = commandsFor(&model);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        table.refresh();
        QList<bool> got;
        for (const QString& item : items) {
            // Move to is a submenu, so its enabled state sits on the menu's own action and not on
            // an action of the table.
            if (item == u"Move to")
                got << table.menu(item)->menuAction()->isEnabled();
            else
                got << enabled(item);
        }
        EXPECT_EQ(got, c.expected);
        // The lookup key stays "Share Live…" even when the text shown has become "Sharing Live…".
        EXPECT_EQ(table.action(u"Share Live…"_s)->text(), c.liveTitle);
    }
}

TEST_F(VeltoCommandsTest, DeleteNoteLeavesTheKeyToTheFocusedEditor)
{
    WindowModel& model = window();
    scheduler.runPending();
    model.open(u"A"_s);
    commandsFor(&model);
    EXPECT_TRUE(enabled(u"Delete Note"_s));
    // Emitting the signal by hand stands in for real keyboard focus. There is no refresh()
    // afterwards, so the item has to follow the signal by itself.
    Q_EMIT editorOf(model).focusChanged(true);
    EXPECT_FALSE(enabled(u"Delete Note"_s));
}

TEST_F(VeltoCommandsTest, PinTitleFollowsTheSelectedNote)
{
    WindowModel& model = window();
    scheduler.runPending();
    model.selection().setSelectedID(u"A"_s);
    model.selection().setShown(true);
    VeltoCommands& table = commandsFor(&model);
    EXPECT_EQ(table.action(u"Pin Note"_s)->text(), u"Pin Note"_s);
    table.action(u"Pin Note"_s)->trigger();
    EXPECT_TRUE(app->index().notes().value(u"A"_s).pinned);
    // The title has changed without a refresh() in between, and the item is still found under its
    // first title.
    EXPECT_EQ(table.action(u"Pin Note"_s)->text(), u"Unpin Note"_s);
}

TEST_F(VeltoCommandsTest, WithoutAWindowEveryTargetedItemIsDisabledAndDoesNothing)
{
    VeltoCommands& table = commandsFor(nullptr);
    EXPECT_EQ(table.model(), nullptr);
    for (const QString& item : {u"Pin Note"_s, u"Duplicate"_s, u"Delete Note"_s, u"Export…"_s,
             u"Open in New Window"_s, u"All Notes"_s, u"Share Live…"_s, u"Bold"_s, u"Show Formatting"_s})
        EXPECT_FALSE(enabled(item)) << item.toStdString();
    // These need no target: a new window or note can be made, and the text size changed, with no
    // window at all.
    for (const QString& item : {u"New Window"_s, u"New Note"_s, u"Bigger Text"_s})
        EXPECT_TRUE(enabled(item)) << item.toStdString();
    // Nothing is expected of these two calls beyond returning: a handler that used the null model
    // would crash the test here.
    table.action(u"Search All Notes"_s)->trigger();
    table.action(u"Find in Note"_s)->trigger();
}

TEST_F(VeltoCommandsTest, FindInNoteOpensTheFindBarOfTheOpenNotesEditor)
{
    // The model takes ownership of the controller below, so a plain pointer is kept for the hook
    // and the checks. It stays valid as long as `models` holds the window.
    auto controller = std::make_unique<EditorController>(scheduler, spelling, ObjectCell::factory());
    EditorController* editor = controller.get();
    models.push_back(std::make_unique<WindowModel>(*app, WindowSeed {}, std::move(controller)));
    WindowModel& model = *models.back();
    scheduler.runPending();
    EditorTextView& text = editor->textView();
    VeltoCommands& table = commandsFor(&model, [editor](WindowModel&) { return editor; });
    // The item is on before the test has opened any note, so the cases below depend on what the
    // trigger does and not on the enabled state.
    EXPECT_TRUE(enabled(u"Find in Note"_s));
    EXPECT_EQ(table.action(u"Find in Note"_s)->shortcut(), QKeySequence(u"Ctrl+F"_s));

    model.selection().setSelectedID(u"A"_s);
    table.action(u"Find in Note"_s)->trigger();
    EXPECT_FALSE(text.finder().isOpen()) << "a selected note that is not open";

    model.open(u"A"_s);
    // Opening is completed by scheduled work; the find bar is asked for once that has run.
    scheduler.runPending();
    table.action(u"Find in Note"_s)->trigger();
    EXPECT_TRUE(text.finder().isOpen());

    model.open(u"B"_s);
    scheduler.runPending();
    EXPECT_FALSE(text.finder().isOpen()) << "a search belongs to the note it was made in";
}

TEST_F(VeltoCommandsTest, NewNoteWithoutAWindowOpensOneThatMakesTheNote)
{
    // Requests for windows are collected instead of carried out, so the test can see that one was
    // made and then play the application itself.
    QList<WindowSeed> asked;
    app->openWindow = [&](const WindowSeed& seed) { asked << seed; };
    VeltoCommands& table = commandsFor(nullptr);
    table.action(u"New Note"_s)->trigger();
    ASSERT_EQ(asked.size(), 1);
    // Counted after the trigger on purpose. Had the command made the note itself, it would already
    // be included, and the count could not grow by one when the window is built from the seed.
    const int before = int(app->index().notes().size());
    WindowModel& opened = window(asked.first());
    scheduler.runPending();
    EXPECT_EQ(app->index().notes().size(), before + 1);
    EXPECT_TRUE(opened.openID().has_value());
}

TEST_F(VeltoCommandsTest, TheTargetIsTheFocusedWindowElseTheFrontOne)
{
    WindowModel& first = window();
    WindowModel& second = window();
    // The focused window wins although the second one is newer.
    EXPECT_EQ(VeltoCommands::target(*app, &first), &first);
    // Neither window is shown: the newest registered one is in front.
    EXPECT_EQ(VeltoCommands::target(*app, nullptr), &second);
}

TEST_F(VeltoCommandsTest, OpenInNewWindowBringsForwardTheWindowShowingTheNote)
{
    QList<WindowSeed> asked;
    app->openWindow = [&](const WindowSeed& seed) { asked << seed; };
    WindowModel& first = window();
    WindowModel& second = window();
    scheduler.runPending();
    first.selection().setSelectedID(u"B"_s);
    first.selection().setShown(true);
    VeltoCommands& table = commandsFor(&first);
    EXPECT_TRUE(enabled(u"Open in New Window"_s));
    table.action(u"Open in New Window"_s)->trigger();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.first().note, u"B"_s);

    // A is now open in the second window, while the first merely selects it. The list of requests
    // staying at one entry shows that no further window was asked for.
    second.open(u"A"_s);
    first.selection().setSelectedID(u"A"_s);
    table.action(u"Open in New Window"_s)->trigger();
    EXPECT_EQ(asked.size(), 1);
}

TEST_F(VeltoCommandsTest, MoveToListsAllNotesThenTheFoldersInListOrder)
{
    WindowModel& model = window();
    scheduler.runPending();
    model.selection().setSelectedID(u"A"_s);
    VeltoCommands& table = commandsFor(&model);
    QMenu* moveTo = table.menu(u"Move to"_s);
    // The menu is never shown here, so the signal Qt sends before showing one is emitted by hand.
    Q_EMIT moveTo->aboutToShow();
    QStringList titles;
    for (QAction* item : moveTo->actions())
        titles << item->text();
    // The folder names are expected in escaped form: "Work & Play" must be listed as "Work &&
    // Play" for the ampersand to appear.
    QStringList expected {u"All Notes"_s};
    for (const Folder& folder : app->index().folders())
        expected << QString(folder.name).replace(u'&', u"&&"_s);
    EXPECT_EQ(titles, expected);
    // Entry 0 is All Notes, so entry 1 is the first folder of the index, and A has to end up
    // there.
    moveTo->actions().at(1)->trigger();
    EXPECT_EQ(app->index().notes().value(u"A"_s).folder, app->index().folders().first().id);
}

// Two items on the same keys make the keys ambiguous: neither runs.
TEST_F(VeltoCommandsTest, EveryCommandOfTheMenusHasItsItemOnItsOwnKeys)
{
    VeltoCommands& commands = commandsFor(&window());
    for (Command command : Commands::allCases()) {
        // Commands without a title, and checkForUpdates, are not required to have an item.
        if (Commands::title(command).isEmpty() || command == Command::checkForUpdates)
            continue;
        QAction* item = commands.action(command);
        ASSERT_NE(item, nullptr) << Commands::englishTitle(command).toStdString();
        EXPECT_EQ(item->shortcut(), Commands::keys(command)) << Commands::englishTitle(command).toStdString();
    }
    // Maps the keys already seen to the item that has them, so that a clash can be reported with
    // both names.
    QHash<QKeySequence, QString> taken;
    // A std::function, because a lambda held in an auto variable could not capture and call itself
    // to descend into submenus.
    std::function<void(const QList<QAction*>&)> visit = [&](const QList<QAction*>& items) {
        for (QAction* item : items) {
            if (item->menu())
                visit(item->menu()->actions());
            // Items without keys are left out; they would otherwise all clash on the empty
            // sequence.
            if (item->shortcut().isEmpty())
                continue;
            EXPECT_FALSE(taken.contains(item->shortcut()))
                << item->objectName().toStdString() << " and " << taken.value(item->shortcut()).toStdString();
            taken.insert(item->shortcut(), item->objectName());
        }
    };
    visit(bar->actions());
    // Shows that the walk really reached the items: with an empty menu bar the loop above would
    // find no clash and pass.
    EXPECT_EQ(taken.value(Commands::keys(Command::bold)), u"Bold"_s);
}

// Chords the common Linux desktops (GNOME, KDE, Xfce, Cinnamon, MATE and
// the window managers under them) keep for themselves: a window never
// receives them.
bool desktopTakes(QKeyCombination chord)
{
    const Qt::KeyboardModifiers modifiers = chord.keyboardModifiers() & ~Qt::KeypadModifier;
    if (modifiers & Qt::MetaModifier)
        return true; // Super with anything
    // F1 to F12 count as taken with Ctrl or Alt, so Ctrl+F4 is refused, while F4 alone or with
    // Shift passes this check.
    const bool functionKey = chord.key() >= Qt::Key_F1 && chord.key() <= Qt::Key_F12;
    if (functionKey && (modifiers & (Qt::ControlModifier | Qt::AltModifier)))
        return true; // window menus, workspaces, consoles
    static const QStringList listed = {
        // workspaces and moving windows between them
        u"Ctrl+Alt+Left"_s,
        u"Ctrl+Alt+Right"_s,
        u"Ctrl+Alt+Up"_s,
        u"Ctrl+Alt+Down"_s,
        u"Ctrl+Alt+Shift+Left"_s,
        u"Ctrl+Alt+Shift+Right"_s,
        u"Ctrl+Alt+Shift+Up"_s,
        u"Ctrl+Alt+Shift+Down"_s,
        u"Ctrl+Alt+Home"_s,
        u"Ctrl+Alt+End"_s,
        u"Ctrl+Alt+PgUp"_s,
        u"Ctrl+Alt+PgDown"_s,
        // terminal, lock, desktop, files, log out, the display server, killing a window
        u"Ctrl+Alt+T"_s,
        u"Ctrl+Alt+L"_s,
        u"Ctrl+Alt+D"_s,
        u"Ctrl+Alt+F"_s,
        u"Ctrl+Alt+Del"_s,
        u"Ctrl+Alt+Backspace"_s,
        u"Ctrl+Alt+Esc"_s,
        // KDE: the window asking for attention, keyboard layouts, clipboard actions
        u"Ctrl+Alt+A"_s,
        u"Ctrl+Alt+K"_s,
        u"Ctrl+Alt+R"_s,
        u"Ctrl+Alt+X"_s,
        // switching windows and their menus, the launchers, screen recording and capture
        u"Alt+Tab"_s,
        u"Alt+Shift+Tab"_s,
        u"Alt+Backtab"_s,
        u"Ctrl+Alt+Tab"_s,
        u"Alt+`"_s,
        u"Alt+Space"_s,
        u"Alt+Esc"_s,
        u"Ctrl+Esc"_s,
        u"Ctrl+Shift+Esc"_s,
        u"Ctrl+Alt+Shift+R"_s,
        u"Print"_s,
        u"Alt+Print"_s,
        u"Shift+Print"_s,
        u"Ctrl+Print"_s,
    };
    const QKeySequence keys(chord);
    // The list is parsed as portable text, so key names such as PgUp mean the same whatever
    // language the system uses.
    return std::any_of(listed.begin(), listed.end(),
        [&](const QString& taken) { return QKeySequence(taken, QKeySequence::PortableText) == keys; });
}

// Every shortcut of the table and of the menu bar reaches the window on
// every common desktop.
TEST_F(VeltoCommandsTest, NoShortcutIsOneTheDesktopKeepsForItself)
{
    // Checks the checker first, once through the list and once through the function key rule. If
    // it recognised nothing, the expectations below would hold for any shortcut.
    ASSERT_TRUE(desktopTakes(QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_Left)));
    ASSERT_TRUE(desktopTakes(QKeyCombination(Qt::ControlModifier, Qt::Key_F4)));
    QList<std::pair<QString, QKeySequence>> shortcuts;
    // The command table is added as well as the menu bar, which covers commands that have keys but
    // no menu item.
    for (Command command : Commands::allCases())
        shortcuts.append({Commands::englishTitle(command), Commands::keys(command)});
    commandsFor(&window());
    std::function<void(const QList<QAction*>&)> visit = [&](const QList<QAction*>& items) {
        for (QAction* item : items) {
            if (item->menu())
                visit(item->menu()->actions());
            // Takes each alternative shortcut of an item, not just the first one that shortcut()
            // returns.
            for (const QKeySequence& keys : item->shortcuts())
                shortcuts.append({item->objectName(), keys});
        }
    };
    visit(bar->actions());
    // A sequence can hold several chords pressed in turn, and each is checked. An empty sequence
    // has a count of 0 and is passed over.
    for (const auto& [name, keys] : shortcuts)
        for (int i = 0; i < keys.count(); ++i)
            EXPECT_FALSE(desktopTakes(keys[i]))
                << name.toStdString() << ": " << keys.toString(QKeySequence::PortableText).toStdString();
    // Quit has its keys also where the desktop theme gives it none.
    EXPECT_FALSE(Commands::keys(Command::quit).isEmpty());
}

TEST(VeltoCommandSizes, TextSizeStepsStopAtTheirBoundsAndReachThemExactly)
{
    // The comparisons are exact on purpose. Rounding errors add up in doubles: adding 0.1 to 1.0
    // six times gives slightly more than 1.6. The steps must land on the bound itself, and a
    // further press must leave 1.6 and 0.85 unchanged.
    double scale = 1.0;
    for (int press = 0; press < 6; ++press)
        scale = VeltoCommands::biggerText(scale);
    EXPECT_EQ(scale, 1.6);
    EXPECT_EQ(VeltoCommands::biggerText(1.6), 1.6);
    EXPECT_EQ(VeltoCommands::smallerText(0.85), 0.85);
    EXPECT_EQ(VeltoCommands::smallerText(0.9), 0.85);
}

} // namespace
} // namespace velto::test
