/*
 * Drives a note window by keys, reader actions and model calls, then checks what an assistive
 * technology would find in the QAccessible tree and hear as events. A fixture seeds a small
 * library, builds the shell, starts recording and opens one window; the tests then change
 * something and compare roles, names, states and event order. Two clocks matter: animations and
 * toasts follow the scheduler, which tests advance by hand, while Qt's posted and deferred events
 * need their own flush. The event log and the record of spoken words keep growing, so a test
 * clears them just before the step it measures. Key helpers act on the focused widget, which needs
 * an active window.
 */
#include "AccessibleTree.h"
#include "ModelFixture.h"
#include "WindowInput.h"
#include "WindowParts.h"

#include "app/Editor/EditorController.h"
#include "app/Editor/EditorTextView.h"
#include "app/Editor/FindBar.h"
#include "app/Editor/NoteFinder.h"
#include "app/Kit/Accessible.h"
#include "app/Kit/AccessibleAnnouncer.h"
#include "app/Kit/BrandMark.h"
#include "app/Kit/FocusRing.h"
#include "app/Kit/InputMode.h"
#include "app/Kit/KitServices.h"
#include "app/Kit/MenuHost.h"
#include "app/Kit/SegmentedControl.h"
#include "app/Kit/TipController.h"
#include "app/Kit/ToastView.h"
#include "app/Kit/Toggle.h"
#include "app/Kit/VeltoTextField.h"
#include "app/Model/Format.h"
#include "app/Model/Preferences.h"
#include "app/Shell/AppShell.h"
#include "app/Shell/FileOpenQueue.h"
#include "app/Shell/NotePanels.h"
#include "app/Shell/NoteWindow.h"
#include "app/Views/Gallery/GalleryAccessible.h"
#include "app/Views/Gallery/GalleryHeader.h"
#include "app/Views/Gallery/GalleryMenus.h"
#include "app/Views/Gallery/GalleryTiles.h"
#include "app/Views/Gallery/GalleryView.h"
#include "app/Views/Settings/SettingsView.h"
#include "app/Views/Share/ShareViews.h"
#include "app/Views/Tray/TrayPanel.h"
#include "app/Views/Window/DetailView.h"
#include "app/Views/Window/ExportSheet.h"
#include "app/Views/Window/NotSavedMark.h"
#include "core/Invite.h"
#include "core/Palette.h"
#include "support/MotionClock.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTranslator>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace velto::test {
namespace {

// Gives short words to the roles that the expected lists spell out, so a failure can be read. Any
// other role comes back as its number in hexadecimal without a prefix: an editable text, whose
// role is 0x2A, becomes "2a", which is why one test below expects "2a: Search".
QString roleName(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button:
        return u"button"_s;
    case QAccessible::Heading:
        return u"heading"_s;
    case QAccessible::MenuItem:
        return u"item"_s;
    case QAccessible::Separator:
        return u"separator"_s;
    case QAccessible::PopupMenu:
        return u"menu"_s;
    case QAccessible::PageTab:
        return u"tab"_s;
    case QAccessible::List:
        return u"list"_s;
    case QAccessible::ListItem:
        return u"list item"_s;
    default:
        return QString::number(int(role), 16);
    }
}

// The children of an element as "role: name", leaving out invisible ones.
QStringList children(QAccessibleInterface* parent)
{
    QStringList lines;
    // A null parent ends the loop at once and gives an empty list, so a missing element shows up
    // as a failed comparison and not as a crash. Lines keep the order of the child indexes, which
    // lets a caller check reading order by comparing whole lists.
    for (int i = 0; parent && i < parent->childCount(); ++i)
        if (QAccessibleInterface* c = parent->child(i); c && !c->state().invisible)
            lines << roleName(c->role()) + u": "_s + c->text(QAccessible::Name);
    return lines;
}

// Sends a key press straight to a given widget, whether or not it has the focus, and sends no
// release. That is enough for the grid, open menus and the segmented control, which these tests
// expect to react on the press; buttons worked by Space need press() instead, which sends the
// release too.
void key(QWidget* target, int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, code, modifiers);
    QCoreApplication::sendEvent(target, &press);
}

// The name a person hears for a widget the keyboard stands on.
QString heardName(QWidget* w)
{
    // Null is accepted and gives an empty name, so the current focus widget can be passed in even
    // when nothing has the focus.
    QAccessibleInterface* element = w ? QAccessible::queryAccessibleInterface(w) : nullptr;
    return element ? element->text(QAccessible::Name) : QString();
}

// Presses a key on the focused widget as the keyboard does, press and release.
void press(int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* target = QApplication::focusWidget();
    // A failed assertion here leaves this helper and not the test that called it, so the test is
    // marked as failed but carries on with whatever follows the key.
    ASSERT_NE(target, nullptr);
    // Space is the one key given text. Widgets that read typed characters from the event's text
    // get nothing for other codes, so letters meant to be typed into a field are sent with events
    // built in the tests themselves.
    const QString text = code == Qt::Key_Space ? u" "_s : QString();
    QKeyEvent down(QEvent::KeyPress, code, modifiers, text);
    QCoreApplication::sendEvent(target, &down);
    // The release goes to the widget that got the press, even if the press moved the focus. A Qt
    // button clicks on the release of Space and needs both halves of the stroke to arrive at the
    // same place.
    QKeyEvent up(QEvent::KeyRelease, code, modifiers, text);
    QCoreApplication::sendEvent(target, &up);
}

// The widgets Tab reaches from the focused one, in order, until it comes back.
QList<QWidget*> tabChain()
{
    QList<QWidget*> chain {QApplication::focusWidget()};
    // The bound of 80 presses ends a walk that never closes. On return the focus stays where the
    // walk ended, normally on the starting widget again, and callers build on that: a Shift+Tab
    // sent right afterwards is expected to land on the last entry of the chain.
    for (int i = 0; i < 80; ++i) {
        press(Qt::Key_Tab);
        QWidget* next = QApplication::focusWidget();
        // The walk also ends when it meets a widget other than the first a second time. Stops A,
        // B, C, B give the chain A, B, C; without the contains check the loop would add B and C
        // again until the bound. Losing the focus altogether ends it too.
        if (!next || next == chain.first() || chain.contains(next))
            break;
        chain << next;
    }
    return chain;
}

// Keeps one entry per widget, with an empty string for a nameless one, so an index found in the
// names is valid in the chain as well. Tests look up "Select" here and then take the widget at the
// same position.
QStringList names(const QList<QWidget*>& widgets)
{
    QStringList all;
    for (QWidget* w : widgets)
        all << heardName(w);
    return all;
}

// Whether the ring shows around a focused control: the window drawn for a
// keyboard user differs from the one drawn for a pointer user in a band
// just around the control.
bool ringDrawn(QWidget* control)
{
    QWidget* top = control->window();
    InputMode& mode = KitServices::of(control)->inputMode;
    // The same window is drawn twice with nothing changed but the input mode, and no time passes
    // between the two, so a differing pixel comes from the mode. Keyboard mode stays on
    // afterwards; the tests that call this rely on being in it already.
    mode.setKeyboard(false);
    const QImage pointer = top->grab().toImage();
    mode.setKeyboard(true);
    const QImage keyboard = top->grab().toImage();
    // The ring's rectangle is computed in the window's coordinates, widened to whole pixels so a
    // fractional edge is not lost, and cut to the image, since reading a pixel outside it is
    // invalid. For a control at the window's edge, just the part of the ring inside the window is
    // compared.
    const QRect band
        = FocusRing::ringRect(QRectF(QPointF(control->mapTo(top, QPoint(0, 0))), QSizeF(control->size())))
              .toAlignedRect()
              .intersected(keyboard.rect());
    // The scan covers the whole rectangle, the control's own area included, and stops at the first
    // pixel that differs.
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = band.left(); x <= band.right(); ++x)
            if (pointer.pixel(x, y) != keyboard.pixel(x, y))
                return true;
    return false;
}

// A note window as the application makes it, over A (Travel), B (Work), C
// and a deleted T, with assistive technologies listening.
class Accessibility : public ::testing::Test, public ModelFixture {
protected:
    void SetUp() override
    {
        // The motion clock is set up on the test scheduler before the shell or a window exists, so
        // animations started while they are built already follow the time the test controls.
        motion.emplace(scheduler);
        // The ages give the notes a fixed order: A is 10 seconds old, B 20, C 30 and T 50. T was
        // deleted 5 seconds ago and so belongs to Recently Deleted. C has no folder, which the
        // tests use when they move it and undo the move.
        NoteMeta deleted = note(u"T"_s, now->addSecs(-50));
        deleted.deleted = now->addSecs(-5);
        seed({note(u"A"_s, now->addSecs(-10), u"f1"_s), note(u"B"_s, now->addSecs(-20), u"f2"_s),
                 note(u"C"_s, now->addSecs(-30)), deleted},
            {folder(u"f1"_s, u"Travel"_s, 0), folder(u"f2"_s, u"Work"_s, 1)});
        start();
        settle();
        AppShell::Setup setup = windowParts(scheduler);
        // The settings page is made by a factory that receives the shell's own services, so
        // settings opened through the shell share menus, input mode and tips with its windows.
        setup.settings = [this](KitServices& kit) -> QWidget* { return new SettingsView(*app, kit); };
        shell = std::make_unique<AppShell>(*app, scheduler, files, setup);
        // Recording starts once the shell exists, because the services it listens to belong to the
        // shell, and before the window opens. The log therefore already holds the news of the
        // opening when a test body begins.
        events.listen(kit());
        // No pointer position is offered by default, so the place of the real mouse cannot
        // influence a menu. Tests that care about the pointer replace this source with a fixed
        // point.
        kit().menus.setPointerSource([] { return std::optional<QPointF>(); });
        window = shell->openWindow(WindowSeed());
        settle();
        // Opening animations run to their end here, so tests start from a window at rest.
        // Activating the window comes last and is needed by the key helpers:
        // QApplication::focusWidget() answers for the active window.
        scheduler.advance(1);
        QApplication::setActiveWindow(window);
    }
    void TearDown() override
    {
        // Menus are closed and their closing animation is run off while the shell still exists,
        // since the menu controller is reached through it. Then the recorder stops, the shell
        // goes, and the motion clock is taken down last, after the widgets whose animations it
        // drives.
        kit().menus.close();
        scheduler.advance(1);
        events.stop();
        shell.reset();
        motion.reset();
    }

    KitServices& kit() { return shell->kit(); }

    WindowModel& model() { return window->model(); }
    // Looked up on each call and dereferenced without a check, so this is valid as long as the
    // window exists and holds a gallery.
    GalleryView& gallery() { return *window->findChild<GalleryView*>(); }
    QAccessibleInterface* root() { return QAccessible::queryAccessibleInterface(window); }
    // A card is named by its title.
    QString cardName(const QString& id) { return gallery().card(app->index().notes().value(id)).title(); }
    QAccessibleInterface* card(const QString& id) { return GalleryAccessible::card(gallery(), id); }

    AccessibleEvents events;
    // Declared before the shell, which receives it at construction, so it is also destroyed after
    // the shell even if TearDown did not run to its end.
    FileOpenQueue files {scheduler};
    std::unique_ptr<AppShell> shell;
    std::optional<test::MotionClock> motion;
    // Borrowed: the fixture does not delete it. Tests may use it until TearDown resets the shell.
    NoteWindow* window = nullptr;
};

// Builds the expected tree from the model's own sections and compares it with the gallery's page
// element, so the test holds for any grouping by date. It then checks the same cards three more
// ways: by position in their list, by their words, and by a walk from the window.
TEST_F(Accessibility, TheGalleryReadsAsTitlesAndListsOfCardsInReadingOrderFromTheWindow)
{
    // Each section's cards are a list, so a reader says where a card stands in it.
    QStringList expected;
    QList<QStringList> lists;
    for (const NoteSection& section : model().list().sections()) {
        if (!section.title.isEmpty())
            expected << u"heading: "_s + section.title;
        // A section without a title gives no heading, but its list still needs a name for a reader
        // to announce, and that is "Notes". A titled section gives two entries, the heading and a
        // list of the same name.
        expected << u"list: "_s + (section.title.isEmpty() ? u"Notes"_s : section.title);
        QStringList cards;
        for (const NoteMeta& note : section.notes)
            cards << u"list item: "_s + cardName(note.id);
        lists << cards;
    }
    // Recently Deleted follows the model's sections as a heading, a button and a list. T is the
    // one deleted note in the seed, so its list holds a single card.
    expected << u"heading: Recently Deleted"_s << u"button: Empty Recently Deleted"_s
             << u"list: Recently Deleted"_s;
    lists << QStringList {u"list item: "_s + cardName(u"T"_s)};
    QAccessibleInterface* page = GalleryAccessible::page(gallery());
    EXPECT_EQ(children(page), expected);
    QList<QStringList> read;
    // Headings and the button are passed over here, and the lists are read one level deeper in
    // page order, so a card in the wrong section fails even when the number of cards is right.
    for (int i = 0; i < page->childCount(); ++i)
        if (page->child(i)->role() == QAccessible::List)
            read << children(page->child(i));
    EXPECT_EQ(read, lists);
    // Where a card stands: its place in its list and the list's length, as the bridge reads them.
    for (const NoteSection& section : model().list().sections())
        for (qsizetype i = 0; i < section.notes.size(); ++i) {
            QAccessibleInterface* item = card(section.notes[i].id);
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->parent()->role(), QAccessible::List);
            EXPECT_EQ(item->parent()->indexOfChild(item), i);
            EXPECT_EQ(item->parent()->childCount(), section.notes.size());
            EXPECT_EQ(item->parent()->parent(), page);
        }
    // A card's words: its title as the name; preview, date and folder as the description.
    const NoteCard a = gallery().card(app->index().notes().value(u"A"_s));
    EXPECT_EQ(card(u"A"_s)->text(QAccessible::Name), u"A"_s);
    EXPECT_EQ(card(u"A"_s)->text(QAccessible::Description), u"text of A, %1, Travel"_s.arg(a.date(*now)));

    // Reached from the window down, and back up to it.
    QAccessibleInterface* found = find(root(), QAccessible::ListItem, cardName(u"B"_s));
    ASSERT_NE(found, nullptr);
    // The pointers are compared, not the names: the card met by walking down from the window has
    // to be the very element that a lookup by id returns, or a reader would hold two elements for
    // one card.
    EXPECT_EQ(found, card(u"B"_s));
    QAccessibleInterface* up = found;
    // Climbs from the card until it reaches the element whose object is the window. A break
    // anywhere in the parent chain ends the climb in null, which the next check reports.
    while (up && up->object() != window)
        up = up->parent();
    EXPECT_NE(up, nullptr);
    EXPECT_TRUE(found->rect().isValid());
    EXPECT_EQ(found->childCount(), 0);
}

TEST_F(Accessibility, TheSearchFieldIsNamedByWhatItAsksFor)
{
    QAccessibleInterface* search = find(root(), QAccessible::EditableText, u"Search"_s);
    ASSERT_NE(search, nullptr);
    EXPECT_TRUE(search->state().editable);
}

TEST_F(Accessibility, DecorationsAndBackdropsAreLeftOutOfTheTree)
{
    // A confirmation is put up first, so that a scrim and a modal sheet exist as well while the
    // tree is examined.
    model().confirm(u"Empty?"_s, u"Gone for good."_s, u"Empty"_s, true, true, [] {});
    scheduler.advance(1);
    QList<QWidget*> hidden;
    for (QWidget* w : window->findChildren<QWidget*>())
        if (Accessible::isHidden(w))
            hidden << w;
    // The header's fade, the carried card's layer, the title band and the dialog's scrim.
    EXPECT_GE(hidden.size(), 4);
    for (QAccessibleInterface* node : walk(root())) {
        // Cards and other drawn elements may have no object, or one that is not a widget, and are
        // passed over before the cast. The failure message below reads the object too, but it is
        // built just when the check fails, and then the object is known to be there.
        const bool left = node->object() && node->object()->isWidgetType()
            && Accessible::isHidden(static_cast<QWidget*>(node->object()));
        EXPECT_FALSE(left) << node->object()->metaObject()->className();
    }
    QAccessibleInterface* dialog = find(root(), QAccessible::Dialog, u"Empty?"_s);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->state().modal);
}

// Runs the same press on card C in three situations. Opening and picking exclude each other: a
// plain press opens, a press while picking toggles the pick, and a note marked as a guest's opens
// even while picking.
TEST_F(Accessibility, ACardsPressOpensItOrTogglesItsPickAndAGuestNoteAlwaysOpens)
{
    const struct {
        const char* name;
        bool picking;
        bool guest;
        bool opens;
    } cases[] = {
        {"plain", false, false, true},
        {"picking", true, false, false},
        {"guest while picking", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no open note and no picks. Without this the open note from the
        // first case would still be there when the second expects none.
        model().closeNote();
        model().selection().clearPicked();
        if (c.picking)
            model().selection().beginPicking();
        // The callback stays installed on the gallery, so it carries its own copy of the flag
        // instead of referring to the loop variable. It answers for C alone; other cards get no
        // guest information.
        gallery().guestInfo = [guest = c.guest](const QString& id) -> std::optional<GuestCard> {
            if (guest && id == u"C"_s)
                return GuestCard {u"Host"_s, PeerRole::editor};
            return std::nullopt;
        };
        QAccessibleInterface* c3 = card(u"C"_s);
        ASSERT_NE(c3, nullptr);
        ASSERT_FALSE(actions(c3).isEmpty());
        EXPECT_EQ(actions(c3).first(), QAccessibleActionInterface::pressAction());
        act(c3, QAccessibleActionInterface::pressAction());
        EXPECT_EQ(model().openID(), c.opens ? std::optional<QString>(u"C"_s) : std::nullopt);
        // The picked state must be the opposite of the open state. In "picking" C is picked and
        // nothing is open; in "guest while picking" C is open and not picked.
        EXPECT_EQ(model().selection().picked().contains(u"C"_s), !c.opens);
    }
    gallery().guestInfo = nullptr;
}

TEST_F(Accessibility, ACardsMenuRowsAreItsNamedActions)
{
    QAccessibleInterface* a = card(u"A"_s);
    // The list is compared whole and in order: the press comes first, then the rows of the card's
    // menu. A row with a submenu does not appear by itself but as one action per choice, named
    // "Move to, Work", because a reader's list of actions has no levels.
    EXPECT_EQ(actions(a),
        QStringList({QAccessibleActionInterface::pressAction(), u"Open"_s, u"Open in New Window"_s,
            u"Select"_s, u"Pin to Top"_s, u"Move to, All Notes"_s, u"Move to, Travel"_s, u"Move to, Work"_s,
            u"Duplicate"_s, u"Delete"_s}));
    // Running the action by its full name has the same effect as choosing the row in the menu: A
    // leaves Travel, f1, and its index entry says f2.
    act(a, u"Move to, Work"_s);
    EXPECT_EQ(app->index().notes().value(u"A"_s).folder, u"f2"_s);
    act(card(u"A"_s), u"Pin to Top"_s);
    EXPECT_TRUE(app->index().notes().value(u"A"_s).pinned);
    // A deleted note offers only what its menu offers.
    EXPECT_EQ(actions(card(u"T"_s)),
        QStringList({QAccessibleActionInterface::pressAction(), u"Restore"_s, u"Select"_s,
            u"Delete Permanently…"_s}));
}

TEST_F(Accessibility, TheKeysSelectionIsTheFocusAndPicksAreTheSelectedState)
{
    QWidget* grid = gallery().scrollArea();
    // The grid gets the focus with a neutral reason and the log is cleared afterwards, so the news
    // of the focus change itself is not counted among the events of the keys.
    grid->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(gallery().gridFocused());
    events.events.clear();
    key(grid, Qt::Key_Right);
    const std::optional<QString> first = model().selection().selectedID();
    ASSERT_TRUE(first);
    // The whole list is compared, so one key must give exactly one focus event, named by the card
    // and not by the grid.
    EXPECT_EQ(events.names(QAccessible::Focus), QStringList {cardName(*first)});
    QAccessibleInterface* chosen = card(*first);
    EXPECT_TRUE(chosen->state().focused);
    EXPECT_TRUE(chosen->state().selected);
    EXPECT_EQ(GalleryAccessible::page(gallery())->focusChild(), chosen);
    // The card is the focus, not the grid around it as well.
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(grid)->state().focused);

    key(grid, Qt::Key_Right);
    ASSERT_NE(model().selection().selectedID(), first);
    // The log was not cleared after the first key, so this key's event is the second one. value()
    // returns an empty string if it is missing, which makes the test fail without reading past the
    // end.
    EXPECT_EQ(events.names(QAccessible::Focus).value(1), cardName(*model().selection().selectedID()));
    EXPECT_FALSE(card(*first)->state().focused);

    events.events.clear();
    model().selection().pick(u"C"_s, NoteSelection::PickMode::toggle);
    EXPECT_EQ(events.names(QAccessible::Selection), QStringList {cardName(u"C"_s)});
    EXPECT_TRUE(card(u"C"_s)->state().selected);
    // Both halves have to be false: B is not told as selected, and the keys' selection does not
    // stand on it. Picking C must not spill over to a neighbour.
    EXPECT_FALSE(card(u"B"_s)->state().selected || model().selection().selectedID() == u"B"_s);
}

// Follows a card's menu from opening to choosing in a submenu. The host element has one child per
// open level, so the submenu appears as a second child beside the first menu and not inside its
// row.
TEST_F(Accessibility, MenuRowsCarryShortcutsAndChecksAndTheLitRowIsTheFocus)
{
    const NoteMeta a = app->index().notes().value(u"A"_s);
    // Opened as a right click opens it, with the keys.
    kit().menus.present(GalleryMenus::entries(model(), a), QPointF(120, 200), window);
    scheduler.advance(0.3);
    QAccessibleInterface* host = QAccessible::queryAccessibleInterface(window->findChild<MenuHost*>());
    ASSERT_NE(host, nullptr);
    ASSERT_EQ(host->childCount(), 1);
    QAccessibleInterface* menu = host->child(0);
    EXPECT_EQ(menu->role(), QAccessible::PopupMenu);
    EXPECT_TRUE(menu->state().modal);
    // "Move to" appears as a single row while its submenu is closed, and the separator keeps its
    // place with an empty name. The row's position in this list matters for the key steps further
    // down.
    EXPECT_EQ(children(menu),
        QStringList({u"item: Open"_s, u"item: Open in New Window"_s, u"item: Select"_s, u"item: Pin to Top"_s,
            u"item: Move to"_s, u"item: Duplicate"_s, u"separator: "_s, u"item: Delete"_s}));
    QAccessibleInterface* pin = find(menu, QAccessible::MenuItem, u"Pin to Top"_s);
    EXPECT_EQ(pin->text(QAccessible::Accelerator), u"Ctrl+Shift+P"_s);
    // The shortcut is offered in two places, as the accelerator text and as the key binding of the
    // press action, because readers differ in which one they ask for.
    EXPECT_EQ(pin->actionInterface()->keyBindingsForAction(QAccessibleActionInterface::pressAction()),
        QStringList {u"Ctrl+Shift+P"_s});
    QAccessibleInterface* moveTo = find(menu, QAccessible::MenuItem, u"Move to"_s);
    EXPECT_TRUE(moveTo->state().hasPopup && moveTo->state().expandable && moveTo->state().collapsed);
    EXPECT_FALSE(moveTo->state().expanded);

    events.events.clear();
    key(window, Qt::Key_Down);
    key(window, Qt::Key_Down);
    // Nothing is lit when the menu has just opened, so two Down keys light the first and the
    // second row, and each is heard once.
    EXPECT_EQ(events.names(QAccessible::Focus), QStringList({u"Open"_s, u"Open in New Window"_s}));
    EXPECT_TRUE(find(menu, QAccessible::MenuItem, u"Open in New Window"_s)->state().focused);

    // The submenu: the note's folder is the checked row.
    while (kit().menus.levels().front().highlighted != 4)
        key(window, Qt::Key_Down);
    // Row 4, counted from zero, is "Move to": Open, Open in New Window, Select, Pin to Top, Move
    // to. The light stood on row 1, so the loop pressed Down three times. Right then opens the
    // submenu and lights its first row, "All Notes".
    key(window, Qt::Key_Right);
    scheduler.advance(0.3);
    ASSERT_EQ(host->childCount(), 2);
    // The row is looked up again through the host after the submenu has opened, and must now say
    // expanded where it said collapsed before.
    moveTo = find(host->child(0), QAccessible::MenuItem, u"Move to"_s);
    ASSERT_NE(moveTo, nullptr);
    EXPECT_TRUE(moveTo->state().expanded);
    EXPECT_FALSE(moveTo->state().collapsed);
    QAccessibleInterface* folders = host->child(1);
    EXPECT_TRUE(find(folders, QAccessible::MenuItem, u"Travel"_s)->state().checked);
    EXPECT_FALSE(find(folders, QAccessible::MenuItem, u"Work"_s)->state().checked);
    EXPECT_EQ(events.names(QAccessible::Focus).constLast(), u"All Notes"_s);

    act(find(folders, QAccessible::MenuItem, u"Work"_s), QAccessibleActionInterface::pressAction());
    EXPECT_EQ(app->index().notes().value(u"A"_s).folder, u"f2"_s);
}

TEST_F(Accessibility, TheOpenNoteHidesTheGalleryAndNamesItsControls)
{
    model().open(u"A"_s);
    scheduler.advance(1);
    // The gallery stays in the tree beneath an open note, so its cards can still be found; their
    // invisible state is what tells a reader to pass over them.
    QAccessibleInterface* a = card(u"A"_s);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->state().invisible);
    auto* detail = window->findChild<DetailView*>();
    QStringList names {u"Back to all notes"_s};
    // isHidden() asks about the icon itself, while isVisible() would also depend on its ancestors
    // being shown. With the back button this gives five names, so four icons are expected for an
    // open note.
    for (BarIcon* icon : detail->barIcons())
        if (!icon->isHidden())
            names << icon->accessibleName();
    EXPECT_EQ(names.size(), 5);
    const std::vector<QAccessibleInterface*> all = walk(root());
    for (const QString& name : names) {
        QAccessibleInterface* button = find(root(), QAccessible::Button, name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        EXPECT_FALSE(name.isEmpty());
        EXPECT_FALSE(button->state().invisible) << name.toStdString();
        EXPECT_EQ(actions(button).value(0), QAccessibleActionInterface::pressAction());
    }
    // The back button is pressed through its accessible action, the way a reader does it. The note
    // closes, and the card found before as invisible is offered again.
    act(find(root(), QAccessible::Button, u"Back to all notes"_s), QAccessibleActionInterface::pressAction());
    EXPECT_EQ(model().openID(), std::nullopt);
    EXPECT_FALSE(card(u"A"_s)->state().invisible);
}

TEST_F(Accessibility, TheNotesTextIsAnEditableTextReadByUnit)
{
    model().open(u"A"_s);
    scheduler.advance(1);
    ASSERT_NE(window->controller(), nullptr);
    EditorTextView* editor = &window->controller()->textView();
    // The selection stops one short of the length, so the storage's closing line break stays in
    // place and the inserted words replace everything before it. That break is why the last line
    // below reads "Second line" followed by a line break.
    editor->engine().setSelectedRange({0, editor->engine().textStorage().length() - 1});
    editor->engine().insertText(u"Hello big world\nSecond line"_s);
    QAccessibleInterface* note = find(root(), QAccessible::EditableText, u"Note"_s);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->object(), editor);
    EXPECT_TRUE(note->state().editable && note->state().multiLine && note->state().focusable);
    QAccessibleTextInterface* text = note->textInterface();
    ASSERT_NE(text, nullptr);
    ASSERT_NE(note->editableTextInterface(), nullptr);
    EXPECT_EQ(text->characterCount(), editor->engine().textStorage().length());
    EXPECT_EQ(text->text(0, text->characterCount()), editor->engine().textStorage().string());
    // The caret stands after the inserted text: "Hello big world" with its line break is 16
    // characters and "Second line" is 11, which makes 27.
    EXPECT_EQ(text->cursorPosition(), 27);

    // Each row asks for the unit around an offset. Offset 7 lies in "big", which starts at 6, and
    // offset 20 lies in the second line, which starts at 16. Line and paragraph agree there
    // because that line is not wrapped.
    const struct {
        int offset;
        QAccessible::TextBoundaryType unit;
        QString at;
        int start;
    } units[] = {
        {1, QAccessible::CharBoundary, u"e"_s, 1},
        {7, QAccessible::WordBoundary, u"big"_s, 6},
        {12, QAccessible::WordBoundary, u"world"_s, 10},
        {3, QAccessible::ParagraphBoundary, u"Hello big world\n"_s, 0},
        {20, QAccessible::ParagraphBoundary, u"Second line\n"_s, 16},
        {20, QAccessible::LineBoundary, u"Second line\n"_s, 16},
    };
    for (const auto& u : units) {
        SCOPED_TRACE(u.at.toStdString());
        int start = -1;
        int end = -1;
        EXPECT_EQ(text->textAtOffset(u.offset, u.unit, &start, &end), u.at);
        EXPECT_EQ(start, u.start);
        // The end is exclusive: "big" starts at 6 and has three characters, so its end is 9.
        EXPECT_EQ(end, u.start + u.at.size());
    }
    int start = -1;
    int end = -1;
    EXPECT_EQ(text->textBeforeOffset(20, QAccessible::LineBoundary, &start, &end), u"Hello big world\n"_s);
    EXPECT_EQ(text->textAfterOffset(3, QAccessible::LineBoundary, &start, &end), u"Second line\n"_s);
    // Both calls wrote to the same variables, so this is the start reported by the second one, the
    // line after offset 3, which begins at 16.
    EXPECT_EQ(start, 16);

    // Where a character is drawn and the character drawn at a point agree.
    const QRect third = text->characterRect(2);
    ASSERT_TRUE(third.isValid());
    EXPECT_GT(text->characterRect(3).left(), third.left());
    EXPECT_EQ(text->offsetAtPoint(third.center()), 2);

    // The accessible interface takes a start and an end, while the engine's range holds a start
    // and a length. Selecting 6 to 9 must therefore give the range (6, 3), and reading it back
    // must give 6 and 9 again.
    text->setSelection(0, 6, 9);
    EXPECT_EQ(editor->engine().selectedRange(), TextRange(6, 3));
    EXPECT_EQ(text->selectionCount(), 1);
    text->selection(0, &start, &end);
    EXPECT_EQ(std::pair(start, end), std::pair(6, 9));
    text->setCursorPosition(4);
    EXPECT_EQ(editor->engine().selectedRange(), TextRange(4, 0));
    EXPECT_EQ(text->selectionCount(), 0);

    // Edits through the accessible interface also use start and end. Replacing 6 to 9, the word
    // "big", gives the 17 characters "Hello small world", and deleting 0 to 6 then takes away
    // "Hello " with its space.
    note->editableTextInterface()->replaceText(6, 9, u"small"_s);
    EXPECT_EQ(text->text(0, 17), u"Hello small world"_s);
    note->editableTextInterface()->deleteText(0, 6);
    EXPECT_EQ(text->text(0, 11), u"small world"_s);
    // With editing turned off, the state says read-only and an insertion through the interface
    // leaves the text as it was, so a reader cannot write where the keyboard could not.
    editor->setEditable(false);
    EXPECT_TRUE(note->state().readOnly);
    note->editableTextInterface()->insertText(0, u"x"_s);
    EXPECT_EQ(text->text(0, 11), u"small world"_s);
}

TEST_F(Accessibility, TypingAndCaretMovesAreHeardWithTheirText)
{
    model().open(u"A"_s);
    scheduler.advance(1);
    ASSERT_NE(window->controller(), nullptr);
    EditorTextView* editor = &window->controller()->textView();
    editor->engine().setSelectedRange({0, editor->engine().textStorage().length() - 1});
    editor->engine().insertText(u"abc"_s);
    editor->setFocus(Qt::OtherFocusReason);
    events.events.clear();
    // Presses go directly to the editor with the character as their text, so this also types
    // letters, which press() does not do.
    auto type = [&](int code, const QString& t = {}) {
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, t);
        QCoreApplication::sendEvent(editor, &press);
    };
    // Turns the log into lines of event type in hexadecimal, position and text, keeping just the
    // events of editable texts, and then empties it. Each call therefore reports what happened
    // since the last one, and focus or button news does not disturb the comparison.
    auto heard = [&] {
        QStringList lines;
        for (const AccessibleEvents::Event& e : events.events)
            if (e.role == QAccessible::EditableText)
                lines << u"%1 %2 %3"_s.arg(int(e.type), 0, 16).arg(e.position).arg(e.text);
        events.events.clear();
        return lines;
    };
    // Builds an expected line in the same format. For a change of selection the position is the
    // start and the text is the end, so selecting 0 to 2 reads as position 0 with the text "2".
    const auto line = [](QAccessible::Event t, int position, const QString& text = {}) {
        return u"%1 %2 %3"_s.arg(int(t), 0, 16).arg(position).arg(text);
    };
    type(Qt::Key_X, u"x"_s);
    // The steps build on one another: "abc" becomes "abcx" with the caret at 4, Left moves it to
    // 3, and Backspace removes the "c" at 2. The text is then "abx", which the selection and the
    // typed "z" below work on.
    EXPECT_EQ(heard(),
        QStringList({line(QAccessible::TextInserted, 3, u"x"_s), line(QAccessible::TextCaretMoved, 4)}));
    type(Qt::Key_Left);
    EXPECT_EQ(heard(), QStringList {line(QAccessible::TextCaretMoved, 3)});
    type(Qt::Key_Backspace);
    EXPECT_EQ(heard(),
        QStringList({line(QAccessible::TextRemoved, 2, u"c"_s), line(QAccessible::TextCaretMoved, 2)}));
    // Selecting back to the start leaves the caret where it stood, at the selection's end.
    editor->engine().setSelectedRange({0, 2});
    EXPECT_EQ(heard(), QStringList {line(QAccessible::TextSelectionChanged, 0, u"2"_s)});
    // Typing over a selection removes it and inserts the new text where it stood.
    type(Qt::Key_Z, u"z"_s);
    // The order is part of the promise: removal, insertion, caret, selection. A reader that
    // follows the events in turn ends up with the text "zx" and the caret at 1.
    EXPECT_EQ(heard(),
        QStringList({line(QAccessible::TextRemoved, 0, u"ab"_s), line(QAccessible::TextInserted, 0, u"z"_s),
            line(QAccessible::TextCaretMoved, 1), line(QAccessible::TextSelectionChanged, 1, u"1"_s)}));
    editor->engine().undo();
    // Just the first two events of the undo are compared, the text that left and the text that
    // came back; what is told about caret or selection after them is left open.
    EXPECT_EQ(heard().mid(0, 2),
        QStringList(
            {line(QAccessible::TextRemoved, 0, u"z"_s), line(QAccessible::TextInserted, 0, u"ab"_s)}));
}

// A list is heard as it is drawn: each item led by its bullet, number or
// box, ticked or not; a tick by keyboard is heard as the box changing, and
// Undo takes it back.
TEST_F(Accessibility, ListItemsAreReadWithTheirMarkersNumbersAndTicks)
{
    model().open(u"A"_s);
    scheduler.advance(1);
    ASSERT_NE(window->controller(), nullptr);
    EditorTextView* editor = &window->controller()->textView();
    EditingEngine& engine = editor->engine();
    // The words are put in as plain text first and given their kinds afterwards by range, since
    // the markers are not part of the stored text.
    engine.setSelectedRange({0, engine.textStorage().length() - 1});
    engine.insertText(u"Milk\nEggs\nStir\nServe\nHot\nEnd"_s);
    const auto blocks = [&](TextRange range, BlockKind kind) {
        engine.setSelectedRange(range);
        engine.setBlock(kind);
    };
    // Offsets in the stored text are: Milk 0, Eggs 5, Stir 10, Serve 15, Hot 21, End 25. The range
    // 0 to 8 touches the first two paragraphs and 10 to 19 the next two; a kind applies to each
    // paragraph the range touches, even in part.
    blocks({0, 8}, BlockKind::check);
    blocks({10, 9}, BlockKind::number);
    blocks({21, 1}, BlockKind::bullet);
    engine.setSelectedRange({10, 0});
    QAccessibleInterface* note = find(root(), QAccessible::EditableText, u"Note"_s);
    ASSERT_NE(note, nullptr);
    QAccessibleTextInterface* text = note->textInterface();
    ASSERT_NE(text, nullptr);
    // What a reader gets is longer than what is stored, as each marker adds its sign and a space.
    // "Stir", at 10 in the storage, stands at 17 here: two lines of seven characters and then the
    // three of "1. ".
    const QString spoken = u"\u2610 Milk\n\u2610 Eggs\n1. Stir\n2. Serve\n\u2022 Hot\nEnd\n"_s;
    EXPECT_EQ(text->text(0, text->characterCount()), spoken);
    EXPECT_EQ(note->text(QAccessible::Value), spoken);
    // The caret at an item's start stands after its marker.
    EXPECT_EQ(text->cursorPosition(), spoken.indexOf(u"Stir"_s));
    int start = -1;
    int end = -1;
    EXPECT_EQ(text->textAtOffset(int(spoken.indexOf(u"Eggs"_s)), QAccessible::LineBoundary, &start, &end),
        u"\u2610 Eggs\n"_s);
    EXPECT_EQ(start, spoken.indexOf(u"\u2610 Eggs"_s));
    EXPECT_EQ(text->textAfterOffset(start, QAccessible::LineBoundary, &start, &end), u"1. Stir\n"_s);
    // A place inside a marker is its item's start; offsets after it map back.
    text->setCursorPosition(int(spoken.indexOf(u"2. "_s)) + 1);
    EXPECT_EQ(engine.selectedRange(), TextRange(15, 0));
    // Spoken offsets are translated on the way in: "Eggs" is at 9 in the spoken text, after two
    // markers, and becomes the stored range that starts at 5 with length 4.
    text->setSelection(0, int(spoken.indexOf(u"Eggs"_s)), int(spoken.indexOf(u"Eggs"_s)) + 4);
    EXPECT_EQ(engine.selectedRange(), TextRange(5, 4));

    events.events.clear();
    engine.setSelectedRange({1, 0});
    engine.toggleChecks();
    // A tick swaps a single character for another, so every offset after it stays the same and the
    // expected text differs in its first character alone.
    const QString ticked = u"\u2611"_s + spoken.mid(1);
    EXPECT_EQ(text->text(0, text->characterCount()), ticked);
    QStringList heard;
    for (const AccessibleEvents::Event& e : events.events)
        if (e.type == QAccessible::TextRemoved || e.type == QAccessible::TextInserted)
            heard << u"%1 %2"_s.arg(e.position).arg(e.text);
    // The box is told as one character leaving and another arriving at the same place; the words
    // "Milk" are not repeated.
    EXPECT_EQ(heard, QStringList({u"0 \u2610"_s, u"0 \u2611"_s}));
    engine.undo();
    EXPECT_EQ(text->text(0, text->characterCount()), spoken);
}

// The numbers a reader hears are the ones drawn: a list counts on over the
// deeper items of any kind nested in it, and ends at a paragraph at its own
// level or above.
TEST_F(Accessibility, SpokenNumbersAreTheDrawnOnes)
{
    model().open(u"A"_s);
    scheduler.advance(1);
    ASSERT_NE(window->controller(), nullptr);
    EditingEngine& engine = window->controller()->textView().engine();
    QAccessibleInterface* note = find(root(), QAccessible::EditableText, u"Note"_s);
    ASSERT_NE(note, nullptr);
    struct Line {
        const char16_t* text;
        BlockKind kind;
        int indent;
    };
    // Each case lists paragraphs with kind and indent, and what must be heard. Deeper items do not
    // disturb the count, so "third" is 3 after a nested bullet; numbers one level down are
    // letters, starting at "a"; code between two items lets the count go on to 2; a bullet at the
    // same level starts it again at 1.
    const struct {
        const char* what;
        std::vector<Line> lines;
        const char16_t* spoken;
    } cases[] = {
        {"a nested bullet",
            {{u"first", BlockKind::number, 0}, {u"second", BlockKind::number, 0},
                {u"sub", BlockKind::bullet, 1}, {u"third", BlockKind::number, 0}},
            u"1. first\n2. second\n\u25e6 sub\n3. third\n"},
        {"a nested check list and numbers",
            {{u"zero", BlockKind::number, 0}, {u"one", BlockKind::number, 0}, {u"x", BlockKind::check, 1},
                {u"y", BlockKind::number, 1}, {u"uno", BlockKind::number, 0}, {u"dos", BlockKind::number, 0}},
            u"1. zero\n2. one\n\u2610 x\na. y\n3. uno\n4. dos\n"},
        {"code inside the list",
            {{u"a", BlockKind::number, 0}, {u"let x", BlockKind::mono, 0}, {u"b", BlockKind::number, 0}},
            u"1. a\nlet x\n2. b\n"},
        {"a bullet at the list's level",
            {{u"a", BlockKind::number, 0}, {u"dot", BlockKind::bullet, 0}, {u"b", BlockKind::number, 0}},
            u"1. a\n\u2022 dot\n1. b\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList words;
        for (const Line& line : c.lines)
            words << QString::fromUtf16(line.text);
        // One editor serves all cases. The old text is selected up to its closing line break and
        // set back to plain body before the new words go in, so kinds left from the last case do
        // not leak into this one.
        engine.setSelectedRange({0, engine.textStorage().length() - 1});
        engine.setBlock(BlockKind::body);
        engine.insertText(words.join(u'\n'));
        // Counts through the stored text, where a paragraph takes its length plus one for the line
        // break. In the first case the paragraphs start at 0, 6, 13 and 17. Markers are not
        // counted, because they are spoken but not stored.
        qsizetype at = 0;
        for (const Line& line : c.lines) {
            const qsizetype length = QStringView(line.text).size();
            engine.setSelectedRange({at, 0});
            engine.setBlock(line.kind);
            // The indent is reached in single steps after the kind has been set, the way a person
            // would press the key once per level.
            for (int i = 0; i < line.indent; ++i)
                engine.changeIndent(1);
            at += length + 1;
        }
        QAccessibleTextInterface* text = note->textInterface();
        EXPECT_EQ(text->text(0, text->characterCount()), QString::fromUtf16(c.spoken));
    }
}

// A tick, an untick, and an item numbered anew where the caret is are
// announced once, in words, whatever made them: a key, a click, Undo.
TEST_F(Accessibility, TicksUnticksAndNewNumbersAreAnnouncedInWords)
{
    model().open(u"A"_s);
    scheduler.advance(1);
    EditorTextView* editor = &window->controller()->textView();
    EditingEngine& engine = editor->engine();
    engine.setSelectedRange({0, engine.textStorage().length() - 1});
    engine.insertText(u"Milk\nEggs\nfirst\nsecond\nthird\nEnd"_s);
    const auto blocks = [&](TextRange range, BlockKind kind) {
        engine.setSelectedRange(range);
        engine.setBlock(kind);
    };
    // The text starts Milk at 0, Eggs at 5, first at 10, second at 16 and third at 23. The range 0
    // to 9 makes the first two check items, and 10 to 28 makes the next three numbered ones. "End"
    // stays plain.
    blocks({0, 9}, BlockKind::check);
    blocks({10, 18}, BlockKind::number);
    editor->setFocus();
    // Taken once, before the steps run. It stays right for the step that uses it, because ticks
    // change no characters and nothing is inserted in front of "second" before then.
    const qsizetype second = engine.textStorage().string().indexOf(u"second"_s);
    // The steps run in this order on one text. Return after "second!" makes an empty item 3, so
    // "third" becomes 4; Return in front of "third" adds another empty item and pushes it to 5. A
    // longer word or a moved caret changes no number and must stay silent.
    const struct {
        const char* what;
        std::function<void()> act;
        QStringList heard;
    } steps[] = {
        {"a tick by its key",
            [&] {
                engine.setSelectedRange({1, 0});
                engine.toggleChecks();
            },
            {u"Milk, checked"_s}},
        {"its undo", [&] { engine.undo(); }, {u"Milk, not checked"_s}},
        {"two ticked at once",
            [&] {
                engine.setSelectedRange({1, 6});
                engine.toggleChecks();
            },
            {u"Milk, checked, Eggs, checked"_s}},
        {"words typed in an item",
            [&] {
                engine.setSelectedRange({second + 6, 0});
                engine.insertText(u"!"_s);
            },
            {}},
        {"Return after an item", [&] { press(Qt::Key_Return); }, {u"3."_s}},
        {"Return before an item's words",
            [&] {
                engine.setSelectedRange({engine.textStorage().string().indexOf(u"third"_s), 0});
                press(Qt::Key_Return);
            },
            {u"5. third"_s}},
        {"the caret moved",
            [&] {
                engine.setSelectedRange({0, 0});
            },
            {}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        // Cleared before each step, so the list holds what this step said and nothing else. A news
        // item spoken twice would make the comparison fail.
        spoken.said.clear();
        step.act();
        EXPECT_EQ(spoken.said, step.heard);
    }
}

TEST_F(Accessibility, TheSharePanelNamesItsControlsAndOffersAPersonsMenu)
{
    // The callbacks write down what they were asked to do, which lets the test tell a control that
    // works from one that is merely named.
    ShareActions callbacks;
    QStringList calls;
    callbacks.showQR = [&calls](const QString&) { calls << u"qr"_s; };
    callbacks.people.remove = [&calls](const QString& id) { calls << u"remove "_s + id; };
    SharePopover popover(callbacks);
    ShareState state;
    // The panel needs a live session, the person's own id, the host's role, an invite and two
    // people before it shows its full set of controls. The second person is the guest whose row is
    // tried below.
    state.session = ShareState::Session {LiveSession::State::live(), u"me"_s};
    state.role = PeerRole::host;
    state.invite = Invite(QByteArray(Invite::endpointBytes, 7), QByteArray(Invite::secretBytes, 8));
    state.peers = {Peer {u"me"_s, u"Me"_s, 0x3366CC, PeerRole::host},
        Peer {u"g"_s, u"Guest"_s, 0x3366CC, PeerRole::editor}};
    popover.setState(state);
    popover.show();
    QAccessibleInterface* panel = QAccessible::queryAccessibleInterface(&popover);
    for (const QString& name : {u"Copy link"_s, u"Share"_s, u"Show QR code"_s, u"Stop Sharing"_s}) {
        QAccessibleInterface* button = find(panel, QAccessible::Button, name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        EXPECT_EQ(actions(button).value(0), QAccessibleActionInterface::pressAction()) << name.toStdString();
    }
    act(find(panel, QAccessible::Button, u"Show QR code"_s), QAccessibleActionInterface::pressAction());
    EXPECT_EQ(calls, QStringList {u"qr"_s});
    // The link reads as the whole invite link, not its short form.
    bool linkFound = false;
    // The tree is searched for an element whose name equals the complete link, since what the
    // panel draws may be shortened.
    for (QAccessibleInterface* node : walk(panel))
        linkFound = linkFound || node->text(QAccessible::Name) == state.invite->link();
    EXPECT_TRUE(linkFound);
    // A guest's row offers its menu as actions.
    QAccessibleInterface* guest = nullptr;
    // The name alone is not enough, as the same word may stand on several elements of the row, so
    // the one that also offers "Remove" is taken. The callback must then receive the guest's id,
    // "g", and not the displayed name.
    for (QAccessibleInterface* node : walk(panel))
        if (node->text(QAccessible::Name) == u"Guest"_s && actions(node).contains(u"Remove"_s))
            guest = node;
    ASSERT_NE(guest, nullptr);
    act(guest, u"Remove"_s);
    EXPECT_EQ(calls.last(), u"remove g"_s);
}

TEST_F(Accessibility, SettingsNameTheirSectionsAndHideTheMark)
{
    // A settings view made directly with the shell's services, not through the shell, so the
    // section shown depends on this test alone.
    SettingsView settings(*app, kit());
    settings.resize(720, 560);
    settings.show();
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(&settings);
    // The sections are the tabs of one list of tabs; the one shown is selected, none is "checked".
    QAccessibleInterface* tabs = find(view, QAccessible::PageTabList, u"Sections"_s);
    ASSERT_NE(tabs, nullptr);
    const QStringList sections {u"General"_s, u"Appearance"_s, u"Typography"_s, u"Storage"_s, u"About"_s};
    EXPECT_EQ(children(tabs),
        QStringList({u"tab: General"_s, u"tab: Appearance"_s, u"tab: Typography"_s, u"tab: Storage"_s,
            u"tab: About"_s}));
    // Collects the names of the selected tabs and checks on the way that none can be checked. A
    // missing tab is reported and skipped, so the other tabs are still examined and no null
    // element is read.
    auto selected = [&] {
        QStringList on;
        for (const QString& name : sections) {
            QAccessibleInterface* tab = find(tabs, QAccessible::PageTab, name);
            if (!tab) {
                ADD_FAILURE() << "no tab " << name.toStdString();
                continue;
            }
            EXPECT_FALSE(tab->state().checkable || tab->state().checked) << name.toStdString();
            if (tab->state().selected)
                on << name;
        }
        return on;
    };
    EXPECT_EQ(selected(), QStringList {u"General"_s});
    events.events.clear();
    act(find(tabs, QAccessible::PageTab, u"Appearance"_s), QAccessibleActionInterface::pressAction());
    EXPECT_EQ(selected(), QStringList {u"Appearance"_s});
    // Changing the section changes two tabs, and both are told: first the one that lost the
    // selection, then the one that gained it.
    EXPECT_EQ(events.names(QAccessible::Selection), QStringList({u"General"_s, u"Appearance"_s}));
    // Makes sure a mark exists at all; otherwise the loop below would pass just because there was
    // nothing to find.
    ASSERT_FALSE(settings.findChildren<VeltoMark*>().isEmpty());
    for (QAccessibleInterface* node : walk(view))
        EXPECT_FALSE(dynamic_cast<VeltoMark*>(node->object()));
    // The section that was left goes with the next turn of the event loop; this test has none.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(Accessibility, TheTextSizeSliderIsAdjustableByStepsAndReadsAsAPercent)
{
    SettingsView settings(*app, kit());
    settings.resize(720, 560);
    settings.show();
    settings.choose(SettingsSection::typography);
    // Sets a known start for the steps that follow, whatever the preferences held before.
    app->preferences().setTextScale(1.0);
    QAccessibleInterface* slider
        = find(QAccessible::queryAccessibleInterface(&settings), QAccessible::Slider, u"Text size"_s);
    ASSERT_NE(slider, nullptr);
    // The slider is one element without parts, so a reader meets a single control with a value and
    // no separate handle or track.
    EXPECT_EQ(slider->childCount(), 0);
    EXPECT_EQ(slider->text(QAccessible::Value), Format::percent(1.0));
    QAccessibleValueInterface* value = slider->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->minimumValue().toDouble(), 0.85);
    EXPECT_EQ(value->maximumValue().toDouble(), 1.6);
    EXPECT_EQ(value->minimumStepSize().toDouble(), 0.05);

    // The cases run one after another on the same preference: 1.0 goes up to 1.05, down twice to
    // 0.95, is set to 1.23, is held at 1.6 when 3.0 is asked for, and stays at 1.6 when increased
    // again.
    const struct {
        const char* name;
        std::function<void()> adjust;
        double scale;
    } cases[] = {
        {"increase", [&] { act(slider, QAccessibleActionInterface::increaseAction()); }, 1.05},
        {"decrease twice",
            [&] {
                act(slider, QAccessibleActionInterface::decreaseAction());
                act(slider, QAccessibleActionInterface::decreaseAction());
            },
            0.95},
        // Set values are kept off the step grid but inside the range.
        {"set between steps", [&] { value->setCurrentValue(1.23); }, 1.23},
        {"set past the top", [&] { value->setCurrentValue(3.0); }, 1.6},
        {"increase at the top", [&] { act(slider, QAccessibleActionInterface::increaseAction()); }, 1.6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        events.events.clear();
        c.adjust();
        // The preference, the accessible value and the spoken percentage are compared after each
        // case, so the three cannot drift apart. The comparison allows for rounding, as adding
        // 0.05 in floating point is not exact.
        EXPECT_DOUBLE_EQ(app->preferences().textScale(), c.scale);
        EXPECT_DOUBLE_EQ(value->currentValue().toDouble(), c.scale);
        EXPECT_EQ(slider->text(QAccessible::Value), Format::percent(c.scale));
    }
    // A change made elsewhere is heard on the slider.
    events.events.clear();
    app->preferences().setTextScale(1.1);
    EXPECT_EQ(events.names(QAccessible::ValueChanged), QStringList {u"Text size"_s});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Runs once for each reading direction. The key that leads forward swaps between Right and Left,
// so the same presses in reading order must give the same news.
TEST_F(Accessibility, ArrowKeysOnASegmentedControlFocusTheNewSegment)
{
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::LeftToRight ? "left to right" : "right to left");
        QWidget host;
        host.setLayoutDirection(direction);
        new MenuHost(&host, kit()); // as every window of the application has
        // The second segment is chosen from the start, which leaves one step in either direction.
        // The host widget owns both the control and the menu host, so nothing has to be freed
        // here.
        auto* control = new VeltoSegmented({{1, u"One"_s}, {2, u"Two"_s}, {3, u"Three"_s}}, 2, &host);
        host.show();
        QApplication::setActiveWindow(&host);
        control->setFocus(Qt::TabFocusReason);
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(control);
        EXPECT_EQ(element->focusChild(), element->child(1));
        events.events.clear();
        const int forward = direction == Qt::LeftToRight ? Qt::Key_Right : Qt::Key_Left;
        const int back = direction == Qt::LeftToRight ? Qt::Key_Left : Qt::Key_Right;
        // Five presses give three moves. From Two the first goes to Three, the second has nowhere
        // to go and is silent, then come Two and One, and the last is silent again.
        key(control, forward);
        key(control, forward);
        key(control, back);
        key(control, back);
        key(control, back);
        // The last press stays on the first segment and says nothing.
        EXPECT_EQ(events.names(QAccessible::Focus), QStringList({u"Three"_s, u"Two"_s, u"One"_s}));
        EXPECT_EQ(events.names(QAccessible::Selection), QStringList({u"Three"_s, u"Two"_s, u"One"_s}));
        EXPECT_TRUE(element->child(0)->state().focused && element->child(0)->state().checked);
        EXPECT_FALSE(element->child(1)->state().focused);
    }
}

TEST_F(Accessibility, TheSelectionBarIsAGroupNamedSelectNotesHoldingItsButtons)
{
    // Picking starts with no note picked, and the bar must already be there with a name and its
    // buttons.
    model().selection().beginPicking();
    scheduler.advance(1);
    QAccessibleInterface* bar = find(root(), QAccessible::Grouping, u"Select notes"_s);
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->state().invisible);
    QStringList buttons;
    for (QAccessibleInterface* node : walk(bar))
        if (node->role() == QAccessible::Button)
            buttons << node->text(QAccessible::Name);
    EXPECT_TRUE(buttons.contains(u"Select All"_s)) << buttons.join(u", "_s).toStdString();
    EXPECT_GE(buttons.size(), 3);
}

TEST_F(Accessibility, TabReachesTheGalleryControlsWithARingAndSpaceOperatesThem)
{
    window->resize(1000, 700);
    // Keyboard mode is set by hand, since the presses here are events sent to a widget, and the
    // focus then starts on the grid so that the walk has a fixed beginning.
    kit().inputMode.setKeyboard(true);
    gallery().scrollArea()->setFocus(Qt::TabFocusReason);
    QList<QWidget*> chain = tabChain();
    QStringList reached = names(chain);
    for (const QString& name : {u"Sort"_s, u"Select"_s, u"All"_s, u"New Folder"_s, u"New Note"_s})
        EXPECT_TRUE(reached.contains(name))
            << name.toStdString() << " in " << reached.join(u" | "_s).toStdString();
    // Every stop is a control a person can name, and shows where the keyboard is.
    for (QWidget* w : chain) {
        SCOPED_TRACE(heardName(w).toStdString());
        // Line edits may be nameless here; any other stop must have a name. The ring is checked on
        // buttons alone, because fields and the grid show the keyboard in their own ways.
        EXPECT_FALSE(heardName(w).isEmpty() && !qobject_cast<QLineEdit*>(w)) << w->metaObject()->className();
        w->setFocus(Qt::TabFocusReason);
        if (qobject_cast<QAbstractButton*>(w)) {
            EXPECT_TRUE(ringDrawn(w));
        }
    }

    // Space on Select starts picking; the selection bar's buttons come next in
    // the chain, ringed on the bar's ink, and Space on Select All picks every note.
    QWidget* select = chain.value(reached.indexOf(u"Select"_s));
    ASSERT_NE(select, nullptr);
    select->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Space);
    scheduler.advance(1);
    ASSERT_TRUE(model().selection().pickMode());
    // The walk is done again, because starting to pick has added the selection bar's controls; the
    // earlier chain does not contain them.
    chain = tabChain();
    reached = names(chain);
    const qsizetype all = reached.indexOf(u"Select All"_s);
    ASSERT_GE(all, 0) << reached.join(u" | "_s).toStdString();
    EXPECT_TRUE(reached.contains(u"Clear selection"_s));
    chain[all]->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(ringDrawn(chain[all]));
    press(Qt::Key_Space);
    // Select All is judged by numbers: as many notes are picked as the list shows. The bar's other
    // buttons are looked for after this, when there is something for them to act on.
    EXPECT_EQ(model().selection().picked().size(), model().list().visibleIDs().size());
    for (const QString& name : {u"Pin"_s, u"Move"_s, u"Duplicate"_s, u"Delete"_s})
        EXPECT_TRUE(names(tabChain()).contains(name)) << name.toStdString();
}

// The editor keeps a plain Tab for itself, so the way out is Ctrl+Tab. The test leaves the text,
// walks the header from there, and then works the pin and back buttons by Space.
TEST_F(Accessibility, CtrlTabLeavesTheNotesTextForItsHeaderWhereSpaceOperatesEachButton)
{
    window->resize(1000, 700);
    model().open(u"A"_s);
    scheduler.advance(1);
    EditorTextView& editor = window->controller()->textView();
    editor.setFocus(Qt::OtherFocusReason);
    kit().inputMode.setKeyboard(true);
    // A plain Tab stays in the text.
    press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), &editor);
    // The ASSERT before this shows that the plain Tab did not move the focus. With Ctrl held the
    // same key leads out, and the input mode must still say keyboard, so that the ring appears on
    // the control reached.
    press(Qt::Key_Tab, Qt::ControlModifier);
    QWidget* out = QApplication::focusWidget();
    ASSERT_NE(out, &editor);
    EXPECT_TRUE(kit().inputMode.keyboard());
    // This walk begins at the control that Ctrl+Tab reached. The editor is put in front by hand,
    // as it was the place the keyboard came from. A walk that gets back to the text ends there,
    // since Tab no longer moves on.
    QList<QWidget*> chain = tabChain();
    chain.prepend(&editor);
    const QStringList reached = names(chain);
    auto* detail = window->findChild<DetailView*>();
    QList<QWidget*> header {detail->backButton()};
    for (BarIcon* icon : detail->barIcons())
        if (icon->isVisible())
            header << icon;
    for (QWidget* control : header) {
        SCOPED_TRACE(heardName(control).toStdString());
        EXPECT_TRUE(chain.contains(control)) << reached.join(u" | "_s).toStdString();
        control->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(ringDrawn(control));
    }
    // Ctrl+Shift+Tab from the text goes the other way.
    editor.setFocus(Qt::OtherFocusReason);
    press(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    // Going backwards must end neither in the text nor on the control that going forwards reached,
    // which shows that the two directions have different neighbours.
    EXPECT_NE(QApplication::focusWidget(), &editor);
    EXPECT_NE(QApplication::focusWidget(), out);

    BarIcon* pin = nullptr;
    // The icon is found by the beginning of its name, which leaves room for words after "Pin
    // note".
    for (BarIcon* icon : detail->barIcons())
        if (icon->accessibleName().startsWith(u"Pin note"_s))
            pin = icon;
    ASSERT_NE(pin, nullptr);
    pin->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Space);
    EXPECT_TRUE(app->index().notes().value(u"A"_s).pinned);
    detail->backButton()->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Space);
    scheduler.advance(1);
    EXPECT_EQ(model().openID(), std::nullopt);
}

TEST_F(Accessibility, TabGoesRoundTheControlsOfAModalSheetOnly)
{
    window->resize(1000, 700);
    kit().inputMode.setKeyboard(true);
    bool emptied = false;
    // Each entry says how a sheet is brought up, the title it is found by, and some controls the
    // round must contain. The list of controls is a minimum, not the full round. The export needs
    // an open note; the join sheet is shown after that note has been closed.
    const struct {
        const char* name;
        std::function<void()> present;
        QString sheet;
        QStringList controls;
    } sheets[] = {
        {"confirmation",
            [&] {
                model().confirm(
                    u"Empty?"_s, u"Gone for good."_s, u"Empty"_s, true, true, [&] { emptied = true; });
            },
            u"Empty?"_s, {u"Cancel"_s, u"Empty"_s}},
        {"export",
            [&] {
                model().open(u"A"_s);
                scheduler.advance(1);
                model().exporter().requestNote();
            },
            u"Export Note"_s, {u"Plain text"_s, u"Markdown"_s, u"Cancel"_s, u"Export"_s}},
        {"join",
            [&] {
                model().closeNote();
                scheduler.advance(1);
                model().setJoinSheetShown(true);
            },
            u"Join a Shared Note"_s, {u"Cancel"_s}},
    };
    for (const auto& c : sheets) {
        SCOPED_TRACE(c.name);
        c.present();
        scheduler.advance(1);
        QAccessibleInterface* dialog = find(root(), QAccessible::Dialog, c.sheet);
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->state().modal);
        // The dialog's element leads to the widget behind it, which is the limit for the keyboard:
        // each stop must be this widget or lie inside it, even though the window beneath has
        // focusable controls of its own.
        auto* sheet = qobject_cast<QWidget*>(dialog->object());
        ASSERT_NE(sheet, nullptr);
        // The sheet took the keyboard as it came up.
        ASSERT_TRUE(QApplication::focusWidget() == sheet || sheet->isAncestorOf(QApplication::focusWidget()));
        const QList<QWidget*> forward = tabChain();
        for (QWidget* w : forward)
            EXPECT_TRUE(w == sheet || sheet->isAncestorOf(w)) << heardName(w).toStdString();
        const QStringList reached = names(forward);
        for (const QString& control : c.controls)
            EXPECT_TRUE(reached.contains(control))
                << control.toStdString() << " in " << reached.join(u" | "_s).toStdString();
        // Backwards the same round.
        QWidget* start = QApplication::focusWidget();
        // After the walk the focus is back in the round. One step backwards must reach another
        // member of the same round, so the sheet holds the keyboard in both directions.
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_TRUE(forward.contains(QApplication::focusWidget()));
        EXPECT_NE(QApplication::focusWidget(), start);
    }
    // Space operates a sheet's button.
    model().setJoinSheetShown(false);
    model().confirm(u"Empty?"_s, u"Gone for good."_s, u"Empty"_s, true, true, [&] { emptied = true; });
    scheduler.advance(1);
    QWidget* empty = nullptr;
    // The button is looked for in the walk and not in the whole window, so it is proved to be
    // reachable by Tab before Space is tried on it.
    for (QWidget* w : tabChain())
        if (heardName(w) == u"Empty"_s)
            empty = w;
    ASSERT_NE(empty, nullptr);
    empty->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(ringDrawn(empty));
    press(Qt::Key_Space);
    scheduler.advance(1);
    // The walks above pressed Tab but no button, so the flag can have been set by this Space
    // alone.
    EXPECT_TRUE(emptied);
}

TEST_F(Accessibility, TabWalksEachSettingsSectionThroughNamedControlsOnly)
{
    SettingsView settings(*app, kit());
    settings.resize(720, 560);
    settings.show();
    // The settings view is its own window here. It has to be the active one, or the key helper
    // would go on sending keys to the note window.
    QApplication::setActiveWindow(&settings);
    kit().inputMode.setKeyboard(true);
    for (const SettingsSection section : SettingsSections::allCases()) {
        settings.choose(section);
        // The section shows and lays out over a few turns of the event loop.
        for (int turn = 0; turn < 4; ++turn)
            QCoreApplication::sendPostedEvents();
        SCOPED_TRACE(SettingsSections::title(section).toStdString());
        // Each section is walked from the same tab, General, so the chain starts with the rail
        // whichever section is shown. More than five stops then means the five tabs and at least
        // one control of the section.
        settings.railItem(SettingsSection::general)->setFocus(Qt::TabFocusReason);
        const QList<QWidget*> chain = tabChain();
        // The rail, then the section's own controls; no bare stop such as the scrolling pane.
        EXPECT_GT(chain.size(), 5) << names(chain).join(u" | "_s).toStdString();
        for (QWidget* w : chain) {
            EXPECT_TRUE(settings.isAncestorOf(w));
            // A segmented control may have no name of its own here, since its segments carry the
            // names.
            EXPECT_FALSE(heardName(w).isEmpty() && !qobject_cast<VeltoSegmented*>(w))
                << w->metaObject()->className() << " " << names(chain).join(u" | "_s).toStdString();
        }
        // Shift+Tab from the rail wraps to the section's last control, scrolled into view.
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        QWidget* last = QApplication::focusWidget();
        // The walk ended back on the General tab, so one step backwards must wrap to its last
        // stop. A visible region that is not empty shows that the pane scrolled: a focused control
        // outside the pane's view would have nothing visible.
        EXPECT_EQ(last, chain.last());
        EXPECT_FALSE(last->visibleRegion().isEmpty());
        EXPECT_TRUE(ringDrawn(last)) << heardName(last).toStdString();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(Accessibility, AnAnnouncementIsShownAnewAsANotificationNamedByItsText)
{
    BusAnnouncer bus;
    // The announcer that speaks through the accessibility tree takes the place of the recording
    // one for a single command. The recorder is put back right after, because this one is a local
    // object and must not stay registered once the test ends.
    app->announcements().setAnnouncer(&bus);
    events.events.clear();
    model().commands().trash(u"B"_s);
    app->announcements().setAnnouncer(&spoken);
    ASSERT_FALSE(events.events.empty());
    QAccessibleInterface* status = bus.element();
    const QString said = status->text(QAccessible::Name);
    EXPECT_FALSE(said.isEmpty());
    EXPECT_EQ(status->role(), QAccessible::Notification);
    // The log is narrowed to the notification that bears the spoken text, and the order must be
    // new name, hide, show. Showing it anew makes it news even for a reader that ignores the
    // changed name of something already there.
    std::vector<QAccessible::Event> told;
    for (const AccessibleEvents::Event& e : events.events)
        if (e.name == said && e.role == QAccessible::Notification)
            told.push_back(e.type);
    EXPECT_EQ(told,
        std::vector<QAccessible::Event>(
            {QAccessible::NameChanged, QAccessible::ObjectHide, QAccessible::ObjectShow}));
    EXPECT_EQ(status->parent()->object(), window);
}

TEST_F(Accessibility, AnArabicWindowSaysItsTipsAndNamesInArabicWithTheCommandsKeys)
{
    QTranslator arabic;
    ASSERT_TRUE(arabic.load(u":/i18n/velto_ar.qm"_s));
    // The translator has to be installed before the window is made, because the window's texts are
    // translated as it is built. It is removed again before the checks, so the rest of the test
    // runs in English while the finished window keeps its Arabic words.
    QCoreApplication::installTranslator(&arabic);
    NoteWindow* second = shell->openWindow(WindowSeed());
    settle();
    auto* shown = second->findChild<GalleryView*>();
    auto* detail = second->findChild<DetailView*>();
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(detail, nullptr);
    QStringList helps;
    // With no note open just two icons of the bar are showing, joining a shared note and settings,
    // so exactly two names are expected.
    for (BarIcon* icon : detail->barIcons())
        if (!icon->isHidden())
            helps << icon->accessibleName();
    QCoreApplication::removeTranslator(&arabic);

    // The label is the language's, the keys the desktop's own rendering.
    EXPECT_EQ(tipOf(shown->newNoteButton()), u"ملاحظة جديدة  Ctrl+N"_s);
    EXPECT_EQ(tipOf(shown->newTile()), u"ملاحظة جديدة  Ctrl+N"_s);
    EXPECT_EQ(tipOf(shown->header()->chips()->newFolderButton()), u"مجلد جديد  Ctrl+Shift+N"_s);
    EXPECT_EQ(tipOf(shown->header()->sortMenu()), u"الترتيب"_s);
    // The names are the labels alone; the keys are the tips' and the keybindings'.
    EXPECT_EQ(helps, QStringList({u"الانضمام إلى ملاحظة مشتركة"_s, u"الإعدادات"_s}));
    QAction* newNote = second->commands().action(Command::newNote);
    ASSERT_NE(newNote, nullptr);
    // The command carries the translated label and the key sequence separately. The tip joins the
    // two, which is why the action's text must not contain the keys.
    EXPECT_EQ(newNote->text(), u"ملاحظة جديدة"_s);
    EXPECT_EQ(newNote->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
}

TEST_F(Accessibility, F10AndAltReachTheMenuBarWhereArrowsOpenTheMenusAndAltLettersOpenOne)
{
    window->resize(1000, 700);
    window->show();
    QApplication::setActiveWindow(window);
    QMenuBar* bar = window->menuBar();
    QMenu* file = window->commands().menu(u"&File"_s);
    QMenu* edit = window->commands().menu(u"&Edit"_s);
    QMenu* note = window->commands().menu(u"&Note"_s);
    ASSERT_TRUE(file && edit && note);
    // One Escape per open popup, then one more to take the keyboard off the menu bar, so that each
    // part of the test starts from the window itself.
    auto closeMenus = [&] {
        while (QApplication::activePopupWidget())
            typeInWindow(window, Qt::Key_Escape);
        typeInWindow(window, Qt::Key_Escape);
        ASSERT_EQ(QApplication::activePopupWidget(), nullptr);
    };

    // F10 opens the first menu; Right and Left go along the bar.
    typeInWindow(window, Qt::Key_F10);
    ASSERT_EQ(QApplication::activePopupWidget(), file);
    // While a menu is open the key is sent to that menu, not to the window. Right closes File and
    // opens Edit, so the next key has to be sent to Edit.
    typeInWindow(file, Qt::Key_Right);
    ASSERT_EQ(QApplication::activePopupWidget(), edit);
    // Moving on, the bar hands the focus back to the window's widget behind
    // the open menu: readers are not told, or they would leave the menu.
    QAccessibleEvent behind(gallery().scrollArea(), QAccessible::Focus);
    QAccessibleEvent inMenu(edit, QAccessible::Focus);
    EXPECT_FALSE(Accessible::reachesReaders(behind));
    EXPECT_TRUE(Accessible::reachesReaders(inMenu));
    typeInWindow(edit, Qt::Key_Left);
    EXPECT_EQ(QApplication::activePopupWidget(), file);
    closeMenus();
    EXPECT_TRUE(Accessible::reachesReaders(behind));

    // Alt alone puts the keyboard on the bar; Down opens the menu it stands on.
    typeInWindow(window, Qt::Key_Alt);
    EXPECT_TRUE(bar->hasFocus());
    // Alt opens no menu; it makes File the active entry of the bar, and Down then opens that one.
    EXPECT_EQ(bar->activeAction(), file->menuAction());
    typeInWindow(window, Qt::Key_Down);
    EXPECT_EQ(QApplication::activePopupWidget(), file);
    closeMenus();

    // Alt with a menu's letter opens that menu.
    typeInWindow(window, Qt::Key_N, Qt::AltModifier);
    EXPECT_EQ(QApplication::activePopupWidget(), note);
    closeMenus();
}

// Quick Note opens in a window of its own, listed with the application's
// windows, its field named and holding the keyboard; Escape gives the
// keyboard back to the window that had it.
TEST_F(Accessibility, QuickNoteIsAWindowReadersFindWithItsNamedFieldFocused)
{
    window->show();
    QApplication::setActiveWindow(window);
    QAction* quickNote = window->commands().action(Command::quickNote);
    ASSERT_NE(quickNote, nullptr);
    // The command is triggered through its action, and the panel must be a visible window of its
    // own before it is made active, so that the focus helper can see the field in it.
    quickNote->trigger();
    QWidget* panel = shell->trayIcon().panelWindow();
    ASSERT_TRUE(panel && panel->isVisible());
    QApplication::setActiveWindow(panel);
    QAccessibleInterface* top = QAccessible::queryAccessibleInterface(panel);
    // The application's element lists the top-level windows. An index of zero or more means that a
    // reader going through the windows will come across this one.
    EXPECT_GE(QAccessible::queryAccessibleInterface(qApp)->indexOfChild(top), 0);
    EXPECT_EQ(top->role(), QAccessible::Dialog);
    EXPECT_EQ(top->text(QAccessible::Name), u"Quick Note"_s);
    QWidget* field = shell->trayIcon().panel()->field();
    EXPECT_EQ(QApplication::focusWidget(), field);
    EXPECT_EQ(heardName(field), u"Quick Note"_s);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(field)->text(QAccessible::Description),
        u"Jot something down. The first line becomes the title."_s);
    press(Qt::Key_Escape);
    EXPECT_FALSE(panel->isVisible());
    // The window system tells of the activation in the next turn.
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), window);
}

// The elements that say they have the keyboard, as "role: name".
QStringList focusedElements(QAccessibleInterface* root)
{
    // Returns a list and not the first match, so that two elements claiming the keyboard at once,
    // such as a frame and the field in it, make the comparison fail.
    QStringList focused;
    for (QAccessibleInterface* node : walk(root))
        if (node->state().focused)
            focused << roleName(node->role()) + u": "_s + node->text(QAccessible::Name);
    return focused;
}

TEST_F(Accessibility, TabFromTheSearchFieldReachesTheGridOnAnOutlinedCardWhereArrowsMoveAndReturnOpens)
{
    // The window opens with the keyboard on the grid, though the header comes first for Tab.
    EXPECT_EQ(QApplication::focusWidget(), gallery().scrollArea());
    window->resize(1000, 700);
    kit().inputMode.setKeyboard(true);
    gallery().header()->searchField()->editor()->setFocus(Qt::TabFocusReason);
    // The field has the keyboard, not also the frame around it.
    EXPECT_EQ(focusedElements(root()), QStringList {u"2a: Search"_s});

    events.events.clear();
    QStringList stops;
    // Tabs on until the grid has the keyboard and notes the name of each stop, the grid's own
    // "Notes" last. The bound of 20 ends the loop if the grid is never reached.
    while (QApplication::focusWidget() != gallery().scrollArea() && stops.size() < 20) {
        press(Qt::Key_Tab);
        stops << heardName(QApplication::focusWidget());
    }
    // The header's controls as they lie, then the grid: one stop for every card.
    EXPECT_EQ(
        stops, QStringList({u"All"_s, u"Travel folder"_s, u"Work folder"_s, u"New Folder"_s, u"Notes"_s}));
    // The grid's own focus news is told after the key, in the next turn of the event loop.
    QCoreApplication::sendPostedEvents();
    // It stands on the first card, outlined, and the reader hears that card once.
    const QString first = model().list().visibleIDs().first();
    EXPECT_EQ(model().selection().selectedID(), first);
    EXPECT_TRUE(gallery().card(app->index().notes().value(first)).selected);
    EXPECT_EQ(events.names(QAccessible::Focus), QStringList {cardName(first)});
    // The card is the one focused element, not the grid around it too.
    EXPECT_EQ(focusedElements(root()), QStringList({u"list item: "_s + cardName(first)}));

    press(Qt::Key_Right);
    // The list's own order gives the expected neighbour: after Right the selection must be the
    // second id, and Return opens that note.
    const QString second = model().list().visibleIDs().at(1);
    EXPECT_EQ(model().selection().selectedID(), second);
    press(Qt::Key_Return);
    EXPECT_EQ(model().openID(), second);
}

TEST_F(Accessibility, SettingsSwitchesAreCheckBoxesWhoseCheckedStateIsTheSetting)
{
    SettingsView settings(*app, kit());
    settings.resize(720, 560);
    settings.show();
    settings.choose(SettingsSection::general);
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(&settings);
    Preferences& prefs = app->preferences();
    // The setting is switched off first, so the press must turn it on. The setting and the checked
    // state are both read afterwards, because a box that changed without the preference would
    // mislead.
    prefs.setShowInTray(false);
    QAccessibleInterface* menuBar = find(view, QAccessible::CheckBox, u"Show Velto in the system tray"_s);
    ASSERT_NE(menuBar, nullptr);
    EXPECT_TRUE(menuBar->state().checkable);
    EXPECT_FALSE(menuBar->state().checked);
    // No "Off" spoken after the name: the state says it.
    EXPECT_TRUE(menuBar->text(QAccessible::Description).isEmpty());
    act(menuBar, QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(prefs.showInTray());
    EXPECT_TRUE(menuBar->state().checked);
    // No switch reads as a plain button.
    for (VeltoToggle* toggle : settings.findChildren<VeltoToggle*>())
        EXPECT_EQ(QAccessible::queryAccessibleInterface(toggle)->role(), QAccessible::CheckBox)
            << toggle->accessibleName().toStdString();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(Accessibility, ANotesSidePanelTakesTheKeyboardAsADialogNamedByItsTitle)
{
    window->resize(1000, 700);
    model().open(u"A"_s);
    scheduler.advance(1);
    const struct {
        NotePanel panel;
        QString title;
    } cases[] = {
        // Named as its heading reads, not as the button that opened it.
        {NotePanel::share, u"Write this note together"_s},
        {NotePanel::format, u"Format"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        // The panel opens and, once its animation is over, the focused widget must be the panel
        // itself, told as a dialog. Both entries go through the same checks, and each panel is
        // closed before the next one opens.
        model().togglePanel(c.panel);
        scheduler.advance(1);
        QAccessibleInterface* focused = QAccessible::queryAccessibleInterface(QApplication::focusWidget());
        ASSERT_NE(focused, nullptr);
        EXPECT_EQ(focused->role(), QAccessible::Dialog);
        EXPECT_EQ(focused->text(QAccessible::Name), c.title);
        EXPECT_EQ(find(root(), QAccessible::Dialog, c.title), focused);
        if (c.panel == NotePanel::share) {
            EXPECT_NE(find(focused, QAccessible::Heading, c.title), nullptr);
        }
        // No stretch of the panel says its name again, and none stands
        // nameless around a single element.
        for (QAccessibleInterface* node : walk(focused)) {
            // Client is the role Qt gives a plain widget without one of its own. Such elements are
            // the ones that could repeat the title or wrap a single child without adding anything;
            // invisible ones are not heard and are skipped.
            if (node == focused || node->role() != QAccessible::Client || node->state().invisible)
                continue;
            const QString name = node->text(QAccessible::Name);
            EXPECT_NE(name, c.title) << node->object()->metaObject()->className();
            EXPECT_FALSE(name.isEmpty() && node->childCount() == 1)
                << node->object()->metaObject()->className() << " around "
                << node->child(0)->text(QAccessible::Name).toStdString();
        }
        model().closePanel();
        scheduler.advance(1);
    }
}

// Page titles and a sheet's title are headings, About's links are links,
// and a control scrolled out of the Format panel is not showing.
TEST_F(Accessibility, TitlesAreHeadingsLinksAreLinksAndWhatIsScrolledAwayIsNotShowing)
{
    shell->openSettings();
    QAccessibleInterface* settings = QAccessible::queryAccessibleInterface(shell->settingsWindow());
    ASSERT_NE(settings, nullptr);
    EXPECT_NE(find(settings, QAccessible::Heading, u"General"_s), nullptr);
    // The same settings window switches to About, so the element taken before is still the right
    // place to search.
    shell->showAbout();
    EXPECT_NE(find(settings, QAccessible::Heading, u"About"_s), nullptr);
    for (const AboutSettings::Link& link : AboutSettings::links())
        EXPECT_NE(find(settings, QAccessible::Link, link.label), nullptr) << link.label.toStdString();
    shell->settingsWindow()->hide();
    // The gallery's large title is the page's heading, and follows the scope shown.
    EXPECT_NE(find(root(), QAccessible::Heading, u"All Notes"_s), nullptr);
    // With a folder as the scope the heading must read "Travel"; the scope is then set back, so
    // the later steps see all notes.
    model().setSidebar(SidebarItem::folder(u"f1"_s));
    EXPECT_NE(find(root(), QAccessible::Heading, u"Travel"_s), nullptr);
    model().setSidebar(SidebarItem::all());

    // The height of 420 is chosen so low that the Format panel cannot show all its controls, which
    // the last part needs. No note is open, so the export works on the selected card, and that
    // selection has to be marked as shown.
    window->resize(1000, 420);
    model().selection().setSelectedID(u"A"_s);
    model().selection().setShown(true);
    model().exporter().requestNote();
    // Held by a guarded pointer: if the dismissal already deletes the sheet, the pointer becomes
    // null and the delete that follows does nothing.
    QPointer<ExportSheet> sheet = ExportSheet::present(window, model());
    ASSERT_TRUE(sheet);
    EXPECT_NE(
        find(QAccessible::queryAccessibleInterface(sheet), QAccessible::Heading, u"Export Note"_s), nullptr);
    model().exporter().dismiss();
    delete sheet;
    scheduler.advance(1);

    model().open(u"A"_s);
    scheduler.advance(1);
    model().togglePanel(NotePanel::format);
    scheduler.advance(1);
    QAccessibleInterface* bold = find(root(), QAccessible::CheckBox, u"Bold"_s);
    QAccessibleInterface* insert = find(root(), QAccessible::Button, u"Image or File"_s);
    ASSERT_TRUE(bold && insert);
    // Both controls are in the tree at the same time. Bold lies at the top of the panel and is
    // showing; the insert button lies further down and is marked as off the screen until the focus
    // brings it up.
    EXPECT_FALSE(bold->state().offscreen);
    EXPECT_TRUE(insert->state().offscreen);
    // Reached by the keyboard, it is scrolled into view, and showing.
    static_cast<QWidget*>(insert->object())->setFocus(Qt::TabFocusReason);
    scheduler.advance(1);
    EXPECT_FALSE(insert->state().offscreen);
}

// Settings open on the section chosen last, its tab holding the keyboard,
// whatever About showed in the same window before.
TEST_F(Accessibility, SettingsAfterAboutOpenOnTheSectionChosenLastWithTheKeyboardOnItsTab)
{
    shell->showAbout();
    // This local variable is the settings window and hides the fixture's note window of the same
    // name for the rest of the test.
    QWidget* window = shell->settingsWindow();
    ASSERT_NE(window, nullptr);
    auto* view = window->findChild<SettingsView*>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->current(), SettingsSection::about);
    // Asked of the window, focusWidget() tells which child holds the focus within it, even when
    // the window is not the active one.
    EXPECT_EQ(window->focusWidget(), view->railItem(SettingsSection::about));
    window->hide();
    shell->openSettings();
    // About was shown by its own command and not chosen as a section, so opening the settings
    // leads back to General. The search for an About heading then shows that the old page has left
    // the tree.
    EXPECT_EQ(view->current(), SettingsSection::general);
    EXPECT_EQ(window->focusWidget(), view->railItem(SettingsSection::general));
    EXPECT_EQ(find(QAccessible::queryAccessibleInterface(window), QAccessible::Heading, u"About"_s), nullptr);
}

TEST_F(Accessibility, ACardWhoseWordsChangeElsewhereIsToldByItsNewName)
{
    const QString before = card(u"A"_s)->text(QAccessible::Name);
    // B is asked for as well, so that it too has been met by a reader and a change of name told
    // for the wrong card could show up in the log.
    ASSERT_NE(card(u"B"_s), nullptr);
    events.events.clear();
    // The title comes in from elsewhere, as a sync from the library folder brings it.
    app->index().modifyNotes([](QHash<QString, NoteMeta>& notes) { notes[u"A"_s].title = u"Atlas"_s; });
    // The result of a sync names the notes that changed, and the window takes its news from that.
    // The index was changed just before, so the new title is there when the window looks.
    SyncResult synced;
    synced.changed = {u"A"_s};
    model().libraryChanged(synced);
    scheduler.advance(1);
    QCoreApplication::sendPostedEvents();
    const QString after = cardName(u"A"_s);
    ASSERT_NE(after, before);
    // The element must answer with the new name, and the log must hold that name exactly once; B,
    // whose words are the same, is not mentioned.
    EXPECT_EQ(card(u"A"_s)->text(QAccessible::Name), after);
    // Told once, and only for the card whose words changed.
    EXPECT_EQ(events.names(QAccessible::NameChanged), QStringList {after});
}

// The desktop's bridge answers each question of a reader by first asking
// the element whether it is valid and, when it is not, printing it. A search
// changes the list under a reader that keeps asking every card it met: the
// element asked is never deleted in the answer, only once the question is over.
TEST_F(Accessibility, AReaderAskingCardsThatLeftTheListUnderASearchKeepsTheOneItAsks)
{
    QString printed;
    // As the bridge does, a card met is found again by its id for each question.
    std::vector<QAccessible::Id> met;
    auto meet = [&] {
        for (const QString& id : model().list().visibleIDs())
            if (QAccessibleInterface* c = card(id))
                met.push_back(QAccessible::uniqueId(c));
    };
    meet();
    ASSERT_GE(met.size(), 3u);
    // The searches narrow the list to C, widen it by words that the notes' texts share, empty it,
    // narrow it to A and end the search. Cards thus leave the list and come back while their ids
    // are still being asked about.
    for (const QString& typed : {u"C"_s, u"text of"_s, u"nothing like it"_s, u"A"_s, QString()}) {
        SCOPED_TRACE(typed.toStdString());
        // The first text starts the search and later ones change it, as when a person goes on
        // typing in the field.
        if (model().search().text().isEmpty())
            model().search().begin(typed);
        else
            model().search().setText(typed);
        auto ask = [&] {
            for (const QAccessible::Id id : met) {
                QAccessibleInterface* element = QAccessible::accessibleInterface(id);
                if (!element)
                    continue;
                // An element that has left the list is printed and asked nothing more; a valid one
                // is asked for all that a reader wants to know. Printing touches the element as
                // well, so both ways must leave it in place.
                if (!element->isValid()) {
                    QDebug(&printed) << element;
                } else {
                    element->text(QAccessible::Name);
                    element->text(QAccessible::Description);
                    element->state();
                    element->parent();
                    actions(element);
                }
                // Looks the id up again after the questions. The same pointer means the element
                // was not removed while its answer was still being given; the assertion leaves
                // just the lambda.
                ASSERT_EQ(QAccessible::accessibleInterface(id), element) << "deleted while it was asked";
            }
        };
        // The first round comes in the same turn as the change of the search, before any deferred
        // work has run, and the second comes after one turn of the event loop. Both moments must
        // be harmless to the element asked.
        for (int round = 0; round < 2; ++round) {
            ask();
            QCoreApplication::processEvents();
        }
        settle();
        ask();
        QCoreApplication::sendPostedEvents();
        // Once the questions are over, the cards that left are forgotten.
        for (const QAccessible::Id id : met) {
            if (QAccessibleInterface* element = QAccessible::accessibleInterface(id)) {
                EXPECT_TRUE(element->isValid());
            }
        }
        // Ids that lead to no element any more are dropped, and the cards now shown are added. An
        // id that came back with a card is simply asked once more.
        std::erase_if(met, [](QAccessible::Id id) { return !QAccessible::accessibleInterface(id); });
        meet();
    }
    // Shows that the difficult case was really reached: at least one element was asked after it
    // had become invalid. Without this the test could pass with cards that disappeared too early
    // to be asked.
    EXPECT_TRUE(printed.contains(u"invalid"_s));
}

// Undo of the Delete key, by each way a person reaches it, brings back the
// note that was trashed, not the card the selection moved on to.
TEST_F(Accessibility, DeleteThenUndoByKeysToastOrReaderRestoresTheTrashedNote)
{
    window->resize(1000, 700);
    // Each way starts from a fresh delete and must restore the note, so the next way finds the
    // library as the first one did.
    const struct {
        const char* name;
        std::function<void()> undo;
    } ways[] = {
        {"Ctrl+Z", [&] { typeInWindow(window, Qt::Key_Z, Qt::ControlModifier); }},
        {"the toast's Undo by Tab and Return",
            [&] {
                QWidget* undo = nullptr;
                for (QAbstractButton* b : window->findChild<ToastView*>()->findChildren<QAbstractButton*>())
                    undo = b;
                ASSERT_NE(undo, nullptr);
                undo->setFocus(Qt::TabFocusReason);
                press(Qt::Key_Return);
            }},
        {"the toast's Undo pressed by a reader",
            [&] {
                act(find(root(), QAccessible::Button, u"Undo"_s), QAccessibleActionInterface::pressAction());
            }},
        // The note is still in Recently Deleted, so Undo still brings it back.
        {"Ctrl+Z after the toast has gone",
            [&] {
                // Waits one second longer than the toast stays and makes sure that it has gone, so
                // the keys cannot be working through the toast's button.
                scheduler.advance(WindowModel::toastSeconds + 1);
                ASSERT_FALSE(model().toast());
                typeInWindow(window, Qt::Key_Z, Qt::ControlModifier);
            }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        gallery().scrollArea()->setFocus(Qt::TabFocusReason);
        // Selecting A and pressing Right puts the selection on its neighbour by a key, which also
        // makes it shown. The assertion needs both, because Delete trashes a card whose selection
        // can be seen.
        model().selection().setSelectedID(u"A"_s);
        press(Qt::Key_Right);
        const std::optional<QString> chosen = model().selection().selectedID();
        ASSERT_TRUE(chosen && model().selection().shown());
        typeInWindow(window, Qt::Key_Delete);
        ASSERT_TRUE(app->index().notes().value(*chosen).deleted);
        ASSERT_NE(model().selection().selectedID(), chosen) << "the selection moves on to the next card";
        // Remembers where the selection went after the delete. An undo that worked on the present
        // selection and not on the trashed note would be noticed by checking both. There may be no
        // next card, hence the optional.
        const std::optional<QString> next = model().selection().selectedID();
        scheduler.advance(0.5);
        way.undo();
        scheduler.advance(0.5);
        EXPECT_FALSE(app->index().notes().value(*chosen).deleted);
        if (next) {
            EXPECT_FALSE(app->index().notes().value(*next).deleted);
        }
    }
}

// Delete by key is heard as its news with the keys that undo it, first and
// alone: the neighbour that takes the selection is heard once the keys move.
// Undo after the toast has gone brings back only what is still deleted.
TEST_F(Accessibility, TheNewsOfADeleteIsHeardFirstAndAloneAndUndoOutlivesTheToast)
{
    window->resize(1000, 700);
    gallery().scrollArea()->setFocus(Qt::TabFocusReason);
    scheduler.advance(1);
    model().selection().setSelectedID(u"A"_s);
    press(Qt::Key_Right);
    const std::optional<QString> chosen = model().selection().selectedID();
    ASSERT_TRUE(chosen && model().selection().shown());
    // Speech and events are recorded apart and both are emptied here, since the test is about
    // their interplay: one sentence spoken, and no focus event beside it.
    spoken.said.clear();
    events.events.clear();
    typeInWindow(window, Qt::Key_Delete);
    scheduler.advance(0.5);
    ASSERT_TRUE(app->index().notes().value(*chosen).deleted);
    ASSERT_EQ(spoken.said.size(), 1);
    // The beginning of the sentence is compared and the keys after it are left open. The check for
    // exactly one sentence comes first, so reading the front is valid.
    EXPECT_TRUE(spoken.said.front().startsWith(u"Note moved to Recently Deleted. Undo: "_s))
        << spoken.said.front().toStdString();
    EXPECT_TRUE(events.names(QAccessible::Focus).isEmpty())
        << events.names(QAccessible::Focus).join(u", "_s).toStdString();
    press(Qt::Key_Right);
    EXPECT_EQ(events.names(QAccessible::Focus).size(), 1);

    // Restored from Recently Deleted meanwhile: Undo has nothing left to do.
    scheduler.advance(WindowModel::toastSeconds + 1);
    // The note is restored by another route after the toast has gone. The undo by keys must then
    // report that it did nothing, instead of claiming a step that changes nothing.
    model().commands().restore(*chosen, false);
    scheduler.advance(WindowModel::toastSeconds + 1);
    EXPECT_FALSE(model().commands().undoFromKeys());
}

TEST_F(Accessibility, TheToastStaysWhileTheKeyboardIsOnItsUndo)
{
    window->resize(1000, 700);
    model().commands().trash(u"C"_s);
    scheduler.advance(0.5);
    auto* toast = window->findChild<ToastView*>();
    ASSERT_NE(toast, nullptr);
    QAbstractButton* undo = toast->findChild<QAbstractButton*>();
    ASSERT_NE(undo, nullptr);
    undo->setFocus(Qt::TabFocusReason);
    // Time passes while the button has the focus, and the toast must wait, or it would disappear
    // under a person about to press it.
    scheduler.advance(30);
    EXPECT_TRUE(model().toast());
    // Leaving it gives the toast its full time again.
    gallery().scrollArea()->setFocus(Qt::TabFocusReason);
    // The time is counted from the moment the focus leaves. A tenth of a second before the full
    // time the toast is still up, and the next 0.2 seconds take it a tenth past the end.
    scheduler.advance(WindowModel::toastSeconds - 0.1);
    EXPECT_TRUE(model().toast());
    scheduler.advance(0.2);
    EXPECT_FALSE(model().toast());
}

TEST_F(Accessibility, SettingsHeadingsAreHeadingsAndTheLanguageIsOneComboBoxSayingItsChoice)
{
    shell->openSettings();
    QWidget* settings = shell->settingsWindow();
    ASSERT_NE(settings, nullptr);
    QAccessibleInterface* top = QAccessible::queryAccessibleInterface(settings);
    for (const QString& title : {u"Language"_s, u"Everyday"_s})
        EXPECT_NE(find(top, QAccessible::Heading, title), nullptr) << title.toStdString();
    // Painted words are a label, not an empty stretch of the window.
    EXPECT_NE(find(top, QAccessible::StaticText, u"Velto"_s), nullptr);

    std::vector<QAccessibleInterface*> combos;
    // Every combo box is collected to make sure there is just one, so the choice is not told both
    // as a group and as a box inside it.
    for (QAccessibleInterface* node : walk(top)) {
        if (node->role() == QAccessible::ComboBox)
            combos.push_back(node);
        // Nothing around the choice says "Language" once more.
        EXPECT_FALSE(node->role() == QAccessible::Grouping && node->text(QAccessible::Name) == u"Language"_s);
    }
    ASSERT_EQ(combos.size(), 1u);
    QAccessibleInterface* language = combos[0];
    // Gives the expected words for a choice. Each language is named in itself, so the Arabic entry
    // stays Arabic in an English window.
    const auto title = [](AppLanguage chosen) {
        return chosen == AppLanguage::system ? u"System"_s
            : chosen == AppLanguage::english ? u"English"_s
                                             : u"العربية"_s;
    };
    // Its value is the chosen language, which a reader reads as the combo box's text.
    Preferences& prefs = app->preferences();
    const AppLanguage before = prefs.language();
    EXPECT_EQ(language->text(QAccessible::Name), u"Language"_s);
    EXPECT_EQ(language->text(QAccessible::Value), title(before));
    ASSERT_NE(language->textInterface(), nullptr);
    EXPECT_EQ(language->textInterface()->text(0, language->textInterface()->characterCount()), title(before));
    // A closed combo box, whose options are not showing.
    EXPECT_TRUE(language->state().expandable && language->state().collapsed);
    EXPECT_FALSE(language->state().expanded);
    QStringList items;
    // The options are children of the closed box: they can be read, but say that they are off the
    // screen. Exactly one is selected, and it is the current language.
    for (int i = 0; i < language->childCount(); ++i) {
        EXPECT_EQ(language->child(i)->role(), QAccessible::ListItem);
        EXPECT_TRUE(language->child(i)->state().offscreen);
        if (language->child(i)->state().selected)
            items << language->child(i)->text(QAccessible::Name);
    }
    EXPECT_EQ(language->childCount(), 3);
    EXPECT_EQ(items, QStringList {title(before)});

    // Down chooses the next language; the reader hears it as the new focus.
    events.events.clear();
    // Arabic is the last of the three, so from there the key has to go up; from the other two Down
    // leads on. This keeps the test independent of the language it starts in.
    key(static_cast<QWidget*>(language->object()), before == AppLanguage::arabic ? Qt::Key_Up : Qt::Key_Down);
    const AppLanguage after = prefs.language();
    ASSERT_NE(after, before);
    EXPECT_EQ(language->text(QAccessible::Value), title(after));
    EXPECT_EQ(events.names(QAccessible::Focus), QStringList {title(after)});
    EXPECT_EQ(events.names(QAccessible::ValueChanged), QStringList {u"Language"_s});
    // The language from before the test is put back, and the deferred deletes are flushed while
    // the settings window still exists.
    prefs.setLanguage(before);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(Accessibility, MarksAndTheStatusLineAreReadAsTextAndAFolderChipStandsAlone)
{
    model().open(u"A"_s);
    scheduler.advance(1);
    auto* detail = window->findChild<DetailView*>();
    ASSERT_NE(detail, nullptr);
    // The status line is looked for by the words the footer shows, so its role and its text are
    // checked in one search.
    QAccessibleInterface* status = find(root(), QAccessible::StatusBar, detail->footerText());
    EXPECT_NE(status, nullptr) << detail->footerText().toStdString();
    auto* mark = window->findChild<NotSavedMark*>();
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(mark)->role(), QAccessible::StaticText);
    // Made without a window or a parent: its role and name must be right in the widget itself,
    // whatever surrounds it.
    OfflinePill offline;
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&offline)->role(), QAccessible::StaticText);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&offline)->text(QAccessible::Name), u"You’re offline"_s);
    model().closeNote();
    scheduler.advance(1);

    // The chip is the folder: nothing around it bears its name.
    std::vector<QAccessibleInterface*> named;
    // The whole window is searched for the chip's name, and one hit is demanded, since a wrapper
    // with the same name would make a reader say it twice. The chip's own menu appears as actions,
    // among them "Rename".
    for (QAccessibleInterface* node : walk(root()))
        if (node->text(QAccessible::Name) == u"Travel folder"_s)
            named.push_back(node);
    ASSERT_EQ(named.size(), 1u);
    // Heard as a tab, selected while its folder shows.
    EXPECT_EQ(named[0]->role(), QAccessible::PageTab);
    EXPECT_TRUE(named[0]->state().selectable);
    EXPECT_GE(named[0]->parent()->indexOfChild(named[0]), 0);
    EXPECT_TRUE(actions(named[0]).contains(u"Rename"_s));
}

TEST_F(Accessibility, AContextMenuIsHeardAsItOpensNamedByTheCardItActsOn)
{
    window->resize(1000, 700);
    // The pointer is placed far outside the window, so a menu opened by key can get neither its
    // card nor its place from the mouse.
    kit().menus.setPointerSource([] { return std::optional<QPointF>(QPointF(-500, -500)); });
    gallery().scrollArea()->setFocus(Qt::OtherFocusReason);
    press(Qt::Key_Right);
    const std::optional<QString> chosen = model().selection().selectedID();
    ASSERT_TRUE(chosen);
    events.events.clear();
    press(Qt::Key_Menu);
    ASSERT_TRUE(kit().menus.isOpen());
    ASSERT_FALSE(events.names(QAccessible::Focus).isEmpty());
    // Takes the first focus event of the opening; the assertion before it makes sure there is one.
    // It must be the menu itself, named by the card. Down then moves the focus to the first row.
    const AccessibleEvents::Event& opened = *std::find_if(events.events.begin(), events.events.end(),
        [](const AccessibleEvents::Event& e) { return e.type == QAccessible::Focus; });
    EXPECT_EQ(opened.role, QAccessible::PopupMenu);
    EXPECT_EQ(opened.name, cardName(*chosen));
    key(window, Qt::Key_Down);
    EXPECT_EQ(events.names(QAccessible::Focus).constLast(), u"Open"_s);
    kit().menus.close();
    scheduler.advance(1);
}

// The first row titles of the open in-window menu, and where it opened in the window.
QStringList openMenuRows(const MenuController& menus)
{
    QStringList rows;
    // With no menu open the list is empty, so a check for a row fails without touching the levels.
    // The first level alone is read, and separators are left out.
    if (!menus.isOpen() || menus.levels().empty())
        return rows;
    for (const MenuEntry& entry : menus.levels()[0].entries)
        if (entry.isRow())
            rows << entry.row.title;
    return rows;
}

TEST_F(Accessibility, MenuKeyAndShiftF10OpenTheFocusedCardsMenuOnItAndTheFocusedChipsToo)
{
    window->resize(1000, 700);
    // The pointer rests far from the window; the keys alone decide.
    kit().menus.setPointerSource([] { return std::optional<QPointF>(QPointF(-500, -500)); });
    gallery().scrollArea()->setFocus(Qt::OtherFocusReason);
    press(Qt::Key_Right);
    press(Qt::Key_Right);
    const std::optional<QString> chosen = model().selection().selectedID();
    ASSERT_TRUE(chosen);
    const std::optional<QRectF> frame = gallery().cardFrame(*chosen);
    ASSERT_TRUE(frame);
    // The card's frame is given in the gallery's coordinates and the menu's frame in the window's,
    // so the card is moved by the gallery's place in the window before the two are compared.
    const QRectF onWindow = frame->translated(QPointF(gallery().mapTo(window, QPoint(0, 0))));
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {{Qt::Key_Menu, Qt::NoModifier}, {Qt::Key_F10, Qt::ShiftModifier}};
    for (const auto& k : keys) {
        press(k.key, k.modifiers);
        const QStringList rows = openMenuRows(kit().menus);
        EXPECT_TRUE(rows.contains(u"Delete"_s)) << rows.join(u" | "_s).toStdString();
        ASSERT_FALSE(kit().menus.levels().empty());
        // Opened on the card, not at the pointer.
        EXPECT_TRUE(onWindow.contains(kit().menus.levels()[0].frame.topLeft()))
            << kit().menus.levels()[0].frame.topLeft().x() << ","
            << kit().menus.levels()[0].frame.topLeft().y();
        // The menu is closed and its animation run off before the next key, so the second round
        // proves that Shift+F10 opens a menu by itself.
        kit().menus.close();
        scheduler.advance(1);
    }

    // In a note the menu opens at the caret.
    model().open(u"C"_s);
    scheduler.advance(1);
    EditorTextView* text = &window->controller()->textView();
    text->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), text);
    ASSERT_FALSE(kit().menus.isOpen());
    press(Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_TRUE(openMenuRows(kit().menus).contains(u"Copy"_s))
        << openMenuRows(kit().menus).join(u" | "_s).toStdString();
    const QRect caret = text->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    // The caret's rectangle is given in the text view's viewport, so its lower left corner is
    // mapped to the window. The menu's corner must lie within 24 pixels of it, counted as the sum
    // of both distances, which allows for a gap.
    const QPoint caretOnWindow = text->viewport()->mapTo(window, caret.bottomLeft());
    ASSERT_FALSE(kit().menus.levels().empty());
    const QPointF menuAt = kit().menus.levels()[0].frame.topLeft();
    EXPECT_LT((menuAt - QPointF(caretOnWindow)).manhattanLength(), 24)
        << menuAt.x() << "," << menuAt.y() << " caret " << caretOnWindow.x() << "," << caretOnWindow.y()
        << " " << openMenuRows(kit().menus).join(u" | "_s).toStdString();
    kit().menus.close();
    scheduler.advance(1);
    model().closeNote();
    scheduler.advance(1);

    // A folder chip: its menu by the key, F2 renames it, Delete deletes it with an Undo.
    FolderChip* travel = nullptr;
    for (FolderChip* chip : window->findChildren<FolderChip*>())
        if (chip->folder().id == u"f1"_s)
            travel = chip;
    ASSERT_NE(travel, nullptr);
    ASSERT_NE(travel->chip(), nullptr);
    travel->chip()->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Menu);
    EXPECT_EQ(openMenuRows(kit().menus), QStringList({u"Rename"_s, u"Delete Folder"_s}));
    kit().menus.close();
    scheduler.advance(1);
    typeInWindow(window, Qt::Key_F2);
    EXPECT_EQ(model().folderNames().renaming(), std::optional<QString>(u"f1"_s));
    // The renaming is ended before the next key, since Delete in a name field would edit the name.
    // The chip is then searched for again and not reused, because the change may have replaced the
    // widget.
    model().folderNames().setRenaming(std::nullopt);
    QCoreApplication::processEvents();
    for (FolderChip* chip : window->findChildren<FolderChip*>())
        if (chip->folder().id == u"f1"_s && chip->chip())
            chip->chip()->setFocus(Qt::TabFocusReason);
    typeInWindow(window, Qt::Key_Delete);
    // Goes through all folders and stays true just when none has the id f1, so the folder itself
    // must be gone and not merely its chip.
    bool gone = true;
    for (const Folder& folder : app->index().folders())
        gone = gone && folder.id != u"f1"_s;
    EXPECT_TRUE(gone);
    EXPECT_FALSE(app->index().notes().value(u"A"_s).deleted.has_value() && !model().toast());
}

// A selection that cannot be seen must not lose a note. The first Delete shows which card is
// meant, the second trashes it, and the toast offers the way back.
TEST_F(Accessibility, DeleteTrashesOnlyACardThePersonSeesAndCtrlBackspaceNone)
{
    window->resize(1000, 700);
    // Straight after leaving a note: its card is the selection, but no ring or outline shows it.
    model().open(u"A"_s);
    scheduler.advance(1);
    model().closeNote();
    scheduler.advance(1);
    gallery().scrollArea()->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(model().selection().selectedID(), std::optional<QString>(u"A"_s));
    ASSERT_FALSE(model().selection().shown());
    // Two keys in a row, and A must survive both: Ctrl+Backspace is not a delete key here, and
    // Delete on a hidden selection does no more than show it.
    typeInWindow(window, Qt::Key_Backspace, Qt::ControlModifier);
    typeInWindow(window, Qt::Key_Delete);
    EXPECT_FALSE(app->index().notes().value(u"A"_s).deleted);
    // That Delete showed the selection; now it goes.
    EXPECT_TRUE(model().selection().shown());
    EXPECT_TRUE(gallery().card(app->index().notes().value(u"A"_s)).selected);
    typeInWindow(window, Qt::Key_Delete);
    EXPECT_TRUE(app->index().notes().value(u"A"_s).deleted);
    ASSERT_TRUE(model().toast());
    EXPECT_EQ(model().toast()->actionTitle, std::optional<QString>(u"Undo"_s));
}

TEST_F(Accessibility, TheToastsUndoIsInTheTabOrderAndCtrlZInTheGalleryRunsIt)
{
    window->resize(1000, 700);
    // The note is trashed through the command, so the toast is up while the keyboard is still in
    // the gallery. C has no folder, which the move further down makes use of.
    model().commands().trash(u"C"_s);
    scheduler.advance(0.5);
    ASSERT_TRUE(model().toast());
    gallery().scrollArea()->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(names(tabChain()).contains(u"Undo"_s)) << names(tabChain()).join(u" | "_s).toStdString();

    // Ctrl+Z where no control takes it: the toast's Undo, once.
    gallery().scrollArea()->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Z, Qt::ControlModifier);
    scheduler.advance(0.5);
    EXPECT_FALSE(app->index().notes().value(u"C"_s).deleted);
    // After the undo there may be another message, but none that still offers an action. The
    // second Ctrl+Z then finds nothing to take back, and C stays where it is.
    EXPECT_FALSE(model().toast() && model().toast()->actionTitle);
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(app->index().notes().value(u"C"_s).deleted);

    // A pin and a move are undone the same way, newest first.
    model().commands().move(u"C"_s, u"f2"_s);
    scheduler.advance(0.5);
    gallery().scrollArea()->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(app->index().notes().value(u"C"_s).folder, std::nullopt);
}

TEST_F(Accessibility, AFocusedControlFarDownIsScrolledIntoViewAndReturnPressesAFocusedButton)
{
    // The window is made so low that the button of Recently Deleted, at the end of the page, lies
    // below the visible part and has to be scrolled to.
    window->resize(700, 420);
    QCoreApplication::processEvents();
    QWidget* empty = nullptr;
    gallery().scrollArea()->setFocus(Qt::TabFocusReason);
    for (QWidget* w : tabChain())
        if (heardName(w) == u"Empty Recently Deleted"_s)
            empty = w;
    ASSERT_NE(empty, nullptr);
    // The walk may have moved the view already, so the focus goes back to the grid first. The
    // focus on the button is then a new arrival, followed by two seconds for the scrolling.
    gallery().scrollArea()->setFocus(Qt::TabFocusReason);
    empty->setFocus(Qt::TabFocusReason);
    scheduler.advance(2);
    // The header lies over the top of the gallery, so the usable area starts below it and is
    // shorter by its height. A button scrolled beneath the header would be inside the gallery and
    // still be covered.
    const QRect shown(0, int(gallery().headerHeight()), gallery().width(),
        int(gallery().visibleHeight() - gallery().headerHeight()));
    const QRect at(empty->mapTo(&gallery(), QPoint(0, 0)), empty->size());
    EXPECT_TRUE(shown.contains(at)) << at.y() << " in " << shown.top() << ".." << shown.bottom();

    // Return on a focused toolbar button presses it as Space does.
    const int folders = int(app->index().folders().size());
    QWidget* newFolder = nullptr;
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
        if (heardName(b) == u"New Folder"_s && b->isVisible())
            newFolder = b;
    ASSERT_NE(newFolder, nullptr);
    newFolder->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Return);
    settle();
    EXPECT_EQ(int(app->index().folders().size()), folders + 1);
}

TEST_F(Accessibility, TheFormatPanelIsWalkedByTabAndArrowsAndEscapeGivesTheKeyboardBack)
{
    window->resize(1000, 700);
    model().open(u"A"_s);
    scheduler.advance(1);
    // The widget that has the keyboard when the note opens is kept, because Escape must give it
    // back to this same one at the end.
    QWidget* text = QApplication::focusWidget();
    ASSERT_NE(text, nullptr);
    model().togglePanel(NotePanel::format);
    scheduler.advance(1);
    QWidget* panel = QApplication::focusWidget();
    ASSERT_NE(panel, nullptr);
    const QList<QWidget*> chain = tabChain();
    const QStringList reached = names(chain);
    // One stop per group: its first control, the chosen one of a choice
    // (the title's style, the face shown); the indents are off in a title.
    ASSERT_EQ(reached.size(), 7) << reached.join(u" | "_s).toStdString();
    EXPECT_EQ(reached.mid(1, 2), QStringList({u"Bold"_s, u"Title"_s}));
    EXPECT_EQ(reached.mid(4), QStringList({u"Default color"_s, u"No highlight"_s, u"Image or File"_s}));
    // Every stop lies in the panel, named, in a group named for what it holds.
    QStringList groups;
    for (QWidget* w : chain) {
        EXPECT_TRUE(w == panel || panel->isAncestorOf(w)) << heardName(w).toStdString();
        EXPECT_FALSE(heardName(w).isEmpty()) << w->metaObject()->className();
        // The panel is in no group and adds nothing here, so seven stops give six group names, in
        // the order of the walk.
        if (QWidget* group = Accessible::keyGroupOf(w))
            groups << QAccessible::queryAccessibleInterface(group)->text(QAccessible::Name);
    }
    EXPECT_EQ(groups,
        QStringList({u"Text Style"_s, u"Paragraph Style"_s, u"Font"_s, u"Text Color"_s, u"Highlight"_s,
            u"Insert"_s}));
    // The arrows step from control to control within a group, round it.
    QWidget* bold = chain.value(1);
    // Bold is the first control of its group and Link the last: Right leads to Italic, Left back,
    // and Left once more goes round to Link. Tab then counts the whole group as one stop and goes
    // on to "Title".
    bold->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Right);
    EXPECT_EQ(heardName(QApplication::focusWidget()), u"Italic"_s);
    press(Qt::Key_Left);
    EXPECT_EQ(QApplication::focusWidget(), bold);
    press(Qt::Key_Left);
    EXPECT_EQ(heardName(QApplication::focusWidget()), u"Link"_s);
    // Tab leaves the group, and Shift+Tab comes back where the keyboard left it.
    press(Qt::Key_Tab);
    EXPECT_EQ(heardName(QApplication::focusWidget()), u"Title"_s);
    press(Qt::Key_Backtab);
    EXPECT_EQ(heardName(QApplication::focusWidget()), u"Link"_s);

    press(Qt::Key_Escape);
    scheduler.advance(1);
    EXPECT_EQ(model().panel(), std::nullopt);
    EXPECT_EQ(QApplication::focusWidget(), text);
}

// Bold and the swatches are switches, told as check boxes (readers speak the
// state of those): checked while on, and heard as they change.
TEST_F(Accessibility, FormatTogglesAndSwatchesAreHeardOnAndOffAsTheyChange)
{
    window->resize(1000, 700);
    model().open(u"A"_s);
    scheduler.advance(1);
    EditorTextView* editor = &window->controller()->textView();
    editor->engine().setSelectedRange({0, editor->engine().textStorage().length() - 1});
    editor->engine().insertText(u"Some words"_s);
    // The selection covers "Some", so the toggles have text to act on and can tell whether it
    // already has the style.
    editor->engine().setSelectedRange({0, 4});
    model().togglePanel(NotePanel::format);
    scheduler.advance(1);
    QAccessibleInterface* bold = find(root(), QAccessible::CheckBox, u"Bold"_s);
    ASSERT_NE(bold, nullptr);
    EXPECT_TRUE(bold->state().checkable);
    EXPECT_FALSE(bold->state().checked);
    QAccessibleInterface* textColours = find(root(), QAccessible::Grouping, u"Text Color"_s);
    ASSERT_NE(textColours, nullptr);
    // The swatch is looked for inside the group of text colors, so one with the same name under
    // Highlight could not be taken by mistake.
    QAccessibleInterface* red = find(textColours, QAccessible::CheckBox, u"Red"_s);
    ASSERT_NE(red, nullptr);
    EXPECT_TRUE(red->state().checkable);
    EXPECT_FALSE(red->state().checked);

    events.events.clear();
    // Bold is changed through the formatter and red through its accessible action. The panel must
    // follow both: a change made away from its buttons and one made on them.
    editor->formatter().toggle(InlineStyle::bold);
    red->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    scheduler.advance(1);
    EXPECT_TRUE(bold->state().checked);
    EXPECT_TRUE(red->state().checked);
    const QStringList changed = events.names(QAccessible::StateChanged);
    EXPECT_TRUE(changed.contains(u"Bold"_s)) << changed.join(u", "_s).toStdString();
    EXPECT_TRUE(changed.contains(u"Red"_s)) << changed.join(u", "_s).toStdString();
}

TEST_F(Accessibility, ChoicesAreRadioGroupsGroupsAreNamedAndTheViewMenuSaysWhatIsChecked)
{
    shell->openSettings();
    QWidget* settings = shell->settingsWindow();
    ASSERT_NE(settings, nullptr);
    QAccessibleInterface* top = QAccessible::queryAccessibleInterface(settings);
    EXPECT_EQ(top->role(), QAccessible::Dialog);
    // Lists the visible elements of the window for the failure messages, so that a wrong count can
    // be understood from the output.
    auto named = [top] {
        QStringList all;
        for (QAccessibleInterface* node : walk(top))
            if (!node->state().invisible)
                all << roleName(node->role()) + u": "_s + node->text(QAccessible::Name);
        return all;
    };
    act(find(top, QAccessible::PageTab, u"Appearance"_s), QAccessibleActionInterface::pressAction());
    scheduler.advance(1);
    // The new section is shown by a posted call, the old one goes later.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList checked;
    int radios = 0;
    for (QAccessibleInterface* node : walk(top)) {
        // Counts the radio buttons that are showing and backed by an object. The checked ones are
        // gathered in tree order, so the mode comes before the theme in the comparison.
        if (node->role() != QAccessible::RadioButton || node->state().invisible || node->object() == nullptr)
            continue;
        ++radios;
        EXPECT_TRUE(node->state().checkable);
        if (node->state().checked)
            checked << node->text(QAccessible::Name);
    }
    // Three modes and eight themes, one of each checked; Paper's texture is named by its row.
    EXPECT_EQ(radios, 11) << named().join(u" | "_s).toStdString();
    const Preferences& prefs = app->preferences();
    EXPECT_EQ(checked,
        QStringList({AppearanceModes::title(prefs.appearance()) + u" appearance"_s,
            PaletteNames::title(prefs.palette()) + u" theme"_s}));
    EXPECT_TRUE(find(top, QAccessible::Grouping, u"Theme"_s) != nullptr)
        << named().join(u" | "_s).toStdString();

    // The View menu's pickers say the current value before they are opened.
    QMenuBar* bar = window->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    int automatic = 0;
    // Counts the checked entries with this text. Exactly one means that the current value is
    // marked before any menu has been opened, and that no second entry claims it.
    for (QAction* action : bar->findChildren<QAction*>())
        if (action->isCheckable() && action->isChecked() && action->text() == u"Automatic"_s)
            ++automatic;
    EXPECT_EQ(automatic, 1);
}

// A reader walks the whole tree again and again while the list changes under
// it. Between a change and the gallery's deferred news it reads nothing (a
// reader elsewhere is slower than the news), then it reads everything again.
TEST_F(Accessibility, AReaderWalkingTheTreeWhileTheListChangesReadsOnlyCardsStillShown)
{
    int cardsRead = 0;
    // Reads everything a reader could ask of each element, twice, and compares the names of the
    // cards with those the model shows at that moment. Asking for description, state, place and
    // actions matters even without comparing them, since an element left over from before would be
    // touched here.
    auto readAll = [&](const QString& step) {
        QSet<QString> shown;
        for (const QString& id : model().list().visibleIDs())
            shown << cardName(id);
        QAccessibleInterface* page = GalleryAccessible::page(gallery());
        for (int round = 0; round < 2; ++round) {
            for (QAccessibleInterface* node : walk(root())) {
                const QString name = node->text(QAccessible::Name);
                node->text(QAccessible::Description);
                node->state();
                node->rect();
                actions(node);
                // Cards are list items without an object that lie two levels below the page.
                // Anything else is read but not compared, so options in a combo box are not taken
                // for cards.
                if (node->object() || node->role() != QAccessible::ListItem
                    || node->parent()->parent() != page)
                    continue;
                ++cardsRead;
                EXPECT_TRUE(shown.contains(name)) << step.toStdString() << ": " << name.toStdString();
            }
        }
    };
    // Reads the tree before the change, after the posted events, and once more when deferred work
    // and animations are done. The reading before makes sure elements exist for the cards that the
    // change then takes away.
    auto change = [&](const QString& step, const std::function<void()>& run) {
        readAll(step + u" (before)"_s);
        run();
        QCoreApplication::sendPostedEvents();
        readAll(step);
        settle();
        scheduler.advance(1);
        QCoreApplication::sendPostedEvents();
        readAll(step + u" (settled)"_s);
    };
    // The steps go on from one another: notes are added, renamed, moved and deleted in the same
    // library, so later steps meet the elements left by earlier ones.
    change(u"search typed"_s, [&] { model().search().begin(u"C"_s); });
    change(u"search typed on"_s, [&] { model().search().setText(u"text of"_s); });
    change(u"search cleared"_s, [&] { model().search().setText(QString()); });
    change(u"note added elsewhere"_s, [&] {
        app->index().modifyNotes([this](QHash<QString, NoteMeta>& notes) {
            notes.insert(u"N"_s, note(u"N"_s, now->addSecs(-1), u"f1"_s));
        });
        SyncResult synced;
        synced.changed = {u"N"_s};
        model().libraryChanged(synced);
    });
    change(u"note renamed elsewhere"_s, [&] {
        app->index().modifyNotes([](QHash<QString, NoteMeta>& notes) { notes[u"C"_s].title = u"Cairo"_s; });
        SyncResult synced;
        synced.changed = {u"C"_s};
        model().libraryChanged(synced);
    });
    change(u"note trashed"_s, [&] { model().commands().trash(u"B"_s); });
    change(u"note moved"_s, [&] { model().commands().move(u"C"_s, u"f2"_s); });
    change(u"folder deleted"_s, [&] { model().commands().deleteFolder(u"f1"_s); });
    change(u"trash undone"_s, [&] {
        // An action must be there before it is called. If it is missing, the assertion leaves this
        // step and the following ones still run.
        ASSERT_TRUE(model().toast() && model().toast()->action);
        model().toast()->action();
    });
    change(u"note deleted for good"_s, [&] { model().commands().deletePermanently({u"T"_s}); });
    // The comparison above runs on cards alone, so a tree in which none was recognised would pass
    // unnoticed. This makes sure that some were read.
    EXPECT_GT(cardsRead, 0);
}

// After a delete the neighbour was left unsaid, for the news to be heard
// alone: the next key is heard on the card it lands on, even the one the keys
// stand on already, and the deleted card, met again in Recently Deleted, is
// another element than the one a reader stood on.
TEST_F(Accessibility, AfterADeleteTheNextKeyIsHeardOnTheCardItLandsOn)
{
    window->resize(1000, 700);
    gallery().scrollArea()->setFocus(Qt::TabFocusReason);
    scheduler.advance(1);
    press(Qt::Key_Home);
    const std::optional<QString> first = model().selection().selectedID();
    ASSERT_TRUE(first && model().selection().shown());
    // The id of the card's element is kept before the delete, to be compared with the one the same
    // note has afterwards in Recently Deleted.
    const QAccessible::Id before = QAccessible::uniqueId(card(*first));
    typeInWindow(window, Qt::Key_Delete);
    scheduler.advance(0.5);
    ASSERT_TRUE(app->index().notes().value(*first).deleted);
    const std::optional<QString> neighbour = model().selection().selectedID();
    ASSERT_TRUE(neighbour && neighbour != first);
    // The neighbour has become the first card, so Home leads to where the selection already
    // stands. That key must still be heard once, because the delete moved the selection without a
    // word.
    ASSERT_EQ(model().list().visibleIDs().first(), *neighbour);
    events.events.clear();
    press(Qt::Key_Home);
    EXPECT_EQ(model().selection().selectedID(), neighbour);
    EXPECT_EQ(events.names(QAccessible::Focus), QStringList {cardName(*neighbour)});

    // Down the list to the deleted card, each step heard.
    QStringList heard;
    // Six steps at most, which is more than the seeded library needs, so the loop ends even if the
    // deleted card cannot be reached; the assertion after it then reports that.
    for (int i = 0; i < 6 && model().selection().selectedID() != first; ++i) {
        press(Qt::Key_Right);
        heard << cardName(*model().selection().selectedID());
    }
    ASSERT_EQ(model().selection().selectedID(), first);
    events.events.clear();
    // Steps off the card and back onto it, which must give two focus events. The element must have
    // another id than before the delete, or a reader could take it for the place it has just left.
    press(Qt::Key_Left);
    press(Qt::Key_Right);
    EXPECT_EQ(events.names(QAccessible::Focus).size(), 2);
    EXPECT_NE(QAccessible::uniqueId(card(*first)), before);
}

// A field that takes the keys moves its caret as it does (Tab selects its
// text) before Qt tells of its focus: readers hear of the focus first, or
// they take the field for where they already are and say nothing.
TEST_F(Accessibility, AFieldTakingTheKeysIsHeardByItsFocusNotItsCaret)
{
    auto* field = gallery().findChild<SearchField*>()->findChild<QLineEdit*>();
    ASSERT_TRUE(field);
    // Left empty at first, so that a filter that never ran can be told from an answer: an empty
    // optional equals neither true nor false, and both checks below would fail.
    std::optional<bool> ownCaretHeard, otherCaretHeard;
    struct OnFocus : QObject {
        std::function<void()> run;
        bool eventFilter(QObject*, QEvent* event) override
        {
            // An event filter sees FocusIn before the field handles it, and that is exactly the
            // moment in question. Returning false lets the event go on to the field, so the focus
            // change takes its usual course.
            if (event->type() == QEvent::FocusIn)
                run();
            return false;
        }
    } onFocus;
    onFocus.run = [&] {
        // Asks about two caret events at that moment: the field's own, which must be held back,
        // and one of another widget, which must not, so the rule is confined to the widget
        // receiving the keys.
        QAccessibleTextCursorEvent own(field, 0);
        ownCaretHeard = Accessible::reachesReaders(own);
        QAccessibleTextCursorEvent other(gallery().scrollArea(), 0);
        otherCaretHeard = Accessible::reachesReaders(other);
    };
    field->installEventFilter(&onFocus);
    // The grid gets the focus first, so that the field really gains it. The filter is removed
    // after the change, before the local object it points to goes away.
    gallery().scrollArea()->setFocus(Qt::OtherFocusReason);
    field->setFocus(Qt::TabFocusReason);
    field->removeEventFilter(&onFocus);
    EXPECT_EQ(ownCaretHeard, false);
    EXPECT_EQ(otherCaretHeard, true);
    // Once it has the keys its caret is heard again; a field not shown, its
    // text set before it shows, is not.
    QCoreApplication::processEvents();
    QAccessibleTextCursorEvent later(field, 0);
    EXPECT_TRUE(Accessible::reachesReaders(later));
    // Has the window as its parent but is not shown. The position 7 is the end of "address", where
    // the caret of a field filled in advance would stand.
    QLineEdit hidden(u"address"_s, window);
    QAccessibleTextCursorEvent unseen(&hidden, 7);
    EXPECT_FALSE(Accessible::reachesReaders(unseen));
}

// A reader hears a change of the text itself; the undo or redo of a change
// of its look only, which changes nothing it can hear, is announced by name.
TEST_F(Accessibility, TheUndoOfAChangeOfLookIsAnnouncedByItsName)
{
    model().open(u"A"_s);
    scheduler.advance(1);
    EditorTextView* editor = &window->controller()->textView();
    EditingEngine& engine = editor->engine();
    engine.setSelectedRange({0, engine.textStorage().length() - 1});
    engine.insertText(u"Milk and eggs"_s);
    editor->setFocus();
    // The steps share one text and one undo history, so their order counts: the undo takes back
    // the bold of the first step and the redo brings it again. Setting bold is not announced; its
    // undo and redo are, by the name "Format".
    const struct {
        const char* what;
        std::function<void()> act;
        QStringList heard;
    } steps[] = {
        {"bold, by its keys",
            [&] {
                engine.setSelectedRange({0, 4});
                press(Qt::Key_B, Qt::ControlModifier);
            },
            {}},
        {"its undo", [&] { press(Qt::Key_Z, Qt::ControlModifier); }, {u"Undo Format"_s}},
        {"its redo", [&] { press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); }, {u"Redo Format"_s}},
        {"the undo of words typed, heard as text",
            [&] {
                // "Milk and eggs" has 13 characters, so the caret stands at its end. The typed
                // sign and its undo change the text, which a reader hears by itself, and an
                // announcement would say it twice.
                engine.setSelectedRange({13, 0});
                engine.insertTyped(u"!"_s);
                press(Qt::Key_Z, Qt::ControlModifier);
            },
            {}},
        {"a tick and its undo, heard in words",
            [&] {
                // A tick has its own words, so its undo is told as "not checked" and not by the
                // name of the step. One tick and one undo give two sentences, in this order.
                engine.setBlock(BlockKind::check);
                engine.toggleChecks();
                press(Qt::Key_Z, Qt::ControlModifier);
            },
            {u"Milk and eggs, checked"_s, u"Milk and eggs, not checked"_s}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        spoken.said.clear();
        step.act();
        EXPECT_EQ(spoken.said, step.heard);
    }
}

// The find bar's count is drawn, not read: a reader hears it once the note
// has been searched for a query typed or a step taken, when it changed.
TEST_F(Accessibility, TheFindBarsCountIsAnnouncedAsAQueryOrAStepChangesIt)
{
    model().open(u"A"_s);
    scheduler.advance(1);
    EditorTextView* editor = &window->controller()->textView();
    EditingEngine& engine = editor->engine();
    engine.setSelectedRange({0, engine.textStorage().length() - 1});
    engine.insertText(u"apple pie, apple tart, apple jam"_s);
    // The caret is put at the start, so the first match found counts as number 1.
    engine.setSelectedRange({0, 0});
    editor->setFocus();
    editor->finder().show();
    FindBar* bar = editor->finder().bar();
    ASSERT_TRUE(bar && bar->isOpen());
    // Sends the letters one by one to the field and lets the scheduled search run after the last
    // one. Two letters typed together thus give one count and not two.
    const auto type = [&](const QString& typed) {
        for (const QChar c : typed) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(bar->field()->editor(), &key);
        }
        scheduler.runPending();
    };
    // The letter "a" occurs five times: once in each "apple", once in "tart" and once in "jam".
    // "app" leaves three. Adding "l" keeps both count and place, so nothing is said, while Return
    // changes just the place and is heard as "2 of 3 matches".
    const struct {
        const char* what;
        std::function<void()> act;
        QStringList heard;
    } steps[] = {
        {"a letter", [&] { type(u"a"_s); }, {u"1 of 5 matches"_s}},
        {"more letters", [&] { type(u"pp"_s); }, {u"1 of 3 matches"_s}},
        {"a letter that keeps the count", [&] { type(u"l"_s); }, {}},
        {"Return, to the next", [&] { press(Qt::Key_Return); }, {u"2 of 3 matches"_s}},
        {"a query found nowhere", [&] { type(u"x"_s); }, {u"No matches"_s}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        // Emptied before each step, so a silent step is proved by an empty list and does not show
        // the count spoken in the step before.
        spoken.said.clear();
        step.act();
        EXPECT_EQ(spoken.said, step.heard);
    }
}

} // namespace
} // namespace velto::test
