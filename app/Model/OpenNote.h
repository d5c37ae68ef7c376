#pragma once

#include "app/Engine/EditUndoManager.h"
#include "app/Model/NotePause.h"
#include "core/Delta.h"
#include "core/Document.h"
#include "core/NoteTextStorage.h"
#include "platform/AttributedString.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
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
    // A client that shows the text (an editor) keeps its own edits until it
    // hands them to the note's write.
    virtual bool holdsText() const { return false; }
    // A client that edits or carries the note's own text
    // (OpenNote::textStorage) rather than a copy: a change already in that
    // text is not applied again, only followed.
    virtual bool sharesText() const { return false; }
    // A change to the note's text this client shares, made by another
    // client or applied for all by the first that shares it.
    virtual void textFollowed(const Delta& change, const QString& from)
    {
        Q_UNUSED(change);
        Q_UNUSED(from);
    }
    // Hands the client's unsaved edits to the note's write once the note's
    // pause is over; a long text may be made into a document on a worker first.
    virtual void save() { flush(); }
    // Hands the client's unsaved edits to the note's write now.
    virtual void flush() { }
};

// One open note: its text and undo, its version, the clients that show or
// carry it (each window's editor, its live session), its one timer and its
// one write to the store. Main thread only.
class OpenNote final : public QObject {
    Q_OBJECT

public:
    // The live text is written this long after the last change when no
    // client shows it.
    static constexpr double saveDelay = 0.8;

    // `stored` notes are written to the store; a guest note is not.
    OpenNote(Application& app, QString id, bool stored);
    ~OpenNote() override;

    const QString& id() const { return m_id; }
    // Counts the changes since the note was opened.
    quint64 version() const { return m_version; }

    void attach(OpenNoteClient& client);
    void detach(OpenNoteClient& client);

    // The note's text and undo, which every window's editor showing the
    // note edits and its live session carries. Empty until the first of
    // them puts the note in; made anew once the last lets go, as no one
    // keeps it up to date then.
    const std::shared_ptr<NoteTextStorage>& textStorage() const { return m_storage; }
    const std::shared_ptr<EditUndoManager>& undo() const { return m_undo; }
    enum class TextState {
        empty,
        // A long note being put in slice by slice: another editor reads
        // its own copy meanwhile.
        arriving,
        in
    };
    TextState textState() const { return m_textState; }
    void setTextState(TextState state) { m_textState = state; }
    // An editor's or a live session's text goes on as this note's, when the
    // note has none yet; without an undo, with an empty one.
    void adoptText(std::shared_ptr<NoteTextStorage> storage, std::shared_ptr<EditUndoManager> undo = nullptr);
    // Puts `text` in as the note's, when the note has none yet.
    void putText(const AttributedString& text);

    // A client's change, already in its own text: every other client hears
    // it, and those holding the text save it with their own edits.
    void change(const Delta& delta, const QString& from, OpenNoteClient& by);
    // A client holding the text has edits it will save: the note's pause
    // starts again, and at its end the client is asked to save them.
    void edited(OpenNoteClient& by);
    // What this device last read of the stored note or wrote to it; none
    // while a long note is still being read.
    void setBase(std::optional<RichDocument> base) { m_base = std::move(base); }
    const std::optional<RichDocument>& base() const { return m_base; }
    // The note's one way to the store: merged over the base, so a version
    // another program stored meanwhile is kept; `doc` is the base after.
    void write(const RichDocument& doc);
    // Writes the text now when a change is not stored yet; a client holding
    // the text hands its unsaved edits over first.
    void saveNow();
    bool savePending() const { return m_unsaved; }
    bool pausing() const { return m_pause.pending(); }

private:
    OpenNoteClient* holder() const;
    void resetText();
    bool attached(const OpenNoteClient* client) const;
    void paused();
    void saved(const QString& id);

    Application& m_app;
    QString m_id;
    bool m_stored;
    quint64 m_version = 0;
    std::optional<RichDocument> m_base;
    std::vector<OpenNoteClient*> m_clients;
    std::shared_ptr<NoteTextStorage> m_storage;
    std::shared_ptr<EditUndoManager> m_undo;
    TextState m_textState = TextState::empty;
    // Clients whose edits wait for the pause.
    std::vector<OpenNoteClient*> m_edited;
    NotePause m_pause;
    // A live change no client holding the text will save.
    bool m_unsaved = false;
};

} // namespace velto
