#pragma once

#include "app/Model/OpenNote.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>

namespace velto {

class Application;

// The notes open on this device, by id or "live:" key, so that whatever
// shows or carries a note finds its one OpenNote here: a window's editor
// showing it, its live session. Main thread only.
class OpenNotes {
public:
    explicit OpenNotes(Application& app);
    ~OpenNotes();

    // The note, opened by the first hold; it closes when the last is let go.
    OpenNote& hold(const QString& id, bool stored);
    void release(const QString& id);
    OpenNote* find(const QString& id) const;

    // Versions of these notes were stored or merged on the store's queue:
    // each open one writes what it holds unsaved first, which the store
    // merges, and then takes in what is stored, whoever shows it.
    void takeInStored(const QStringList& ids);
    // The look changed: every open note is styled again, shown or not.
    void restyle();
    // What draws every note's objects.
    void setObjectCells(Styler::AttachmentFactory cells);
    // Where a guest's note is "written": its card, which follows its text.
    OpenNote::Writer guestWriter;

private:
    struct Held {
        std::unique_ptr<OpenNote> note;
        int holds = 0;
    };

    Application& m_app;
    std::map<QString, Held> m_notes;
    Styler::AttachmentFactory m_cells;
};

} // namespace velto
