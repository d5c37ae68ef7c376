#pragma once

#include <QPointF>
#include <QSizeF>
#include <QStringList>

#include <optional>

namespace velto {

// One card being carried across the gallery.
struct CardDrag {
    QString id;
    QSizeF grab;     // from the card's top-left corner to the pointer at pick-up
    QPointF pointer; // in the gallery's coordinates
    QStringList order;
    QStringList original;
    std::optional<QString> overChip;
    bool settling = false;
    bool dropped = false;
};

// The rules a carried card follows, apart from any widget.
namespace CardDragRules {

inline constexpr qreal clickDistance = 6;
inline constexpr qreal rowPitch = 210;
inline constexpr qreal maxStep = 16;

// The slot under the pointer; outside the grid it counts as the nearest
// column, and above it as the first row.
int slot(QPointF pointer, QPointF gridOrigin, qreal cardWidth, qreal gridWidth, int columns, bool rtl);
// The top-left corner of a slot.
QPointF slotOrigin(int slot, QPointF gridOrigin, qreal cardWidth, qreal gridWidth, int columns, bool rtl);
// The indexes a card may take in an order of n: pinned cards stay before the others.
struct Bounds {
    int lower = 0;
    int upper = 0;
    bool operator==(const Bounds&) const = default;
};
Bounds bounds(int n, int pinnedCount, bool pinned);
// The order with id moved to the slot within bounds; the same order when
// id is not in it or already stands there.
QStringList reorder(const QStringList& order, const QString& id, int slot, Bounds bounds);
// How far an auto-scroll tick moves for the pointer at y: up above `top`,
// down below `bottom`, a quarter of the depth, at most 16.
qreal autoScrollStep(qreal y, qreal top, qreal bottom);

} // namespace CardDragRules

} // namespace velto
