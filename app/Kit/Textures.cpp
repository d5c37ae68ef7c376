#include "app/Kit/Textures.h"

#include "core/Theme.h"

#include <QHash>
#include <QLocale>
#include <QPainter>
#include <QTransform>
#include <QWidget>

#include <cmath>

namespace velto {

namespace {

QHash<QString, QImage>& sheets()
{
    static QHash<QString, QImage> cache;
    return cache;
}

// The shortest text that reads back as the same double, with ".0" on whole numbers.
QString doubleText(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(u'.') && !text.contains(u'e') && !text.contains(u'n'))
        text += QStringLiteral(".0");
    return text;
}

// Tiled from the window's corner: surfaces that different widgets paint
// side by side read as one sheet, without a seam where they meet.
QPointF grainOrigin(const QPainter& painter)
{
    if (QPaintDevice* device = painter.device(); device && device->devType() == QInternal::Widget) {
        const auto* widget = static_cast<const QWidget*>(device);
        return painter.brushOrigin() - widget->mapTo(widget->window(), QPointF());
    }
    return painter.brushOrigin();
}

// Where a painter maps points to device pixels by one scale and a shift,
// that scale: tiles made at it reach the device without resampling.
std::optional<qreal> deviceScale(const QPainter& painter)
{
    const QTransform t = painter.deviceTransform();
    if (t.type() > QTransform::TxScale || t.m11() != t.m22() || t.m11() <= 0)
        return std::nullopt;
    return t.m11();
}

// The grain at full strength over an opaque colour, as it lands on a device
// of the given scale: drawn the way paintGrain draws it, so tiling this
// gives the same pixels. None where a tile would not end on a whole pixel.
std::optional<QImage> groundTile(const QColor& color, bool dark, qreal scale)
{
    const std::optional<QImage> overlay = GrainTexture::overlay(dark, Theme::grain());
    if (!overlay)
        return std::nullopt;
    const QSizeF logical = overlay->deviceIndependentSize();
    const QSize pixels(int(std::round(logical.width() * scale)), int(std::round(logical.height() * scale)));
    if (pixels.isEmpty() || pixels.width() != logical.width() * scale || pixels.height() != logical.height() * scale)
        return std::nullopt;
    static QHash<QString, QImage> cache;
    const QString key
        = QStringLiteral("%1-%2-%3-%4").arg(color.rgb()).arg(dark).arg(overlay->cacheKey()).arg(scale);
    if (auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    QImage tile(pixels, QImage::Format_RGB32);
    if (tile.isNull())
        return std::nullopt;
    tile.setDevicePixelRatio(scale);
    tile.fill(color);
    {
        QPainter p(&tile);
        p.setPen(Qt::NoPen);
        p.setBrush(QBrush(*overlay));
        p.drawRect(QRectF(QPointF(), logical));
    }
    // Palettes times appearances times screens: a handful.
    if (cache.size() >= 32)
        cache.clear();
    cache.insert(key, tile);
    return tile;
}

// Where the tiles start on a whole device pixel, a tile made at the
// device's scale lands as it was made; elsewhere it would be sampled apart.
bool tilesStartOnPixel(const QPainter& painter)
{
    const QPointF corner = painter.deviceTransform().map(grainOrigin(painter));
    return corner == QPointF(std::round(corner.x()), std::round(corner.y()));
}

// A rectangle is covered by copies of the tile: a large brush fill hands
// its lines to other threads, which on a busy machine costs more than the
// copying does.
void paintTiles(QPainter& painter, const QPainterPath& area, const QImage& tile)
{
    const QPointF origin = grainOrigin(painter);
    const QRectF bounds = area.boundingRect();
    QPainterPath box;
    box.addRect(bounds);
    painter.save();
    if (box == area) {
        const QSizeF step = tile.deviceIndependentSize();
        painter.setClipRect(bounds, Qt::IntersectClip);
        const qreal left = origin.x() + std::floor((bounds.left() - origin.x()) / step.width()) * step.width();
        const qreal top = origin.y() + std::floor((bounds.top() - origin.y()) / step.height()) * step.height();
        for (qreal y = top; y < bounds.bottom(); y += step.height()) {
            for (qreal x = left; x < bounds.right(); x += step.width())
                painter.drawImage(QPointF(x, y), tile);
        }
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QBrush(tile));
        painter.setBrushOrigin(origin);
        painter.drawPath(area);
    }
    painter.restore();
}

} // namespace

void Textures::paintGrain(QPainter& painter, const QPainterPath& area, bool dark, qreal strength)
{
    const std::optional<QImage> overlay = GrainTexture::overlay(dark, Theme::grain());
    if (!overlay || strength <= 0)
        return;
    painter.save();
    painter.setOpacity(painter.opacity() * std::min<qreal>(strength, 1));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QBrush(*overlay));
    painter.setBrushOrigin(grainOrigin(painter));
    painter.drawPath(area);
    painter.restore();
}

void Textures::paintTextured(QPainter& painter, const QPainterPath& area, const QColor& color, qreal strength)
{
    const bool dark = Theme::isDark();
    // An opaque colour under the grain at full strength makes the same pixels
    // as one opaque tile of both, and copying that tile costs a fraction of
    // blending the grain again: editors repaint their paper on every key.
    if (color.alpha() == 255 && strength >= 1 && painter.opacity() >= 1
        && painter.compositionMode() == QPainter::CompositionMode_SourceOver && tilesStartOnPixel(painter)) {
        const std::optional<qreal> scale = deviceScale(painter);
        if (const std::optional<QImage> tile = scale ? groundTile(color, dark, *scale) : std::nullopt) {
            paintTiles(painter, area, *tile);
            return;
        }
    }
    painter.fillPath(area, color);
    paintGrain(painter, area, dark, strength);
}

void Textures::paintCardPaper(QPainter& painter, const QRectF& rect, bool dark, qreal strength)
{
    const std::optional<QImage> sheet = PaperSheet::image(dark, strength);
    if (!sheet) {
        painter.fillRect(rect, Theme::card());
        return;
    }
    // Drawn unscaled from the corner; whatever holds the card clips it.
    painter.drawImage(rect.topLeft(), *sheet);
}

QString PaperSheet::key(quint32 card, bool dark, Grain grain, double strength)
{
    return QStringLiteral("%1-%2-%3-%4")
        .arg(card)
        .arg(dark ? QStringLiteral("true") : QStringLiteral("false"))
        .arg(grain == Grain::rich ? QStringLiteral("rich") : QStringLiteral("soft"))
        .arg(doubleText(strength));
}

std::optional<QImage> PaperSheet::image(bool dark, double strength)
{
    const Grain grain = Theme::grain();
    if (grain == Grain::none)
        return std::nullopt;
    const quint32 card = (dark ? PaletteNames::dark(Theme::palette()) : PaletteNames::light(Theme::palette())).card;
    const QString k = key(card, dark, grain, strength);
    auto& cache = sheets();
    if (auto it = cache.constFind(k); it != cache.constEnd())
        return *it;
    const QImage tile = GrainTexture::tile(card, dark, grain, strength);
    if (tile.isNull())
        return std::nullopt;
    QImage sheet(side, side, QImage::Format_ARGB32_Premultiplied);
    if (sheet.isNull())
        return std::nullopt;
    {
        QPainter p(&sheet);
        QImage pixels = tile;
        pixels.setDevicePixelRatio(1); // tiled at the tile's own pixel size
        p.fillRect(sheet.rect(), QBrush(pixels));
    }
    sheet.setDevicePixelRatio(2);
    if (cache.size() > capacity)
        cache.clear();
    cache.insert(k, sheet);
    return sheet;
}

int PaperSheet::cachedCount()
{
    return int(sheets().size());
}

} // namespace velto
