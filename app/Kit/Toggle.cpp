/*
 * Runs a checkable row whose text sits in two child labels while the switch is painted straight
 * onto the row by its paint event. The button's checked state is the source of truth: its toggled
 * signal feeds the track, whose tween runs between 0 and 1 and repaints the row as it changes. A
 * click also reaches the onToggle callback once the new state is set, while a programmatic
 * setChecked moves the knob without calling it. Measuring and placing share one text width, so a
 * wrapping detail is measured at the width it gets.
 */
#include "app/Kit/Toggle.h"

#include "app/Kit/Accessible.h"
#include "app/Kit/FocusRing.h"
#include "app/Kit/Paint.h"
#include "core/Theme.h"

#include <QLabel>
#include <QPainter>

namespace velto {

namespace {
constexpr int kSpacing = 14;
constexpr int kMinimumGap = 10;
constexpr int kLineGap = 2;
} // namespace

SwitchTrack::SwitchTrack(QWidget* owner)
    : m_owner(owner)
{
    m_position.onChange = [owner] { owner->update(); };
}

// The knob travels 38 - 18 - 4 = 16, which leaves 2 at each end. Left to right it goes from 2
// (off) to 18 (on); right to left the result is mirrored, 18 when off and 2 when on.
qreal SwitchTrack::knobX(qreal position, Qt::LayoutDirection direction)
{
    const qreal travel = width - knobSize - 4;
    const qreal fromLeading = 2 + travel * position;
    return direction == Qt::RightToLeft ? width - knobSize - fromLeading : fromLeading;
}

void SwitchTrack::setOn(bool on)
{
    if (m_on == on)
        return;
    m_on = on;
    m_position.animateTo(on ? 1 : 0, Motion::unlessReduced(m_owner, slide));
}

void SwitchTrack::place(bool on)
{
    m_on = on;
    m_position.jumpTo(on ? 1 : 0);
}

void SwitchTrack::paint(QPainter& painter, const QRectF& track, bool enabled, Qt::LayoutDirection direction) const
{
    const Theme::Colors& c = Theme::colors();
    // Only the colours use the clamped value, since a spring may run past its ends; the knob's
    // place takes the raw value and so keeps any overshoot.
    const qreal t = std::clamp(m_position.value(), 0.0, 1.0);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(painter.opacity() * (enabled ? 1 : 0.45));
    painter.fillPath(Paint::continuousRect(track, 7), Paint::mix(Paint::faded(c.ink, 0.14), c.ink, t));
    Paint::innerBorder(painter, track, 7, Paint::mix(Paint::faded(c.ink, 0.28), Qt::transparent, t));
    const QRectF knob(track.left() + knobX(m_position.value(), direction), track.top() + 2, knobSize, knobSize);
    Paint::shadow(painter, knob, 5, {QColor::fromRgbF(0, 0, 0, 0.18f), 1.5, {0, 1}});
    painter.fillPath(Paint::continuousRect(knob, 5), Paint::mix(Paint::faded(c.ink, 0.62), c.paper, t));
    painter.restore();
}

VeltoToggle::VeltoToggle(const QString& title, std::optional<QString> detail, bool on, QWidget* parent)
    : QAbstractButton(parent)
    , m_track(this)
{
    // Must precede setChecked, which a button that is not checkable ignores.
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor); // also while disabled
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // A check box to assistive technologies: its checked state says on or off.
    Accessible::setRole(this, QAccessible::CheckBox);
    setAccessibleName(title);
    m_title = new QLabel(title, this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(Paint::systemFont(13, QFont::Medium));
    // Lets clicks on the text reach the button underneath.
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A button's children would otherwise draw in the button-text colour.
    m_title->setForegroundRole(QPalette::WindowText);
    if (detail) {
        // Heard after the name and the state, as the row reads.
        setAccessibleDescription(*detail);
        m_detail = new QLabel(*detail, this);
        m_detail->setTextFormat(Qt::PlainText);
        m_detail->setWordWrap(true);
        m_detail->setFont(Paint::systemFont(11.5));
        m_detail->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_detail->setForegroundRole(QPalette::WindowText);
    }
    // Clicks change the value without calling checkStateSet, so follow the signal.
    connect(this, &QAbstractButton::toggled, this, [this](bool checked) { m_track.setOn(checked); });
    setChecked(on);
    m_track.place(on); // a new row starts where it is, without sliding
    FocusRing::attach(this, 8);
    restyle();
    connect(&Theme::notifier(), &ThemeNotifier::themeDidChange, this, &VeltoToggle::restyle);
}

void VeltoToggle::setDetail(const QString& detail)
{
    // A row built without a detail has no label to fill, so the call does nothing.
    if (!m_detail || m_detail->text() == detail)
        return;
    m_detail->setText(detail);
    setAccessibleDescription(detail);
    updateGeometry();
    // The new text may leave the row's size unchanged, and then no resize event would place the
    // labels.
    placeLabels();
}

void VeltoToggle::restyle()
{
    Paint::setTextColor(m_title, Theme::ink());
    Paint::setTextColor(m_detail, Theme::inkTertiary());
    update();
}

int VeltoToggle::textWidth(int width) const
{
    // At the hinted width of 320 this leaves 320 - 38 - 14 - 10 = 258 for the text; a row narrower
    // than 62 gets 0 rather than a negative width.
    return std::max(0, width - int(SwitchTrack::width) - kSpacing - kMinimumGap);
}

int VeltoToggle::heightForWidth(int width) const
{
    const int w = textWidth(width);
    int h = m_title->heightForWidth(w) > 0 ? m_title->heightForWidth(w) : m_title->sizeHint().height();
    if (m_detail)
        h += kLineGap + m_detail->heightForWidth(w);
    return std::max(h, int(SwitchTrack::height));
}

QSize VeltoToggle::sizeHint() const
{
    const int width = 320;
    return QSize(width, heightForWidth(width));
}

QRectF VeltoToggle::trackRect() const
{
    const qreal y = (height() - SwitchTrack::height) / 2;
    const qreal x = layoutDirection() == Qt::RightToLeft ? 0 : width() - SwitchTrack::width;
    return QRectF(x, y, SwitchTrack::width, SwitchTrack::height);
}

void VeltoToggle::resizeEvent(QResizeEvent* event)
{
    placeLabels();
    QAbstractButton::resizeEvent(event);
}

void VeltoToggle::placeLabels()
{
    const int w = textWidth(width());
    const int titleHeight = m_title->sizeHint().height();
    const int detailHeight = m_detail ? m_detail->heightForWidth(w) : 0;
    const int total = titleHeight + (m_detail ? kLineGap + detailHeight : 0);
    const int top = (height() - total) / 2;
    // In a right-to-left row 320 wide the text starts at 62, clear of the track, which then
    // occupies 0 to 38.
    const int x = layoutDirection() == Qt::RightToLeft ? width() - w : 0;
    m_title->setGeometry(x, top, w, titleHeight);
    if (m_detail)
        m_detail->setGeometry(x, top + titleHeight + kLineGap, w, detailHeight);
}

void VeltoToggle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    m_track.paint(p, trackRect(), isEnabled(), layoutDirection());
}

void VeltoToggle::nextCheckState()
{
    // The base flips the state first, so isChecked already gives the callback the new value.
    QAbstractButton::nextCheckState();
    if (onToggle)
        onToggle(isChecked());
}

} // namespace velto
