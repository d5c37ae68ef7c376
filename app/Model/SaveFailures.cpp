#include "app/Model/SaveFailures.h"

#include "app/Model/AppLog.h"
#include "app/Model/LibraryLocation.h"
#include "app/Model/NoteIndex.h"
#include "app/Model/WindowRegistry.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>

// The texts keep the application object's translation context, where their
// translations are.

namespace velto {

using namespace Qt::StringLiterals;

SaveFailures::SaveFailures(
    Store& store, Scheduler& scheduler, NoteIndex& index, WindowRegistry& windows, LibraryLocation& library)
    : m_store(store)
    , m_scheduler(scheduler)
    , m_index(index)
    , m_windows(windows)
    , m_library(library)
{
    m_store.onFailure
        = [this, scheduler = &m_scheduler, alive = m_lifetime.token()](const StoreFailure& failure) {
              scheduler->post(alive, [this, failure] {
                  qCWarning(lcApp) << "A store write did not happen:" << failure.path << failure.message;
                  tellStoreFailure(failure);
                  Q_EMIT storeFailed(failure);
              });
          };
    m_store.onConflict
        = [this, scheduler = &m_scheduler, alive = m_lifetime.token()](
              const KeptConflict& kept) { scheduler->post(alive, [this, kept] { tellConflict(kept); }); };
    m_store.onUnsavedChange
        = [this, scheduler = &m_scheduler, alive = m_lifetime.token()](
              const QSet<QString>& ids) { scheduler->post(alive, [this, ids] { setUnsavedIDs(ids); }); };
    tellRebuiltIndex();
}

QString SaveFailures::failureText(const StoreFailure& failure, bool inLibrary)
{
    switch (failure.kind) {
    case StoreFailure::Kind::diskFull:
        return QCoreApplication::translate(
            "velto::Application", "Velto could not save your notes: the disk is full.");
    case StoreFailure::Kind::readOnly:
        return inLibrary ? QCoreApplication::translate("velto::Application",
                   "Velto could not save your notes: the library folder cannot be written.")
                         : QCoreApplication::translate("velto::Application",
                             "Velto could not save your notes: its data folder cannot be written.");
    case StoreFailure::Kind::io:
        return QCoreApplication::translate(
            "velto::Application", "Velto could not save your notes: the disk reported an error.");
    case StoreFailure::Kind::database:
        return QCoreApplication::translate(
            "velto::Application", "Velto could not save your notes: its database is damaged or in use.");
    case StoreFailure::Kind::document:
        break;
    }
    return QCoreApplication::translate(
        "velto::Application", "Velto could not save a note: its text could not be stored safely.");
}

void SaveFailures::tellStoreFailure(const StoreFailure& failure)
{
    const QString folder = QFileInfo(failure.path).absolutePath();
    // The database's folder holds the data of the whole application; the
    // note file's is where the user can make room or fix the permissions.
    const QString key = QString::number(int(failure.kind)) + u'|' + folder;
    // With no window open nobody hears it: the next failure is told instead.
    if (m_toldFailures.contains(key) || m_windows.windows().isEmpty())
        return;
    m_toldFailures.insert(key);
    const std::optional<QString> root = m_store.libraryRoot();
    Toast toast;
    toast.message = failureText(failure, root && LibraryLocation::isInside(failure.path, *root));
    toast.icon = u"exclamationmark.triangle"_s;
    if (failure.kind != StoreFailure::Kind::document) {
        toast.actionTitle = LibraryLocation::showInFilesText();
        toast.action = [library = QPointer(&m_library), folder] {
            if (library)
                library->revealFolder(folder);
        };
    }
    m_windows.showToast(toast);
}

QString SaveFailures::conflictText(const QString& title)
{
    return QCoreApplication::translate("velto::Application",
        "“%1” was changed by another program; that version is kept as a note of its own.")
        .arg(title);
}

QString SaveFailures::typedKeptText(const QString& title)
{
    return QCoreApplication::translate("velto::Application",
        "“%1” was deleted elsewhere while you typed; what you typed is kept as a note of its own.")
        .arg(title);
}

void SaveFailures::tellConflict(const KeptConflict& kept)
{
    const auto original = m_index.notes().constFind(kept.id);
    const QString title = original != m_index.notes().cend() && !original->title.isEmpty() ? original->title
                                                                                           : kept.copy.title;
    m_index.modifyNotes([&](QHash<QString, NoteMeta>& notes) { notes.insert(kept.copy.id, kept.copy); });
    m_windows.rebuildWindows();
    RegisteredWindow* target = m_windows.frontWindow();
    for (RegisteredWindow* model : m_windows.windows()) {
        if (model->openID() == kept.id) {
            target = model;
            // Typed into a note that went meanwhile: the person types on in the note that keeps it.
            if (kept.typedHere)
                model->followNote(kept.id, kept.copy.id);
            break;
        }
    }
    if (!target)
        return;
    Toast toast;
    toast.message = kept.typedHere ? typedKeptText(title) : conflictText(title);
    toast.icon = u"exclamationmark.triangle"_s;
    target->showToast(toast);
}

void SaveFailures::setUnsavedIDs(const QSet<QString>& ids)
{
    if (ids == m_unsavedIDs)
        return;
    m_unsavedIDs = ids;
    // Saving works again: a failure that comes back is worth telling again.
    if (ids.isEmpty()) {
        m_library.writesWorkAgain();
        m_toldFailures.clear();
        m_retryTimer.cancel();
        m_retryTimer = {};
        m_retryDelay = 0;
    } else if (!m_retryTimer) {
        scheduleRetry();
    }
    Q_EMIT unsavedIDsChanged();
}

// Room may come back at any time (a download finishes, a file is deleted):
// the notes that could not be written are tried again, at first soon, then
// less often, so a disk that stays full costs next to nothing.
void SaveFailures::scheduleRetry()
{
    m_retryDelay = m_retryDelay == 0 ? firstRetrySeconds : std::min(m_retryDelay * 2, lastRetrySeconds);
    m_retryTimer = m_scheduler.after(m_retryDelay, m_lifetime, [this] {
        m_retryTimer = {};
        if (m_unsavedIDs.isEmpty())
            return;
        m_store.retryUnsaved();
        scheduleRetry();
    });
}

void SaveFailures::tellRebuiltIndex()
{
    // Opened on a disk without room: the notes show, but nothing is saved yet.
    if (const std::optional<StoreFailure>& alone = m_store.openedAlone())
        m_windows.whenWindowOpens([this, failure = *alone](RegisteredWindow&) { tellStoreFailure(failure); });
    const std::optional<QString> kept = m_store.rebuiltFrom();
    if (!kept)
        return;
    qCWarning(lcApp) << "The damaged database was kept as" << *kept;
    Toast toast;
    toast.message = QCoreApplication::translate("velto::Application",
        "Velto rebuilt its index from your library folder. The damaged file was kept as %1.")
                        .arg(QFileInfo(*kept).fileName());
    toast.icon = u"exclamationmark.triangle"_s;
    toast.actionTitle = LibraryLocation::showInFilesText();
    toast.action = [library = QPointer(&m_library), path = *kept] {
        if (library)
            library->showItem(path);
    };
    // The first window to open says it.
    m_windows.whenWindowOpens([toast](RegisteredWindow& model) { model.showToast(toast); });
}

} // namespace velto
