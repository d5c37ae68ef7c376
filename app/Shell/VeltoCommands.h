#pragma once

#include "app/Model/Commands.h"

#include <QHash>
#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QAction;
class QMenu;
class QMenuBar;

namespace velto {
class MenuBarStyle;
}

namespace velto {

class Application;
class WindowModel;
class EditorTextView;
class EditorController;
class Updater;

// The menu bar of a note window: the application's command table plus the
// standard items of a desktop application. Each action finds the window
// model it acts on when it runs; titles, checks and enabled states are
// brought up to date whenever the state they read changes.
class VeltoCommands final : public QObject {
    Q_OBJECT

public:
    // What the commands need from the application around them.
    struct Hooks {
        std::function<void()> openSettings;
        std::function<void()> showAbout;
        // The quick-capture panel, for desktops without a tray.
        std::function<void()> quickNote;
        std::function<bool()> quickNoteInMenu;
        std::function<void()> quit;
        // A window's note editor; none for a window without one.
        std::function<EditorController*(WindowModel&)> editorOf;
        // The application's updater; none leaves the update command out.
        Updater* updater = nullptr;
    };

    // `focused` is the window whose menu bar this is; none for a table that
    // always acts on the front window.
    VeltoCommands(Application& app, WindowModel* focused, Hooks hooks, QObject* parent = nullptr);
    ~VeltoCommands() override;

    // Adds the menus to the bar.
    void install(QMenuBar* bar);
    // Brings every title, check and enabled state up to date.
    void refresh();
    // An action by its untranslated title ("Pin Note" is also "Unpin Note";
    // the Note menu's export is "Note Export…").
    QAction* action(const QString& title) const { return m_actions.value(title); }
    QAction* action(Command command) const { return m_commands.value(command); }
    QMenu* menu(const QString& title) const { return m_menus.value(title); }

    // The window model a command acts on: the focused window's, else the
    // key window's, else the last active one while visible, else the newest.
    WindowModel* model() const;
    static WindowModel* target(Application& app, WindowModel* focused);

    // No window, no selection, a selection outside the library (a guest note),
    // or one the person cannot see (no note open, no outlined card, no picks).
    static bool noSelection(const WindowModel* model);
    // No window, no open note, or the selected note lies in Recently Deleted.
    static bool noNote(const WindowModel* model);
    // No window, or neither the open nor the selected note is a library note.
    static bool noExport(const WindowModel* model);

    // Text sizes reachable from the View menu.
    static constexpr double biggestText = 1.6;
    static constexpr double smallestText = 0.85;
    static double biggerText(double scale);
    static double smallerText(double scale);

private:
    // The command's item; one named otherwise is a second place of a command
    // listed in two menus, and leaves the shortcut to the first.
    QAction* add(QMenu* menu, Command command, std::function<void()> run, const QString& name = {});
    QMenu* addMenu(QMenuBar* bar, const char* title);
    QMenu* addSubmenu(QMenu* menu, const char* title);
    void buildFile(QMenu* menu);
    void buildEdit(QMenu* menu);
    void buildView(QMenu* menu);
    void buildNote(QMenu* menu);
    void buildFormat(QMenu* menu);
    void fillMoveTo();
    void refreshFaces();
    // Runs on the target model, if there is one.
    void onModel(const std::function<void(WindowModel&)>& run) const;
    // Runs on the target's editor text view, if there is one.
    void onEditor(const std::function<void(EditorTextView&)>& run) const;
    EditorController* editorOf(WindowModel& target) const;
    void watch(WindowModel* model);

    Application& m_app;
    QPointer<WindowModel> m_focused;
    Hooks m_hooks;
    QHash<QString, QAction*> m_actions;
    QHash<Command, QAction*> m_commands;
    QHash<QString, QMenu*> m_menus;
    // The look of the bar's menus, owned by the bar.
    MenuBarStyle* m_menuStyle = nullptr;
    QList<QAction*> m_formatActions;
    QMenu* m_moveTo = nullptr;
    QMenu* m_font = nullptr;
};

} // namespace velto
