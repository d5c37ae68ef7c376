#pragma once

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <functional>

class QPainter;
class QWidget;

namespace velto {

// A colour that is looked up when it is painted, so a theme colour follows
// palette and appearance changes without the owner doing anything.
class Tint {
public:
    Tint() = default; // transparent
    Tint(const QColor& fixed);
    Tint(Qt::GlobalColor fixed);
    // A theme role such as Theme::fill, its alpha multiplied by factor.
    Tint(QColor (*role)(), qreal factor = 1);
    Tint(std::function<QColor()> resolve);

    QColor resolve() const;

private:
    QColor m_fixed = Qt::transparent;
    std::function<QColor()> m_resolve;
};

namespace Paint {

// The colour with its alpha multiplied by factor, never above opaque.
QColor faded(const QColor& color, qreal factor);

// a moved the share t of the way towards b, alpha included.
QColor mix(const QColor& a, const QColor& b, qreal t);

// A rounded rectangle whose corners ease into the straight edges instead of
// meeting them at a circle's tangent; the corner starts about 1.28 radii in.
QPainterPath continuousRect(const QRectF& rect, qreal radius);

// Sets the colour a label's text is drawn in (none: nothing happens).
void setTextColor(QWidget* label, const QColor& color);

// Where text stands in the box it is painted in: at the box's left edge, or
// its right one when right is true. A window's painter starts in the
// application's direction and would turn a plain left or right round in
// Arabic; these name the edge itself.
Qt::Alignment edge(bool right);
// The leading edge of a layout in that direction, and the trailing one.
inline Qt::Alignment leadingEdge(bool rtl)
{
    return edge(rtl);
}
inline Qt::Alignment trailingEdge(bool rtl)
{
    return edge(!rtl);
}
// A rectangle of the given width at the leading or trailing end of area.
QRectF atEnd(const QRectF& area, qreal width, bool trailing, bool rtl);
// Repaints the widget whenever the theme changes.
void followTheme(QWidget* widget);

// The interface font at a size in logical pixels.
QFont systemFont(qreal size, QFont::Weight weight = QFont::Normal);
QFont monospacedFont(qreal size, QFont::Weight weight = QFont::Normal);
// The monospaced font for text that can be set in it; text with Arabic gets
// the interface font, since monospaced faces do not join Arabic letters.
QFont monospacedFont(const QString& text, qreal size, QFont::Weight weight = QFont::Normal);

// The room a line of text takes, its ink included: letters set in a
// fallback face (Arabic after a Latin interface font) reach past the font's
// own ascent and descent, and a box of the font's height cuts their tails.
struct LineRoom {
    qreal ascent = 0;
    qreal descent = 0;
    qreal height() const { return ascent + descent; }
};
LineRoom lineRoom(const QFont& font, const QString& text);
// Draws one line of text in box, its ink inside it: the line's room is
// placed at the box's top, middle or bottom as `alignment` says, and across
// as it says.
void drawLine(QPainter& painter, const QRectF& box, Qt::Alignment alignment, const QString& text);

// A soft shadow under a rounded rectangle: colour, blur radius and offset as
// a designer gives them. Blurred images are cached by size and radius.
struct Shadow {
    QColor color;
    qreal blur = 0;
    QPointF offset;
};
void shadow(QPainter& painter, const QRectF& rect, qreal radius, const Shadow& shadow);

// Device pixels per logical unit where the painter draws now: the paint
// device's pixel ratio, and the scale of a widget rendered into an image of
// another ratio, which the device alone does not tell.
qreal pixelRatio(const QPainter& painter);

// A 1-px line drawn inside the edge of a rounded rectangle.
void innerBorder(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color, qreal width = 1);

} // namespace Paint

} // namespace velto
