#pragma once

#include "app/Model/LibraryActions.h"
#include "app/Model/RunSwitches.h"
#include "app/Model/WindowSeed.h"
#include "app/Model/WindowTypes.h"
#include "app/Shell/FirstFrame.h"
#include "app/Shell/NoteWindow.h"
#include "app/Shell/SingleInstance.h"
#include "app/Views/Share/ShareSheets.h"
#include "core/Styler.h"
#include "platform/Scheduler.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <future>
#include <memory>
#include <optional>

namespace velto {

class AppLive;
class NotePreview;
class Application;
class WindowModel;
class FileOpenQueue;
class TrayIcon;
class WindowEditor;
class EditorController;
class SpellChecker;
class Updater;
struct KitServices;
namespace MediaImages {
class Cache;
}

// The application around the application object: its note windows, the
// settings window, the tray panel, launches handed over by later processes,
// and quitting. It keeps running when its last window closes.
class AppShell final : public QObject {
    Q_OBJECT

public:
    struct Setup {
        // A new window's editor, checking spelling with the shell's checker,
        // its objects drawn by the shell's cells; none gives an editor that
        // shows nothing.
        std::function<std::unique_ptr<EditorController>(SpellChecker&, const Styler::AttachmentFactory&)>
            editor;
        // A window's gallery over its model, its cards drawn by the shell's renderer.
        std::function<QWidget*(WindowModel&, NotePreview&)> gallery;
        // The live side of the application object, handed to every window's
        // views; none where live sharing is not built.
        AppLive* live = nullptr;
        // The content of the open note's side panel, over the window's note editor.
        std::function<QWidget*(WindowModel&, AppLive*, EditorController*, NotePanel)> panel;
        // The settings window's content, its widgets reaching the shell's kit;
        // none leaves the settings out.
        std::function<QWidget*(KitServices&)> settings;
        // Joins the note of an invite link in a window.
        ShareSheets::Join join;
        // Told of the first window, or that there is none.
        FirstFrame* firstFrame = nullptr;
    };

    AppShell(
        Application& app, Scheduler& scheduler, FileOpenQueue& files, Setup setup, QObject* parent = nullptr);
    ~AppShell() override;

    // The first launch: restores the windows of the last run, or opens one,
    // then does what the command line asks.
    void launch(const LaunchRequest& request);
    // A launch of a later process, handed over.
    void handle(const LaunchRequest& request);
    // Takes links to open in the front window.
    void openLinks(const QStringList& links);

    // A window of the last run comes back at its own frame.
    NoteWindow* openWindow(const WindowSeed& seed, const std::optional<QRect>& frame = std::nullopt);
    QList<NoteWindow*> windows() const;
    void openSettings();
    // Opens the settings window on its About section, whatever was shown last.
    void showAbout();
    QWidget* settingsWindow() const { return m_settings; }
    // Saves what the next launch restores, then quits through the application object.
    void quit();
    // From the start of quitting on, nothing else is started: quitting may wait
    // for the store and the network while events still arrive.
    bool isQuitting() const { return m_quitting; }
    TrayIcon& trayIcon() const { return *m_tray; }
    // Draws the pictures of every window's gallery.
    NotePreview& previews() const { return *m_previews; }
    SpellChecker& spellChecker() const { return *m_spellChecker; }
    // The menu, tooltip, context menus and input mode every window shares.
    KitServices& kit() const { return *m_kit; }

    // An open window as the next launch restores it.
    struct SavedWindow {
        WindowSeed seed;
        std::optional<QRect> frame;
        bool operator==(const SavedWindow&) const = default;
    };
    // The open windows, kept for the next launch: each seed with the
    // window's frame. A guest note's id holds its invite code, a secret:
    // such a seed is kept without its note.
    static QByteArray encodeWindows(const QList<SavedWindow>& windows);
    static QList<SavedWindow> decodeWindows(QByteArrayView bytes);
    static constexpr QLatin1StringView seedsKey {"windowSeeds"};
    // A window that moves or changes size is written down this long after it stops.
    static constexpr double frameSaveDelay = 0.5;
    // An editor that shows nothing, for windows built without the note editor.
    static std::unique_ptr<WindowEditor> blankEditor();

    // Whether this run makes itself the desktop's handler of "velto" links:
    // never in development and test runs, only when its desktop entry is
    // installed, and once per place the program runs from.
    static bool shouldClaimScheme(const RunSwitches& switches, bool desktopEntryInstalled,
        const QString& claimedPath, const QString& programPath);
    static constexpr QLatin1StringView claimedSchemeKey {"claimedInviteScheme"};
    static constexpr QLatin1StringView desktopEntry {"velto.desktop"};

private:
    void claimInviteLinks();
    // Writes down the open windows, so that even after a crash the next
    // launch restores what was open at the last change.
    void saveSession();
    void windowClosed(NoteWindow* window);
    VeltoCommands::Hooks commandHooks();
    void showQuickNote();

    Application& m_app;
    Scheduler& m_scheduler;
    FileOpenQueue& m_files;
    Setup m_setup;
    // The pictures every editor and thumbnail draws, loaded once for all of
    // them and handed back on the event loop whatever clock the shell runs on.
    std::unique_ptr<QtScheduler> m_pictureLoop;
    std::shared_ptr<MediaImages::Cache> m_pictures;
    // Before the windows, whose galleries it draws for, and gone before the application.
    std::unique_ptr<NotePreview> m_previews;
    // Every window's editor checks with it, so a word learnt in one is known in all.
    std::unique_ptr<SpellChecker> m_spellChecker;
    // The dictionaries being read ahead; waited for before the checker goes.
    std::future<void> m_dictionaries;
    // Before the windows, whose menus offer its check.
    std::unique_ptr<Updater> m_updater;
    // Before the windows, whose widgets find it through their menu hosts.
    std::unique_ptr<KitServices> m_kit;
    QList<QPointer<NoteWindow>> m_windows;
    // The window whose frame is remembered across launches.
    QPointer<NoteWindow> m_frameHolder;
    QPointer<QWidget> m_settings;
    Scheduler::Handle m_frameSave;
    std::unique_ptr<TrayIcon> m_tray;
    // Whatever saves what the application holds keeps the quick note's draft too.
    LibraryActions::KeeperToken m_draftKeeper;
    bool m_quitting = false;
};

} // namespace velto
