/*
 * Paints the open menus and the tip of one window in an overlay that lets the mouse through, and
 * describes the menus to assistive technologies. The state belongs to the kit's controllers: their
 * changed signals run syncPanels() and syncTip(), which copy it into panels and fades that
 * paintEvent() draws, so a menu can fade out after its controller has let it go. The accessible
 * elements instead read the controller live, by position, and are discarded when the level ids
 * change. MenuButton presents a menu whose entries are built at each opening.
 */
#include "app/Kit/MenuHost.h"

#include "app/Kit/Accessible.h"
#include "app/Kit/DuoIcon.h"
#include "app/Kit/Icons.h"
#include "app/Kit/KitServices.h"
#include "app/Kit/Paint.h"
#include "app/Kit/Panels.h"
#include "app/Model/Format.h"
#include "core/Theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

namespace velto {

namespace {

const Paint::Shadow panelNear {QColor::fromRgbF(0, 0, 0, 0.08f), 2, {0, 1}};
const Paint::Shadow panelFar {QColor::fromRgbF(0, 0, 0, 0.18f), 22, {0, 10}};
const Paint::Shadow tipShadow {QColor::fromRgbF(0, 0, 0, 0.18f), 8, {0, 3}};

// The radii, row inset, icon slot and row spacing equal those in MenuBarStyle, which keeps both
// kinds of menu alike: change them together.
constexpr qreal panelRadius = 12;
constexpr qreal rowRadius = 8;
constexpr qreal rowInset = 10;
constexpr qreal iconSlot = 20;
constexpr qreal rowSpacing = 10;
constexpr qreal separatorInset = 10;
constexpr qreal tipRadius = 7;


} // namespace

// One drawn level with its animations. It holds a copy of the level, so it can be painted while
// fading out after the controller has dropped the original.
struct MenuHost::Panel {
    explicit Panel(const MenuHost* host)
        : shown(host, 0)
        , fade(host, 1)
    {
    }
    MenuController::Level level;
    // Runs from 0 to 1 as the panel enters, and drives both its opacity and its scale.
    Tween shown;
    // Runs from 1 to 0 as the panel goes. Kept apart from shown, so that closing during the
    // entrance does not make the panel jump.
    Tween fade;
    // Set once the level is no longer among the controller's levels.
    bool leaving = false;

    // A panel halfway in (0.5) that has begun to fade (0.8) is drawn at 0.4.
    qreal opacity() const { return shown.value() * fade.value(); }
    // Being invisible is not enough: a faded panel whose level is still listed must stay, or
    // syncPanels() would take the level for a new one.
    bool gone() const { return leaving && !fade.isRunning() && fade.value() <= 0; }
};

namespace {

// A panel (row < 0) or one entry of it, read from the host's menu each time.
class MenuElement final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    MenuElement(const MenuHost* host, int level, int row)
        : m_host(host)
        , m_level(level)
        , m_row(row)
    {
    }

    // Level and row are positions, checked against the controller's present levels. levelRef() and
    // entry() index without a check, so the other methods must ask here first. A panel's row of -1
    // passes the last test even when the level is empty.
    bool isValid() const override
    {
        if (!m_host || !m_host->ownsMenu() || m_level >= int(m_host->menus().levels().size()))
            return false;
        return m_row < int(levelRef().entries.size());
    }
    QObject* object() const override { return nullptr; }
    // No QObject stands behind an element, so the native window is what places it in the
    // application.
    QWindow* window() const override { return m_host ? m_host->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        for (int i = 0; i < childCount(); ++i)
            if (QAccessibleInterface* c = child(i); c && c->rect().contains(x, y))
                return c;
        return nullptr;
    }
    QAccessibleInterface* parent() const override
    {
        if (!m_host)
            return nullptr;
        // A row belongs to its panel. Each panel, a submenu's too, belongs to the overlay and not
        // to the row that opened it, matching HostAccessible::child().
        return m_row < 0 ? QAccessible::queryAccessibleInterface(const_cast<MenuHost*>(m_host.data()))
                         : m_host->accessibleElement(m_level, -1);
    }
    QAccessibleInterface* child(int index) const override
    {
        return m_row < 0 && isValid() && index >= 0 && index < childCount()
            ? m_host->accessibleElement(m_level, index)
            : nullptr;
    }
    int childCount() const override { return m_row < 0 && isValid() ? int(levelRef().entries.size()) : 0; }
    int indexOfChild(const QAccessibleInterface* other) const override
    {
        // Comparing pointers works because accessibleElement() returns the same interface for the
        // same level and row for as long as it is registered.
        for (int i = 0; i < childCount(); ++i)
            if (child(i) == other)
                return i;
        return -1;
    }
    QString text(QAccessible::Text t) const override
    {
        if (m_row < 0 && t == QAccessible::Name && isValid())
            return title();
        // Separators have no text, and panels nothing beyond the name given above.
        if (m_row < 0 || !isValid() || !entry().isRow())
            return {};
        if (t == QAccessible::Accelerator)
            return entry().row.shortcut;
        return t == QAccessible::Name ? entry().row.title : QString();
    }
    void setText(QAccessible::Text, const QString&) override { }
    QRect rect() const override
    {
        if (!isValid())
            return {};
        // Frames are window coordinates. The overlay covers the window from its top left corner,
        // so its own mapToGlobal() fits them.
        const QRectF r = m_row < 0 ? levelRef().frame : levelRef().rowRect(m_row);
        return QRect(m_host->mapToGlobal(r.topLeft().toPoint()), r.size().toSize());
    }
    QAccessible::Role role() const override
    {
        if (m_row < 0)
            return QAccessible::PopupMenu;
        // A row that no longer exists answers MenuItem, since its entry cannot be read to tell.
        return isValid() && !entry().isRow() ? QAccessible::Separator : QAccessible::MenuItem;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        if (m_row < 0) {
            s.modal = true;
            // The newest level holds the keys until a row of it lights.
            s.focusable = true;
            s.focused = m_level + 1 == int(m_host->menus().levels().size()) && !levelRef().highlighted;
            return s;
        }
        s.disabled = !entry().isEnabledRow();
        s.focusable = entry().isEnabledRow();
        s.focused = s.selected = levelRef().highlighted == m_row;
        s.hasPopup = entry().isRow() && !entry().row.children.empty();
        // A row that opens a submenu says so, and whether it is open.
        if (s.hasPopup) {
            s.expandable = true;
            // With two levels open, the lit row of level 0 is expanded (2 > 1), while the lit row
            // of level 1 is not (2 > 2 fails).
            s.expanded = s.selected && int(m_host->menus().levels().size()) > m_level + 1;
            s.collapsed = !s.expanded;
        }
        // A row carries just the one flag, so an unchecked row is not reported as checkable at
        // all.
        s.checkable = s.checked = entry().isRow() && entry().row.checked;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // Only entries can be pressed; a panel offers no actions.
        return type == QAccessible::ActionInterface && m_row >= 0
            ? static_cast<QAccessibleActionInterface*>(this)
            : nullptr;
    }
    QStringList actionNames() const override
    {
        return m_row >= 0 && isValid() && entry().isEnabledRow() ? QStringList {pressAction()}
                                                                 : QStringList {};
    }
    void doAction(const QString& name) override
    {
        // If the press changes the levels, syncPanels() calls forgetAccessible(), which deletes
        // this element: use no member after this call.
        if (name == pressAction() && m_row >= 0 && isValid())
            const_cast<MenuHost*>(m_host.data())->menus().activate(m_level, m_row);
    }
    QStringList keyBindingsForAction(const QString& name) const override
    {
        if (name != pressAction() || m_row < 0 || !isValid() || entry().row.shortcut.isEmpty())
            return {};
        return {entry().row.shortcut};
    }

private:
    const MenuController::Level& levelRef() const { return m_host->menus().levels()[m_level]; }
    // A submenu is named by the row that opened it.
    QString title() const
    {
        if (m_level == 0)
            return levelRef().title;
        const MenuController::Level& above = m_host->menus().levels()[m_level - 1];
        const std::optional<int> row = above.openChild;
        // openChild is empty when no row holds the submenu open, and is checked against the
        // entries because those can change. The panel then has no name.
        return row && *row < int(above.entries.size()) ? above.entries[*row].row.title : QString();
    }
    const MenuEntry& entry() const { return levelRef().entries[m_row]; }

    // Goes null with the host, after which isValid() is false and the element answers with
    // nothing.
    QPointer<const MenuHost> m_host;
    int m_level;
    int m_row;
};

// The overlay holds the open levels of its window's menu.
class HostAccessible final : public QAccessibleWidget {
public:
    explicit HostAccessible(MenuHost* host)
        : QAccessibleWidget(host, QAccessible::Pane)
    {
    }
    MenuHost* host() const { return static_cast<MenuHost*>(widget()); }
    int childCount() const override { return host()->ownsMenu() ? int(host()->menus().levels().size()) : 0; }
    QAccessibleInterface* child(int index) const override
    {
        return index >= 0 && index < childCount() ? host()->accessibleElement(index, -1) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* other) const override
    {
        for (int i = 0; i < childCount(); ++i)
            if (child(i) == other)
                return i;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        // Deepest level first: a submenu is painted over its parent, so where they overlap it is
        // the one under the point.
        for (int i = childCount() - 1; i >= 0; --i)
            if (QAccessibleInterface* c = child(i); c && c->rect().contains(x, y))
                return c;
        return nullptr;
    }
};

QAccessibleInterface* hostFactory(const QString& className, QObject* object)
{
    // Qt asks by the meta-object's full class name, so renaming the class or its namespace means
    // changing this string. Null lets Qt try the next factory.
    if (className == QLatin1String("velto::MenuHost") && object && object->isWidgetType())
        return new HostAccessible(static_cast<MenuHost*>(object));
    return nullptr;
}

} // namespace

// Gives out one interface per level and row, made when first asked for; row -1 is the panel. Qt's
// registry owns it once registered, so only the id is kept here. The id is looked up each time,
// and an element that Qt has dropped meanwhile is made again.
QAccessibleInterface* MenuHost::accessibleElement(int level, int row) const
{
    const auto key = std::make_pair(level, row);
    if (const auto it = m_accessible.find(key); it != m_accessible.end())
        if (QAccessibleInterface* known = QAccessible::accessibleInterface(it->second))
            return known;
    const QAccessible::Id id = QAccessible::registerAccessibleInterface(new MenuElement(this, level, row));
    m_accessible[key] = id;
    return QAccessible::accessibleInterface(id);
}

// Deletes the elements through Qt's registry, which owns them. They stand for positions, so this
// must run before new levels are announced, or a reader would get old elements for new rows.
void MenuHost::forgetAccessible()
{
    for (const auto& [key, id] : m_accessible)
        QAccessible::deleteAccessibleInterface(id);
    m_accessible.clear();
}

MenuHost::MenuHost(QWidget* root, KitServices& kit)
    : QWidget(root ? root->window() : nullptr)
    , m_root(root)
    , m_kit(kit)
    , m_menus(kit.menus)
    , m_tips(kit.tips)
{
    // After the kit's, so that this overlay's interface is the one below.
    static const bool bridged = (Accessible::install(), QAccessible::installFactory(hostFactory), true);
    Q_UNUSED(bridged);
    // The overlay lies over the whole window, so without this it would take every click meant for
    // the widgets below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    // Level frames and tip origins are window coordinates, never mirrored.
    setLayoutDirection(Qt::LeftToRight);
    if (root) {
        // The overlay is a child of the window, not of root, and so has to watch root to learn
        // that it moves.
        root->installEventFilter(this);
        // Without its root the overlay has nothing left to serve.
        connect(root, &QObject::destroyed, this, [this] { delete this; });
    }
    cover();
    m_tipOpacity.onChange = [this] { update(); };
    connect(&m_menus, &MenuController::changed, this, &MenuHost::syncPanels);
    connect(&m_tips, &TipController::changed, this, &MenuHost::syncTip);
    connect(&Theme::notifier(), &ThemeNotifier::themeDidChange, this, qOverload<>(&QWidget::update));
    // A menu may already be open when the overlay is made, and its signal came before the
    // connections above.
    syncPanels();
}

MenuHost::~MenuHost()
{
    // The elements are not QObject children, so nothing else deletes them along with the host.
    forgetAccessible();
}

// Lays the overlay over root's present window and on top of its other children. Runs at
// construction and again when root gets a new parent.
void MenuHost::cover()
{
    QWidget* window = m_root ? m_root->window() : parentWidget();
    if (!window)
        return;
    if (parentWidget() != window) {
        // Otherwise events of the window left behind would still come through this filter.
        if (parentWidget())
            parentWidget()->removeEventFilter(this);
        setParent(window);
        // setParent() hides a widget, so it has to be shown again.
        show();
    }
    // Repeating this is harmless: Qt moves a filter that is already installed instead of adding it
    // twice.
    window->installEventFilter(this);
    setGeometry(window->rect());
    raise();
}

bool MenuHost::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_root && event->type() == QEvent::ParentChange)
        cover();
    else if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    else if (watched == parentWidget() && event->type() == QEvent::ChildAdded)
        raise();
    return QWidget::eventFilter(watched, event);
}

void MenuHost::drop()
{
    // Finished panels wait here until the next syncPanels(); until then panels() skips them.
    std::erase_if(m_panels, [](const std::unique_ptr<Panel>& panel) { return panel->gone(); });
}

// Brings the drawn panels in line with the controller's levels, matched by id: missing levels
// start to fade, known ones are refreshed and new ones enter.
void MenuHost::syncPanels()
{
    drop();
    // An overlay in a window other than the menu's sees no levels at all, and lets any panels it
    // still has fade out.
    const bool mine = m_menus.window() && m_menus.window() == window();
    const std::vector<MenuController::Level> none;
    const auto& levels = mine ? m_menus.levels() : none;
    // Accessible elements stand for a level's entries by position: new levels
    // make them stale.
    std::vector<QUuid> ids;
    for (const MenuController::Level& level : levels)
        ids.push_back(level.id);
    // The order matters: old elements go first, then the new ids are stored, because
    // announceLevels() reads them and makes new elements.
    if (ids != m_accessibleLevels) {
        forgetAccessible();
        m_accessibleLevels = std::move(ids);
        announceLevels();
    }
    announceHighlight(levels);
    const bool closing = m_menus.closing();
    for (auto& panel : m_panels) {
        const auto it = std::find_if(levels.begin(), levels.end(),
            [&](const MenuController::Level& l) { return l.id == panel->level.id; });
        if (it == levels.end()) {
            // Started once only, or each later sync would begin the fade again. The panel keeps
            // its last copy of the level to paint.
            if (!panel->leaving) {
                panel->leaving = true;
                panel->fade.animateTo(0, vanish);
            }
            continue;
        }
        // The id stays the same while the highlight or the entries change, so the copy is renewed
        // each time.
        panel->level = *it;
        // During closing the levels are still listed: their panels fade but are not marked as
        // leaving, so drop() keeps them until the levels are gone.
        if (closing)
            panel->fade.animateTo(0, vanish);
    }
    for (const MenuController::Level& level : levels) {
        const bool known = std::any_of(m_panels.begin(), m_panels.end(),
            [&](const std::unique_ptr<Panel>& p) { return p->level.id == level.id; });
        if (known)
            continue;
        auto panel = std::make_unique<Panel>(this);
        panel->level = level;
        panel->shown.onChange = [this] { update(); };
        panel->fade.onChange = [this] { update(); };
        panel->shown.animateTo(1, closing ? vanish : appear);
        // A level first met during closing is recorded, so that later syncs know it, but stays
        // invisible: opacity() is shown times 0.
        if (closing)
            panel->fade.jumpTo(0);
        m_panels.push_back(std::move(panel));
    }
    // An open menu suppresses the tip, so a change of menu can hide it or bring it back.
    syncTip();
    update();
}

void MenuHost::announceLevels()
{
    // Elements are made on request, so with no reader listening none are made here.
    if (!Accessible::listening(this))
        return;
    QAccessibleEvent reorder(this, QAccessible::ObjectReorder);
    Accessible::tell(this, reorder);
    if (!m_accessibleLevels.empty()) {
        const int newest = int(m_accessibleLevels.size()) - 1;
        // The first level starts a menu; a deeper one is announced as something that has appeared.
        QAccessibleEvent start(accessibleElement(newest, -1),
            m_accessibleLevels.size() == 1 ? QAccessible::PopupMenuStart : QAccessible::ObjectShow);
        Accessible::tell(this, start);
        // The desktop's bridge passes over the menu's start: the menu taking
        // the focus is what a reader hears as it opens.
        const std::vector<MenuController::Level>& levels = m_menus.levels();
        // With a row already lit, announceHighlight() reports that row as the focus instead, and a
        // reader does not hear two.
        if (newest < int(levels.size()) && !levels[newest].highlighted && !m_menus.closing()) {
            QAccessibleEvent focus(accessibleElement(newest, -1), QAccessible::Focus);
            Accessible::tell(this, focus);
        }
    }
}

// The highlighted row of the deepest level that has one is where the keys
// are: assistive technologies hear it as the focus.
void MenuHost::announceHighlight(const std::vector<MenuController::Level>& levels)
{
    std::optional<std::pair<QUuid, int>> lit;
    int litLevel = -1;
    // From the deepest level up: if level 0 has row 3 lit and its submenu has none, the result is
    // row 3 of level 0.
    for (int i = int(levels.size()) - 1; i >= 0 && !lit; --i) {
        if (levels[i].highlighted) {
            lit = std::make_pair(levels[i].id, *levels[i].highlighted);
            litLevel = i;
        }
    }
    // Level id and row are compared together, so row 0 of a submenu counts as a change from row 0
    // of its parent.
    if (lit == m_lit)
        return;
    // Stored before the checks below: a change that goes untold is not repeated later, and a
    // cleared highlight lets the same row be told again.
    m_lit = lit;
    if (!lit || m_menus.closing() || !Accessible::listening(this))
        return;
    QAccessibleEvent focus(accessibleElement(litLevel, lit->second), QAccessible::Focus);
    Accessible::tell(this, focus);
}

void MenuHost::syncTip()
{
    const std::optional<TipController::Tip>& current = m_tips.current();
    // A menu that is already closing no longer holds the tip back.
    const bool menuUp = !m_menus.levels().empty() && !m_menus.closing();
    const bool show = current && current->window == window() && !menuUp;
    if (show) {
        // The copy outlives the controller's tip, so there is something left to paint during the
        // fade. A tip appears at full strength at once and fades only as it goes.
        m_tip = current;
        m_tipOpacity.jumpTo(1);
    } else if (m_tip) {
        m_tipOpacity.animateTo(0, Motion::Curve::easeOut(TipController::fadeOut));
    }
    update();
}

std::vector<MenuHost::PanelShown> MenuHost::panels() const
{
    std::vector<PanelShown> shown;
    const bool reduce = Motion::reduceMotion(this);
    for (const auto& panel : m_panels) {
        if (panel->gone())
            continue;
        // With reduced motion the panel keeps its full size and only its opacity changes.
        const qreal scale = reduce ? 1 : Panels::entranceScale(fromScale, panel->shown.value());
        shown.push_back({panel->level, panel->opacity(), scale});
    }
    return shown;
}

void MenuHost::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = Format::isRTL();
    for (const PanelShown& panel : panels()) {
        if (panel.opacity <= 0)
            continue;
        const QRectF frame = panel.level.frame;
        // The anchor is a fraction of the frame: (1, 0) on a frame at left 100, 200 wide, gives x
        // = 300, its top right corner.
        const QPointF anchor(frame.left() + panel.level.anchor.x() * frame.width(),
            frame.top() + panel.level.anchor.y() * frame.height());
        p.save();
        p.setOpacity(panel.opacity);
        // Moving the anchor to the origin, scaling, then moving back keeps that point still, so
        // the panel grows out of it.
        p.translate(anchor);
        p.scale(panel.scale, panel.scale);
        p.translate(-anchor);
        paintPanel(p, panel.level, rtl);
        p.restore();
    }
    // Painted last, so the tip lies above any panel still fading.
    if (m_tip && m_tipOpacity.value() > 0) {
        p.save();
        p.setOpacity(m_tipOpacity.value());
        paintTip(p, *m_tip, rtl);
        p.restore();
    }
}

void MenuHost::paintPanel(QPainter& p, const MenuController::Level& level, bool rtl)
{
    const QRectF frame = level.frame;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The shadows go first, as the card covers the part that falls beneath it.
    Paint::shadow(p, frame, panelRadius, panelNear);
    Paint::shadow(p, frame, panelRadius, panelFar);
    p.fillPath(Paint::continuousRect(frame, panelRadius), Theme::card());
    Paint::innerBorder(p, frame, panelRadius, Paint::faded(Theme::ink(), 0.1));
    for (int i = 0; i < int(level.entries.size()); ++i) {
        const QRectF r = level.rowRect(i);
        const MenuEntry& entry = level.entries[i];
        if (entry.isRow()) {
            // An empty highlighted equals no index, so then no row is lit.
            paintRow(p, r, entry.row, level.highlighted == i, rtl);
            continue;
        }
        const qreal y = r.top() + (r.height() - 1) / 2;
        p.fillRect(QRectF(r.left() + separatorInset, y, r.width() - 2 * separatorInset, 1),
            Paint::faded(Theme::ink(), 0.1));
    }
    p.restore();
}

// A row shows one accessory at most. A checked row with a shortcut shows only the shortcut, and a
// checked row with a submenu has no chevron.
MenuHost::Accessory MenuHost::accessory(const MenuRow& row)
{
    if (!row.shortcut.isEmpty())
        return Accessory::shortcut;
    if (row.checked)
        return Accessory::check;
    return row.children.empty() ? Accessory::none : Accessory::chevron;
}

void MenuHost::paintRow(QPainter& p, const QRectF& rect, const MenuRow& row, bool highlighted, bool rtl)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Multiplied so that a disabled row fades with its panel: at a panel opacity of 0.5 it is
    // drawn at 0.2.
    p.setOpacity(p.opacity() * (row.enabled ? 1 : 0.4));
    if (highlighted)
        p.fillPath(Paint::continuousRect(rect, rowRadius), Paint::faded(Theme::ink(), 0.07));
    // Colours both icon and title; plain red stands in if the theme has no such colour.
    const QColor tone = row.destructive ? Theme::textColor(u"red").value_or(QColor(Qt::red)) : Theme::ink();
    const bool dark = Theme::isDark();
    QRectF content = rect.adjusted(rowInset, 0, -rowInset, 0);

    // The slot is kept free even without an icon, so that the titles of a level line up.
    const QRectF icon = Paint::atEnd(content, iconSlot, false, rtl);
    if (!row.icon.isEmpty())
        DuoIcon::paint(p, icon.center(), 14, row.icon, tone, dark);

    // The accessory: a shortcut, else a check mark, else a submenu chevron.
    qreal accessoryWidth = 0;
    const Accessory kind = accessory(row);
    if (kind == Accessory::shortcut) {
        p.setFont(MenuMetrics::shortcutFont());
        p.setPen(Theme::inkTertiary());
        accessoryWidth
            = std::ceil(QFontMetricsF(MenuMetrics::shortcutFont()).horizontalAdvance(row.shortcut));
        const QRectF box = Paint::atEnd(content, accessoryWidth, true, rtl);
        p.drawText(box, Qt::AlignVCenter | Paint::trailingEdge(rtl), row.shortcut);
    } else if (kind != Accessory::none) {
        const bool check = kind == Accessory::check;
        const qreal size = check ? 11.5 : 10.5;
        accessoryWidth = Icons::boxFor(size);
        const QRectF slot = Paint::atEnd(content, accessoryWidth, true, rtl);
        const QRectF box(slot.left(), slot.center().y() - accessoryWidth / 2, accessoryWidth, accessoryWidth);
        if (check)
            Icons::paint(p, box, u"checkmark", Theme::ink(), QFont::DemiBold);
        else
            Icons::paint(p, box, rtl ? u"chevron.backward" : u"chevron.forward", Theme::inkTertiary(),
                QFont::DemiBold);
    }

    // The level is sized to fit every title, so the title is never cut.
    const qreal start = iconSlot + rowSpacing;
    // Left to right, a row from 0 to 220 has its content from 10 to 210 and its title from 40. The
    // box is not shortened for the accessory, so the level's width must leave room for both.
    const QRectF title = rtl ? content.adjusted(0, 0, -start, 0) : content.adjusted(start, 0, 0, 0);
    p.setFont(MenuMetrics::font());
    p.setPen(tone);
    p.drawText(title, Qt::AlignVCenter | Paint::leadingEdge(rtl) | Qt::TextSingleLine, row.title);
    p.restore();
}

void MenuHost::paintTip(QPainter& p, const TipController::Tip& tip, bool rtl)
{
    const QRectF pill(tip.origin, tip.size);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    Paint::shadow(p, pill, tipRadius, tipShadow);
    // The tip swaps the theme's colours: an ink pill with paper text.
    p.fillPath(Paint::continuousRect(pill, tipRadius), Theme::ink());
    const QFont& font = TipController::font();
    const QFontMetricsF metrics(font);
    p.setFont(font);
    const qreal textWidth = std::ceil(metrics.horizontalAdvance(tip.label));
    const qreal shortcutWidth = tip.shortcut ? std::ceil(metrics.horizontalAdvance(*tip.shortcut)) : 0;
    const qreal rowWidth = textWidth + (tip.shortcut ? TipController::spacing + shortcutWidth : 0);
    // Label and shortcut are centred as one group: 80 wide in a pill of 100, they start 10 in.
    qreal x = pill.left() + (pill.width() - rowWidth) / 2;
    const QRectF line(0, pill.top(), 0, pill.height());
    const QColor paper = Theme::paper();
    // Each call moves x on past what it drew, so the order of the calls below is the order from
    // left to right.
    const auto draw = [&](const QString& text, qreal width, qreal opacity) {
        p.setPen(Paint::faded(paper, opacity));
        p.drawText(QRectF(x, line.top(), width, line.height()), Qt::AlignCenter | Qt::TextSingleLine, text);
        x += width + TipController::spacing;
    };
    // Right to left the shortcut stands before the label.
    if (tip.shortcut && rtl)
        draw(*tip.shortcut, shortcutWidth, 0.6);
    draw(tip.label, textWidth, 1);
    if (tip.shortcut && !rtl)
        draw(*tip.shortcut, shortcutWidth, 0.6);
    p.restore();
}

// The press handler captures this before m_entries is built, so it may run only once construction
// is done.
MenuButton::MenuButton(std::function<std::vector<MenuEntry>()> entries, qreal diameter, IconShape shape,
    Tint resting, IconGlyph label, QWidget* parent)
    : IconButton(
        IconChip {diameter, shape, std::move(resting)}, [this] { open(); }, std::move(label), parent)
    , m_entries(std::move(entries))
{
}

void MenuButton::open()
{
    const AnchorBox::Place place = AnchorBox {this}.rect();
    KitServices* kit = KitServices::of(this);
    // A press does nothing if the button is in no window, has no function to build entries, or
    // finds no kit.
    if (!place.window || !m_entries || !kit)
        return;
    // The entries are asked for at each opening, so the rows show the state of that moment.
    kit->menus.present(m_entries(), place.rect, place.window);
}

} // namespace velto
