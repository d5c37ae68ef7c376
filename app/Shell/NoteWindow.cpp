#include "app/Shell/NoteWindow.h"

#include "app/Kit/WindowLocale.h"
#include "app/Model/AppCore.h"
#include "app/Model/AppModel.h"
#include "app/Model/Preferences.h"
#include "app/Shell/FileOpenQueue.h"
#include "app/Views/Window/RootView.h"
#include "core/Invite.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>

namespace velto {

namespace {

// The one window whose frame is remembered across launches.
QPointer<NoteWindow> gFrameHolder;

} // namespace

NoteWindow::NoteWindow(AppCore& core, const WindowSeed& seed, FileOpenQueue& files, Parts parts)
    : m_core(core)
{
    setAttribute(Qt::WA_DeleteOnClose);
    m_model = std::make_unique<AppModel>(core, seed, std::move(parts.editor));
    QWidget* detail = parts.detail ? parts.detail(*m_model) : nullptr;
    m_root = new RootView(
        *m_model, [&files](const QList<QUrl>& urls) { files.receive(urls); }, detail, this);
    // An invite link clicked in a note joins like one opened from outside.
    m_model->editor().onJoinLink = [root = QPointer<RootView>(m_root)](const QString& code) {
        if (root)
            root->openLink(QUrl(Invite::appLinkPrefix + code));
    };
    setCentralWidget(m_root);
    m_commands = new VeltoCommands(core, m_model.get(), std::move(parts.commands), this);
    m_commands->install(menuBar());
    // F10 opens the first menu, as desktops have it; Alt alone and Alt with a
    // menu's letter are the menu bar's own.
    auto* menuKey = new QAction(this);
    menuKey->setShortcut(QKeySequence(Qt::Key_F10));
    connect(menuKey, &QAction::triggered, this, &NoteWindow::openMenuBar);
    addAction(menuKey);
    Format::applyLocale(this);
    resize(defaultSize);
    m_model->attach(this);
}

NoteWindow::~NoteWindow()
{
    // The model's editor may hold widgets of this window: the model goes first.
    m_model.reset();
}

bool NoteWindow::canPlaceWindows()
{
    return !QGuiApplication::platformName().startsWith(u"wayland");
}

QRect NoteWindow::cascaded(const QRect& reference, const QRect& bounds)
{
    QRect frame = reference.translated(cascadeStep, cascadeStep);
    if (frame.right() > bounds.right() || frame.bottom() > bounds.bottom())
        frame.moveTopLeft(bounds.topLeft() + QPoint(cascadeStep, cascadeStep));
    return frame;
}

bool NoteWindow::holdsFrameName() const
{
    return gFrameHolder == this;
}

void NoteWindow::place(const QRect& frame)
{
    resize(frame.size().expandedTo(minimumSizeHint()));
    // Only where it is still on a screen.
    if (canPlaceWindows() && QGuiApplication::screenAt(frame.center()))
        move(frame.topLeft());
}

void NoteWindow::configure(bool cascade, const std::optional<QRect>& own)
{
    const bool holder = !gFrameHolder;
    if (holder)
        gFrameHolder = this;
    if (own && own->isValid()) {
        place(*own);
        return;
    }
    if (holder) {
        const QRect frame = m_core.preferences().settings().value(frameKey).toRect();
        if (frame.isValid())
            place(frame);
        return;
    }
    if (!cascade)
        return;
    QWidget* reference = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window != this && qobject_cast<NoteWindow*>(window) && window->isVisible()
            && window->isActiveWindow())
            reference = window;
    }
    if (!reference)
        reference = gFrameHolder.data();
    resize(reference->size());
    if (!canPlaceWindows())
        return;
    QScreen* screen = reference->screen() ? reference->screen() : QGuiApplication::primaryScreen();
    const QRect frame(reference->pos(), reference->size());
    const QRect bounds = screen ? screen->availableGeometry() : frame.translated(cascadeStep, cascadeStep);
    move(cascaded(frame, bounds).topLeft());
}

void NoteWindow::saveFrame() const
{
    if (!holdsFrameName())
        return;
    m_core.preferences().settings().setValue(frameKey, QRect(pos(), size()));
}

void NoteWindow::openMenuBar()
{
    QMenuBar* bar = menuBar();
    for (QAction* menu : bar->actions()) {
        if (menu->menu() && menu->isVisible() && menu->isEnabled()) {
            bar->setActiveAction(menu);
            return;
        }
    }
}

void NoteWindow::closeEvent(QCloseEvent* event)
{
    saveFrame();
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        Q_EMIT closed();
}

void NoteWindow::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    Q_EMIT frameChanged();
}

void NoteWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    Q_EMIT frameChanged();
}

} // namespace velto
