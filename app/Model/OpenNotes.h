#pragma once

#include "app/Model/OpenNote.h"

#include <QString>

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

private:
    struct Held {
        std::unique_ptr<OpenNote> note;
        int holds = 0;
    };

    Application& m_app;
    std::map<QString, Held> m_notes;
};

} // namespace velto
