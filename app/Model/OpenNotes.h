#pragma once

#include "app/Model/OpenNote.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>

namespace velto {

class Application;

// The notes open on this device, by id or "live:" key, so that whatever
// shows or carries a note finds its one OpenNote here. Main thread only.
class OpenNotes {
public:
    explicit OpenNotes(Application& core);
    ~OpenNotes();

    // The note, made when it is not open yet.
    OpenNote& open(const QString& id, bool stored, std::function<AttributedString()> text);
    void close(const QString& id);
    OpenNote* find(const QString& id) const;

private:
    Application& m_core;
    std::map<QString, std::unique_ptr<OpenNote>> m_notes;
};

} // namespace velto
