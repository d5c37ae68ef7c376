#pragma once

#include "app/Engine/EditUndoManager.h"
#include "app/Model/NotePause.h"
#include "core/Delta.h"
#include "core/Document.h"
#include "core/NoteTextStorage.h"
#include "platform/AttributedString.h"
#include "platform/Lifetime.h"
#include "platform/Scheduler.h"

#include <QObject>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velto {

// Whatever shows or carries an open note's text: a window's editor, the
// note's live session.
class OpenNoteClient {
public:
    virtual ~OpenNoteClient() = default;
    // Another client changed the text; `from` is the participant who made the
    // change, empty for this device.
    virtual void textChanged(const Delta& change, const QString& from) = 0;
    // A client that shows the text (an editor): the note's changes are
    // written at the pause typing in a window has.
    virtual bool showsText() const { return false; }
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
};

// One open note: its text and undo, its version, the clients that show or
// carry it (each window's editor, its live session), its one timer and its
// one write to the store: the note makes the document from its own text
// and writes it over its base. Main thread only.
class OpenNote final : public QObject {
    Q_OBJECT

public:
    // The text is written this long after the last change when no client
    // shows it.
    static constexpr double saveDelay = 0.8;
    // Up to this many characters the document is made at once on the main
    // thread; a longer text is copied and made into one on a worker, so a
    // pause in typing never stalls a frame.
    static constexpr qsizetype inlineLimit = 20'000;

    // Where the note's document goes, with the base it was edited from.
    using Writer
        = std::function<void(const QString& id, const RichDocument& doc, std::optional<RichDocument> base)>;

    // A note without a writer (a guest's) is never written.
    OpenNote(Scheduler& scheduler, QString id, Writer write);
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
        // A long note being put in slice by slice by one editor.
        arriving,
        in
    };
    TextState textState() const { return m_textState; }
    void setTextState(TextState state) { m_textState = state; }
    // While a long note is put in: what puts the rest in at once, for a
    // write or another window that needs the whole text. None when it is in.
    void puttingIn(std::function<void()> finish) { m_finishPuttingIn = std::move(finish); }
    void finishPuttingIn();
    // A live session's text goes on as this note's, when the note has none
    // yet; without an undo, with an empty one.
    void adoptText(std::shared_ptr<NoteTextStorage> storage, std::shared_ptr<EditUndoManager> undo = nullptr);
    // Puts `text` in as the note's, when the note has none yet.
    void putText(const AttributedString& text);
    // The note goes on under another id: this one's text, undo, base and
    // unsaved changes are `from`'s, which keeps none unsaved.
    void takeOver(OpenNote& from);

    // A client's change, already in its own text: every other client hears
    // it, and the change is written at the end of the pause.
    void change(const Delta& delta, const QString& from, OpenNoteClient& by);
    // An editor changed the text: the note's pause starts again, and at its
    // end the text is written.
    void edited();
    // What this device last read of the stored note or wrote to it; none
    // while a long note is still being read.
    void setBase(std::optional<RichDocument> base) { m_base = std::move(base); }
    const std::optional<RichDocument>& base() const { return m_base; }
    // The text shows `doc` as stored (loaded, or taken in again): while the
    // text's revision holds, a stored version is told from it by its digest
    // alone, and the next write shares the paragraphs still unchanged.
    void shownAs(const RichDocument& doc, size_t digest);
    bool shows(size_t digest) const;
    // The text was styled again: styling is no part of the document, so
    // what it showed at `before`, it still shows.
    void restyled(quint64 before);
    // Writes the text now when it holds changes not written yet, a document
    // still being made on the worker included; a write made earlier never
    // lands after it.
    void saveNow();
    // The changes not written yet, as a document, without writing them: the
    // note is gone from the store and they are kept elsewhere.
    std::optional<RichDocument> takeUnsaved();
    // Changes no write has taken yet, a document still being made included.
    bool unsaved() const { return m_dirty || m_pendingSave; }
    bool pausing() const { return m_pause.pending(); }
    // Waits up to the time-out for documents being made; they still land
    // through the scheduler. False when time ran out.
    bool waitForWorker(int timeoutMs) { return m_worker.waitForDone(timeoutMs); }

private:
    struct Saved;
    struct PendingSave;
    struct Shown {
        quint64 revision = 0;
        size_t digest = 0;
        RichDocument document;
    };

    bool anyShows() const;
    void resetText();
    bool attached(const OpenNoteClient* client) const;
    void paused();
    void saveLater();
    void deliverSave(quint64 sequence);
    // The document being made on the worker, waited for.
    RichDocument takePending();
    void write(const RichDocument& doc);
    // The text as a document now, sharing unchanged paragraphs with the one shown.
    RichDocument document();

    Scheduler& m_scheduler;
    QString m_id;
    Writer m_write;
    quint64 m_version = 0;
    std::optional<RichDocument> m_base;
    std::vector<OpenNoteClient*> m_clients;
    std::shared_ptr<NoteTextStorage> m_storage;
    std::shared_ptr<EditUndoManager> m_undo;
    TextState m_textState = TextState::empty;
    std::function<void()> m_finishPuttingIn;
    NotePause m_pause;
    // The text holds changes not handed to a write.
    bool m_dirty = false;
    std::optional<Shown> m_shown;
    // The newest document being made on the worker: only it may be written,
    // so an older document never lands after a newer one.
    std::unique_ptr<PendingSave> m_pendingSave;
    quint64 m_saveSequence = 0;
    Lifetime m_lifetime;
    // One thread, so documents are made in the order they were asked for;
    // going with the note, it waits for them, so none outlives it.
    QThreadPool m_worker;
};

} // namespace velto
