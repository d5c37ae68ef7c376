#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

namespace velto {

// Where everything of the gallery page lies. Cards have a fixed height, so
// the whole page is laid out from note counts alone, without building a card.
namespace GalleryLayout {

inline constexpr qreal cardHeight = 196;
inline constexpr qreal gap = 14;
inline constexpr qreal pitch = cardHeight + gap; // the narrowest column a card gets, with its gap
inline constexpr qreal margin = 26;
inline constexpr qreal bottomSpace = 96;
inline constexpr qreal sectionSpace = 10;
inline constexpr qreal thumbHeight = 151;
inline constexpr qreal pageInset = 28; // a card's picture is this much narrower than the card
inline constexpr qreal titleAbove = 14;
inline constexpr qreal titleBelow = 10;
inline constexpr qreal tileAbove = 10;
inline constexpr qreal trashAbove = 26;
inline constexpr qreal trashHeadingBelow = 10;
inline constexpr qreal liveEmptyAbove = 110;

// Columns for a gallery `width` wide: one below 458, two from 458, three
// from 668, and one more every 210.
int columns(qreal width);
// The width of one card in a grid of that width; never below 1.
qreal cardWidth(qreal gridWidth, int columns);
// A grid of n cards: rows of 196 with 14 between them; 0 for no card.
qreal gridHeight(qsizetype n, int columns);
// The card at index of a grid whose top-left corner is origin. The first
// column is on the right when rtl.
QRectF cardRect(QPointF origin, qsizetype index, int columns, qreal cardWidth, qreal gridWidth, bool rtl);
// The indexes of the cards of a grid of n that meet the band of y from top to bottom.
struct Span {
    qsizetype first = 0;
    qsizetype end = 0; // one past the last
    bool operator==(const Span&) const = default;
};
Span visible(qreal gridTop, qsizetype n, int columns, qreal top, qreal bottom);

// What stands under the sections when the list has none.
enum class Tail { none, newTile, liveEmpty };

struct Section {
    QString id;
    bool titled = false;
    qsizetype count = 0;
};

struct PageInput {
    qreal width = 0;
    qreal top = 0; // the pinned header's height: the page starts under it
    QList<Section> sections;
    Tail tail = Tail::none;
    qsizetype trashCount = 0;
    qreal titleHeight = 0;
    qreal trashHeadingHeight = 0;
    qreal liveEmptyHeight = 0;
};

struct Grid {
    QString id;
    std::optional<QRectF> title;
    QPointF origin;
    qsizetype count = 0;
    qreal height = 0;
};

// Everything in page coordinates: y grows down from the top of the
// scrolled content, whose first `top` points the pinned header covers.
struct Page {
    int columns = 1;
    qreal gridWidth = 0; // 0 when no grid is laid out
    QList<Grid> grids;   // the sections in order, then Recently Deleted under "trash"
    std::optional<QRectF> tail;
    std::optional<QRectF> trashHeading;
    qreal height = 0;
    const Grid* grid(const QString& id) const;
};

Page layout(const PageInput& input);

} // namespace GalleryLayout

} // namespace velto
