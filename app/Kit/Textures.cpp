#include "app/Kit/Textures.h"

#include "core/Theme.h"

#include <QHash>
#include <QLocale>
#include <QPainter>
#include <QWidget>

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
    // Tiled from the window's corner: surfaces that different widgets paint
    // side by side read as one sheet, without a seam where they meet.
    if (QPaintDevice* device = painter.device(); device && device->devType() == QInternal::Widget) {
        const auto* widget = static_cast<const QWidget*>(device);
        painter.setBrushOrigin(painter.brushOrigin() - widget->mapTo(widget->window(), QPointF()));
    }
    painter.drawPath(area);
    painter.restore();
}

void Textures::paintTextured(QPainter& painter, const QPainterPath& area, const QColor& color, qreal strength)
{
    painter.fillPath(area, color);
    paintGrain(painter, area, Theme::isDark(), strength);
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
