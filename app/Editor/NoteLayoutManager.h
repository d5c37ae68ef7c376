#pragma once

#include "app/Editor/CheckAnimations.h"
#include "app/Editor/TextLayoutManager.h"
#include "core/Codec.h"
#include "platform/Scheduler.h"

#include <QFont>
#include <QHash>

#include <optional>

namespace velto {

// The layout of every note editor and note thumbnail. Behind the text it
// paints what attributes cannot say: one rounded block per run of monospaced
// paragraphs, a bar beside each run of quote paragraphs and a pill behind
// highlighted text; and it gives the paragraph geometry list markers, the
// checkbox hit test and remote carets place themselves by. Lengths scale with
// the text scale read at drawing time. Main thread only.
class NoteLayoutManager : public TextLayoutManager {
public:
    // The vertical metrics of the line that holds a character.
    struct TextLine {
        qreal top = 0;
        // The used bottom less the paragraph's line spacing, never above top.
        qreal bottom = 0;
        qreal baseline = 0;

        bool operator==(const TextLine&) const = default;
    };

    // Where a paragraph's list marker goes.
    struct Geometry {
        qreal top = 0;
        qreal bottom = 0;
        qreal baseline = 0;
        bool rtl = false;
        // The strip of the paragraph's list level, counted from the side its lines start.
        qreal gutterMinX = 0;
        qreal gutterMaxX = 0;

        bool operator==(const Geometry&) const = default;
    };

    explicit NoteLayoutManager(Scheduler& scheduler);

    // Read at the paragraph's last character; body for an empty range.
    BlockAttrs blockAttrs(TextRange paragraph) const;
    // `font` stands in where the line holds only line breaks, or after the end.
    std::optional<TextLine> textLine(qsizetype index, std::optional<QFont> font = std::nullopt);
    std::optional<Geometry> geometry(TextRange paragraph, const BlockAttrs& attrs);
    // Rebuilds the layout from the storage on a later turn, once however often asked.
    void resync();
    bool isResyncing() const { return m_resyncing; }

    void drawBackground(QPainter& painter, TextRange characters, QPointF origin) override;

    // MARK: List markers and checkboxes

    // Draws the bullet, number or checkbox in front of a list paragraph.
    void drawMarker(QPainter& painter, TextRange paragraph, const BlockAttrs& attrs, QPointF origin);
    // In container coordinates; none unless the paragraph is a check item with geometry.
    std::optional<QRectF> checkboxRect(TextRange paragraph);
    // Called after the checked flag changed, with its new value.
    void animateCheck(TextRange paragraph, bool checked) { m_checks.start(paragraph, checked); }
    // 1 ticked, 0 empty, in between while animating.
    qreal progress(qsizetype location, bool checked) const { return m_checks.progress(location, checked); }
    // The number a numbered paragraph shows.
    int number(TextRange paragraph, const BlockAttrs& attrs) const;
    bool isAnimatingChecks() const { return m_checks.isRunning(); }
    // Where the Reduce Motion setting is read as a box starts to change; none reads as off.
    void setReduceMotion(std::function<bool()> read) { m_checks.reduceMotion = std::move(read); }

protected:
    // The selection is never painted behind a lone object: its cell shows it.
    void fillBackgroundRects(QPainter& painter, const QList<QRectF>& rects, TextRange characters,
                             const QColor& color) override;

private:
    void drawBlocks(QPainter& painter, TextRange range, QPointF origin, const QString& text);
    void drawHighlights(QPainter& painter, TextRange range, QPointF origin, const QString& text);
    std::optional<std::pair<qreal, qreal>> blockExtent(TextRange run, BlockKind kind);
    QFont fallbackFont(qsizetype index, const std::optional<QFont>& font) const;
    void drawMarkers(QPainter& painter, TextRange range, QPointF origin, const QString& text);
    void drawCheckbox(QPainter& painter, const QRectF& box, qreal progress);

    bool m_resyncing = false;
    CheckAnimations m_checks;
};

} // namespace velto
