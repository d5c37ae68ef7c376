#include "app/Model/QuitSequence.h"

#include "app/Model/AppLog.h"
#include "app/Model/LiveSharing.h"
#include "app/Model/NoteIndex.h"
#include "app/Model/Preferences.h"
#include "app/Model/SaveFailures.h"
#include "app/Model/WindowRegistry.h"
#include "core/Store.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QSettings>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <utility>

namespace velto {

namespace {

// The write end of the quitting application's signal pipe. A signal handler
// may touch nothing but this; the event loop does the rest.
std::atomic<int> gQuitSignalFd {-1};
static_assert(std::atomic<int>::is_always_lock_free);

void quitSignal(int)
{
    const int fd = gQuitSignalFd.load(std::memory_order_relaxed);
    if (fd < 0)
        return;
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    errno = savedErrno;
}

} // namespace

QuitSequence::QuitSequence(Services services, QObject* parent)
    : QObject(parent)
    , m_store(services.store)
    , m_preferences(services.preferences)
    , m_index(services.index)
    , m_windows(services.windows)
    , m_saveFailures(services.saveFailures)
    , m_quit(services.quit ? std::move(services.quit) : std::function<void()>(&QCoreApplication::quit))
    , m_saveOpen(std::move(services.saveOpen))
{
}

void QuitSequence::observeApplication()
{
    auto* app = QCoreApplication::instance();
    if (!app)
        return;
    connect(app, &QCoreApplication::aboutToQuit, this, [this] { leave(Leaving::terminate); });
    if (auto* gui = qobject_cast<QGuiApplication*>(app)) {
        connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationInactive)
                leave(Leaving::resignActive);
        });
        // The session may end the process as soon as this returns: write now, then quit as usual.
        connect(gui, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) {
            flush();
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
        });
    }
    quitOnSignals();
}

QuitSequence::~QuitSequence()
{
    if (m_signalPipe[1] < 0)
        return;
    if (gQuitSignalFd.load() == m_signalPipe[1]) {
        // Nobody is left to save first: a signal ends the process as usual.
        ::signal(SIGTERM, SIG_DFL);
        ::signal(SIGINT, SIG_DFL);
        gQuitSignalFd.store(-1);
    }
    ::close(m_signalPipe[0]);
    ::close(m_signalPipe[1]);
}

// SIGTERM and SIGINT end the application through the same quit as the menu,
// so the last edits are written before the process goes.
void QuitSequence::quitOnSignals()
{
    if (m_signalPipe[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, m_signalPipe) != 0) {
        qCWarning(lcApp) << "No quit signal pipe; a terminated process will not save first";
        m_signalPipe[0] = m_signalPipe[1] = -1;
        return;
    }
    auto* notifier = new QSocketNotifier(m_signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        while (::read(m_signalPipe[0], &byte, 1) > 0) { }
        // The first signal asks about unsaved notes as the Quit command does;
        // a second one insists.
        if (!std::exchange(m_signalled, true))
            requestQuit();
        else
            QCoreApplication::quit();
    });
    gQuitSignalFd.store(m_signalPipe[1]);
    struct sigaction action { };
    action.sa_handler = quitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

bool QuitSequence::flush()
{
    if (m_saveOpen)
        m_saveOpen();
    return m_store.flush();
}

void QuitSequence::leave(Leaving how)
{
    if (how == Leaving::terminate) {
        if (m_terminated)
            return;
        m_terminated = true;
        for (RegisteredWindow* model : m_windows.windows())
            model->hideWindow();
        Q_EMIT terminating();
    }
    // Going to another window only has what is typed written; the store
    // writes it on its own queue, and nothing here waits for the disk.
    if (how == Leaving::resignActive) {
        if (m_saveOpen)
            m_saveOpen();
        return;
    }
    if (m_live)
        m_live->saveBeforeQuit();
    if (!flush())
        qCWarning(lcApp) << "Some edits could not be written before leaving";
    if (m_live)
        m_live->stopForQuit();
    m_preferences.writeNow();
}

void QuitSequence::relaunchForLanguage()
{
    flush();
    if (RegisteredWindow* front = m_windows.frontWindow()) {
        const std::optional<QString> id = front->openID();
        if (id && m_index.notes().contains(*id)) {
            m_preferences.store(reopenNoteKey, *id);
            m_preferences.writeNow();
        }
    }
    m_preferences.relaunch();
}

// The question keeps the translations it had as the application object's.
DialogRequest QuitSequence::quitQuestion(std::function<void()> quit)
{
    DialogRequest request;
    request.title = QCoreApplication::translate("velto::Application", "Some notes could not be saved");
    request.message = QCoreApplication::translate(
        "velto::Application", "If you quit now, the changes Velto could not save are lost.");
    request.confirmTitle = QCoreApplication::translate("velto::Application", "Quit Anyway");
    request.destructive = true;
    request.action = std::move(quit);
    return request;
}

void QuitSequence::requestQuit(std::function<void()> quit)
{
    if (!quit)
        quit = m_quit;
    flush();
    const QSet<QString> unsaved = m_store.unsavedNotes();
    if (unsaved.isEmpty()) {
        quit();
        return;
    }
    m_saveFailures.setUnsavedIDs(unsaved);
    const DialogRequest request = quitQuestion([self = QPointer(this), quit] {
        if (self)
            quit();
    });
    m_windows.inFrontWindow([request](RegisteredWindow& model) {
        if (model.hasWindow())
            model.bringForward();
        model.ask(request);
    });
}

} // namespace velto
