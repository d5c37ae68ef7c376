/*
 * Builds the kit's shared services and finds them from a widget through the MenuHost that is a
 * direct child of its window. When a widget has none yet, a KitWaiter watches its Show events and
 * delivers the services once.
 */
#include "app/Kit/KitServices.h"

#include "app/Kit/MenuHost.h"

#include <QEvent>
#include <QWidget>

namespace velto {

// tips and contextTargets are built with menus, so the header must declare menus first: members
// are initialised in declaration order.
KitServices::KitServices(Scheduler& scheduler, std::function<bool()> reduceMotion)
    : menus(scheduler)
    , tips(scheduler, menus)
    , contextTargets(menus)
    , motion(scheduler, std::move(reduceMotion))
{
}

KitServices* KitServices::of(const QWidget* widget)
{
    if (!widget)
        return nullptr;
    const QWidget* window = widget->window();
    auto* host = window->findChild<MenuHost*>(QString(), Qt::FindDirectChildrenOnly);
    return host ? &host->kit() : nullptr;
}

namespace {

// Waits for a widget to show in a window that carries the kit's services.
class KitWaiter final : public QObject {
public:
    KitWaiter(QWidget* widget, std::function<void(KitServices&)> use)
        : QObject(widget)
        , m_use(std::move(use))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched == parent()) {
            if (KitServices* kit = KitServices::of(static_cast<QWidget*>(watched))) {
                // The filter goes before use runs, so a Show sent from inside use cannot call it a
                // second time.
                watched->removeEventFilter(this);
                const auto use = std::move(m_use);
                deleteLater();
                use(*kit);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(KitServices&)> m_use;
};

} // namespace

void KitServices::reach(QWidget* widget, std::function<void(KitServices&)> use)
{
    if (!widget)
        return;
    if (KitServices* kit = of(widget)) {
        use(*kit);
        return;
    }
    // Owned by widget, so it dies with it and use is then dropped uncalled.
    new KitWaiter(widget, std::move(use));
}

} // namespace velto
