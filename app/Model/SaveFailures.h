#pragma once

#include "core/Store.h"
#include "platform/Lifetime.h"
#include "platform/Scheduler.h"

#include <QObject>
#include <QSet>

namespace velto {

class LibraryLocation;
class NoteIndex;
class WindowRegistry;

// What the user hears of writes that did not happen: the store's failures
// told once in every window, the notes still unsaved and tried again,
// another program's version kept as a note of its own, and an index rebuilt
// from the library folder. Main thread only; the store reports from its queue.
class SaveFailures final : public QObject {
    Q_OBJECT

public:
    // Unsaved notes are written again after 2 s, then twice as long each time, at most every minute.
    static constexpr double firstRetrySeconds = 2;
    static constexpr double lastRetrySeconds = 60;

    // Takes over the store's failure hooks; what the store found when it
    // opened is told to the first window.
    SaveFailures(Store& store, Scheduler& scheduler, NoteIndex& index, WindowRegistry& windows,
        LibraryLocation& library);

    // A failed write in plain words; `inLibrary` when it was in the library folder.
    static QString failureText(const StoreFailure& failure, bool inLibrary);
    // What a window says when another program's version of a note became a note of its own.
    static QString conflictText(const QString& title);
    // What a window says when text saved into a note whose file went became a note of its own.
    static QString typedKeptText(const QString& title);

    // Library notes whose last save did not reach the database and the
    // library folder; the next save of each tries again.
    const QSet<QString>& unsavedIDs() const { return m_unsavedIDs; }
    void setUnsavedIDs(const QSet<QString>& ids);

Q_SIGNALS:
    // A store write that did not happen, on the main thread.
    void storeFailed(const velto::StoreFailure& failure);
    void unsavedIDsChanged();

private:
    void scheduleRetry();
    // Once per kind of failure and folder, until every note is saved again.
    void tellStoreFailure(const StoreFailure& failure);
    // Shows the note that keeps another program's version, and says so once
    // in the window that shows the note it came from, else the front one.
    void tellConflict(const KeptConflict& kept);
    void tellRebuiltIndex();

    Store& m_store;
    Scheduler& m_scheduler;
    NoteIndex& m_index;
    WindowRegistry& m_windows;
    LibraryLocation& m_library;
    QSet<QString> m_unsavedIDs;
    QSet<QString> m_toldFailures;
    // Tries unsaved notes again while there are any, waiting longer each time.
    Scheduler::Handle m_retryTimer;
    double m_retryDelay = 0;
    Lifetime m_lifetime;
};

} // namespace velto
