/*
 * Draws one toast and handles its entrance, its action and being dragged away. Entrance progress
 * (m_shown) and drag offset (m_drag) together decide place and opacity; whatever changes them ends
 * in refresh(), which updates the opacity effect, moves the action button and repaints. Mouse
 * events reach the drag methods from the view itself or, through the event filter, from the button
 * lying on it. The view never closes itself: it calls m_dismiss, and m_pause when it starts or
 * stops being held.
 */
#include "app/Kit/ToastView.h"
#include "app/Kit/Accessible.h"

#include "app/Kit/DuoIcon.h"
#include "app/Kit/FocusRing.h"
#include "app/Kit/Icons.h"
#include "app/Kit/Paint.h"
#include "app/Kit/Pressable.h"
#include "core/Theme.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace velto {

namespace {

constexpr qreal kSidePadding = 16;
constexpr qreal kGap = 10;
constexpr qreal kActionLead = 6;
constexpr qreal kIconSize = 15;
// Left, top, right, bottom. sizeHint() adds this room and barRect() takes it off again; the bottom
// is deepest because the shadows fall downwards and the bar starts 8 px low.
const QMargins kShadowRoom(22, 12, 22, 30);

QFont messageFont()
{
    return Paint::systemFont(13, QFont::Medium);
}

QFont actionFont()
{
    QFont font = Paint::systemFont(13, QFont::DemiBold);
    font.setUnderline(true);
    return font;
}

} // namespace

// The toast's action: its title underlined in the paper colour, 6 px of
// padding on its leading side inside the hit area.
class ToastAction final : public QAbstractButton {
public:
    ToastAction(const QString& title, QWidget* parent)
        : QAbstractButton(parent)
        , m_title(title)
    {
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(title);
        m_pressable = new PressableStyle(this, 0.94, 6);
        const QFontMetricsF metrics(actionFont());
        // The lead is part of the button's width, so a title 41.2 px wide gives ceil(47.2) = 48.
        // It is as high as the bar, and sizeHint() counts on this fixed width.
        setFixedSize(int(std::ceil(metrics.horizontalAdvance(title) + kActionLead)), int(ToastView::barHeight));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        m_pressable->apply(p, rect());
        p.setFont(actionFont());
        p.setPen(Theme::paper());
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QRectF text = rtl ? QRectF(rect()).adjusted(0, 0, -kActionLead, 0)
                                : QRectF(rect()).adjusted(kActionLead, 0, 0, 0);
        p.drawText(text, Qt::AlignVCenter | Paint::leadingEdge(rtl) | Qt::TextSingleLine, m_title);
    }

private:
    QString m_title;
    PressableStyle* m_pressable;
};

ToastView::ToastView(Toast toast, std::function<void()> dismiss, std::function<void(bool)> pause, QWidget* parent)
    : QWidget(parent)
    , m_toast(std::move(toast))
    , m_dismiss(std::move(dismiss))
    , m_pause(std::move(pause))
{
    setAttribute(Qt::WA_Hover);
    setAccessibleName(m_toast.message);
    Accessible::setRole(this, QAccessible::StaticText);
    if (m_toast.actionTitle) {
        m_action = new ToastAction(*m_toast.actionTitle, this);
        // The button takes the mouse events over it, so the view has to listen in to let a drag
        // start there and to learn of its focus.
        m_action->installEventFilter(this);
        connect(m_action, &QAbstractButton::clicked, this, [this] {
            // The dismissal may delete this view.
            const auto action = m_toast.action;
            // Both callbacks are copied before either runs, so no member is read once action() has
            // been called.
            const auto dismiss = m_dismiss;
            if (action)
                action();
            if (dismiss)
                dismiss();
        });
    }
    m_shown.onChange = [this] { refresh(); };
    // Each tween drives one axis, but either change applies both values, so the bar moves along
    // one path.
    auto snap = [this] { setDrag(QPointF(m_snapX.value(), m_snapY.value())); };
    m_snapX.onChange = snap;
    m_snapY.onChange = snap;
    // Comes after the action is made, since sizeHint() includes its width. The refresh() that
    // follows leaves the bar fully transparent, as m_shown is still 0.
    resize(sizeHint());
    refresh();
    connect(&Theme::notifier(), &ThemeNotifier::themeDidChange, this, qOverload<>(&QWidget::update));
}

// Leaves the size to the parent: until the view is resized, a longer message is elided when
// painted.
void ToastView::setMessage(const QString& message)
{
    if (message == m_toast.message)
        return;
    m_toast.message = message;
    setAccessibleName(message);
    updateGeometry();
    update();
}

// Must add up the same parts paintEvent() lays out. A message 100 px wide takes 16 + icon box + 10
// + 100 + 16; an action 48 px wide adds 58. The shadow room then adds 44 to the width and 42 to
// the height.
QSize ToastView::sizeHint() const
{
    qreal width = kSidePadding + Icons::boxFor(kIconSize) + kGap
                  + QFontMetricsF(messageFont()).horizontalAdvance(m_toast.message) + kSidePadding;
    if (m_action)
        width += kGap + m_action->width();
    return QSize(int(std::ceil(width)), int(barHeight)).grownBy(kShadowRoom);
}

QMargins ToastView::shadowRoom()
{
    return kShadowRoom;
}

QRectF ToastView::barRect() const
{
    // The bar slides inside a widget that stays put: at m_shown 0.25 it is 6 px below its final
    // place.
    const qreal lift = (1 - m_shown.value()) * 8;
    return QRectF(rect().marginsRemoved(kShadowRoom)).translated(0, lift);
}

// Measured per axis and strictly: 24 px up or down springs back and 25 dismisses; sideways the
// limit is 60.
bool ToastView::dragDismisses(QPointF t)
{
    return std::abs(t.y()) > 24 || std::abs(t.x()) > 60;
}

// Adds both axes, so a drag of (30, 30) gives 1 - 60 / 120 = 0.5. Beyond 120 px in all it stays at
// 0.
qreal ToastView::opacityFor(QPointF t)
{
    return std::max(0.0, 1 - (std::abs(t.x()) + std::abs(t.y())) / 120);
}

qreal ToastView::barOpacity() const
{
    return m_shown.value() * opacityFor(m_drag);
}

void ToastView::refresh()
{
    // An opacity effect costs a full repaint per frame, so it is there only while the bar is see-through.
    const qreal opacity = barOpacity();
    if (opacity >= 1) {
        setGraphicsEffect(nullptr);
    } else {
        auto* fade = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
        if (!fade) {
            // The widget owns its effect and deletes it when another or null is set, so it is
            // looked up each time and not kept in a member.
            fade = new QGraphicsOpacityEffect(this);
            setGraphicsEffect(fade);
        }
        fade->setOpacity(opacity);
    }
    if (m_action) {
        const QRectF bar = barRect();
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const qreal x = rtl ? bar.left() + kSidePadding : bar.right() - kSidePadding - m_action->width();
        // The button is a child widget and doesn't follow the painted bar by itself; it is moved
        // along with the lift, at the trailing end for the layout direction.
        m_action->move(QPoint(int(std::round(x)), int(std::round(bar.top()))));
    }
    update();
}

void ToastView::resizeEvent(QResizeEvent* event)
{
    refresh();
    QWidget::resizeEvent(event);
}

void ToastView::showEvent(QShowEvent* event)
{
    // Hiding doesn't reset m_shown, so a view that has come in and is shown again does not slide
    // in a second time.
    m_shown.animateTo(1, Motion::unlessReduced(this, comeIn));
    refresh();
    QWidget::showEvent(event);
}

void ToastView::enterEvent(QEnterEvent* event)
{
    setHeld(m_focused, true);
    QWidget::enterEvent(event);
}

void ToastView::leaveEvent(QEvent* event)
{
    setHeld(m_focused, false);
    QWidget::leaveEvent(event);
}

// Pointer and focus count as one hold, and m_pause hears only of changes to it: if the pointer
// leaves while the action has focus, nothing is reported until the focus goes too.
void ToastView::setHeld(bool focused, bool hovered)
{
    const bool was = m_focused || m_hovered;
    m_focused = focused;
    m_hovered = hovered;
    const bool held = m_focused || m_hovered;
    if (held != was && m_pause)
        m_pause(held);
}

void ToastView::setDrag(QPointF drag)
{
    m_drag = drag;
    // The offset is applied to m_home, not to the present position, so repeated calls don't add
    // up.
    move(m_home + drag.toPoint());
    refresh();
}

void ToastView::dragStarted(QPointF global)
{
    m_pressAt = global;
    m_dragging = false;
    // At rest, home is taken anew, as the parent may have moved the view since the last drag.
    // During a snap back m_home is still the place the bar is heading for, so it is kept.
    if (!m_snapX.isRunning() && !m_snapY.isRunning())
        m_home = pos() - m_drag.toPoint();
}

// Works in global coordinates because the view moves under the pointer, which would shift local
// ones. Without a press, or after a dismissal, moves are ignored.
void ToastView::dragMoved(QPointF global)
{
    if (!m_pressAt || m_dismissed)
        return;
    const QPointF t = global - *m_pressAt;
    // The threshold counts only until the drag starts: (4, 4) is 5.7 px and still a click, (5, 4)
    // is 6.4 and a drag. After that the bar follows the pointer back to its start too.
    if (!m_dragging && std::hypot(t.x(), t.y()) < minimumDrag)
        return;
    if (!m_dragging && m_action)
        m_action->setDown(false); // a drag that starts on the action is no click
    m_dragging = true;
    // The tweens are kept at the drag offset so that a snap back starts from where the bar is.
    m_snapX.jumpTo(t.x());
    m_snapY.jumpTo(t.y());
    setDrag(t);
}

void ToastView::dragEnded()
{
    // Remembered before the reset, since a press that never became a drag must neither dismiss nor
    // snap back.
    const bool dragged = m_dragging;
    m_pressAt.reset();
    m_dragging = false;
    if (!dragged || m_dismissed)
        return;
    if (dragDismisses(m_drag)) {
        // It stays where it was dragged, faded by the distance.
        m_dismissed = true;
        // The flag is set before this call and no member is touched after it, as the callback may
        // delete the view.
        if (m_dismiss)
            m_dismiss();
        return;
    }
    // The snap back is feedback, so it animates also under Reduce Motion.
    m_snapX.animateTo(0, snapBack);
    m_snapY.animateTo(0, snapBack);
}

void ToastView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        dragStarted(event->globalPosition());
}

void ToastView::mouseMoveEvent(QMouseEvent* event)
{
    dragMoved(event->globalPosition());
}

void ToastView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        dragEnded();
}

bool ToastView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_action) {
        switch (event->type()) {
        // A keyboard user who reached the action has it for as long as they stay.
        case QEvent::FocusIn:
            setHeld(true, m_hovered);
            break;
        case QEvent::FocusOut:
            setHeld(false, m_hovered);
            break;
        case QEvent::MouseButtonPress:
            // The press also goes on to the button, which shows as pressed until a drag begins.
            dragStarted(static_cast<QMouseEvent*>(event)->globalPosition());
            break;
        case QEvent::MouseMove:
            dragMoved(static_cast<QMouseEvent*>(event)->globalPosition());
            break;
        case QEvent::MouseButtonRelease:
            if (m_dragging) {
                dragEnded();
                return true; // no click at the end of a drag
            }
            // Without a drag the release reaches the button, which then clicks as usual.
            m_pressAt.reset();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ToastView::paintEvent(QPaintEvent*)
{
    const Theme::Colors& c = Theme::colors();
    const QRectF bar = barRect();
    const qreal radius = Theme::radius(barHeight);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    Paint::shadow(p, bar, radius, {QColor::fromRgbF(0, 0, 0, 0.08f), 2, {0, 1}});
    Paint::shadow(p, bar, radius, {QColor::fromRgbF(0, 0, 0, 0.20f), 14, {0, 6}});
    p.fillPath(Paint::continuousRect(bar, radius), c.ink);

    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const qreal icon = Icons::boxFor(kIconSize);
    const qreal iconCenter = rtl ? bar.right() - kSidePadding - icon / 2 : bar.left() + kSidePadding + icon / 2;
    DuoIcon::paint(p, QPointF(iconCenter, bar.center().y()), kIconSize, m_toast.icon, c.paper, Theme::isDark());
    const qreal textStart = kSidePadding + icon + kGap;
    const qreal textEnd = kSidePadding + (m_action ? m_action->width() + kGap : 0);
    // The same insets mirrored: the icon takes the leading side and the action the trailing one.
    // As sizeHint() rounds up, a message fits whole at that size and is elided only in a narrower
    // view.
    const QRectF text = rtl ? bar.adjusted(textEnd, 0, -textStart, 0) : bar.adjusted(textStart, 0, -textEnd, 0);
    p.setFont(messageFont());
    p.setPen(c.paper);
    p.drawText(text, Qt::AlignVCenter | Paint::leadingEdge(rtl) | Qt::TextSingleLine,
        QFontMetricsF(messageFont()).elidedText(m_toast.message, Qt::ElideRight, text.width()));
}

} // namespace velto
