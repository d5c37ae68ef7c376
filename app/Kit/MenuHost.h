#pragma once

#include "app/Kit/IconButton.h"
#include "app/Kit/Motion.h"
#include "app/Kit/TipController.h"
#include "app/Kit/VeltoMenu.h"

#include <QPointer>
#include <QWidget>

class QAccessibleInterface;

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace velto {

struct KitServices;

// A transparent overlay over a whole window that draws the open menu's
// panels when the menu belongs to this window, and this window's tooltip.
// It takes no input: the menu controller sees the application's events.
class MenuHost final : public QWidget {
    Q_OBJECT
public:
    // root is the window's root widget. The overlay is a child of root's
    // window, menu bar included, so that its coordinates are the window
    // coordinates menus and tips are placed in; it follows the window's size,
    // stays above its other children, and moves with root to another window.
    // The window's widgets find kit through it.
    MenuHost(QWidget* root, KitServices& kit);
    ~MenuHost() override;

    // What is on screen, for tests: each panel's level and opacity.
    struct PanelShown {
        MenuController::Level level;
        qreal opacity;
        qreal scale;
    };
    std::vector<PanelShown> panels() const;
    std::optional<TipController::Tip> tip() const { return m_tip; }
    qreal tipOpacity() const { return m_tip ? m_tipOpacity.value() : 0; }

    // What a row shows at its trailing end: the first that applies.
    enum class Accessory { none, shortcut, check, chevron };
    static Accessory accessory(const MenuRow& row);

    static void paintPanel(QPainter& painter, const MenuController::Level& level, bool rtl);
    static void paintRow(
        QPainter& painter, const QRectF& rect, const MenuRow& row, bool highlighted, bool rtl);
    static void paintTip(QPainter& painter, const TipController::Tip& tip, bool rtl);

    // For assistive technologies: a level (row -1) or one of its entries.
    QAccessibleInterface* accessibleElement(int level, int row) const;
    const MenuController& menus() const { return m_menus; }
    MenuController& menus() { return m_menus; }
    KitServices& kit() const { return m_kit; }
    bool ownsMenu() const { return m_menus.window() && m_menus.window() == window(); }

    static inline const Motion::Curve appear = Motion::Curve::easeOut(0.12);
    static inline const Motion::Curve vanish = Motion::Curve::easeOut(0.09);
    static constexpr qreal fromScale = 0.96;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Panel;
    void cover();
    void syncPanels();
    void syncTip();
    void drop();
    void forgetAccessible();
    void announceLevels();
    void announceHighlight(const std::vector<MenuController::Level>& levels);

    QPointer<QWidget> m_root;
    KitServices& m_kit;
    MenuController& m_menus;
    TipController& m_tips;
    std::vector<std::unique_ptr<Panel>> m_panels;
    std::optional<TipController::Tip> m_tip;
    Tween m_tipOpacity {this, 0};
    mutable std::map<std::pair<int, int>, unsigned> m_accessible;
    std::vector<QUuid> m_accessibleLevels;
    std::optional<std::pair<QUuid, int>> m_lit;
};

// An icon button that opens a menu below itself; entries are asked for at
// each click so the menu always shows the current state.
class MenuButton final : public IconButton {
    Q_OBJECT
public:
    MenuButton(std::function<std::vector<MenuEntry>()> entries, qreal diameter, IconShape shape, Tint resting,
        IconGlyph label, QWidget* parent = nullptr);

private:
    void open();

    std::function<std::vector<MenuEntry>()> m_entries;
};

} // namespace velto
