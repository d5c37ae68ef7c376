#pragma once

#include "core/Delta.h"
#include "core/Document.h"
#include "core/Styler.h"
#include "platform/TextStorage.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace velto {

// The text of one open note. Every batch is restyled where it changed, with
// the note's attachment folder and cells, and then told once to every
// client, with its range and its change (kind and maker); while it is told,
// the batch reads as a Delta and carries positions over it. Every change
// says what it is: an editor's is made in a Batch of its kind (typed, pasted,
// moved), another participant's through applyRemote, and the note's own
// (put in, taken in, restyled) through the calls that name them. Its
// owner alone holds it changeable: it hands an editor the right to batches
// (Batches), a live session the right to others' changes (RemoteChanges),
// and its clients follow it read-only.
class NoteTextStorage : public TextStorage {
public:
    NoteTextStorage() = default;
    explicit NoteTextStorage(const AttributedString& text) { replaceCharacters({0, 0}, text); }

    class Batch;

    // A note's text as its owner hands it to one that may change it only in
    // some ways, and read it: what it may change is the type's to say.
    template <typename Right> class Handle {
    public:
        Handle() = default;
        // Only the owner holds the text changeable, so only it makes one.
        Handle(std::shared_ptr<NoteTextStorage> text)
            : m_text(std::move(text))
        {
        }
        const NoteTextStorage& operator*() const { return *m_text; }
        const NoteTextStorage* operator->() const { return m_text.get(); }
        const NoteTextStorage* get() const { return m_text.get(); }
        std::shared_ptr<const NoteTextStorage> shared() const { return m_text; }
        explicit operator bool() const { return m_text != nullptr; }
        bool operator==(const Handle& other) const { return m_text == other.m_text; }

    protected:
        NoteTextStorage& text() const { return *m_text; }

    private:
        std::shared_ptr<NoteTextStorage> m_text;
    };

    // An editor's right: to open batches of the kinds it states (typed,
    // pasted, moved), nothing else.
    class Batches : public Handle<Batches> {
    public:
        using Handle::Handle;

    private:
        friend class Batch;
    };

    // A live session's right: to apply others' changes, nothing else.
    class RemoteChanges : public Handle<RemoteChanges> {
    public:
        using Handle::Handle;
        void applyRemote(const Delta& change, const QString& from = {}) const
        {
            text().applyRemote(change, from);
        }
        // The host's whole text in place of this one, from `from`.
        void takeRemote(const Delta& doc, const QString& from) const { text().takeRemote(doc, from); }
    };

    // One batch of an editor's change, of the kind it states: what is done
    // while the outermost one is open is restyled and told once, when it
    // closes. One opened inside another joins it as it is.
    class Batch {
    public:
        Batch(const Batches& text, Change::Kind kind, const void* editor)
            : Batch(text.text(), kind, editor)
        {
        }
        // By the text's owner, of any kind.
        Batch(NoteTextStorage& text, Change::Kind kind, const void* editor);
        Batch(NoteTextStorage& text, Change change);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

        const NoteTextStorage& text() const { return m_text; }

        void replace(TextRange range, const AttributedString& text) { m_text.replaceCharacters(range, text); }
        // What stood in `range` goes to `removed`.
        void replace(TextRange range, const AttributedString& text, AttributedString& removed)
        {
            m_text.replaceCharacters(range, text, removed);
        }
        // The same, and `text` is moved in.
        void replace(TextRange range, AttributedString&& text, AttributedString& removed)
        {
            m_text.replaceCharacters(range, std::move(text), removed);
        }
        // With the attributes of the text it follows.
        void replace(TextRange range, const QString& text) { m_text.replaceCharacters(range, text); }
        void setAttributes(TextRange range, const Attributes& attributes)
        {
            m_text.setAttributes(range, attributes);
        }
        void addAttribute(TextRange range, const QString& key, const QVariant& value)
        {
            m_text.addAttribute(range, key, value);
        }
        void addAttributes(TextRange range, const Attributes& attributes)
        {
            m_text.addAttributes(range, attributes);
        }
        void removeAttribute(TextRange range, const QString& key) { m_text.removeAttribute(range, key); }
        void apply(const Delta& change) { change.apply(m_text.edits()); }
        // The change turns out to be of another kind (a cut that is a move).
        void setKind(Change::Kind kind) { m_text.setChangeKind(kind); }

    private:
        NoteTextStorage& m_text;
    };

    // Another participant's change, as one batch of kind remote by `from`;
    // while it is told, delta() is the change itself.
    void applyRemote(const Delta& change, const QString& from = {});
    // Another participant's whole text (`doc`, a document's inserts) in
    // place of this one, as one batch of kind remote by `from`.
    void takeRemote(const Delta& doc, const QString& from);
    // Puts text already styled in its whole context in place of `range`, as
    // one batch of `kind`: only the paragraph where it meets the text here
    // is styled again, unless its look is `stale`.
    void putStyled(TextRange range, const AttributedString& styled, Change::Kind kind, bool stale = false);
    // Puts `text` in place of the whole text, as one batch of `change`.
    void replaceAll(const AttributedString& text, Change change);
    // Shows `doc`, changing only what differs from it, as one batch of kind
    // reloaded: whatever keeps a place in the text keeps it by the text
    // around it, and text that comes in at a place goes after it.
    void reload(const RichDocument& doc);
    // Styles the whole text again, as a batch of kind restyled.
    void restyle();
    // Styles the units of `range` again, as a batch of kind restyled.
    void restyle(TextRange range);

    const std::optional<QString>& attachmentDirectory() const { return m_attachmentDirectory; }
    const Styler::AttachmentFactory& attachmentCells() const { return m_attachmentCells; }
    // An editor's batch that changed more than `limit` units is styled at once only
    // `ends` units at its start and at its end (where the caret and the view
    // go); the rest is left to the owner, told as unstyled(). With no limit
    // (0) every batch is styled whole.
    void setStylingLimit(qsizetype limit, qsizetype ends)
    {
        m_stylingLimit = limit;
        m_styledEnds = ends;
    }
    // While a batch is told: what it changed that is not styled yet.
    TextRange unstyled() const { return m_unstyled; }

    // Where the note's pictures and files are, and what draws its objects:
    // the objects take them at once, as a restyle.
    void setAttachments(std::optional<QString> directory, Styler::AttachmentFactory cells);

    // While a batch is told: the batch as one change (a move as a remove and
    // an insert), made on the first ask.
    const Delta& delta() const;
    // While a batch is told: where a place in the text before it stands now.
    // With priority, text put in exactly there goes after it. A place in
    // text that was moved goes with it.
    qsizetype transformed(qsizetype position, bool priority) const;

protected:
    void processEditing() override;

    void recordEdit(EditedMask mask, TextRange replaced, qsizetype delta) override;

private:
    // The batch's text as pieces: kept from the text before it (with where
    // they were, and whether their attributes changed) or put in by it.
    struct Piece {
        qsizetype length = 0;
        // -1 for a piece put in.
        qsizetype from = -1;
        bool attributed = false;
    };
    // The batch as walks over the text before it, in order.
    struct Step {
        enum class Kind { keep, remove, insert } kind;
        qsizetype length = 0;
        bool attributed = false;
    };
    // Above this many edits a batch is taken as one replace of its range.
    static constexpr qsizetype maxPieces = 256;

    void splitAt(qsizetype position);
    std::vector<Step> steps() const;
    // What the batch changed, in the text now: each place put in or
    // restyled, and each place text went from.
    QList<TextRange> changedRanges() const;
    void clearBatch();
    // Styles the two ends of `span` and leaves its middle as unstyled().
    void styleEnds(TextRange span);

    std::optional<QString> m_attachmentDirectory;
    Styler::AttachmentFactory m_attachmentCells;
    std::vector<Piece> m_pieces;
    // A batch of one removal and one insertion of as many units: a move,
    // when its kind says so.
    struct Move {
        qsizetype from = 0;
        qsizetype length = 0;
        qsizetype to = -1;
    };
    std::optional<Move> m_move;
    qsizetype m_stylingLimit = 0;
    qsizetype m_styledEnds = 0;
    TextRange m_unstyled = TextRange::none();
    int m_characterEdits = 0;
    qsizetype m_lengthBefore = 0;
    bool m_tracking = false;
    bool m_styled = false;
    const Delta* m_remote = nullptr;
    mutable std::optional<Delta> m_delta;
    mutable std::optional<std::vector<Step>> m_steps;
};

} // namespace velto
