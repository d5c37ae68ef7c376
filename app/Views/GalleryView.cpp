/*
 * Shows notes as a scrolling grid of cards under a floating header, and turns clicks into opening
 * or picking. Changes in the model and core lead to relayout(), which asks GalleryRules which
 * pieces to show and GalleryLayout where they go, and keeps the answer in m_page. Painting, hit
 * testing and scrolling to the selection work from that page, matching each grid to a model
 * section by id. m_page is in page coordinates, and subtracting scrollY() gives view coordinates.
 * Delayed work runs through the core's scheduler, with one handle per kind so that a newer request
 * can cancel an older one.
 */
#include "GalleryView.h"

#include "app/AppCore.h"
#include "app/AppModel.h"
#include "app/Views/Announce.h"
#include "app/Views/Format.h"
#include "app/Views/GalleryHeader.h"
#include "app/Views/GalleryRules.h"
#include "app/Views/GalleryTiles.h"
#include "app/Views/Paint.h"
#include "app/Views/TipController.h"
#include "app/Views/VeltoButtonStyle.h"
#include "app/Views/VeltoScroller.h"
#include "core/Theme.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>

#include <cmath>

namespace velto {

namespace {

// Uses the same translation context as GalleryRules. The default n of -1 means no plural handling;
// a count of zero or more picks the plural form and fills in %n.
QString localized(const char* text, int n = -1)
{
    return QCoreApplication::translate("Gallery", text, nullptr, n);
}

// Reaching this distance already counts as a drag: a move of 3 across and 4 down has length 5 and
// still clicks, while 6 straight across does not.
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
        // Without tracking, move events would arrive only while a button is held, and cards could
        // not react to hovering.
        viewport()->setMouseTracking(true);
        // paintEvent() fills the exposed area with the paper colour itself, so a background fill
        // beforehand would be wasted.
        viewport()->setAutoFillBackground(false);
        verticalScrollBar()->setSingleStep(40);
        VeltoScrollers::install(this, Qt::Vertical);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(viewport());
        painter.fillRect(event->rect(), Theme::colors().paper);
        m_gallery->paintPage(painter, event->rect());
    }
    // Moves no child widgets. The ones that live on the viewport are put in place by
    // placeOverlays(), which runs from the scroll bar's valueChanged signal.
    void scrollContentsBy(int, int) override { viewport()->update(); }
    void mouseMoveEvent(QMouseEvent* event) override { m_gallery->pointerMoved(event->position()); }
    void leaveEvent(QEvent*) override { m_gallery->pointerLeft(); }
    void mousePressEvent(QMouseEvent* event) override
    {
        setFocus(Qt::MouseFocusReason);
        m_gallery->pressed(event->position(), event->button());
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            m_gallery->released(event->position(), event->modifiers());
    }

private:
    GalleryView* m_gallery;
};

GalleryView::GalleryView(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setAccessibleName(localized("Notes"));
    m_canvas = new GalleryCanvas(this);
    QWidget* page = m_canvas->viewport();
    // The tile, the live empty view and the Empty button are children of the viewport, so they are
    // clipped to it and lie under the header as the page scrolls. The pieces made below with this
    // as parent float over the page.
    m_tile = new NewTile(QString(), [this] { m_model.newNote(); }, page);
    m_liveEmpty = new LiveEmpty([this] { m_model.setJoinSheetShown(true); }, page);
    m_emptyTrash = new VeltoButton(localized("Empty"), {VeltoButtonStyle::Kind::plain, 22, false}, page);
    tip(m_emptyTrash, "Notes here are removed for good after 30 days.");
    connect(m_emptyTrash, &QAbstractButton::clicked, this, &GalleryView::confirmEmptyTrash);
    m_header = new GalleryHeader(model, this);
    m_fade = new HeaderFade(this);
    m_searchEmpty = new SearchEmpty(this);
    m_newNote = new NewNoteButton([this] { m_model.newNote(); }, this);
    // Keeps the chip frames in this view's coordinates. resizeEvent() measures them again too.
    m_header->chips()->onFramesChanged = [this] { m_chipFrames = m_header->chips()->frames(this); };

    // The tween moves the page by way of the scroll bar, so animated scrolling and scrolling by
    // hand both reach scrolled() through the same signal.
    m_scrollTween.onChange = [this] { m_canvas->verticalScrollBar()->setValue(qRound(m_scrollTween.value())); };
    connect(m_canvas->verticalScrollBar(), &QScrollBar::valueChanged, this, &GalleryView::scrolled);

    // Each of these can change which cards or pieces are shown, so they lead to a full relayout. A
    // change of selection moves nothing, so a repaint and a scroll are enough for it.
    for (auto signal : {&AppModel::sectionsChanged, &AppModel::trashNotesChanged, &AppModel::sidebarChanged,
             &AppModel::searchTextChanged, &AppModel::snippetsChanged, &AppModel::pickedChanged,
             &AppModel::pickModeChanged, &AppModel::openIDChanged})
        connect(&model, signal, this, &GalleryView::relayout);
    connect(&model, &AppModel::selectedIDChanged, this, [this] {
        m_canvas->viewport()->update();
        scrollToSelection();
    });
    connect(&model, &AppModel::searchTextChanged, this, &GalleryView::scheduleAnnouncement);
    connect(&model, &AppModel::listFocusTokenChanged, this, [this] { m_canvas->setFocus(Qt::OtherFocusReason); });
    connect(&model, &AppModel::searchFocusTokenChanged, this, &GalleryView::focusSearch);
    AppCore& core = model.core();
    for (auto signal : {&AppCore::notesChanged, &AppCore::foldersChanged, &AppCore::sharedIDsChanged,
             &AppCore::peerListsChanged, &AppCore::guestNotesChanged})
        connect(&core, signal, this, &GalleryView::relayout);
    // The epoch and the theme are both part of the key in scheduleAhead(), so a change in either
    // asks for the pictures again. Card positions stay as they are, hence no relayout.
    connect(&core, &AppCore::previewEpochChanged, this, [this] {
        scheduleAhead();
        m_canvas->viewport()->update();
    });
    connect(&Theme::notifier(), &ThemeNotifier::themeDidChange, this, [this] {
        scheduleAhead();
        m_canvas->viewport()->update();
    });
    relayout();
}

// The scheduler is the core's and not this view's, so pending calls that captured this are dropped
// before the view goes.
GalleryView::~GalleryView()
{
    m_ahead.cancel();
    m_announce.cancel();
    m_scrollRest.cancel();
}

Scheduler& GalleryView::scheduler() const
{
    return m_model.core().scheduler();
}

QAbstractScrollArea* GalleryView::scrollArea() const
{
    return m_canvas;
}

void GalleryView::setPictures(CardPictures* pictures)
{
    m_pictures = pictures;
    // The key does not cover the picture source. Without this reset scheduleAhead() would see an
    // unchanged key and return, and the new source would not be asked to draw ahead.
    m_aheadKey = {};
    scheduleAhead();
    m_canvas->viewport()->update();
}

void GalleryView::setReachable(bool reachable)
{
    if (m_reachable == reachable)
        return;
    m_reachable = reachable;
    m_header->setReachable(reachable);
    relayout();
}

// Either condition is enough: pick mode with nothing picked yet, or picked notes without the mode
// being on.
bool GalleryView::picking() const
{
    return m_model.pickMode() || !m_model.picked().isEmpty();
}

bool GalleryView::gridFocused() const
{
    return m_canvas->hasFocus();
}

QStringList GalleryView::terms() const
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    // Runs of white space count as one break and empty parts are dropped, so "  red   car " gives
    // two terms and a blank search gives none.
    return m_model.searchText().split(space, Qt::SkipEmptyParts);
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
    // The tween is brought to the same place as the bar, so that a later animation does not start
    // from an old position. The bar itself limits the value to its range.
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
    const AppCore& core = m_model.core();
    NoteCard card;
    card.note = note;
    card.live = core.isLive(note.id) ? core.liveCount(note.id) : 0;
    if (const auto found = m_model.snippets().constFind(note.id); found != m_model.snippets().constEnd())
        card.snippet = *found;
    card.terms = terms();
    // guestInfo is an optional callback; when it is not set, every note is treated as not being a
    // guest's.
    const std::optional<GuestCard> guest = guestInfo ? guestInfo(note.id) : std::nullopt;
    // A guest note shows its owner in the folder's place. The folder name appears only in the
    // scope for all notes, and not on deleted notes.
    if (guest) {
        card.folder = guest->owner;
        card.guestRole = guest->role;
    } else if (m_model.sidebar().kind() == SidebarItem::Kind::all && !note.deleted) {
        card.folder = m_model.folderName(note.folder);
    }
    // The selection is drawn only while the grid has focus and the keyboard is in use. Moving the
    // pointer onto a card clears m_keyboardNav and so hides it.
    card.selected = m_model.selectedID() == note.id && gridFocused() && m_keyboardNav;
    card.hovered = m_hovered == note.id;
    card.pageWidth = cardWidth() - GalleryLayout::pageInset;
    card.picked = m_model.picked().contains(note.id);
    card.picking = picking();
    return card;
}

// Picks the notes to draw pictures for in advance. A note with an entry in snippets is left out,
// even if the entry is empty, since only the key is tested; deleted notes are added last without
// that test.
QList<NoteMeta> GalleryView::aheadNotes(
    const QList<NoteSection>& sections, const QHash<QString, QString>& snippets, const QList<NoteMeta>& trash)
{
    QList<NoteMeta> notes;
    for (const NoteSection& section : sections)
        for (const NoteMeta& note : section.notes)
            if (!snippets.contains(note.id))
                notes << note;
    notes << trash;
    return notes;
}

// The result points into the model's own lists, or is null when no grid on the page holds the id.
// Don't keep it across a call that may change those lists.
const NoteMeta* GalleryView::noteByID(const QString& id) const
{
    for (const GalleryLayout::Grid& grid : m_page.grids) {
        const QList<NoteMeta>* notes = &m_model.trashNotes();
        if (grid.id != QStringLiteral("trash"))
            for (const NoteSection& section : m_model.sections())
                if (section.id == grid.id)
                    notes = &section.notes;
        for (const NoteMeta& note : *notes)
            if (note.id == id)
                return &note;
    }
    return nullptr;
}

// Finds the note's position in its list and turns it into a rectangle in view coordinates. The
// card need not be on screen: scrolled 300 down, a card at page height 100 has its top at -200.
// There is no frame for a note outside the laid out grids.
std::optional<QRectF> GalleryView::cardFrame(const QString& id) const
{
    const qreal width = cardWidth();
    auto frameIn = [&](const GalleryLayout::Grid& grid, const QList<NoteMeta>& notes) -> std::optional<QRectF> {
        for (qsizetype i = 0; i < notes.size(); ++i)
            if (notes[i].id == id)
                return GalleryLayout::cardRect(grid.origin - QPointF(0, scrollY()), i, m_columns, width,
                    m_page.gridWidth, isRTL());
        return std::nullopt;
    };
    for (const GalleryLayout::Grid& grid : m_page.grids) {
        if (grid.id == QStringLiteral("trash")) {
            if (auto frame = frameIn(grid, m_model.trashNotes()))
                return frame;
            continue;
        }
        for (const NoteSection& section : m_model.sections())
            if (section.id == grid.id)
                if (auto frame = frameIn(grid, section.notes))
                    return frame;
    }
    return std::nullopt;
}

std::optional<QString> GalleryView::cardAt(QPointF point) const
{
    // Cards slide under the header and its fade, so a point there must not reach a card hidden
    // beneath.
    if (point.y() < m_headerHeight)
        return std::nullopt;
    const qreal width = cardWidth();
    const qreal y = point.y() + scrollY();
    auto hit = [&](const GalleryLayout::Grid& grid, const QList<NoteMeta>& notes) -> std::optional<QString> {
        // Passing the same height as top and bottom narrows the search to the cards around that
        // height. The exact test below then rules out the gaps between them.
        const GalleryLayout::Span span = GalleryLayout::visible(grid.origin.y(), notes.size(), m_columns, y, y);
        for (qsizetype i = span.first; i < span.end; ++i) {
            const QRectF rect = GalleryLayout::cardRect(grid.origin, i, m_columns, width, m_page.gridWidth, isRTL());
            if (rect.contains(point.x(), y))
                return notes[i].id;
        }
        return std::nullopt;
    };
    for (const GalleryLayout::Grid& grid : m_page.grids) {
        if (grid.id == QStringLiteral("trash")) {
            if (auto id = hit(grid, m_model.trashNotes()))
                return id;
            continue;
        }
        for (const NoteSection& section : m_model.sections())
            if (section.id == grid.id)
                if (auto id = hit(grid, section.notes))
                    return id;
    }
    return std::nullopt;
}

// MARK: Layout

void GalleryView::relayout()
{
    // A call that arrives during a layout is dropped and not queued, so the steps below must not
    // rely on a nested call to pick up a change.
    if (m_layingOut)
        return;
    m_layingOut = true;
    const int w = width();
    m_header->refresh();
    const int headerH = m_header->heightForWidth(w);
    m_header->setGeometry(0, 0, w, headerH);
    m_fade->setGeometry(0, headerH, w, HeaderFade::strip);
    // The fade strip counts as header here, so at rest the first cards start below it, and clicks
    // on the strip hit no card.
    m_headerHeight = headerH + HeaderFade::strip;
    // The canvas covers the whole view, including the area behind the header, which is why the
    // page gets its top margin from input.top.
    m_canvas->setGeometry(rect());

    const SidebarItem::Kind scope = m_model.sidebar().kind();
    GalleryRules::Facts facts;
    facts.scope = scope;
    facts.hasSections = !m_model.sections().isEmpty();
    facts.searching = m_model.searching();
    facts.allCount = m_model.allCount();
    facts.hasFolders = !m_model.core().folders().isEmpty();
    facts.reachable = m_reachable;
    facts.picking = picking();
    facts.noteOpen = m_model.openID().has_value();
    const GalleryRules::Pieces pieces = GalleryRules::pieces(facts);

    GalleryLayout::PageInput input;
    input.width = w;
    input.top = m_headerHeight;
    for (const NoteSection& section : m_model.sections())
        input.sections << GalleryLayout::Section {section.id, !section.title.isEmpty(), section.notes.size()};
    input.tail = pieces.tail;
    input.trashCount = m_model.trashNotes().size();
    input.titleHeight = SectionTitle::height();
    // The heading shares its row with the Empty button, so the taller one decides: a title of 20
    // beside a button of 28 needs 28.
    input.trashHeadingHeight = std::max<qreal>(SectionTitle::height(), m_emptyTrash->sizeHint().height());
    input.liveEmptyHeight = m_liveEmpty->sizeHint().height();
    m_page = GalleryLayout::layout(input);
    m_columns = m_page.columns;
    // A page without a grid reports no width. The last good width is kept then, and
    // scheduleAhead() waits until there has been one.
    if (m_page.gridWidth > 0)
        m_gridWidth = m_page.gridWidth;
    for (const GalleryLayout::Grid& grid : m_page.grids)
        m_gridOrigins.insert(grid.id, grid.origin);
    if (!m_page.grids.isEmpty() && m_page.grids.first().id != QStringLiteral("trash"))
        m_gridOrigin = m_page.grids.first().origin;

    m_tile->setVisible(pieces.tail == GalleryLayout::Tail::newTile);
    m_tile->setHeadline(GalleryRules::tileHeadline(scope));
    m_liveEmpty->setVisible(pieces.tail == GalleryLayout::Tail::liveEmpty);
    m_emptyTrash->setVisible(m_page.trashHeading.has_value());
    m_searchEmpty->setVisible(pieces.searchEmpty);
    m_searchEmpty->setSearchText(m_model.searchText());
    m_newNote->setVisible(pieces.newNoteButton);

    QScrollBar* bar = m_canvas->verticalScrollBar();
    // The page fills the gallery; its viewport may not have been resized yet.
    const int viewportHeight = height();
    // Rounded up so that the last fraction can be reached: a page of 1500.2 in a view of 600
    // scrolls from 0 to 901. A shrinking range can move the value and run scrolled() at once, so
    // m_page must already be the new one here.
    bar->setRange(0, std::max(0, int(std::ceil(m_page.height)) - viewportHeight));
    // A page step leaves out the part behind the header, so no row is skipped unseen: a view of
    // 600 with a header of 100 moves by 500.
    bar->setPageStep(std::max(1, viewportHeight - int(m_headerHeight)));
    m_layingOut = false;
    // Called directly because scrolled() runs only when the scroll value changes, and a new layout
    // often keeps it.
    placeOverlays();
    scheduleAhead();
    m_canvas->viewport()->update();
}

// Places the widgets that belong to the page at their scrolled positions, and those that float at
// fixed ones. Both relayout() and scrolled() need it, since the canvas does not move its children.
void GalleryView::placeOverlays()
{
    const qreal y = scrollY();
    if (m_page.tail) {
        const QRect tail = m_page.tail->translated(0, -y).toAlignedRect();
        // isVisibleTo() answers for the widget's own setting, so placement also works before the
        // gallery is first shown, when isVisible() would still be false.
        if (m_tile->isVisibleTo(m_canvas->viewport()))
            m_tile->setGeometry(tail);
        if (m_liveEmpty->isVisibleTo(m_canvas->viewport())) {
            const QSize size = m_liveEmpty->sizeHint();
            m_liveEmpty->setGeometry(tail.center().x() - size.width() / 2, tail.top(), size.width(), size.height());
        }
    }
    if (m_page.trashHeading) {
        const QRectF heading = m_page.trashHeading->translated(0, -y);
        const QSize size = m_emptyTrash->sizeHint();
        const qreal x = isRTL() ? heading.left() : heading.right() - size.width();
        m_emptyTrash->setGeometry(QRectF(QPointF(x, heading.center().y() - size.height() / 2.0), size).toRect());
    }
    const QSize empty = m_searchEmpty->sizeHint();
    // Centred, and no wider than the view: a hint of 400 starts at 200 in a view of 800, but at 0
    // with a width of 300 in a view of 300.
    m_searchEmpty->setGeometry(
        (width() - std::min(width(), empty.width())) / 2, int(m_headerHeight + SearchEmpty::above), std::min(width(), empty.width()), empty.height());
    const QSize button = m_newNote->sizeHint();
    const int inset = int(NewNoteButton::padding) - NewNoteButton::room;
    const int x = isRTL() ? inset : width() - inset - button.width();
    m_newNote->setGeometry(x, height() - inset - button.height(), button.width(), button.height());
    // The order sets the stacking, with the last one raised on top. The fade has to follow the
    // header, and the new note button ends above the rest.
    m_header->raise();
    m_fade->raise();
    m_searchEmpty->raise();
    m_newNote->raise();
}

void GalleryView::resizeEvent(QResizeEvent*)
{
    relayout();
    // Must follow relayout(), which gives the header its new geometry.
    m_chipFrames = m_header->chips()->frames(this);
}

void GalleryView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LayoutDirectionChange)
        relayout();
    QWidget::changeEvent(event);
}

void GalleryView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // With the rest timer cancelled, nothing else would report the end of scrolling, so the
    // pictures are told here.
    m_scrollRest.cancel();
    if (m_scrolling && m_pictures)
        m_pictures->setScrolling(false);
    m_scrolling = false;
}

// MARK: Scrolling

void GalleryView::scrolled()
{
    placeOverlays();
    m_canvas->viewport()->update();
    // The pictures hear of the start once per run of scrolling, not at each step.
    if (!m_scrolling) {
        m_scrolling = true;
        if (m_pictures)
            m_pictures->setScrolling(true);
    }
    // Each step restarts the wait, so scrolling counts as over only after scrollRest has passed
    // without a change.
    m_scrollRest.cancel();
    m_scrollRest = scheduler().after(scrollRest, this, [this] {
        m_scrolling = false;
        if (m_pictures)
            m_pictures->setScrolling(false);
    });
}

void GalleryView::scrollToSelection()
{
    const std::optional<QString>& id = m_model.selectedID();
    if (!id || m_model.openID())
        return;
    const std::optional<QRectF> frame = cardFrame(*id);
    if (!frame)
        return;
    const qreal top = m_headerHeight;
    const qreal bottom = visibleHeight();
    qreal by = 0;
    if (frame->top() < top)
        by = frame->top() - top;
    else if (frame->bottom() > bottom)
        by = std::min(frame->bottom() - bottom, frame->top() - top);
    if (by == 0)
        return;
    const QScrollBar* bar = m_canvas->verticalScrollBar();
    const qreal target = std::clamp(scrollY() + by, qreal(bar->minimum()), qreal(bar->maximum()));
    // The page may have been scrolled by hand since the last animation, so the tween starts from
    // where the bar is now.
    m_scrollTween.jumpTo(scrollY());
    m_scrollTween.animateTo(target, Motion::unlessReduced(Motion::base));
}

void GalleryView::focusSearch()
{
    QLineEdit* edit = m_header->searchField()->editor();
    // Read now and not in the posted call, so that the choice is the one made for this request.
    const bool selectAll = m_model.searchSelectsAll();
    edit->setFocus(Qt::OtherFocusReason);
    // After the focus change has taken effect.
    scheduler().post(edit, [edit, selectAll] {
        if (selectAll)
            edit->selectAll();
        else
            edit->setCursorPosition(int(edit->text().size()));
    });
}

// MARK: Timed work

void GalleryView::scheduleAhead()
{
    qsizetype count = m_model.trashNotes().size();
    for (const NoteSection& section : m_model.sections())
        count += section.notes.size();
    // relayout() comes here for many reasons that don't affect pictures. Comparing the key keeps
    // those from restarting the delay and drawing the same set again.
    const AheadKey key {int(count), m_model.core().previewEpoch(), int(cardWidth()), Theme::isDark()};
    if (key == m_aheadKey)
        return;
    m_aheadKey = key;
    m_ahead.cancel();
    if (m_gridWidth <= 0 || !m_pictures)
        return;
    m_ahead = scheduler().after(aheadDelay, this, [this] {
        // Checked again because the picture source may have been taken away during the delay. The
        // lists, width and theme are also read at this point, so the drawing uses their latest
        // values.
        if (!m_pictures || m_gridWidth <= 0)
            return;
        m_pictures->drawAhead(aheadNotes(m_model.sections(), m_model.snippets(), m_model.trashNotes()),
            QSizeF(cardWidth() - GalleryLayout::pageInset, GalleryLayout::thumbHeight), devicePixelRatioF(),
            Theme::isDark());
    });
}

void GalleryView::scheduleAnnouncement()
{
    // Each change of the search text restarts the delay, so quick typing is announced once, with
    // the final result. Clearing the search cancels the announcement.
    m_announce.cancel();
    if (!m_model.searching())
        return;
    m_announce = scheduler().after(announceDelay, this, [this] { Announce::say(subtitle(), false); });
}

void GalleryView::confirmEmptyTrash()
{
    const int count = int(m_model.trashNotes().size());
    // The action captures the model and not this view, so it does not depend on the view still
    // being there when the user confirms.
    m_model.confirm(localized("Delete all %n note(s) permanently?", count), localized("This can’t be undone."), localized("Delete All"),
        true, true, [model = &m_model] { model->emptyTrash(); });
}

// MARK: Painting

void GalleryView::paintPage(QPainter& painter, const QRect& exposed)
{
    // Holds the cards of the latest paint alone; after a partial repaint that is just those near
    // the exposed area.
    m_painted.clear();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal y = scrollY();
    const qreal width = cardWidth();
    const bool rtl = isRTL();
    const bool dark = Theme::isDark();
    const QDateTime now = m_model.core().now();
    // The exposed area in page coordinates, to match the translated painter: scrolled by 200, an
    // exposed top of 0 becomes 200.
    const QRectF view = QRectF(exposed).translated(0, y);
    const QSizeF pageSize(width - GalleryLayout::pageInset, GalleryLayout::thumbHeight);
    const qreal scale = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    painter.save();
    painter.translate(0, -y);
    auto paintGrid = [&](const GalleryLayout::Grid& grid, const QList<NoteMeta>& notes) {
        if (grid.title && grid.title->intersects(view)) {
            for (const NoteSection& section : m_model.sections())
                if (section.id == grid.id)
                    SectionTitle::paint(painter, *grid.title, section.title, rtl);
        }
        const GalleryLayout::Span span
            = GalleryLayout::visible(grid.origin.y(), notes.size(), m_columns, view.top() - 30, view.bottom() + 30);
        for (qsizetype i = span.first; i < span.end; ++i) {
            const QRectF rect = GalleryLayout::cardRect(grid.origin, i, m_columns, width, m_page.gridWidth, rtl);
            // The span was chosen by height alone, so this also drops cards to the left or right
            // of the exposed area.
            if (!rect.adjusted(-30, -30, 30, 40).intersects(view))
                continue;
            const NoteCard shown = card(notes[i]);
            QImage picture;
            // A card that shows text needs no picture. The image stays null then, and also when
            // there is no picture source.
            if (m_pictures && !shown.showsText() && width > 1)
                picture = m_pictures->picture(notes[i], pageSize, scale, dark);
            shown.paint(painter, rect, picture, now, rtl);
            m_painted << notes[i].id;
        }
    };
    for (const GalleryLayout::Grid& grid : m_page.grids) {
        // The trash grid is painted last, after its heading, which has a count that section titles
        // lack.
        if (grid.id == QStringLiteral("trash"))
            continue;
        for (const NoteSection& section : m_model.sections())
            if (section.id == grid.id)
                paintGrid(grid, section.notes);
    }
    if (m_page.trashHeading && m_page.trashHeading->intersects(view)) {
        const QRectF heading = *m_page.trashHeading;
        const QString title = localized("Recently Deleted");
        const QFontMetricsF titleMetrics(SectionTitle::font());
        const qreal titleWidth = titleMetrics.horizontalAdvance(title);
        SectionTitle::paint(painter, heading, title, rtl);
        const QFont countFont = Paint::systemFont(12.5, QFont::Medium);
        painter.setFont(countFont);
        painter.setPen(Theme::colors().inkTertiary);
        // Falls back to plain digits when the formatter returns nothing.
        QString count = Format::number(m_model.trashNotes().size());
        if (count.isEmpty())
            count = QString::number(m_model.trashNotes().size());
        const qreal countWidth = QFontMetricsF(countFont).horizontalAdvance(count) + 1;
        // Text is drawn from its left end in both directions, so right to left has to take off the
        // count's width as well. With a title of 120 and a count of 15, a heading from 20 to 800
        // puts the count at 148, or at 657 when mirrored.
        const qreal x = rtl ? heading.right() - titleWidth - 8 - countWidth : heading.left() + titleWidth + 8;
        // On the title's baseline.
        const qreal baseline = heading.center().y() + titleMetrics.ascent() / 2 - titleMetrics.descent() / 2;
        painter.drawText(QPointF(x, baseline), count);
    }
    if (const GalleryLayout::Grid* trash = m_page.grid(QStringLiteral("trash")))
        paintGrid(*trash, m_model.trashNotes());
    painter.restore();
}

// MARK: Pointer

void GalleryView::pointerMoved(QPointF point)
{
    // Once the pointer has moved that far the press is forgotten, and coming back does not make it
    // a click on the card again.
    if (m_pressedID && QLineF(point, m_pressAt).length() >= clickDistance)
        m_pressedID.reset();
    const std::optional<QString> over = cardAt(point);
    // Moves within one card change nothing, so the repaint is kept for when the card under the
    // pointer changes.
    if (over != m_hovered) {
        m_hovered = over;
        if (over)
            m_keyboardNav = false;
        m_canvas->viewport()->setCursor(over ? Qt::PointingHandCursor : Qt::ArrowCursor);
        m_canvas->viewport()->update();
    }
}

void GalleryView::pointerLeft()
{
    if (!m_hovered)
        return;
    m_hovered.reset();
    m_canvas->viewport()->update();
}

void GalleryView::pressed(QPointF point, Qt::MouseButton button)
{
    if (button != Qt::LeftButton)
        return;
    // Kept even when no card is hit, since released() measures the distance from here for clicks
    // on empty space too.
    m_pressAt = point;
    m_pressedID = cardAt(point);
}

void GalleryView::released(QPointF point, Qt::KeyboardModifiers modifiers)
{
    // Copied and cleared first, so that every way out below leaves no press behind.
    const std::optional<QString> id = m_pressedID;
    m_pressedID.reset();
    if (QLineF(point, m_pressAt).length() >= clickDistance)
        return;
    if (!id) {
        // A tap no card takes leaves picking, but not an empty pick mode.
        if (!m_model.picked().isEmpty())
            m_model.clearPicked();
        return;
    }
    const NoteMeta* note = noteByID(*id);
    const bool guest = guestInfo && guestInfo(*id).has_value();
    const std::optional<QRectF> frame = cardFrame(*id);
    // The check area is the 40 by 40 corner at the top right, or top left when mirrored: for a
    // card from 100 to 300 it spans 260 to 300. It is tested against the press and not the
    // release, and guest cards have none.
    const bool onCheck = frame && !guest
        && (isRTL() ? QRectF(frame->topLeft(), QSizeF(40, 40)) : QRectF(frame->topRight() - QPointF(40, 0), QSizeF(40, 40)))
               .contains(m_pressAt);
    // The order matters: Shift wins over Control, and both win over Alt. Alt has no effect of its
    // own while picking or on the check, and on a deleted note it falls through to a plain open.
    if (modifiers & Qt::ShiftModifier)
        m_model.pick(*id, AppModel::PickMode::extend);
    else if (modifiers & (Qt::ControlModifier | Qt::MetaModifier))
        m_model.pick(*id, AppModel::PickMode::toggle);
    else if (picking() || onCheck)
        m_model.pick(*id, AppModel::PickMode::toggle);
    else if ((modifiers & Qt::AltModifier) && note && !note->deleted) {
        // A window that already shows the note is brought forward, so a second one is not opened
        // for it.
        for (WindowModel* window : m_model.core().windows())
            if (window->openID() == *id) {
                window->bringForward();
                return;
            }
        WindowSeed seed;
        seed.note = *id;
        m_model.core().openNewWindow(seed);
    } else {
        m_model.open(*id);
    }
}

} // namespace velto
