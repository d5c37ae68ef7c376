/*
 * Tracks the registered windows through guarded pointers, picks the one in front and runs actions
 * in it. An action with no window to run in joins a queue and a new window is opened; that
 * window's registration then posts the queue to the scheduler, and the actions run on a later
 * turn. While that turn is pending, new front-window actions queue behind the earlier ones, so
 * their order holds. Entries of destroyed windows are skipped when read and removed on the next
 * registration or unregistration.
 */
#include "app/Model/WindowRegistry.h"

#include "app/Model/WindowModel.h"

#include "platform/Scheduler.h"

#include <algorithm>

namespace velto {

WindowRegistry::WindowRegistry(Scheduler& scheduler, std::function<void(const WindowSeed&)> openWindow)
    : m_scheduler(scheduler)
    , m_openWindow(std::move(openWindow))
{
}

QList<RegisteredWindow*> WindowRegistry::windows() const
{
    QList<RegisteredWindow*> alive;
    for (const Ref& ref : m_refs) {
        if (ref.window)
            alive.append(ref.window.data());
    }
    return alive;
}

QList<WindowModel*> WindowRegistry::windowModels() const
{
    QList<WindowModel*> models;
    for (const Ref& ref : m_refs) {
        // The model is a plain pointer, valid only while the guarded window pointer is set, so
        // that one is tested first.
        if (ref.window && ref.model)
            models.append(ref.model);
    }
    return models;
}

WindowModel* WindowRegistry::frontWindowModel() const
{
    const RegisteredWindow* front = frontWindow();
    return front ? modelOf(*front) : nullptr;
}

WindowModel* WindowRegistry::modelOf(const RegisteredWindow& window) const
{
    for (const Ref& ref : m_refs) {
        // A destroyed window's pointer reads null and cannot equal a live address, so its stale
        // model is not handed out.
        if (ref.window == &window)
            return ref.model;
    }
    return nullptr;
}

void WindowRegistry::inFrontWindowModel(std::function<void(WindowModel&)> action)
{
    // The model is looked up when the action runs, possibly turns later; a window registered
    // without one drops the action.
    inFrontWindow([this, action = std::move(action)](RegisteredWindow& window) {
        if (WindowModel* model = modelOf(window))
            action(*model);
    });
}

void WindowRegistry::pruneRefs()
{
    m_refs.removeIf([](const Ref& ref) { return ref.window.isNull(); });
}

void WindowRegistry::registerModel(RegisteredWindow& model)
{
    add(model, nullptr);
}

void WindowRegistry::registerModel(WindowModel& model)
{
    add(model, &model);
}

void WindowRegistry::add(RegisteredWindow& window, WindowModel* model)
{
    pruneRefs();
    // A second registration changes nothing: the first entry keeps its place and its model
    // pointer.
    if (std::any_of(m_refs.cbegin(), m_refs.cend(), [&](const Ref& ref) { return ref.window == &window; }))
        return;
    m_refs.append(Ref {&window, model});
    if (!m_lastActive)
        m_lastActive = &window;
    handOverWaiting(window);
}

// A model registers while its window is still being built, before the window
// has its views or is known to whoever asked for it: the waiting actions run
// on the next turn, once the window is whole.
void WindowRegistry::handOverWaiting(RegisteredWindow& model)
{
    // One posted turn serves the whole queue, so a window registering meanwhile posts no second
    // one.
    if (m_waiting.isEmpty() || m_handingOver)
        return;
    m_handingOver = true;
    m_scheduler.post(this, [this, target = QPointer<RegisteredWindow>(&model)] {
        // Cleared first, or the retry below would return at its guard and actions calling
        // inFrontWindow would queue instead of running.
        m_handingOver = false;
        if (!target) {
            // Closed before it was whole: another window takes them, or the next to register.
            if (RegisteredWindow* front = frontWindow())
                handOverWaiting(*front);
            return;
        }
        // The window may close while an action runs; the pointer tells.
        const QList<WindowAction> waiting = std::exchange(m_waiting, {});
        for (const WindowAction& action : waiting) {
            if (target)
                action(*target);
        }
    });
}

void WindowRegistry::unregisterModel(RegisteredWindow& model)
{
    m_refs.removeIf([&](const Ref& ref) { return ref.window.isNull() || ref.window == &model; });
    if (m_lastActive == &model)
        m_lastActive = nullptr;
}

void WindowRegistry::setLastActive(RegisteredWindow* model)
{
    m_lastActive = model;
}

// Say A, B and C registered in that order, none is key and A was last active: A is returned while
// visible, and once it is hidden C is, whether or not C has a window yet.
RegisteredWindow* WindowRegistry::frontWindow() const
{
    const QList<RegisteredWindow*> alive = windows();
    for (RegisteredWindow* model : alive) {
        if (model->hasWindow() && model->isKeyWindow())
            return model;
    }
    if (m_lastActive && m_lastActive->hasWindow() && m_lastActive->isWindowVisible())
        return m_lastActive.data();
    return alive.isEmpty() ? nullptr : alive.constLast();
}

void WindowRegistry::openNewWindow(const WindowSeed& seed)
{
    // Recorded before the callback, so wasOpened already answers true for this id while the window
    // is being built.
    m_opened.insert(seed.id);
    m_openWindow(seed);
}

void WindowRegistry::inFrontWindow(WindowAction action)
{
    // Behind the actions still waiting for the window being built, in order.
    if (m_handingOver) {
        m_waiting.append(std::move(action));
        return;
    }
    if (RegisteredWindow* front = frontWindow()) {
        action(*front);
        return;
    }
    // Queued before opening: a window that registers inside the call would otherwise find an empty
    // queue and post no hand-over.
    m_waiting.append(std::move(action));
    openNewWindow(WindowSeed());
}

void WindowRegistry::open(const QString& id)
{
    inFrontWindow([id](RegisteredWindow& model) {
        if (model.hasWindow())
            model.bringForward();
        model.open(id);
    });
}

void WindowRegistry::revealApp()
{
    RegisteredWindow* front = frontWindow();
    if (!front) {
        openNewWindow(WindowSeed());
        return;
    }
    if (front->hasWindow())
        front->bringForward();
}

void WindowRegistry::rebuildWindows(bool animated)
{
    for (RegisteredWindow* window : windows()) {
        // Unanimated rebuilds and windows without a WindowModel both give null here and take the
        // plain path.
        if (WindowModel* model = animated ? modelOf(*window) : nullptr)
            model->animatedRebuildLocal();
        else
            window->rebuildLocal();
    }
}

void WindowRegistry::forEachEditor(const std::function<void(WindowEditor&)>& action) const
{
    for (RegisteredWindow* model : windows())
        action(model->editor());
}

void WindowRegistry::showToast(const Toast& toast) const
{
    for (RegisteredWindow* model : windows())
        model->showToast(toast);
}

void WindowRegistry::showToastInFront(const QString& text, const QString& icon) const
{
    if (RegisteredWindow* front = frontWindow()) {
        Toast toast;
        toast.message = text;
        toast.icon = icon;
        front->showToast(toast);
    }
}

} // namespace velto
