#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

class QPainter;

namespace velto {

// A widget's textured colour kept as one image of the widget's size: a
// repaint copies the part it covers instead of tiling the grain again,
// which editors do on every key. The pixels are those paintTextured makes.
class TexturedSurface {
public:
    // Paints rect of the painter's widget; elsewhere, or at a scale that
    // does not land on whole pixels, paints as paintTextured does.
    void paint(QPainter& painter, const QRect& rect, const QColor& color);

private:
    struct Key {
        QSize size;
        int scale = 0;
        QPoint offset;
        QRgb color = 0;
        bool dark = false;
        qint64 grain = 0;
        bool operator==(const Key&) const = default;
    };

    Key m_key;
    QImage m_image;
};

} // namespace velto
