#pragma once

#include "app/Model/OpenNote.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>

namespace velto {

class Application;

// The notes open on this device, by id or "live:" key, so that whatever
// shows or carries a note finds its one OpenNote here, with its text in:
// a window's editor showing it, its live session. They only attach to it.
// Main thread only.
class OpenNotes {
public:
    explicit OpenNotes(Application& app);
    ~OpenNotes();

    // A stored note whose body is longer is read and put in from the note's
    // worker, a slice at a time, rather than on the main thread.
    static constexpr qint64 readAsideBytes = 256 * 1024;

    // The note, opened by the first hold; it closes when the last is let go.
    // Its text is not put in.
    OpenNote& hold(const QString& id, bool stored);
    // The same, with a stored note's text put in from the store when it is
    // not in yet (a long one from the note's worker; textIn() tells when).
    OpenNote& open(const QString& id, bool stored);
    // Puts a stored note's text in from the store, when it has none yet.
    void putIn(OpenNote& note);
    void release(const QString& id);
    OpenNote* find(const QString& id) const;
    // The note is long: opened again, it is read aside at once, as asking
    // the store first would wait behind its queue, which may be writing it.
    // `handed`, the document just given to the store for it, is what its
    // next opening puts in, rather than a second copy read back from what
    // is stored.
    void readAside(const QString& id, std::optional<RichDocument> handed = std::nullopt);

    // Versions of these notes were stored or merged on the store's queue:
    // each open one writes what it holds unsaved first, which the store
    // merges, and then takes in what is stored, whoever shows it.
    void takeInStored(const QStringList& ids);
    // Every open note writes what it holds unsaved now.
    void saveAll();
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
    QSet<QString> m_long;
    QHash<QString, RichDocument> m_handed;
    Styler::AttachmentFactory m_cells;
};

} // namespace velto
