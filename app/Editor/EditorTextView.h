#pragma once

#include "app/Editor/AttachmentInserter.h"
#include "app/Editor/EditorAccessible.h"
#include "app/Editor/EditorKeys.h"
#include "app/Editor/FloatingBarPresenter.h"
#include "app/Editor/LinkEditor.h"
#include "app/Editor/LinkFieldPresenter.h"
#include "app/Editor/NoteClipboard.h"
#include "app/Editor/NoteFinder.h"
#include "app/Editor/NoteLayoutManager.h"
#include "app/Editor/NoteSpelling.h"
#include "app/Editor/ObjectChrome.h"
#include "app/Editor/RemoteCaretLayer.h"
#include "app/Editor/TextFormatter.h"
#include "app/Engine/EditUndoManager.h"
#include "app/Engine/EditingEngine.h"
#include "app/Engine/FormatModel.h"
#include "app/Engine/FormatState.h"
#include "app/Engine/LinkRules.h"
#include "app/Kit/TexturedSurface.h"
#include "app/Kit/VeltoMenu.h"
#include "app/Model/OpenNote.h"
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

// The view one note is edited in: a column of at most 700 wide over the
// note layout, the caret and selection drawn, keys, mouse and input methods,
// over the editing engine that holds the text, the selection and undo.

class EditorTextView : public QAbstractScrollArea, private TextStorage::Client {
    Q_OBJECT

public:
    static constexpr qreal columnWidth = 700;
    static constexpr qreal minimumInset = 36;
    static constexpr qreal verticalInset = 30;

    // Builds the text system and a configured view; the only way the editor is made.
    static std::unique_ptr<EditorTextView> make(
        Scheduler& scheduler, SpellChecker& checker, QWidget* parent = nullptr);
    ~EditorTextView() override;

    // The horizontal inset of the text column in a view of this width.
    static qreal horizontalInset(qreal width);

    EditingEngine& engine() { return m_engine; }
    const EditingEngine& engine() const { return m_engine; }
    // Edits an empty title line of its own, which nobody writes: the view
    // shows no note.
    void showScratch();
    NoteLayoutManager& layoutManager() { return *m_layout; }
    Scheduler& scheduler() const { return m_scheduler; }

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

    enum class Unit { grapheme, word, line, paragraph, document };
    // By a unit in text order; a selection collapses to its edge first for a grapheme.
    void moveCaret(Unit unit, bool forward, bool extend);
    // One grapheme left or right on the screen within a line.
    void moveCaretVisually(bool right, bool extend);
    void scrollRangeToVisible(TextRange range);

    // MARK: Objects in the note

    AttachmentInserter& attachments() { return m_attachments; }
    // The object paragraph drawn under a viewport point, with 4 of slack.
    std::optional<TextRange> objectParagraph(QPointF point);
    // Where an object paragraph's box is drawn, in viewport coordinates.
    std::optional<QRectF> objectRect(TextRange paragraph);

    void cancelOperation();
    // Take back or do again the last step; one that changed only the look,
    // which a reader cannot hear in the text, is announced by its name.
    void undo();
    void redo();
    // The paragraph whose checkbox is under a viewport point, with some slack.
    std::optional<TextRange> checkboxParagraph(QPointF point);

    // MARK: Chrome over objects

    ObjectChrome& objects() { return *m_objects; }

    // MARK: Formatting

    TextFormatter& formatter() { return m_formatter; }
    // The formatting at the selection, current before any part of the view
    // hears of a change.
    FormatModel& format() { return m_format; }

    // MARK: Links

    LinkFieldPresenter& linkField() { return m_linkField; }

    // MARK: Clipboard

    // The open note's id; copied fragments carry it.
    std::optional<QString> noteID;
    NoteClipboard& clipboard() { return m_clipboard; }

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

    // MARK: Context menu

    std::vector<MenuEntry> contextMenuEntries();

    // MARK: Floating format bar

    FloatingBarPresenter& formatBar() { return m_formatBar; }

    // MARK: Finding in the note

    NoteFinder& finder() { return *m_finder; }
    // Makes room for the find bar above the text, or gives it back.
    void setFindBarShown(bool shown);

    // MARK: Callbacks, set by the owners

    // A click on a link's text; true when the owner handled it.
    std::function<bool(const QString& link)> onLinkClick;
    // A change to be spoken to screen-reader users in words ("Milk, checked").
    std::function<void(const QString& text)> onAnnounce;
    void announce(const QString& text);

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

    // MARK: For tests and the screens

    // Whether the blinking caret is in its shown phase.
    bool isCaretShown() const { return m_caretOn; }
    // Repaints what showing the text of the range can change, once the
    // events at hand are done.
    void updateText(TextRange range);
    QString preeditText() const { return m_preedit; }

Q_SIGNALS:
    // Escape found nothing of the view's own to cancel.
    void escapePressed();
    void focusChanged(bool focused);

protected:
    EditorTextView(Scheduler& scheduler, SpellChecker& checker, QWidget* parent);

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
    void editsProcessed(const TextStorage& storage) override;
    // `repaint`: the whole view, as after a resize.
    void updateGeometry(bool repaint = true);
    // Work left for the pass that runs after the event, ahead of its frame.
    void schedulePending();
    // The rows a text range covers as laid out so far.
    QRect textPatch(TextRange range) const;
    void updatePendingText();
    // After typing, the caret's place is found once the frame lays the line
    // out, not inside the key: the key would shape the line a second time.
    void revealCaretLater();
    bool m_layingOutView = false;
    bool m_pendingQueued = false;
    std::optional<TextRange> m_pendingText;
    bool m_caretPending = false;
    bool m_revealPending = false;
    qreal m_paintedHeight = 0;
    QRect m_paintedCaret;
    TexturedSurface m_paper;
    // The engine's selection, shown; after typing, the caret kept in view.
    void selectionChanged();
    void selectionTyped();
    void restartBlink();
    TextPosition moved(Unit unit, bool forward) const;
    QPointF toContainer(QPointF viewportPoint) const;
    QRectF caretRectInViewport() const;
    void paintCaret(QPainter& painter);
    void selectByUnit(TextPosition position, bool extend);
    // A right press at a viewport point, before its menu opens.
    void contextClick(QPointF at);
    void autoscroll();
    void replay(bool undoing);

    Scheduler& m_scheduler;
    // What the engine edits while the view shows no note.
    std::unique_ptr<OpenNote> m_scratch;
    // First: the parts below reach the text through it.
    EditingEngine m_engine;
    // Follows the engine ahead of the view's parts, which read it.
    FormatModel m_format;
    std::unique_ptr<NoteLayoutManager> m_layout;
    AttachmentInserter m_attachments {*this, m_engine, m_scheduler};
    QPointF m_inset {40, verticalInset};
    bool m_caretOn = true;
    Scheduler::Handle m_blink;
    QString m_preedit;
    qsizetype m_preeditCursor = 0;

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
    void clickObject(TextRange object, QPointF at);

    EditorAccessible::Echo m_echo {*this};
    EditorKeys m_keys {*this, m_engine};
    FloatingBarPresenter m_formatBar {*this, m_engine};
    LinkFieldPresenter m_linkField {*this, m_engine};
    TextFormatter m_formatter {*this, m_engine};
    NoteClipboard m_clipboard {*this, m_engine};
    RemoteCaretLayer m_remoteCarets;
    // Made once the view hears of its text, so that it hears after the view.
    std::unique_ptr<NoteFinder> m_finder;
    std::unique_ptr<NoteSpelling> m_spelling;
    std::unique_ptr<ObjectChrome> m_objects;
};

} // namespace velto
