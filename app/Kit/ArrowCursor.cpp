#include "app/Kit/ArrowCursor.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>

namespace velto::ArrowCursor {

View::View(QWidget* parent)
    : QWidget(parent)
{
    // The view takes no input at all; it watches the pointer over the whole
    // application and holds the arrow while the pointer is over it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    qApp->installEventFilter(this);
}

View::~View()
{
    setArrow(false);
}

bool View::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseMove:
        if (watched->isWidgetType() || watched->isWindowType())
            follow(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        break;
    case QEvent::Leave:
        if (watched == window())
            setArrow(false);
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void View::follow(QPoint global)
{
    const bool inside = isVisible() && rect().contains(mapFromGlobal(global));
    setArrow(inside);
}

void View::hideEvent(QHideEvent* event)
{
    setArrow(false);
    QWidget::hideEvent(event);
}

void View::setArrow(bool arrow)
{
    if (m_arrow == arrow)
        return;
    m_arrow = arrow;
    if (arrow)
        QApplication::setOverrideCursor(Qt::ArrowCursor);
    else
        QApplication::restoreOverrideCursor();
}

} // namespace velto::ArrowCursor
