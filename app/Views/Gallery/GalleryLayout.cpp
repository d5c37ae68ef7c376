/*
 * Turns a page width, a header height and note counts into rectangles for the gallery's grids,
 * without touching a widget. layout() moves one y cursor down through the sections, the tail and
 * the trash, measuring each grid from its count. cardRect() and visible() then answer for a single
 * grid, so they need the same column count the page was laid out with.
 */
#include "app/Views/Gallery/GalleryLayout.h"

#include <algorithm>
#include <cmath>

namespace velto::GalleryLayout {

int columns(qreal width)
{
    // The last column has no gap after it, so one gap is added back before dividing: 458 gives 420
    // / 210 = 2.
    return std::max(1, int(std::floor((width - 2 * margin + gap) / pitch)));
}

qreal cardWidth(qreal gridWidth, int columns)
{
    // Needs columns of at least 1, which columns() guarantees; 406 in two columns gives 196.
    return std::max((gridWidth - (columns - 1) * gap) / columns, qreal(1));
}

qreal gridHeight(qsizetype n, int columns)
{
    const qsizetype c = std::max(columns, 1);
    const qsizetype rows = (n + c - 1) / c;
    if (rows <= 0)
        return 0;
    return rows * cardHeight + (rows - 1) * gap;
}

QRectF cardRect(QPointF origin, qsizetype index, int columns, qreal cardWidth, qreal gridWidth, bool rtl)
{
    const int c = std::max(columns, 1);
    const qsizetype row = index / c;
    const qsizetype column = index % c;
    const qreal offset = column * (cardWidth + gap);
    // Rtl mirrors inside gridWidth: with origin 26, grid 406 and cards of 196, column 0 lands at
    // 236 and column 1 at 26.
    const qreal x = rtl ? origin.x() + gridWidth - offset - cardWidth : origin.x() + offset;
    return {x, origin.y() + row * pitch, cardWidth, cardHeight};
}

Span visible(qreal gridTop, qsizetype n, int columns, qreal top, qreal bottom)
{
    const int c = std::max(columns, 1);
    // Without this exit a grid wholly outside the band would be clamped to its first or last row.
    if (n <= 0 || bottom <= gridTop || top >= gridTop + gridHeight(n, c))
        return {};
    const qsizetype rows = (n + c - 1) / c;
    // Each row counts with the gap below it. With 7 cards in 3 columns, a grid at 100 and a band
    // of 350 to 600, rows 1 and 2 give indexes 3 to 7.
    const auto firstRow = std::clamp<qsizetype>(qsizetype(std::floor((top - gridTop) / pitch)), 0, rows - 1);
    const auto lastRow = std::clamp<qsizetype>(qsizetype(std::floor((bottom - gridTop) / pitch)), 0, rows - 1);
    return {firstRow * c, std::min(n, (lastRow + 1) * c)};
}

const Grid* Page::grid(const QString& id) const
{
    for (const Grid& g : grids)
        if (g.id == id)
            return &g;
    // A found pointer points into grids, so it holds only while that list stays unchanged.
    return nullptr;
}

Page layout(const PageInput& input)
{
    Page page;
    page.columns = columns(input.width);
    const qreal width = std::max(input.width - 2 * margin, qreal(0));
    qreal y = input.top;
    for (const Section& section : input.sections) {
        Grid grid;
        grid.id = section.id;
        if (section.titled) {
            grid.title = QRectF(margin, y + titleAbove, width, input.titleHeight);
            y += titleAbove + input.titleHeight + titleBelow;
        }
        grid.origin = {margin, y};
        grid.count = section.count;
        grid.height = gridHeight(section.count, page.columns);
        // The space follows an empty section too, so the tail starts below it.
        y += grid.height + sectionSpace;
        page.grids << grid;
    }
    if (input.tail == Tail::newTile) {
        page.tail = QRectF(margin, y + tileAbove, cardWidth(width, page.columns), cardHeight);
        y += tileAbove + cardHeight;
    } else if (input.tail == Tail::liveEmpty) {
        page.tail = QRectF(margin, y + liveEmptyAbove, width, input.liveEmptyHeight);
        y += liveEmptyAbove + input.liveEmptyHeight;
    }
    if (input.trashCount > 0) {
        page.trashHeading = QRectF(margin, y + trashAbove, width, input.trashHeadingHeight);
        y += trashAbove + input.trashHeadingHeight + trashHeadingBelow;
        Grid trash;
        trash.id = QStringLiteral("trash");
        trash.origin = {margin, y};
        trash.count = input.trashCount;
        trash.height = gridHeight(input.trashCount, page.columns);
        y += trash.height;
        page.grids << trash;
    }
    // Recently Deleted measures the width too: a list of nothing else would
    // otherwise give its cards a width of 1.
    if (!page.grids.isEmpty())
        page.gridWidth = width;
    page.height = y + bottomSpace;
    return page;
}

} // namespace velto::GalleryLayout
