#pragma once

#include "app/Editor/EditorController.h"
#include "app/Model/WindowHost.h"
#include "app/Model/WindowSeed.h"
#include "app/Shell/VeltoCommands.h"
#include "app/Views/Share/ShareSheets.h"

#include <QMainWindow>
#include <QPointer>

class QScreen;

#include <functional>
#include <memory>
#include <optional>

namespace velto {

class AppLive;
class Application;
class WindowModel;
class FileOpenQueue;
class RootView;
struct KitServices;
class WindowEditor;

// One note window: its model, built once, its menu bar and its root view.
// It shows the model's title, tells it when it is activated or closed, and
// turns typing in the list into a search.
class NoteWindow final : public QMainWindow, public WindowHost {
    Q_OBJECT

public:
    struct Parts {
        // The window's note editor; without one, `editor` stands in.
        std::unique_ptr<EditorController> controller;
        // An editor without controls; none shows nothing.
        std::unique_ptr<WindowEditor> editor;
        // The window's detail view over its model and note editor; none leaves the window empty.
        std::function<QWidget*(WindowModel&, EditorController*)> detail;
        // The live side the share views follow; none where live sharing is not built.
        AppLive* live = nullptr;
        // Joins the note of an invite link from the window.
        ShareSheets::Join join;
        VeltoCommands::Hooks commands;
    };
    // The window's widgets reach kit through its root view's menu host.
    NoteWindow(Application& app, const WindowSeed& seed, FileOpenQueue& files, KitServices& kit, Parts parts);
    ~NoteWindow() override;

    WindowModel& model() const { return *m_model; }
    // The note editor the model holds; none for a window built without it.
    EditorController* controller() const { return m_controller; }
    RootView& root() const { return *m_root; }
    VeltoCommands& commands() const { return *m_commands; }

    static constexpr QSize defaultSize {1040, 720};
    static constexpr int cascadeStep = 26;
    // The settings key of the one window whose frame is remembered.
    static constexpr QLatin1StringView frameKey {"VeltoMainWindow"};

    // Opens the first menu of the menu bar, where the arrow keys go on.
    void openMenuBar();

    // Places the window: one of the last run where it was, else the first
    // one at the remembered frame; one the application asked for is
    // cascaded from the window in front. The first window configured while
    // frameHolder is empty becomes it and remembers its frame across launches.
    void configure(
        bool cascade, QPointer<NoteWindow>& frameHolder, const std::optional<QRect>& own = std::nullopt);
    // Its place and size as configure() takes them back.
    QRect frame() const { return QRect(pos(), size()); }
    // Remembers the frame when this window holds the name.
    void saveFrame() const;
    bool holdsFrameName() const;

    // `reference` moved one step right and down; back to the top-left of
    // `bounds` when that leaves its right or bottom edge; fitted into them.
    static QRect cascaded(const QRect& reference, const QRect& bounds);
    // The frame made no larger than `bounds` and moved inside them.
    static QRect fitted(const QRect& frame, const QRect& bounds);
    // Windows cannot place themselves on Wayland: only the size is restored.
    static bool canPlaceWindows();

    bool isActive() const override;
    bool isShown() const override;
    void bringForward() override;
    void hideWindow() override;
    void closeWindow() override;
    void showTitle(const QString& title) override;
    void askForFiles(FileRequest request) override;

Q_SIGNALS:
    // Moved or resized.
    void frameChanged();
    // Closed by the person (not hidden or destroyed at quit).
    void closed();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place(const QRect& frame);
    // Gives the window `frame`, fitted into the free area of the screen (that
    // of its centre when none is given), its title bar and borders included.
    void fitOnScreen(const QRect& frame, QScreen* screen);

    Application& m_app;
    std::unique_ptr<WindowModel> m_model;
    EditorController* m_controller;
    RootView* m_root;
    VeltoCommands* m_commands;
    bool m_holdsFrame = false;
};

} // namespace velto
