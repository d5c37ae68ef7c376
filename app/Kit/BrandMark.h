#pragma once

#include "app/Kit/Paint.h"

#include <QFont>
#include <QPainterPath>
#include <QWidget>

#include <utility>
#include <vector>

namespace velto {

// The application's mark: one open stroke with round ends.
namespace VeltoMarkPath {

// The mark's design box is 452 x 372 at (298, 326); it is scaled uniformly
// into rect and pinned to its top-left corner.
inline constexpr qreal boxWidth = 452;
inline constexpr qreal boxHeight = 372;
QPainterPath path(const QRectF& rect);
// Strokes the mark `height` high at origin, 0.085 of the height wide.
void paint(QPainter& painter, QPointF origin, qreal height, const QColor& color);

} // namespace VeltoMarkPath

class VeltoMark final : public QWidget {
public:
    VeltoMark(qreal size, Tint color, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_size;
    Tint m_color;
};

// The display face of headings and dialog titles.
namespace BrandFont {

// The family and design axes a weight asks for: the Arabic face tops out at 700.
struct Request {
    QString family;
    std::vector<std::pair<QString, qreal>> axes; // by four-letter tag
    bool operator==(const Request&) const = default;
};
Request request(qreal weight, bool arabic);

// The face at size (logical pixels) and weight (100-1000). The faces ship in
// static weights (400, 600, 700), so the nearest one is used; the design axes
// beyond weight stay at their defaults, which are the values asked for. Falls
// back to the bold interface font when the family is not installed.
QFont font(qreal size, qreal weight, bool arabic);

} // namespace BrandFont

} // namespace velto
