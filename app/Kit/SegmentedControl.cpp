/*
 * Draws a row of options and lets mouse and keys choose one. The options and the selected value
 * are the state; the selected index is looked up from them each time, and segmentRect() gives the
 * geometry that painting, hit testing, the pill and the focus ring share. A click or key press
 * goes through setSelection() and then onSelect, while a resize or show places the pill without a
 * slide.
 */
#include "app/Kit/SegmentedControl.h"

#include "app/Kit/Accessible.h"
#include "app/Kit/FocusRing.h"
#include "app/Kit/Paint.h"
#include "core/Theme.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace velto {

VeltoSegmented::VeltoSegmented(QList<Option> options, QVariant selection, QWidget* parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_selection(std::move(selection))
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // 26 + 2 * 2 makes a fixed height of 30.
    setFixedHeight(int(segmentHeight + 2 * padding));
    m_pillX.onChange = [this] { update(); };
    m_pillWidth.onChange = [this] { update(); };
    // The ring goes round the selected segment, or round the whole control when nothing is
    // selected.
    FocusRing::attach(this, 6, [this] {
        const auto index = selectedIndex(m_options, m_selection);
        return index ? segmentRect(*index) : QRectF(rect());
    });
    connect(&Theme::notifier(), &ThemeNotifier::themeDidChange, this, qOverload<>(&QWidget::update));
}

std::optional<int> VeltoSegmented::selectedIndex(const QList<Option>& options, const QVariant& selection)
{
    for (int i = 0; i < options.size(); ++i) {
        if (options[i].value == selection)
            return i;
    }
    return std::nullopt;
}

// Does not call onSelect, so an owner can set the value without hearing it back. A value that
// matches no option is kept, and the pill is not drawn.
void VeltoSegmented::setSelection(const QVariant& selection)
{
    if (m_selection == selection)
        return;
    m_selection = selection;
    // Comes after the assignment, since movePill() reads m_selection.
    movePill(true);
    update();
    Accessible::valueChanged(this);
}

QRectF VeltoSegmented::segmentRect(int index) const
{
    const int n = int(m_options.size());
    // Also keeps an empty option list from reaching the division by n.
    if (index < 0 || index >= n)
        return {};
    const qreal inner = width() - 2 * padding;
    // At width 200 with three options: inner is 196, w is (196 - 4) / 3 = 64, and the segments
    // start at 2, 68 and 134. Right to left, index 0 starts at 200 - 2 - 64 = 134.
    const qreal w = (inner - spacing * (n - 1)) / n;
    qreal x = padding + index * (w + spacing);
    if (layoutDirection() == Qt::RightToLeft)
        x = width() - x - w;
    return QRectF(x, padding, w, segmentHeight);
}

QRectF VeltoSegmented::pillRect() const
{
    if (!selectedIndex(m_options, m_selection))
        return {};
    return QRectF(m_pillX.value(), padding, m_pillWidth.value(), segmentHeight);
}

void VeltoSegmented::movePill(bool animated)
{
    const auto index = selectedIndex(m_options, m_selection);
    // The tweens keep their last place, so a later selection slides from there.
    if (!index)
        return;
    const QRectF target = segmentRect(*index);
    // The first placement, and any before the control has settled on screen, does not slide.
    const std::optional<Motion::Curve> curve
        = animated && m_ready ? Motion::unlessReduced(this, slide) : std::nullopt;
    m_pillX.animateTo(target.x(), curve);
    m_pillWidth.animateTo(target.width(), curve);
}

QSize VeltoSegmented::sizeHint() const
{
    // Measured in the selected weight for every title, so the hint does not depend on which one is
    // selected. Three options with a widest title of 40 give 3 * 64 + 4 + 4 = 200.
    const QFontMetricsF metrics(Paint::systemFont(12.5, QFont::DemiBold));
    qreal widest = 0;
    for (const Option& option : m_options)
        widest = std::max(widest, metrics.horizontalAdvance(option.title));
    const int n = int(m_options.size());
    return QSize(int(std::ceil(n * (widest + 24) + spacing * (n - 1) + 2 * padding)),
                 int(segmentHeight + 2 * padding));
}

void VeltoSegmented::resizeEvent(QResizeEvent* event)
{
    // Segment widths follow the control's width, so the pill jumps along with its segment instead
    // of trailing behind.
    movePill(false);
    QWidget::resizeEvent(event);
}

void VeltoSegmented::showEvent(QShowEvent* event)
{
    movePill(false);
    // Scheduled once, at the first show; without a motion context m_ready stays false and the pill
    // keeps jumping.
    if (!m_readyScheduled) {
        m_readyScheduled = true;
        if (const MotionContext* motion = MotionContext::of(this))
            m_readyTimer = motion->scheduler().after(readyDelay, this, [this] { m_ready = true; });
    }
    QWidget::showEvent(event);
}

std::optional<int> VeltoSegmented::indexAt(QPointF point) const
{
    for (int i = 0; i < m_options.size(); ++i) {
        // Each segment takes half the gap on either side and the padding above and below, so a
        // click between two segments still hits one. On the shared edge the lower index wins.
        if (segmentRect(i).adjusted(-spacing / 2, -padding, spacing / 2, padding).contains(point))
            return i;
    }
    return std::nullopt;
}

void VeltoSegmented::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    if (const auto index = indexAt(event->position())) {
        // A copy, so it stays valid whatever onSelect does to the control. onSelect is also called
        // when the segment was already selected.
        const QVariant value = m_options[*index].value;
        setSelection(value);
        if (onSelect)
            onSelect(value);
    }
}

void VeltoSegmented::keyPressEvent(QKeyEvent* event)
{
    int step = event->key() == Qt::Key_Right ? 1 : event->key() == Qt::Key_Left ? -1 : 0;
    // Told as a combo box, it answers a combo box's keys too.
    if (Accessible::roleOf(this) == QAccessible::ComboBox
        && (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up))
        step = (event->key() == Qt::Key_Down) == (layoutDirection() == Qt::LeftToRight) ? 1 : -1;
    if (!step || m_options.isEmpty())
        return QWidget::keyPressEvent(event);
    const int direction = layoutDirection() == Qt::RightToLeft ? -step : step;
    // With nothing selected, a forward step starts from -1 and lands on the first option, a
    // backward one starts past the end and lands on the last.
    const int current = selectedIndex(m_options, m_selection).value_or(direction > 0 ? -1 : int(m_options.size()));
    const int next = std::clamp(current + direction, 0, int(m_options.size()) - 1);
    const QVariant value = m_options[next].value;
    // At either end the clamp leaves next equal to current: no child is announced, but onSelect is
    // still called.
    const bool moved = next != current;
    setSelection(value);
    if (moved)
        Accessible::childChosen(this, next, true);
    if (onSelect)
        onSelect(value);
}

void VeltoSegmented::paintEvent(QPaintEvent*)
{
    const Theme::Colors& c = Theme::colors();
    const bool dark = Theme::isDark();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(Paint::continuousRect(rect(), 8), c.fill);
    const QRectF pill = pillRect();
    // Empty without a selection, and before the first placement, when the width is still 0.
    if (!pill.isEmpty()) {
        Paint::shadow(p, pill, 6, {QColor::fromRgbF(0, 0, 0, 0.1f), 2, {0, 1}});
        p.fillPath(Paint::continuousRect(pill, 6), dark ? Paint::faded(c.ink, 0.2) : c.card);
        if (dark)
            Paint::innerBorder(p, pill, 6, Paint::faded(c.ink, 0.18));
    }
    const auto selected = selectedIndex(m_options, m_selection);
    for (int i = 0; i < m_options.size(); ++i) {
        // An empty optional equals no index, so without a selection every title gets the medium
        // weight.
        const bool on = selected == i;
        const QFont font = Paint::systemFont(12.5, on ? QFont::DemiBold : QFont::Medium);
        const QRectF r = segmentRect(i);
        p.setFont(font);
        p.setPen(on ? c.ink : c.inkSecondary);
        p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine,
                   QFontMetricsF(font).elidedText(m_options[i].title, Qt::ElideRight, r.width() - 8));
    }
}

} // namespace velto
