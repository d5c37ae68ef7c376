#include "app/Shell/NoteWindow.h"

#include "app/Editor/EditorController.h"
#include "app/Editor/EditorTextView.h"
#include "app/Kit/Accessible.h"
#include "app/Kit/FileDialogs.h"
#include "app/Kit/WindowLocale.h"
#include "app/Model/Application.h"
#include "app/Model/Preferences.h"
#include "app/Model/WindowModel.h"
#include "app/Shell/FileOpenQueue.h"
#include "app/Views/Window/RootView.h"
#include "core/Invite.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>

namespace velto {

NoteWindow::NoteWindow(
    Application& app, const WindowSeed& seed, FileOpenQueue& files, KitServices& kit, Parts parts)
    : m_app(app)
{
    setAttribute(Qt::WA_DeleteOnClose);
    // The model owns the editor; the window keeps its controls for the views and menus.
    m_controller = parts.controller.get();
    std::unique_ptr<WindowEditor> editor
        = parts.controller ? std::move(parts.controller) : std::move(parts.editor);
    if (!editor)
        editor = std::make_unique<BlankEditor>();
    m_model = std::make_unique<WindowModel>(app, seed, std::move(editor));
    // Typing in the list starts a search: the keys are seen before any
    // widget of the window takes them.
    qApp->installEventFilter(this);
    if (m_controller)
        m_controller->textView().onAnnounce = [&app](const QString& text) { app.announcements().say(text); };
    QWidget* detail = parts.detail ? parts.detail(*m_model, m_controller) : nullptr;
    m_root = new RootView(
        *m_model, [&files](const QList<QUrl>& urls) { files.receive(urls); }, detail, kit, this);
    auto* shares = new ShareSheets(*m_model, parts.live, *m_root, std::move(parts.join), m_root);
    connect(m_root, &RootView::inviteOpened, shares, &ShareSheets::openInvite);
    // An invite link clicked in a note joins like one opened from outside.
    connect(&m_model->editor(), &WindowEditor::joinLinkClicked, m_root,
        [root = m_root](const QString& code) { root->openLink(QUrl(Invite::appLinkPrefix + code)); });
    setCentralWidget(m_root);
    // This window's editor for its own model; the others' through the shell.
    parts.commands.editorOf
        = [this, others = std::move(parts.commands.editorOf)](WindowModel& model) -> EditorController* {
        if (&model == m_model.get())
            return m_controller;
        return others ? others(model) : nullptr;
    };
    m_commands = new VeltoCommands(app, m_model.get(), std::move(parts.commands), this);
    m_commands->install(menuBar());
    // F10 opens the first menu, as desktops have it; Alt alone and Alt with a
    // menu's letter are the menu bar's own.
    auto* menuKey = new QAction(this);
    menuKey->setShortcut(QKeySequence(Qt::Key_F10));
    connect(menuKey, &QAction::triggered, this, &NoteWindow::openMenuBar);
    addAction(menuKey);
    Format::applyLocale(this);
    resize(defaultSize);
    m_model->attach(*this);
}

NoteWindow::~NoteWindow()
{
    // Views answer the keyboard leaving them from the model (a name being typed
    // is kept, the gallery's selection stops showing): it leaves while the model
    // is here, not when the closing window lets go of it.
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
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
    return fitted(frame, bounds);
}

QRect NoteWindow::fitted(const QRect& frame, const QRect& bounds)
{
    QRect fit(frame.topLeft(), frame.size().boundedTo(bounds.size()));
    if (fit.right() > bounds.right())
        fit.moveRight(bounds.right());
    if (fit.bottom() > bounds.bottom())
        fit.moveBottom(bounds.bottom());
    if (fit.left() < bounds.left())
        fit.moveLeft(bounds.left());
    if (fit.top() < bounds.top())
        fit.moveTop(bounds.top());
    return fit;
}

void NoteWindow::fitOnScreen(const QRect& frame, QScreen* screen)
{
    // The title bar and borders are the window manager's; a new window is
    // taken to get the ones the others have.
    QMargins decoration;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window != this && qobject_cast<NoteWindow*>(window) && window->isVisible()) {
            const QRect outer = window->frameGeometry();
            const QRect inner = window->geometry();
            decoration = QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                outer.right() - inner.right(), outer.bottom() - inner.bottom());
            break;
        }
    }
    if (!screen)
        screen = QGuiApplication::screenAt(frame.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect outer = fitted(frame.marginsAdded(decoration), screen->availableGeometry());
    resize(outer.marginsRemoved(decoration).size().expandedTo(minimumSizeHint()));
    move(outer.topLeft());
}

bool NoteWindow::holdsFrameName() const
{
    return m_holdsFrame;
}

void NoteWindow::place(const QRect& frame)
{
    resize(frame.size().expandedTo(minimumSizeHint()));
    // Only where it is still on a screen.
    if (canPlaceWindows() && QGuiApplication::screenAt(frame.center()))
        move(frame.topLeft());
}

void NoteWindow::configure(bool cascade, QPointer<NoteWindow>& frameHolder, const std::optional<QRect>& own)
{
    const bool holder = !frameHolder;
    if (holder) {
        frameHolder = this;
        m_holdsFrame = true;
    }
    if (own && own->isValid()) {
        place(*own);
        return;
    }
    if (holder) {
        const QRect frame = m_app.preferences().settings().value(frameKey).toRect();
        if (frame.isValid())
            place(frame);
        else if (canPlaceWindows())
            fitOnScreen(QRect(pos(), size()), nullptr);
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
        reference = frameHolder.data();
    resize(reference->size());
    if (!canPlaceWindows())
        return;
    QScreen* screen = reference->screen() ? reference->screen() : QGuiApplication::primaryScreen();
    const QRect frame = reference->frameGeometry();
    if (!screen) {
        move(frame.topLeft() + QPoint(cascadeStep, cascadeStep));
        return;
    }
    // The whole window stays on the screen, however large the one it follows.
    const QRect outer = cascaded(frame, screen->availableGeometry());
    const QMargins decoration(reference->geometry().left() - frame.left(),
        reference->geometry().top() - frame.top(), frame.right() - reference->geometry().right(),
        frame.bottom() - reference->geometry().bottom());
    resize(outer.marginsRemoved(decoration).size().expandedTo(minimumSizeHint()));
    move(outer.topLeft());
}

void NoteWindow::saveFrame() const
{
    if (!holdsFrameName())
        return;
    m_app.preferences().store(frameKey, QRect(pos(), size()));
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

// MARK: Window host

bool NoteWindow::isActive() const
{
    return isActiveWindow();
}

bool NoteWindow::isShown() const
{
    return isVisible() && !isMinimized();
}

void NoteWindow::bringForward()
{
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

void NoteWindow::hideWindow()
{
    hide();
}

void NoteWindow::closeWindow()
{
    close();
}

void NoteWindow::showTitle(const QString& title)
{
    if (windowTitle() != title)
        setWindowTitle(title);
}

void NoteWindow::askForFiles(FileRequest request)
{
    QFileDialog* panel = FileDialogs::make(this, request.title, request.kind);
    if (!request.acceptLabel.isEmpty())
        panel->setLabelText(QFileDialog::Accept, request.acceptLabel);
    if (!request.nameFilters.isEmpty())
        panel->setNameFilters(request.nameFilters);
    if (request.kind == FileRequest::Kind::saveFile) {
        panel->setDefaultSuffix(request.defaultSuffix);
        if (!request.suggestedName.isEmpty())
            panel->selectFile(request.suggestedName);
    }
    connect(panel, &QFileDialog::filesSelected, panel,
        [chosen = std::move(request.chosen)](const QStringList& paths) {
            if (chosen)
                chosen(paths);
        });
    panel->open();
}

// MARK: Events

bool NoteWindow::event(QEvent* event)
{
    if (!m_model)
        return QMainWindow::event(event);
    switch (event->type()) {
    case QEvent::WindowTitleChange:
        // Whatever else sets the title, the window shows the model's.
        showTitle(m_model->windowTitle());
        break;
    case QEvent::WindowActivate:
        m_model->windowActivated();
        break;
    default:
        break;
    }
    return QMainWindow::event(event);
}

bool NoteWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !m_model || !watched->isWidgetType())
        return false;
    if (static_cast<QWidget*>(watched)->window() != this || !isActiveWindow())
        return false;
    // Text fields and the note's text view take their own keys, and a panel,
    // sheet or popup holds the keys it has until it is dismissed.
    QWidget* focus = QApplication::focusWidget();
    if (focus && (focus->testAttribute(Qt::WA_InputMethodEnabled) || Accessible::inModal(focus)))
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (!NoteSearch::startsSearch(key->text(), key->modifiers()))
        return false;
    m_model->search().begin(key->text());
    return true;
}

void NoteWindow::closeEvent(QCloseEvent* event)
{
    // Note windows never refuse to close.
    m_model->windowClosed();
    qApp->removeEventFilter(this);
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
