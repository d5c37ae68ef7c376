#pragma once

#include "app/Engine/TextPosition.h"
#include "core/Theme.h"

#include <QFont>
#include <QList>
#include <QRectF>
#include <QTextLayout>

#include <memory>
#include <optional>

namespace velto {

class ObjectAttachment;

// One paragraph laid out in a column: lines of text through QTextLayout, or
// the box of an object. Coordinates are relative to the paragraph's top-left
// corner in the column; character positions to the paragraph's start.
class ParagraphLayout {
public:
    struct Line {
        // Full column width, paragraph spacing included.
        QRectF rect;
        // What the text covers, line spacing included.
        QRectF usedRect;
        qreal baseline = 0;
        qsizetype start = 0;
        // The paragraph end is not counted.
        qsizetype length = 0;
    };

    // One grapheme in a line, where it is drawn.
    struct Cluster {
        qsizetype start = 0;
        qsizetype end = 0;
        qreal left = 0;
        qreal right = 0;
        bool rtl = false;
    };

    struct Source {
        // Without the paragraph end.
        QString text;
        qsizetype endLength = 0;
        QList<QTextLayout::FormatRange> formats;
        QFont font;
        ParagraphStyle style;
        // Set for an object paragraph: the one character is drawn as this box.
        std::shared_ptr<ObjectAttachment> object;
        // The width fraction a resize under way in the view shows for the object.
        std::optional<double> liveWidth;
        qreal width = 0;
    };

    explicit ParagraphLayout(Source source);

    qreal height() const { return m_height; }
    qsizetype textLength() const { return m_textLength; }
    qsizetype endLength() const { return m_endLength; }
    bool isRightToLeft() const { return m_rtl; }
    const ParagraphStyle& style() const { return m_style; }
    const QList<Line>& lines() const { return m_lines; }
    // The line that holds a position; positions past the text are on the last line.
    qsizetype lineIndex(qsizetype position, Affinity affinity = Affinity::downstream) const;
    // The first and last line the characters [from, to) may reach.
    std::pair<qsizetype, qsizetype> lineSpan(qsizetype from, qsizetype to) const;
    // The line at a height, the first or last beyond them.
    qsizetype lineAt(qreal y) const;

    const std::shared_ptr<ObjectAttachment>& object() const { return m_object; }
    // The object's box; empty for text.
    QRectF objectRect() const { return m_objectRect; }

    // In logical order, with the left and right edge of each grapheme.
    const QList<Cluster>& clusters(qsizetype line) const;
    // The caret's x for a position; the affinity decides at run and line ends.
    qreal caretX(TextPosition position) const;
    TextPosition positionAt(QPointF point) const;
    // The nearest caret place to the right (or left) on screen within the
    // position's line; none at the line's edge.
    std::optional<TextPosition> visualNeighbour(TextPosition position, bool right) const;
    // The grapheme under the point and how far through it the point is, in
    // its reading direction (0 at its leading edge, 1 at its trailing edge).
    std::pair<qsizetype, qreal> characterAt(QPointF point) const;
    // Horizontal spans covering [from, to) on one line, left to right.
    QList<std::pair<qreal, qreal>> spans(qsizetype line, qsizetype from, qsizetype to) const;
    // Sorted, with spans that touch joined.
    static QList<std::pair<qreal, qreal>> merged(QList<std::pair<qreal, qreal>> spans);

    void draw(QPainter& painter, QPointF origin) const;

private:
    void layOutText(const Source& source);
    void layOutObject(const Source& source);
    bool holdsRightToLeft(qsizetype line) const;
    QList<Cluster> leftToRightClusters(qsizetype line) const;
    qreal leftToRightCaretX(qsizetype line, qsizetype position) const;
    QList<Cluster> glyphClusters(qsizetype line) const;
    // Where a line's empty caret goes: the side its text starts from.
    qreal lineStartX(const Line& line) const;

    std::unique_ptr<QTextLayout> m_layout;
    QList<Line> m_lines;
    mutable QList<std::optional<QList<Cluster>>> m_clusters;
    std::shared_ptr<ObjectAttachment> m_object;
    QRectF m_objectRect;
    ParagraphStyle m_style;
    qreal m_height = 0;
    qsizetype m_textLength = 0;
    qsizetype m_endLength = 0;
    bool m_rtl = false;
};

} // namespace velto
