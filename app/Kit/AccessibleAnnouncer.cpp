/*
 * Turns a text to announce into accessibility events about one status element, which is registered
 * with Qt for as long as its BusAnnouncer lives. Each announcement first writes the message and
 * urgency into that element and then sends events about it, so whoever reacts reads the new state
 * back. The element keeps no window of its own: its parent, window and position are worked out at
 * each query.
 */
#include "app/Kit/AccessibleAnnouncer.h"

#include "app/Kit/Accessible.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

namespace velto {

namespace {

// The active window wins, else the first visible top-level one; null when nothing is shown, which
// callers must handle.
QWidget* speakingWindow()
{
    if (QWidget* active = QApplication::activeWindow())
        return active;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows)
        if (window->isVisible())
            return window;
    return nullptr;
}

class StatusElement final : public QAccessibleInterface {
public:
    bool isValid() const override { return true; }
    // No QObject stands behind the element, so it is reached through its registered id.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override
    {
        QWidget* window = speakingWindow();
        return window ? window->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override
    {
        if (QWidget* window = speakingWindow())
            return QAccessible::queryAccessibleInterface(window);
        return QAccessible::queryAccessibleInterface(qApp);
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override { return t == QAccessible::Name ? message : QString(); }
    void setText(QAccessible::Text, const QString&) override { }
    QRect rect() const override
    {
        QWidget* window = speakingWindow();
        return window ? QRect(window->mapToGlobal(QPoint(0, 0)), QSize(1, 1)) : QRect();
    }
    QAccessible::Role role() const override
    {
        return urgent ? QAccessible::AlertMessage : QAccessible::Notification;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        // Invisible until a non-empty message is set.
        s.invisible = message.isEmpty();
        return s;
    }

    QString message;
    bool urgent = false;
};

} // namespace

BusAnnouncer::BusAnnouncer()
    : m_id(QAccessible::registerAccessibleInterface(new StatusElement))
{
}

BusAnnouncer::~BusAnnouncer()
{
    QAccessible::deleteAccessibleInterface(m_id);
}

QAccessibleInterface* BusAnnouncer::element() const
{
    return QAccessible::accessibleInterface(m_id);
}

void BusAnnouncer::say(const QString& text, bool urgent)
{
    // The cast holds because m_id was registered with a StatusElement; the lookup gives null once
    // the id is no longer registered.
    auto* status = static_cast<StatusElement*>(element());
    if (!status)
        return;
    status->message = text;
    status->urgent = urgent;
    // Heard where the element stands: under the window it speaks for.
    const QWidget* window = speakingWindow();
    if (!Accessible::listening(window))
        return;
    // Hidden and shown again, so the same words twice are still told twice.
    for (const QAccessible::Event type :
        {QAccessible::NameChanged, QAccessible::ObjectHide, QAccessible::ObjectShow}) {
        QAccessibleEvent event(status, type);
        Accessible::tell(window, event);
    }
}

} // namespace velto
