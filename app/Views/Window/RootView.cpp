/*
 * Holds a window's detail view and stacks overlays above it, with one slot in m_layers for each
 * layer. Model signals run the show methods, which compare the model with the slot and fill,
 * update or empty it; place() then sets the geometry and restack() the order. The image viewer and
 * the export sheet follow the model and delete themselves, so they bypass setOverlay(). An event
 * filter on the whole application brings Escape to the topmost sheet, and local files dropped on
 * the window go to the model for import.
 */
#include "app/Views/Window/RootView.h"

#include "app/Editor/LinkEditor.h"
#include "app/Kit/DialogView.h"
#include "app/Kit/DropPanel.h"
#include "app/Kit/MenuHost.h"
#include "app/Kit/Paint.h"
#include "app/Kit/ToastFloor.h"
#include "app/Kit/ToastView.h"
#include "app/Kit/WindowLocale.h"
#include "app/Model/Application.h"
#include "app/Model/WindowModel.h"
#include "app/Views/Window/ExportSheet.h"
#include "app/Views/Window/ImageViewer.h"
#include "core/Invite.h"
#include "core/Theme.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace velto {

namespace {

// The dashed frame shown while files are dragged over the window.
class DropHighlight final : public QWidget {
public:
    explicit DropHighlight(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(Theme::accent(), 2.5, Qt::CustomDashLine, Qt::FlatCap);
        // Dashes are measured in pen widths: 8 / 2.5 is 3.2 widths, which draws 8 pixels, followed
        // by a gap of 6.
        pen.setDashPattern({8 / 2.5, 6 / 2.5});
        painter.setPen(pen);
        // The path is the middle of the line. Half the pen is 1.25, so an inset of 9.25 leaves 8
        // pixels outside the line, and a radius of 12.75 gives its outer edge 14.
        painter.drawPath(Paint::continuousRect(QRectF(rect()).adjusted(9.25, 9.25, -9.25, -9.25), 14 - 1.25));
    }
};

} // namespace

RootView::RootView(
    WindowModel& model, OpenFiles openFiles, QWidget* detail, KitServices& kit, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_openFiles(std::move(openFiles))
    , m_detail(detail ? detail : new QWidget)
{
    setAcceptDrops(true);
    setMinimumSize(minimumWindowSize);
    // As a child it is deleted with this view. When the caller passes null an empty widget stands
    // in, so the code below need not check for one.
    m_detail->setParent(this);
    m_menuHost = new MenuHost(this, kit);
    // A toast keeps clear of the selection bar, whenever that comes or goes.
    for (ToastFloor* bar : m_detail->findChildren<ToastFloor*>())
        bar->installEventFilter(this);
    // Escape reaches the topmost sheet or panel wherever the keyboard is.
    qApp->installEventFilter(this);
    // Put straight into its slot, since setOverlay() would also show it and move the keyboard.
    m_layers[int(Layer::menuHost)] = m_menuHost;
    connect(&model, &WindowModel::toastChanged, this, &RootView::showToast);
    connect(&model, &WindowModel::dialogChanged, this, &RootView::showDialog);
    connect(&model, &WindowModel::viewerURLChanged, this, &RootView::showImageViewer);
    connect(&model.exporter(), &NoteExporter::requestChanged, this, &RootView::showExportSheet);
    connect(&model.app(), &Application::loadErrorChanged, this, &RootView::showLoadError);
    connect(&Theme::notifier(), &ThemeNotifier::themeDidChange, this, qOverload<>(&QWidget::update));
    Format::applyLocale(this);
    // The model may already hold any of these, and the signals tell only of later changes. A load
    // error waits for showEvent(), as it needs a visible window.
    showToast();
    showDialog();
    showImageViewer();
    showExportSheet();
}

RootView::~RootView() = default;

QString RootView::notInviteText()
{
    return tr("That doesn’t look like a Velto invite link.");
}

// A web link needs https and the invite host, and both forms must also pass Invite::parse(). The
// right host over http is therefore refused, as is an app link that does not parse.
RootView::LinkKind RootView::kindOf(const QUrl& url)
{
    if (url.isLocalFile())
        return LinkKind::file;
    const QString text = url.toString();
    const bool appLink = text.startsWith(Invite::appLinkPrefix, Qt::CaseInsensitive);
    const bool webLink
        = url.scheme() == u"https" && url.host().compare(Invite::linkHost, Qt::CaseInsensitive) == 0;
    if ((appLink || webLink) && Invite::parse(text))
        return LinkKind::invite;
    return LinkKind::refused;
}

void RootView::openLink(const QUrl& url)
{
    switch (kindOf(url)) {
    case LinkKind::file:
        // The callback may be empty; a file link then has no effect.
        if (m_openFiles)
            m_openFiles({url});
        return;
    case LinkKind::invite:
        Q_EMIT inviteOpened(url);
        return;
    case LinkKind::refused:
        m_model.showToast(notInviteText(), std::nullopt, u"exclamationmark.triangle"_s);
        return;
    }
}

// Replaces what the layer holds, or empties it when view is null, and takes ownership of the new
// view. The old one is hidden at once but deleted later, because the call can come from its own
// callback, as when a toast dismisses itself through the model.
void RootView::setOverlay(Layer layer, QWidget* view)
{
    QPointer<QWidget>& slot = m_layers[int(layer)];
    if (slot == view)
        return;
    FocusReturn& keys = m_focusReturns[int(layer)];
    if (slot) {
        // Before it hides, or the keyboard would move on to whatever comes next in the window.
        keys.giveBack(slot);
        slot->hide();
        slot->deleteLater();
    }
    slot = view;
    if (view) {
        view->setParent(this);
        // Placed before it is shown, so it first appears where it belongs.
        place(layer);
        keys.take(view);
        view->show();
    }
    restack();
}

QWidget* RootView::overlay(Layer layer) const
{
    return m_layers[int(layer)].data();
}

// Gives the view up without hiding or deleting it. It stays a child of this widget until the
// caller gives it another parent.
QWidget* RootView::takeOverlay(Layer layer)
{
    QWidget* view = m_layers[int(layer)].data();
    if (view)
        m_focusReturns[int(layer)].giveBack(view);
    m_layers[int(layer)] = nullptr;
    return view;
}

// Slots are indexed by Layer, so the last one raised is the highest. Code that fills a slot by
// hand must call this afterwards, since a view may have raised itself above everything, as the
// image viewer does in present().
void RootView::restack()
{
    // A later layer always lies above an earlier one, whatever was raised last.
    m_detail->lower();
    for (const QPointer<QWidget>& view : m_layers) {
        if (view)
            view->raise();
    }
}

void RootView::place(Layer layer)
{
    QWidget* view = m_layers[int(layer)];
    if (!view)
        return;
    switch (layer) {
    case Layer::toast: {
        // Never larger than the window, even if the message asks for more.
        const QSize size = view->sizeHint().boundedTo(this->size());
        // The distances are the bar's; its shadow room hangs below it.
        int bottom = height() - toastBottom;
        // The higher of the two limits wins. A floor at 520.6 counts as 520, so rounding never
        // eats into the gap.
        if (const std::optional<qreal> floor = toastFloor())
            bottom = std::min(bottom, int(std::floor(*floor)) - toastGap);
        bottom += ToastView::shadowRoom().bottom();
        view->setGeometry(QRect(QPoint((width() - size.width()) / 2, bottom - size.height()), size));
        return;
    }
    case Layer::promptCard: {
        const QSize size = view->sizeHint().boundedTo(this->size());
        view->setGeometry(QRect(QPoint((width() - size.width()) / 2, 0), size));
        return;
    }
    case Layer::menuHost:
        // It covers the whole window, menu bar included, on its own.
        return;
    default:
        view->setGeometry(rect());
        return;
    }
}

// Gives the top edge of the highest bar in this view's coordinates, or nothing when no bar shows.
// Tops at 540 and 500 give 500. isVisibleTo() also counts bars while the window itself is still
// hidden.
std::optional<qreal> RootView::toastFloor() const
{
    std::optional<qreal> floor;
    for (const ToastFloor* bar : m_detail->findChildren<ToastFloor*>()) {
        if (!bar->isVisibleTo(this))
            continue;
        const qreal top = bar->floorRect().translated(bar->mapTo(this, QPointF(0, 0))).top();
        floor = floor ? std::min(*floor, top) : top;
    }
    return floor;
}

QWidget* RootView::topmostSheet() const
{
    // Only what the window still shows: a sheet fading out is gone already.
    const std::pair<Layer, bool> sheets[] = {
        {Layer::dialog, m_model.dialog().has_value()},
        {Layer::exportSheet, m_model.exporter().request().has_value()},
        {Layer::qrSheet, m_model.qrLink().has_value()},
        {Layer::imageViewer, m_model.viewerURL().has_value()},
        {Layer::joinSheet, m_model.joinSheetShown()},
    };
    // The list runs from the top down and the first match wins. A view must be visible and still
    // wanted by the model.
    for (const auto& [layer, shown] : sheets)
        if (QWidget* view = overlay(layer); shown && view && view->isVisible())
            return view;
    // In the open note: its link editor over its side panel.
    for (LinkEditor* editor : m_detail->findChildren<LinkEditor*>())
        if (editor->isVisible())
            return editor;
    // A panel may stay visible after the model has dropped it; it then no longer takes Escape.
    if (m_model.panel())
        for (DropPanel* panel : m_detail->findChildren<DropPanel*>())
            if (panel->isVisible())
                return panel;
    return nullptr;
}

// Returns true when the key was passed to a sheet and must go no further. Escape with Shift,
// Control or the like is left alone; only the keypad modifier is ignored.
bool RootView::routeEscape(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Escape || key->modifiers() & ~Qt::KeypadModifier)
        return false;
    auto* target = static_cast<QWidget*>(watched);
    // The filter sees the keys of every window in the application, so those of others are left
    // out. An open menu comes before any sheet.
    if (target->window() != window() || m_menuHost->menus().isOpen())
        return false;
    QWidget* sheet = topmostSheet();
    // A key already going to the sheet, or to what it gave the keyboard, is its own to take.
    if (!sheet || target == sheet || sheet->isAncestorOf(target))
        return false;
    QWidget* focus = QApplication::focusWidget();
    // A key nobody accepts climbs from the focus widget through its parents and passes this filter
    // at each step. With the focus inside the sheet, the sheet has already been offered it and
    // must not get it twice.
    if (focus && (focus == sheet || sheet->isAncestorOf(focus)))
        return false;
    QWidget* receiver = sheet->focusProxy() ? sheet->focusProxy() : sheet;
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // This key runs through the filter too, where the check for a target in the sheet lets it pass
    // instead of sending it round again.
    QCoreApplication::sendEvent(receiver, &escape);
    return true;
}

bool RootView::eventFilter(QObject* watched, QEvent* event)
{
    if (routeEscape(watched, event))
        return true;
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
        // Bars of other windows arrive here as well; placing the toast again then gives the same
        // geometry.
        if (qobject_cast<ToastFloor*>(watched))
            place(Layer::toast);
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void RootView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_detail->setGeometry(rect());
    // Relies on menuHost being the last Layer. Empty slots are skipped by place().
    for (int layer = 0; layer <= int(Layer::menuHost); ++layer)
        place(Layer(layer));
}

void RootView::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Theme::paper());
}

void RootView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Picks up an error that came while the window was hidden, which showLoadError() had left in
    // place.
    showLoadError();
}

void RootView::keyPressEvent(QKeyEvent* event)
{
    // Undo that no control took, in the gallery: the newest toast's Undo
    // (a trash, a move, a pin, a folder deleted) while it shows.
    if (event->matches(QKeySequence::Undo) && m_model.commands().undoFromKeys())
        return;
    QWidget::keyPressEvent(event);
}

void RootView::showToast()
{
    const std::optional<Toast>& toast = m_model.toast();
    auto* current = qobject_cast<ToastView*>(overlay(Layer::toast));
    if (!toast) {
        setOverlay(Layer::toast, nullptr);
        return;
    }
    // Each toast gets a view of its own, so a newer one comes in afresh; the
    // same one told anew only changes its words.
    if (current && current->toast() == *toast) {
        current->setMessage(toast->message);
        // New words change the size hint, so the toast has to be centred again.
        place(Layer::toast);
        return;
    }
    WindowModel* model = &m_model;
    setOverlay(Layer::toast,
        new ToastView(
            *toast, [model] { model->dismissToast(); }, [model](bool paused) { model->pauseToast(paused); }));
}

void RootView::showDialog()
{
    const std::optional<DialogRequest>& request = m_model.dialog();
    auto* current = qobject_cast<DialogView*>(overlay(Layer::dialog));
    if (!request) {
        setOverlay(Layer::dialog, nullptr);
        return;
    }
    // The same request keeps its view, and with it the keyboard focus inside.
    if (current && current->request() == *request)
        return;
    WindowModel* model = &m_model;
    setOverlay(Layer::dialog,
        new DialogView(
            *request, [model] { model->dismissDialog(); }, this));
    if (QWidget* dialog = overlay(Layer::dialog))
        dialog->setFocus();
}

void RootView::showImageViewer()
{
    // The viewer follows the model once shown: another picture, or none.
    if (overlay(Layer::imageViewer) || !m_model.viewerURL())
        return;
    if (ImageViewer* viewer = ImageViewer::present(this, m_model)) {
        // present() has already parented and shown the viewer, which handles its own focus and
        // deletion. The slot turns null by itself once the viewer is deleted.
        m_layers[int(Layer::imageViewer)] = viewer;
        place(Layer::imageViewer);
        restack();
    }
}

void RootView::showExportSheet()
{
    if (overlay(Layer::exportSheet) || !m_model.exporter().request())
        return;
    if (ExportSheet* sheet = ExportSheet::present(this, m_model)) {
        // Stored directly as well: the sheet goes away with the request and deletes itself, which
        // empties the slot.
        m_layers[int(Layer::exportSheet)] = sheet;
        place(Layer::exportSheet);
        restack();
    }
}

void RootView::showLoadError()
{
    // Only a window on screen shows it, and the first to do so clears it.
    if (!isVisible())
        return;
    const std::optional<QString> error = m_model.app().loadError();
    if (!error)
        return;
    // Cleared before the dialog is asked for, so another window or a repeated call finds nothing
    // to show. The text was copied above and survives this.
    m_model.app().setLoadError(std::nullopt);
    m_model.confirm(tr("Something went wrong"), *error, tr("OK"), false, false, [] {});
}

void RootView::setDropping(bool dropping)
{
    // Repeated calls with the same state keep the one highlight instead of building another.
    if (m_dropping == dropping)
        return;
    m_dropping = dropping;
    setOverlay(Layer::dropHighlight, dropping ? new DropHighlight(this) : nullptr);
}

void RootView::dragEnterEvent(QDragEnterEvent* event)
{
    if (!event->mimeData()->hasUrls())
        return;
    // Any URL is welcome at this point; dropEvent() sorts out which are local files.
    event->acceptProposedAction();
    setDropping(true);
}

void RootView::dragLeaveEvent(QDragLeaveEvent* event)
{
    QWidget::dragLeaveEvent(event);
    setDropping(false);
}

void RootView::dropEvent(QDropEvent* event)
{
    // A drop brings no leave event, so the highlight has to go here, whatever was dropped.
    setDropping(false);
    QList<QUrl> files;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile())
            files.append(url);
    }
    // Of two files and a web link the files are imported and the link is passed over; with links
    // alone the drop is turned down.
    if (files.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    m_model.importFiles(files);
}

} // namespace velto
