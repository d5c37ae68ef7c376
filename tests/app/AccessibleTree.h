#pragma once

#include "app/Kit/Accessible.h"
#include "app/Kit/KitServices.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QStringList>

#include <functional>
#include <vector>

namespace velto::test {

// Listens as a screen reader would for as long as it lives: every event the
// views tell is recorded as what the bridge would read from it at that moment.
class AccessibleEvents {
public:
    struct Event {
        QAccessible::Event type;
        QAccessible::Role role;
        QString name;
        // Where a text event's change or caret stands, and the text it carried.
        int position = -1;
        QString text;
    };

    AccessibleEvents() = default;
    explicit AccessibleEvents(KitServices& kit) { listen(kit); }
    AccessibleEvents(const AccessibleEvents&) = delete;
    AccessibleEvents& operator=(const AccessibleEvents&) = delete;
    ~AccessibleEvents() { stop(); }

    // Hears what the views of kit's windows tell, until stop or the end.
    void listen(KitServices& kit)
    {
        stop();
        m_kit = &kit;
        kit.accessibilityListener = [this](QAccessibleEvent* event) { record(event); };
    }
    // Called before the kit goes when it goes first.
    void stop()
    {
        if (m_kit)
            m_kit->accessibilityListener = nullptr;
        m_kit = nullptr;
    }

    // The names of the elements that events of a type were about, in order.
    QStringList names(QAccessible::Event type) const
    {
        QStringList found;
        for (const Event& e : events)
            if (e.type == type)
                found << e.name;
        return found;
    }

    std::vector<Event> events;

private:
    KitServices* m_kit = nullptr;

    void record(QAccessibleEvent* event)
    {
        QAccessibleInterface* iface = event->accessibleInterface();
        if (!iface)
            return;
        Event e {event->type(), iface->role(), iface->text(QAccessible::Name)};
        switch (event->type()) {
        case QAccessible::TextInserted: {
            auto* inserted = static_cast<QAccessibleTextInsertEvent*>(event);
            e.position = inserted->changePosition();
            e.text = inserted->textInserted();
            break;
        }
        case QAccessible::TextRemoved: {
            auto* removed = static_cast<QAccessibleTextRemoveEvent*>(event);
            e.position = removed->changePosition();
            e.text = removed->textRemoved();
            break;
        }
        case QAccessible::TextCaretMoved:
            e.position = static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition();
            break;
        case QAccessible::TextSelectionChanged: {
            auto* selected = static_cast<QAccessibleTextSelectionEvent*>(event);
            e.position = selected->selectionStart();
            e.text = QString::number(selected->selectionEnd());
            break;
        }
        default:
            break;
        }
        events.push_back(std::move(e));
    }
};

// The elements under root that an assistive technology reaches, depth first
// in child order, root first.
inline std::vector<QAccessibleInterface*> walk(QAccessibleInterface* root)
{
    std::vector<QAccessibleInterface*> all;
    std::function<void(QAccessibleInterface*, int)> visit = [&](QAccessibleInterface* node, int depth) {
        if (!node || depth > 64)
            return;
        all.push_back(node);
        for (int i = 0; i < node->childCount(); ++i)
            visit(node->child(i), depth + 1);
    };
    visit(root, 0);
    return all;
}

// The first element under root of the role with the name; none when none has.
inline QAccessibleInterface* find(QAccessibleInterface* root, QAccessible::Role role, const QString& name)
{
    for (QAccessibleInterface* node : walk(root))
        if (node->role() == role && node->text(QAccessible::Name) == name)
            return node;
    return nullptr;
}

// The elements under root that are shown to assistive technologies (not
// invisible) and of one of the roles, as "role name" lines.
inline QStringList shown(QAccessibleInterface* root, std::initializer_list<QAccessible::Role> roles)
{
    QStringList lines;
    for (QAccessibleInterface* node : walk(root)) {
        if (node->state().invisible || std::find(roles.begin(), roles.end(), node->role()) == roles.end())
            continue;
        lines << QString::number(int(node->role()), 16) + QLatin1Char(' ') + node->text(QAccessible::Name);
    }
    return lines;
}

inline QStringList actions(QAccessibleInterface* node)
{
    QAccessibleActionInterface* act = node ? node->actionInterface() : nullptr;
    return act ? act->actionNames() : QStringList {};
}

inline void act(QAccessibleInterface* node, const QString& name)
{
    if (QAccessibleActionInterface* a = node ? node->actionInterface() : nullptr)
        a->doAction(name);
}

} // namespace velto::test
