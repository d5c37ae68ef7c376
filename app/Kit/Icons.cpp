#include "app/Kit/Icons.h"

#include <QCache>
#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QMutex>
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
    svg.replace(R"(stroke-width="1.5" stroke-linecap)",
                QByteArray(R"(stroke-width=")") + QByteArray::number(stroke) + R"(" stroke-linecap)");
    auto made = std::make_unique<QSvgRenderer>(svg);
    if (!made->isValid())
        return nullptr;
    // Kept for the process, so it belongs to the main thread whichever thread drew first.
    if (const QCoreApplication* app = QCoreApplication::instance())
        made->moveToThread(app->thread());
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

namespace {

// The icon rasterised at exactly pixels × pixels, tinted; cached. Any thread:
// note thumbnails are drawn off the main thread.
QImage rendered(QStringView name, int pixels, const QColor& color, QFont::Weight weight)
{
    static QMutex lock;
    const QMutexLocker locked(&lock);
    static QCache<QString, QImage> cache(400);
    const QString key
        = QStringLiteral("%1|%2|%3|%4").arg(name).arg(pixels).arg(int(weight)).arg(color.rgba(), 0, 16);
    if (const QImage* hit = cache.object(key))
        return *hit;
    QSvgRenderer* svg = renderer(name, weight);
    if (!svg || pixels <= 0)
        return {};
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        svg->render(&p, QRectF(0, 0, pixels, pixels));
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), color);
    }
    cache.insert(key, new QImage(image));
    return image;
}

} // namespace

QImage Icons::image(QStringView name, qreal side, const QColor& color, QFont::Weight weight, qreal dpr)
{
    if (side <= 0)
        return {};
    QImage image = rendered(name, std::max(1, int(std::ceil(side * dpr))), color, weight);
    image.setDevicePixelRatio(dpr);
    return image;
}

QRectF Icons::inkRect(QStringView name, QFont::Weight weight)
{
    static QMutex lock;
    const QMutexLocker locked(&lock);
    static QHash<QString, QRectF> known;
    const QString key = name.toString() + u'@' + QString::number(int(weight));
    if (auto it = known.constFind(key); it != known.constEnd())
        return *it;
    // Twice the drawings' 24-unit grid resolves their half-unit points and
    // round ends to the same ink as a far finer render, at a sixteenth of the
    // pixels, which start-up feels.
    constexpr int pixels = 48;
    const QImage image = rendered(name, pixels, Qt::black, weight);
    int left = pixels, top = pixels, right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) < 128)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    const QRectF ink = right < 0 ? QRectF()
                                 : QRectF(qreal(left) / pixels, qreal(top) / pixels,
                                     qreal(right + 1 - left) / pixels, qreal(bottom + 1 - top) / pixels);
    known.insert(key, ink);
    return ink;
}

QRectF Icons::pixelBox(const QRectF& box, const QTransform& device)
{
    const qreal side = std::min(box.width(), box.height());
    const QRectF target(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    // Only an upright drawing can be laid on the pixel grid.
    if (device.type() > QTransform::TxScale || device.m11() <= 0
        || !qFuzzyCompare(device.m11(), device.m22()))
        return target;
    const QRectF mapped = device.mapRect(target);
    const qreal pixels = std::max<qreal>(1, std::round(mapped.width()));
    const QPointF corner(
        std::round(mapped.center().x() - pixels / 2), std::round(mapped.center().y() - pixels / 2));
    return device.inverted().mapRect(QRectF(corner, QSizeF(pixels, pixels)));
}

void Icons::paint(
    QPainter& painter, const QRectF& box, QStringView name, const QColor& color, QFont::Weight weight)
{
    // Rasterised for the pixels it lands on, and laid on whole pixels, so thin
    // strokes of small icons stay sharp at any pixel ratio.
    const QTransform device = painter.deviceTransform();
    const QRectF target = pixelBox(box, device);
    const int pixels = std::max(1, int(std::round(device.mapRect(target).width())));
    const QImage icon = rendered(name, pixels, color, weight);
    if (icon.isNull())
        return;
    painter.drawImage(target, icon);
}

} // namespace velto
