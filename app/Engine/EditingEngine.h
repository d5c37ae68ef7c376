#pragma once

#include "app/Engine/EditUndoManager.h"
#include "app/Engine/TextPosition.h"
#include "core/Codec.h"
#include "core/NoteTextStorage.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace velto {

// What typing asks of the spelling and substitution rules: curled quotes,
// dashes, code that stays as typed and corrections. Without one the engine
// types plainly.
class TypingAid {
public:
    virtual ~TypingAid() = default;
    virtual bool isSmartPunctuation() const = 0;
    // In a code block or inline code, where text stays as typed.
    virtual bool isCode(qsizetype index) const = 0;
    virtual bool isTypingCode() const = 0;
    // Where a dash two hyphens made stands.
    virtual bool isSmartDash(qsizetype at) const = 0;
    virtual void addSmartDash(qsizetype at) = 0;
    // A typed character as smart punctuation has it.
    virtual QString substituted(const QString& text) const = 0;
    // The text with each smart dash read back as its two hyphens.
    virtual QString typedText(TextRange range) const = 0;
    // The word that ends at `end`, just left by a typed mark.
    virtual void correctWordBefore(qsizetype end) = 0;
    // True when it took the last correction back.
    virtual bool revertCorrection() = 0;
    // After an undo of the step `serial` names.
    virtual void undone(std::optional<quint64> serial) = 0;
    // Typing left the caret here.
    virtual void typedAt(qsizetype caret) = 0;
    // The selection moved other than by typing.
    virtual void selectionMoved() = 0;
};

// The note being edited, without a widget: its text, the selection, undo
// with the grouping of one user action, and the typing, block and list
// rules. Every change of the text is made in an EditGroup, which keeps the
// text ending in a body paragraph. Views follow it through its signals.
class EditingEngine final : public QObject, private TextStorage::Client {
    Q_OBJECT

public:
    // A text to edit and the undo to record in: an open note's, which other
    // engines and the note's live session may share.
    struct Text {
        NoteTextStorage::Batches storage;
        std::shared_ptr<EditUndoManager> undo;
    };

    // Without a text: one is attached before anything else is asked.
    EditingEngine() = default;
    explicit EditingEngine(Text text);
    ~EditingEngine() override;

    // What the engine edits, to read and follow; it changes only in edit groups.
    const NoteTextStorage& textStorage() const { return *m_storage; }
    EditUndoManager& undoManager() { return *m_undo; }

    // MARK: The text

    // Edits that text and records in its undo from now on. The selection
    // goes to the start; textAttached tells the views.
    void attach(Text text);
    // Whatever keeps up with the text the engine edits: registered on it
    // after the engine, and moved with the engine to the next one.
    void addStorageClient(TextStorage::Client& client);
    void removeStorageClient(TextStorage::Client& client);

    bool isEditable() const { return m_editable; }
    void setEditable(bool editable) { m_editable = editable; }
    // Counts the edit groups that changed the text, and the undos and redos.
    quint64 editCount() const { return m_edits; }
    // The spelling and substitutions typing goes through; none types plainly.
    void setTypingAid(TypingAid* aid) { m_aid = aid; }
    // An address typed before a space, a tab or a line break becomes a link.
    bool automaticLinkDetection = true;
    // Asked at every selection change with the selection before and the one
    // proposed; answers the selection to make instead.
    std::function<TextRange(TextRange from, TextRange to)> willChangeSelection;

    // MARK: Selection

    TextRange selectedRange() const;
    TextPosition caretPosition() const { return m_active; }
    TextPosition anchorPosition() const { return m_anchor; }
    void setSelectedRange(TextRange range);
    void setCaret(TextPosition position, bool extend = false);
    // Both ends as given, as a drag by words or lines makes them.
    void select(TextPosition anchor, TextPosition active);
    // Both ends as given, heard by nobody: the next change settles them.
    void placeSelection(TextPosition anchor, TextPosition active);
    void selectAll();
    Attributes typingAttributes() const { return m_typingAttributes; }
    void setTypingAttributes(const Attributes& attributes) { m_typingAttributes = attributes; }

    // MARK: Boundaries and paragraphs

    qsizetype graphemeBoundary(qsizetype index, bool forward) const;
    qsizetype wordBoundary(qsizetype index, bool forward) const;
    bool isRightToLeft(qsizetype index) const;
    TextRange paragraphRange(qsizetype index) const;
    // The paragraph without the break that ends it: what a triple click
    // selects, so typing over it leaves the next block alone.
    TextRange paragraphText(qsizetype index) const;
    // The non-object paragraphs a range touches, in text order.
    QList<TextRange> paragraphRanges(TextRange range) const;
    BlockAttrs block(TextRange paragraph) const;
    // The paragraph's block when it is an object character and its newline.
    std::optional<BlockAttrs> objectKind(TextRange paragraph) const;
    // The object paragraph the selection starts on and does not run past.
    std::optional<TextRange> selectedObjectParagraph() const;
    // The object paragraph of that media file nearest to `near`.
    std::optional<TextRange> findObject(const QString& file, qsizetype near) const;
    // The address linked at a character, if any.
    std::optional<QString> link(qsizetype index) const;

    // MARK: Changing the text

    // One user action: what is changed while the outermost group is open
    // becomes one undo step, with the selection before and after, is
    // restyled in one batch and told to the views once, when it closes. A
    // group opened inside another joins it. While read-only a group is
    // refused and changes nothing.
    class EditGroup {
    public:
        // What the step is to whoever else hears of it (typed, pasted or
        // moved), unless an outer group said first; the name is the step's
        // unless an outer group gave one first.
        EditGroup(EditingEngine& engine, TextStorage::Change::Kind kind, const QString& actionName = {});
        ~EditGroup();
        EditGroup(const EditGroup&) = delete;
        EditGroup& operator=(const EditGroup&) = delete;

        bool accepted() const { return m_accepted; }
        explicit operator bool() const { return m_accepted; }
        // What is recorded takes in whole the object paragraphs the
        // replacement would break (see keepingObjectLines()).
        void replace(TextRange range, const AttributedString& text);
        // Attributes only; empty ranges are left out.
        void mutate(const QList<TextRange>& ranges, const std::function<void(NoteTextStorage::Batch&)>& body);
        // The selection the step leaves, made when the outermost group closes.
        void select(TextRange range);
        // Over any name given before.
        void setActionName(const QString& name);
        // The step turns out to be of another kind than it was opened as.
        void setKind(TextStorage::Change::Kind kind);

    private:
        EditingEngine& m_engine;
        bool m_accepted = false;
        bool m_outermost = false;
    };

    void mutateAttributes(const QList<TextRange>& ranges, const QString& actionName,
        const std::function<void(NoteTextStorage::Batch&)>& body);
    void replace(TextRange range, const AttributedString& text, TextRange selection);
    // Replaces the selection as typing does.
    void insertText(const QString& text);
    // A key's text: a space may first turn the line into a divider or a block.
    void insertTyped(const QString& text);
    // Moves text to a place outside it, as one step named "Move".
    void moveText(TextRange from, qsizetype to);
    // Typing through the gate; false when nothing changed.
    bool typed(TextRange range, const QString& text);
    // A replacement that runs text into an object paragraph, or takes only
    // part of one, turns it into text when the paragraph is styled, outside
    // the change itself: what is recorded of it takes in such a paragraph
    // whole, so undo brings the object back as it was.
    TextRange keepingObjectLines(TextRange range, QStringView replacement) const;
    // Sets the link on a range, or removes it without an address.
    void setLink(const std::optional<QString>& url, TextRange range);

    // MARK: Commands

    // Lists continue and end, headings end in body text, the start of a
    // styled paragraph turns back into body before anything is deleted.
    void insertNewline();
    void insertTab();
    void insertBacktab();
    void deleteBackward();
    void deleteForward();
    // Back to the start of the word, or on to its end, within the paragraph;
    // at its edge, as Backspace and Delete.
    void deleteWordBackward();
    void deleteWordForward();
    void undo();
    void redo();

    // MARK: Blocks and lists

    // Sets `kind` on the selected paragraphs, or body when all have it already.
    void toggleBlock(BlockKind kind);
    void setBlock(BlockKind kind);
    // +1 or -1 on the selected list paragraphs, kept within 0...3.
    void changeIndent(int delta);
    void toggleCheck(TextRange paragraph);
    // Ticks the check items at the caret or in the selection, or unticks
    // them when all are ticked already; one step of Undo.
    void toggleChecks();

    // MARK: Object paragraphs

    void removeObject(TextRange paragraph);
    // The caret into the text paragraph below, adding one where there is none.
    void moveCaretBelow(TextRange paragraph);
    // A body or title line of three or more -, * or _ becomes a divider.
    bool convertRuleLine();
    // Below the caret's paragraph, or in front of an empty body paragraph.
    void insertObjects(const QList<Paragraph>& objects);
    // Stores the alignment (none is centred) as one undoable step.
    void commitAlignment(std::optional<MediaAlign> align, TextRange paragraph);
    void commitWidth(double fraction, TextRange paragraph);
    // The formatting at the selection changed by a command outside the engine's own.
    void formatDidChange();
    // The typing face, chosen at a caret on an empty line, becomes that
    // line's as a step of its own: it stays there when the caret leaves and
    // comes back, until text is typed or another face is chosen.
    void stampTypingFace(const QString& actionName);

Q_SIGNALS:
    // The selection moved, other than by typing.
    void selectionChanged();
    // Typing left the caret after what it put in.
    void selectionTyped();
    // After every change through the gate, and every undo and redo.
    void textChanged();
    // The block or the formatting at the selection may have changed.
    void formatChanged();
    // A checkbox was ticked or cleared by the person.
    void checkToggled(TextRange paragraph, bool checked);
    // The range a command wants in view.
    void revealRequested(TextRange range);
    // The engine edits another text now: whatever laid out or checked the
    // last one starts again from this one.
    void textAttached();
    // Another engine on the same text, or a change from elsewhere, changed
    // it; told while the storage is still telling its clients.
    void changedElsewhere();

private:
    void editsProcessed(const TextStorage& storage) override;
    // Settles the selection the ends now give and tells the views.
    void settleSelection(bool keepTyping = false);
    bool standardDeleteBackward();
    bool standardDeleteForward();
    // The block that text from the start of its line to `end`, then a space,
    // turns the line into; none where it turns into nothing.
    std::optional<BlockAttrs> lineShortcut(qsizetype end) const;
    // After the space that asks for it.
    bool applyMarkdownShortcut();
    // A line of three or more hyphens, stars or underscores ending at the caret.
    bool isRuleLine(qsizetype caret) const;
    QString typedText(TextRange range) const;
    // What smart punctuation makes of typed text, as a step of its own after
    // the typing: the first undo takes back just it.
    bool substitute(TextRange range, const QString& text, const QString& actionName);
    // A hyphen typed after a dash two hyphens made.
    void takeBackDash(qsizetype at);
    // Puts text in as typing does; as typing, or as a step of its own.
    bool enter(TextRange range, const QString& text, bool typing, const QString& actionName = {});
    // Ends the text with a paragraph end, and with a text paragraph after the
    // last object, into the open group's step when it records.
    void keepTextEnd();
    // The empty paragraph at a location when it lacks the typing face.
    std::optional<TextRange> unstampedParagraph(qsizetype location) const;
    void writeTypingFace(NoteTextStorage::Batch& storage, TextRange paragraph) const;
    // Closes the outermost group: records, restyles, then tells the views.
    void endGroup();
    // Signals wait for the open group to close, when the views can lay out.
    enum class Pending { selectionChanged = 0x1, selectionTyped = 0x2, formatChanged = 0x4 };
    void announce(Pending signal);
    // What is recorded of a change to `range`: grown over the object
    // paragraphs it would break (see keepingObjectLines()).
    TextRange recordedRange(TextRange range) const;
    void replaySteps(bool undoing);
    struct DetectedLink {
        TextRange range;
        QString text;
        QString url;
    };
    // The address the caret ends, before a separator is typed after it.
    std::optional<DetectedLink> detectedLink() const;
    void linkDetected(const std::optional<DetectedLink>& found);
    NoteTextStorage::Batches m_storage;
    std::shared_ptr<EditUndoManager> m_undo;
    // The open batch of the outermost accepted group.
    std::unique_ptr<NoteTextStorage::Batch> m_batch;
    std::vector<TextStorage::Client*> m_storageClients;
    TypingAid* m_aid = nullptr;
    bool m_editable = true;
    TextPosition m_anchor;
    TextPosition m_active;
    // The selection the last change settled on, the "before" of the next one.
    TextRange m_settledSelection {0, 0};
    Attributes m_typingAttributes;

    // The outermost open edit group.
    struct Group {
        bool accepted = false;
        // Off while undo or redo replays a step.
        bool recording = false;
        bool changed = false;
        // The step's edits in the order made; the first one typed or not.
        std::vector<EditUndoManager::Edit> edits;
        bool typing = false;
        TextRange selectionBefore;
        QString actionName;
        std::optional<TextRange> selection;
        // The typing run ends once the step is recorded.
        bool breakCoalescing = false;
        int pending = 0;
    };
    std::optional<Group> m_group;
    bool m_replaying = false;
    bool m_typing = false;
    // The step that made the last smart dash.
    std::optional<quint64> m_dashStep;
    quint64 m_edits = 0;
};

} // namespace velto
