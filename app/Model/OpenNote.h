#pragma once

#include "core/Delta.h"
#include "platform/AttributedString.h"
#include "platform/Scheduler.h"

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

namespace velto {

class Application;

// Whatever shows or carries an open note's text: a window's editor, the
// note's live session.
class OpenNoteClient {
public:
    virtual ~OpenNoteClient() = default;
    // Another client changed the text; `from` is the participant who made the
    // change, empty for this device.
    virtual void textChanged(const Delta& change, const QString& from) = 0;
    // A client that holds the text (an editor showing it) saves it after a
    // pause of its own: the note then runs no timer, so one runs per note.
    virtual bool holdsText() const { return false; }
    // Hands the client's unsaved text to the note's save now.
    virtual void flush() { }
};

// One open note: its text and version, the clients that show or carry it,
// and its one save path to the store. The text is the live session's, kept
// once. Main thread only.
class OpenNote final : public QObject {
    Q_OBJECT

public:
    // The text of a stored note is written this long after the last change
    // that no client holding the text will save.
    static constexpr double saveDelay = 0.8;

    // `stored` notes are written to the store; a guest note is not.
    OpenNote(Application& core, QString id, bool stored, std::function<AttributedString()> text);
    ~OpenNote() override;

    const QString& id() const { return m_id; }
    AttributedString text() const { return m_text(); }
    // Counts the changes since the note was opened.
    quint64 version() const { return m_version; }

    void attach(OpenNoteClient& client);
    void detach(OpenNoteClient& client);

    // A client's change, already in its own text: every other client hears it.
    void change(const Delta& delta, const QString& from, OpenNoteClient& by);
    // Writes the text now when a change is not stored yet; a client holding
    // the text hands its unsaved edits over first.
    void saveNow();
    bool savePending() const { return m_unsaved; }

private:
    OpenNoteClient* holder() const;
    void saved(const QString& id);

    Application& m_core;
    QString m_id;
    bool m_stored;
    std::function<AttributedString()> m_text;
    quint64 m_version = 0;
    std::vector<OpenNoteClient*> m_clients;
    Scheduler::Handle m_save;
    // A change no client holding the text will save.
    bool m_unsaved = false;
};

} // namespace velto
