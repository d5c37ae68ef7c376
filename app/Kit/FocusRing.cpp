#include "app/Kit/FocusRing.h"

#include "app/Kit/InputMode.h"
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
    // Reading the mode makes it start watching input, the first time a focused control asks.
    return shows(true, control->isActiveWindow(), InputMode::shared().keyboard());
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
        setFocusPolicy(Qt::NoFocus);
        hide();
        control->installEventFilter(this);
        QObject::connect(control, &QObject::destroyed, this, &QObject::deleteLater);
        QObject::connect(qApp, &QApplication::focusChanged, this, [this] { refresh(); });
        QObject::connect(&InputMode::shared(), &InputMode::keyboardChanged, this, [this] { refresh(); });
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
            refresh();
            break;
        case QEvent::ParentChange:
            if (m_control && parentWidget() != m_control->parentWidget())
                setParent(m_control->parentWidget());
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
        FocusRing::paint(p, QRectF(rect()).adjusted(3, 3, -3, -3), m_radius);
    }

private:
    void refresh()
    {
        if (!m_control || !parentWidget() || m_control->parentWidget() != parentWidget()) {
            hide();
            return;
        }
        if (!FocusRing::shows(m_control)) {
            hide();
            return;
        }
        const QRectF area = m_area ? m_area() : QRectF(m_control->rect());
        const QRectF inParent = area.translated(m_control->pos());
        setGeometry(FocusRing::ringRect(inParent).toAlignedRect());
        show();
        raise();
        update();
    }

    QPointer<QWidget> m_control;
    qreal m_radius;
    std::function<QRectF()> m_area;
};

} // namespace

void FocusRing::attach(QWidget* control, qreal radius, std::function<QRectF()> area)
{
    if (!control)
        return;
    // Owned by the control's parent; goes with the control, and follows it to a new parent.
    new RingLayer(control, radius, std::move(area));
}

} // namespace velto
