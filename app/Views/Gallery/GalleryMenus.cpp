/*
 * Builds the gallery's context menus as lists of entries whose actions call back into the window
 * model. entries() chooses between the menu of one live note, that of one deleted note, and
 * pickedEntries() for a multiple selection. row(), moveTo() and selectRow() assemble the single
 * entries. Nothing changes while a menu is built: each action captures the model by reference and
 * its ids by value, so the model must outlive the menu. Permanent deletion goes through a
 * confirmation first.
 */
#include "app/Views/Gallery/GalleryMenus.h"

#include "app/Model/Application.h"
#include "app/Model/Format.h"
#include "app/Model/WindowModel.h"
#include "app/Views/Gallery/GalleryText.h"

#include <QCoreApplication>

namespace velto::GalleryMenus {

namespace {

MenuEntry row(const char* title, const QString& icon, std::function<void()> action,
    std::optional<Command> command = std::nullopt, bool destructive = false)
{
    MenuRow r;
    // The title arrives as a plain string and is looked up here, so callers wrap their literals in
    // QT_TRANSLATE_NOOP for the translation tools to find them.
    r.title = GalleryText::tr(title);
    r.icon = icon;
    // The command supplies just the shortcut text shown in the row; what a click does comes from
    // action alone.
    r.shortcut = command ? Format::shortcut(*command) : QString();
    r.destructive = destructive;
    r.action = std::move(action);
    return MenuEntry::makeRow(std::move(r));
}

// "All Notes", then every folder; checked marks the note's folder when there is one note.
MenuEntry moveTo(WindowModel& model, const std::optional<NoteMeta>& one, const QStringList& ids)
{
    MenuRow r;
    r.title = GalleryText::tr("Move to");
    r.icon = QStringLiteral("folder");
    // Makes the action for one target folder, where nullopt stands for no folder. Whether it calls
    // move or moveMany is settled by the presence of one, not by the number of ids, so a caller
    // that passes one must also pass a non-empty list.
    auto move = [&model, ids, single = one.has_value()](const std::optional<QString>& folder) {
        return [&model, ids, single, folder] {
            if (single)
                model.commands().move(ids.first(), folder);
            else
                model.commands().moveMany(ids, folder);
        };
    };
    MenuRow all;
    all.title = GalleryText::tr("All Notes");
    all.icon = QStringLiteral("square.grid.2x2");
    // For several notes one is empty, so neither this row nor a folder row gets a check mark.
    all.checked = one && !one->folder;
    all.action = move(std::nullopt);
    r.children.push_back(MenuEntry::makeRow(std::move(all)));
    const QList<Folder>& folders = model.app().index().folders();
    if (!folders.isEmpty())
        r.children.push_back(MenuEntry::separator());
    for (const Folder& folder : folders) {
        MenuRow f;
        f.title = folder.name;
        f.icon = QStringLiteral("folder");
        f.checked = one && one->folder == folder.id;
        f.action = move(folder.id);
        r.children.push_back(MenuEntry::makeRow(std::move(f)));
    }
    // The parent row has no effect of its own; the moves hang on its children.
    r.action = [] {};
    return MenuEntry::makeRow(std::move(r));
}

MenuEntry selectRow(WindowModel& model, const QString& id)
{
    // The title is fixed when the menu is built, while the action toggles whatever the state is at
    // the click.
    return row(model.selection().picked().contains(id) ? "Deselect" : "Select",
        QStringLiteral("checkmark.circle"),
        [&model, id] { model.selection().pick(id, NoteSelection::PickMode::toggle); });
}

} // namespace

std::vector<MenuEntry> entries(WindowModel& model, const NoteMeta& note)
{
    // The actions run after this function has returned, when the note reference may be gone, so
    // they capture a copy of the id.
    const QString id = note.id;
    // A card outside the selection keeps its own menu even while others are picked, and so does a
    // card that is the sole one picked.
    if (model.selection().picked().size() > 1 && model.selection().picked().contains(id))
        return pickedEntries(model);
    // A deleted note is offered no opening, pinning, moving or duplicating.
    if (note.deleted)
        return {row(QT_TRANSLATE_NOOP("Gallery", "Restore"), QStringLiteral("arrow.uturn.backward"),
                    [&model, id] { model.commands().restore(id, false); }),
            selectRow(model, id), MenuEntry::separator(),
            row(
                QT_TRANSLATE_NOOP("Gallery", "Delete Permanently…"), QStringLiteral("trash"),
                [&model, id] { confirmPermanentDelete(model, {id}); }, std::nullopt, true)};
    // Both pin rows run the same togglePin; the note's state when the menu is built picks just the
    // title and icon.
    return {row(
                QT_TRANSLATE_NOOP("Gallery", "Open"), QStringLiteral("doc.text"),
                [&model, id] { model.open(id); }, Command::openSelected),
        row(
            QT_TRANSLATE_NOOP("Gallery", "Open in New Window"), QStringLiteral("macwindow.badge.plus"),
            [&model, id] { openInOwnWindow(model, id); }, Command::openInNewWindow),
        selectRow(model, id),
        note.pinned ? row(
            QT_TRANSLATE_NOOP("Gallery", "Unpin"), QStringLiteral("pin.slash"),
            [&model, id] { model.commands().togglePin(id); }, Command::pinNote)
                    : row(
                        QT_TRANSLATE_NOOP("Gallery", "Pin to Top"), QStringLiteral("pin"),
                        [&model, id] { model.commands().togglePin(id); }, Command::pinNote),
        moveTo(model, note, {id}),
        row(QT_TRANSLATE_NOOP("Gallery", "Duplicate"), QStringLiteral("plus.square.on.square"),
            [&model, id] { model.commands().duplicate(id, false); }),
        MenuEntry::separator(),
        row(
            QT_TRANSLATE_NOOP("Gallery", "Delete"), QStringLiteral("trash"),
            [&model, id] { model.commands().trash(id); }, Command::deleteNote, true)};
}

std::vector<MenuEntry> pickedEntries(WindowModel& model)
{
    // List order, so the commands act in the order the user sees.
    const QStringList ids = model.selection().pickedInOrder();
    // Ids the index doesn't know are left out of the tests below, but the commands still receive
    // the full id list.
    QList<NoteMeta> notes;
    for (const QString& id : ids)
        if (const auto found = model.app().index().notes().constFind(id);
            found != model.app().index().notes().constEnd())
            notes << *found;
    // One live note is enough for the live menu, so a mix of live and deleted notes gets it. With
    // no note found, any_of is false and the deleted menu is returned.
    const bool anyLive
        = std::any_of(notes.begin(), notes.end(), [](const NoteMeta& n) { return !n.deleted; });
    if (!anyLive)
        return {row(QT_TRANSLATE_NOOP("Gallery", "Restore"), QStringLiteral("arrow.uturn.backward"),
                    [&model, ids] { model.commands().restoreMany(ids, false); }),
            MenuEntry::separator(),
            row(
                QT_TRANSLATE_NOOP("Gallery", "Delete Permanently…"), QStringLiteral("trash"),
                [&model, ids] { confirmPermanentDelete(model, ids); }, std::nullopt, true)};
    // Unpin is offered only when every note found is pinned. With two of three pinned, the row
    // reads Pin to Top and pinMany gets all three ids with true, which leaves no note toggled the
    // opposite way.
    const bool allPinned
        = std::all_of(notes.begin(), notes.end(), [](const NoteMeta& n) { return n.pinned; });
    return {allPinned ? row(QT_TRANSLATE_NOOP("Gallery", "Unpin"), QStringLiteral("pin.slash"),
                [&model, ids] { model.commands().pinMany(ids, false); })
                      : row(QT_TRANSLATE_NOOP("Gallery", "Pin to Top"), QStringLiteral("pin"),
                          [&model, ids] { model.commands().pinMany(ids, true); }),
        moveTo(model, std::nullopt, ids),
        row(QT_TRANSLATE_NOOP("Gallery", "Duplicate"), QStringLiteral("plus.square.on.square"),
            [&model, ids] { model.commands().duplicateMany(ids); }),
        MenuEntry::separator(),
        row(
            QT_TRANSLATE_NOOP("Gallery", "Delete"), QStringLiteral("trash"),
            [&model, ids] { model.commands().trashMany(ids); }, Command::deleteNote, true)};
}

void openInOwnWindow(WindowModel& model, const QString& id)
{
    for (RegisteredWindow* window : model.app().windowRegistry().windows())
        if (window->openID() == id) {
            if (window->hasWindow())
                window->bringForward();
            // A match ends the search even when hasWindow() is false, so no second window is
            // requested for the same note.
            return;
        }
    WindowSeed seed;
    seed.note = id;
    model.app().windowRegistry().openNewWindow(seed);
}

void confirmPermanentDelete(WindowModel& model, const QStringList& ids)
{
    // The count picks the wording and fills %Ln, which also selects the plural form of the
    // language. A single note gets its own sentence without a number.
    const int n = int(ids.size());
    const QString title = n == 1 ? GalleryText::tr("Delete this note permanently?")
                                 : GalleryText::tr("Delete %Ln note(s) permanently?", nullptr, n);
    model.confirm(title, GalleryText::tr("This can’t be undone."), GalleryText::tr("Delete"), true, true,
        [&model, ids] { model.commands().deletePermanently(ids); });
}

void confirmEmptyTrash(WindowModel& model)
{
    // This count serves the question alone: emptyTrash is given no ids, so the number isn't a
    // limit on what it acts on.
    const int count = int(model.list().trashNotes().size());
    model.confirm(GalleryText::tr("Delete all %Ln note(s) permanently?", nullptr, count),
        GalleryText::tr("This can’t be undone."), GalleryText::tr("Delete All"), true, true,
        [&model] { model.commands().emptyTrash(); });
}

} // namespace velto::GalleryMenus
