#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

namespace velto {

// A two-tone symbol: the outline icon over a faint copy of its filled variant.
namespace DuoIcon {

// Whether "<name>.fill" exists; a name that is itself a fill has none.
// Answers are kept for the life of the process.
bool hasFill(QStringView name);

// Paints the symbol centred in box in color; the fill layer is at 0.31 of
// the colour's opacity in the dark appearance and 0.30 in the light one.
void paint(QPainter& painter, const QRectF& box, QStringView name, const QColor& color, bool dark,
           QFont::Weight weight = QFont::Normal);
// The same, sized for text of fontSize, centred on center.
void paint(QPainter& painter, QPointF center, qreal fontSize, QStringView name, const QColor& color, bool dark,
           QFont::Weight weight = QFont::Normal);

} // namespace DuoIcon

} // namespace velto
