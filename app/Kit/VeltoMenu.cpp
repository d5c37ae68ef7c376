/*
 * Runs a popup menu with nested submenus as a stack of levels inside one window, keeping geometry,
 * highlight and hover state but drawing nothing; its signals tell others when that state has
 * changed. Each present call goes through begin, which resets the previous menu, and then appends
 * the first level. From then on an application event filter supplies clicks and keys, while a
 * repeating timer polls the pointer for highlights and submenus. Closing stops the timer at once
 * but keeps the levels for the length of the fade, with input ignored meanwhile. Frames are in
 * window coordinates.
 */
#include "app/Kit/VeltoMenu.h"

#include "app/Kit/Motion.h"
#include "app/Kit/Paint.h"
#include "app/Model/Format.h"

#include <QApplication>
#include <QCursor>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace velto {

namespace MenuMetrics {
const QFont& font()
{
    static const QFont f = Paint::systemFont(13.5);
    return f;
}
const QFont& shortcutFont()
{
    static const QFont f = Paint::systemFont(12);
    return f;
}
} // namespace MenuMetrics

using namespace MenuMetrics;

namespace {
qreal entryHeight(const MenuEntry& entry)
{
    return entry.isRow() ? rowHeight : separatorHeight;
}

qreal fontMeasure(const QString& text, bool shortcut)
{
    return QFontMetricsF(shortcut ? shortcutFont() : font()).horizontalAdvance(text);
}
} // namespace

// The offsets already include the top padding, so only the frame's origin is added. The index must
// name an existing entry.
QRectF MenuController::Level::rowRect(int index) const
{
    return {frame.left() + padding, frame.top() + rowOffsets[index], frame.width() - 2 * padding,
        entryHeight(entries[index])};
}

MenuController::MenuController(Scheduler& scheduler, QObject* parent)
    : QObject(parent)
    , m_scheduler(scheduler)
{
}

MenuController::~MenuController()
{
    teardown();
    m_closeTask.cancel();
}

QSizeF MenuController::size(const std::vector<MenuEntry>& entries)
{
    return size(entries, fontMeasure);
}

QSizeF MenuController::size(const std::vector<MenuEntry>& entries, const Measure& measure)
{
    qreal height = 2 * padding;
    qreal widest = 0;
    for (const MenuEntry& entry : entries) {
        height += entryHeight(entry);
        if (!entry.isRow())
            continue;
        const MenuRow& row = entry.row;
        // A title measuring 100.2 takes 101 + 76 = 177. A shortcut measuring 20 adds 20 * 1.12 + 8
        // = 30.4, for 207.4 in all. Without a shortcut, a checked row or one with children adds 14
        // instead; the two additions never combine.
        qreal width = std::ceil(measure(row.title, false)) + 76;
        if (!row.shortcut.isEmpty())
            width += std::ceil(measure(row.shortcut, true)) * 1.12 + 8;
        else if (row.checked || !row.children.empty())
            width += 14;
        widest = std::max(widest, width);
    }
    return {std::max<qreal>(widest, 172) + 2 * padding, height};
}

std::vector<qreal> MenuController::rowOffsets(const std::vector<MenuEntry>& entries)
{
    std::vector<qreal> offsets;
    // Starts at the top padding and adds the same heights as size does, so the last entry ends one
    // padding above the frame's bottom.
    qreal y = padding;
    for (const MenuEntry& entry : entries) {
        offsets.push_back(y);
        y += entryHeight(entry);
    }
    return offsets;
}

QSizeF MenuController::measure(const std::vector<MenuEntry>& entries) const
{
    return m_measure ? size(entries, m_measure) : size(entries);
}

bool MenuController::rtl() const
{
    return m_rtl.value_or(Format::isRTL());
}

QPointF MenuController::clamp(QPointF origin, QSizeF size) const
{
    // The left and top margins win: a menu larger than the window starts at the margin and runs
    // off the far side.
    const qreal x = std::max(std::min(origin.x(), m_container.width() - margin - size.width()), margin);
    const qreal y = std::max(std::min(origin.y(), m_container.height() - margin - size.height()), margin);
    return {x, y};
}

void MenuController::appendLevel(std::vector<MenuEntry> entries, QRectF frame, QPointF anchor)
{
    Level level;
    // Taken before the entries are moved away, which would leave nothing to measure.
    level.rowOffsets = rowOffsets(entries);
    level.entries = std::move(entries);
    level.frame = frame;
    level.anchor = anchor;
    m_levels.push_back(std::move(level));
}

void MenuController::begin(QWidget* window)
{
    // A fade still pending from the last menu would otherwise clear the new levels when it fires.
    m_closeTask.cancel();
    m_closeTask = {};
    teardown();
    m_levels.clear();
    m_closing = false;
    m_window = window ? window->window() : nullptr;
    // The size is fixed for the life of the menu; a window resize closes the menu instead of
    // laying it out again. Without a window it is QSizeF(), and clamp then falls back to the
    // margin.
    m_container = m_window ? QSizeF(m_window->size()) : QSizeF();
    m_hoverTarget.reset();
    m_lastPointer = {-1, -1};
    install();
    // The levels are still empty here; the present functions append the first one and then emit
    // changed.
    Q_EMIT opened();
}

QWidget* MenuController::window() const
{
    return m_window;
}

void MenuController::install()
{
    // The filter stays for the life of the controller and passes everything
    // on while no menu is open: adding and removing application filters while
    // Qt walks them could hand one event to a filter twice.
    if (!m_filtering && qApp) {
        qApp->installEventFilter(this);
        m_filtering = true;
    }
    m_timer = m_scheduler.every(hoverInterval, this, [this] { tick(); });
    m_appState
        = connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
              if (state != Qt::ApplicationActive)
                  close();
          });
}

// Undoes install except for the event filter, and leaves the levels to the caller. It also runs
// when no menu was open, from begin and the destructor.
void MenuController::teardown()
{
    m_timer.cancel();
    m_timer = {};
    disconnect(m_appState);
    setPointing(false);
}

void MenuController::setPointing(bool pointing)
{
    // Override cursors form a stack shared by the whole application, so each push must be matched
    // by exactly one pop; the flag sees to that.
    if (m_pointing == pointing)
        return;
    m_pointing = pointing;
    if (pointing)
        QApplication::setOverrideCursor(Qt::PointingHandCursor);
    else
        QApplication::restoreOverrideCursor();
}

bool MenuController::eventFilter(QObject* watched, QEvent* event)
{
    return handle(watched, event) || QObject::eventFilter(watched, event);
}

std::optional<QPointF> MenuController::pointer(QObject* receiver, QPointF position) const
{
    if (!m_window || !receiver->isWidgetType())
        return std::nullopt;
    auto* widget = static_cast<QWidget*>(receiver);
    // A position in another window counts as outside the menu.
    if (widget->window() != m_window)
        return std::nullopt;
    return widget->mapTo(m_window, position);
}

bool MenuController::handle(QObject* watched, QEvent* event)
{
    if (m_levels.empty() || m_closing)
        return false;
    const QEvent::Type type = event->type();
    if (watched == m_window) {
        if (type == QEvent::Resize || type == QEvent::Close || type == QEvent::Hide
            || type == QEvent::WindowDeactivate) {
            close();
            return false;
        }
    }
    // Qt hands input first to the platform window, then to the widget; the
    // widget's copy is the one that carries a position in the view tree.
    if (!watched->isWidgetType())
        return false;
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const std::optional<QPointF> p = pointer(watched, mouse->position());
        const bool inside = p && hit(*p);
        if (mouse->button() == Qt::RightButton) {
            if (inside)
                return true;
            // The right click may open a context menu where it landed.
            close();
            return false;
        }
        // The press is swallowed even outside, so dismissing the menu does not also click what
        // lies beneath.
        if (!inside)
            close();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            const std::optional<QPointF> p = pointer(watched, mouse->position());
            // Rows act on release, so the button may be pressed over one row and let go over
            // another. A release over padding or a separator is swallowed and does nothing.
            if (const std::optional<Hit> h = p ? hit(*p) : std::nullopt; h && h->row)
                activate(h->level, *h->row);
            return true;
        }
        return mouse->button() == Qt::RightButton;
    }
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        // The override event already closes the menu, so the key press that follows finds it
        // closing and passes through.
        if (keyEvent->modifiers() & Qt::ControlModifier) {
            // Key combinations reach the application's commands.
            close();
            return false;
        }
        if (type == QEvent::ShortcutOverride) {
            // Claimed so that no shortcut fires; the key press follows.
            event->accept();
            return true;
        }
        key(keyEvent->key(), keyEvent->text());
        return true;
    }
    case QEvent::Wheel:
        close();
        return false;
    default:
        return false;
    }
}

void MenuController::present(std::vector<MenuEntry> entries, const QRectF& anchor, QWidget* window)
{
    begin(window);
    const QSizeF s = measure(entries);
    const qreal x = rtl() ? anchor.right() - s.width() : anchor.left();
    qreal y = anchor.bottom() + 6;
    qreal anchorY = 0;
    // In a window 600 tall, with the anchor from 500 to 530 and a menu 200 tall, 536 + 200 does
    // not fit, so the menu moves to 500 - 6 - 200 = 294. An anchorY of 1 marks the bottom edge as
    // the one next to the anchor.
    if (y + s.height() > m_container.height() - margin) {
        y = anchor.top() - 6 - s.height();
        anchorY = 1;
    }
    appendLevel(std::move(entries), QRectF(clamp({x, y}, s), s), {rtl() ? 1.0 : 0.0, anchorY});
    Q_EMIT changed();
}

void MenuController::presentAbove(std::vector<MenuEntry> entries, const QRectF& anchor, QWidget* window)
{
    begin(window);
    const QSizeF s = measure(entries);
    const qreal x = rtl() ? anchor.right() - s.width() : anchor.left();
    qreal y = anchor.top() - 6 - s.height();
    qreal anchorY = 1;
    // If neither side has room, clamp has the last word and the menu may cover its anchor.
    if (y < margin) {
        y = anchor.bottom() + 6;
        anchorY = 0;
    }
    appendLevel(std::move(entries), QRectF(clamp({x, y}, s), s), {rtl() ? 1.0 : 0.0, anchorY});
    Q_EMIT changed();
}

void MenuController::present(
    std::vector<MenuEntry> entries, const QPointF& p, QWidget* window, const QString& title)
{
    begin(window);
    const QSizeF s = measure(entries);
    qreal x = rtl() ? p.x() - s.width() : p.x();
    const bool pastRight = m_container.width() - margin < x + s.width();
    if (pastRight)
        x = p.x() - s.width();
    qreal anchorX = pastRight || rtl() ? 1 : 0;
    // Too little room on the left sends the menu back to the right of the point, and clamp then
    // shifts it as far as needed.
    if (x < margin) {
        x = p.x();
        anchorX = 0;
    }
    qreal y = p.y();
    qreal anchorY = 0;
    if (m_container.height() - margin < p.y() + s.height()) {
        y = p.y() - s.height();
        anchorY = 1;
    }
    appendLevel(std::move(entries), QRectF(clamp({x, y}, s), s), {anchorX, anchorY});
    m_levels.back().title = title;
    Q_EMIT changed();
}

void MenuController::openChild(int i, int r, bool selectFirst)
{
    if (i < 0 || i >= int(m_levels.size()) || r < 0 || r >= int(m_levels[i].entries.size()))
        return;
    const MenuEntry& entry = m_levels[i].entries[r];
    if (!entry.isRow() || entry.row.children.empty())
        return;
    // Drops any deeper levels. The entry and its level survive, since shrinking a vector leaves
    // the remaining elements in place.
    m_levels.resize(i + 1);
    Level& parentLevel = m_levels[i];
    const QRectF rowRect = parentLevel.rowRect(r);
    std::vector<MenuEntry> children = parentLevel.entries[r].row.children;
    const QSizeF s = measure(children);
    const QRectF parent = parentLevel.frame;
    qreal x, anchorX;
    if (!rtl()) {
        // The submenu overlaps its parent by 4, so the pointer crosses no gap; when this side
        // lacks room it opens on the other with the same overlap.
        x = parent.right() - 4;
        anchorX = 0;
        if (x + s.width() > m_container.width() - margin) {
            x = parent.left() + 4 - s.width();
            anchorX = 1;
        }
    } else {
        x = parent.left() + 4 - s.width();
        anchorX = 1;
        if (x < margin) {
            x = parent.right() - 4;
            anchorX = 0;
        }
    }
    // The parent is updated before appendLevel, whose push_back may reallocate the levels and
    // invalidate this reference.
    parentLevel.openChild = r;
    parentLevel.highlighted = r;
    // Raised by the padding so that the first child row lines up with the parent row, unless clamp
    // shifts it.
    appendLevel(std::move(children), QRectF(clamp({x, rowRect.top() - padding}, s), s), {anchorX, 0});
    m_apex = rowRect.center();
    if (selectFirst) {
        const std::vector<int> rows = enabledRows(int(m_levels.size()) - 1);
        m_levels.back().highlighted = rows.empty() ? std::nullopt : std::optional<int>(rows.front());
    }
    Q_EMIT changed();
}

std::optional<MenuController::Hit> MenuController::hit(const QPointF& p) const
{
    // Minimum edges belong to a rectangle, maximum edges do not.
    const auto contains = [](const QRectF& r, const QPointF& p) {
        return p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom();
    };
    // Deepest level first, because a submenu covers a strip of its parent.
    for (int l = int(m_levels.size()) - 1; l >= 0; --l) {
        const Level& level = m_levels[l];
        if (!contains(level.frame, p))
            continue;
        for (int r = 0; r < int(level.entries.size()); ++r)
            if (level.entries[r].isRow() && contains(level.rowRect(r), p))
                return Hit {l, r};
        return Hit {l, std::nullopt};
    }
    return std::nullopt;
}

// Tells whether the pointer is on its way to the open submenu. The triangle runs from the apex to
// the submenu's nearer vertical edge, lengthened by the slop at both ends. A point is inside or on
// an edge when the three cross products do not differ in sign. With the apex at (100, 50) and a
// submenu whose left edge at x 200 spans y 40 to 160, slop aside, the triangle at x 150 covers y
// 45 to 105.
bool MenuController::inSafeTriangle(const QPointF& p) const
{
    if (m_levels.size() < 2)
        return false;
    const QRectF s = m_levels.back().frame;
    const qreal edge = s.left() > m_apex.x() ? s.left() : s.right();
    const QPointF a = m_apex, b(edge, s.top() - safeSlop), c(edge, s.bottom() + safeSlop);
    const auto cross = [](QPointF u, QPointF v) { return u.x() * v.y() - v.x() * u.y(); };
    const qreal d1 = cross(p - b, a - b), d2 = cross(p - c, b - c), d3 = cross(p - a, c - a);
    const bool negative = d1 < 0 || d2 < 0 || d3 < 0;
    const bool positive = d1 > 0 || d2 > 0 || d3 > 0;
    return !(negative && positive);
}

void MenuController::tick()
{
    if (m_levels.empty() || m_closing)
        return;
    std::optional<QPointF> pointer;
    if (m_pointer)
        pointer = m_pointer();
    else if (m_window)
        pointer = QPointF(m_window->mapFromGlobal(QCursor::pos()));
    if (!pointer) {
        setPointing(false);
        return;
    }
    const QPointF p = *pointer;
    const QPointF previous = m_lastPointer;
    m_lastPointer = p;
    const std::optional<Hit> h = hit(p);
    const int top = int(m_levels.size()) - 1;
    // While the pointer moves along the row that opened the submenu, the apex follows it, so the
    // triangle starts where the pointer left that row.
    if (h && h->level < top && h->row == m_levels[h->level].openChild)
        m_apex = p;
    setPointing(h && h->row && m_levels[h->level].entries[*h->row].isEnabledRow());
    // A resting pointer only lets the hover delay run on, and so does not take the highlight back
    // from the keyboard.
    if (p == previous) {
        applyPending();
        return;
    }
    if (!h || !h->row) {
        Level& topLevel = m_levels.back();
        if (!h && !topLevel.openChild && topLevel.highlighted) {
            topLevel.highlighted.reset();
            Q_EMIT changed();
        }
        m_hoverTarget.reset();
        return;
    }
    const int l = h->level, r = *h->row;
    Level& level = m_levels[l];
    if (!level.entries[r].isRow())
        return;
    if (l != top) {
        if (level.openChild == r) {
            m_hoverTarget.reset();
            return;
        }
        // Crossing other rows on the way to the submenu changes neither the highlight nor the open
        // level.
        if (inSafeTriangle(p))
            return;
    }
    const std::optional<int> highlight = level.entries[r].row.enabled ? std::optional<int>(r) : std::nullopt;
    if (level.highlighted != highlight) {
        level.highlighted = highlight;
        Q_EMIT changed();
    }
    // The delay restarts only on a change of row, not with each movement inside one.
    if (!m_hoverTarget || m_hoverTarget->level != l || m_hoverTarget->row != r)
        m_hoverTarget = HoverTarget {l, r, m_scheduler.now()};
    applyPending();
}

void MenuController::applyPending()
{
    if (!m_hoverTarget || m_hoverTarget->level >= int(m_levels.size()))
        return;
    if (m_scheduler.now() - m_hoverTarget->since < hoverDelay)
        return;
    const HoverTarget target = *m_hoverTarget;
    m_hoverTarget.reset();
    const MenuEntry& entry = m_levels[target.level].entries[target.row];
    if (!entry.isRow() || m_levels[target.level].openChild == target.row)
        return;
    // Judged before the levels are trimmed, so that a row that closes nothing emits nothing.
    const bool changes = int(m_levels.size()) > target.level + 1 || m_levels[target.level].openChild;
    m_levels.resize(target.level + 1);
    m_levels[target.level].openChild.reset();
    if (!entry.row.children.empty() && entry.row.enabled)
        openChild(target.level, target.row, false);
    else if (changes)
        Q_EMIT changed();
}

std::vector<int> MenuController::enabledRows(int level) const
{
    std::vector<int> rows;
    const auto& entries = m_levels[level].entries;
    for (int i = 0; i < int(entries.size()); ++i)
        if (entries[i].isEnabledRow())
            rows.push_back(i);
    return rows;
}

void MenuController::select(std::optional<int> row)
{
    m_levels.back().highlighted = row;
    // Drops a pending hover, which could otherwise open or close a submenu after the key press.
    m_hoverTarget.reset();
    Q_EMIT changed();
}

void MenuController::key(int qtKey, const QString& text)
{
    if (m_levels.empty() || m_closing)
        return;
    const int top = int(m_levels.size()) - 1;
    const std::vector<int> rows = enabledRows(top);
    const std::optional<int> highlighted = m_levels[top].highlighted;
    // Turns the highlighted entry index into its place among the enabled rows. With enabled rows
    // 0, 2 and 5 and row 5 highlighted, the place is 2, so Down gives (2 + 1) % 3 = 0 and wraps to
    // row 0; Up from row 0 gives (0 - 1 + 3) % 3 = 2, which is row 5.
    const auto position = [&]() -> std::optional<int> {
        if (!highlighted)
            return std::nullopt;
        const auto it = std::find(rows.begin(), rows.end(), *highlighted);
        return it == rows.end() ? std::nullopt : std::optional<int>(int(it - rows.begin()));
    };
    const int forward = rtl() ? Qt::Key_Left : Qt::Key_Right;
    const int back = rtl() ? Qt::Key_Right : Qt::Key_Left;
    const int n = int(rows.size());
    switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (highlighted)
            activate(top, *highlighted);
        return;
    case Qt::Key_Escape:
        popLevel();
        return;
    case Qt::Key_Home:
        select(rows.empty() ? std::nullopt : std::optional<int>(rows.front()));
        return;
    case Qt::Key_End:
        select(rows.empty() ? std::nullopt : std::optional<int>(rows.back()));
        return;
    case Qt::Key_Down:
        if (n)
            select(position() ? rows[(*position() + 1) % n] : rows.front());
        return;
    case Qt::Key_Up:
        if (n)
            select(position() ? rows[(*position() - 1 + n) % n] : rows.back());
        return;
    default:
        break;
    }
    if (qtKey == forward) {
        if (highlighted && !m_levels[top].entries[*highlighted].row.children.empty())
            openChild(top, *highlighted, true);
        return;
    }
    if (qtKey == back) {
        // Unlike Escape, the back arrow does not close the first level.
        if (m_levels.size() > 1)
            popLevel();
        return;
    }
    typeAhead(text, rows, top);
}

void MenuController::typeAhead(const QString& text, const std::vector<int>& rows, int level)
{
    if (text.isEmpty())
        return;
    for (const char32_t c : text.toUcs4()) {
        // Keys such as Tab or Backspace can carry control characters as text; returning here keeps
        // them out of the typed prefix.
        const auto category = QChar::category(c);
        if (category == QChar::Other_Control || category == QChar::Other_Format)
            return;
    }
    const double now = m_scheduler.now();
    // Letters typed in quick succession build a prefix: "s" then "a" looks for "sa". After a
    // longer pause the search starts over. A prefix with no match leaves the highlight where it
    // was.
    if (now - m_typedAt > typeAheadReset)
        m_typed.clear();
    m_typedAt = now;
    m_typed += text.toLower();
    for (const int r : rows) {
        if (m_levels[level].entries[r].row.title.toLower().startsWith(m_typed)) {
            m_levels[level].highlighted = r;
            Q_EMIT changed();
            return;
        }
    }
}

void MenuController::activate(int l, int r)
{
    if (l < 0 || l >= int(m_levels.size()) || r < 0 || r >= int(m_levels[l].entries.size()))
        return;
    const MenuEntry& entry = m_levels[l].entries[r];
    if (!entry.isEnabledRow())
        return;
    if (!entry.row.children.empty()) {
        openChild(l, r, false);
        return;
    }
    // The action may present another menu, which replaces these levels.
    const std::function<void()> action = entry.row.action;
    // Closing has to come first: after the action, it would close a menu that the action had just
    // presented.
    close();
    if (action)
        action();
}

// Emits changed twice, once as the fade starts and once when the levels are gone. A second call
// during the fade does nothing.
void MenuController::close()
{
    if (m_levels.empty() || m_closing)
        return;
    teardown();
    m_closing = true;
    m_closeTask = m_scheduler.after(fadeDuration, this, [this] {
        m_levels.clear();
        m_closing = false;
        m_closeTask = {};
        Q_EMIT changed();
    });
    Q_EMIT changed();
}

void MenuController::popLevel()
{
    if (m_levels.size() < 2) {
        close();
        return;
    }
    m_levels.pop_back();
    // The parent keeps its highlight, so the keyboard carries on from the row that led to the
    // submenu.
    m_levels.back().openChild.reset();
    m_hoverTarget.reset();
    Q_EMIT changed();
}

} // namespace velto
