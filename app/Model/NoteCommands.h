#pragma once

#include "app/Model/LibraryActions.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <optional>

namespace velto {

class Application;
class NoteList;
class NoteSelection;
class WindowModel;
struct Toast;

// The note and folder commands as one window gives them: the library's
// actions on the notes, with what the window shows of them (the selection
// moving on, the toast and its Undo). Main thread only.
class NoteCommands {
    Q_DECLARE_TR_FUNCTIONS(velto::WindowModel)

public:
    NoteCommands(Application& app, WindowModel& window, NoteList& list, NoteSelection& selection);

    // The commands take their notes by value: the selection or list a caller
    // read them from moves while they run, and their Undo must act on the same notes.
    void togglePin(QString id);
    void move(QString id, std::optional<QString> folder);
    void trash(QString id);
    void restore(QString id, bool select);
    // What to select once the note (and the excluded ones) leave the list.
    std::optional<QString> neighbor(const QString& id, const QStringList& excluding) const;
    // What to select once the notes leave, when the selected one is among them.
    std::optional<QString> selectionAfter(const QStringList& ids) const;

    // Several notes at once; guest notes and notes in Recently Deleted are
    // left out of all but restoring and deleting for good.
    void trashMany(const QStringList& ids);
    void pinMany(const QStringList& ids, bool pinned);
    void moveMany(const QStringList& ids, const std::optional<QString>& folder);
    void duplicateMany(const QStringList& ids);
    void duplicate(const QString& id, bool quiet);
    // The Delete command: the picked notes, else the selected one.
    void trashSelected();
    // Only notes in Recently Deleted go; no undo.
    void deletePermanently(const QStringList& ids);
    void emptyTrash();
    void restoreMany(const QStringList& ids, bool quiet);
    // Moves the folder's notes to Recently Deleted; undone from the toast.
    void deleteFolder(QString id);
    // Takes one import back: notes unchanged since are deleted, notes edited
    // since go to Recently Deleted.
    void undoImport(const QStringList& ids);

    // Undo where no control takes the keys, in the gallery: runs the shown
    // toast's Undo or, once it is gone, brings back the notes last moved to
    // Recently Deleted that are still there; false when there is none.
    bool undoFromKeys();
    // A toast with an Undo of its own took the place of the last one.
    void undoReplaced() { m_lastTrashed.clear(); }

private:
    const QHash<QString, NoteMeta>& notes() const;
    QStringList editable(const QStringList& ids) const;
    // The first note the list shows, when the selected one left it.
    void selectVisible();

    Application& m_app;
    LibraryActions& m_actions;
    WindowModel& m_window;
    NoteList& m_list;
    NoteSelection& m_selection;
    // The notes the last command that can be taken back moved to Recently
    // Deleted: Undo still brings them back after its toast has gone.
    QStringList m_lastTrashed;
};

} // namespace velto
