#pragma once

#include "app/Model/DialogRequest.h"

#include <QLatin1StringView>
#include <QObject>

#include <functional>

namespace velto {

class LiveSharing;
class NoteIndex;
class Preferences;
class SaveFailures;
class Store;
class WindowRegistry;

// How the application ends: the Quit command with its question about
// unsaved notes, SIGTERM and SIGINT, the session manager's request to save,
// and the order in which the windows go, the edits reach the store and live
// sharing stops. Also the flush the application does whenever it stops
// being active, and the relaunch in another language. Main thread only.
class QuitSequence final : public QObject {
    Q_OBJECT

public:
    struct Services {
        Store& store;
        Preferences& preferences;
        NoteIndex& index;
        WindowRegistry& windows;
        SaveFailures& saveFailures;
        // Ends the event loop; QCoreApplication::quit when not set.
        std::function<void()> quit;
        // Every open note, and whatever else keeps typed text, writes what it holds unsaved.
        std::function<void()> saveOpen;
    };

    explicit QuitSequence(Services services, QObject* parent = nullptr);
    ~QuitSequence() override;

    // The live side, once it is made; taken down last at quit.
    void setLive(LiveSharing* live) { m_live = live; }
    // Follows the application's quit, its state and its session from now on,
    // and routes this process's quit signals here.
    void observeApplication();

    // Hands every window's unsaved edits to the store and waits until the store
    // has run every write queued so far; false when any write since the last
    // flush did not happen.
    bool flush();
    // Flushes, remembers the open library note and starts again in the chosen language.
    void relaunchForLanguage();

    enum class Leaving { resignActive, terminate };
    // The application stopped being active (flush), or is quitting (hide every
    // window, flush, take live sharing down). Quitting runs once.
    void leave(Leaving how);
    // The settings key of the note a relaunch reopens.
    static constexpr QLatin1StringView reopenNoteKey {"reopenNote"};

    // The Quit command: hands every editor's edits to the store and quits,
    // or, while notes stay unsaved, asks first in the front window.
    // `quit` ends the application once that is decided; the one given at
    // construction when empty.
    void requestQuit(std::function<void()> quit = {});
    // The question it asks; confirming runs `quit`.
    static DialogRequest quitQuestion(std::function<void()> quit);

Q_SIGNALS:
    // The application is ending: emitted once, after the windows are hidden
    // and before the edits are saved, so whatever else is on screen goes too.
    void terminating();

private:
    Store& m_store;
    Preferences& m_preferences;
    NoteIndex& m_index;
    WindowRegistry& m_windows;
    SaveFailures& m_saveFailures;
    std::function<void()> m_quit;
    std::function<void()> m_saveOpen;
    LiveSharing* m_live = nullptr;
    bool m_terminated = false;

    void quitOnSignals();
    // The self-pipe a quit signal writes to while this sequence observes the application.
    int m_signalPipe[2] = {-1, -1};
    bool m_signalled = false;
};

} // namespace velto
