#pragma once

#include <QAccessible>
#include <QKeySequence>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;
class QWidget;

namespace velto {

struct MenuEntry;

// What the kit's views tell assistive technologies beyond Qt's defaults: a
// role for a plain view, the selected state of a button that is selected
// rather than checked, views left out of the tree, and the named actions of
// a view's context menu.
//
// A view's selected state is its "selected" property when its class declares
// one; its context menu is the ContextMenuHook that is its direct child (or
// its see-through wrapper's).
namespace Accessible {

// Puts the kit's interfaces in place; safe to call more than once. Widgets
// whose interface was asked for before keep the one they had.
void install();

// Left out of the tree: the view reports itself invisible, with no name and
// no children, and the views that list it skip it.
void hide(QWidget* view);
bool isHidden(const QWidget* view);

// A view that only lays out its controls: left out of the tree, its
// children standing in its place and carrying its context menu.
void setSeeThrough(QWidget* view);
bool isSeeThrough(const QWidget* view);

// The keys that press a view, told as its keybinding (and accelerator), never
// in its name; empty keys tell none.
void setShortcut(QWidget* view, const QKeySequence& keys);
QKeySequence shortcutOf(const QWidget* view);

// The role a plain view (or a label) reports in place of its default. A
// segmented control given the combo box role is one combo box whose value
// (and text) is its chosen option and whose options are its items.
void setRole(QWidget* view, QAccessible::Role role);
std::optional<QAccessible::Role> roleOf(const QWidget* view);
// A button that switches something on and off (Bold): reported as a check
// box, checked while on (its "selected" property when its class declares
// one), never "selected", wherever it is shown. A checkable button with no
// "selected" property and no other role is a switch too.
void setToggle(QAbstractButton* button);

// One of a group of exclusive choices (the buttons with this role under one
// parent): reported as a radio button, checked while chosen, and the arrow
// keys move the choice to the previous or next one, round the group.
void setRadio(QAbstractButton* button);

// A named group of controls that is one stop for Tab and Shift+Tab inside a
// modal view: the control of it the keyboard last stood on (else its chosen
// radio button, else its first control) takes the stop, and the arrows move
// among its controls, round the group. Reported as a grouping.
void setKeyGroup(QWidget* group);
// The group a control belongs to, the nearest around it; none outside any.
QWidget* keyGroupOf(const QWidget* control);

// A sheet or panel that holds the keyboard until it is dismissed: reported
// modal, and Tab and Shift+Tab go round its own controls while it shows.
void setModal(QWidget* view);
// Whether a modal view shown around the widget holds the keyboard.
bool inModal(QWidget* widget);

// Whether the desktop's bridge passes an event on to readers: not a focus
// given outside a menu while one is open, nor the caret or selection of a
// field taking the keyboard, ahead of its focus, or of one not shown.
bool reachesReaders(const QAccessibleEvent& event);

// Whether anything hears accessibility events about view now: a screen
// reader, or the listener of view's kit (none without a view). Events are only
// worth making then.
bool listening(const QWidget* view);
// Hands an event about view to the bridge, and to the listener of view's kit.
void tell(const QWidget* view, QAccessibleEvent& event);

// Tells assistive technologies that a view's value (a combo box's choice) changed.
void valueChanged(QWidget* view);
// Tells assistive technologies that a view's selected state changed: its
// checked state for a switch or a choice.
void selectionChanged(QWidget* view);
// Tells them that the child element at index became the view's chosen one
// and, when the keyboard moved there, its focus.
void childChosen(QWidget* view, int index, bool focused);

// The names of the rows of a menu as actions: a submenu row's name leads
// its children's ("Move to, Work"); separators and disabled rows give none.
QStringList actionNames(const std::vector<MenuEntry>& entries);
// Runs the row named so; false when there is none.
bool runAction(const std::vector<MenuEntry>& entries, const QString& name);

// The children an assistive technology walks for a view: its child widgets
// that are not windows and not hidden, in the order they were added.
QList<QWidget*> treeChildren(const QWidget* view);
// The interface of the tree child at `index`, or null; and the index of a
// child's interface among them, or -1.
QAccessibleInterface* treeChild(const QWidget* view, int index);
int treeIndex(const QWidget* view, const QAccessibleInterface* child);

} // namespace Accessible

} // namespace velto
