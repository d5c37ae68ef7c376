/*
 * Shows the bar of actions for the picked notes as a pill that paints its own background, count
 * and separator around child buttons. Changes to the picks, the visible list or the index lead to
 * rebuild(), which announces a new count and then either builds or, while the bar is hidden, marks
 * it stale. Showing the bar or asking for its buttons builds a stale one first. A build reads
 * state() once, replaces all widgets and hands the picked ids to the actions, then fit() decides
 * whether the actions have room for their titles.
 */
#include "app/Views/Gallery/SelectionBar.h"

#include "app/Kit/Accessible.h"
#include "app/Kit/FocusRing.h"
#include "app/Kit/Icons.h"
#include "app/Kit/KitServices.h"
#include "app/Kit/Paint.h"
#include "app/Kit/TipController.h"
#include "app/Kit/VeltoButtonStyle.h"
#include "app/Kit/VeltoMenu.h"
#include "app/Model/Announce.h"
#include "app/Model/Application.h"
#include "app/Model/WindowModel.h"
#include "app/Views/Gallery/GalleryText.h"
#include "core/Theme.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>

namespace velto {

// A button that draws itself in paper colour on the bar's ink. Compact is fixed for life and means
// a small square with an icon; icon-only is switched by fit() as the room changes.
class SelectionBar::BarButton final : public QAbstractButton {
public:
    BarButton(const QString& icon, const QString& title, bool compact, bool dim, bool destructive,
        std::function<void()> action, QWidget* parent)
        : QAbstractButton(parent)
        , m_icon(icon)
        , m_title(title)
        , m_compact(compact)
        , m_dim(dim)
        , m_destructive(destructive)
    {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        // The bar finds its buttons by this name, so a button created without a title must be
        // given one afterwards.
        setAccessibleName(title);
        FocusRing::follow(this);
        // An empty action leaves the click unconnected, for a caller that connects it itself, as
        // the Move button does.
        if (action)
            connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
        setFixedSize(sizeHint());
    }
    QString title() const { return m_title; }
    // Hides QWidget::font(), which is not virtual: code holding a plain QAbstractButton pointer
    // gets the widget's own font instead of this one.
    QFont font() const
    {
        return Paint::systemFont(m_compact ? 12 : 13, m_dim ? QFont::Medium : QFont::DemiBold);
    }
    QSize sizeHint() const override
    {
        if (m_compact)
            return QSize(30, 30);
        if (m_iconOnly)
            return QSize(30, 36);
        return titledSize();
    }
    // The width with the title, even while only the icon shows. The fit needs it to tell whether
    // the titles would have room again. The 24 is 12 at each end, matching where painting starts,
    // and rounding up keeps the title's last fraction.
    QSize titledSize() const
    {
        qreal w = 24;
        if (!m_icon.isEmpty())
            w += Icons::boxFor(13);
        if (!m_icon.isEmpty() && !m_title.isEmpty())
            w += 7;
        w += QFontMetricsF(font()).horizontalAdvance(m_title);
        return QSize(int(std::ceil(w)), 36);
    }
    // Shows the icon alone, the title as its tooltip, in a bar too narrow for every title.
    void setIconOnly(bool iconOnly)
    {
        // Compact buttons have no title to drop, and a button without an icon would be left blank.
        // An unchanged state returns early and spares a resize.
        if (m_compact || m_icon.isEmpty() || m_iconOnly == iconOnly)
            return;
        m_iconOnly = iconOnly;
        tipText(this, iconOnly ? m_title : QString());
        setFixedSize(sizeHint());
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QColor paper = Theme::colors().paper;
        const QColor color = m_destructive ? Paint::mix(VeltoButtonStyle::red(), paper, 0.45) : paper;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The factors combine, so a dim button that is also disabled is drawn at 0.8 x 0.4 = 0.32.
        p.setOpacity((m_dim ? 0.8 : 1) * (isEnabled() ? 1 : 0.4));
        if (isDown())
            p.fillPath(Paint::continuousRect(rect(), 10), Paint::faded(paper, 0.12));
        const qreal icon = Icons::boxFor(m_compact ? 12 : 13);
        // The icon leads, the title follows, in the layout's direction.
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const bool centred = m_compact || m_iconOnly;
        qreal x = centred ? (width() - icon) / 2 : 12;
        if (!m_icon.isEmpty()) {
            // In a right-to-left layout x counts from the right edge, so the icon's left side is
            // found by mirroring. A centred icon is the same both ways.
            const qreal left = rtl && !centred ? width() - x - icon : x;
            Icons::paint(p, QRectF(left, (height() - icon) / 2, icon, icon), m_icon, color, font().weight());
            // Now the distance from the leading edge to the title. Without an icon it stays at the
            // 12 of padding.
            x += icon + 7;
        }
        if (!m_title.isEmpty() && !m_iconOnly) {
            p.setFont(font());
            p.setPen(color);
            const QRectF text
                = rtl ? QRectF(0, 0, width() - x, height()) : QRectF(x, 0, width() - x, height());
            p.drawText(text, Qt::AlignVCenter | Paint::leadingEdge(rtl), m_title);
        }
        // The kit's ink ring would vanish on the bar's ink, so the button rings itself, inside, in paper.
        if (FocusRing::shows(this)) {
            // Undoes the fade from above, so the ring is at full strength on a dim button too.
            p.setOpacity(1);
            FocusRing::paint(p, QRectF(rect()).adjusted(3, 3, -3, -3), 10, paper);
        }
    }
    void changeEvent(QEvent* event) override
    {
        // Repainting when the window becomes active or inactive makes paintEvent ask again whether
        // the ring shows.
        if (event->type() == QEvent::ActivationChange)
            update();
        QAbstractButton::changeEvent(event);
    }

private:
    QString m_icon;
    QString m_title;
    bool m_compact;
    bool m_dim;
    bool m_destructive;
    bool m_iconOnly = false;
};

SelectionBar::SelectionBar(WindowModel& model, QWidget* parent)
    : ToastFloor(parent)
    , m_model(model)
{
    setAccessibleName(GalleryText::tr("Select notes"));
    Accessible::setRole(this, QAccessible::Grouping);
    m_layout = new QHBoxLayout(this);
    // Room around the pill for its shadow.
    m_layout->setContentsMargins(shadowRoom + 8, 12 + 6, shadowRoom + 8, 32 + 6);
    m_layout->setSpacing(4);
    // The state depends on the picks, the visible list and the notes themselves, so each of them
    // triggers a rebuild. A note pinned elsewhere, for one, can turn Pin into Unpin.
    for (auto signal : {&NoteSelection::pickedChanged, &NoteSelection::pickModeChanged})
        connect(&model.selection(), signal, this, &SelectionBar::rebuild);
    connect(&model.list(), &NoteList::visibleIDsChanged, this, &SelectionBar::rebuild);
    connect(&model.app().index(), &NoteIndex::notesChanged, this, &SelectionBar::rebuild);
    connect(&model.app().index(), &NoteIndex::foldersChanged, this, &SelectionBar::rebuild);
    // Colours are read while painting, so a theme change needs no new widgets. The empty qOverload
    // picks the update() without arguments.
    connect(&Theme::notifier(), &ThemeNotifier::themeDidChange, this, qOverload<>(&QWidget::update));
    rebuild();
    m_lastCount = int(model.selection().picked().size());
}

// Used for the announcement, for measuring and for painting, so that the width reserved fits the
// words drawn. Zero becomes a prompt instead of a number.
QString SelectionBar::countText(int count)
{
    return count == 0 ? GalleryText::tr("Select notes") : GalleryText::tr("%Ln selected", nullptr, count);
}

// The count covers all picked ids, while the trash and pin flags look only at those still found in
// the index.
SelectionBar::State SelectionBar::state() const
{
    State s;
    s.count = int(m_model.selection().picked().size());
    QList<NoteMeta> notes;
    for (const QString& id : m_model.selection().picked())
        if (const auto found = m_model.app().index().notes().constFind(id);
            found != m_model.app().index().notes().constEnd())
            notes << *found;
    // The check for empty is needed because all_of is true for an empty range; without it, picking
    // nothing would bring up the trash actions. One note outside the trash is enough to give the
    // ordinary ones.
    s.trash = !notes.isEmpty()
        && std::all_of(notes.begin(), notes.end(), [](const NoteMeta& n) { return n.deleted.has_value(); });
    s.allPinned = !notes.isEmpty()
        && std::all_of(notes.begin(), notes.end(), [](const NoteMeta& n) { return n.pinned; });
    s.everything = s.count == m_model.list().visibleIDs().size();
    return s;
}

// Lists accessible names, so the clear button appears here although it shows no title.
QStringList SelectionBar::titles() const
{
    buildIfStale();
    QStringList titles;
    for (const QAbstractButton* button : m_buttons)
        titles << button->accessibleName();
    return titles;
}

// Expects the translated title. The pointer is good only until the next build, which schedules the
// button for deletion.
QAbstractButton* SelectionBar::button(const QString& title) const
{
    buildIfStale();
    for (QAbstractButton* button : m_buttons)
        if (button->accessibleName() == title)
            return button;
    return nullptr;
}

void SelectionBar::rebuild()
{
    const State s = state();
    // Runs before the hidden check, so a new count is announced even while the bar is hidden. A
    // negative last count means none is known yet and keeps it silent.
    if (m_lastCount >= 0 && s.count != m_lastCount)
        m_model.app().announcements().say(countText(s.count), false);
    m_lastCount = s.count;
    // Hidden, as it is outside picking and at start, the bar measures and
    // makes nothing until it is shown.
    if (isHidden()) {
        m_stale = true;
        return;
    }
    build();
}

// Lets the const lookups trigger the delayed build, so they never answer from outdated buttons.
// The cast is what allows that.
void SelectionBar::buildIfStale() const
{
    if (m_stale)
        const_cast<SelectionBar*>(this)->build();
}

void SelectionBar::setVisible(bool visible)
{
    // Building before the bar appears gives it its final size and buttons from the first frame.
    if (visible)
        buildIfStale();
    ToastFloor::setVisible(visible);
}

// Covers a show that does not pass through setVisible() on this widget. When the build is already
// done, the flag makes this a no-op.
void SelectionBar::showEvent(QShowEvent* event)
{
    buildIfStale();
    ToastFloor::showEvent(event);
}

void SelectionBar::build()
{
    m_stale = false;
    const State s = state();
    // Taking an item out of the layout passes it to us but leaves the widget a child of the bar,
    // so both are disposed of. The widget goes through deleteLater() because a rebuild can start
    // from a click on one of these very buttons, which must outlive its own signal. Hiding it
    // removes it from view until then.
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    m_buttons.clear();
    // Capturing this reference by reference binds the model itself, not the local name, so the
    // actions stay valid after build() returns.
    WindowModel& model = m_model;
    // Copied into each action, so a click works on the picks as they were at this build; a later
    // change of picks rebuilds the bar with new ids.
    const QStringList ids = model.selection().pickedInOrder();
    auto add = [&](const QString& icon, const QString& title, bool compact, bool dim, bool destructive,
                   std::function<void()> action) {
        auto* button = new BarButton(icon, title, compact, dim, destructive, std::move(action), this);
        m_buttons << button;
        m_layout->addWidget(button);
        return button;
    };
    // The empty title keeps the button to its icon; the accessible name gives it words for screen
    // readers and lookups.
    add(QStringLiteral("xmark"), QString(), true, false, false, [&model] {
        model.selection().clearPicked();
    })->setAccessibleName(GalleryText::tr("Clear selection"));
    // A mere placeholder that reserves space; paintEvent() draws the count inside its geometry.
    // The width has a floor of 92 plus 6 at each side, so short counts don't shift the buttons
    // beside it. The added 1 makes up for truncation: a text of 110.4 gives 111 + 12 = 123.
    auto* count = new QWidget(this);
    m_count = count;
    const QFont countFont = Paint::systemFont(13.5, QFont::DemiBold);
    count->setFixedSize(
        int(std::max<qreal>(92, QFontMetricsF(countFont).horizontalAdvance(countText(s.count)) + 1)) + 12,
        36);
    m_layout->addWidget(count);
    // The flag is captured by value, so a click does what the label said when it was built.
    add({}, s.everything ? GalleryText::tr("Deselect All") : GalleryText::tr("Select All"), false, true,
        false, [&model, everything = s.everything] {
            if (everything)
                model.selection().clearPicked();
            else
                model.selection().pickAll();
        });
    auto* line = new QWidget(this);
    m_separator = line;
    line->setFixedSize(13, 26);
    m_layout->addWidget(line);
    QList<QAbstractButton*> actions;
    if (s.trash) {
        actions << add(QStringLiteral("arrow.uturn.backward"), GalleryText::tr("Restore"), false, false,
            false, [&model, ids] { model.commands().restoreMany(ids, false); });
        // The confirmation holds its own copy of the ids, since a rebuild while the question is
        // open can destroy this button and its action.
        actions << add(QStringLiteral("trash"), GalleryText::tr("Delete Permanently…"), false, false, true,
            [&model, ids] {
                // The counted form, for one note too.
                model.confirm(GalleryText::tr("Delete %Ln note(s) permanently?", nullptr, int(ids.size())),
                    GalleryText::tr("This can’t be undone."), GalleryText::tr("Delete"), true, true,
                    [&model, ids] { model.commands().deletePermanently(ids); });
            });
    } else {
        // Unpin is offered only if all are pinned. With one of three pinned the button reads Pin
        // and pins all three.
        const bool allPinned = s.allPinned;
        actions << add(allPinned ? QStringLiteral("pin.slash") : QStringLiteral("pin"),
            allPinned ? GalleryText::tr("Unpin") : GalleryText::tr("Pin"), false, false, false,
            [&model, ids, allPinned] { model.commands().pinMany(ids, !allPinned); });
        auto* move = add(QStringLiteral("folder"), GalleryText::tr("Move"), false, false, false, {});
        connect(move, &QAbstractButton::clicked, this, [this, ids] { openMoveMenu(ids); });
        actions << move;
        actions << add(QStringLiteral("plus.square.on.square"), GalleryText::tr("Duplicate"), false, false,
            false, [&model, ids] { model.commands().duplicateMany(ids); });
        actions << add(QStringLiteral("trash"), GalleryText::tr("Delete"), false, false, true,
            [&model, ids] { model.commands().trashMany(ids); });
    }
    // With nothing picked the actions stay visible but disabled; the clear and select-all buttons
    // are not affected.
    for (QAbstractButton* action : actions)
        action->setEnabled(s.count > 0);
    m_actions.clear();
    // The cast holds because add() creates nothing but BarButton. The list must be refilled before
    // fit(), which would otherwise work on the buttons just discarded.
    for (QAbstractButton* action : actions)
        m_actions << static_cast<BarButton*>(action);
    // Children added to a visible parent start hidden, and a box layout leaves hidden widgets out
    // of its size, so they are shown before fit() measures. Each item here holds a widget, so the
    // pointer is not null.
    for (int i = 0; i < m_layout->count(); ++i)
        m_layout->itemAt(i)->widget()->show();
    fit();
}

// Takes the greatest width the pill may have, without the shadow room. Zero or less means no
// limit.
void SelectionBar::fitWithin(int pillWidth)
{
    if (m_room == pillWidth)
        return;
    m_room = pillWidth;
    fit();
}

// Measures with full titles whatever is showing now, so the outcome does not depend on the
// previous one and the bar can't flicker between the two forms.
void SelectionBar::fit()
{
    // The pill with every title, as the layout would make it.
    const QMargins margins = m_layout->contentsMargins();
    // The shadow room is taken off because the limit concerns the pill alone. The 8 of padding at
    // each end makes 16, and eight widgets add seven gaps of 4, so the ordinary bar starts from
    // 44.
    int titled
        = margins.left() + margins.right() - 2 * shadowRoom + m_layout->spacing() * (m_layout->count() - 1);
    for (int i = 0; i < m_layout->count(); ++i) {
        QWidget* widget = m_layout->itemAt(i)->widget();
        const auto* button = dynamic_cast<BarButton*>(widget);
        titled += button ? button->titledSize().width() : widget->width();
    }
    const bool iconOnly = m_room > 0 && titled > m_room;
    // The actions shrink together or not at all; Select All keeps its title because it has no icon
    // to stand in for it.
    for (BarButton* action : std::as_const(m_actions))
        action->setIconOnly(iconOnly);
    // Drops the layout's cached sizes, so that adjustSize() sees the buttons' new widths.
    m_layout->invalidate();
    adjustSize();
    update();
}

// The first row passes no folder, which takes the notes out of any. The separator is left out when
// no folders would follow it.
std::vector<MenuEntry> SelectionBar::moveEntries(const QStringList& ids) const
{
    WindowModel& model = m_model;
    std::vector<MenuEntry> entries;
    MenuRow all;
    all.title = GalleryText::tr("All Notes");
    all.action = [&model, ids] { model.commands().moveMany(ids, std::nullopt); };
    entries.push_back(MenuEntry::makeRow(std::move(all)));
    if (!model.app().index().folders().isEmpty())
        entries.push_back(MenuEntry::separator());
    for (const Folder& folder : model.app().index().folders()) {
        MenuRow row;
        row.title = folder.name;
        // The folder's id is copied, because the row's action runs long after this loop variable
        // is gone.
        row.action = [&model, ids, id = folder.id] { model.commands().moveMany(ids, id); };
        entries.push_back(MenuEntry::makeRow(std::move(row)));
    }
    return entries;
}

// Given in the window's coordinates, like the menu that uses it. It is empty when there is no Move
// button, as with notes in the trash.
QRectF SelectionBar::moveAnchor() const
{
    const QAbstractButton* move = button(GalleryText::tr("Move"));
    if (!move)
        return {};
    // Over the button, from the pill's top edge down.
    const QWidget* top = window();
    const QRectF pill = pillRect().translated(mapTo(top, QPointF(0, 0)));
    return {move->mapTo(top, QPointF(0, 0)).x(), pill.top(), qreal(move->width()), pill.height()};
}

// The folders are read when the menu opens, not when the bar was built. Without kit services
// nothing happens.
void SelectionBar::openMoveMenu(const QStringList& ids)
{
    if (KitServices* kit = KitServices::of(this))
        kit->menus.presentAbove(moveEntries(ids), moveAnchor(), window());
}

// The widget minus the room for its shadow. The layout's margins exceed these insets by 8 at the
// sides and 6 above and below, so buttons 36 high give a pill of 48. The margins and these numbers
// must change together.
QRectF SelectionBar::pillRect() const
{
    return QRectF(rect()).adjusted(shadowRoom, 12, -shadowRoom, -32);
}

void SelectionBar::paintEvent(QPaintEvent*)
{
    const Theme::Colors& colors = Theme::colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF pill = pillRect();
    Paint::shadow(p, pill, 15, {QColor(0, 0, 0, qRound(0.26 * 255)), 20, {0, 10}});
    p.fillPath(Paint::continuousRect(pill, 15), colors.ink);
    // The separator and the count are drawn here because their widgets are blank; the 6 trimmed at
    // each side matches the widths set in build().
    if (m_separator)
        p.fillRect(QRectF(m_separator->geometry()).adjusted(6, 0, -6, 0), Paint::faded(colors.paper, 0.22));
    if (m_count) {
        p.setFont(Paint::systemFont(13.5, QFont::DemiBold));
        p.setPen(colors.paper);
        p.drawText(QRectF(m_count->geometry()).adjusted(6, 0, -6, 0),
            Qt::AlignVCenter | Paint::leadingEdge(layoutDirection() == Qt::RightToLeft),
            countText(int(m_model.selection().picked().size())));
    }
}

} // namespace velto
