#include "app/Kit/DropPanel.h"

#include "app/Kit/Accessible.h"
#include "app/Kit/Panels.h"
#include "core/Theme.h"

#include <QKeyEvent>
#include <QPainter>

namespace velto {

DropPanel::DropPanel(std::function<void()> dismiss, QWidget* content, QWidget* parent)
    : QWidget(parent)
    , m_dismiss(std::move(dismiss))
    , m_content(content)
{
    setFocusPolicy(Qt::StrongFocus);
    // It takes the keyboard as it opens: a reader hears the panel's title and
    // that it is a dialog.
    Accessible::setRole(this, QAccessible::Dialog);
    // Tab and Shift+Tab go round its controls, never on into the window under it.
    Accessible::setModal(this);
    if (content) {
        setAccessibleName(content->accessibleName());
        setAccessibleDescription(content->accessibleDescription());
        // The panel speaks for what it holds: the content is no second
        // element of the same name.
        Accessible::setSeeThrough(content);
        content->setParent(this);
        content->installEventFilter(this);
        m_appear.onChange = [this] {
            Panels::fadeWhileMoving(m_content, m_appear, entranceScale, growAnchor());
            update();
        };
    }
    if (parent) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
    connect(&Theme::notifier(), &ThemeNotifier::themeDidChange, this, qOverload<>(&QWidget::update));
    place();
}

QPointF DropPanel::growAnchor() const
{
    return QPointF(layoutDirection() == Qt::RightToLeft ? 0 : 1, 0);
}

QRect DropPanel::panelRect() const
{
    if (!m_content)
        return {};
    return m_content->geometry();
}

void DropPanel::place()
{
    if (!m_content)
        return;
    QSize size
        = m_content->sizeHint().expandedTo(m_content->minimumSize()).boundedTo(m_content->maximumSize());
    // Never past the bottom of the window: the content scrolls instead.
    size.setHeight(std::max(0, std::min(size.height(), height() - topInset - bottomInset)));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int x = rtl ? trailingInset : width() - trailingInset - size.width();
    m_content->setGeometry(QRect(QPoint(x, topInset), size));
}

bool DropPanel::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == parentWidget() && event->type() == QEvent::Resize)
        || (watched == m_content && event->type() == QEvent::LayoutRequest)) {
        if (watched == parentWidget())
            setGeometry(parentWidget()->rect());
        place();
        update();
    }
    return QWidget::eventFilter(watched, event);
}

void DropPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void DropPanel::showEvent(QShowEvent* event)
{
    place();
    m_appear.animateTo(1, Motion::unlessReduced(this, Motion::base));
    Panels::fadeWhileMoving(m_content, m_appear, entranceScale, growAnchor());
    setFocus(Qt::OtherFocusReason);
    QWidget::showEvent(event);
}

void DropPanel::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        if (m_dismiss)
            m_dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

void DropPanel::mousePressEvent(QMouseEvent* event)
{
    // Clicks the content leaves unhandled bubble up here too; only those outside close it.
    event->accept();
    if (panelRect().contains(event->position().toPoint()))
        return;
    if (m_dismiss)
        m_dismiss();
}

void DropPanel::paintEvent(QPaintEvent*)
{
    if (!m_content)
        return;
    QPainter p(this);
    const qreal t = m_appear.value();
    p.setOpacity(std::clamp(t, 0.0, 1.0));
    // The surface grows with its content from the top trailing corner.
    const QRectF panel = panelRect();
    const QPointF anchor(panel.left() + growAnchor().x() * panel.width(), panel.top());
    const qreal s = Panels::entranceScale(entranceScale, t);
    p.translate(anchor);
    p.scale(s, s);
    p.translate(-anchor);
    Panels::paintSurface(p, panel, radius);
}

} // namespace velto
