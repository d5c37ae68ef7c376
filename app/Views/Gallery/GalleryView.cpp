/*
 * Shows notes as a scrolling page of cards and turns pointer and keyboard input into opening,
 * picking, dragging and menus. Model signals lead to relayout(), which works out the page, sizes
 * the scroll range and places the child widgets; scrolling places them again and repaints. The
 * canvas paints the cards and passes its events to the gallery, while the overlay above it draws
 * the carried card and the rubber band. Layout and band geometry are held in page or anchor
 * coordinates, so the scroll offset is added or taken away wherever a view point meets them. Card
 * drags and bands live in optional state that timers check before they act.
 */
#include "app/Views/Gallery/GalleryView.h"

#include "app/Kit/Accessible.h"
#include "app/Kit/ContextMenu.h"
#include "app/Kit/FocusRing.h"
#include "app/Kit/IconButton.h"
#include "app/Kit/KitServices.h"
#include "app/Kit/MenuHost.h"
#include "app/Kit/Paint.h"
#include "app/Kit/Textures.h"
#include "app/Kit/TipController.h"
#include "app/Kit/VeltoButtonStyle.h"
#include "app/Kit/VeltoMenu.h"
#include "app/Kit/VeltoScroller.h"
#include "app/Model/Announce.h"
#include "app/Model/Application.h"
#include "app/Model/Format.h"
#include "app/Model/WindowModel.h"
#include "app/Views/Gallery/GalleryAccessible.h"
#include "app/Views/Gallery/GalleryHeader.h"
#include "app/Views/Gallery/GalleryMenus.h"
#include "app/Views/Gallery/GalleryRules.h"
#include "app/Views/Gallery/GalleryText.h"
#include "app/Views/Gallery/GalleryTiles.h"
#include "app/Views/Gallery/SelectionBar.h"
#include "core/Theme.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>

#include <cmath>

namespace velto {

namespace {

constexpr qreal clickDistance = 6;

} // namespace

// The scrolling page under the header: paints the cards in view and hands
// the pointer to the gallery.
class GalleryCanvas final : public QAbstractScrollArea {
public:
    explicit GalleryCanvas(GalleryView* gallery)
        : QAbstractScrollArea(gallery)
        , m_gallery(gallery)
    {
        setFrameShape(QFrame::NoFrame);
        setFocusPolicy(Qt::StrongFocus);
        // Without tracking, Qt reports moves only while a button is held, and the hover look and
        // hand cursor need moves with no button down.
        viewport()->setMouseTracking(true);
        // paintEvent covers the exposed area with the paper texture itself, so Qt need not fill
        // the background first.
        viewport()->setAutoFillBackground(false);
        verticalScrollBar()->setSingleStep(40);
        VeltoScrollers::install(this, Qt::Vertical);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(viewport());
        // The paper's grain, as under the header, so the page and the header read as one sheet.
        QPainterPath area;
        area.addRect(QRectF(event->rect()));
        Textures::paintTextured(painter, area, Theme::colors().paper, 1.0);
        m_gallery->paintPage(painter, event->rect());
    }
    // The page is painted from the scroll bar's value, so a scroll repaints the whole viewport
    // rather than shifting pixels. The child widgets on the page are moved separately, by
    // placeOverlays() when the bar's value changes.
    void scrollContentsBy(int, int) override { viewport()->update(); }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        m_gallery->pointerMoved(event->position(), event->buttons(), event->modifiers());
    }
    void leaveEvent(QEvent*) override { m_gallery->pointerLeft(); }
    void mousePressEvent(QMouseEvent* event) override
    {
        setFocus(Qt::MouseFocusReason);
        m_gallery->pressed(event->position(), event->button());
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Presses are handed over with their button and filtered in pressed(), while releases are
        // filtered here. Letting another button through would end a drag or band that the left
        // button still holds.
        if (event->button() == Qt::LeftButton)
            m_gallery->released(event->position(), event->modifiers());
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        // The base class is not called, so the scroll area's own arrow and page scrolling does not
        // compete with moving the selection. An ignored event goes on to the parent widget, which
        // is how an unused Escape or letter leaves the grid.
        if (!m_gallery->keyPressed(event->key(), event->modifiers(), event->isAutoRepeat()))
            event->ignore();
    }
    void focusInEvent(QFocusEvent* event) override
    {
        // The grid has the keys itself again, so the menu bar flag is dropped first.
        // tellSelectionShown() runs after tabbedIn() because it reads the selection and keyboard
        // state that tabbedIn() may have set.
        m_gallery->setKeysInMenuBar(false);
        if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
            m_gallery->tabbedIn();
        m_gallery->tellSelectionShown();
        viewport()->update();
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        // Focus that moves to the menu bar is remembered as still belonging to the grid. The card
        // keeps its outline while a menu is open, and keysOnGrid() goes on answering true.
        m_gallery->setKeysInMenuBar(event->reason() == Qt::MenuBarFocusReason);
        m_gallery->tellSelectionShown();
        viewport()->update();
    }

private:
    GalleryView* m_gallery;
};

// Over everything: the carried card and the rubber band. Clicks go through.
class GalleryOverlay final : public QWidget {
public:
    explicit GalleryOverlay(GalleryView* gallery)
        : QWidget(gallery)
        , m_gallery(gallery)
    {
        // Without this the overlay, which covers the whole gallery and lies above the canvas,
        // would take the moves and releases that steer the drag it draws.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        m_gallery->paintOverlay(painter);
    }

private:
    GalleryView* m_gallery;
};

GalleryView::GalleryView(WindowModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    m_canvas = new GalleryCanvas(this);
    // The grid is the stop the keyboard reaches; the cards are named within it.
    Accessible::setRole(m_canvas, QAccessible::Pane);
    m_canvas->setAccessibleName(GalleryText::tr("Notes"));
    GalleryAccessible::attach(*this);
    QWidget* page = m_canvas->viewport();
    m_tile = new NewTile(
        QString(), [this] { m_model.newNote(); }, page);
    m_liveEmpty = new LiveEmpty([this] { m_model.setJoinSheetShown(true); }, page);
    m_emptyTrash = new TextButton(GalleryText::tr("Empty"), page);
    // Heard away from its heading, the button says what it empties.
    m_emptyTrash->setAccessibleName(GalleryText::tr("Empty Recently Deleted"));
    tip(m_emptyTrash, QT_TRANSLATE_NOOP("Tip", "Notes here are removed for good after 30 days."));
    connect(
        m_emptyTrash, &QAbstractButton::clicked, this, [this] { GalleryMenus::confirmEmptyTrash(m_model); });
    m_header = new GalleryHeader(model, this);
    m_fade = new HeaderFade(this);
    m_searchEmpty = new SearchEmpty(this);
    m_newNote = new NewNoteButton([this] { m_model.newNote(); }, this);
    m_selectionBar = new SelectionBar(model, this);
    m_overlay = new GalleryOverlay(this);
    Accessible::hide(m_fade);
    Accessible::hide(m_overlay);
    // The amounts change only how the carried card is drawn, so each step of either animation
    // repaints the overlay and leaves the page alone.
    m_dropAmount.onChange = [this] { m_overlay->update(); };
    m_settleAmount.onChange = [this] { m_overlay->update(); };
    auto* menu = new ContextMenuHook(page, [this] { return contextEntries(); });
    // By keys the menu is the focused card's, opened on it, wherever the pointer rests.
    menu->setKeyView(m_canvas);
    menu->keyPoint = [this] { return keyMenuPoint(); };
    menu->keyEntries = [this] {
        // Unlike contextEntries(), this passes over the hovered card and takes the selected one. A
        // selection that is not on the page gives an empty list of entries.
        const std::optional<QString> id = m_model.selection().selectedID();
        const std::optional<NoteMeta> note = id ? noteByID(*id) : std::nullopt;
        return note ? GalleryMenus::entries(m_model, *note) : std::vector<MenuEntry> {};
    };
    // The menu is named by the card it acts on, as a reader hears it open.
    menu->about = [this](bool byKeys) {
        const std::optional<QString> id = byKeys || !m_hovered ? m_model.selection().selectedID() : m_hovered;
        const std::optional<NoteMeta> note = id ? noteByID(*id) : std::nullopt;
        return note ? card(*note).spokenName() : QString();
    };
    // A control on the page the keyboard reaches (the Empty button far below) is scrolled into view.
    connect(qApp, &QApplication::focusChanged, this, [this, page](QWidget*, QWidget* now) {
        // This concerns controls inside the viewport other than the canvas, and is skipped under
        // an open note. The frame is mapped to gallery coordinates, as scrollToShow() expects, and
        // grown by 8 on each side so that the control does not stop flush against the header or
        // the bottom edge.
        if (now && now != m_canvas && page->isAncestorOf(now) && !m_model.openID() && isVisible())
            scrollToShow(
                QRectF(QPointF(now->mapTo(this, QPoint(0, 0))), QSizeF(now->size())).adjusted(-8, -8, 8, 8));
    });
    // The frames are kept in gallery coordinates for carry(), which tests the pointer against them
    // on each move. resizeEvent() refreshes them too, since a new width can move the chips.
    m_header->chips()->onFramesChanged = [this] { m_chipFrames = m_header->chips()->frames(this); };
    m_header->chips()->onRebuilt = [this] { orderTabs(); };
    orderTabs();

    m_scrollTween.onChange
        = [this] { m_canvas->verticalScrollBar()->setValue(qRound(m_scrollTween.value())); };
    // The tween drives the bar and the bar drives scrolled(), so animated, wheel and dragged
    // scrolling all pass through one place that moves the widgets and updates the hover.
    connect(m_canvas->verticalScrollBar(), &QScrollBar::valueChanged, this, &GalleryView::scrolled);

    for (auto signal : {&NoteList::sectionsChanged, &NoteList::trashNotesChanged, &NoteList::sidebarChanged})
        connect(&model.list(), signal, this, &GalleryView::relayout);
    for (auto signal : {&NoteSelection::pickedChanged, &NoteSelection::pickModeChanged})
        connect(&model.selection(), signal, this, &GalleryView::relayout);
    connect(&model, &WindowModel::openIDChanged, this, &GalleryView::relayout);
    for (auto signal : {&NoteSearch::textChanged, &NoteSearch::snippetsChanged})
        connect(&model.search(), signal, this, &GalleryView::relayout);
    // A new selection changes no geometry, so it repaints and scrolls without a relayout. The
    // arrow keys rely on this connection to keep the selected card in view.
    connect(&model.selection(), &NoteSelection::selectedIDChanged, this, [this] {
        m_canvas->viewport()->update();
        scrollToSelection();
    });
    connect(&model.search(), &NoteSearch::textChanged, this, &GalleryView::scheduleAnnouncement);
    // Without a card the grid is no stop of its own; a click still gives it the keys.
    auto gridStop = [this] {
        m_canvas->setFocusPolicy(m_model.list().visibleIDs().isEmpty() ? Qt::ClickFocus : Qt::StrongFocus);
    };
    connect(&model.list(), &NoteList::visibleIDsChanged, this, gridStop);
    gridStop();
    connect(&model, &WindowModel::listFocusRequested, this, [this] {
        // Down or Escape in the search field: the keys go on in the grid, on a
        // card outlined and in view, the first one for Down.
        const std::optional<int> key = m_header->searchField()->leavingKey();
        m_canvas->setFocus(Qt::OtherFocusReason);
        if (!key)
            return;
        // With no key reported, the grid gets the keyboard and the handler stops there. Down moves
        // the selection to the first listed card, while another key keeps the present selection if
        // it is still listed.
        if (*key == Qt::Key_Down && !m_model.list().visibleIDs().isEmpty())
            m_model.selection().setSelectedID(m_model.list().visibleIDs().first());
        tabbedIn();
        scrollToSelection();
    });
    connect(&model.search(), &NoteSearch::focusTokenChanged, this, &GalleryView::focusSearch);
    Application& app = model.app();
    for (auto signal : {&NoteIndex::notesChanged, &NoteIndex::foldersChanged, &NoteIndex::sharedIDsChanged,
             &NoteIndex::peerListsChanged, &NoteIndex::guestNotesChanged})
        connect(&app.index(), signal, this, &GalleryView::relayout);
    // The preview epoch is part of the key scheduleAhead() compares, so a changed epoch gets past
    // its early return and the nearby pictures are drawn again.
    connect(&app.index(), &NoteIndex::previewEpochChanged, this, [this] {
        scheduleAhead();
        m_canvas->viewport()->update();
    });
    connect(&Theme::notifier(), &ThemeNotifier::themeDidChange, this, [this] {
        scheduleAhead();
        m_canvas->viewport()->update();
    });
    // This comes last because relayout() uses the header, the page widgets and the overlay made
    // above, and sets the geometry that later events depend on.
    relayout();
}

GalleryView::~GalleryView()
{
    // The grid losing the keyboard tells this view; let it happen while this view is whole.
    if (m_canvas->hasFocus())
        m_canvas->clearFocus();
    // The pictures may be owned elsewhere and outlive the gallery, and their callbacks capture
    // this, so they are unhooked here. The timers below capture this as well and are cancelled for
    // the same reason.
    detachPictures();
    m_autoScroll.cancel();
    m_dragFollowUp.cancel();
    m_bandScroll.cancel();
    m_ahead.cancel();
    m_announce.cancel();
    m_scrollRest.cancel();
}

Scheduler& GalleryView::scheduler() const
{
    return m_model.app().scheduler();
}

QAbstractScrollArea* GalleryView::scrollArea() const
{
    return m_canvas;
}

void GalleryView::setPictures(CardPictures* pictures)
{
    // The old pictures are detached before they can be destroyed, so they are told that nothing is
    // shown while they still exist. Owned pictures are let go only when the pointer differs;
    // passing the owned object in again must not delete it.
    detachPictures();
    if (m_ownedPictures.get() != pictures)
        m_ownedPictures.reset();
    m_pictures = pictures;
    if (m_pictures) {
        m_pictures->view = this;
        m_pictures->onChange = [this] {
            m_canvas->viewport()->update();
            if (m_drag)
                m_overlay->update();
        };
        m_pictures->onChecks = [this] { Q_EMIT cardWordsChanged(); };
        // Pictures that arrive in the middle of a scroll have missed the call scrolled() makes
        // when scrolling begins, so they are told here.
        if (m_scrolling)
            m_pictures->setScrolling(true);
    }
    // The key would otherwise match the one left by the previous pictures, and scheduleAhead()
    // would return without asking the new ones to draw anything.
    m_aheadKey = {};
    scheduleAhead();
    m_canvas->viewport()->update();
}

void GalleryView::setPictures(std::unique_ptr<CardPictures> pictures)
{
    // The raw pointer overload runs first: it detaches the old pictures and frees them if they
    // were owned. Only then does ownership of the new ones move in; storing them first would
    // destroy the old object while m_pictures still pointed at it.
    CardPictures* used = pictures.get();
    setPictures(used);
    m_ownedPictures = std::move(pictures);
}

// Leaves the pictures as if this gallery had never been: nothing shown, not scrolling, no calls back.
void GalleryView::detachPictures()
{
    // Forgetting the list makes the next paint see a difference and send the shown cards anew,
    // whichever pictures are in use by then.
    m_shown.clear();
    if (!m_pictures)
        return;
    m_pictures->onChange = nullptr;
    m_pictures->onChecks = nullptr;
    m_pictures->setShown({});
    if (m_scrolling)
        m_pictures->setScrolling(false);
    m_pictures = nullptr;
}

void GalleryView::setReachable(bool reachable)
{
    if (m_reachable == reachable)
        return;
    m_reachable = reachable;
    m_header->setReachable(reachable);
    relayout();
}

bool GalleryView::picking() const
{
    // Pick mode can be on with nothing picked yet, and cards can be picked without the mode, so
    // either one counts. While this is true a plain click toggles a card instead of opening it.
    return m_model.selection().pickMode() || !m_model.selection().picked().isEmpty();
}

void GalleryView::orderTabs()
{
    // Tab reads the gallery as it lies: the header's controls, the grid and
    // what lies on the page, then the New Note button. Controls made later (a
    // new folder's chip) would otherwise join the window's chain at its end.
    QList<QWidget*> order {m_header->sortMenu(), m_header->selectButton(), m_header->searchField()};
    order << m_header->chips()->chips();
    order << m_header->chips()->newFolderButton() << m_canvas << m_tile << m_liveEmpty << m_emptyTrash
          << m_newNote;
    QWidget* previous = nullptr;
    for (QWidget* w : std::as_const(order)) {
        // The field or chip inside a frame is what takes the keys.
        while (w && w->focusProxy())
            w = w->focusProxy();
        // A frame that takes no focus itself is replaced by its first descendant with the Tab bit
        // in its policy. If it has none it becomes null and is skipped, and the next control is
        // chained to the last one that did count.
        if (w && w->focusPolicy() == Qt::NoFocus) {
            const QList<QWidget*> inside = w->findChildren<QWidget*>();
            const auto stop = std::find_if(inside.begin(), inside.end(),
                [](const QWidget* c) { return c->focusPolicy() & Qt::TabFocus; });
            w = stop != inside.end() ? *stop : nullptr;
        }
        if (!w)
            continue;
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

void GalleryView::tabbedIn()
{
    // Tab lands on a card, outlined, as an arrow key would leave it.
    const QStringList& listed = m_model.list().visibleIDs();
    if (listed.isEmpty())
        return;
    // A selection that a filter or a change of folder has taken off the list would give no
    // outline, so the selection is stepped onto the list first. A selection that is still listed
    // stays as it is.
    if (!m_model.selection().selectedID() || !listed.contains(*m_model.selection().selectedID()))
        m_model.selection().selectAdjacent(1);
    // This flag is what lets the selected card show as selected. It goes up on keyboard use and
    // comes down in pointerMoved() when the pointer enters another card.
    m_keyboardNav = true;
    tellSelectionShown();
    m_canvas->viewport()->update();
}

void GalleryView::tellSelectionShown()
{
    const std::optional<QString>& id = m_model.selection().selectedID();
    // All four conditions must hold: a selection, the keys on the grid, keyboard use, and the card
    // being listed. Code that changes one of them has to call this again, because the Delete key
    // reads the stored answer to decide whether it may act.
    m_model.selection().setShown(
        id && keysOnGrid() && m_keyboardNav && m_model.list().visibleIDs().contains(*id));
}

bool GalleryView::gridFocused() const
{
    return m_canvas->hasFocus();
}

bool GalleryView::keysOnGrid() const
{
    return gridFocused() || (m_keysInMenuBar && qobject_cast<QMenuBar*>(QApplication::focusWidget()));
}

QStringList GalleryView::terms() const
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    // Splitting on runs of white space and dropping empty parts turns "  red   car " into "red"
    // and "car". A blank search gives an empty list.
    return m_model.search().text().split(space, Qt::SkipEmptyParts);
}

QString GalleryView::subtitle() const
{
    return m_header->subtitle();
}

qreal GalleryView::scrollY() const
{
    return m_canvas->verticalScrollBar()->value();
}

void GalleryView::setScrollY(qreal y)
{
    // The tween is moved along with the bar so that it does not hold an older place, from which
    // its next step would pull the page back. The bar takes whole numbers, hence the rounding.
    m_scrollTween.jumpTo(y);
    m_canvas->verticalScrollBar()->setValue(qRound(y));
}

qreal GalleryView::visibleHeight() const
{
    return height();
}

// MARK: Cards

NoteCard GalleryView::card(const NoteMeta& note) const
{
    const Application& app = m_model.app();
    NoteCard card;
    card.note = note;
    // A note that is not live gets 0, the same as a live one whose count is 0.
    card.live = app.index().isLive(note.id) ? app.index().liveCount(note.id) : 0;
    if (const auto found = m_model.search().snippets().constFind(note.id);
        found != m_model.search().snippets().constEnd())
        card.snippet = *found;
    card.terms = terms();
    const std::optional<GuestCard> guest = guestInfo ? guestInfo(note.id) : std::nullopt;
    // A guest note shows its owner where the folder name would stand, and this is tested first so
    // that the owner wins. Folder names appear only in the list of all notes and not on deleted
    // ones; in a single folder's list the name would say the same on each card.
    if (guest) {
        card.folder = guest->owner;
        card.guestRole = guest->role;
    } else if (m_model.list().sidebar().kind() == SidebarItem::Kind::all && !note.deleted) {
        card.folder = m_model.list().folderName(note.folder);
    }
    // This repeats the conditions of tellSelectionShown() except for the listing. A selected card
    // therefore looks plain once the pointer has taken over, though it is still selected in the
    // model.
    card.selected = m_model.selection().selectedID() == note.id && keysOnGrid() && m_keyboardNav;
    card.hovered = m_hovered == note.id;
    card.pageWidth = cardWidth() - GalleryLayout::pageInset;
    card.picked = m_model.selection().picked().contains(note.id);
    card.picking = picking();
    if (m_pictures)
        card.checks = m_pictures->checks(note.id);
    return card;
}

QList<NoteMeta> GalleryView::aheadNotes() const
{
    if (cardWidth() <= 1)
        return {};
    QList<std::pair<qreal, NoteMeta>> near;
    const qreal screen = visibleHeight();
    const QRectF view(0, scrollY(), width(), screen);
    // The area reaches one screen up and two screens down, since reading mostly goes downwards. At
    // scroll 1000 with a screen of 800 the view is 1000 to 1800 and the area 200 to 3400.
    const QRectF around = view.adjusted(0, -screen, 0, 2 * screen);
    const QStringList inView = cardsWithPictures();
    for (const GalleryLayout::Grid& grid : m_page.grids) {
        const QList<NoteMeta> notes = gridNotes(grid);
        for (const auto& [i, rect] : cardsIn(grid, notes.size(), around)) {
            if (inView.contains(notes[i].id) || card(notes[i]).showsText())
                continue;
            // The distance is the gap between the card and the nearer edge of the view. With a
            // view of 1000 to 1800, a card starting at 1900 is 100 away and one ending at 940 is
            // 60 away, so the upper one is drawn first. The stable sort keeps cards at equal
            // distance in page order.
            const qreal distance
                = rect.top() >= view.bottom() ? rect.top() - view.bottom() : view.top() - rect.bottom();
            near.append({distance, notes[i]});
        }
    }
    std::stable_sort(
        near.begin(), near.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<NoteMeta> notes;
    for (const auto& [distance, note] : std::as_const(near))
        notes << note;
    return notes;
}

QList<NoteMeta> GalleryView::displayed(const NoteSection& section) const
{
    // The carried order runs over all sections, so it is filtered down to the notes of this one. A
    // carried order of c, b, a gives c, a for a section that holds only a and c. The hash keeps
    // pointers into section.notes, which stays unchanged until the copies are made.
    if (!m_drag || !m_model.list().showsHandOrder())
        return section.notes;
    // The carried order; a note the order lacks waits for the drag to end.
    QHash<QString, const NoteMeta*> byID;
    for (const NoteMeta& note : section.notes)
        byID.insert(note.id, &note);
    QList<NoteMeta> notes;
    for (const QString& id : m_drag->order)
        if (const NoteMeta* note = byID.value(id))
            notes << *note;
    return notes;
}

QList<NoteMeta> GalleryView::gridNotes(const GalleryLayout::Grid& grid) const
{
    // The name "trash" is reserved for the grid of deleted notes; other ids are looked up among
    // the sections. A grid whose section has gone since the last layout yields no notes, so
    // callers go by the size of this list rather than by grid.count.
    if (grid.id == QStringLiteral("trash"))
        return m_model.list().trashNotes();
    for (const NoteSection& section : m_model.list().sections())
        if (section.id == grid.id)
            return displayed(section);
    return {};
}

std::optional<NoteMeta> GalleryView::noteByID(const QString& id) const
{
    // The search covers the grids laid out on the page, not the whole index. A note that exists
    // but is filtered out or in another folder is not found.
    for (const GalleryLayout::Grid& grid : m_page.grids)
        for (const NoteMeta& note : gridNotes(grid))
            if (note.id == id)
                return note;
    return std::nullopt;
}

std::optional<QRectF> GalleryView::cardFrame(const QString& id) const
{
    // The frame is in view coordinates: the scroll offset is taken off the grid's origin, so it
    // can be compared with pointer positions and with scrollToShow()'s limits. It goes out of date
    // with the next scroll.
    for (const GalleryLayout::Grid& grid : m_page.grids) {
        const QList<NoteMeta> notes = gridNotes(grid);
        for (qsizetype i = 0; i < notes.size(); ++i)
            if (notes[i].id == id)
                return GalleryLayout::cardRect(grid.origin - QPointF(0, scrollY()), i, m_columns, cardWidth(),
                    m_page.gridWidth, isRTL());
    }
    return std::nullopt;
}

std::optional<QString> GalleryView::cardAt(QPointF point) const
{
    // The header and its fade lie over the top of the page, so a card that has scrolled beneath
    // them cannot be hit.
    if (point.y() < m_headerHeight)
        return std::nullopt;
    const qreal y = point.y() + scrollY();
    for (const GalleryLayout::Grid& grid : m_page.grids) {
        // Asking for the rows at a single height leaves at most a few cards to test in each grid.
        // The loop is also bounded by the present notes, because the list may have shrunk since
        // grid.count was taken.
        const GalleryLayout::Span span = GalleryLayout::visible(grid.origin.y(), grid.count, m_columns, y, y);
        if (span.first == span.end)
            continue;
        const QList<NoteMeta> notes = gridNotes(grid);
        for (qsizetype i = span.first; i < std::min(span.end, notes.size()); ++i)
            if (GalleryLayout::cardRect(grid.origin, i, m_columns, cardWidth(), m_page.gridWidth, isRTL())
                    .contains(point.x(), y))
                return notes[i].id;
    }
    return std::nullopt;
}

// MARK: Layout

void GalleryView::relayout()
{
    // Work done below can raise signals that are connected to this method. A nested call returns
    // here, since the outer one is already laying out and would otherwise have its half set page
    // replaced beneath it.
    if (m_layingOut)
        return;
    m_layingOut = true;
    const int w = width();
    m_header->refresh();
    // The height is asked for after refresh(), because the header's content decides how tall it is
    // at this width.
    const int headerH = m_header->heightForWidth(w);
    m_header->setGeometry(0, 0, w, headerH);
    m_fade->setGeometry(0, headerH, w, HeaderFade::strip);
    // From here on the header's height includes the fade strip. Page top, hit testing, scroll
    // targets and page steps all use this sum, so cards come to rest below the fade and not under
    // it.
    m_headerHeight = headerH + HeaderFade::strip;
    m_canvas->setGeometry(rect());

    const SidebarItem::Kind scope = m_model.list().sidebar().kind();
    GalleryRules::Facts facts;
    facts.scope = scope;
    facts.hasSections = !m_model.list().sections().isEmpty();
    facts.searching = m_model.search().searching();
    facts.allCount = m_model.list().allCount();
    facts.hasFolders = !m_model.app().index().folders().isEmpty();
    facts.liveChip = FolderChips::showsLive(m_model.app());
    facts.reachable = m_reachable;
    facts.picking = picking();
    facts.noteOpen = m_model.openID().has_value();
    const GalleryRules::Pieces pieces = GalleryRules::pieces(facts);

    GalleryLayout::PageInput input;
    input.width = w;
    input.top = m_headerHeight;
    for (const NoteSection& section : m_model.list().sections())
        input.sections << GalleryLayout::Section {section.id, !section.title.isEmpty(), section.notes.size()};
    input.tail = pieces.tail;
    input.trashCount = m_model.list().trashNotes().size();
    input.titleHeight = SectionTitle::height();
    // The heading row holds both the title and the Empty button, so it takes the taller of the
    // two.
    input.trashHeadingHeight = std::max<qreal>(SectionTitle::height(), m_emptyTrash->sizeHint().height());
    input.liveEmptyHeight = m_liveEmpty->sizeHint().height();
    m_page = GalleryLayout::layout(input);
    ++m_layoutVersion;
    m_columns = m_page.columns;
    // The last real grid width is kept when a page has no grid. The drag and band geometry and
    // scheduleAhead() read m_gridWidth, and there 0 means that no grid has been laid out yet.
    if (m_page.gridWidth > 0)
        m_gridWidth = m_page.gridWidth;
    // Origins are added or replaced but not removed, so a grid that has gone leaves its old origin
    // behind. Readers such as bandRects() therefore check that the section still has notes before
    // they use one.
    for (const GalleryLayout::Grid& grid : m_page.grids)
        m_gridOrigins.insert(grid.id, grid.origin);
    if (!m_page.grids.isEmpty() && m_page.grids.first().id != QStringLiteral("trash"))
        m_gridOrigin = m_page.grids.first().origin;

    // Visibility is settled before placeOverlays() runs, because that method asks which widgets
    // are shown before it places or avoids them.
    m_tile->setVisible(pieces.tail == GalleryLayout::Tail::newTile);
    m_tile->setHeadline(GalleryRules::tileHeadline(scope));
    m_liveEmpty->setVisible(pieces.tail == GalleryLayout::Tail::liveEmpty);
    m_emptyTrash->setVisible(m_page.trashHeading.has_value());
    m_searchEmpty->setVisible(pieces.searchEmpty);
    m_searchEmpty->setSearchText(m_model.search().text());
    m_newNote->setVisible(pieces.newNoteButton);
    m_selectionBar->setVisible(pieces.selectionBar);

    QScrollBar* bar = m_canvas->verticalScrollBar();
    // The page fills the gallery; its viewport may not have been resized yet.
    const int viewportHeight = height();
    // The range is what sticks out below the gallery: a page of 2400.3 in a height of 800 gives
    // 2401 - 800 = 1601, and a shorter page gives 0. If the present value no longer fits, the bar
    // changes it and scrolled() runs at once, by which time m_page is already the new one.
    bar->setRange(0, std::max(0, int(std::ceil(m_page.height)) - viewportHeight));
    // A page step leaves out the part under the header, so nothing is skipped: a height of 800
    // with 120 of header steps by 680.
    bar->setPageStep(std::max(1, viewportHeight - int(m_headerHeight)));
    m_layingOut = false;
    placeOverlays();
    followPointer();
    scheduleAhead();
    m_canvas->viewport()->update();
}

void GalleryView::placeOverlays()
{
    // These widgets do not move with the painted page, so relayout() and each scroll both come
    // here to place them at their page position less the scroll offset.
    const qreal y = scrollY();
    if (m_page.tail) {
        const QRect tail = m_page.tail->translated(0, -y).toAlignedRect();
        // isVisibleTo() asks whether the widget would show if the viewport did. Plain isVisible()
        // would be false while the gallery itself is hidden, and the tile would come back in a
        // stale place.
        if (m_tile->isVisibleTo(m_canvas->viewport()))
            m_tile->setGeometry(tail);
        if (m_liveEmpty->isVisibleTo(m_canvas->viewport())) {
            const QSize size = m_liveEmpty->sizeHint();
            m_liveEmpty->setGeometry(
                tail.center().x() - size.width() / 2, tail.top(), size.width(), size.height());
        }
    }
    if (m_page.trashHeading) {
        const QRectF heading = m_page.trashHeading->translated(0, -y);
        const QSize size = m_emptyTrash->sizeHint();
        const qreal x = isRTL() ? heading.left() : heading.right() - size.width();
        // On the heading's baseline.
        const qreal top = SectionTitle::baseline(heading) - m_emptyTrash->baseline();
        m_emptyTrash->setGeometry(QRectF(QPointF(x, top), size).toRect());
    }
    const QSize empty = m_searchEmpty->sizeHint();
    // The width is capped at the gallery's and then centred. A hint of 360 in a gallery of 300
    // gives a width of 300 at x 0, not a negative x.
    m_searchEmpty->setGeometry((width() - std::min(width(), empty.width())) / 2,
        int(m_headerHeight + SearchEmpty::above), std::min(width(), empty.width()), empty.height());
    const QSize button = m_newNote->sizeHint();
    // The button's widget has a margin of NewNoteButton::room around the drawn circle. Taking it
    // off the padding puts the circle, not the widget, at the padding's distance from the edges.
    const int inset = int(NewNoteButton::padding) - NewNoteButton::room;
    const int x = isRTL() ? inset : width() - inset - button.width();
    m_newNote->setGeometry(x, height() - inset - button.height(), button.width(), button.height());
    // The round button floats over the page: the heading's Empty steps aside from under it.
    if (m_page.trashHeading && m_newNote->isVisibleTo(this)) {
        const int room = NewNoteButton::room;
        // The circle without its margin is mapped into the viewport, because the Empty button is a
        // child of the viewport while the round button belongs to the gallery. Rectangles from two
        // parents could not be compared directly.
        const QRect round(
            m_canvas->viewport()->mapFrom(this, m_newNote->geometry().topLeft() + QPoint(room, room)),
            m_newNote->size() - QSize(2 * room, 2 * room));
        QRect empty = m_emptyTrash->geometry();
        // Within 8 of the circle, the button moves to the side nearer the title. With the circle's
        // left edge at 700 and a button 60 wide, it lands at 700 - 8 - 60 = 632. The height on the
        // heading's baseline is unchanged.
        if (empty.intersects(round.adjusted(-8, -8, 8, 8)))
            empty.moveLeft(isRTL() ? round.right() + 1 + 8 : round.left() - 8 - empty.width());
        m_emptyTrash->setGeometry(empty);
    }
    // The pill keeps 16 from either side of the gallery, however narrow.
    m_selectionBar->fitWithin(width() - 2 * 16);
    const QSize bar = m_selectionBar->sizeHint();
    // The bar's widget holds room for its shadow: 32 under the pill, which sits 24 above the edge.
    m_selectionBar->setGeometry(
        (width() - bar.width()) / 2, height() - bar.height() + 32 - 24, bar.width(), bar.height());
    // Each raise puts a widget above those raised before it. The overlay comes after the header,
    // so a carried card is drawn over the folder chips it can be dropped on.
    m_header->raise();
    m_fade->raise();
    m_selectionBar->raise();
    m_overlay->setGeometry(rect());
    m_overlay->raise();
    m_searchEmpty->raise();
    m_newNote->raise();
    tellSelectionShown();
}

void GalleryView::resizeEvent(QResizeEvent*)
{
    // The chip frames are read after relayout(), once the header has its new geometry.
    relayout();
    m_chipFrames = m_header->chips()->frames(this);
}

void GalleryView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LayoutDirectionChange)
        relayout();
    QWidget::changeEvent(event);
}

void GalleryView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A window that opens on the gallery gives the grid the keyboard, though
    // the grid is not first in the Tab order.
    if (!window()->focusWidget())
        m_canvas->setFocus(Qt::OtherFocusReason);
}

void GalleryView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Hidden under an open note: the pointer it knew is gone with it.
    m_pointer.reset();
    setHovered(std::nullopt);
    // The cancelled timer would have told the pictures that scrolling had ended, so that is done
    // here instead. Otherwise they would stay in their scrolling state for as long as the gallery
    // is hidden.
    m_scrollRest.cancel();
    if (m_scrolling && m_pictures)
        m_pictures->setScrolling(false);
    m_scrolling = false;
    // The kept list is cleared together with the pictures' own. When the gallery shows again, the
    // first paint then finds a difference and reports its cards.
    m_shown.clear();
    if (m_pictures)
        m_pictures->setShown({});
}

// MARK: Scrolling

void GalleryView::scrolled()
{
    placeOverlays();
    followPointer();
    m_canvas->viewport()->update();
    // The pictures hear of scrolling once at its start, not at each step of the bar.
    if (!m_scrolling) {
        m_scrolling = true;
        if (m_pictures)
            m_pictures->setScrolling(true);
    }
    // Each step restarts the wait, so the pictures count as scrolling until the bar has been still
    // for the whole of scrollRest. Drawing ahead is then planned for the place where the view came
    // to rest.
    m_scrollRest.cancel();
    m_scrollRest = scheduler().after(scrollRest, this, [this] {
        m_scrolling = false;
        if (m_pictures)
            m_pictures->setScrolling(false);
        scheduleAhead();
    });
}

void GalleryView::scrollToSelection()
{
    const std::optional<QString>& id = m_model.selection().selectedID();
    // A gallery under an open note, or not on screen yet, keeps its place: it shows at the top.
    if (!id || m_model.openID() || !isVisible())
        return;
    if (const std::optional<QRectF> frame = cardFrame(*id))
        scrollToShow(*frame);
}

void GalleryView::scrollToShow(const QRectF& frame)
{
    const qreal top = m_headerHeight;
    const qreal bottom = visibleHeight();
    qreal by = 0;
    // A card below the view moves up just enough, but not so far that its top goes under the
    // header. With the header at 120 and the view ending at 800, a frame of 700 to 896 scrolls by
    // 96. A tall one of 300 to 1200 scrolls by 180 instead of 400, so its top stays visible.
    if (frame.top() < top)
        by = frame.top() - top;
    else if (frame.bottom() > bottom)
        by = std::min(frame.bottom() - bottom, frame.top() - top);
    if (by == 0)
        return;
    const QScrollBar* bar = m_canvas->verticalScrollBar();
    const auto clamped
        = [bar](qreal y) { return std::clamp(y, qreal(bar->minimum()), qreal(bar->maximum())); };
    qreal target = clamped(scrollY() + by);
    // A section title the header would cut in two is shown whole going up, and hidden whole going down.
    QList<QRectF> titles;
    for (const GalleryLayout::Grid& grid : m_page.grids)
        if (grid.title)
            titles << *grid.title;
    if (m_page.trashHeading)
        titles << *m_page.trashHeading;
    for (const QRectF& title : std::as_const(titles)) {
        // The header's lower edge lies at target + top on the page. With top 120 and target 890 it
        // falls at 1010 and cuts a title of 1000 to 1030. Going up the target becomes 880, which
        // shows the title whole; going down it becomes 910, which hides it.
        if (title.top() < target + top && title.bottom() > target + top) {
            target = clamped(by < 0 ? title.top() - top : title.bottom() - top);
            break;
        }
    }
    // The wheel and the scroll bar move the page without the tween, so it is first brought to the
    // present position. Otherwise the animation would start with a jump to wherever the tween last
    // stood.
    m_scrollTween.jumpTo(scrollY());
    m_scrollTween.animateTo(target, Motion::unlessReduced(this, Motion::base));
}

void GalleryView::focusSearch()
{
    QLineEdit* edit = m_header->searchField()->editor();
    const bool selectAll = m_model.search().selectsAll();
    edit->setFocus(Qt::OtherFocusReason);
    // At once: keys typed right after the shortcut may already be waiting,
    // and a selection made after them would take them for the old text.
    if (selectAll)
        edit->selectAll();
    else
        edit->setCursorPosition(int(edit->text().size()));
}

// MARK: Timed work

void GalleryView::scheduleAhead()
{
    qsizetype count = m_model.list().trashNotes().size();
    for (const NoteSection& section : m_model.list().sections())
        count += section.notes.size();
    // The place counts half screens, so a scroll asks for new drawing only after half a screen.
    // With a height of 800 the step is 400, and an offset of 950 gives place 2. The lower limit of
    // 1 prevents a division by zero before the gallery has a height.
    const int place = int(std::floor(scrollY() / std::max<qreal>(visibleHeight() / 2, 1)));
    const AheadKey key {
        int(count), m_model.app().index().previewEpoch(), int(cardWidth()), Theme::isDark(), place};
    // An unchanged key leaves a waiting timer alone, so frequent calls from relayout() do not keep
    // putting the work off.
    if (key == m_aheadKey)
        return;
    m_aheadKey = key;
    m_ahead.cancel();
    if (m_gridWidth <= 0 || !m_pictures)
        return;
    // The notes are gathered when the timer fires, not when it is set, so their order follows the
    // scroll position at that moment. The conditions are tested again because they may have
    // changed during the delay.
    m_ahead = scheduler().after(aheadDelay, this, [this] {
        if (!m_pictures || m_gridWidth <= 0)
            return;
        m_pictures->drawAhead(aheadNotes(),
            QSizeF(cardWidth() - GalleryLayout::pageInset, GalleryLayout::thumbHeight), devicePixelRatioF(),
            Theme::isDark());
    });
}

void GalleryView::scheduleAnnouncement()
{
    // Each change of the text restarts the delay, so a reader hears the result after typing pauses
    // and not after each letter. Clearing the search cancels the message and sets no new one. The
    // subtitle is read when the timer fires, so it tells the result as it stands then.
    m_announce.cancel();
    if (!m_model.search().searching())
        return;
    m_announce = scheduler().after(
        announceDelay, this, [this] { m_model.app().announcements().say(subtitle(), false); });
}

// MARK: Painting

void GalleryView::paintPage(QPainter& painter, const QRect& exposed)
{
    m_painted.clear();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal y = scrollY();
    const qreal width = cardWidth();
    const bool rtl = isRTL();
    const bool dark = Theme::isDark();
    const QDateTime now = m_model.app().now();
    // The exposed rectangle is moved into page coordinates, and the painter is shifted the other
    // way. From here on grids, titles and cards are all painted at their page positions.
    const QRectF view = QRectF(exposed).translated(0, y);
    const QSizeF pageSize(width - GalleryLayout::pageInset, GalleryLayout::thumbHeight);
    const qreal scale = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    painter.save();
    painter.translate(0, -y);
    auto paintGrid = [&](const GalleryLayout::Grid& grid, const QList<NoteMeta>& notes) {
        if (grid.title && grid.title->intersects(view)) {
            for (const NoteSection& section : m_model.list().sections())
                if (section.id == grid.id)
                    SectionTitle::paint(painter, *grid.title, section.title, rtl);
        }
        for (const auto& [i, rect] : cardsIn(grid, notes.size(), view)) {
            if (m_drag && m_drag->id == notes[i].id) {
                // The carried card's slot stays as a dashed outline.
                QPen dash(Paint::faded(Theme::colors().inkTertiary, 0.5), 1.5);
                // Qt measures dashes in pen widths, so dividing by 1.5 gives dashes of 6 and gaps
                // of 5 pixels.
                dash.setDashPattern({6 / 1.5, 5 / 1.5});
                dash.setMiterLimit(10);
                // Half of the 1.5 wide stroke falls on either side of the path, so an inset of
                // 0.75 keeps the outline within the card's slot.
                painter.strokePath(Paint::continuousRect(rect.adjusted(0.75, 0.75, -0.75, -0.75), 14), dash);
                continue;
            }
            const NoteCard shown = card(notes[i]);
            CardPicture picture;
            if (m_pictures && !shown.showsText() && width > 1)
                picture = m_pictures->picture(notes[i], pageSize, scale, dark);
            // A card looks pressed until the pointer has moved as far as a drag needs. It shrinks
            // about its own centre, which is why the painter is shifted there and back around the
            // scaling.
            const bool down = m_pressedID == notes[i].id && !m_pressMoved;
            if (down) {
                painter.save();
                painter.translate(rect.center());
                painter.scale(pressedScale, pressedScale);
                painter.translate(-rect.center());
            }
            shown.paint(painter, rect, picture, now, rtl);
            // The keyboard's card carries the focus ring, clear of its outline.
            if (shown.selected && isActiveWindow())
                FocusRing::paint(painter, rect, NoteCard::radius + 3);
            if (down)
                painter.restore();
            m_painted << notes[i].id;
        }
    };
    for (const GalleryLayout::Grid& grid : m_page.grids)
        if (grid.id != QStringLiteral("trash"))
            paintGrid(grid, gridNotes(grid));
    if (m_page.trashHeading && m_page.trashHeading->intersects(view)) {
        const QRectF heading = *m_page.trashHeading;
        const QString title = GalleryText::tr("Recently Deleted");
        const QFontMetricsF titleMetrics(SectionTitle::font());
        const qreal titleWidth = titleMetrics.horizontalAdvance(title);
        SectionTitle::paint(painter, heading, title, rtl);
        const QFont countFont = Paint::systemFont(12.5, QFont::Medium);
        painter.setFont(countFont);
        painter.setPen(Theme::colors().inkTertiary);
        QString count = Format::number(m_model.list().trashNotes().size());
        // When the formatted number comes out empty the plain digits are used, so the heading does
        // not lose its count.
        if (count.isEmpty())
            count = QString::number(m_model.list().trashNotes().size());
        const qreal countWidth = QFontMetricsF(countFont).horizontalAdvance(count) + 1;
        // The count follows the title at a distance of 8 in reading direction. From right to left,
        // a heading ending at 900 with a title 140 wide and a count 21 wide puts the text at 900 -
        // 140 - 8 - 21 = 731.
        const qreal x = rtl ? heading.right() - titleWidth - 8 - countWidth : heading.left() + titleWidth + 8;
        painter.drawText(QPointF(x, SectionTitle::baseline(heading)), count);
    }
    if (const GalleryLayout::Grid* trash = m_page.grid(QStringLiteral("trash")))
        paintGrid(*trash, m_model.list().trashNotes());
    painter.restore();

    // Cards that left the view let their pictures go; a partial repaint still knows the whole view.
    if (m_pictures) {
        QStringList shown = cardsWithPictures();
        if (shown != m_shown) {
            m_shown = std::move(shown);
            m_pictures->setShown(m_shown);
        }
    }
}

QList<std::pair<qsizetype, QRectF>> GalleryView::cardsIn(
    const GalleryLayout::Grid& grid, qsizetype count, const QRectF& view) const
{
    QList<std::pair<qsizetype, QRectF>> cards;
    // Whole rows are ruled out by arithmetic first, so a long list is not tested card by card. The
    // margins here and below let a card just outside the exposed area be painted too, because what
    // it draws past its own rectangle, such as the focus ring, may reach into that area.
    const GalleryLayout::Span span
        = GalleryLayout::visible(grid.origin.y(), count, m_columns, view.top() - 30, view.bottom() + 30);
    for (qsizetype i = span.first; i < span.end; ++i) {
        const QRectF rect
            = GalleryLayout::cardRect(grid.origin, i, m_columns, cardWidth(), m_page.gridWidth, isRTL());
        if (rect.adjusted(-30, -30, 30, 40).intersects(view))
            cards.append({i, rect});
    }
    return cards;
}

QStringList GalleryView::cardsWithPictures() const
{
    QStringList ids;
    if (cardWidth() <= 1)
        return ids;
    const QRectF view(0, scrollY(), width(), height());
    for (const GalleryLayout::Grid& grid : m_page.grids) {
        const QList<NoteMeta> notes = gridNotes(grid);
        for (const auto& [i, rect] : cardsIn(grid, notes.size(), view))
            if (!card(notes[i]).showsText())
                ids << notes[i].id;
    }
    // A carried card keeps its picture wherever its slot is.
    if (m_drag && !ids.contains(m_drag->id))
        ids << m_drag->id;
    return ids;
}

// MARK: Pointer

void GalleryView::pointerMoved(QPointF point, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    // A held left button belongs to the press: on a card it can become a drag, on bare page a
    // rubber band. Both cases return early, so the hover does not change until the button is up.
    if (m_pressing && (buttons & Qt::LeftButton)) {
        const qreal distance = QLineF(point, m_pressAt).length();
        if (m_pressedID) {
            const QString id = *m_pressedID;
            // m_pressMoved goes up once per press, so a card is offered for pickup a single time
            // and a card that cannot be reordered is not asked about at each move. The pickup uses
            // the point of the press, so the card hangs from the spot where it was taken hold of.
            if (!m_drag && distance >= CardDragRules::clickDistance && !m_pressMoved) {
                m_pressMoved = true;
                m_canvas->viewport()->update();
                const std::optional<NoteMeta> note = noteByID(id);
                if (note && canReorder(*note))
                    pickUp(*note, m_pressAt);
            }
            if (m_drag && m_drag->id == id && !m_drag->settling)
                carry(point);
            return;
        }
        // The distance is needed only to begin. A band that has begun keeps following the pointer
        // even when it comes back close to where it started.
        if (m_band || distance >= bandDistance)
            bandMoved(m_pressAt, point, modifiers);
        return;
    }
    m_pointer = point;
    const std::optional<QString> over = hoverAt(point);
    // Entering another card ends the keyboard's outline, so two cards do not stand out at once.
    // Moving over bare page, or within the same card, leaves the outline alone.
    if (over && over != m_hovered) {
        m_keyboardNav = false;
        tellSelectionShown();
    }
    setHovered(over);
}

void GalleryView::pointerLeft()
{
    m_pointer.reset();
    setHovered(std::nullopt);
}

std::optional<QString> GalleryView::hoverAt(QPointF point) const
{
    if (m_drag)
        return std::nullopt;
    // Under an open menu the pointer is on the menu, not on the card beneath it.
    const KitServices* kit = KitServices::of(this);
    if (kit && kit->menus.isOpen() && kit->menus.window() == window()
        && kit->menus.hit(mapTo(window(), point)))
        return std::nullopt;
    return cardAt(point);
}

void GalleryView::setHovered(const std::optional<QString>& id)
{
    if (id == m_hovered)
        return;
    m_hovered = id;
    m_canvas->viewport()->setCursor(id ? Qt::PointingHandCursor : Qt::ArrowCursor);
    m_canvas->viewport()->update();
}

void GalleryView::followPointer()
{
    // Cards that move under a still pointer (a scroll, a restored or moved
    // note) take the hover look from where the pointer is now.
    setHovered(m_pointer ? hoverAt(*m_pointer) : std::nullopt);
}

void GalleryView::pressed(QPointF point, Qt::MouseButton button)
{
    if (button != Qt::LeftButton)
        return;
    m_pressing = true;
    m_pressMoved = false;
    m_pressAt = point;
    m_pressedID = cardAt(point);
    if (m_pressedID)
        m_canvas->viewport()->update();
}

void GalleryView::released(QPointF point, Qt::KeyboardModifiers modifiers)
{
    m_pressing = false;
    // The pressed card is copied and cleared before any of the returns below, so whichever way the
    // release goes, no card is left looking pressed.
    const std::optional<QString> id = m_pressedID;
    m_pressedID.reset();
    if (id)
        m_canvas->viewport()->update();
    // The order of the tests matters: a drag or a band ends first, and only a press that stayed
    // close to its start counts as a click.
    if (m_drag && id == m_drag->id) {
        drop();
        return;
    }
    if (m_band) {
        endBand();
        return;
    }
    if (QLineF(point, m_pressAt).length() >= CardDragRules::clickDistance)
        return;
    if (!id) {
        // A tap no card takes leaves picking, but not an empty pick mode.
        if (!m_model.selection().picked().isEmpty())
            m_model.selection().clearPicked();
        return;
    }
    const std::optional<NoteMeta> note = noteByID(*id);
    const bool guest = guestInfo && guestInfo(*id).has_value();
    const std::optional<QRectF> frame = cardFrame(*id);
    // The check takes a square of 40 in the card's top trailing corner: for a top right corner at
    // (300, 200) that is x 260 to 300 and y 200 to 240. The place of the press decides, not that
    // of the release, and guest cards have no check.
    const bool onCheck = frame && !guest
        && (isRTL() ? QRectF(frame->topLeft(), QSizeF(40, 40))
                    : QRectF(frame->topRight() - QPointF(40, 0), QSizeF(40, 40)))
               .contains(m_pressAt);
    // The first match wins. Shift extends, Control or Meta toggles, and while picking a plain
    // click toggles too; Alt opens a separate window only when none of these apply and the note is
    // not deleted.
    if (modifiers & Qt::ShiftModifier)
        m_model.selection().pick(*id, NoteSelection::PickMode::extend);
    else if (modifiers & (Qt::ControlModifier | Qt::MetaModifier))
        m_model.selection().pick(*id, NoteSelection::PickMode::toggle);
    else if (picking() || onCheck)
        m_model.selection().pick(*id, NoteSelection::PickMode::toggle);
    else if ((modifiers & Qt::AltModifier) && note && !note->deleted)
        GalleryMenus::openInOwnWindow(m_model, *id);
    else
        m_model.open(*id);
}

// MARK: Card drag

bool GalleryView::canReorder(const NoteMeta& note) const
{
    // Deleted notes, search results and the live list cannot be carried.
    return !note.deleted && !m_model.search().searching()
        && m_model.list().sidebar().kind() != SidebarItem::Kind::live;
}

void GalleryView::rebuildAllWindows()
{
    bool mine = false;
    for (RegisteredWindow* window : m_model.app().windowRegistry().windows()) {
        window->rebuildLocal();
        mine = mine || window == &m_model;
    }
    // A window not registered yet still shows its own list anew.
    if (!mine)
        m_model.rebuildLocal();
}

void GalleryView::pickUp(const NoteMeta& note, QPointF at)
{
    // The order and the card's frame are taken before hand order is switched on, because the
    // rebuild may put the cards elsewhere. The old order also stands in if the rebuilt list comes
    // out empty.
    QStringList before;
    for (const NoteSection& section : m_model.list().sections())
        for (const NoteMeta& n : section.notes)
            before << n.id;
    const QRectF frame = cardFrame(note.id).value_or(QRectF(at - QPointF(80, 60), QSizeF(cardWidth(), 196)));
    if (!m_model.list().showsHandOrder()) {
        // Carrying a card needs an order that can be changed by hand, so a draft of it is switched
        // on here. Each way out of the drag has to settle it: cancelling, an unchanged order and a
        // drop on a chip switch it off, while a changed order goes through commitHandOrder().
        m_model.list().setHandSortDraft(true);
        rebuildAllWindows();
    }
    QStringList order;
    for (const NoteSection& section : m_model.list().sections())
        for (const NoteMeta& n : section.notes)
            order << n.id;
    if (order.isEmpty())
        order = before;
    // The follow-up timers of drop() remember the generation they were set in. Raising it makes a
    // late one from an earlier drag return without touching this one.
    ++m_dragGeneration;
    m_dragFollowUp.cancel();
    CardDrag drag;
    drag.id = note.id;
    // The grab is the pointer's offset within the card: pressed at (250, 340) on a frame at (200,
    // 300) it is (50, 40). Painting takes it off the pointer again to find the card's corner.
    drag.grab = QSizeF(at.x() - frame.left(), at.y() - frame.top());
    drag.pointer = at;
    drag.order = order;
    drag.original = order;
    m_drag = drag;
    m_hovered.reset();
    m_dropAmount.jumpTo(0);
    m_settleAmount.jumpTo(0);
    relayout();
    startAutoScroll();
    m_overlay->update();
}

void GalleryView::carry(QPointF pointer)
{
    if (!m_drag)
        return;
    m_drag->pointer = pointer;
    // The chip is looked up afresh on each call, so a pointer that has left a chip also clears its
    // highlight.
    m_drag->overChip.reset();
    for (auto it = m_chipFrames.cbegin(); it != m_chipFrames.cend(); ++it)
        if (it.value().contains(pointer))
            m_drag->overChip = it.key();
    m_header->chips()->setHighlighted(m_drag->overChip);
    const qsizetype i = m_drag->order.indexOf(m_drag->id);
    // Over a chip the order stays as it was, since the card is about to go to a folder and not to
    // a slot. The same happens when the order does not hold the card.
    if (!m_drag->overChip && i >= 0) {
        const QHash<QString, NoteMeta>& notes = m_model.app().index().notes();
        // The pinned notes are counted within the carried order and given to
        // CardDragRules::bounds() with the card's own pinned state, so the slot it may take
        // depends on both.
        int pinned = 0;
        for (const QString& id : m_drag->order)
            if (notes.value(id).pinned)
                ++pinned;
        const int slot
            = CardDragRules::slot(pointer, gridOrigin(), cardWidth(), m_gridWidth, m_columns, isRTL());
        const CardDragRules::Bounds bounds
            = CardDragRules::bounds(int(m_drag->order.size()), pinned, notes.value(m_drag->id).pinned);
        const QStringList order = CardDragRules::reorder(m_drag->order, m_drag->id, slot, bounds);
        if (order != m_drag->order) {
            m_drag->order = order;
            m_canvas->viewport()->update();
        }
    }
    m_overlay->update();
}

void GalleryView::drop()
{
    if (!m_drag)
        return;
    m_autoScroll.cancel();
    const int generation = m_dragGeneration;
    if (m_drag->overChip) {
        // Setting dropped makes the overlay shrink and fade the card while dropAmount runs. The
        // move to the folder waits for moveDelay.
        m_drag->dropped = true;
        m_dropAmount.animateTo(1, Motion::unlessReduced(this, Motion::Curve::easeOut(0.18)));
        m_dragFollowUp = scheduler().after(moveDelay, this, [this, generation] {
            if (!m_drag || generation != m_dragGeneration)
                return;
            // The drag is copied and then cleared before the model is touched. The list changes
            // that follow would otherwise still be laid out in the carried order.
            const CardDrag drag = *m_drag;
            m_drag.reset();
            m_header->chips()->setHighlighted(std::nullopt);
            m_model.list().setHandSortDraft(false);
            // The chip named "all" stands for no folder, so the note is moved with an empty folder
            // value.
            m_model.commands().move(drag.id,
                *drag.overChip == QStringLiteral("all") ? std::nullopt
                                                        : std::optional<QString>(*drag.overChip));
            relayout();
        });
        return;
    }
    // An order that no longer holds the card gives -1, which is raised to 0 so that the card still
    // has a slot to settle into.
    const qsizetype index = std::max<qsizetype>(m_drag->order.indexOf(m_drag->id), 0);
    const QPointF slot
        = CardDragRules::slotOrigin(int(index), gridOrigin(), cardWidth(), m_gridWidth, m_columns, isRTL());
    const bool changed = m_drag->order != m_drag->original;
    m_settleFrom = m_drag->pointer;
    m_drag->settling = true;
    // The pointer is set to where it would be if the card lay in its slot. For a slot at (200,
    // 300) and a grab of (50, 40) that is (250, 340), and painting takes the grab off again.
    // m_settleFrom keeps the real drop point as the start of the glide.
    m_drag->pointer = slot + QPointF(m_drag->grab.width(), m_drag->grab.height());
    const std::optional<Motion::Curve> curve
        = Motion::unlessReduced(this, Motion::Curve::springy(0.34, 0.88));
    m_settleAmount.jumpTo(0);
    m_settleAmount.animateTo(1, curve);
    // With reduced motion there is no curve, so the follow-up is due with no delay and the card
    // does not hang in the air.
    m_dragFollowUp = scheduler().after(curve ? settleDelay : 0, this, [this, generation, changed] {
        if (!m_drag || generation != m_dragGeneration)
            return;
        const CardDrag drag = *m_drag;
        m_drag.reset();
        // An order that ends as it began is not committed. The draft is dropped instead, so
        // picking a card up and putting it back does not change how the list is sorted.
        if (changed) {
            m_model.commitHandOrder(drag.id, drag.order);
        } else {
            m_model.list().setHandSortDraft(false);
            rebuildAllWindows();
        }
        relayout();
    });
}

void GalleryView::cancelDrag()
{
    m_autoScroll.cancel();
    m_dragFollowUp.cancel();
    // The generation is raised even with no drag under way, so a follow-up that was already due
    // finds a different number and does nothing.
    ++m_dragGeneration;
    if (!m_drag)
        return;
    m_drag.reset();
    m_pressedID.reset();
    m_pressing = false;
    m_header->chips()->setHighlighted(std::nullopt);
    m_model.list().setHandSortDraft(false);
    rebuildAllWindows();
    relayout();
}

void GalleryView::scrollBy(qreal step)
{
    const QScrollBar* bar = m_canvas->verticalScrollBar();
    // The clamp keeps the tween within the bar's range as well. The bar would limit itself, but
    // the tween would be left holding a place beyond the end.
    setScrollY(std::clamp(scrollY() + step, qreal(0), qreal(bar->maximum())));
}

void GalleryView::startAutoScroll()
{
    m_autoScroll.cancel();
    m_autoScroll = scheduler().every(tick, this, [this] {
        if (!m_drag || m_drag->settling)
            return;
        // The limits are 110 from the top and 70 from the bottom, so in a gallery 800 high the
        // pointer is measured against 110 and 730.
        const qreal step = CardDragRules::autoScrollStep(m_drag->pointer.y(), 110, visibleHeight() - 70);
        if (step == 0)
            return;
        scrollBy(step);
        // The pointer is still while the page moves beneath it, so no move event comes. Carrying
        // to the same point again finds the slot that now lies there.
        carry(m_drag->pointer);
    });
}

// MARK: Rubber band

QHash<QString, QPointF> GalleryView::gridOrigins() const
{
    QHash<QString, QPointF> origins;
    for (auto it = m_gridOrigins.cbegin(); it != m_gridOrigins.cend(); ++it)
        origins.insert(it.key(), it.value() - QPointF(0, scrollY()));
    return origins;
}

QPointF GalleryView::anchorInPage() const
{
    // The band is measured from the first section's grid, or from the trash when there are no
    // sections. bandRects() and bandAnchor() both use this point, which puts the band and the
    // cards in one coordinate space.
    const QString first = m_model.list().sections().isEmpty() ? QStringLiteral("trash")
                                                              : m_model.list().sections().first().id;
    return m_gridOrigins.value(first, m_gridOrigin);
}

QPointF GalleryView::bandAnchor() const
{
    return anchorInPage() - QPointF(0, scrollY());
}

QList<Marquee::CardRect> GalleryView::bandRects() const
{
    // Card positions are relative to the anchor and free of the scroll offset, as the band's
    // corners are, so Marquee can compare them directly. The notes come in displayed order, so
    // each rectangle carries the id of the card drawn there.
    const QPointF anchor = anchorInPage();
    QList<Marquee::Grid> grids;
    for (const NoteSection& section : m_model.list().sections())
        if (m_gridOrigins.contains(section.id) && !section.notes.isEmpty()) {
            QStringList ids;
            for (const NoteMeta& note : displayed(section))
                ids << note.id;
            grids.append({m_gridOrigins.value(section.id) - anchor, ids});
        }
    if (!m_model.list().trashNotes().isEmpty() && m_gridOrigins.contains(QStringLiteral("trash"))) {
        QStringList ids;
        for (const NoteMeta& note : m_model.list().trashNotes())
            ids << note.id;
        grids.append({m_gridOrigins.value(QStringLiteral("trash")) - anchor, ids});
    }
    return Marquee::cardRects(grids, m_columns, QSizeF(cardWidth(), GalleryLayout::cardHeight),
        GalleryLayout::gap, m_gridWidth, isRTL());
}

std::optional<QRectF> GalleryView::bandRect() const
{
    if (!m_band)
        return std::nullopt;
    return Marquee::rect(m_band->start, m_band->current).translated(bandAnchor());
}

void GalleryView::bandMoved(QPointF start, QPointF current, Qt::KeyboardModifiers modifiers)
{
    if (m_drag || m_model.openID())
        return;
    // Corners kept relative to the anchor stay fixed to the page. With the anchor at (24, 60) in
    // the view, a press at (10, 300) is stored as (-14, 240). After scrolling down by 100 the
    // anchor is at (24, -40), and the same corner is drawn at (10, 200).
    const QPointF anchor = bandAnchor();
    if (!m_band) {
        if (start.y() <= m_headerHeight)
            return;
        const QPointF s = start - anchor;
        for (const Marquee::CardRect& card : bandRects())
            if (card.rect.contains(s))
                return;
        Band band;
        band.start = s;
        band.current = s;
        // Shift or Control keeps the earlier picks as a base for the band to add to; without them
        // the base is empty and the band replaces the picks. The modifiers are read only here, so
        // changing them during the band has no effect.
        if (modifiers & (Qt::ShiftModifier | Qt::ControlModifier))
            band.base = m_model.selection().picked();
        band.pointer = current;
        m_band = band;
        m_model.selection().beginPicking();
        startBandScroll();
    }
    m_band->current = current - anchor;
    m_band->pointer = current;
    applyBand();
}

void GalleryView::applyBand()
{
    if (!m_band)
        return;
    QStringList hits = Marquee::hits(bandRects(), Marquee::rect(m_band->start, m_band->current));
    // The reference is the first earlier pick as the list shows it, else the first card hit.
    std::optional<QString> reference;
    for (const QString& id : m_model.list().visibleIDs())
        if (m_band->base.contains(id)) {
            reference = id;
            break;
        }
    // None of the earlier picks is listed at present, so the smallest id is taken. A QSet has no
    // fixed order, and its first element could differ from one move to the next.
    if (!reference && !m_band->base.isEmpty())
        reference = *std::min_element(m_band->base.cbegin(), m_band->base.cend());
    if (!reference && !hits.isEmpty())
        reference = hits.first();
    if (reference) {
        const QHash<QString, NoteMeta>& notes = m_model.app().index().notes();
        auto deleted = [&notes](const QString& id) {
            const auto found = notes.constFind(id);
            return found != notes.constEnd() && found->deleted.has_value();
        };
        const bool inTrash = deleted(*reference);
        // Deleted and other notes are not picked together. If the reference is an ordinary note, a
        // band drawn on into the trash leaves out the deleted cards it crosses. An id missing from
        // the index counts as not deleted.
        hits.removeIf([&](const QString& id) { return deleted(id) != inTrash; });
    }
    // The picks are built again from the base on each move, not added to the last result, so a
    // card the band has drawn back from is let go.
    QSet<QString> picked = m_band->base;
    for (const QString& id : hits)
        picked.insert(id);
    m_model.selection().setPicked(picked);
    m_overlay->update();
}

void GalleryView::endBand()
{
    if (!m_band)
        return;
    m_band.reset();
    m_bandScroll.cancel();
    // beginPicking() ran when the band started, so a band that caught nothing ends that picking
    // through clearPicked().
    if (m_model.selection().picked().isEmpty())
        m_model.selection().clearPicked();
    m_overlay->update();
}

void GalleryView::startBandScroll()
{
    m_bandScroll.cancel();
    m_bandScroll = scheduler().every(tick, this, [this] {
        if (!m_band)
            return;
        const qreal step
            = CardDragRules::autoScrollStep(m_band->pointer.y(), m_headerHeight + 50, visibleHeight() - 50);
        if (step == 0)
            return;
        scrollBy(step);
        // Scrolling moves the anchor while the pointer stays where it is, so the free corner is
        // worked out again and the band grows over the cards that come in.
        m_band->current = m_band->pointer - bandAnchor();
        applyBand();
    });
}

void GalleryView::paintOverlay(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme::Colors& colors = Theme::colors();
    if (const std::optional<QRectF> band = bandRect()) {
        // A band drawn straight across or down has no height or width, so each side is at least 1
        // and it stays visible.
        const QRectF r(
            band->topLeft(), QSizeF(std::max(band->width(), qreal(1)), std::max(band->height(), qreal(1))));
        painter.fillPath(Paint::continuousRect(r, 6), Paint::faded(colors.ink, 0.07));
        Paint::innerBorder(painter, r, 6, Paint::faded(colors.ink, 0.4));
    }
    if (!m_drag)
        return;
    // The note is looked up in the index and not in the list. If it has vanished during the drag
    // nothing is drawn, but the drag itself goes on until it is dropped or cancelled.
    const auto note = m_model.app().index().notes().constFind(m_drag->id);
    if (note == m_model.app().index().notes().constEnd())
        return;
    NoteCard floating;
    floating.note = *note;
    floating.pageWidth = cardWidth() - GalleryLayout::pageInset;
    floating.lifted = true;
    QPointF pointer = m_drag->pointer;
    if (m_drag->settling) {
        const qreal t = m_settleAmount.value();
        // While settling, the pointer slides from the drop point to the one that puts the card in
        // its slot. From x 400 to x 250 with t at 0.5 it stands at 325.
        pointer = m_settleFrom + (m_drag->pointer - m_settleFrom) * t;
    }
    const QRectF rect(pointer - QPointF(m_drag->grab.width(), m_drag->grab.height()),
        QSizeF(cardWidth(), GalleryLayout::cardHeight));
    qreal scale = m_drag->settling ? 1.0 : 1.03;
    qreal opacity = 1;
    if (m_drag->dropped) {
        const qreal t = m_dropAmount.value();
        // The card shrinks from 1.03 to 0.4 of its size as it fades. Halfway, at t 0.5, it has
        // scale 0.715 and opacity 0.5.
        scale = 1.03 + (0.4 - 1.03) * t;
        opacity = 1 - t;
    }
    painter.save();
    painter.setOpacity(opacity);
    painter.translate(rect.center());
    painter.scale(scale, scale);
    painter.translate(-rect.center());
    CardPicture picture;
    if (m_pictures && cardWidth() > 1)
        picture = m_pictures->picture(*note, QSizeF(floating.pageWidth, GalleryLayout::thumbHeight),
            painter.device() ? painter.device()->devicePixelRatioF() : 1, Theme::isDark());
    floating.paint(painter, rect, picture, m_model.app().now(), isRTL());
    painter.restore();
}

// MARK: Keys and menus

bool GalleryView::keyPressed(int key, Qt::KeyboardModifiers modifiers, bool repeat)
{
    const int forward = isRTL() ? -1 : 1;
    // The selection is moved before tellSelectionShown(), which reads it. Scrolling to the new
    // card comes from the selectedIDChanged connection. Stepping reports the key as used even when
    // there is nowhere to go, so it does not wander to another widget.
    auto step = [this](int offset) {
        m_keyboardNav = true;
        m_model.selection().selectAdjacent(offset);
        tellSelectionShown();
        m_canvas->viewport()->update();
        Q_EMIT keysStepped();
        return true;
    };
    switch (key) {
    case Qt::Key_Left:
        // Left and Right follow the screen, not the list: from right to left, forward is -1 and
        // Left steps on to the next card.
        return step(-forward);
    case Qt::Key_Right:
        return step(forward);
    case Qt::Key_Up:
        return step(-m_columns);
    case Qt::Key_Down:
        return step(m_columns);
    // As in any list: a page of rows on, or to either end, the view following.
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        // Only whole rows below the header count, and at least one. With 680 of free height and
        // rows 220 apart that makes 3 rows, so 4 columns step by 12 cards.
        const int rows = std::max(
            1, int((visibleHeight() - m_headerHeight) / (GalleryLayout::cardHeight + GalleryLayout::gap)));
        return step((key == Qt::Key_PageDown ? 1 : -1) * rows * std::max(m_columns, 1));
    }
    case Qt::Key_Home:
    case Qt::Key_End: {
        const QStringList& visible = m_model.list().visibleIDs();
        if (visible.isEmpty())
            return true;
        m_model.selection().setSelectedID(key == Qt::Key_Home ? visible.first() : visible.last());
        // The selection is already set, so a step of 0 is used for the outline, the repaint and
        // the keysStepped signal.
        return step(0);
    }
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        const std::optional<QString> id = m_model.selection().selectedID();
        // Return with no listed selection is used up without opening anything, so a note that has
        // been filtered out is not opened unseen.
        if (!id || !m_model.list().visibleIDs().contains(*id))
            return true;
        const auto note = m_model.app().index().notes().constFind(*id);
        const bool deleted = note != m_model.app().index().notes().constEnd() && note->deleted;
        if ((modifiers & Qt::AltModifier) && !deleted)
            GalleryMenus::openInOwnWindow(m_model, *id);
        else
            m_model.open(*id);
        return true;
    }
    case Qt::Key_Escape:
        // Escape undoes one thing at a time: first a drag, then the picks. With neither it is left
        // unused and goes on to the parent.
        if (m_drag) {
            cancelDrag();
            return true;
        }
        if (picking()) {
            m_model.selection().clearPicked();
            return true;
        }
        return false;
    case Qt::Key_A:
        // The modifiers must be exactly Control, with the keypad bit disregarded. Control with
        // Shift, or a repeat from a held key, is left for others to handle.
        if (repeat || (modifiers & ~Qt::KeypadModifier) != Qt::ControlModifier)
            return false;
        m_model.selection().pickAll();
        return true;
    case Qt::Key_Space:
        // Space toggles the selected card only while picking; otherwise the key is not used up.
        if (!picking() || !m_model.selection().selectedID())
            return false;
        m_model.selection().pick(*m_model.selection().selectedID(), NoteSelection::PickMode::toggle);
        return true;
    case Qt::Key_Delete:
        // Only what the person sees goes: else the key first shows the selection.
        if (m_model.selection().shown() || !m_model.selection().picked().isEmpty()) {
            m_model.commands().trashSelected();
        } else {
            m_keyboardNav = true;
            tellSelectionShown();
            m_canvas->viewport()->update();
        }
        return true;
    default:
        return false;
    }
}

std::optional<QPointF> GalleryView::keyMenuPoint()
{
    const std::optional<QString> id = m_model.selection().selectedID();
    if (!id || !m_model.list().visibleIDs().contains(*id))
        return std::nullopt;
    // The menu acts on the card it opens on: outlined and in view.
    m_keyboardNav = true;
    tellSelectionShown();
    scrollToSelection();
    m_canvas->viewport()->update();
    const std::optional<QRectF> frame = cardFrame(*id);
    if (!frame)
        return std::nullopt;
    QPointF at = frame->center();
    // The scroll to the card is animated, so its frame may still lie outside the view at this
    // moment. A centre at 900 in a gallery 800 high is brought to 800. The inner max keeps the
    // upper limit from falling below the lower one, which std::clamp does not allow.
    at.setY(std::clamp(at.y(), qreal(m_headerHeight), std::max(qreal(m_headerHeight), visibleHeight())));
    return at;
}

std::vector<MenuEntry> GalleryView::contextEntries()
{
    // The card under the pointer comes before the selected one, as in the menu's name above. When
    // neither is on the page the list of entries is empty.
    const std::optional<QString> id = m_hovered ? m_hovered : m_model.selection().selectedID();
    const std::optional<NoteMeta> note = id ? noteByID(*id) : std::nullopt;
    if (!note)
        return {};
    return GalleryMenus::entries(m_model, *note);
}

} // namespace velto
