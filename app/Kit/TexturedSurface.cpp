/*
 * Fills part of a widget with a textured colour from a cached image. paint() first decides whether
 * a pixel copy would be exact, and otherwise paints the texture directly. The image is rebuilt
 * when its key changes, then the requested part is copied out.
 */
#include "app/Kit/TexturedSurface.h"

#include "app/Kit/Textures.h"
#include "core/Palette.h"
#include "core/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <cmath>

namespace velto {

namespace {

QPainterPath rectPath(const QRectF& rect)
{
    QPainterPath path;
    path.addRect(rect);
    return path;
}

} // namespace

void TexturedSurface::paint(QPainter& painter, const QRect& rect, const QColor& color)
{
    QPaintDevice* device = painter.device();
    const QTransform t = painter.deviceTransform();
    const auto* widget
        = device && device->devType() == QInternal::Widget ? static_cast<const QWidget*>(device) : nullptr;
    const QPointF offset = widget ? widget->mapTo(widget->window(), QPointF()) : QPointF();
    const QPointF corner = t.map(QPointF());
    // Copied pixel for pixel only where the widget's pixels are whole device pixels.
    if (!widget || color.alpha() != 255 || painter.opacity() < 1 || t.type() > QTransform::TxScale
        || t.m11() != t.m22() || t.m11() < 1 || t.m11() != std::round(t.m11())
        || corner != QPointF(std::round(corner.x()), std::round(corner.y()))
        || painter.compositionMode() != QPainter::CompositionMode_SourceOver
        || painter.brushOrigin() != QPointF()) {
        Textures::paintTextured(painter, rectPath(rect), color, 1);
        return;
    }
    const int scale = int(t.m11());
    const bool dark = Theme::isDark();
    const std::optional<QImage> overlay = GrainTexture::overlay(dark, Theme::grain());
    // Holds what the pixels depend on, including the place in the window, since the grain is
    // aligned to the window's corner.
    const Key key {
        widget->size(), scale, offset.toPoint(), color.rgba(), dark, overlay ? overlay->cacheKey() : 0};
    if (!(key == m_key) || m_image.isNull()) {
        m_image = QImage(key.size * scale, QImage::Format_RGB32);
        if (m_image.isNull()) {
            Textures::paintTextured(painter, rectPath(rect), color, 1);
            return;
        }
        m_image.setDevicePixelRatio(scale);
        QPainter p(&m_image);
        // The grain starts where it starts on the widget: at its window's corner.
        p.setBrushOrigin(-offset);
        Textures::paintTextured(p, rectPath(QRectF(QPointF(), QSizeF(key.size))), color, 1);
        // Stored only after the image is painted, so the key describes what the image holds.
        m_key = key;
    }
    // Clipped to the widget, which is all the image covers. The source is in image pixels: at
    // scale 2, x = 10 reads from 20.
    const QRect shown = rect & QRect(QPoint(), key.size);
    painter.drawImage(QRectF(shown), m_image,
        QRectF(shown.x() * scale, shown.y() * scale, shown.width() * scale, shown.height() * scale));
}

} // namespace velto
