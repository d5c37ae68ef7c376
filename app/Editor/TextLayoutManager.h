#pragma once

#include "app/Editor/ParagraphLayout.h"
#include "app/Editor/ParagraphTree.h"
#include "app/Engine/EditingEngine.h"
#include "platform/Lifetime.h"
#include "platform/TextStorage.h"

#include <QColor>
#include <QHash>
#include <QObject>
#include <QPointF>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>

class QPainter;

namespace velto {

class Scheduler;

// The layout side of the editor's text system: lays a text storage out
// paragraph by paragraph in a column, lazily, and answers geometry and
// hit tests in container coordinates (origin at the column's top-left, y
// downwards). Storage edits drop only the layouts of the paragraphs they
// touched; nothing is laid out until asked for. A paragraph longer than
// paragraphLength is laid out in pieces of about pieceLength, each its own
// block of lines, so that what is in view, and an edit, cost the same in a
// paragraph of megabytes. Main thread only.
class TextLayoutManager : private TextStorage::Client, private ParagraphTree::Reader {
public:
    struct LineFragment {
        // Full column width, paragraph spacing included.
        QRectF rect;
        // What the text covers, line spacing included.
        QRectF usedRect;
        qreal baseline = 0;
        // The paragraph end belongs to its last line.
        TextRange characters;

        bool operator==(const LineFragment&) const = default;
    };

    struct CharacterHit {
        qsizetype index = 0;
        // How far through the character the point is, in its reading direction.
        qreal fraction = 0;
    };

    // A paragraph up to this long is laid out whole.
    static constexpr qsizetype paragraphLength = 8192;
    // A piece ends after a space where there is one, so its last line is
    // seldom shorter than the text would have made it. A key lays its piece
    // out again: short enough that this stays a fraction of a frame.
    static constexpr qsizetype pieceLength = 2048;
    // Past this many layouts kept, those further than keptAround paragraphs
    // from the view are let go.
    static constexpr qsizetype keptLayouts = 256;
    static constexpr qsizetype keptAround = 64;

    explicit TextLayoutManager(Scheduler& scheduler);
    virtual ~TextLayoutManager();
    TextLayoutManager(const TextLayoutManager&) = delete;
    TextLayoutManager& operator=(const TextLayoutManager&) = delete;

    // The storage must outlive this manager or be replaced first.
    void setTextStorage(const TextStorage* storage);
    // Lays out whichever text the engine edits, from now on; the engine
    // must outlive this manager.
    void setEngine(EditingEngine& engine);
    const TextStorage* textStorage() const { return m_storage; }
    void setContainerWidth(qreal width);
    qreal containerWidth() const { return m_width; }
    // Painted behind the text, and told to object cells.
    void setSelection(TextRange selection);
    TextRange selection() const { return m_selection; }
    // The object character a video plays over, told to its cell.
    void setPlayingObject(std::optional<qsizetype> index);
    std::optional<qsizetype> playingObject() const { return m_playingObject; }
    // A resize under way lays the media file's object out at `fraction` of its
    // full width in place of the stored one; none ends it. Keyed by file so it
    // follows the object wherever others' edits move it. The caller lays the
    // paragraph out again.
    void setLiveWidth(const QString& file, std::optional<double> fraction);
    std::optional<double> liveWidth(const QString& file) const;
    // The media file whose object is not drawn while a picture of it stands in.
    void setHiddenMedia(std::optional<QString> file);
    const std::optional<QString>& hiddenMedia() const { return m_hiddenMedia; }
    // Occurrences of a search, in text order, marked behind the text; the
    // current one stronger than the rest. A search that goes on passes those
    // it marked before unchanged and the ones found since from `firstNew` on:
    // only those and the current ones are drawn again.
    void setFoundRanges(QList<TextRange> ranges, qsizetype current, qsizetype firstNew = 0);
    // Lets go of the occurrences without drawing anything again, so that the
    // search adds to its list in place rather than copy it; it sets them again
    // before it returns.
    void releaseFoundRanges();
    const QList<TextRange>& foundRanges() const { return m_found; }

    // MARK: Layout

    void ensureLayout(TextRange characters);
    void ensureLayout(const QRectF& rect);
    void invalidateLayout(TextRange characters);
    void invalidateAll();
    // Paragraphs not laid out yet count with an estimate.
    qreal usedHeight() const;
    // From the top of the paragraph holding the range's start (the one
    // before it too when the range starts a paragraph; only from the line
    // before the start's when the paragraph is laid out) to the bottom of
    // the one holding its end, as far as laid out so far: what a change to
    // the range can alter on screen. Lays nothing out.
    std::pair<qreal, qreal> verticalSpan(TextRange characters) const;
    // Paragraphs, a long one counted once per piece.
    qsizetype paragraphCount() const { return m_paragraphs.count(); }
    // Lets go of the layouts of paragraphs far from the rectangle (what the
    // view shows) once many are kept: a note read or searched from end to
    // end keeps what is near its view, not everything it has shown.
    void dropLayoutsAwayFrom(const QRectF& rect);
    // How many paragraphs (or pieces) have been laid out since the manager was made.
    qint64 paragraphsLaidOut() const { return m_laidOut; }
    // False while the storage holds edits the layout has not taken in.
    bool isInSync() const;

    // MARK: Geometry (lays out what it touches)

    std::optional<LineFragment> lineFragment(qsizetype index, Affinity affinity = Affinity::downstream);
    // The empty line after a text that ends with a paragraph end (or is empty).
    std::optional<LineFragment> extraLineFragment();
    QList<LineFragment> lineFragments(TextRange characters);
    // The rectangles a selection of the range covers, per line and run.
    QList<QRectF> rects(TextRange characters);
    // The characters of the paragraphs the rectangle touches.
    TextRange characterRange(const QRectF& rect);
    // The characters of the lines the rectangle touches.
    TextRange lineCharacters(const QRectF& rect);
    CharacterHit characterAt(QPointF point);
    TextPosition positionAt(QPointF point);
    // The next caret place on screen to the right or left within the line;
    // none at the line's edge or on an object.
    std::optional<TextPosition> visualNeighbour(TextPosition position, bool right);
    // A zero-width rectangle as tall as the caret's line.
    QRectF caretRect(TextPosition position);
    TextRange wordRange(qsizetype index) const;
    TextRange paragraphRange(qsizetype index) const;
    // The paragraph, or the piece of a long one, that holds the character.
    TextRange blockRange(qsizetype index) const;
    // Where an object character's box is drawn.
    std::optional<QRectF> objectRect(qsizetype index);
    // The top and layout of the paragraph (or piece, see blockRange) that holds the character.
    std::pair<qreal, const ParagraphLayout*> paragraphLayout(qsizetype index);

    // MARK: Composition

    // Text an input method is composing at an index: laid out in its line as
    // if typed, so what follows moves aside, and drawn underlined; never in
    // the storage. An empty text ends it.
    void setComposition(qsizetype index, const QString& text);
    // The caret inside the composed text, `cursor` characters into it.
    QRectF compositionCaretRect(qsizetype cursor);

    // MARK: Drawing

    // Draws the characters of the range with the container's origin at
    // `origin`: backgrounds first, then text and objects. Works on any painter.
    void draw(QPainter& painter, TextRange characters, QPointF origin);
    // Background colours and the selection; subclasses draw more behind the text.
    virtual void drawBackground(QPainter& painter, TextRange characters, QPointF origin);
    void drawGlyphs(QPainter& painter, TextRange characters, QPointF origin);
    // Asks the view to repaint a range whose look changed but not its layout.
    void invalidateDisplay(TextRange characters);

    // Set by the view.
    std::function<void(TextRange)> onNeedsDisplay;
    // Heights changed: the view updates its size.
    std::function<void()> onLayoutChanged;

protected:
    void drawFound(QPainter& painter, TextRange characters, QPointF origin);
    virtual void fillBackgroundRects(
        QPainter& painter, const QList<QRectF>& rects, TextRange characters, const QColor& color);
    Scheduler& scheduler() const { return m_scheduler; }
    const Lifetime& lifetime() const { return m_lifetime; }
    // Rebuilds the paragraphs from the storage, with no layout kept.
    void reattach();
    const ParagraphLayout& layOut(const ParagraphTree::Place& place);

private:
    void editsProcessed(const TextStorage& storage) override;
    // Takes a change of characters into the paragraphs; answers what it may have moved on screen.
    TextRange takeEdit(TextRange edited, qsizetype delta);
    const QString* text() const override;
    qreal estimate(qsizetype length) const override;
    ParagraphLayout::Source source(const ParagraphTree::Place& place) const;
    LineFragment fragment(
        const ParagraphTree::Place& place, const ParagraphLayout& layout, qsizetype line) const;
    // The composing paragraph laid out with the composed text in it; none elsewhere.
    std::unique_ptr<ParagraphLayout> composed(const ParagraphTree::Place& place) const;

    Scheduler& m_scheduler;
    const TextStorage* m_storage = nullptr;
    EditingEngine* m_engine = nullptr;
    std::unique_ptr<QObject> m_context;
    ParagraphTree m_paragraphs;
    // The storage's revision the blocks were last brought up to.
    quint64 m_syncedRevision = 0;
    qreal m_width = 400;
    TextRange m_selection = TextRange::none();
    std::optional<qsizetype> m_playingObject;
    QHash<QString, double> m_liveWidths;
    std::optional<QString> m_hiddenMedia;
    QList<TextRange> m_found;
    qsizetype m_currentFound = -1;
    TextRange m_currentFoundRange = TextRange::none();
    qsizetype m_compositionIndex = 0;
    QString m_composition;
    qint64 m_laidOut = 0;
    bool m_takingEdit = false;
    mutable std::optional<std::pair<qreal, qreal>> m_estimateMetrics;
    Lifetime m_lifetime;
};

} // namespace velto
