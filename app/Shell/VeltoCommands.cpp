/*
 * Builds the menu bar, runs its commands on the window in use, and keeps labels, check marks and
 * enabled states in step with the notes and settings. install() builds the menus once; add() files
 * every command's action under its untranslated name, and refresh() finds the actions again by
 * those names. Commands look up their window when they run, not when they are built, through
 * model(), onModel() and onEditor(). Signals from the note index, the preferences and the watched
 * window lead to refresh(), as does opening a top-level menu.
 */
#include "app/Shell/VeltoCommands.h"

#include "app/Editor/EditorController.h"
#include "app/Editor/EditorTextView.h"
#include "app/Kit/MenuBarKeys.h"
#include "app/Kit/MenuBarStyle.h"
#include "app/Model/Application.h"
#include "app/Model/Preferences.h"
#include "app/Model/WindowModel.h"
#include "app/Shell/EditCommands.h"
#include "app/Shell/Updater.h"
#include "app/Views/Tray/TrayPanel.h"
#include "core/Codec.h"
#include "core/FontChips.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace velto {

namespace {

// No note counts as not in the trash, so callers have to test for a missing note themselves.
bool inTrash(const std::optional<NoteMeta>& note)
{
    return note && note->deleted.has_value();
}

} // namespace

// The signals connected here can call refresh() before install() has built anything. That works
// because refresh() skips each item it cannot find. The hooks may be left empty, which is why they
// are tested before each call.
VeltoCommands::VeltoCommands(Application& app, WindowModel* focused, Hooks hooks, QObject* parent)
    : QObject(parent)
    , m_app(app)
    , m_focused(focused)
    , m_hooks(std::move(hooks))
{
    watch(focused);
    connect(&app.index(), &NoteIndex::notesChanged, this, &VeltoCommands::refresh);
    connect(&app.index(), &NoteIndex::foldersChanged, this, &VeltoCommands::refresh);
    connect(&app.index(), &NoteIndex::sharedIDsChanged, this, &VeltoCommands::refresh);
    connect(&app.index(), &NoteIndex::guestNotesChanged, this, &VeltoCommands::refresh);
    Preferences& prefs = app.preferences();
    for (auto changed : {&Preferences::appearanceChanged, &Preferences::paletteChanged,
             &Preferences::grainChanged, &Preferences::editorFontChanged, &Preferences::showInTrayChanged})
        connect(&prefs, changed, this, &VeltoCommands::refresh);
}

VeltoCommands::~VeltoCommands() = default;

void VeltoCommands::watch(WindowModel* model)
{
    // Without a focused window there is nothing to watch; the items then follow the index, the
    // preferences and the opening of menus.
    if (!model)
        return;
    for (auto changed :
        {&NoteSelection::selectedIDChanged, &NoteSelection::shownChanged, &NoteSelection::pickedChanged})
        connect(&model->selection(), changed, this, &VeltoCommands::refresh);
    for (auto changed : {&WindowModel::openIDChanged, &WindowModel::editorFocusedChanged})
        connect(model, changed, this, &VeltoCommands::refresh);
}

// Falls back on the registry's front window when this table has no focused window. The result can
// be null and can change between calls, so it is asked for anew each time rather than kept.
WindowModel* VeltoCommands::target(Application& app, WindowModel* focused)
{
    if (focused)
        return focused;
    return app.windowRegistry().frontWindowModel();
}

WindowModel* VeltoCommands::model() const
{
    return target(m_app, m_focused.data());
}

// True when commands on the selected note should stay off. A remembered selection is not enough:
// with an id selected but no note open, no card outlined and no picks, the answer is still true.
// An id whose note can no longer be found counts as no selection as well.
bool VeltoCommands::noSelection(const WindowModel* model)
{
    if (!model || !model->selection().selectedID() || !model->selection().selectedNote())
        return true;
    // Only a selection the person sees: the open note, the outlined card or the picks.
    const NoteSelection& selection = model->selection();
    return !model->openID() && !selection.shown() && selection.picked().isEmpty();
}

// True without an open note or when the note is in the trash. The trash test reads the selected
// note, so it counts on the open note being the selected one.
bool VeltoCommands::noNote(const WindowModel* model)
{
    return !model || !model->openID() || inTrash(model->selection().selectedNote());
}

bool VeltoCommands::noExport(const WindowModel* model)
{
    return !model || !model->exporter().noteToExport();
}

// Steps by 0.1 and stops at the limit: 1.0 gives 1.1, and a scale less than 0.1 below biggestText
// gives biggestText itself, where further calls leave it.
double VeltoCommands::biggerText(double scale)
{
    return std::min(scale + 0.1, biggestText);
}

// The downward twin: 1.0 gives 0.9, never less than smallestText. Since 0.1 has no exact binary
// form, steps up and down may miss 1.0 by a tiny fraction; the actualSize command sets it exactly.
double VeltoCommands::smallerText(double scale)
{
    return std::max(scale - 0.1, smallestText);
}

// Does nothing without a window. The function is called before this returns, so callers may
// capture locals by reference.
void VeltoCommands::onModel(const std::function<void(WindowModel&)>& run) const
{
    if (WindowModel* target = model())
        run(*target);
}

EditorController* VeltoCommands::editorOf(WindowModel& target) const
{
    return m_hooks.editorOf ? m_hooks.editorOf(target) : nullptr;
}

// Gives up quietly at each missing link: no window, no editorOf hook, or no editor for that
// window. Format commands therefore need no tests of their own.
void VeltoCommands::onEditor(const std::function<void(EditorTextView&)>& run) const
{
    onModel([&](WindowModel& target) {
        if (EditorController* controller = editorOf(target))
            run(controller->textView());
    });
}

// The title arrives as untranslated source text, marked with QT_TR_NOOP at the call. It is
// translated only for display, while the map keeps the source text, mnemonic sign included, as a
// key that holds in every language.
QMenu* VeltoCommands::addMenu(QMenuBar* bar, const char* title)
{
    QMenu* menu = bar->addMenu(tr(title));
    if (m_menuStyle)
        m_menuStyle->adopt(menu);
    m_menus.insert(QString::fromLatin1(title), menu);
    // Catches changes that no connected signal reports, such as another window having come to the
    // front.
    connect(menu, &QMenu::aboutToShow, this, &VeltoCommands::refresh);
    return menu;
}

// Unlike addMenu(), this connects no refresh: the parent menu has to open first, and that has
// already refreshed the items.
QMenu* VeltoCommands::addSubmenu(QMenu* parent, const char* title)
{
    QMenu* menu = parent->addMenu(tr(title));
    if (m_menuStyle)
        m_menuStyle->adopt(menu);
    m_menus.insert(QString::fromUtf8(title), menu);
    return menu;
}

// Creates one item and files it for lookup. A given name marks a second listing of a command: it
// gets no shortcut, because Qt treats a key shared by two active actions as ambiguous and triggers
// neither, and it stays out of m_commands, which keeps pointing at the first place.
QAction* VeltoCommands::add(QMenu* menu, Command command, std::function<void()> run, const QString& name)
{
    QAction* action = menu->addAction(Commands::title(command));
    action->setObjectName(name.isEmpty() ? Commands::englishTitle(command) : name);
    // An item listed twice carries the shortcut once, on its first place.
    if (name.isEmpty())
        action->setShortcut(Commands::keys(command));
    // A command never runs inside itself, whatever path (a shortcut, the
    // menu, a key the command hands on) brings it back while it runs.
    connect(
        action, &QAction::triggered, this, [run = std::move(run), running = std::make_shared<bool>(false)] {
            // The flag belongs to one action, so a running command can still start a different
            // one; only its own return is blocked.
            if (*running)
                return;
            // Held here: the command may close the window, and this table with it.
            const std::shared_ptr<bool> flag = running;
            *flag = true;
            run();
            *flag = false;
        });
    // Names have to be unique here, as a second action under the same name would replace the first
    // in lookups.
    m_actions.insert(action->objectName(), action);
    if (name.isEmpty())
        m_commands.insert(command, action);
    return action;
}

// The order matters: addMenu() adopts menus into the style only if m_menuStyle is already set, the
// key handling is installed on a bar that has its menus, and the closing refresh() needs every
// action in place to set its first state.
void VeltoCommands::install(QMenuBar* bar)
{
    // The bar's menus look like the menus the application draws in its windows.
    m_menuStyle = new MenuBarStyle(Translucency::available(), bar);
    // The bar's titles too: an Arabic title keeps its letter for Alt, underlined without parting its word.
    bar->setStyle(m_menuStyle);
    buildFile(addMenu(bar, QT_TR_NOOP("&File")));
    buildEdit(addMenu(bar, QT_TR_NOOP("&Edit")));
    buildView(addMenu(bar, QT_TR_NOOP("&View")));
    buildNote(addMenu(bar, QT_TR_NOOP("&Note")));
    buildFormat(addMenu(bar, QT_TR_NOOP("F&ormat")));
    QMenu* help = addMenu(bar, QT_TR_NOOP("&Help"));
    add(help, Command::about, [this] {
        if (m_hooks.showAbout)
            m_hooks.showAbout();
    });
    // Updater::hasFeed is false, so isAvailable() is false and this item is not built; refresh()
    // then finds no action under its name. The lambda holds a bare pointer, so the updater has to
    // outlive the action.
    if (Updater* updater = m_hooks.updater; updater && updater->isAvailable()) {
        add(help, Command::checkForUpdates, [updater] { updater->checkForUpdates(); });
        connect(updater, &Updater::pendingVersionChanged, this, &VeltoCommands::refresh);
    }
    MenuBarKeys::install(bar);
    refresh();
}

void VeltoCommands::buildFile(QMenu* menu)
{
    add(menu, Command::newWindow, [this] { m_app.windowRegistry().openNewWindow(WindowSeed()); });
    menu->addSeparator();
    // Goes through the registry instead of onModel(), which would do nothing when no window is
    // found. The other commands that need no selected note, such as import and export of all
    // notes, take the same way.
    add(menu, Command::newNote,
        [this] { m_app.windowRegistry().inFrontWindowModel([](WindowModel& model) { model.newNote(); }); });
    add(menu, Command::newFolder,
        [this] { m_app.windowRegistry().inFrontWindowModel([](WindowModel& model) { model.newFolder(); }); });
    menu->addSeparator();
    add(menu, Command::openInNewWindow, [this] {
        onModel([this](WindowModel& target) {
            const std::optional<QString> id = target.selection().selectedID();
            if (!id)
                return;
            // A note already open in some window is brought forward instead of being opened a
            // second time. A registered entry that has no window yet also ends the search, so no
            // second one is asked for.
            for (RegisteredWindow* other : m_app.windowRegistry().windows()) {
                if (other->openID() == id) {
                    if (other->hasWindow())
                        other->bringForward();
                    return;
                }
            }
            WindowSeed seed;
            seed.note = *id;
            m_app.windowRegistry().openNewWindow(seed);
        });
    });
    menu->addSeparator();
    add(menu, Command::joinSharedNote, [this] {
        m_app.windowRegistry().inFrontWindowModel([](WindowModel& model) { model.setJoinSheetShown(true); });
    });
    menu->addSeparator();
    add(menu, Command::importFiles, [this] {
        m_app.windowRegistry().inFrontWindowModel([](WindowModel& model) { model.importer().openPanel(); });
    });
    add(menu, Command::exportNote, [this] { onModel([](WindowModel& m) { m.exporter().requestNote(); }); });
    add(menu, Command::exportAll, [this] {
        m_app.windowRegistry().inFrontWindowModel([](WindowModel& model) { model.exporter().requestAll(); });
    });
    menu->addSeparator();
    add(menu, Command::quickNote, [this] {
        if (m_hooks.quickNote)
            m_hooks.quickNote();
    });
    add(menu, Command::closeWindow, [this] {
        onModel([](WindowModel& m) {
            // Closing may destroy this table while the command is still running; the flag copied
            // in add() allows for that.
            if (WindowHost* host = m.host())
                host->closeWindow();
        });
    });
    add(menu, Command::quit, [this] {
        if (m_hooks.quit)
            m_hooks.quit();
    });
}

void VeltoCommands::buildEdit(QMenu* menu)
{
    // An empty entry stands for a separator.
    const std::optional<Command> standard[] = {
        Command::undo,
        Command::redo,
        std::nullopt,
        Command::cut,
        Command::copy,
        Command::paste,
        Command::pasteAndMatchStyle,
        Command::selectAll,
    };
    for (const std::optional<Command>& item : standard) {
        if (!item) {
            menu->addSeparator();
            continue;
        }
        // The focused widget is looked up when the item is chosen, so one item serves whichever
        // text field has the focus then. The command is copied because the action outlives the
        // loop.
        QAction* action = add(
            menu, *item, [command = *item] { EditCommands::run(command, QApplication::focusWidget()); });
        // The focused text handles these keys itself; the item is for the
        // pointer, and for keys that reach the menu bar while it holds them.
        action->setShortcutContext(Qt::WidgetShortcut);
    }
    menu->addSeparator();
    add(menu, Command::findInNote, [this] {
        onModel([this](WindowModel& target) {
            // The finder works within one note, so it is not shown while the window has none open.
            if (!target.openID())
                return;
            if (EditorController* controller = editorOf(target))
                controller->textView().finder().show();
        });
    });
    add(menu, Command::searchAllNotes,
        [this] { onModel([](WindowModel& m) { m.search().begin(std::nullopt); }); });
    menu->addSeparator();
    add(menu, Command::settings, [this] {
        if (m_hooks.openSettings)
            m_hooks.openSettings();
    });
}

void VeltoCommands::buildView(QMenu* menu)
{
    Preferences& prefs = m_app.preferences();
    // A submenu of exclusive choices; the current value is checked at refresh.
    // The current value is checked at once and on every change of the
    // setting, so a screen reader walking the closed menu hears it too.
    auto picker = [&](const char* title, auto values, auto titleOf, auto current, auto choose, auto changed) {
        QMenu* sub = addSubmenu(menu, title);
        auto* group = new QActionGroup(sub);
        for (auto value : values) {
            QAction* row = sub->addAction(titleOf(value));
            row->setCheckable(true);
            group->addAction(row);
            // Connected to triggered, which setChecked() does not emit. Updating the check marks
            // therefore cannot write the setting back and start a loop.
            connect(row, &QAction::triggered, this, [choose, value] { choose(value); });
            auto check = [row, current, value] { row->setChecked(current() == value); };
            check();
            // With the row as context, the connection ends when the row is deleted.
            connect(&prefs, changed, row, check);
            connect(sub, &QMenu::aboutToShow, row, check);
        }
    };
    picker(
        QT_TR_NOOP("Appearance"), AppearanceModes::allCases(), &AppearanceModes::title,
        [&prefs] { return prefs.appearance(); }, [&prefs](AppearanceMode mode) { prefs.setAppearance(mode); },
        &Preferences::appearanceChanged);
    picker(
        QT_TR_NOOP("Theme"), PaletteNames::allCases(), &PaletteNames::title,
        [&prefs] { return prefs.palette(); }, [&prefs](PaletteName name) { prefs.setPalette(name); },
        &Preferences::paletteChanged);
    picker(
        QT_TR_NOOP("Paper Texture"), Grains::allCases(), &Grains::title, [&prefs] { return prefs.grain(); },
        [&prefs](Grain grain) { prefs.setGrain(grain); }, &Preferences::grainChanged);
    picker(
        QT_TR_NOOP("Typeface"), EditorFonts::allCases(), &EditorFonts::title,
        [&prefs] { return prefs.editorFont(); }, [&prefs](EditorFont face) { prefs.setEditorFont(face); },
        &Preferences::editorFontChanged);
    menu->addSeparator();
    add(menu, Command::biggerText, [&prefs] { prefs.setTextScale(biggerText(prefs.textScale())); });
    add(menu, Command::smallerText, [&prefs] { prefs.setTextScale(smallerText(prefs.textScale())); });
    add(menu, Command::actualSize, [&prefs] { prefs.setTextScale(1.0); });
}

void VeltoCommands::buildNote(QMenu* menu)
{
    add(menu, Command::pinNote, [this] {
        onModel([](WindowModel& m) {
            // The enabled state is only as fresh as the last refresh(), so the selection is tested
            // again when the command runs.
            if (const std::optional<QString> id = m.selection().selectedID(); id && !noSelection(&m))
                m.commands().togglePin(*id);
        });
    });
    m_moveTo = addSubmenu(menu, QT_TR_NOOP("Move to"));
    // Filled at each opening, so folders added, renamed or removed since the last time show
    // correctly.
    connect(m_moveTo, &QMenu::aboutToShow, this, &VeltoCommands::fillMoveTo);
    add(menu, Command::shareLive, [this] { onModel([](WindowModel& m) { m.showSharePanel(); }); });
    add(menu, Command::duplicate, [this] {
        onModel([](WindowModel& m) {
            if (const std::optional<QString> id = m.selection().selectedID())
                m.commands().duplicate(*id, false);
        });
    });
    // The second listing of this command. Its own name lets refresh() switch it separately from
    // the one in the File menu.
    add(
        menu, Command::exportNote, [this] { onModel([](WindowModel& m) { m.exporter().requestNote(); }); },
        u"Note Export…"_s);
    add(menu, Command::allNotes, [this] { onModel([](WindowModel& m) { m.closeNote(); }); });
    menu->addSeparator();
    add(menu, Command::deleteNote, [this] {
        onModel([](WindowModel& m) {
            // While the editor has the focus, deleting is meant for the text, so the note is left
            // alone. refresh() disables the item by the same rule.
            if (!noSelection(&m) && !m.editorFocused())
                m.commands().trashSelected();
        });
    });
}

void VeltoCommands::fillMoveTo()
{
    // Clearing deletes the actions the menu owns, and their connections go with them.
    m_moveTo->clear();
    // Builds the handler for one destination. The folder id is copied, since the handler runs long
    // after the loop below has ended; no id stands for "All Notes".
    auto moveTo = [this](std::optional<QString> folder) {
        return [this, folder] {
            onModel([&](WindowModel& m) {
                if (const std::optional<QString> id = m.selection().selectedID())
                    m.commands().move(*id, folder);
            });
        };
    };
    connect(m_moveTo->addAction(tr("All Notes")), &QAction::triggered, this, moveTo(std::nullopt));
    if (!model())
        return;
    for (const Folder& folder : m_app.index().folders()) {
        // Folder names are shown as stored, never as markup or mnemonics.
        QString name = folder.name;
        // Doubling the sign makes Qt draw it: "R&D" becomes "R&&D" and is shown as "R&D" instead
        // of underlining the D.
        name.replace(u'&', u"&&"_s);
        connect(m_moveTo->addAction(name), &QAction::triggered, this, moveTo(folder.id));
    }
}

// Each entry built here is also put into m_formatActions, directly or through its submenu's own
// action, so that refresh() can switch the whole menu with one test. A new item left out of that
// list would stay enabled without an open note.
void VeltoCommands::buildFormat(QMenu* menu)
{
    // Wraps a text command so that it runs on the editor of the window in use. The function is
    // copied into the action because this helper's locals are gone by the time it is chosen.
    auto editorItem = [&](QMenu* into, Command command, std::function<void(EditorTextView&)> run) {
        QAction* item = add(into, command, [this, run] { onEditor(run); });
        m_formatActions.append(item);
        return item;
    };
    // Acts on the window rather than its text, so it bypasses editorItem and has to be listed by
    // hand.
    m_formatActions.append(add(
        menu, Command::showFormatting, [this] { onModel([](WindowModel& m) { m.toggleFormatPanel(); }); }));
    menu->addSeparator();
    const std::pair<Command, InlineStyle> styles[] = {
        {Command::bold, InlineStyle::bold},
        {Command::italic, InlineStyle::italic},
        {Command::underline, InlineStyle::underline},
        {Command::strikethrough, InlineStyle::strikethrough},
    };
    for (const auto& [command, style] : styles)
        editorItem(menu, command, [style](EditorTextView& tv) { tv.formatter().toggle(style); });
    editorItem(menu, Command::link, [](EditorTextView& tv) { tv.linkField().present(); });
    menu->addSeparator();

    const struct {
        Command command;
        BlockKind kind;
        bool smaller;
    } blocks[] = {
        {Command::title, BlockKind::title, false},
        {Command::heading, BlockKind::heading, false},
        {Command::subheading, BlockKind::subheading, false},
        {Command::heading4, BlockKind::h4, true},
        {Command::heading5, BlockKind::h5, true},
        {Command::heading6, BlockKind::h6, true},
    };
    QMenu* smaller = nullptr;
    // The submenu is made when the first smaller entry comes up: title, heading and subheading go
    // straight into the menu, heading4 creates the submenu below them, and heading5 and heading6
    // join it. The smaller entries have to stay together at the end of the table to keep that
    // order.
    for (const auto& item : blocks) {
        if (item.smaller && !smaller) {
            smaller = addSubmenu(menu, QT_TR_NOOP("Smaller Headings"));
            m_formatActions.append(smaller->menuAction());
        }
        editorItem(item.smaller ? smaller : menu, item.command,
            [kind = item.kind](EditorTextView& tv) { tv.engine().toggleBlock(kind); });
    }
    // Set rather than toggled, so choosing it twice still leaves body text.
    editorItem(menu, Command::body, [](EditorTextView& tv) { tv.engine().setBlock(BlockKind::body); });
    editorItem(
        menu, Command::monospaced, [](EditorTextView& tv) { tv.engine().toggleBlock(BlockKind::mono); });
    editorItem(menu, Command::quote, [](EditorTextView& tv) { tv.engine().toggleBlock(BlockKind::quote); });
    menu->addSeparator();

    m_font = addSubmenu(menu, QT_TR_NOOP("Font"));
    m_formatActions.append(m_font->menuAction());
    auto addFaces = [&](std::span<const Typeface> faces) {
        for (Typeface face : faces) {
            QAction* item = m_font->addAction(Typefaces::title(face));
            item->setCheckable(true);
            // refreshFaces() compares this number with the current typeface to decide which item
            // is checked.
            item->setData(static_cast<int>(face));
            // Choosing a checked face applies it again; it never takes it away.
            connect(item, &QAction::triggered, this, [this, face] {
                onEditor([face](EditorTextView& tv) { tv.formatter().chooseTypeface(face); });
                // Clicking a checkable item has already flipped its mark, so the marks are set
                // again from the text's real state.
                refreshFaces();
            });
        }
    };
    addFaces(Typefaces::latin());
    m_font->addSeparator();
    addFaces(Typefaces::arabic());
    connect(m_font, &QMenu::aboutToShow, this, &VeltoCommands::refreshFaces);

    const struct {
        const char* title;
        const char* none;
        QString key;
    } colourMenus[] = {
        {QT_TR_NOOP("Text Color"), QT_TR_NOOP("Default"), Keys::color},
        {QT_TR_NOOP("Highlight"), QT_TR_NOOP("None"), Keys::highlight},
    };
    for (const auto& colours : colourMenus) {
        QMenu* sub = addSubmenu(menu, colours.title);
        m_formatActions.append(sub->menuAction());
        const char* actionName = colours.title;
        const QString key = colours.key;
        // Key, title and value are all copied, since the table they come from is local to this
        // method. The title pointer stays valid because it points to a string literal; it is
        // translated when the colour is applied.
        auto apply = [this, key, actionName](std::optional<QString> value) {
            return [this, key, actionName, value] {
                onEditor([&](EditorTextView& tv) { tv.formatter().apply(key, value, tr(actionName)); });
            };
        };
        // The first item passes no value at all, unlike the colours below, which pass their names.
        connect(sub->addAction(tr(colours.none)), &QAction::triggered, this, apply(std::nullopt));
        sub->addSeparator();
        for (InkColor colour : InkColors::allCases()) {
            QString name = InkColors::toString(colour);
            // Only the label is capitalised and translated, so a name such as "red" is looked up
            // as "Red" while the text is given "red". Taking the first letter requires that no
            // colour name is empty.
            QString title = name;
            title[0] = title[0].toUpper();
            // Named as the format panel's swatches are, where the translations hold them.
            connect(sub->addAction(QCoreApplication::translate("Tip", title.toUtf8().constData())),
                &QAction::triggered, this, apply(name));
        }
    }
    menu->addSeparator();
    editorItem(menu, Command::insertAttachment, [](EditorTextView& tv) { tv.attachments().choose(); });
    editorItem(menu, Command::insertDivider,
        [](EditorTextView& tv) { tv.engine().insertObjects({Paragraph::rule()}); });
    menu->addSeparator();
    editorItem(
        menu, Command::bulletedList, [](EditorTextView& tv) { tv.engine().toggleBlock(BlockKind::bullet); });
    editorItem(
        menu, Command::numberedList, [](EditorTextView& tv) { tv.engine().toggleBlock(BlockKind::number); });
    editorItem(
        menu, Command::checklist, [](EditorTextView& tv) { tv.engine().toggleBlock(BlockKind::check); });
    editorItem(menu, Command::toggleCheck, [](EditorTextView& tv) { tv.engine().toggleChecks(); });
    menu->addSeparator();
    editorItem(menu, Command::indent, [](EditorTextView& tv) { tv.engine().changeIndent(1); });
    editorItem(menu, Command::outdent, [](EditorTextView& tv) { tv.engine().changeIndent(-1); });
}

// Checks the face in use at the cursor or selection. Without a window, an editor or a single
// matching face, current stays empty and every item is unchecked, which is why these items are in
// no exclusive group.
void VeltoCommands::refreshFaces()
{
    std::optional<Typeface> current;
    if (WindowModel* target = model()) {
        if (EditorController* controller = editorOf(*target)) {
            const FormatState state = controller->textView().formatter().state();
            current = FontChips::selected(state.typeface, state.typefaceMixed, state.arabicScript,
                Theme::editorFont(), Theme::arabic());
        }
    }
    for (QAction* item : m_font->actions()) {
        if (!item->isSeparator())
            item->setChecked(current && static_cast<int>(*current) == item->data().toInt());
    }
}

// Works out every state afresh from the window in use instead of tracking what changed, so it can
// be called at any time and as often as needed.
void VeltoCommands::refresh()
{
    WindowModel* target = model();
    const std::optional<NoteMeta> selected = target ? target->selection().selectedNote() : std::nullopt;
    const bool selection = !noSelection(target);
    // The strings below have to match the names given in add() to the letter, ellipsis included. A
    // name that is not found is skipped without notice, which also covers items that were not
    // built.
    auto enable = [this](const char* title, bool on) {
        if (QAction* item = m_actions.value(QString::fromUtf8(title)))
            item->setEnabled(on);
    };
    // Off when the selected note is the one open in this window. A true selection implies a
    // window, so testing it first keeps the pointer from being used when null.
    enable("Open in New Window",
        selection && !(target->openID() && target->openID() == target->selection().selectedID()));
    enable("Export…", !noExport(target));
    enable("Note Export…", !noExport(target));
    enable("Pin Note", selection && !inTrash(selected));
    // The label is set on each pass in both directions, so it returns to the plain title once the
    // selected note is not pinned or there is none.
    if (QAction* pin = action(u"Pin Note"_s))
        pin->setText(selected && selected->pinned ? tr("Unpin Note") : Commands::title(Command::pinNote));
    // Null until buildNote() has run.
    if (m_moveTo)
        m_moveTo->menuAction()->setEnabled(selection);
    enable("Share Live…", !noNote(target));
    if (QAction* live = action(u"Share Live…"_s)) {
        const bool isLive = target && m_app.index().isLive(target->openID().value_or(QString()));
        live->setText(isLive ? tr("Sharing Live…") : Commands::title(Command::shareLive));
    }
    enable("Duplicate", selection);
    enable("All Notes", target && target->openID());
    // The order of the tests matters here as well: selection comes first and guards the use of
    // target.
    enable("Delete Note", selection && !target->editorFocused() && !inTrash(selected));
    // The const view keeps the loop from detaching, and so copying, a shared Qt list.
    for (QAction* item : std::as_const(m_formatActions))
        item->setEnabled(!noNote(target));
    // Hidden rather than greyed out, also when no hook has been given to ask.
    if (QAction* quick = action(u"Quick Note…"_s))
        quick->setVisible(m_hooks.quickNoteInMenu && m_hooks.quickNoteInMenu());
    if (QAction* update = action(u"Check for Updates…"_s); update && m_hooks.updater) {
        const Updater& updater = *m_hooks.updater;
        // With a version waiting, the same item offers to install it; the command behind it does
        // not change.
        update->setText(updater.pendingVersion() ? tr("Install Available Update…")
                                                 : Commands::title(Command::checkForUpdates));
        update->setEnabled(updater.canCheck());
    }
}

} // namespace velto
