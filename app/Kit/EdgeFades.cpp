/*
 * Scroll bar signals and resize or direction events reach follow, which works out the ends with
 * hidden content and sends two strengths towards 0 or 1. Changes in a strength call applyMask,
 * which turns both into gradient stops and sets them as the viewport's opacity mask, so the
 * content itself turns transparent and no colour is laid over it. The object is a child of the
 * scroll area and is destroyed with it.
 */
#include "app/Kit/EdgeFades.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLinearGradient>
#include <QScrollBar>

namespace velto {

EdgeFades::Ends EdgeFades::ends(qreal offset, qreal leadingInset, qreal trailingInset, qreal container,
                                qreal content, bool flipped)
{
    const qreal span = leadingInset + trailingInset + container;
    // One unit of slack keeps a rounding remainder from raising a fade: at offset 0, a container
    // of 100 with content of 101 shows none, while content of 300 does.
    const bool moreAfter = offset + span < content - 1;
    // The offset counts from the right here, so what lies after is hidden at the left, the low
    // end.
    if (flipped)
        return {moreAfter, leadingInset < offset};
    return {offset > 0, moreAfter};
}

QGradientStops EdgeFades::stops(qreal length, qreal ramp, qreal low, qreal high)
{
    const QColor black(Qt::black);
    auto at = [&](qreal opacity) {
        QColor c = black;
        c.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
        return c;
    };
    // An area without length gets an opaque mask, which also avoids the divisions by length below.
    if (length <= 0)
        return {{0, at(1)}, {1, at(1)}};
    auto smooth = [](qreal t) { return 3 * t * t - 2 * t * t * t; };
    // Each ramp takes at most half the length, so the two meet in the middle at worst and the
    // stops stay in order.
    const qreal r = std::min(length * 0.5, ramp);
    QGradientStops result;
    for (int i = 0; i <= 8; ++i) {
        const qreal f = i / 8.0;
        // With length 200, ramp 20 and low 1, opacity runs from 0 at position 0 through 0.5 at
        // 0.05 to 1 at 0.1.
        result.append({r * f / length, at(1 - low * (1 - smooth(f)))});
    }
    for (int j = 0; j <= 8; ++j) {
        const qreal f = j / 8.0, g = 1 - f;
        result.append({(length - r + r * f) / length, at(1 - high * (1 - smooth(g)))});
    }
    return result;
}

EdgeFades::EdgeFades(QAbstractScrollArea* area, Qt::Orientation axis, qreal ramp)
    : QObject(area)
    , m_area(area)
    , m_axis(axis)
    , m_ramp(ramp)
{
    m_mask = new QGraphicsOpacityEffect(area->viewport());
    // The effect's default opacity is below 1 and would dim the whole viewport on top of the mask.
    m_mask->setOpacity(1);
    area->viewport()->setGraphicsEffect(m_mask);
    m_low.onChange = [this] { applyMask(); };
    m_high.onChange = [this] { applyMask(); };
    QScrollBar* bar = axis == Qt::Horizontal ? area->horizontalScrollBar() : area->verticalScrollBar();
    // Scrolling eases an end in or out; content or a size that changes shows the ends it leaves at once,
    // so content cut at an edge is never shown hard while a fade catches up.
    connect(bar, &QScrollBar::valueChanged, this, [this] { follow(true); });
    connect(bar, &QScrollBar::rangeChanged, this, [this] { follow(false); });
    area->viewport()->installEventFilter(this);
    area->installEventFilter(this);
    // Set directly because follow returns early when neither end needs a fade, which would leave
    // no mask in place.
    applyMask();
    follow(false);
}

bool EdgeFades::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutDirectionChange) {
        // The gradient is laid out in viewport pixels, so a new size needs a new mask even when
        // the ends stay the same.
        applyMask();
        follow(false);
    }
    return QObject::eventFilter(watched, event);
}

void EdgeFades::follow(bool animated)
{
    const QScrollBar* bar = m_axis == Qt::Horizontal ? m_area->horizontalScrollBar() : m_area->verticalScrollBar();
    const bool flipped = m_axis == Qt::Horizontal && m_area->layoutDirection() == Qt::RightToLeft;
    const qreal offset = bar->value() - bar->minimum();
    // The bar's range leaves out the visible page, so the page is added back: a range of 0 to 200
    // with a page of 100 is content of 300.
    const Ends now = ends(offset, 0, 0, bar->pageStep(), bar->maximum() - bar->minimum() + bar->pageStep(), flipped);
    if (now == m_ends)
        return;
    m_ends = now;
    // The strengths change only when an end flips, not on every scrolled pixel.
    const std::optional<Motion::Curve> curve
        = animated ? Motion::unlessReduced(m_area, change) : std::nullopt;
    m_low.animateTo(now.low ? 1 : 0, curve);
    m_high.animateTo(now.high ? 1 : 0, curve);
}

void EdgeFades::applyMask()
{
    const QWidget* view = m_area->viewport();
    const bool horizontal = m_axis == Qt::Horizontal;
    const qreal length = horizontal ? view->width() : view->height();
    QLinearGradient gradient(QPointF(0, 0), horizontal ? QPointF(view->width(), 0) : QPointF(0, view->height()));
    gradient.setStops(stops(length, m_ramp, m_low.value(), m_high.value()));
    m_mask->setOpacityMask(gradient);
}

EdgeFades* edgeFades(QAbstractScrollArea* area, Qt::Orientation axis, qreal ramp)
{
    return area ? new EdgeFades(area, axis, ramp) : nullptr;
}

} // namespace velto
