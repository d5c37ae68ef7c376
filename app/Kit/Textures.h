#pragma once

#include "core/Palette.h"

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QString>

#include <optional>

class QPainter;

namespace velto {

// Paper grain on screen: the theme's grain tiled over a surface.
namespace Textures {

// The grain overlay of the current grain tiled at its natural size over area,
// at opacity strength; nothing when the grain is none. On a widget the tiles
// start at its window's corner, so a window's surfaces share one grain.
void paintGrain(QPainter& painter, const QPainterPath& area, bool dark, qreal strength);
// A colour with the grain over it: the fill of panels, footers and sections.
void paintTextured(QPainter& painter, const QPainterPath& area, const QColor& color, qreal strength);
// The paper behind a note card: the cached sheet from the top-left corner
// (1280 px cover 640 x 640 points), else the flat card colour. The caller clips.
void paintCardPaper(QPainter& painter, const QRectF& rect, bool dark, qreal strength);

} // namespace Textures

// Large sheets of card paper, one per palette card colour, appearance, grain
// and strength, shared by every card that shows them.
namespace PaperSheet {

inline constexpr int side = 1280;
// When more sheets than this are kept, the next one made empties the cache first.
inline constexpr int capacity = 8;

// "<card as decimal>-<dark>-<grain>-<strength>", e.g. "16119285-false-soft-0.5".
QString key(quint32 card, bool dark, Grain grain, double strength);
// The sheet for the current palette and grain; none without grain.
std::optional<QImage> image(bool dark, double strength);
// Sheets kept right now.
int cachedCount();

} // namespace PaperSheet

} // namespace velto
