#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QString>

class QPainter;

namespace velto {

// The application's own line icons, one SVG per symbol name under
// ":/icons/<name>.svg", drawn on a 24-unit grid and tinted when painted.
namespace Icons {

bool exists(QStringView name);
// The side of the square an icon takes beside text of this size.
qreal boxFor(qreal fontSize);
// The icon tinted in color, its strokes heavier for a heavier weight. Images
// are cached per name, size, weight, colour and pixel ratio.
QImage image(QStringView name, qreal side, const QColor& color, QFont::Weight weight = QFont::Normal,
             qreal devicePixelRatio = 1);
// Draws the icon centred in box at the painter's pixel ratio; an unknown
// name draws nothing.
void paint(QPainter& painter, const QRectF& box, QStringView name, const QColor& color,
           QFont::Weight weight = QFont::Normal);

} // namespace Icons

} // namespace velto
