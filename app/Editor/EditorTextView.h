#pragma once

#include "app/Editor/AttachmentInserter.h"
#include "app/Editor/EditUndoManager.h"
#include "app/Editor/EditorAccessible.h"
#include "app/Editor/EditorKeys.h"
#include "app/Editor/FloatingBarPresenter.h"
#include "app/Editor/FormatState.h"
#include "app/Editor/LinkEditor.h"
#include "app/Editor/LinkFieldPresenter.h"
#include "app/Editor/LinkRules.h"
#include "app/Editor/NoteClipboard.h"
#include "app/Editor/NoteFinder.h"
#include "app/Editor/NoteLayoutManager.h"
#include "app/Editor/NoteSpelling.h"
#include "app/Editor/ObjectChrome.h"
#include "app/Editor/RemoteCaretLayer.h"
#include "app/Editor/TextFormatter.h"
#include "app/Kit/VeltoMenu.h"
#include "core/Attachments.h"
#include "core/Codec.h"
#include "core/NoteTextStorage.h"
#include "platform/Scheduler.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QHash>
#include <QMimeData>
#include <QPointer>
#include <QSet>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace velto {

class FindBar;
class FloatingFormatBar;
class FormatModel;

// The view one note is edited in: a column of at most 700 wide over the
// note layout, our own caret and selection, keys, mouse, input methods and
// undo. Every change of the text goes through shouldChangeText() and ends
// with didChangeText(), which keeps the text ending in a body paragraph.

class EditorTextView : public QAbstractScrollArea, private TextStorage::Client {
    Q_DECLARE_TR_FUNCTIONS(velto::EditorTextView)

public:
    static constexpr qreal columnWidth = 700;
    static constexpr qreal minimumInset = 36;
    static constexpr qreal verticalInset = 30;

    // Builds the text system and a configured view; the only way the editor is made.
    static std::unique_ptr<EditorTextView> make(Scheduler& scheduler, QWidget* parent = nullptr);
    ~EditorTextView() override;

    // The horizontal inset of the text column in a view of this width.
    static qreal horizontalInset(qreal width);

    NoteTextStorage& textStorage() { return *m_storage; }
    NoteLayoutManager& layoutManager() { return *m_layout; }
    EditUndoManager& undoManager() { return m_undo; }

    bool isEditable() const { return m_editable; }
    // Counts the changes made through didChangeText().
    quint64 editCount() const { return m_edits; }
    void setEditable(bool editable);
    QPointF textContainerInset() const { return m_inset; }
    // Where the text container's origin stands in the viewport, scrolled.
    QPointF containerOrigin() const;
    // Lays out the paragraphs in view, as painting would, so that what is
    // placed over the text stands where the text will be drawn.
    void layOutView();
    void updateScrollRange();
    // The mouse is down selecting text.
    bool isDraggingSelection() const { return m_dragging; }

    // MARK: Selection

    TextRange selectedRange() const;
    TextPosition caretPosition() const { return m_active; }
    void setSelectedRange(TextRange range);
    void setCaret(TextPosition position, bool extend = false);
    enum class Unit { grapheme, word, line, paragraph, document };
    // By a unit in text order; a selection collapses to its edge first for a grapheme.
    void moveCaret(Unit unit, bool forward, bool extend);
    // One grapheme left or right on the screen within a line.
    void moveCaretVisually(bool right, bool extend);
    bool isRightToLeft(qsizetype index) const;
    Attributes typingAttributes() const { return m_typingAttributes; }
    void setTypingAttributes(const Attributes& attributes) { m_typingAttributes = attributes; }
    void scrollRangeToVisible(TextRange range);

    // MARK: Paragraphs

    TextRange paragraphRange(qsizetype index) const;
    // The paragraph without the break that ends it: what a triple click
    // selects, so typing over it leaves the next block alone.
    TextRange paragraphText(qsizetype index) const;
    // The non-object paragraphs a range touches, in text order.
    QList<TextRange> paragraphRanges(TextRange range) const;
    BlockAttrs block(TextRange paragraph) const;

    // MARK: Objects in the note

    AttachmentInserter& attachments() { return m_attachments; }
    // The controller, the chrome and the menus reach the inserter through these.
    const std::shared_ptr<AttachmentFiles>& attachmentFiles() const { return m_attachments.files(); }
    void setAttachmentFiles(std::shared_ptr<AttachmentFiles> files)
    {
        m_attachments.setFiles(std::move(files));
    }
    quint64 attachmentGeneration() const { return m_attachments.generation(); }
    // The object paragraph drawn under a viewport point, with 4 of slack.
    std::optional<TextRange> objectParagraph(QPointF point);
    // Where an object paragraph's box is drawn, in viewport coordinates.
    std::optional<QRectF> objectRect(TextRange paragraph);
    // Below the caret's paragraph, or in front of an empty body paragraph.
    void insertObjects(const QList<Paragraph>& objects);
    void insertAttachments(const QStringList& paths) { m_attachments.insert(paths); }
    void insertImage(const QByteArray& data, const QString& name) { m_attachments.insertImage(data, name); }
    void chooseAttachments() { m_attachments.choose(); }
    using PastedAttachments = AttachmentInserter::Pasted;
    static std::optional<PastedAttachments> attachmentsOnPasteboard(const QMimeData* data)
    {
        return AttachmentInserter::onPasteboard(data);
    }
    void commitWidth(double fraction, TextRange paragraph);

    // MARK: Changing the text

    // The gate: refuses while read-only and records the change for undo.
    // No replacement means attributes only.
    bool shouldChangeText(const QList<TextRange>& ranges, const std::optional<QString>& replacement);
    bool shouldChangeText(TextRange range, const std::optional<QString>& replacement)
    {
        return shouldChangeText(QList<TextRange>{range}, replacement);
    }
    // Keeps the invariants and tells the owner.
    void didChangeText();
    void mutateAttributes(const QList<TextRange>& ranges, const QString& actionName,
                          const std::function<void(TextStorage&)>& body);
    void replace(TextRange range, const AttributedString& text, TextRange selection);
    // Replaces the selection as typing does.
    void insertText(const QString& text);
    // A key's text: a space may first turn the line into a divider or a block.
    void insertTyped(const QString& text);
    // Moves text to a place outside it, as one step named "Move"; text
    // dragged within the note is moved so.
    void moveText(TextRange from, qsizetype to);
    // Typing through the gate; false when nothing changed.
    bool typed(TextRange range, const QString& text);
    // An attribute change that belongs to the step the current command just recorded.
    void amendLastStep(TextRange range, const std::function<void(TextStorage&)>& body);
    // A replacement that runs text into an object paragraph, or takes only
    // part of one, turns it into text when the paragraph is styled, outside
    // the change itself: what is recorded of it takes in such a paragraph
    // whole, so undo brings the object back as it was.
    TextRange keepingObjectLines(TextRange range, QStringView replacement) const;

    // MARK: Commands

    // Lists continue and end, headings end in body text, the start of a
    // styled paragraph turns back into body before anything is deleted.
    void insertNewline();
    void insertTab();
    void insertBacktab();
    void deleteBackward();
    void deleteForward();
    // Back to the start of the word, or on to its end, as Ctrl+Left and
    // Ctrl+Right go, within the paragraph; at its edge, as Backspace and Delete.
    void deleteWordBackward();
    void deleteWordForward();
    void cancelOperation();
    void undo();
    void redo();
    void cut() { m_clipboard.cut(); }
    void copy() { m_clipboard.copy(); }
    void paste() { m_clipboard.paste(); }
    void selectAll();

    // MARK: Blocks and lists

    // Sets `kind` on the selected paragraphs, or body when all have it already.
    void toggleBlock(BlockKind kind);
    void setBlock(BlockKind kind);
    // +1 or -1 on the selected list paragraphs, kept within 0...3.
    void changeIndent(int delta);
    void toggleCheck(TextRange paragraph);
    // The paragraph whose checkbox is under a viewport point, with some slack.
    std::optional<TextRange> checkboxParagraph(QPointF point);

    // MARK: Object paragraphs

    // The paragraph's block when it is an object character and its newline.
    std::optional<BlockAttrs> objectKind(TextRange paragraph) const;
    // The object paragraph the selection starts on and does not run past.
    std::optional<TextRange> selectedObjectParagraph() const;
    void removeObject(TextRange paragraph);
    // The caret into the text paragraph below, adding one where there is none.
    void moveCaretBelow(TextRange paragraph);
    // A body or title line of three or more -, * or _ becomes a divider.
    bool convertRuleLine();

    // MARK: Chrome over objects

    ObjectChrome& objects() { return *m_objects; }
    // The object paragraph of that media file nearest to `near`: edits, ours
    // or others', move objects, so views over one follow its file.
    std::optional<TextRange> findObject(const QString& file, qsizetype near) const;
    // Stores the alignment (none is centred) as one undoable step.
    void commitAlignment(std::optional<MediaAlign> align, TextRange paragraph);

    // MARK: Formatting

    TextFormatter& formatter() { return m_formatter; }
    // The format bar, the panel, the menus and the controller reach the formatter through these.
    FormatState formatState() const { return m_formatter.state(); }
    void toggle(InlineStyle style) { m_formatter.toggle(style); }
    void applyNamed(const QString& key, const std::optional<QString>& value, const QString& action)
    {
        m_formatter.apply(key, value, action);
    }
    void chooseTypeface(Typeface face) { m_formatter.chooseTypeface(face); }
    // Gives the empty paragraph at a location the typing face. With `amend`,
    // the change joins the step the command just recorded.
    void stampTypingFace(qsizetype location, bool amend = false);

    // MARK: Links

    // Sets the link on a range, or removes it without an address.
    void setLink(const std::optional<QString>& url, TextRange range);
    // The address linked at a character, if any.
    std::optional<QString> link(qsizetype index) const;
    // An address typed before a space, a tab or a line break becomes a link.
    bool automaticLinkDetection = true;
    LinkFieldPresenter& linkField() { return m_linkField; }
    // The menu's and the format bar's Link command.
    void presentLinkEditor() { m_linkField.present(); }
    LinkEditor* linkEditor() const { return m_linkField.editor(); }

    // MARK: Clipboard

    // The open note's id; copied fragments carry it.
    std::optional<QString> noteID;
    NoteClipboard& clipboard() { return m_clipboard; }
    void writeSelection(QMimeData& data) const { m_clipboard.writeSelection(data); }
    void paste(const QMimeData& data, bool plain) { m_clipboard.paste(data, plain); }
    void pasteAsPlainText() { m_clipboard.pasteAsPlainText(); }
    static QStringList regularFiles(const QList<QUrl>& urls) { return NoteClipboard::regularFiles(urls); }
    bool canCutOrCopy() const { return m_clipboard.canCutOrCopy(); }

    // MARK: Other participants

    RemoteCaretLayer& remoteCarets() { return m_remoteCarets; }
    // A caret before a character, in viewport coordinates; none before layout.
    std::optional<QRectF> caretRect(qsizetype index);
    // The top and height of a caret at a character for a font: its ascent
    // and descent, kept inside the line, at least 2 tall.
    std::pair<qreal, qreal> caretBox(qsizetype index, const QFont& font) const;
    // The font text typed at a character would get.
    QFont caretFont(qsizetype index) const;

    // MARK: Spelling and substitutions

    NoteSpelling& spelling() { return *m_spelling; }
    // The owners' switches, forwarded.
    void setSpellChecking(bool on) { m_spelling->setSpellChecking(on); }
    void setAutoCorrect(bool on) { m_spelling->setAutoCorrect(on); }
    void setSmartPunctuation(bool on) { m_spelling->setSmartPunctuation(on); }

    // MARK: Context menu

    std::vector<MenuEntry> contextMenuEntries();

    // MARK: Floating format bar

    FloatingBarPresenter& formatBar() { return m_formatBar; }

    // MARK: Finding in the note

    NoteFinder& finder() { return *m_finder; }
    // The window's Find command and the controller reach the finder through these.
    void showFindBar() { m_finder->show(); }
    void closeFindBar() { m_finder->close(); }
    bool isFinding() const { return m_finder->isOpen(); }
    // Makes room for the find bar above the text, or gives it back.
    void setFindBarShown(bool shown);

    // MARK: Callbacks, set by the owners

    std::function<void()> onEscape;
    std::function<void()> onFormatChange;
    std::function<void(bool)> onFocusChange;
    std::function<void()> onTextChange;
    // Asked at every selection change with the selection before and the one
    // proposed; answers the selection to make instead.
    std::function<TextRange(TextRange from, TextRange to)> willChangeSelection;
    std::function<void()> onSelectionChange;
    // A click on a link's text; true when the owner handled it.
    std::function<bool(const QString& link)> onLinkClick;

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

    // MARK: For tests and the screens

    // Whether the blinking caret is in its shown phase.
    bool isCaretShown() const { return m_caretOn; }
    QString preeditText() const { return m_preedit; }
    // None until the bar first shows.
    FloatingFormatBar* floatingBar() const { return m_formatBar.bar(); }
    FindBar* findBar() const { return m_finder->bar(); }

protected:
    EditorTextView(Scheduler& scheduler, QWidget* parent);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool) override { return false; }

private:

    void configure();
    void editsProcessed(TextStorage& storage) override;
    void updateGeometry();
    bool m_layingOutView = false;
    void selectionChanged(bool keepTyping = false);
    void restartBlink();
    TextPosition moved(Unit unit, bool forward) const;
    qsizetype graphemeBoundary(qsizetype index, bool forward) const;
    qsizetype wordBoundary(qsizetype index, bool forward) const;
    bool standardDeleteBackward();
    bool standardDeleteForward();
    // The block that text from the start of its line to `end`, then a space,
    // turns the line into; none where it turns into nothing.
    std::optional<BlockAttrs> lineShortcut(qsizetype end) const;
    // After the space that asks for it.
    bool applyMarkdownShortcut();
    // A line of three or more hyphens, stars or underscores ending at the caret.
    bool isRuleLine(qsizetype caret) const;
    // What smart punctuation makes of typed text, as a step of its own after
    // the typing: the first undo takes back just it.
    bool substitute(TextRange range, const QString& text, const QString& actionName);
    // A hyphen typed after a dash two hyphens made.
    void takeBackDash(qsizetype at);
    // Puts text in as typing does; as typing, or as a step of its own.
    bool enter(TextRange range, const QString& text, bool typing);
    // Ends the text with a paragraph end, and with a text paragraph after the
    // last object, recording what it adds into the last step when asked.
    void keepTextEnd(bool recorded);
    // A replacement that belongs to that step.
    void replaceInLastStep(TextRange range, const AttributedString& text);
    // What is recorded of a change to `range`: grown over the object
    // paragraphs it would break (see keepingObjectLines()).
    TextRange recordedRange(TextRange range) const;
    void replaySteps(bool undoing);
    QPointF toContainer(QPointF viewportPoint) const;
    QRectF caretRectInViewport() const;
    void selectByUnit(TextPosition position, bool extend);
    // A right press at a viewport point, before its menu opens.
    void contextClick(QPointF at);
    void autoscroll();

    Scheduler& m_scheduler;
    std::unique_ptr<NoteTextStorage> m_storage;
    std::unique_ptr<NoteLayoutManager> m_layout;
    EditUndoManager m_undo;
    bool m_editable = true;
    AttachmentInserter m_attachments {*this, m_scheduler};
    QPointF m_inset {40, verticalInset};
    TextPosition m_anchor;
    TextPosition m_active;
    // The selection the last change settled on, the "before" of the next one.
    TextRange m_settledSelection {0, 0};
    Attributes m_typingAttributes;
    bool m_caretOn = true;
    Scheduler::Handle m_blink;
    QString m_preedit;
    qsizetype m_preeditCursor = 0;

    // What shouldChangeText() recorded, finished by didChangeText().
    struct Pending {
        // What is recorded: the ranges asked for, grown over the object
        // paragraphs the change breaks (by `grown` characters in all).
        QList<TextRange> ranges;
        QList<AttributedString> before;
        std::optional<qsizetype> replacementLength;
        qsizetype grown = 0;
        TextRange selectionBefore;
        bool typing = false;
    };
    std::optional<Pending> m_pending;
    bool m_replaying = false;
    bool m_typing = false;
    // The step that made the last smart dash.
    std::optional<quint64> m_dashStep;
    // Counts the changes made through didChangeText().
    quint64 m_edits = 0;

    // Mouse selection.
    int m_clicks = 0;
    quint64 m_lastPress = 0;
    QPointF m_lastPressAt;
    TextRange m_clickUnit = TextRange::none();
    bool m_dragging = false;
    // A press inside the selection may start dragging it out.
    bool m_pressedInSelection = false;
    QPointF m_dragAt;
    Scheduler::Handle m_autoscroll;
    Lifetime m_lifetime;
    struct DetectedLink {
        TextRange range;
        QString text;
        QString url;
    };
    // The address the caret ends, before a separator is typed after it.
    std::optional<DetectedLink> detectedLink() const;
    void linkDetected(const std::optional<DetectedLink>& found);
    void clickObject(TextRange object, QPointF at);

    EditorAccessible::Echo m_echo {*this};
    EditorKeys m_keys {*this};
    FloatingBarPresenter m_formatBar {*this};
    LinkFieldPresenter m_linkField {*this};
    TextFormatter m_formatter {*this};
    NoteClipboard m_clipboard {*this};
    RemoteCaretLayer m_remoteCarets;
    // Made once the view hears of its text, so that it hears after the view.
    std::unique_ptr<NoteFinder> m_finder;
    std::unique_ptr<NoteSpelling> m_spelling;
    std::unique_ptr<ObjectChrome> m_objects;
};

} // namespace velto
