/*
 * Supplies the colours, fonts, shapes, text lines and shadows that widgets paint with. Most
 * functions are stateless and work in logical units; shadow is the exception, rendering in device
 * pixels and keeping its images in a cache shared by all callers. continuousRect gives the shadow
 * and the inner border the same corner shape, and drawLine relies on lineRoom to place text by its
 * ink.
 */
#include "app/Kit/Paint.h"

#include "core/Theme.h"

#include <QApplication>
#include <QCache>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <vector>

namespace velto {

Tint::Tint(const QColor& fixed)
    : m_fixed(fixed)
{
}

Tint::Tint(Qt::GlobalColor fixed)
    : m_fixed(fixed)
{
}

// The role is called at each resolve, not here, so it must be a valid function for as long as the
// tint is used.
Tint::Tint(QColor (*role)(), qreal factor)
    : m_resolve([role, factor] { return Paint::faded(role(), factor); })
{
}

Tint::Tint(std::function<QColor()> resolve)
    : m_resolve(std::move(resolve))
{
}

QColor Tint::resolve() const
{
    // An empty function falls back to the fixed colour, which is transparent unless one was given.
    return m_resolve ? m_resolve() : m_fixed;
}

namespace Paint {

QColor faded(const QColor& color, qreal factor)
{
    QColor result = color;
    result.setAlphaF(float(std::clamp(color.alphaF() * factor, 0.0, 1.0)));
    return result;
}

QColor mix(const QColor& a, const QColor& b, qreal t)
{
    if (t <= 0)
        return a;
    if (t >= 1)
        return b;
    const QColor x = a.toRgb(), y = b.toRgb();
    auto lerp = [t](float p, float q) { return p + (q - p) * float(t); };
    // Mixed premultiplied, so a fade from clear does not pass through black.
    const float alpha = lerp(x.alphaF(), y.alphaF());
    // With both sides clear there is no colour to recover, and the division below would be by
    // zero.
    if (alpha <= 0)
        return QColor(Qt::transparent);
    // Each channel is weighted by its own side's alpha, then divided by the mixed alpha. Halfway
    // from clear to opaque white gives alpha 0.5 and channels 0.5 / 0.5 = 1, which is white at
    // half strength rather than grey.
    auto channel = [&](float p, float q) { return lerp(p * x.alphaF(), q * y.alphaF()) / alpha; };
    return QColor::fromRgbF(channel(x.redF(), y.redF()), channel(x.greenF(), y.greenF()),
                            channel(x.blueF(), y.blueF()), alpha);
}

QPainterPath continuousRect(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    if (rect.isEmpty())
        return path;
    radius = std::max<qreal>(radius, 0);
    // d: how far from the corner the curve leaves the edge; a: where its
    // control points sit. Together they pass the corner at the same distance
    // a circle of `radius` would, but with no jump in curvature.
    const qreal d = std::min({radius * 1.28195, rect.width() / 2, rect.height() / 2});
    const qreal a = d * 0.2766;
    const qreal l = rect.left(), t = rect.top(), r = rect.right(), b = rect.bottom();
    path.moveTo(l + d, t);
    path.lineTo(r - d, t);
    path.cubicTo(r - a, t, r, t + a, r, t + d);
    path.lineTo(r, b - d);
    path.cubicTo(r, b - a, r - a, b, r - d, b);
    path.lineTo(l + d, b);
    path.cubicTo(l + a, b, l, b - a, l, b - d);
    path.lineTo(l, t + d);
    path.cubicTo(l, t + a, l + a, t, l + d, t);
    path.closeSubpath();
    return path;
}

void setTextColor(QWidget* label, const QColor& color)
{
    if (!label)
        return;
    // Works on a copy of the label's palette and sets the role for all colour groups, so a
    // disabled label gets this colour too. The colour is fixed until the next call; it does not
    // follow the theme by itself.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

Qt::Alignment edge(bool right)
{
    return Qt::AlignAbsolute | (right ? Qt::AlignRight : Qt::AlignLeft);
}

QRectF atEnd(const QRectF& area, qreal width, bool trailing, bool rtl)
{
    // Trailing is right in a left-to-right layout and left in a right-to-left one; leading is the
    // reverse. A trailing width of 20 in an area from 0 to 100 starts at 80, or at 0 when rtl is
    // set.
    const bool right = trailing != rtl;
    return {right ? area.right() - width : area.left(), area.top(), width, area.height()};
}

void followTheme(QWidget* widget)
{
    // The widget is the connection's context, so the connection ends with it. Call this once per
    // widget, as each call adds another connection.
    QObject::connect(&Theme::notifier(), &ThemeNotifier::themeDidChange, widget, qOverload<>(&QWidget::update));
}

QFont systemFont(qreal size, QFont::Weight weight)
{
    QFont font = QApplication::font();
    // Pixel sizes are whole numbers above zero, so 12.5 becomes 13 and anything tiny becomes 1.
    font.setPixelSize(std::max(1, int(std::lround(size))));
    font.setWeight(weight);
    return font;
}

LineRoom lineRoom(const QFont& font, const QString& text)
{
    const QFontMetricsF metrics(font);
    // The ink rectangle is relative to the baseline, with negative values above it, hence the sign
    // change below. With an ascent of 12 and ink reaching to -14, the line needs 14. Empty text
    // keeps the font's own measures.
    const QRectF ink = text.isEmpty() ? QRectF() : metrics.boundingRect(text);
    return {std::max(metrics.ascent(), -ink.top()), std::max(metrics.descent(), ink.bottom())};
}

void drawLine(QPainter& painter, const QRectF& box, Qt::Alignment alignment, const QString& text)
{
    const QFontMetricsF metrics(painter.font());
    const LineRoom room = lineRoom(painter.font(), text);
    // With neither top nor bottom asked for, the line is centred. In a box 30 high from 0, a room
    // of 14 + 6 starts at 5; a font ascent of 12 then puts the text rectangle at 7 and the
    // baseline at 19, which is 5 + 14.
    qreal top = box.top();
    if (alignment & Qt::AlignBottom)
        top = box.bottom() - room.height();
    else if (!(alignment & Qt::AlignTop))
        top = box.top() + (box.height() - room.height()) / 2;
    // Qt sets the baseline at the font's own ascent below the top it is given.
    const QRectF line(box.left(), top + room.ascent - metrics.ascent(), box.width(), metrics.height());
    // The rectangle has only the font's own height, so clipping to it would cut the very ink that
    // lineRoom made space for.
    const int flags = Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip;
    // The vertical flags are dropped because top already accounts for them. The horizontal mask
    // includes AlignAbsolute, so what edge() returns keeps its meaning.
    painter.drawText(line, int((alignment & Qt::AlignHorizontal_Mask) | flags), text);
}

QFont monospacedFont(const QString& text, qreal size, QFont::Weight weight)
{
    // A single Arabic letter switches the whole text, so one line is not split between two fonts
    // here.
    const bool arabic
        = std::any_of(text.begin(), text.end(), [](QChar c) { return c.script() == QChar::Script_Arabic; });
    return arabic ? systemFont(size, weight) : monospacedFont(size, weight);
}

QFont monospacedFont(qreal size, QFont::Weight weight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(std::max(1, int(std::lround(size))));
    font.setWeight(weight);
    return font;
}

namespace {

// One pass of a box blur over the rows (or columns) of an 8-bit image.
void boxBlur(QImage& image, int radius, bool horizontal)
{
    if (radius < 1)
        return;
    const int w = image.width(), h = image.height();
    const int lines = horizontal ? h : w, length = horizontal ? w : h;
    // Pixels are reached through the image's own bytes: asking for a line
    // at every pixel checks for sharing at every pixel.
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    // The pass writes in place while the window still has to subtract the original values behind
    // it, so each line is copied first.
    std::vector<uchar> line(static_cast<std::size_t>(length));
    for (int i = 0; i < lines; ++i) {
        auto at = [&](int k) -> uchar& {
            return horizontal ? bits[i * stride + k] : bits[k * stride + i];
        };
        for (int k = 0; k < length; ++k)
            line[std::size_t(k)] = at(k);
        int sum = 0;
        const int window = 2 * radius + 1;
        // The window around pixel 0; positions outside the image count as zero.
        for (int k = -radius; k <= radius; ++k)
            sum += (k >= 0 && k < length) ? line[std::size_t(k)] : 0;
        for (int k = 0; k < length; ++k) {
            at(k) = uchar(sum / window);
            const int out = k - radius, in = k + radius + 1;
            if (out >= 0)
                sum -= line[std::size_t(out)];
            if (in < length)
                sum += line[std::size_t(in)];
        }
    }
}

// The blurred alpha of a rounded rectangle, padded on every side by `pad` pixels.
QImage blurredMask(QSize size, qreal radius, qreal blur, int pad)
{
    QImage mask(size + QSize(2 * pad, 2 * pad), QImage::Format_Alpha8);
    mask.fill(0);
    {
        // The painter lives in its own block because it has to finish before the blur writes to
        // the image's bytes.
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(continuousRect(QRectF(pad, pad, size.width(), size.height()), radius), Qt::black);
    }
    // Three box passes approximate a Gaussian whose sigma is half the blur radius.
    const int box = std::max(1, int(std::lround(blur / 2 * 0.9)));
    // Each pass spreads the edge by the box radius. A blur of 20 gives a box of 9 and a reach of
    // 27 pixels, inside the 33 that shadow pads for it.
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(mask, box, true);
        boxBlur(mask, box, false);
    }
    return mask;
}

} // namespace

void shadow(QPainter& painter, const QRectF& rect, qreal radius, const Shadow& shadow)
{
    if (rect.isEmpty() || shadow.color.alpha() == 0)
        return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize pixels((rect.size() * dpr).toSize());
    const int pad = int(std::ceil(shadow.blur * dpr * 1.6)) + 1;
    // Tinted shadows are kept too: a grid of cards draws the same one many times a frame.
    static QCache<QString, QImage> cache(64);
    // The offset is left out of the key, since it only moves the finished image.
    const QString key = QStringLiteral("%1x%2-%3-%4-%5-%6")
                            .arg(pixels.width())
                            .arg(pixels.height())
                            .arg(radius * dpr)
                            .arg(shadow.blur * dpr)
                            .arg(pad)
                            .arg(shadow.color.rgba(), 0, 16);
    QImage* tinted = cache.object(key);
    if (!tinted) {
        const QImage mask = blurredMask(pixels, radius * dpr, shadow.blur * dpr, pad);
        tinted = new QImage(mask.size(), QImage::Format_ARGB32_Premultiplied);
        tinted->fill(Qt::transparent);
        {
            QPainter p(tinted);
            p.drawImage(0, 0, mask);
            // SourceIn keeps the mask's alpha and multiplies it by the colour's, turning the
            // blurred shape into the tinted shadow.
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(tinted->rect(), shadow.color);
        }
        // Set only after the painting above, which counts in pixels; from here on the image is
        // drawn at its logical size.
        tinted->setDevicePixelRatio(dpr);
        // The cache takes ownership and may delete the image at a later insert, so the pointer is
        // good for the draw below but must not be kept.
        cache.insert(key, tinted);
    }
    // The shape lies pad pixels inside the image, so the image is moved back by as much. Blur 10
    // at ratio 2 pads 33 pixels, or 16.5 logical units.
    painter.drawImage(rect.topLeft() + shadow.offset - QPointF(pad / dpr, pad / dpr), *tinted);
}

qreal pixelRatio(const QPainter& painter)
{
    const QTransform device = painter.deviceTransform();
    // The length of the transformed horizontal unit, which holds under rotation: after a quarter
    // turn m11 is 0 and m12 carries the scale. A transform that collapses it to zero falls back to
    // the device's ratio.
    const qreal scale = std::hypot(device.m11(), device.m12());
    if (scale > 0)
        return scale;
    return painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
}

void innerBorder(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color, qreal width)
{
    if (color.alpha() == 0)
        return;
    // A pen is centred on its path, so the path moves in by half the width to keep the stroke
    // inside rect. For width 1 and radius 8 it runs 0.5 in with radius 7.5, which keeps the line
    // even around the corners.
    const qreal half = width / 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color, width));
    painter.drawPath(continuousRect(rect.adjusted(half, half, -half, -half), std::max<qreal>(radius - half, 0)));
    painter.restore();
}

} // namespace Paint

} // namespace velto
