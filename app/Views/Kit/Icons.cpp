/*
 * Turns SVG resources into tinted icon images and paints them centred in a box. paint() asks
 * image() for a square picture at the painter's pixel ratio; image() tries its cache first and
 * otherwise rasterises through renderer(), which keeps parsed drawings apart by stroke width. The
 * colour goes on after rasterising, so one parsed drawing serves different colours and sizes. A
 * missing or unparsable drawing ends as a null image, which paint() skips.
 */
#include "app/Views/Kit/Icons.h"

#include <QCache>
#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>
#include <memory>
#include <unordered_map>

namespace velto {

namespace {

QString path(QStringView name)
{
    return QStringLiteral(":/icons/") + name.toString() + QStringLiteral(".svg");
}

// Weights are tested from the heaviest down: 650 misses Bold at 700, meets DemiBold at 600 and
// gives 1.95. Weights with the same result share one parsed drawing.
qreal strokeFor(QFont::Weight weight)
{
    if (weight >= QFont::Bold)
        return 2.2;
    if (weight >= QFont::DemiBold)
        return 1.95;
    if (weight >= QFont::Medium)
        return 1.7;
    if (weight <= QFont::Light)
        return 1.25;
    return 1.5;
}

// One renderer per name and stroke weight; the weight is written into the
// drawing's default stroke so the lines thicken as text does.
QSvgRenderer* renderer(QStringView name, QFont::Weight weight)
{
    static std::unordered_map<QString, std::unique_ptr<QSvgRenderer>> renderers;
    const qreal stroke = strokeFor(weight);
    const QString key = name.toString() + u'@' + QString::number(stroke);
    if (auto it = renderers.find(key); it != renderers.end())
        return it->second.get();
    QFile file(path(name));
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    QByteArray svg = file.readAll();
    // Only a 1.5 width directly followed by stroke-linecap is rewritten; a drawing with its
    // attributes in another order keeps its own width whatever the weight.
    svg.replace(R"(stroke-width="1.5" stroke-linecap)",
                QByteArray(R"(stroke-width=")") + QByteArray::number(stroke) + R"(" stroke-linecap)");
    auto made = std::make_unique<QSvgRenderer>(svg);
    if (!made->isValid())
        return nullptr;
    return renderers.emplace(key, std::move(made)).first->second.get();
}

} // namespace

bool Icons::exists(QStringView name)
{
    return !name.isEmpty() && QFile::exists(path(name));
}

qreal Icons::boxFor(qreal fontSize)
{
    return std::round(fontSize * 1.35);
}

QImage Icons::image(QStringView name, qreal side, const QColor& color, QFont::Weight weight, qreal dpr)
{
    static QCache<QString, QImage> cache(400);
    const QString key = QStringLiteral("%1|%2|%3|%4|%5")
                            .arg(name)
                            .arg(side)
                            .arg(int(weight))
                            .arg(color.rgba(), 0, 16)
                            .arg(dpr);
    if (const QImage* hit = cache.object(key))
        return *hit;
    QSvgRenderer* svg = renderer(name, weight);
    if (!svg || side <= 0)
        return {};
    // Rounded up to whole pixels: side 17 at ratio 1.5 gives 25.5, hence 26.
    const int pixels = std::max(1, int(std::ceil(side * dpr)));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        svg->render(&p, QRectF(0, 0, pixels, pixels));
        // SourceIn keeps the alpha of what was drawn and replaces its colour, so the smooth edges
        // survive the tint.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), color);
    }
    image.setDevicePixelRatio(dpr);
    cache.insert(key, new QImage(image));
    return image;
}

void Icons::paint(QPainter& painter, const QRectF& box, QStringView name, const QColor& color, QFont::Weight weight)
{
    // The shorter side decides: a 30 by 20 box gets a 20 unit icon, 5 units in from the left and
    // right.
    const qreal side = std::min(box.width(), box.height());
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QImage icon = image(name, side, color, weight, dpr);
    if (icon.isNull())
        return;
    const QRectF target(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    painter.drawImage(target, icon);
}

} // namespace velto
