#pragma once

#include "app/Engine/EditUndoManager.h"
#include "app/Engine/EditingEngine.h"
#include "app/Model/NotePause.h"
#include "core/Delta.h"
#include "core/Document.h"
#include "core/NoteTextStorage.h"
#include "core/Styler.h"
#include "core/Theme.h"
#include "platform/AttributedString.h"
#include "platform/Lifetime.h"
#include "platform/Scheduler.h"

#include <QObject>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <vector>

namespace velto {

// One open note, the one document of its text: it makes the note's
// NoteTextStorage and undo, puts the text in (a long note from a worker, a
// slice at a time), takes in a stored or merged version, restyles it when
// the look or the object cells change, and is the only one to change it
// besides an editor's edit group and the live session's remote changes.
// Whoever shows or carries the text (each window's editor, the note's live
// session, the layout, spelling and find) follows it read-only and hears
// each change once. The note hears them too: each edit, from whichever
// client, starts its one pause, and at its end the note writes the
// document it makes from its own text over its base. Main thread only.
class OpenNote final : public QObject, private TextStorage::Client {
    Q_OBJECT

public:
    // Up to this many characters the document is made at once on the main
    // thread; a longer text is copied and made into one on a worker, so a
    // pause in typing never stalls a frame.
    static constexpr qsizetype inlineLimit = 20'000;
    // A note put in from a worker goes in a slice of about this many units
    // (whole paragraphs) each turn of the event loop, the first at once.
    static constexpr qsizetype loadSlice = 32'768;

    // Where the note's document goes, with the base it was edited from;
    // false when it was refused, and the text stays unsaved.
    using Writer
        = std::function<bool(const QString& id, const RichDocument& doc, std::optional<RichDocument> base)>;

    // A note without a writer is never written: a guest's before its card
    // follows it, or a window's scratch text while it shows no note.
    OpenNote(Scheduler& scheduler, QString id, Writer write);
    ~OpenNote() override;

    const QString& id() const { return m_id; }
    // Counts the changes since the note was opened.
    quint64 version() const { return m_version; }

    // The note's text, to read and follow: every window showing the note
    // and its live session register on it. Empty until it is put in.
    const NoteTextStorage& text() const { return *m_storage; }
    // What an editor edits: the right to change the note's text in batches
    // of the kinds an editor makes, and the undo it records in.
    EditingEngine::Text editing() const { return {m_storage, m_undo}; }
    // The engine edits the note's text, in edit groups, and records its undo.
    void edit(EditingEngine& engine);
    // The text a live session carries, with the right to apply others'
    // changes to it and no other.
    NoteTextStorage::RemoteChanges sessionText() const { return m_storage; }

    enum class TextState {
        empty,
        // A long note being put in slice by slice.
        arriving,
        in
    };
    TextState textState() const { return m_textState; }
    // While it arrives: how much of it is in.
    qsizetype arrived() const;

    // MARK: The text, changed by the note alone

    // Puts `doc` in as the note's text when it has none yet, styled and
    // without undo.
    void load(const RichDocument& doc);
    // The same for a document too long to read and style on the main
    // thread: `read` runs on the note's worker, the text goes in a slice a
    // turn, editable from the first on; nothing is written before the last
    // is in. Once in, what was read is the base of the next write.
    void loadAside(std::function<RichDocument()> read);
    // Puts the rest in at once, as a write or a sharing needs the whole text.
    void finishLoading();
    // A version stored or merged elsewhere, whether or not a window shows
    // the note: when the text holds nothing unsaved, only what differs is
    // changed, so carets and selections stay by the text around them, and
    // Undo starts afresh. True when the text shows `doc` afterwards.
    bool takeIn(const RichDocument& doc);
    // The look (theme, text size, font) changed: the text is styled again,
    // once for each look. A long text is styled `first` (what is in view) at
    // once, then the rest a slice a turn of the event loop, from its start.
    void restyle(TextRange first = TextRange::none());
    // A long text is restyled this many units a turn.
    static constexpr qsizetype restyleSlice = 65'536;
    // And at most this many paragraphs a turn.
    static constexpr qsizetype restyleParagraphs = 4096;
    // An edit that changes more than a slice (a paste, an undo) is styled
    // this many units at each end at once, the rest a slice a turn.
    static constexpr qsizetype editStyledEnds = 8'192;
    // A restyle of a long text is still going on.
    bool restyling() const { return m_restyleAt >= 0; }
    // Where the note's pictures and files are and what draws its objects;
    // only what the note lacks is taken.
    void showWith(const std::optional<QString>& directory, const Styler::AttachmentFactory& cells);
    // The note goes on under another id: this one's text, undo, base and
    // unsaved changes are `from`'s, which keeps none unsaved.
    void takeOver(OpenNote& from);

    // MARK: Writing

    // What this device last read of the stored note or wrote to it; none
    // while a long note is still being read.
    void setBase(std::optional<RichDocument> base) { m_base = std::move(base); }
    const std::optional<RichDocument>& base() const { return m_base; }
    // The text shows `doc` as stored (loaded, or taken in again): while the
    // text's revision holds, a stored version is told from it by its digest
    // alone, and the next write shares the paragraphs still unchanged.
    void shownAs(const RichDocument& doc, size_t digest);
    bool shows(size_t digest) const;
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
    // Waits up to the time-out for the worker (a text being read, documents
    // being made); their results still land through the scheduler. False
    // when time ran out.
    bool waitForWorker(int timeoutMs) { return m_worker.waitForDone(timeoutMs); }

Q_SIGNALS:
    // The whole text is in: at once for a note loaded whole, after the last
    // slice for one put in from the worker.
    void textIn();
    // Another slice of an arriving note is in, up to `end`.
    void sliceIn(qsizetype end);

private:
    struct Saved;
    struct PendingSave;
    struct Prepared;
    struct Arriving;
    struct Shown {
        quint64 revision = 0;
        size_t digest = 0;
        RichDocument document;
    };

    void editsProcessed(const TextStorage& storage) override;
    void makeText();
    void putIn(const AttributedString& text);
    void arrive(quint64 generation);
    void takeSlice(quint64 generation);
    void arrivedWhole();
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
    std::shared_ptr<NoteTextStorage> m_storage;
    std::shared_ptr<EditUndoManager> m_undo;
    TextState m_textState = TextState::empty;
    std::unique_ptr<Arriving> m_arriving;
    quint64 m_loadGeneration = 0;
    NotePause m_pause;
    // The text holds changes not handed to a write.
    bool m_dirty = false;
    std::optional<Shown> m_shown;
    // The look the text was last styled in.
    std::optional<Theme::Look> m_look;
    // Where the restyle under way goes on and where it ends, kept in step
    // with edits; -1 when none is.
    qsizetype m_restyleAt = -1;
    qsizetype m_restyleEnd = 0;
    quint64 m_restyleGeneration = 0;
    void restyleOn(quint64 generation);
    // Keeps the restyle under way in step with an edit, and takes on what
    // the edit left unstyled.
    void followEdit(const TextStorage& storage);
    // Styles what is left of a restyle under way, at once.
    void restyleRest();
    // Runs a restyle: the text still shows what it showed.
    template <typename Restyle> void restyled(Restyle restyle);
    // The newest document being made on the worker: only it may be written,
    // so an older document never lands after a newer one.
    std::unique_ptr<PendingSave> m_pendingSave;
    quint64 m_saveSequence = 0;
    Lifetime m_lifetime;
    // One thread, so work is done in the order it was asked for; going
    // with the note, it waits for it, so none outlives it.
    QThreadPool m_worker;
};

} // namespace velto
