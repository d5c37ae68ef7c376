#include "app/Kit/Accessible.h"

#include "app/Kit/ContextMenu.h"
#include "app/Kit/KitServices.h"
#include "app/Kit/SegmentedControl.h"
#include "app/Kit/VeltoMenu.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMetaProperty>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include <map>
#include <optional>

namespace velto {

namespace {

constexpr const char* hiddenKey = "veltoAccessibleHidden";
constexpr const char* roleKey = "veltoAccessibleRole";
constexpr const char* modalKey = "veltoAccessibleModal";
constexpr const char* shortcutKey = "veltoAccessibleShortcut";
constexpr const char* toggleKey = "veltoAccessibleToggle";
constexpr const char* seeThroughKey = "veltoAccessibleSeeThrough";
constexpr const char* keyGroupKey = "veltoAccessibleKeyGroup";
constexpr const char* keyGroupCurrentKey = "veltoAccessibleKeyGroupCurrent";

bool ours(const QObject* object)
{
    return QLatin1String(object->metaObject()->className()).startsWith(QLatin1String("velto::"));
}

std::optional<bool> selectedOf(const QObject* object)
{
    const QMetaObject* meta = object->metaObject();
    const int index = meta->indexOfProperty("selected");
    if (index < 0)
        return std::nullopt;
    return meta->property(index).read(object).toBool();
}

// Whether a view lies wholly outside what a scroll area around it shows.
bool scrolledOut(const QWidget* view)
{
    for (const QWidget* up = view->parentWidget(); up && !up->isWindow(); up = up->parentWidget()) {
        const auto* area = qobject_cast<const QAbstractScrollArea*>(up->parentWidget());
        if (area && area->viewport() == up
            && !up->rect().intersects(QRect(view->mapTo(up, QPoint(0, 0)), view->size())))
            return true;
    }
    return false;
}

// The context menu a view carries, or the one of the wrapper that lends it its name.
ContextMenuHook* hookOf(const QWidget* view)
{
    if (auto* hook = view->findChild<ContextMenuHook*>(QString(), Qt::FindDirectChildrenOnly))
        return hook;
    const QWidget* wrapper = view->parentWidget();
    if (wrapper && !wrapper->isWindow() && Accessible::isSeeThrough(wrapper))
        return wrapper->findChild<ContextMenuHook*>(QString(), Qt::FindDirectChildrenOnly);
    return nullptr;
}

std::vector<MenuEntry> contextEntries(const QWidget* view)
{
    const ContextMenuHook* hook = hookOf(view);
    return hook && hook->entries() ? hook->entries()() : std::vector<MenuEntry> {};
}

// A view as the kit tells it: role, hidden and modal flags, the selected
// state, the children left in the tree, and the context menu as actions.
class ViewElement : public QAccessibleWidget {
public:
    ViewElement(QWidget* view, QAccessible::Role role)
        : QAccessibleWidget(view, role)
    {
    }

    // Above a see-through wrapper, which the tree leaves out.
    QAccessibleInterface* parent() const override
    {
        QWidget* up = widget()->parentWidget();
        while (up && !up->isWindow() && Accessible::isSeeThrough(up))
            up = up->parentWidget();
        return up && up != widget()->parentWidget() ? QAccessible::queryAccessibleInterface(up)
                                                    : QAccessibleWidget::parent();
    }
    QAccessible::Role role() const override
    {
        const QVariant role = widget()->property(roleKey);
        return role.isValid() ? QAccessible::Role(role.toInt()) : QAccessibleWidget::role();
    }
    QString text(QAccessible::Text t) const override
    {
        if (Accessible::isHidden(widget()))
            return {};
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            if (const auto* label = qobject_cast<const QLabel*>(widget()))
                return label->text();
        if (t == QAccessible::Accelerator) {
            const QKeySequence keys = Accessible::shortcutOf(widget());
            if (!keys.isEmpty())
                return keys.toString(QKeySequence::NativeText);
        }
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (Accessible::isHidden(widget())) {
            s.invisible = true;
            s.focusable = false;
        }
        // A view that hands its keyboard to another (a field inside its frame)
        // is not the focus itself, or the reader would hear the focus twice.
        if (widget()->focusProxy())
            s.focusable = s.focused = false;
        // A view whose painted item has the keys (a grid's card) leaves the
        // focus to that item, or both would be heard as focused.
        if (s.focused)
            if (const auto* area = qobject_cast<const QAbstractScrollArea*>(widget()))
                if (QAccessibleInterface* page = QAccessible::queryAccessibleInterface(area->viewport()))
                    if (QAccessibleInterface* item = page->focusChild(); item && item != page)
                        s.focused = false;
        if (widget()->property(modalKey).toBool())
            s.modal = true;
        if (!s.invisible && widget()->isVisible() && scrolledOut(widget()))
            s.offscreen = true;
        if (const std::optional<bool> selected = selectedOf(widget())) {
            s.selectable = true;
            s.selected = *selected;
        }
        return s;
    }
    int childCount() const override
    {
        return Accessible::isHidden(widget()) ? 0 : int(Accessible::treeChildren(widget()).size());
    }
    QAccessibleInterface* child(int index) const override
    {
        return Accessible::isHidden(widget()) ? nullptr : Accessible::treeChild(widget(), index);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return Accessible::treeIndex(widget(), child);
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        for (int i = childCount() - 1; i >= 0; --i)
            if (QAccessibleInterface* c = child(i); c && !c->state().invisible && c->rect().contains(x, y))
                return c;
        return nullptr;
    }
    QStringList actionNames() const override
    {
        QStringList names = ownActions();
        if (!Accessible::isHidden(widget()))
            names << Accessible::actionNames(contextEntries(widget()));
        return names;
    }
    void doAction(const QString& name) override
    {
        if (ownActions().contains(name))
            runOwn(name);
        else
            Accessible::runAction(contextEntries(widget()), name);
    }
    QStringList keyBindingsForAction(const QString& name) const override
    {
        const QKeySequence keys = Accessible::shortcutOf(widget());
        if (keys.isEmpty() || ownActions().value(0) != name)
            return {};
        return {keys.toString(QKeySequence::NativeText)};
    }

protected:
    virtual QStringList ownActions() const { return QAccessibleWidget::actionNames(); }
    virtual void runOwn(const QString& name) { QAccessibleWidget::doAction(name); }
};

// One of the kit's painted buttons: pressed by its default action, selected
// (not checked) when its class says so.
class ButtonElement final : public ViewElement {
public:
    explicit ButtonElement(QAbstractButton* button)
        : ViewElement(button, QAccessible::Button)
    {
    }
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }

    // A switch is told as a check box: readers speak the state of check boxes
    // and toggle buttons only, and the desktop's bridge here makes none of a
    // checkable push button.
    QAccessible::Role role() const override
    {
        const QAccessible::Role role = ViewElement::role();
        return role == QAccessible::Button && switches() ? QAccessible::CheckBox : role;
    }
    QString text(QAccessible::Text t) const override
    {
        QString text = ViewElement::text(t);
        if (t == QAccessible::Name && text.isEmpty() && !Accessible::isHidden(widget()))
            text = button()->text().remove(QLatin1Char('&'));
        return text;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = ViewElement::state();
        s.pressed = button()->isDown();
        // One of a group's exclusive choices, or a switch: checked while on.
        if (role() == QAccessible::RadioButton || role() == QAccessible::CheckBox) {
            const std::optional<bool> selected = selectedOf(widget());
            s.checkable = true;
            s.checked = selected ? *selected : button()->isChecked();
            s.selected = false;
            return s;
        }
        // The chosen tab is selected: it shows its page, it is not switched on.
        if (role() == QAccessible::PageTab && button()->isCheckable() && !selectedOf(widget())) {
            s.selectable = true;
            s.selected = button()->isChecked();
        }
        return s;
    }

protected:
    QStringList ownActions() const override
    {
        return button()->isEnabled() ? QStringList {pressAction()} : QStringList {};
    }

    void runOwn(const QString& name) override
    {
        if (name == pressAction())
            button()->click();
    }

private:
    // Switched on and off (Bold), not a button that shows a choice by its selected state.
    bool switches() const
    {
        return widget()->property(toggleKey).toBool() || (button()->isCheckable() && !selectedOf(widget()));
    }
};

// One segment of a segmented control: a radio button over the control's painted pill.
class SegmentElement final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    SegmentElement(VeltoSegmented* control, int index)
        : m_control(control)
        , m_index(index)
    {
    }
    bool isValid() const override { return m_control && m_index < m_control->options().size(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_control ? m_control->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override
    {
        return QAccessible::queryAccessibleInterface(m_control.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name && isValid() ? m_control->options().at(m_index).title : QString();
    }
    void setText(QAccessible::Text, const QString&) override { }
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect local = m_control->segmentRect(m_index).toAlignedRect();
        return QRect(m_control->mapToGlobal(local.topLeft()), local.size());
    }
    // The options of a control told as a combo box are its list's items.
    QAccessible::Role role() const override
    {
        return m_control && Accessible::roleOf(m_control) == QAccessible::ComboBox ? QAccessible::ListItem
                                                                                   : QAccessible::RadioButton;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        const bool on = chosen();
        s.checkable = role() == QAccessible::RadioButton;
        s.checked = s.checkable && on;
        s.selectable = true;
        s.selected = on;
        s.disabled = !m_control->isEnabled();
        s.invisible = !m_control->isVisible();
        // A combo box's list is closed: its options are not showing.
        s.offscreen = role() == QAccessible::ListItem;
        s.focusable = !s.disabled;
        s.focused = on && m_control->hasFocus();
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (name != pressAction() || !isValid() || !m_control->isEnabled())
            return;
        const QVariant value = m_control->options().at(m_index).value;
        m_control->setSelection(value);
        if (m_control->onSelect)
            m_control->onSelect(value);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    bool chosen() const
    {
        return VeltoSegmented::selectedIndex(m_control->options(), m_control->selection()) == m_index;
    }

    QPointer<VeltoSegmented> m_control;
    int m_index;
};

// The control holds one radio button per segment.
class SegmentsElement : public ViewElement {
public:
    explicit SegmentsElement(VeltoSegmented* control, QAccessible::Role role = QAccessible::Grouping)
        : ViewElement(control, role)
    {
    }
    ~SegmentsElement() override
    {
        for (const auto& [index, id] : m_segments)
            QAccessible::deleteAccessibleInterface(id);
    }
    VeltoSegmented* control() const { return static_cast<VeltoSegmented*>(widget()); }
    int childCount() const override { return int(control()->options().size()); }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        if (const auto it = m_segments.find(index); it != m_segments.end())
            if (QAccessibleInterface* known = QAccessible::accessibleInterface(it->second))
                return known;
        const QAccessible::Id id
            = QAccessible::registerAccessibleInterface(new SegmentElement(control(), index));
        m_segments[index] = id;
        return QAccessible::accessibleInterface(id);
    }
    int indexOfChild(const QAccessibleInterface* other) const override
    {
        for (int i = 0; i < childCount(); ++i)
            if (child(i) == other)
                return i;
        return -1;
    }
    // The keys move between segments, so the chosen one holds the focus.
    QAccessibleInterface* focusChild() const override
    {
        if (!control()->hasFocus())
            return nullptr;
        const std::optional<int> chosen
            = VeltoSegmented::selectedIndex(control()->options(), control()->selection());
        return chosen ? child(*chosen) : nullptr;
    }

private:
    mutable std::map<int, QAccessible::Id> m_segments;
};

// The control told as one combo box: its value is the chosen option, which it
// also gives as its text, where a reader looks for a combo box's value; its
// options are its items, the chosen one the focus.
class ChoiceBoxElement final : public SegmentsElement, public QAccessibleTextInterface {
public:
    explicit ChoiceBoxElement(VeltoSegmented* control)
        : SegmentsElement(control, QAccessible::ComboBox)
    {
    }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Value ? chosenTitle() : SegmentsElement::text(t);
    }
    // Its list never opens: the arrows change the choice in place.
    QAccessible::State state() const override
    {
        QAccessible::State s = SegmentsElement::state();
        s.expandable = true;
        s.collapsed = true;
        s.expanded = false;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::TextInterface ? static_cast<QAccessibleTextInterface*>(this)
                                                  : SegmentsElement::interface_cast(type);
    }

    // Read only, with no caret or selection of its own.
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override { }
    void removeSelection(int) override { }
    void setSelection(int, int, int) override { }
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override { }
    QString text(int start, int end) const override { return chosenTitle().mid(start, end - start); }
    int characterCount() const override { return int(chosenTitle().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override { }
    QString attributes(int, int* start, int* end) const override
    {
        *start = 0;
        *end = characterCount();
        return {};
    }

private:
    QString chosenTitle() const
    {
        const std::optional<int> chosen
            = VeltoSegmented::selectedIndex(control()->options(), control()->selection());
        return chosen ? control()->options().at(*chosen).title : QString();
    }
};

// The Qt class a view is made from: its own when it is not one of ours.
QLatin1String qtBase(const QObject* object)
{
    const QMetaObject* meta = object->metaObject();
    while (meta->superClass() && QLatin1String(meta->className()).startsWith(QLatin1String("velto::")))
        meta = meta->superClass();
    return QLatin1String(meta->className());
}

// Only the most derived class decides, so interfaces installed for a base
// class by other parts keep their say over everything this leaves alone.
QAccessibleInterface* kitFactory(const QString& className, QObject* object)
{
    if (!object || !object->isWidgetType() || className != QLatin1String(object->metaObject()->className()))
        return nullptr;
    auto* view = static_cast<QWidget*>(object);
    const QVariant role = view->property(roleKey);
    const QAccessible::Role fallback = role.isValid() ? QAccessible::Role(role.toInt()) : QAccessible::Client;
    if (Accessible::isHidden(view))
        return new ViewElement(view, fallback);
    if (auto* segmented = qobject_cast<VeltoSegmented*>(view))
        return role.isValid() && role.toInt() == int(QAccessible::ComboBox)
            ? static_cast<QAccessibleInterface*>(new ChoiceBoxElement(segmented))
            : new SegmentsElement(segmented);
    // Qt knows its concrete buttons, not the painted ones made straight from QAbstractButton.
    if (auto* button = qobject_cast<QAbstractButton*>(view);
        button && (ours(view) || className == QLatin1String("QAbstractButton")))
        return new ButtonElement(button);
    // Plain views, ours or Qt's, decided on when asked: a view may be hidden,
    // given a role or a menu after its interface was first made.
    if (role.isValid() || qtBase(view) == QLatin1String("QWidget")
        || view->findChild<ContextMenuHook*>(QString(), Qt::FindDirectChildrenOnly))
        return new ViewElement(view, fallback);
    return nullptr;
}

// The shown modal view the widget stands in, if any.
QWidget* modalAround(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (w->property(modalKey).toBool() && w->isVisible())
            return w;
        if (w->isWindow())
            break;
    }
    return nullptr;
}

bool reachable(const QWidget* widget)
{
    return widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus)
        && !widget->focusProxy();
}

// The controls of a group the keys reach, in the order they were added.
QList<QWidget*> groupMembers(QWidget* group)
{
    QList<QWidget*> members;
    for (QWidget* w : group->findChildren<QWidget*>())
        if (reachable(w) && Accessible::keyGroupOf(w) == group)
            members << w;
    return members;
}

// The one control of a group Tab stops on.
QWidget* groupStop(QWidget* group)
{
    const QList<QWidget*> members = groupMembers(group);
    auto* last = qvariant_cast<QObject*>(group->property(keyGroupCurrentKey));
    for (QWidget* w : members)
        if (w == last)
            return w;
    for (QWidget* w : members)
        if (auto* button = qobject_cast<QAbstractButton*>(w);
            button && Accessible::roleOf(button) == QAccessible::RadioButton && button->isChecked())
            return w;
    return members.value(0);
}

bool takesTab(const QWidget* widget, const QWidget* modal)
{
    if (!(widget == modal || modal->isAncestorOf(widget)) || !reachable(widget))
        return false;
    QWidget* group = Accessible::keyGroupOf(widget);
    return !group || groupStop(group) == widget;
}

// The arrows move among a group's controls, round it; false outside a group.
bool stepInGroup(QWidget* focus, bool forward)
{
    QWidget* group = Accessible::keyGroupOf(focus);
    if (!group)
        return false;
    const QList<QWidget*> members = groupMembers(group);
    const qsizetype at = members.indexOf(focus);
    if (at >= 0 && members.size() > 1)
        members.at((at + (forward ? 1 : -1) + members.size()) % members.size())->setFocus(Qt::TabFocusReason);
    return true;
}

// Down and the reading direction's forward arrow step on; Up and the other go back.
std::optional<bool> arrowStep(int key, bool rtl)
{
    if (key == Qt::Key_Down || key == (rtl ? Qt::Key_Left : Qt::Key_Right))
        return true;
    if (key == Qt::Key_Up || key == (rtl ? Qt::Key_Right : Qt::Key_Left))
        return false;
    return std::nullopt;
}

// Tab and Shift+Tab go round the controls of the modal view the keyboard is
// in: the window's other controls lie under it and must not take the keys.
class ModalTabs final : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || watched != QApplication::focusWidget())
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        auto* focus = static_cast<QWidget*>(watched);
        std::optional<bool> forward;
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
            forward = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
        else if (qobject_cast<QAbstractButton*>(focus)
            && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier
            && focus->property(roleKey).toInt() != int(QAccessible::RadioButton))
            // A button's arrows step on as Tab does; a radio's move its group's choice.
            forward = arrowStep(key->key(), focus->layoutDirection() == Qt::RightToLeft);
        if (!forward)
            return false;
        const bool arrow = key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab;
        if (arrow && stepInGroup(focus, *forward))
            return true;
        QWidget* modal = modalAround(focus);
        if (!modal)
            return false;
        QWidget* next = focus;
        do
            next = *forward ? next->nextInFocusChain() : next->previousInFocusChain();
        while (next != focus && !takesTab(next, modal));
        if (next != focus)
            next->setFocus(*forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
};

void notify(QWidget* view, QAccessible::Event type)
{
    if (!view || !Accessible::listening(view))
        return;
    QAccessibleEvent event(view, type);
    Accessible::tell(view, event);
}

} // namespace

namespace {

// A control the keyboard reaches is never left out of sight: each scroll
// area around it scrolls it in, with room for its ring.
void revealFocus(QWidget* now)
{
    for (QWidget* w = now ? now->parentWidget() : nullptr; w && !w->isWindow(); w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w);
            area && area->widget() && area->widget()->isAncestorOf(now))
            area->ensureWidgetVisible(now, 8, 8);
}

// The widget taking the keyboard, from its focus-in until Qt tells readers
// of the focus, which it does after the widget has handled its focus-in.
QPointer<QObject> gainingFocus;

// Marks the widget taking the keyboard; the mark goes with the focus news,
// or with the turn of the event loop where that news is not sent.
class FocusGain final : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn && watched->isWidgetType()) {
            gainingFocus = watched;
            QMetaObject::invokeMethod(
                this, [] { gainingFocus = nullptr; }, Qt::QueuedConnection);
        }
        return false;
    }
};

// Hands the events readers should hear to the desktop's bridge, which Qt
// calls when no handler is installed. Table news are left out: the bridge
// ignores them, and Qt has already done their work before it calls here.
void toBridge(QAccessibleEvent* event)
{
    if (event->type() == QAccessible::Focus)
        gainingFocus = nullptr;
    if (event->type() == QAccessible::TableModelChanged || !Accessible::reachesReaders(*event))
        return;
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(toBridge);
}

} // namespace

bool Accessible::reachesReaders(const QAccessibleEvent& event)
{
    // A field taking the keyboard moves its caret (Tab selects its text)
    // before the focus is told, and one not yet shown moves it as its text is
    // set: a reader hearing of the caret first takes the field as where it
    // already is, and says nothing of the focus after.
    if (event.type() == QAccessible::TextCaretMoved || event.type() == QAccessible::TextSelectionChanged) {
        const QObject* object = event.object();
        const auto* widget = qobject_cast<const QWidget*>(object);
        return !(gainingFocus && object == gainingFocus) && !(widget && !widget->isVisible());
    }
    if (event.type() != QAccessible::Focus)
        return true;
    // Moving from menu to menu, the menu bar hands the focus back to the
    // window's widget after the next menu has opened; the keys stay in the
    // menus, and a reader told so would leave them and read the window.
    const QObject* object = event.object();
    return !qobject_cast<QMenu*>(QApplication::activePopupWidget()) || qobject_cast<const QMenu*>(object)
        || qobject_cast<const QMenuBar*>(object);
}

void Accessible::install()
{
    static const bool installed
        = (QAccessible::installFactory(kitFactory), QAccessible::installUpdateHandler(toBridge), true);
    Q_UNUSED(installed);
    static FocusGain* gain = nullptr;
    if (!gain && qApp) {
        gain = new FocusGain;
        gain->setParent(qApp);
        qApp->installEventFilter(gain);
    }
    static bool revealing = false;
    if (!revealing && qApp) {
        revealing = true;
        QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget*, QWidget* now) {
            revealFocus(now);
            // Tab comes back to the control of a group the keyboard left.
            if (QWidget* group = now ? Accessible::keyGroupOf(now) : nullptr)
                group->setProperty(keyGroupCurrentKey, QVariant::fromValue<QObject*>(now));
        });
    }
}

void Accessible::hide(QWidget* view)
{
    install();
    view->setProperty(hiddenKey, true);
    view->setFocusPolicy(Qt::NoFocus);
}

bool Accessible::isHidden(const QWidget* view)
{
    return view && view->property(hiddenKey).toBool();
}

std::optional<QAccessible::Role> Accessible::roleOf(const QWidget* view)
{
    const QVariant role = view->property(roleKey);
    return role.isValid() ? std::optional(QAccessible::Role(role.toInt())) : std::nullopt;
}

void Accessible::setSeeThrough(QWidget* view)
{
    install();
    view->setProperty(seeThroughKey, true);
}

bool Accessible::isSeeThrough(const QWidget* view)
{
    return view && view->property(seeThroughKey).toBool();
}

void Accessible::setShortcut(QWidget* view, const QKeySequence& keys)
{
    view->setProperty(shortcutKey, keys.isEmpty() ? QVariant() : QVariant::fromValue(keys));
}

QKeySequence Accessible::shortcutOf(const QWidget* view)
{
    return view->property(shortcutKey).value<QKeySequence>();
}

void Accessible::setRole(QWidget* view, QAccessible::Role role)
{
    install();
    view->setProperty(roleKey, int(role));
}

namespace {

class RadioKeys final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* button = static_cast<QAbstractButton*>(watched);
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        const bool rtl = button->layoutDirection() == Qt::RightToLeft;
        int step = 0;
        switch (key->key()) {
        case Qt::Key_Up:
            step = -1;
            break;
        case Qt::Key_Down:
            step = 1;
            break;
        case Qt::Key_Left:
            step = rtl ? 1 : -1;
            break;
        case Qt::Key_Right:
            step = rtl ? -1 : 1;
            break;
        default:
            return false;
        }
        QList<QAbstractButton*> group;
        for (QAbstractButton* b :
            button->parentWidget()->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly))
            if (b->property(roleKey).toInt() == int(QAccessible::RadioButton) && b->isVisible()
                && b->isEnabled())
                group << b;
        const qsizetype at = group.indexOf(button);
        if (at < 0 || group.size() < 2)
            return true;
        QAbstractButton* next = group.at((at + step + group.size()) % group.size());
        next->setFocus(Qt::TabFocusReason);
        next->click();
        return true;
    }
};

} // namespace

void Accessible::setRadio(QAbstractButton* button)
{
    setRole(button, QAccessible::RadioButton);
    static RadioKeys* const keys = new RadioKeys(qApp);
    button->installEventFilter(keys);
}

void Accessible::setToggle(QAbstractButton* button)
{
    install();
    button->setProperty(toggleKey, true);
}

void Accessible::setKeyGroup(QWidget* group)
{
    setRole(group, QAccessible::Grouping);
    group->setProperty(keyGroupKey, true);
}

QWidget* Accessible::keyGroupOf(const QWidget* control)
{
    for (QWidget* w = control ? control->parentWidget() : nullptr; w && !w->isWindow(); w = w->parentWidget())
        if (w->property(keyGroupKey).toBool())
            return w;
    return nullptr;
}

void Accessible::setModal(QWidget* view)
{
    install();
    view->setProperty(modalKey, true);
    static ModalTabs* const tabs = [] {
        auto* filter = new ModalTabs;
        filter->setParent(qApp);
        qApp->installEventFilter(filter);
        return filter;
    }();
    Q_UNUSED(tabs);
}

bool Accessible::inModal(QWidget* widget)
{
    return widget && modalAround(widget);
}

bool Accessible::listening(const QWidget* view)
{
    if (QAccessible::isActive())
        return true;
    const KitServices* kit = KitServices::of(view);
    return kit && kit->accessibilityListener;
}

void Accessible::tell(const QWidget* view, QAccessibleEvent& event)
{
    if (const KitServices* kit = KitServices::of(view); kit && kit->accessibilityListener)
        kit->accessibilityListener(&event);
    QAccessible::updateAccessibility(&event);
}

void Accessible::valueChanged(QWidget* view)
{
    if (!view || !listening(view))
        return;
    // The bridge tells a value only of a value or a combo box.
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(view);
    if (!element)
        return;
    // Qt refuses a plain event of this type; the value event carries the new value.
    if (QAccessibleValueInterface* value = element->valueInterface()) {
        QAccessibleValueChangeEvent event(view, value->currentValue());
        tell(view, event);
    } else if (element->role() == QAccessible::ComboBox) {
        QAccessibleValueChangeEvent event(view, element->text(QAccessible::Value));
        tell(view, event);
    }
}

void Accessible::selectionChanged(QWidget* view)
{
    if (!view || !listening(view))
        return;
    const QAccessibleInterface* element = QAccessible::queryAccessibleInterface(view);
    if (element && element->state().checkable) {
        // A switch or a choice is heard as it turns on or off.
        QAccessible::State changed;
        changed.checked = true;
        QAccessibleStateChangeEvent event(view, changed);
        tell(view, event);
        return;
    }
    // The bridge reads the selected state anew on this event.
    notify(view, QAccessible::Selection);
}

void Accessible::childChosen(QWidget* view, int index, bool focused)
{
    if (!view || !listening(view))
        return;
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(view);
    QAccessibleInterface* chosen = element ? element->child(index) : nullptr;
    if (!chosen)
        return;
    if (focused) {
        QAccessibleEvent focus(chosen, QAccessible::Focus);
        tell(view, focus);
    }
    QAccessibleEvent selection(chosen, QAccessible::Selection);
    tell(view, selection);
}

QStringList Accessible::actionNames(const std::vector<MenuEntry>& entries)
{
    QStringList names;
    for (const ContextMenuHook::Item& item : ContextMenuHook::flatten(entries))
        names << item.title;
    return names;
}

bool Accessible::runAction(const std::vector<MenuEntry>& entries, const QString& name)
{
    for (const ContextMenuHook::Item& item : ContextMenuHook::flatten(entries)) {
        if (item.title == name) {
            if (item.run)
                item.run();
            return true;
        }
    }
    return false;
}

QList<QWidget*> Accessible::treeChildren(const QWidget* view)
{
    QList<QWidget*> children;
    for (QObject* child : view->children()) {
        if (!child->isWidgetType())
            continue;
        auto* widget = static_cast<QWidget*>(child);
        if (widget->isWindow() || isHidden(widget) || qobject_cast<QMenu*>(widget))
            continue;
        if (isSeeThrough(widget))
            children << treeChildren(widget);
        else
            children << widget;
    }
    return children;
}

QAccessibleInterface* Accessible::treeChild(const QWidget* view, int index)
{
    const QList<QWidget*> children = treeChildren(view);
    return index >= 0 && index < children.size() ? QAccessible::queryAccessibleInterface(children[index])
                                                 : nullptr;
}

int Accessible::treeIndex(const QWidget* view, const QAccessibleInterface* child)
{
    if (!child || !child->object() || !child->object()->isWidgetType())
        return -1;
    return int(treeChildren(view).indexOf(static_cast<QWidget*>(child->object())));
}

} // namespace velto
