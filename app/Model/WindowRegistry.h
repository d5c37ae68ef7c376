#pragma once

#include "app/Model/RegisteredWindow.h"
#include "app/Model/WindowSeed.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUuid>

#include <functional>

namespace velto {

class Scheduler;
class WindowModel;

// The open note windows' models, which of them is in front, and the actions
// waiting for a window to open. Models are held weakly: one that is
// destroyed simply drops out. Main thread only.
class WindowRegistry final : public QObject {
    Q_OBJECT

public:
    using WindowAction = std::function<void(RegisteredWindow&)>;

    // `openWindow` opens a note window for a seed, once the shell can.
    WindowRegistry(Scheduler& scheduler, std::function<void(const WindowSeed&)> openWindow);

    // The live window models, in registration order.
    QList<RegisteredWindow*> windows() const;
    // Those of them that are note windows' models (tests register stand-ins too).
    QList<WindowModel*> windowModels() const;
    // Joins the registry and, on the next turn, hands the window every action
    // waiting for one.
    void registerModel(RegisteredWindow& model);
    // The same for a note window's model, which the registry then hands out as one.
    void registerModel(WindowModel& model);
    void unregisterModel(RegisteredWindow& model);
    // Set by a window becoming active.
    void setLastActive(RegisteredWindow* model);
    // The active window's model, else the last active one while visible, else the newest.
    RegisteredWindow* frontWindow() const;
    // The front window when it is a note window's model.
    WindowModel* frontWindowModel() const;
    // The note window's model registered as `window`; none for a stand-in.
    WindowModel* modelOf(const RegisteredWindow& window) const;
    void openNewWindow(const WindowSeed& seed);
    bool wasOpened(const QUuid& seedID) const { return m_opened.contains(seedID); }
    // Runs the action in the front window, or in the window this opens.
    void inFrontWindow(WindowAction action);
    // The same, for an action on a note window's model.
    void inFrontWindowModel(std::function<void(WindowModel&)> action);
    // Runs the action in the first window to register, without opening one.
    void whenWindowOpens(WindowAction action) { m_waiting.append(std::move(action)); }
    // Shows the note in the front window.
    void open(const QString& id);
    // Brings the application and its front window forward.
    void revealApp();
    // Rebuilds every window's lists, animated in note windows when asked.
    void rebuildWindows(bool animated = false);
    void forEachEditor(const std::function<void(WindowEditor&)>& action) const;
    void showToast(const Toast& toast) const;
    void showToastInFront(const QString& text, const QString& icon = QStringLiteral("checkmark")) const;

private:
    void pruneRefs();
    void add(RegisteredWindow& window, WindowModel* model);
    void handOverWaiting(RegisteredWindow& model);

    struct Ref {
        QPointer<RegisteredWindow> window;
        // The same object as a note window's model, while `window` lives.
        WindowModel* model = nullptr;
    };

    Scheduler& m_scheduler;
    std::function<void(const WindowSeed&)> m_openWindow;
    QList<Ref> m_refs;
    QPointer<RegisteredWindow> m_lastActive;
    QList<WindowAction> m_waiting;
    // The waiting actions are on their way to a window just registered.
    bool m_handingOver = false;
    QSet<QUuid> m_opened;
};

} // namespace velto
