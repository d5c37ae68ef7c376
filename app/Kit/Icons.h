#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QTransform>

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
// Where an icon's strokes lie in its square, in fractions of the side: for
// placing the drawn mark itself, not its square, beside text.
QRectF inkRect(QStringView name, QFont::Weight weight = QFont::Normal);
// The square an icon centred in box is drawn in: moved and sized to whole
// device pixels where device (logical to device pixels) keeps it upright.
QRectF pixelBox(const QRectF& box, const QTransform& device);
// Draws the icon centred in box, rasterised for the device pixels it covers
// (also when a widget is rendered into an image of a higher pixel ratio);
// an unknown name draws nothing.
void paint(QPainter& painter, const QRectF& box, QStringView name, const QColor& color,
           QFont::Weight weight = QFont::Normal);

} // namespace Icons

} // namespace velto
