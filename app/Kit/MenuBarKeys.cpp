/*
 * Lets Left and Right move between the open menus of a menu bar. install() puts one event filter,
 * owned by the bar, on the menus the bar's actions hold at that moment. The filter gets a key
 * press before the menu does, and either activates the neighbouring title or returns false, which
 * leaves the key to the menu.
 */
#include "app/Kit/MenuBarKeys.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

namespace velto {

namespace {

class Keys final : public QObject {
public:
    explicit Keys(QMenuBar* bar)
        : QObject(bar)
        , m_bar(bar)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !m_bar)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // Arrows from the keypad carry KeypadModifier, so that one is let through.
        if ((key->key() != Qt::Key_Left && key->key() != Qt::Key_Right)
            || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        auto* menu = static_cast<QMenu*>(watched);
        // In a mirrored bar the next menu lies to the left: Right gives true != true, so false,
        // and steps back.
        const bool forward = (key->key() == Qt::Key_Right) != m_bar->isRightToLeft();
        if (forward && menu->activeAction() && menu->activeAction()->menu())
            return false;
        QAction* next = beside(menu->menuAction(), forward);
        if (!next)
            return false;
        m_bar->setActiveAction(next);
        return true;
    }

private:
    // The bar's next menu that can open, round the bar.
    QAction* beside(QAction* current, bool forward) const
    {
        QList<QAction*> menus;
        for (QAction* action : m_bar->actions())
            if (action->menu() && action->isVisible() && action->isEnabled())
                menus << action;
        const qsizetype at = menus.indexOf(current);
        if (at < 0 || menus.size() < 2)
            return nullptr;
        // Adding size - 1 steps back without going negative: from 0 of 3 menus, (0 + 2) % 3 is 2,
        // the last one.
        return menus.at((at + (forward ? 1 : menus.size() - 1)) % menus.size());
    }

    QPointer<QMenuBar> m_bar;
};

} // namespace

void MenuBarKeys::install(QMenuBar* bar)
{
    auto* keys = new Keys(bar);
    for (QAction* action : bar->actions())
        if (QMenu* menu = action->menu())
            menu->installEventFilter(keys);
}

} // namespace velto
