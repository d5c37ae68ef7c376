/*
 * Paints text buttons from a small table of looks: static functions map a kind, with its enabled
 * and hovered state, to colours, opacity and padding, and the button reads them afresh at each
 * paint. A theme change therefore needs no more than a repaint. Pointer entry and exit drive a
 * tween between 0 and 1, and painting blends the resting and hovered colours by that amount. The
 * attached pressable is applied to the painter before anything is drawn, so what it changes there
 * covers fill, border and title alike.
 */
#include "app/Kit/VeltoButtonStyle.h"

#include "app/Kit/Paint.h"
#include "app/Kit/Pressable.h"
#include "core/Theme.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace velto {

using Kind = VeltoButtonStyle::Kind;

QColor VeltoButtonStyle::red()
{
    return Theme::textColor(u"red").value_or(QColor(255, 59, 48));
}

QColor VeltoButtonStyle::foreground(Kind kind, bool enabled, bool hovered)
{
    const Theme::Colors& c = Theme::colors();
    switch (kind) {
    case Kind::primary:
        // A disabled primary button swaps its ink background for one based on the theme's fill
        // colour, so its text has to change colour with it.
        return enabled ? c.paper : c.inkSecondary;
    case Kind::quiet:
        return c.ink;
    case Kind::destructive:
        return c.paper;
    case Kind::plain:
        return hovered ? c.ink : c.inkSecondary;
    }
    return c.ink;
}

QColor VeltoButtonStyle::background(Kind kind, bool enabled, bool hovered)
{
    const Theme::Colors& c = Theme::colors();
    switch (kind) {
    case Kind::primary:
        // Tested before hover, so a disabled primary button keeps the same background with the
        // pointer over it.
        if (!enabled)
            return Paint::faded(c.fill, 1.6);
        return hovered ? Paint::faded(c.ink, 0.86) : c.ink;
    case Kind::quiet:
        return hovered ? Paint::faded(c.fill, 1.8) : c.fill;
    case Kind::destructive:
        return hovered ? Paint::faded(red(), 0.88) : red();
    case Kind::plain:
        return hovered ? c.fill : QColor(Qt::transparent);
    }
    return Qt::transparent;
}

QColor VeltoButtonStyle::border(Kind kind)
{
    return kind == Kind::quiet ? Theme::stroke() : QColor(Qt::transparent);
}

qreal VeltoButtonStyle::opacity(Kind kind, bool enabled)
{
    if (enabled)
        return 1;
    // The primary kind already changes its colours when disabled and needs little fading; the
    // others keep theirs and rely on opacity to look disabled.
    return kind == Kind::primary ? 0.9 : 0.45;
}

qreal VeltoButtonStyle::sidePadding(Kind kind)
{
    return kind == Kind::plain ? 6 : 14;
}

QFont VeltoButton::labelFont()
{
    return Paint::systemFont(13, QFont::DemiBold);
}

VeltoButton::VeltoButton(const QString& title, VeltoButtonStyle style, QWidget* parent)
    : QAbstractButton(parent)
    , m_style(style)
{
    setTitle(title);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(style.wide ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_hoverAmount.onChange = [this] { update(); };
    // The ring goes round the whole button: round the label alone it would be
    // ink on the ink of a primary button, and no one would see it.
    m_pressable = new PressableStyle(this, VeltoButtonStyle::pressedScale, VeltoButtonStyle::radius);
    connect(&Theme::notifier(), &ThemeNotifier::themeDidChange, this, qOverload<>(&QWidget::update));
}

VeltoButton::~VeltoButton() = default;

void VeltoButton::setTitle(const QString& title)
{
    // Kept apart from QAbstractButton::text, which would read "&" as a mnemonic.
    m_title = title;
    setAccessibleName(title);
    updateGeometry();
    update();
}

QSize VeltoButton::sizeHint() const
{
    const qreal text = QFontMetricsF(labelFont()).horizontalAdvance(m_title);
    // Rounding up keeps the title from being elided at its own size hint: a title 40.3 wide gives
    // 40.3 + 28 = 68.3, so 69, or 53 in the plain kind.
    return QSize(int(std::ceil(text + 2 * VeltoButtonStyle::sidePadding(m_style.kind))), int(m_style.height));
}

void VeltoButton::setHover(bool hover)
{
    if (m_hover == hover)
        return;
    m_hover = hover;
    m_hoverAmount.animateTo(hover ? 1 : 0, Motion::unlessReduced(this, Motion::fast));
}

void VeltoButton::enterEvent(QEnterEvent* event)
{
    // Entering a disabled button counts as no hover.
    setHover(isEnabled());
    QAbstractButton::enterEvent(event);
}

void VeltoButton::leaveEvent(QEvent* event)
{
    setHover(false);
    QAbstractButton::leaveEvent(event);
}

bool VeltoButton::hitButton(const QPoint& pos) const
{
    // The corners outside the rounded shape belong to the widget but do not take a press.
    return Paint::continuousRect(rect(), VeltoButtonStyle::radius).contains(pos);
}

void VeltoButton::paintEvent(QPaintEvent*)
{
    const Kind kind = m_style.kind;
    const bool enabled = isEnabled();
    // A disabled button skips the tween and takes one end of the blend at once.
    const qreal h = enabled ? m_hoverAmount.value() : (m_hover ? 1 : 0);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(VeltoButtonStyle::opacity(kind, enabled));
    const QRectF r = rect();
    m_pressable->apply(p, r);
    p.fillPath(Paint::continuousRect(r, VeltoButtonStyle::radius),
               Paint::mix(VeltoButtonStyle::background(kind, enabled, false),
                          VeltoButtonStyle::background(kind, enabled, true), h));
    Paint::innerBorder(p, r, VeltoButtonStyle::radius, VeltoButtonStyle::border(kind));
    p.setFont(labelFont());
    p.setPen(Paint::mix(VeltoButtonStyle::foreground(kind, enabled, false),
                        VeltoButtonStyle::foreground(kind, enabled, true), h));
    const qreal pad = VeltoButtonStyle::sidePadding(kind);
    // The ellipsis appears when a layout makes the button narrower than its title and padding.
    p.drawText(r.adjusted(pad, 0, -pad, 0), Qt::AlignCenter | Qt::TextSingleLine,
               QFontMetricsF(labelFont()).elidedText(m_title, Qt::ElideRight, r.width() - 2 * pad));
}

} // namespace velto
