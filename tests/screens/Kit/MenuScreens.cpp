/*
 * Draws three left-to-right menu and tip pictures and a right-to-left one, with sample entries
 * over a sheet of note text. A Scene ties a window to the services and the overlay host; a screen
 * presents a menu or a tip through them, places the pointer and then grabs the window. The
 * right-to-left picture goes without a host and paints the controller's levels itself. Time comes
 * from one hand-driven clock, so nothing moves until a screen advances it, and that has to come
 * after the menu is presented.
 */
#include "Screens.h"

#include "app/Kit/DuoIcon.h"
#include "app/Kit/IconButton.h"
#include "app/Kit/KitServices.h"
#include "app/Kit/MenuHost.h"
#include "app/Kit/Motion.h"
#include "app/Kit/Paint.h"
#include "core/Theme.h"

#include <QLabel>
#include <QPainter>

namespace velto {
namespace {

// One clock serves the menu screens for the whole run, so its time carries over from picture to
// picture. Screens therefore advance it by a step and never count on a starting time.
ManualScheduler& menuClock()
{
    static ManualScheduler clock;
    return clock;
}

// A window's paper with a few lines of a note under the overlay.
class Paper : public QWidget {
public:
    explicit Paper(QSize size) { resize(size); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Theme::paper());
        p.setPen(Theme::inkSecondary());
        p.setFont(Paint::systemFont(14));
        const QStringList lines = {"Groceries for the weekend", "Call the plumber about the sink",
            "Ideas for the garden", "Books to read this winter"};
        // Baselines fall at 110, 144, 178 and 212.
        for (int i = 0; i < lines.size(); ++i)
            p.drawText(QPointF(90, 110 + 34 * i), lines[i]);
    }
};

MenuEntry row(const QString& title, const QString& icon, std::vector<MenuEntry> children = {})
{
    MenuRow r;
    r.title = title;
    r.icon = icon;
    r.children = std::move(children);
    return MenuEntry::makeRow(std::move(r));
}

// The screens address these entries by position: 0 is "Pin", 1 is "Move to", the one with
// children, and 2 is "Duplicate". Inserting a row near the top shifts what they open and point at.
std::vector<MenuEntry> noteEntries()
{
    MenuEntry pin = row("Pin", "pin");
    pin.row.shortcut = "Ctrl+Shift+P";
    MenuEntry inbox = row("Inbox", "");
    inbox.row.checked = true;
    MenuEntry locked = row("Share Live", "person.2");
    locked.row.enabled = false;
    MenuEntry trash = row("Move to Trash", "trash");
    trash.row.destructive = true;
    trash.row.shortcut = "Ctrl+Del";
    return {pin,
        row("Move to", "folder",
            {inbox, row("Work", ""), row("Ideas", ""), MenuEntry::separator(),
                row("New Folder", "folder.badge.plus")}),
        row("Duplicate", "plus.square.on.square"), locked, MenuEntry::separator(), trash};
}

// The window with its overlay, drawn once the menu has faded in.
struct Scene {
    // The services are declared before the window, so they are built first and destroyed after it.
    // The `menus` reference points into `kit` and relies on the same order.
    Scene(QSize size)
        : kit(menuClock())
        , window(size)
        , menus(kit.menus)
    {
        host = new MenuHost(&window, kit);
    }
    QImage grab()
    {
        menuClock().advance(1);
        return screens::grab(window);
    }

    KitServices kit;
    Paper window;
    MenuController& menus;
    MenuHost* host;
    // Empty means no pointer. The pointer source given to the controller reads this by reference,
    // so a value set after the menu opens still counts.
    std::optional<QPointF> pointer;
};

VELTO_SCREEN(menu_with_submenu)
{
    Scene scene({620, 400});
    auto* button = new IconButton(IconChip {32, IconShape::standard(), Tint(Theme::fill)}, {},
        duoGlyph("folder", 15, Tint(Theme::ink), Tint(Theme::inkSecondary)), &scene.window);
    button->move(24, 24);
    button->setSelected(true);
    // The button was added to the window after the host and so is stacked above it; raising the
    // host puts the menu back on top.
    scene.host->raise();
    scene.menus.setRightToLeft(false);
    scene.menus.setPointerSource([&scene] { return scene.pointer; });
    // The anchor is the button's own rectangle: moved to 24, 24, with a chip of 32.
    scene.menus.present(noteEntries(), QRectF(24, 24, 32, 32), &scene.window);
    // Opens the children of row 1 in level 0, "Move to". The submenu has to be open before
    // `levels()[1]` is read.
    scene.menus.openChild(0, 1, false);
    const MenuController::Level& sub = scene.menus.levels()[1];
    scene.pointer = sub.rowRect(1).center();
    return scene.grab();
}

VELTO_SCREEN(menu_context)
{
    Scene scene({520, 380});
    scene.menus.setRightToLeft(false);
    scene.menus.setPointerSource([&scene] { return scene.pointer; });
    // Anchored at a point, as for a click, where the other menus take a button's rectangle.
    scene.menus.present(noteEntries(), QPointF(300, 96), &scene.window);
    scene.pointer = scene.menus.levels()[0].rowRect(2).center();
    return scene.grab();
}

VELTO_SCREEN(menu_tooltip)
{
    Scene scene({360, 160});
    auto* button = new IconButton(IconChip {32, IconShape::standard(), Tint(Theme::fill)}, {},
        duoGlyph("pin", 15, Tint(Theme::ink), Tint(Theme::inkSecondary)), &scene.window);
    button->move(40, 24);
    auto* plain = new IconButton(IconChip {32, IconShape::standard(), Tint(Theme::fill)}, {},
        duoGlyph("trash", 15, Tint(Theme::ink), Tint(Theme::inkSecondary)), &scene.window);
    plain->move(300, 110);
    scene.host->raise();
    // The rectangle repeats the first button's place, 40, 24 at 32 by 32, and must follow it if
    // that button moves.
    scene.kit.tips.show("Pin note  Ctrl+Shift+P", QRectF(40, 24, 32, 32), &scene.window);
    return scene.grab();
}

// The interface's direction is fixed at start, so this paints the levels of a
// right-to-left menu straight onto the window.
class MirroredMenu : public Paper {
public:
    MirroredMenu(QSize size, const MenuController& menus)
        : Paper(size)
        , m_menus(menus)
    {
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        Paper::paintEvent(event);
        QPainter p(this);
        // Outer levels come first in the list, so the submenu is painted over its parent.
        for (const MenuController::Level& level : m_menus.levels())
            MenuHost::paintPanel(p, level, true);
    }

private:
    // Not owned: the controller has to outlive this window, which is why the screen declares it
    // first.
    const MenuController& m_menus;
};

VELTO_SCREEN(menu_right_to_left)
{
    MenuController menus(menuClock());
    menus.setRightToLeft(true);
    std::optional<QPointF> pointer;
    menus.setPointerSource([&pointer] { return pointer; });
    MirroredMenu window({620, 400}, menus);
    // The anchor ends at 560 + 32 = 592, 28 short of the right edge, mirroring the left-hand
    // button of the other submenu picture.
    menus.present(noteEntries(), QRectF(560, 24, 32, 32), &window);
    menus.openChild(0, 1, true);
    menuClock().advance(1);
    return screens::grab(window);
}

} // namespace
} // namespace velto
