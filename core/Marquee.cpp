/*
 * Lays card grids out as rectangles in slot order and tests them against the band two points span;
 * the functions share no state.
 */
#include "Marquee.h"

#include <algorithm>
#include <cmath>

namespace velto::Marquee {

QList<CardRect> cardRects(const QList<Grid>& grids, int columns, QSizeF cardSize, qreal gap, qreal width,
    bool rightToLeft)
{
    const int m = std::max(columns, 1);
    QList<CardRect> rects;
    for (const Grid& grid : grids)
        for (qsizetype j = 0; j < grid.ids.size(); ++j) {
            // With three columns, slot 5 falls in column 2, row 1; cards 100 wide with a gap of 10
            // put it at 220.
            qreal offset = (cardSize.width() + gap) * (j % m);
            // Mirrored within `width`: if that is 500, 220 becomes 180.
            if (rightToLeft)
                offset = width - cardSize.width() - offset;
            rects.append({grid.ids[j],
                QRectF(QPointF(grid.origin.x() + offset, grid.origin.y() + (cardSize.height() + gap) * (j / m)),
                    cardSize)});
        }
    return rects;
}

QRectF rect(QPointF from, QPointF to)
{
    return QRectF(std::min(from.x(), to.x()), std::min(from.y(), to.y()), std::abs(from.x() - to.x()),
        std::abs(from.y() - to.y()));
}

QStringList hits(const QList<CardRect>& rects, const QRectF& band)
{
    // A band of no width still meets what it crosses, as a line does.
    auto meets = [&band](const QRectF& r) {
        // Shared edges count as meeting. The band needs ordered edges, as rect() gives.
        return band.left() <= r.right() && r.left() <= band.right() && band.top() <= r.bottom()
            && r.top() <= band.bottom() && !r.isEmpty();
    };
    QStringList ids;
    for (const CardRect& card : rects)
        if (meets(card.rect))
            ids << card.id;
    return ids;
}

} // namespace velto::Marquee
