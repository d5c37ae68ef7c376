#pragma once

#include "app/Model/DialogRequest.h"
#include "app/Model/Toast.h"
#include "app/Model/WindowEditor.h"
#include "app/Model/WindowSeed.h"
#include "core/Store.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

namespace velto {

// What the application object needs of a note window's model. Models are
// held weakly: one that is destroyed simply drops out of the registry.
class RegisteredWindow : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual const WindowSeed& seed() const = 0;
    virtual WindowEditor& editor() = 0;
    // The window is attached, and whether it is the active window, or shown
    // and not minimised.
    virtual bool hasWindow() const = 0;
    virtual bool isKeyWindow() const = 0;
    virtual bool isWindowVisible() const = 0;
    // Restores a minimised window, activates it and raises it.
    virtual void bringForward() = 0;
    // Takes the window off the screen at once.
    virtual void hideWindow() = 0;
    // The id of the note open in the editor.
    virtual std::optional<QString> openID() const = 0;
    // The folder the window's list shows; none for all notes or live notes.
    virtual std::optional<QString> folderScope() const = 0;
    // Selects the note and opens it in the editor.
    virtual void open(const QString& id) = 0;
    // Rebuilds the window's lists from the application object's index.
    virtual void rebuildLocal() = 0;
    // A note's text was saved; the lists catch up.
    virtual void noteSaved(const QString& id)
    {
        Q_UNUSED(id);
        rebuildLocal();
    }
    // Reacts to notes changed in the library folder by others.
    virtual void libraryChanged(const SyncResult& result) = 0;
    // The note open here goes on under another id, its text as it is.
    virtual void followNote(const QString& from, const QString& to)
    {
        Q_UNUSED(from);
        Q_UNUSED(to);
    }
    virtual void showToast(const Toast& toast) = 0;
    // Shows the confirmation in the window.
    virtual void ask(const DialogRequest& request) = 0;
    // Makes notes of the files, in this window.
    virtual void importFiles(const QList<QUrl>& urls) = 0;
    // The notes left the library, to Recently Deleted or for good: the one
    // shown here among them closes.
    virtual void closeNotes(const QStringList& ids) { Q_UNUSED(ids); }
};

} // namespace velto
