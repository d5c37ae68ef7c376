#pragma once

#include "app/Kit/VeltoMenu.h"

#include <QObject>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace velto {

using MenuProvider = std::function<std::vector<MenuEntry>()>;

class ContextMenuHook;

// The views under the pointer that carry a context menu, innermost last. A
// right click opens the menu of the target on top through the menu
// controller; the Menu key and Shift+F10 open the menu of the view that has
// the keyboard, at its focused item or caret, wherever the pointer is.
// Ctrl-click is left alone: in lists it toggles a pick.
class ContextTargets : public QObject {
    Q_OBJECT
public:
    explicit ContextTargets(MenuController& menus, QObject* parent = nullptr);

    void enter(const QUuid& id, MenuProvider entries, QWidget* view);
    void refresh(const QUuid& id, MenuProvider entries);
    void leave(const QUuid& id);

    std::size_t depth() const { return m_stack.size(); }

    // Every hook, so the keys find the focused view's without the pointer.
    void add(ContextMenuHook* hook);
    void remove(ContextMenuHook* hook);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Target {
        QUuid id;
        MenuProvider entries;
        QPointer<QWidget> view;
    };
    bool open(QObject* receiver, QEvent* event);
    bool openAt(const MenuProvider& entries, QWidget* window, QPointF point, const QString& title);
    bool openByKey(QWidget* focus);
    void watch();

    MenuController& m_menus;
    std::vector<Target> m_stack;
    std::vector<ContextMenuHook*> m_hooks;
    bool m_monitoring = false;
    bool m_answered = false;
};

// Gives a view a context menu whose entries are asked for when it opens.
class ContextMenuHook : public QObject {
    Q_OBJECT
public:
    // With the context menus of the window view shows in.
    ContextMenuHook(QWidget* view, MenuProvider entries);
    ContextMenuHook(QWidget* view, MenuProvider entries, ContextTargets& targets);
    ~ContextMenuHook() override;

    void setEntries(MenuProvider entries);
    const MenuProvider& entries() const { return m_entries; }
    // Told where in the view a right press landed before its menu is asked
    // for: the press itself never reaches the view.
    std::function<void(QPointF)> onRightPress;
    const QUuid& id() const { return m_id; }

    // For the Menu key and Shift+F10 while the key view (the view unless
    // set) has the keyboard: where the menu opens, in the key view, and what
    // it holds. None from keyPoint leaves the key alone; unset, the menu opens
    // at the caret of a text view, else at the view's middle, with the entries.
    std::function<std::optional<QPointF>()> keyPoint;
    MenuProvider keyEntries;
    // What the menu opened by keys or by the pointer is about (a card's
    // title), the name assistive technologies hear as it opens; unset, the
    // view's own name.
    std::function<QString(bool byKeys)> about;
    QString title(bool byKeys) const;
    void setKeyView(QWidget* view) { m_keyView = view; }
    QWidget* keyView() const { return m_keyView ? m_keyView.data() : m_view.data(); }

    // The menu's rows as named actions for assistive technologies: a submenu
    // row's name leads its children's names ("Move to, Work").
    struct Item {
        QUuid id;
        QString title;
        std::function<void()> run;
    };
    static std::vector<Item> flatten(const std::vector<MenuEntry>& entries, const QString& prefix = {});
    std::vector<Item> actions() const { return flatten(m_entries ? m_entries() : std::vector<MenuEntry> {}); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void join(ContextTargets& targets);

    QPointer<QWidget> m_view;
    QPointer<QWidget> m_keyView;
    MenuProvider m_entries;
    QPointer<ContextTargets> m_targets;
    QUuid m_id = QUuid::createUuid();
};

} // namespace velto
