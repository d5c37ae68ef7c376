/*
 * Index arithmetic for carrying a card over the grid: slot turns a pointer into an index in
 * reading order, slotOrigin turns an index back into a corner, and reorder applies an index held
 * within bounds. The first two must agree on the 14 gap and rowPitch.
 */
#include "app/Views/Gallery/CardDrag.h"

#include <algorithm>
#include <cmath>

namespace velto::CardDragRules {

int slot(QPointF pointer, QPointF gridOrigin, qreal cardWidth, qreal gridWidth, int columns, bool rtl)
{
    const int c = std::max(columns, 1);
    const qreal pitch = cardWidth + 14;
    const qreal along = rtl ? gridOrigin.x() + gridWidth - pointer.x() : pointer.x() - gridOrigin.x();
    const int column = std::clamp(int(std::floor(along / pitch)), 0, c - 1);
    // The row has no upper limit, so a pointer below the last card gives an index past the end;
    // reorder clamps it.
    const int row = std::max(int(std::floor((pointer.y() - gridOrigin.y()) / rowPitch)), 0);
    return row * c + column;
}

QPointF slotOrigin(int slot, QPointF gridOrigin, qreal cardWidth, qreal gridWidth, int columns, bool rtl)
{
    const int c = std::max(columns, 1);
    const qreal offset = (cardWidth + 14) * (slot % c);
    const qreal x = rtl ? gridOrigin.x() + gridWidth - cardWidth - offset : gridOrigin.x() + offset;
    return {x, gridOrigin.y() + rowPitch * (slot / c)};
}

Bounds bounds(int n, int pinnedCount, bool pinned)
{
    if (pinned)
        return {0, std::max(pinnedCount - 1, 0)};
    // With n = 5 and 2 pinned, an unpinned card may take 2 to 4; the min keeps lower from passing
    // n - 1.
    return {std::min(n - 1, pinnedCount), n - 1};
}

QStringList reorder(const QStringList& order, const QString& id, int slot, Bounds bounds)
{
    const qsizetype i = order.indexOf(id);
    if (i < 0)
        return order;
    const int target = std::max(bounds.lower, std::min(slot, bounds.upper));
    if (target == i || target < 0)
        return order;
    QStringList moved = order;
    moved.move(i, target);
    return moved;
}

qreal autoScrollStep(qreal y, qreal top, qreal bottom)
{
    // 40 above the top gives -10; from 64 on the step stays at -16.
    if (y < top)
        return -std::min((top - y) * 0.25, maxStep);
    if (y > bottom)
        return std::min((y - bottom) * 0.25, maxStep);
    return 0;
}

} // namespace velto::CardDragRules
