/*
 * Decides when a control shows a keyboard focus ring and draws it, either by the control's own
 * painting or through a separate layer. A control that paints its own ring calls follow to be
 * repainted when the input mode changes. attach instead creates a RingLayer, which listens to the
 * control, the application's focus, the input mode and the theme, and on a change of state places
 * itself again over an ancestor with enough room.
 */
#include "app/Kit/FocusRing.h"

#include "app/Kit/Accessible.h"
#include "app/Kit/KitServices.h"
#include "app/Kit/Paint.h"
#include "core/Theme.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

namespace velto {

bool FocusRing::shows(bool focused, bool windowActive, bool keyboard)
{
    return focused && windowActive && keyboard;
}

bool FocusRing::shows(const QWidget* control)
{
    if (!control || !control->hasFocus() || !control->isVisible())
        return false;
    // With no KitServices found for the control, the input mode is unknown and no ring shows.
    const KitServices* kit = KitServices::of(control);
    return shows(true, control->isActiveWindow(), kit && kit->inputMode.keyboard());
}

QRectF FocusRing::ringRect(const QRectF& control)
{
    return control.adjusted(-3, -3, 3, 3);
}

void FocusRing::paint(QPainter& painter, const QRectF& control, qreal radius)
{
    paint(painter, control, radius, Theme::ink());
}

void FocusRing::paint(QPainter& painter, const QRectF& control, qreal radius, const QColor& color)
{
    // The path runs one pixel inside the ring's rectangle, so the 2-wide stroke ends exactly at
    // its edge and leaves a 1-pixel gap around the control. A 100 by 30 control has a 106 by 36
    // ring rectangle and a 104 by 34 path.
    const QRectF ring = ringRect(control).adjusted(1, 1, -1, -1);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(Paint::faded(color, 0.85), 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(Paint::continuousRect(ring, radius));
    painter.restore();
}

namespace {

// Drawn over the nearest ancestor with room for the whole ring, so neither a
// tight container nor a neighbour laid later cuts it.
class RingLayer final : public QWidget {
public:
    RingLayer(QWidget* control, qreal radius, std::function<QRectF()> area)
        : QWidget(control->parentWidget())
        , m_control(control)
        , m_radius(radius)
        , m_area(std::move(area))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        // A drawing, not a control: readers counting a group's controls never meet it.
        Accessible::hide(this);
        hide();
        control->installEventFilter(this);
        // The layer is a sibling or further relative of the control, not its child, so it has to
        // be told to go with it.
        QObject::connect(control, &QObject::destroyed, this, &QObject::deleteLater);
        QObject::connect(qApp, &QApplication::focusChanged, this, [this] { refresh(); });
        // The guarded pointer covers a layer that is gone by the time the callback runs.
        KitServices::reach(control, [layer = QPointer<RingLayer>(this)](KitServices& kit) {
            if (layer)
                QObject::connect(
                    &kit.inputMode, &InputMode::keyboardChanged, layer, [layer] { layer->refresh(); });
        });
        QObject::connect(&Theme::notifier(), &ThemeNotifier::themeDidChange, this, [this] { update(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
        case QEvent::ActivationChange:
        case QEvent::ParentChange:
            // Watched ancestors count as well as the control, since moving one of them shifts the
            // control without sending it a move event.
            if (watched == m_control || m_watched.contains(watched))
                refresh();
            break;
        default:
            break;
        }
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The layer is as large as the ring's rectangle, so taking 3 off each side gives back the
        // control's area that paint expects.
        FocusRing::paint(p, QRectF(rect()).adjusted(3, 3, -3, -3), m_radius);
    }

private:
    void refresh()
    {
        if (!m_control || !m_control->parentWidget() || !FocusRing::shows(m_control)) {
            hide();
            return;
        }
        const QRectF area = m_area ? m_area() : QRectF(m_control->rect());
        QWidget* host = m_control->parentWidget();
        // The area is in the control's coordinates and is moved into its parent's, then rounded
        // outwards so no part of the ring is clipped.
        QRect ring = FocusRing::ringRect(area.translated(m_control->mapTo(host, QPoint(0, 0)))).toAlignedRect();
        while (!host->isWindow() && !host->rect().contains(ring)) {
            // Translated by the host's position before stepping up, which keeps the ring in the
            // coordinates of the host being tested. For a 100 by 30 control filling a box at (20,
            // 10), the ring starts at (-3, -3), does not fit, and becomes (17, 7) in the box's
            // parent. The climb stops at the window even if the ring does not fit there.
            ring.translate(host->pos());
            host = host->parentWidget();
        }
        // The ancestors between the control and the host move it without moving the control within them.
        for (QWidget* w = m_control->parentWidget(); w && w != host; w = w->parentWidget())
            if (!m_watched.contains(w)) {
                // Each ancestor is recorded so that later refreshes do not install the filter on
                // it again.
                w->installEventFilter(this);
                m_watched << w;
            }
        // Changing the parent hides a widget and places it in new coordinates, so this comes
        // before the geometry, show and raise.
        if (parentWidget() != host)
            setParent(host);
        setGeometry(ring);
        show();
        raise();
        update();
    }

    QPointer<QWidget> m_control;
    qreal m_radius;
    std::function<QRectF()> m_area;
    QList<QObject*> m_watched;
};

} // namespace

void FocusRing::follow(QWidget* control)
{
    KitServices::reach(control, [control](KitServices& kit) {
        // The control is the connection's context, so the connection ends when the control is
        // destroyed.
        QObject::connect(&kit.inputMode, &InputMode::keyboardChanged, control, qOverload<>(&QWidget::update));
    });
}

void FocusRing::attach(QWidget* control, qreal radius, std::function<QRectF()> area)
{
    if (!control)
        return;
    // Owned by the control's parent; goes with the control, and follows it to a new parent.
    new RingLayer(control, radius, std::move(area));
}

} // namespace velto
