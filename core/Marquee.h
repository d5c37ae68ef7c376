#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QStringList>

namespace velto {

// The rubber band's geometry: the cards of the section grids as rectangles,
// and which of them a band touches.
namespace Marquee {

struct Grid {
    QPointF origin; // top-left corner of the grid's first slot
    QStringList ids; // in slot order
    bool operator==(const Grid&) const = default;
};

struct CardRect {
    QString id;
    QRectF rect;
    bool operator==(const CardRect&) const = default;
};

// Every card of every grid, grid after grid, in slot order. Fewer than one
// column counts as one; right to left, the first column is at the right edge.
QList<CardRect> cardRects(const QList<Grid>& grids, int columns, QSizeF cardSize, qreal gap, qreal width,
    bool rightToLeft);
// The rectangle the two points span.
QRectF rect(QPointF from, QPointF to);
// The ids whose rectangles meet the band, in the order given.
QStringList hits(const QList<CardRect>& rects, const QRectF& band);

} // namespace Marquee

} // namespace velto
