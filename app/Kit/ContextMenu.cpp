/*
 * Opens context menus for many views through one event filter on the application. Each
 * ContextMenuHook watches its view and enters it as a target while the pointer is over it, so a
 * right press goes to the target entered last. Keys ignore that stack and walk from the receiving
 * widget up through its parents to the nearest hook. Both routes end in openAt(), which asks for
 * the entries only then, and sets m_answered for the ContextMenu event that follows.
 */
#include "app/Kit/ContextMenu.h"

#include "app/Kit/KitServices.h"
#include "app/Model/Format.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <algorithm>

namespace velto {

ContextTargets::ContextTargets(MenuController& menus, QObject* parent)
    : QObject(parent)
    , m_menus(menus)
{
}

void ContextTargets::watch()
{
    // Installed once, at the first target or hook. Without an application object nothing is
    // marked, so the next call tries again.
    if (!m_monitoring && qApp) {
        qApp->installEventFilter(this);
        m_monitoring = true;
    }
}

void ContextTargets::enter(const QUuid& id, MenuProvider entries, QWidget* view)
{
    // Removing the old entry first keeps one per id and brings a view entered again to the top: A,
    // B, A leaves B, A.
    std::erase_if(m_stack, [&](const Target& t) { return t.id == id; });
    m_stack.push_back({id, std::move(entries), view});
    watch();
}

void ContextTargets::add(ContextMenuHook* hook)
{
    m_hooks.push_back(hook);
    watch();
}

void ContextTargets::remove(ContextMenuHook* hook)
{
    std::erase(m_hooks, hook);
}

// Replaces the entries in place, so the order of the stack stays as it was. An id that is not on
// the stack is ignored.
void ContextTargets::refresh(const QUuid& id, MenuProvider entries)
{
    for (Target& t : m_stack) {
        if (t.id == id) {
            t.entries = std::move(entries);
            return;
        }
    }
}

void ContextTargets::leave(const QUuid& id)
{
    std::erase_if(m_stack, [&](const Target& t) { return t.id == id; });
}

bool ContextTargets::eventFilter(QObject* watched, QEvent* event)
{
    // A true result stops the event before its receiver sees it.
    return open(watched, event) || QObject::eventFilter(watched, event);
}

namespace {
// Tool windows and popups (the tray panel) keep their own input.
bool isPanel(const QWidget* window)
{
    const Qt::WindowType type = window->windowType();
    return type == Qt::Tool || type == Qt::Popup;
}
} // namespace

bool ContextTargets::openByKey(QWidget* focus)
{
    for (QWidget* w = focus; w; w = w->parentWidget()) {
        // Matched by key view, which may differ from the view the pointer route uses.
        const auto found = std::find_if(
            m_hooks.begin(), m_hooks.end(), [w](const ContextMenuHook* h) { return h->keyView() == w; });
        if (found != m_hooks.end()) {
            const ContextMenuHook* hook = *found;
            std::optional<QPointF> local;
            if (hook->keyPoint) {
                local = hook->keyPoint();
            } else {
                // At the caret, as a text field reports it, else at the middle.
                const QRect caret = w->inputMethodQuery(Qt::ImCursorRectangle).toRect();
                QWidget* area = w;
                // A scroll area's caret is taken to be in its viewport's coordinates, so the point
                // is mapped back to the view.
                if (auto* scroll = qobject_cast<QAbstractScrollArea*>(w))
                    area = scroll->viewport();
                local = caret.isValid() && w->testAttribute(Qt::WA_InputMethodEnabled)
                    ? area->mapTo(w, QPointF(caret.center().x(), caret.bottom()))
                    : QRectF(w->rect()).center();
            }
            // The nearest hook settles this walk: without a point, no hook further up is tried.
            if (!local)
                return false;
            QWidget* window = w->window();
            return openAt(hook->keyEntries ? hook->keyEntries : hook->entries(), window,
                w->mapTo(window, *local), hook->title(true));
        }
        // parentWidget() also leads from a dialog to the window that owns it, so the walk ends at
        // the window's edge.
        if (w->isWindow())
            break;
    }
    return false;
}

bool ContextTargets::openAt(const MenuProvider& entries, QWidget* window, QPointF point, const QString& title)
{
    // Each refusal here returns false and leaves m_answered alone, so the event goes on to its
    // receiver.
    if (!window || isPanel(window) || !entries)
        return false;
    std::vector<MenuEntry> list = entries();
    if (list.empty())
        return false;
    m_menus.present(std::move(list), point, window, title);
    m_answered = true;
    return true;
}

bool ContextTargets::open(QObject* receiver, QEvent* event)
{
    if (!receiver->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(receiver);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Each press starts afresh, so the mark of an earlier menu cannot swallow the ContextMenu
        // event of this one.
        m_answered = false;
        if (mouse->button() != Qt::RightButton || m_stack.empty())
            return false;
        QWidget* window = widget->window();
        const QPointF point = widget->mapTo(window, mouse->position());
        // A right press inside the open menu belongs to the menu.
        if (m_menus.isOpen() && m_menus.window() == window && m_menus.hit(point))
            return false;
        // The target comes from the stack and not from the pressed widget, which may be a child
        // without a menu.
        const Target& target = m_stack.back();
        QString title;
        if (target.view) {
            // A hook is a QObject child of its view, so a search of the direct children finds it.
            auto* hook = target.view->findChild<ContextMenuHook*>(QString(), Qt::FindDirectChildrenOnly);
            if (hook && hook->onRightPress)
                hook->onRightPress(target.view->mapFrom(window, point));
            if (hook)
                title = hook->title(false);
        }
        return openAt(target.entries, window, point, title);
    }
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // The keypad flag is dropped before the exact comparison, so it does not matter, but
        // Ctrl+Menu still does not count.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        const bool trigger = (key->key() == Qt::Key_Menu && mods == Qt::NoModifier)
            || (key->key() == Qt::Key_F10 && mods == Qt::ShiftModifier);
        if (!trigger || m_menus.isOpen())
            return false;
        // The key reaches the focus widget first; its own hook or an
        // ancestor's answers there, so the parents it bubbles to find none.
        return openByKey(widget);
    }
    case QEvent::ContextMenu:
        // Qt follows a right press or the Menu key with this event; a view
        // that has its own menu must not open it over ours.
        if (!m_answered)
            return false;
        // The mark serves for one event; a later ContextMenu event without a new menu passes
        // through.
        m_answered = false;
        return true;
    default:
        return false;
    }
}

ContextMenuHook::ContextMenuHook(QWidget* view, MenuProvider entries)
    : QObject(view)
    , m_view(view)
    , m_entries(std::move(entries))
{
    if (view)
        view->installEventFilter(this);
    // The menu opens only over a shown view, by which time it is in its window.
    KitServices::reach(view, [hook = QPointer<ContextMenuHook>(this)](KitServices& kit) {
        if (hook)
            hook->join(kit.contextTargets);
    });
}

ContextMenuHook::ContextMenuHook(QWidget* view, MenuProvider entries, ContextTargets& targets)
    : QObject(view)
    , m_view(view)
    , m_entries(std::move(entries))
{
    if (view)
        view->installEventFilter(this);
    join(targets);
}

ContextMenuHook::~ContextMenuHook()
{
    // Null when the hook never joined, or when the targets were destroyed first.
    if (!m_targets)
        return;
    // The list holds raw pointers, so the hook must take itself out before it goes. Leaving also
    // drops a target that is still under the pointer.
    m_targets->remove(this);
    m_targets->leave(m_id);
}

void ContextMenuHook::join(ContextTargets& targets)
{
    m_targets = &targets;
    targets.add(this);
}

QString ContextMenuHook::title(bool byKeys) const
{
    if (about)
        return about(byKeys);
    return m_view ? m_view->accessibleName() : QString();
}

void ContextMenuHook::setEntries(MenuProvider entries)
{
    m_entries = std::move(entries);
    // A target holds the provider it was given on entering, so a change while the pointer is over
    // the view has to be passed on.
    if (m_targets)
        m_targets->refresh(m_id, m_entries);
}

bool ContextMenuHook::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view && m_targets) {
        switch (event->type()) {
        case QEvent::Enter:
            m_targets->enter(m_id, m_entries, m_view);
            break;
        case QEvent::Leave:
        // A view hidden under the pointer must go as well, or it would stay a target while out of
        // sight.
        case QEvent::Hide:
            m_targets->leave(m_id);
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

// Walks the rows depth first and returns only those without children; a row with a submenu lends
// its name to the prefix.
std::vector<ContextMenuHook::Item> ContextMenuHook::flatten(
    const std::vector<MenuEntry>& entries, const QString& prefix)
{
    std::vector<Item> items;
    for (const MenuEntry& entry : entries) {
        // Skipping a row here skips its whole submenu too.
        if (!entry.isEnabledRow())
            continue;
        const QString name = prefix.isEmpty() ? entry.row.title : Format::list({prefix, entry.row.title});
        if (entry.row.children.empty()) {
            // The ids are new on each call, so they cannot match rows between two calls.
            items.push_back({QUuid::createUuid(), name, entry.row.action});
            continue;
        }
        for (Item& child : flatten(entry.row.children, name))
            items.push_back(std::move(child));
    }
    return items;
}

} // namespace velto
