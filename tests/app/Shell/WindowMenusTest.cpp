/*
 * Tests the in-window menus of a real note window by clicking rows where they are painted. Scene
 * builds the application shell over a few seeded notes and drives time through the scheduler, so
 * menus and bars come in when a test advances it. A test opens a menu with synthetic pointer
 * events, finds a row by comparing two pictures of the window, clicks there and checks the effect
 * on the index or the window model. Because positions come from the picture, a menu drawn in one
 * place and hit-tested in another makes a test fail.
 */
#include "ModelFixture.h"
#include "NoPictures.h"

#include "app/Kit/KitServices.h"
#include "app/Kit/MenuHost.h"
#include "app/Kit/ToastView.h"
#include "app/Shell/AppShell.h"
#include "app/Shell/FileOpenQueue.h"
#include "app/Shell/NoteWindow.h"
#include "app/Views/Gallery/GalleryHeader.h"
#include "app/Views/Gallery/GalleryView.h"
#include "app/Views/Gallery/SelectionBar.h"
#include "support/MotionClock.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMouseEvent>

using namespace Qt::StringLiterals;

namespace velto::test {
namespace {

// Input as the window system hands it out: to the widget under a point of the window.
void send(QWidget& window, QEvent::Type type, QPointF at, Qt::MouseButton button)
{
    // childAt() returns null where no child covers the point; the window itself then gets the
    // event.
    QWidget* target = window.childAt(at.toPoint());
    if (!target)
        target = &window;
    const QPointF local = target->mapFrom(&window, at);
    const bool move = type == QEvent::MouseMove;
    // Qt reports the buttons still down after the event: a press includes its own button, a
    // release no longer does, and a move here has none.
    const Qt::MouseButtons held
        = move || type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(
        type, local, target->mapToGlobal(local), move ? Qt::NoButton : button, held, Qt::NoModifier);
    // Delivered at once to the target, so its handlers have run by the time this returns.
    QCoreApplication::sendEvent(target, &event);
}

// The pointer comes to rest on a point: the widgets under it are entered,
// outermost first, and the innermost sees the move.
void hover(QWidget& window, QPointF at)
{
    // Collected from the innermost widget outward and without the window itself; the loop below
    // walks it backwards to enter the outer widgets first.
    std::vector<QWidget*> under;
    for (QWidget* w = window.childAt(at.toPoint()); w && w != &window; w = w->parentWidget())
        under.push_back(w);
    for (auto it = under.rbegin(); it != under.rend(); ++it) {
        const QPointF local = (*it)->mapFrom(&window, at);
        QEnterEvent enter(local, local, (*it)->mapToGlobal(local));
        QCoreApplication::sendEvent(*it, &enter);
    }
    send(window, QEvent::MouseMove, at, Qt::NoButton);
}

// The widget under the point is looked up anew for the release, so if the press changes what is
// there, the release goes to the new widget.
void click(QWidget& window, QPointF at, Qt::MouseButton button = Qt::LeftButton)
{
    send(window, QEvent::MouseButtonPress, at, button);
    send(window, QEvent::MouseButtonRelease, at, button);
}

// A note window as the application makes it, with its menu bar, over three
// notes (A in Travel, B in Work, C in none) and a deleted one (T).
class Scene : public ModelFixture {
public:
    Scene()
    {
        // Set up before the shell and its window exist and taken down after them, so the clock is
        // in place for as long as they run.
        motion.emplace(scheduler);
        NoteMeta a = note(u"A"_s, now->addSecs(-10), u"f1"_s);
        NoteMeta deleted = note(u"T"_s, now->addSecs(-50));
        deleted.deleted = now->addSecs(-5);
        seed({a, note(u"B"_s, now->addSecs(-20), u"f2"_s), note(u"C"_s, now->addSecs(-30)), deleted},
            {folder(u"f1"_s, u"Travel"_s, 0), folder(u"f2"_s, u"Work"_s, 1)});
        start();
        settle();
        AppShell::Setup setup;
        // Builds the gallery with NoPictures in place of its usual picture source.
        setup.gallery = [](WindowModel& model, NotePreview&) {
            auto* gallery = new GalleryView(model);
            gallery->setPictures(std::make_unique<NoPictures>());
            return gallery;
        };
        shell = std::make_unique<AppShell>(*app, scheduler, files, setup);
        // Rows light up only from the keyboard here, never from a stray pointer.
        menus().setPointerSource([] { return std::optional<QPointF>(); });
        window = shell->openWindow(WindowSeed());
        settle();
        // Gives whatever the window animates on opening time to finish, so that later pictures of
        // it differ only through what the test does.
        scheduler.advance(1);
    }
    // The order matters. Menus are closed and given time to go while the shell is still there,
    // then the shell goes, then the motion clock. Left to the members' own order, the clock would
    // be destroyed before the shell, because it is declared after it.
    ~Scene()
    {
        menus().close();
        scheduler.advance(1);
        shell.reset();
        motion.reset();
    }
    MenuController& menus() { return shell->kit().menus; }

    WindowModel& model() { return window->model(); }
    GalleryView& gallery() { return *window->findChild<GalleryView*>(); }
    NoteMeta meta(const QString& id) { return app->index().notes().value(id); }
    // Counts the notes that are not deleted: 3 at the start (A, B and C, not T), so duplicating
    // one gives 4 and duplicating two gives 5.
    int liveNotes()
    {
        return int(std::count_if(app->index().notes().cbegin(), app->index().notes().cend(),
            [](const NoteMeta& n) { return !n.deleted; }));
    }
    QPointF centre(QWidget* widget) { return widget->mapTo(window, QRectF(widget->rect()).center()); }
    // Card frames are relative to the scrolled page, so the centre is mapped from the viewport to
    // the window. A note without a card gives an empty rectangle, and so the page's top left
    // corner.
    QPointF card(const QString& id)
    {
        QWidget* page = gallery().scrollArea()->viewport();
        return page->mapTo(window, gallery().cardFrame(id).value_or(QRectF()).center());
    }
    // Null if no chip stands for the folder. centre() dereferences its argument, so a caller must
    // name a folder that has a chip.
    QWidget* chip(const QString& folderID)
    {
        for (FolderChip* chip : window->findChildren<FolderChip*>())
            if (chip->folder().id == folderID)
                return chip;
        return nullptr;
    }
    void rightClick(QPointF at)
    {
        // The pointer arrives before the button goes down, as it would with a real mouse.
        hover(*window, at);
        click(*window, at, Qt::RightButton);
        scheduler.advance(0.3); // the panel has come in
    }

    // The centre of a row of the top level as it shows in the window: the
    // area that changes when the row lights up.
    std::optional<QPointF> shownCentre(int row)
    {
        // The first picture must be taken with no row lit: another row going dark would also count
        // as changed and pull the centre away from the row wanted.
        const QImage before = window->grab().toImage();
        // Down is pressed until the wanted row is lit, at most 20 times, so a row that cannot be
        // reached does not hang the test.
        for (int step = 0; step < 20 && menus().levels().back().highlighted != row; ++step) {
            QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
            QCoreApplication::sendEvent(window, &down);
        }
        const QImage after = window->grab().toImage();
        // Starts out null; uniting a null rectangle with a pixel gives just that pixel, so the
        // result is the smallest rectangle around the changes.
        QRect changed;
        for (int y = 0; y < after.height(); ++y)
            for (int x = 0; x < after.width(); ++x)
                if (before.pixel(x, y) != after.pixel(x, y))
                    changed |= QRect(x, y, 1, 1);
        // No change at all means that the row was never painted, which callers treat as a failure.
        if (changed.isEmpty())
            return std::nullopt;
        // The picture is in device pixels and events are in logical ones. At a ratio of 2, a row
        // covering pixel rows 200 to 239 has its centre at 220, which is 110 in the window.
        return QRectF(changed).center() / after.devicePixelRatio();
    }

    // Declared before the shell that is given it, so it is destroyed after the shell.
    FileOpenQueue files {scheduler};
    std::unique_ptr<AppShell> shell;
    std::optional<test::MotionClock> motion;
    // Set by the constructor from what the shell opened; Scene does not delete it.
    NoteWindow* window = nullptr;
};

// The index counts every entry of the level, including those that are not rows, and so can be
// compared with the level's highlighted index.
std::optional<int> rowTitled(const MenuController::Level& level, const QString& title)
{
    for (int i = 0; i < int(level.entries.size()); ++i)
        if (level.entries[i].isRow() && level.entries[i].row.title == title)
            return i;
    return std::nullopt;
}

void pickTwo(Scene& s)
{
    s.model().selection().pick(u"A"_s, NoteSelection::PickMode::toggle);
    s.model().selection().pick(u"B"_s, NoteSelection::PickMode::toggle);
    s.settle();
    s.scheduler.advance(1); // the selection bar has come in
}

// Picks A and B and clicks the selection bar's Move.
void openMoveMenu(Scene& s)
{
    pickTwo(s);
    QAbstractButton* move = s.gallery().selectionBar()->button(u"Move"_s);
    // A failed ASSERT leaves this helper but not the test that called it, so callers check for
    // themselves that a menu is open.
    ASSERT_NE(move, nullptr);
    hover(*s.window, s.centre(move));
    click(*s.window, s.centre(move));
    s.scheduler.advance(0.3);
}

// The selection bar's pill in window coordinates.
QRectF pill(Scene& s)
{
    SelectionBar* bar = s.gallery().selectionBar();
    // The pill is given relative to the bar; adding the bar's own offset makes it comparable with
    // menu and toast frames in the window.
    return bar->pillRect().translated(bar->mapTo(s.window, QPointF(0, 0)));
}

TEST(WindowMenus, AClickOnARowAsShownRunsThatRowWithTheMenuBarPresent)
{
    // Returns an opener for one note. The id is captured by value because the opener is stored in
    // the table and runs long after this call.
    const auto card = [](const QString& id) { return [id](Scene& s) { s.rightClick(s.card(id)); }; };
    // Right-clicks A while A and B are both picked, so the menu has to act on the two of them.
    const auto picked = [](Scene& s) {
        pickTwo(s);
        s.rightClick(s.card(u"A"_s));
    };
    const auto sort = [](Scene& s) {
        MenuButton* button = nullptr;
        for (MenuButton* each : s.gallery().findChildren<MenuButton*>())
            if (each->accessibleName() == u"Sort"_s)
                button = each;
        ASSERT_NE(button, nullptr);
        hover(*s.window, s.centre(button));
        click(*s.window, s.centre(button));
        s.scheduler.advance(0.3);
    };
    const auto chip = [](Scene& s) { s.rightClick(s.centre(s.chip(u"f2"_s))); };
    const auto bar = [](Scene& s) { openMoveMenu(s); };
    // Holds when both notes are in the given folder. A starts in f1 and B in f2, so whichever
    // target is named, at least one note has to move and the check cannot pass by doing nothing.
    const auto inFolder = [](std::optional<QString> folder) {
        return
            [folder](Scene& s) { return s.meta(u"A"_s).folder == folder && s.meta(u"B"_s).folder == folder; };
    };
    const struct {
        const char* menu;
        QStringList rows; // clicked in turn, into submenus
        std::function<void(Scene&)> open;
        std::function<bool(Scene&)> ran;
    } cases[] = {
        {"card", {u"Open"_s}, card(u"A"_s), [](Scene& s) { return s.model().openID() == u"A"_s; }},
        {"card", {u"Open in New Window"_s}, card(u"A"_s),
            [](Scene& s) { return s.shell->windows().size() == 2; }},
        {"card", {u"Select"_s}, card(u"A"_s),
            [](Scene& s) { return s.model().selection().picked().contains(u"A"_s); }},
        {"card", {u"Pin to Top"_s}, card(u"A"_s), [](Scene& s) { return s.meta(u"A"_s).pinned; }},
        {"card", {u"Move to"_s, u"Work"_s}, card(u"A"_s),
            [](Scene& s) { return s.meta(u"A"_s).folder == u"f2"_s; }},
        {"card", {u"Duplicate"_s}, card(u"A"_s), [](Scene& s) { return s.liveNotes() == 4; }},
        {"card", {u"Delete"_s}, card(u"A"_s), [](Scene& s) { return s.meta(u"A"_s).deleted.has_value(); }},
        {"several notes", {u"Pin to Top"_s}, picked,
            [](Scene& s) { return s.meta(u"A"_s).pinned && s.meta(u"B"_s).pinned; }},
        {"several notes", {u"Move to"_s, u"All Notes"_s}, picked, inFolder(std::nullopt)},
        {"several notes", {u"Duplicate"_s}, picked, [](Scene& s) { return s.liveNotes() == 5; }},
        {"several notes", {u"Delete"_s}, picked,
            [](Scene& s) { return s.meta(u"A"_s).deleted && s.meta(u"B"_s).deleted; }},
        {"Recently Deleted", {u"Restore"_s}, card(u"T"_s), [](Scene& s) { return !s.meta(u"T"_s).deleted; }},
        {"Recently Deleted", {u"Select"_s}, card(u"T"_s),
            [](Scene& s) { return s.model().selection().picked().contains(u"T"_s); }},
        {"Recently Deleted", {u"Delete Permanently…"_s}, card(u"T"_s),
            [](Scene& s) { return s.model().dialog().has_value(); }},
        {"selection bar", {u"All Notes"_s}, bar, inFolder(std::nullopt)},
        {"selection bar", {u"Travel"_s}, bar, inFolder(u"f1"_s)},
        {"selection bar", {u"Work"_s}, bar, inFolder(u"f2"_s)},
        {"sort", {u"Recent"_s},
            [sort](Scene& s) {
                // The other mode is set first, here and in the next case, so that choosing the row
                // has something to change.
                s.model().setSortMode(SortMode::custom);
                sort(s);
            },
            [](Scene& s) { return s.model().list().sortMode() == SortMode::recent; }},
        {"sort", {u"Custom"_s},
            [sort](Scene& s) {
                s.model().setSortMode(SortMode::recent);
                sort(s);
            },
            [](Scene& s) { return s.model().list().sortMode() == SortMode::custom; }},
        {"folder chip", {u"Rename"_s}, chip,
            [](Scene& s) { return s.model().folderNames().renaming() == u"f2"_s; }},
        {"folder chip", {u"Delete Folder"_s}, chip,
            [](Scene& s) {
                return std::none_of(s.app->index().folders().cbegin(), s.app->index().folders().cend(),
                    [](const Folder& f) { return f.id == u"f2"_s; });
            }},
    };
    for (const auto& c : cases) {
        const std::string name = std::string(c.menu) + ": " + c.rows.join(u" › "_s).toStdString();
        // A new scene for each case, so that a note moved or deleted by one row does not affect
        // the next.
        Scene s;
        // With both at zero, window and content coordinates would be the same, and a menu
        // confusing the two would still pass.
        ASSERT_GT(s.window->menuBar()->height(), 0) << "the window has no menu bar to shift things";
        ASSERT_GT(s.window->centralWidget()->y(), 0);
        c.open(s);
        bool reached = true;
        // Each step needs one open level per row clicked so far, plus the first. For Move to ›
        // Work, step 0 expects 1 level and its click must bring a second; step 1 then finds Work
        // in level 2. After the last row no level is expected, because the command itself is
        // checked.
        for (int step = 0; step < c.rows.size() && reached; ++step) {
            ASSERT_EQ(int(s.menus().levels().size()), step + 1) << name << ": no menu level for " << step;
            const std::optional<int> row = rowTitled(s.menus().levels().back(), c.rows[step]);
            ASSERT_TRUE(row) << name << ": no row " << c.rows[step].toStdString();
            const std::optional<QPointF> shown = s.shownCentre(*row);
            ASSERT_TRUE(shown) << name << ": the row never showed";
            click(*s.window, *shown);
            s.scheduler.advance(0.3);
            if (step + 1 < c.rows.size())
                reached = s.menus().isOpen() && int(s.menus().levels().size()) == step + 2;
        }
        s.settle();
        // If a submenu failed to open, `reached` is false and the outcome is not examined. Being
        // an EXPECT, this lets the remaining cases run, unlike the ASSERTs above, which end the
        // test.
        EXPECT_TRUE(reached && c.ran(s)) << name;
    }
}

TEST(WindowMenus, TheSelectionBarsMoveMenuOpensUpwardFromTheBarAndItsToastStandsAboveTheBar)
{
    Scene s;
    // Picking is begun explicitly here, and the selection bar must still be there once the move is
    // done.
    s.model().selection().beginPicking();
    openMoveMenu(s);
    // Guards front() below, since a failure inside openMoveMenu() does not stop this test.
    ASSERT_EQ(s.menus().levels().size(), 1u);
    const MenuController::Level& level = s.menus().levels().front();
    QAbstractButton* move = s.gallery().selectionBar()->button(u"Move"_s);
    const QRectF bar = pill(s);
    // y grows downward, so a bottom edge no greater than the bar's top means that the menu lies
    // wholly above the bar.
    EXPECT_LE(level.frame.bottom(), bar.top()) << "the menu covers the bar";
    EXPECT_DOUBLE_EQ(level.frame.left(), move->mapTo(s.window, QPointF(0, 0)).x());
    EXPECT_EQ(level.anchor, QPointF(0, 1)); // it grows up from its bottom edge
    // Drawn by the window's own menu host, not as a window of its own.
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    ASSERT_EQ(s.window->findChildren<MenuHost*>().size(), 1);
    EXPECT_EQ(s.window->findChild<MenuHost*>()->panels().size(), 1u);

    // The row is looked up before the click, because `level` belongs to the open menu and must not
    // be read once the click has ended it.
    const std::optional<int> work = rowTitled(level, u"Work"_s);
    ASSERT_TRUE(work);
    const std::optional<QPointF> shown = s.shownCentre(*work);
    ASSERT_TRUE(shown);
    click(*s.window, *shown);
    s.settle();
    // Time for the toast to reach its place before it is measured.
    s.scheduler.advance(1);
    EXPECT_EQ(s.meta(u"A"_s).folder, u"f2"_s);
    ASSERT_TRUE(s.gallery().selectionBar()->isVisible()) << "picking goes on after a move";
    auto* toast = s.window->findChild<ToastView*>();
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->toast().message, u"Moved to Work"_s);
    // Brought into window coordinates like the pill, so that the two edges can be compared.
    const QRectF toastBar = toast->barRect().translated(toast->mapTo(s.window, QPointF(0, 0)));
    EXPECT_LE(toastBar.bottom(), pill(s).top()) << "the toast covers the bar";

    // Once picking ends the toast goes back to its own place at the bottom.
    s.model().selection().clearPicked();
    s.settle();
    const QRectF alone = toast->barRect().translated(toast->mapTo(s.window, QPointF(0, 0)));
    // A greater top means lower in the window: without the selection bar to clear, the same toast
    // has moved down.
    EXPECT_GT(alone.top(), toastBar.top());
}

} // namespace
} // namespace velto::test
