#pragma once

#include "app/Model/Announce.h"
#include "app/Model/CloudLibrary.h"
#include "app/Model/LibraryActions.h"
#include "app/Model/LibraryLocation.h"
#include "app/Model/LiveSharing.h"
#include "app/Model/NoteIndex.h"
#include "app/Model/OpenNotes.h"
#include "app/Model/QuitSequence.h"
#include "app/Model/RegisteredWindow.h"
#include "app/Model/RunSwitches.h"
#include "app/Model/SaveFailures.h"
#include "app/Model/WindowRegistry.h"
#include "app/Model/WindowSeed.h"
#include "core/Attachments.h"
#include "core/LiveMessages.h"
#include "core/Store.h"
#include "platform/Lifetime.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QThreadPool>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class QSettings;

namespace velto {

class DnsSd;
class FolderWatcher;
class LiveSession;
class Preferences;
class Scheduler;

class Application;

// What the application object is started with besides its services.
struct ApplicationSetup {
    // Makes the live-sharing side; none runs without it.
    std::function<std::unique_ptr<LiveSharing>(Application&)> live;
    // The wall clock, UTC.
    std::function<QDateTime()> now = &QDateTime::currentDateTimeUtc;
    // Shows a file or folder in the file manager: selected in its folder, or
    // the folder itself opened.
    std::function<void(const QString& path, bool select)> reveal;
    // Ends the event loop; QCoreApplication::quit when not set.
    std::function<void()> quit;
    // How this run was started; none for a user's own run.
    RunSwitches switches;
    // Runs what the first window does not need (watching the library folder
    // and reading it again) once that window is out; at once when not set.
    std::function<void(std::function<void()>)> later;
};

// The one application object of the process: the note store and what is
// built around it, each part owning its state: the index of the library's
// notes and folders (index()), the registry of open note windows
// (windowRegistry()), the library's place (library()), the failed writes
// (saveFailures()), how it ends (quitSequence()) and the live-sharing side.
// Callers are handed the part they use. Main thread only. Observable values
// emit their signal only when they really change.
class Application final : public QObject {
    Q_OBJECT

public:
    using Setup = ApplicationSetup;

    // Starts the application's core: opens the store (or a private fallback
    // database when the library's cannot be opened), purges old trash, loads
    // the index and installs its hooks. Throws StoreError only when even the
    // fallback database cannot be opened.
    Application(Preferences& preferences, Scheduler& scheduler, DnsSd& dnsSd, Setup setup = {},
        QObject* parent = nullptr);
    ~Application() override;

    // Trash older than this is deleted at start.
    static constexpr qint64 trashSeconds = 2'592'000;

    // The library folder to open at start: the remembered cloud library when
    // asked for and still there, else "Library" beside the database.
    static QString libraryRoot(
        bool cloud, const QSettings& settings, const std::optional<QString>& dataFolder);
    // Where the database goes when the library's cannot be opened: a folder
    // of this user's own in the temporary folder.
    static QString fallbackPath();

    Preferences& preferences() const { return m_preferences; }
    Scheduler& scheduler() const { return m_scheduler; }
    DnsSd& dnsSd() const { return m_dnsSd; }
    const RunSwitches& switches() const { return m_switches; }
    Store& store() const { return *m_store; }
    // The wall clock, UTC.
    QDateTime now() const { return m_now(); }
    // Where the application object's blocking work runs; its results come
    // back through the scheduler.
    QThreadPool& background() { return m_background; }

    NoteIndex& index() { return m_index; }
    const NoteIndex& index() const { return m_index; }
    WindowRegistry& windowRegistry() { return m_windows; }
    const WindowRegistry& windowRegistry() const { return m_windows; }
    LibraryLocation& library() { return *m_library; }
    const LibraryLocation& library() const { return *m_library; }
    SaveFailures& saveFailures() { return *m_saveFailures; }
    const SaveFailures& saveFailures() const { return *m_saveFailures; }
    // What the windows tell screen-reader users.
    Announcements& announcements() { return m_announcements; }
    QuitSequence& quitSequence() { return *m_quitSequence; }

    // The text of a failed store open, until a window has shown it.
    const std::optional<QString>& loadError() const { return m_loadError; }
    void setLoadError(const std::optional<QString>& error);

    // MARK: Windows

    // The group's open-window action, installed by each note window when shown.
    std::function<void(const WindowSeed&)> openWindow;
    // Imports the files in the front window.
    void importFiles(const QList<QUrl>& urls);

    // MARK: Quick capture

    enum class CaptureResult {
        saved,
        // Nothing but white space: nothing happens.
        blank,
        // The note could not be stored; the text should stay where it was typed.
        failed,
    };
    // Makes a library note of the text, in the front window's folder.
    CaptureResult quickCapture(const QString& text);
    // What the capture panel says when the note could not be stored.
    static QString captureFailedText();

    // MARK: Saving

    // The notes open on this device, each with its one timer and save path.
    OpenNotes& openNotes() { return m_openNotes; }
    // The one writer of the library's notes and folders, whichever window,
    // session or panel asks; a note's text is saved through it too.
    LibraryActions& libraryActions() { return *m_actions; }

    // MARK: Live sharing

    // The live-sharing side; none when the application runs without it.
    LiveSharing* liveSharing() const { return m_live.get(); }

    static constexpr QLatin1StringView guestPrefix {"live:"};
    static constexpr QLatin1StringView peerIDKey {"livePeerID"};
    // This user's display name: the account's full name, else the computer's name.
    static QString myName();
    // This installation's peer id, made once and kept in the settings.
    QString myPeerID() const;
    // A note's attachment folder. A guest note's lies in a folder private to
    // this user, named by a digest of the whole invite code: the code is a
    // secret, and its first part names only the host, which several notes share.
    std::optional<AttachmentFiles> attachmentFiles(const QString& id) const;
    // Deletes a guest note's attachment folder with everything in it.
    void wipeGuestFiles(const QString& id) const;
    // A folder only this user can enter, in the temporary folder; none when
    // someone else holds its name.
    static std::optional<QString> privateTempFolder();

Q_SIGNALS:
    void loadErrorChanged();
    // After a note's text was saved, once the windows heard of it.
    void textSaved(const QString& id);

private:
    void openStore();
    void bringBackFallback();
    void installHooks();
    void observeApplication();
    void readLaterPreviews();

    Preferences& m_preferences;
    Scheduler& m_scheduler;
    DnsSd& m_dnsSd;
    std::function<QDateTime()> m_now;
    const RunSwitches m_switches;

    std::unique_ptr<Store> m_store;
    std::optional<QString> m_loadError;
    NoteIndex m_index;
    WindowRegistry m_windows;
    // Made once the store is open.
    std::unique_ptr<LibraryLocation> m_library;
    std::unique_ptr<SaveFailures> m_saveFailures;
    std::unique_ptr<QuitSequence> m_quitSequence;
    // Made once the store is open; it outlives the open notes that write through it.
    std::unique_ptr<LibraryActions> m_actions;
    OpenNotes m_openNotes {*this};
    // After the parts it reads, so that it goes first.
    std::unique_ptr<LiveSharing> m_live;
    // Work finishing on other threads comes back only while this lives.
    Announcements m_announcements;
    Lifetime m_lifetime;
    // Last, so that going waits for what runs there before anything else goes.
    QThreadPool m_background;
};

} // namespace velto
