#pragma once

#include "core/Codec.h"

#include <QPainterPath>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

namespace velto {

// How the markers in front of list paragraphs look and count. Lengths are in
// points before the text scale `s` multiplies them, as the caller passes it.
namespace ListMarkers {

enum class Bullet { disc, circle, square };

// Levels 0 and 3 share a disc, 1 a hollow circle, 2 a small square.
Bullet bullet(qint64 level);

// A numbered item counts the numbered items of its level directly above it,
// from the nearest one with a number of its own. `above` hands out the
// paragraphs above, nearest first, and none once the text's start is passed.
// Deeper items of any kind, code and media are skipped; a numbered item less
// deep, a bulleted or check item as deep or less, or any other paragraph ends the run.
int number(
    qint64 level, std::optional<qint64> start, const std::function<std::optional<BlockAttrs>()>& above);

// "3.", "c.", "iii." by level in left-to-right text; Arabic-Indic digits,
// isolated as right-to-left, in right-to-left text at every level.
QString label(qint64 n, qint64 level, bool rtl);

// The 17 × 17 box, 0.5 in from the side of the gutter the line starts on.
QRectF checkboxRect(qreal top, qreal bottom, qreal gutterMinX, qreal gutterMaxX, bool rtl, qreal s);

// Seconds a tick or an untick takes.
inline constexpr double checkDuration = 0.24;

// The shown progress of an animation `elapsed` seconds in (cubic ease-out).
double eased(double from, double to, double elapsed);

// The box as drawn at `progress`: swollen by up to a tenth half-way, then
// inset by one point.
QRectF swollenBox(const QRectF& box, qreal progress, qreal s);

// The tick's stroke through its three points, as far as `progress` has drawn it.
QPainterPath tick(QPointF centre, qreal progress, qreal s);

} // namespace ListMarkers

} // namespace velto
