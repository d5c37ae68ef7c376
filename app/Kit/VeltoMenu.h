#pragma once

#include <QFont>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

#include "platform/Scheduler.h"

class QEvent;
class QWidget;

namespace velto {

namespace MenuMetrics {
const QFont& font();
const QFont& shortcutFont();
inline constexpr qreal rowHeight = 32;
inline constexpr qreal separatorHeight = 9;
inline constexpr qreal padding = 6;
inline constexpr qreal margin = 8;
} // namespace MenuMetrics

struct MenuEntry;

struct MenuRow {
    QString title;
    QString icon;
    QString shortcut;
    bool checked = false;
    bool destructive = false;
    bool enabled = true;
    std::vector<MenuEntry> children;
    std::function<void()> action = [] {};
};

struct MenuEntry {
    enum class Kind { row, separator };

    QUuid id = QUuid::createUuid();
    Kind kind = Kind::separator;
    MenuRow row;

    static MenuEntry makeRow(MenuRow row) { return {QUuid::createUuid(), Kind::row, std::move(row)}; }
    static MenuEntry separator() { return {}; }
    bool isRow() const { return kind == Kind::row; }
    bool isEnabledRow() const { return isRow() && row.enabled; }
};

// The in-window menu of the application's windows: its levels (root first), placement,
// hover tracking, keyboard and the closing fade.
class MenuController : public QObject {
    Q_OBJECT
public:
    struct Level {
        QUuid id = QUuid::createUuid();
        std::vector<MenuEntry> entries;
        QRectF frame;
        QPointF anchor; // unit point the panel grows from
        std::optional<int> highlighted;
        std::optional<int> openChild;
        std::vector<qreal> rowOffsets;
        // What the menu is about (a card's title), for assistive technologies.
        QString title;

        QRectF rowRect(int index) const;
    };
    struct Hit {
        int level;
        std::optional<int> row;
    };
    // Width of a text: shortcut = false measures a title.
    using Measure = std::function<qreal(const QString& text, bool shortcut)>;
    using PointerSource = std::function<std::optional<QPointF>()>;

    explicit MenuController(Scheduler& scheduler, QObject* parent = nullptr);
    ~MenuController() override;

    static QSizeF size(const std::vector<MenuEntry>& entries);
    static QSizeF size(const std::vector<MenuEntry>& entries, const Measure& measure);
    static std::vector<qreal> rowOffsets(const std::vector<MenuEntry>& entries);

    void present(std::vector<MenuEntry> entries, const QRectF& below, QWidget* window);
    // For a control at the bottom of the window: opens upward from anchor,
    // and below it only when there is no room above.
    void presentAbove(std::vector<MenuEntry> entries, const QRectF& anchor, QWidget* window);
    void present(
        std::vector<MenuEntry> entries, const QPointF& at, QWidget* window, const QString& title = {});
    void close();
    void activate(int level, int row);
    void popLevel();
    void openChild(int level, int row, bool selectFirst);

    // Keyboard while open: a Qt key and the text it types.
    void key(int qtKey, const QString& text);
    std::optional<Hit> hit(const QPointF& point) const;
    bool inSafeTriangle(const QPointF& point) const;
    void tick();

    const std::vector<Level>& levels() const { return m_levels; }
    bool closing() const { return m_closing; }
    QSizeF container() const { return m_container; }
    QWidget* window() const;
    bool isOpen() const { return !m_levels.empty() && !m_closing; }
    QPointF apex() const { return m_apex; }

    // Sizing measures text with this; tests put in fixed widths.
    void setMeasure(Measure measure) { m_measure = std::move(measure); }
    // Where the pointer is in window coordinates; none when it is not over the window.
    void setPointerSource(PointerSource source) { m_pointer = std::move(source); }
    // Set before a menu opens; the direction holds for what is placed afterwards.
    void setRightToLeft(std::optional<bool> rtl) { m_rtl = rtl; }

    static constexpr double hoverInterval = 1.0 / 60;
    static constexpr double hoverDelay = 0.12;
    static constexpr double typeAheadReset = 0.8;
    static constexpr double fadeDuration = 0.09;
    static constexpr qreal safeSlop = 6;

Q_SIGNALS:
    void changed();
    // A new menu starts: tooltips hide.
    void opened();

protected:
    // While a menu is open it sees the application's input before any view.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void begin(QWidget* window);
    void install();
    void teardown();
    bool handle(QObject* watched, QEvent* event);
    std::optional<QPointF> pointer(QObject* receiver, QPointF position) const;
    void setPointing(bool pointing);
    QPointF clamp(QPointF origin, QSizeF size) const;
    void appendLevel(std::vector<MenuEntry> entries, QRectF frame, QPointF anchor);
    std::vector<int> enabledRows(int level) const;
    void select(std::optional<int> row);
    void typeAhead(const QString& text, const std::vector<int>& rows, int level);
    void applyPending();
    bool rtl() const;
    QSizeF measure(const std::vector<MenuEntry>& entries) const;

    struct HoverTarget {
        int level;
        int row;
        double since;
    };

    Scheduler& m_scheduler;
    std::vector<Level> m_levels;
    bool m_closing = false;
    QSizeF m_container;
    QPointer<QWidget> m_window;
    Scheduler::Handle m_timer;
    QMetaObject::Connection m_appState;
    bool m_filtering = false;
    bool m_pointing = false;
    Scheduler::Handle m_closeTask;
    std::optional<HoverTarget> m_hoverTarget;
    QPointF m_apex {0, 0};
    QPointF m_lastPointer {-1, -1};
    QString m_typed;
    double m_typedAt = -1e9;
    Measure m_measure;
    PointerSource m_pointer;
    std::optional<bool> m_rtl;
};

} // namespace velto
