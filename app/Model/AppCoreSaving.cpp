#include "app/Model/AppCore.h"

#include "app/Model/AppLog.h"
#include "app/Model/FileManager.h"

#include <QFileInfo>

// What the user hears of writes that did not happen: a toast in every window,
// the notes still unsaved, and a question before quitting would lose them.

namespace velto {

using namespace Qt::StringLiterals;

QString AppCore::failureText(const StoreFailure& failure, bool inLibrary)
{
    switch (failure.kind) {
    case StoreFailure::Kind::diskFull:
        return tr("Velto could not save your notes: the disk is full.");
    case StoreFailure::Kind::readOnly:
        return inLibrary ? tr("Velto could not save your notes: the library folder cannot be written.")
                         : tr("Velto could not save your notes: its data folder cannot be written.");
    case StoreFailure::Kind::io:
        return tr("Velto could not save your notes: the disk reported an error.");
    case StoreFailure::Kind::database:
        return tr("Velto could not save your notes: its database is damaged or in use.");
    case StoreFailure::Kind::document:
        break;
    }
    return tr("Velto could not save a note: its text could not be stored safely.");
}

void AppCore::tellStoreFailure(const StoreFailure& failure)
{
    const QString folder = QFileInfo(failure.path).absolutePath();
    // The database's folder holds the data of the whole application; the
    // note file's is where the user can make room or fix the permissions.
    const QString key = QString::number(int(failure.kind)) + u'|' + folder;
    // With no window open nobody hears it: the next failure is told instead.
    if (m_toldFailures.contains(key) || windows().isEmpty())
        return;
    m_toldFailures.insert(key);
    const std::optional<QString> root = m_store->libraryRoot();
    Toast toast;
    toast.message = failureText(failure, root && isInside(failure.path, *root));
    toast.icon = u"exclamationmark.triangle"_s;
    if (failure.kind != StoreFailure::Kind::document) {
        toast.actionTitle = showInFilesText();
        toast.action = [self = QPointer(this), folder] {
            if (self)
                self->revealFolder(folder);
        };
    }
    for (WindowModel* model : windows())
        model->showToast(toast);
}

QString AppCore::conflictText(const QString& title)
{
    return tr("“%1” was changed by another program; that version is kept as a note of its own.").arg(title);
}

void AppCore::tellConflict(const KeptConflict& kept)
{
    const auto original = m_notes.constFind(kept.id);
    const QString title
        = original != m_notes.cend() && !original->title.isEmpty() ? original->title : kept.copy.title;
    modifyNotes([&](QHash<QString, NoteMeta>& notes) { notes.insert(kept.copy.id, kept.copy); });
    rebuildWindows();
    WindowModel* target = frontWindow();
    for (WindowModel* model : windows()) {
        if (model->openID() == kept.id) {
            target = model;
            break;
        }
    }
    if (!target)
        return;
    Toast toast;
    toast.message = conflictText(title);
    toast.icon = u"exclamationmark.triangle"_s;
    target->showToast(toast);
}

void AppCore::setUnsavedIDs(const QSet<QString>& ids)
{
    if (ids == m_unsavedIDs)
        return;
    m_unsavedIDs = ids;
    // Saving works again: a failure that comes back is worth telling again.
    if (ids.isEmpty()) {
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
void AppCore::scheduleRetry()
{
    m_retryDelay = m_retryDelay == 0 ? firstRetrySeconds : std::min(m_retryDelay * 2, lastRetrySeconds);
    m_retryTimer = m_scheduler.after(m_retryDelay, m_lifetime, [this] {
        m_retryTimer = {};
        if (m_unsavedIDs.isEmpty())
            return;
        m_store->retryUnsaved();
        scheduleRetry();
    });
}

void AppCore::tellRebuiltIndex()
{
    // Opened on a disk without room: the notes show, but nothing is saved yet.
    if (const std::optional<StoreFailure>& alone = m_store->openedAlone())
        m_waiting.append([this, failure = *alone](WindowModel&) { tellStoreFailure(failure); });
    const std::optional<QString> kept = m_store->rebuiltFrom();
    if (!kept)
        return;
    qCWarning(lcApp) << "The damaged database was kept as" << *kept;
    Toast toast;
    toast.message = tr("Velto rebuilt its index from your library folder. The damaged file was kept as %1.")
                        .arg(QFileInfo(*kept).fileName());
    toast.icon = u"exclamationmark.triangle"_s;
    toast.actionTitle = showInFilesText();
    toast.action = [self = QPointer(this), path = *kept] {
        if (!self)
            return;
        if (self->m_reveal)
            self->m_reveal(path, true);
        else
            FileManager::showItem(path);
    };
    // The first window to open says it.
    m_waiting.append([toast](WindowModel& model) { model.showToast(toast); });
}

DialogRequest AppCore::quitQuestion(std::function<void()> quit)
{
    DialogRequest request;
    request.title = tr("Some notes could not be saved");
    request.message = tr("If you quit now, the changes Velto could not save are lost.");
    request.confirmTitle = tr("Quit Anyway");
    request.destructive = true;
    request.action = std::move(quit);
    return request;
}

void AppCore::requestQuit(std::function<void()> quit)
{
    if (!quit)
        quit = m_quit;
    flush();
    const QSet<QString> unsaved = m_store->unsavedNotes();
    if (unsaved.isEmpty()) {
        quit();
        return;
    }
    setUnsavedIDs(unsaved);
    const DialogRequest request = quitQuestion([self = QPointer(this), quit] {
        if (self)
            quit();
    });
    inFrontWindow([request](WindowModel& model) {
        if (model.hasWindow())
            model.bringForward();
        model.ask(request);
    });
}

} // namespace velto
