/*
 * Pictures the gallery in its many states: sections, search, folders, picking, drags, menus and
 * live notes. A scene seeds a model fixture with sample notes, builds a gallery view on its window
 * model and gives it a thumbnail renderer with a separate clock. Each screen then changes the
 * model or sends pointer and key events, settles the fixture where the model must catch up, and
 * grabs. Grabbing paints once to request thumbnails, waits for them, and paints again. Menu
 * screens wrap the same scene in a root window with an overlay.
 */
#include "NoteScreens.h"
#include "Screens.h"

#include "../app/ModelFixture.h"

#include "app/Kit/IconButton.h"
#include "app/Kit/KitServices.h"
#include "app/Kit/MenuHost.h"
#include "app/Views/Gallery/GalleryHeader.h"
#include "app/Views/Gallery/GalleryMenus.h"
#include "app/Views/Gallery/GalleryTiles.h"
#include "app/Views/Gallery/GalleryView.h"
#include "app/Views/Gallery/SelectionBar.h"
#include "app/Views/Previews/NotePreviewPictures.h"
#include "core/Document.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

using namespace velto;
using namespace Qt::StringLiterals;
using screens::line;

namespace {

// What a sample note holds: its title, its text and a short list.
RichDocument content(const NoteMeta& note)
{
    // An untitled sample gets a single space for its title line, so the title paragraph still has
    // a character in it. The fixture calls this for the notes it seeds.
    return RichDocument({line(BlockKind::title, note.title.isEmpty() ? u" "_s : note.title),
        line(BlockKind::body, note.preview), line(BlockKind::check, u"Call the framer"_s),
        line(BlockKind::check, u"Pick up prints"_s, 0, true), line(BlockKind::bullet, u"Frames: oak, walnut"_s)});
}

// One row of the sample table. The folder is an index into the scene's list of folder names, and
// the age in days is counted back from the fixture's present.
struct Sample {
    const char* title;
    const char* preview;
    int daysAgo;
    int folder; // -1: none
    bool pinned;
    bool deleted;
};

// The position in this table becomes the note's id, so the fourth row is note-03. Screens refer to
// notes by these ids, and inserting a row shifts the ones after it: note-27 and note-28, for
// instance, have to stay among the deleted rows at the end.
const Sample samples[] = {
    {"Trip to Lisbon", "Flights on Friday, the hotel near the river, and a list of places to eat.", 0, 0, true, false},
    {"Reading list", "Books for the winter: three novels and the essay collection Sam lent me.", 0, -1, true, false},
    {"Groceries", "Eggs, flour, lemons, olive oil, coffee beans", 0, -1, false, false},
    {"Standup notes", "Release moved to Thursday; review the migration plan.", 0, 1, false, false},
    {"", "", 0, -1, false, false},
    {"Garden plan", "Tomatoes along the fence, herbs by the door.", 1, -1, false, false},
    {"Recipe: lentil soup", "Onion, carrot, celery; cumin and a squeeze of lemon at the end.", 1, 2, false, false},
    {"Budget 2026", "Rent, savings, travel; review every quarter.", 2, -1, false, false},
    {"ملاحظات الاجتماع", "مراجعة الخطة وتحديد المواعيد النهائية للمشروع.", 2, 1, false, false},
    {"Piano practice", "Scales for ten minutes, then the Chopin nocturne.", 3, -1, false, false},
    {"Gift ideas", "A good pen for Dad, a plant for Mia.", 3, -1, false, false},
    {"Book club", "Discuss chapters four to seven; bring snacks.", 4, -1, false, false},
    {"Car service", "Oil change and tyre rotation, booked for Monday.", 5, -1, false, false},
    {"Workout", "Run 5 km; stretch; core for fifteen minutes.", 6, -1, false, false},
    {"Podcast ideas", "Interview the bakery owner down the street.", 9, 0, false, false},
    {"Apartment search", "Two bedrooms, near the park, under budget.", 12, -1, false, false},
    {"Conference talk", "Outline: problem, approach, results, questions.", 15, 1, false, false},
    {"Birthday party", "Saturday at four, the cake from the corner shop.", 20, -1, false, false},
    {"Photo walk", "Old town at golden hour; bring the 35 mm.", 25, 0, false, false},
    {"Language lessons", "Tuesdays and Thursdays, vocabulary cards.", 33, -1, false, false},
    {"Tax documents", "Forms, receipts and the letter from the bank.", 40, -1, false, false},
    {"Movie night", "Vote on the film in the group chat.", 45, -1, false, false},
    {"Bike repair", "New chain and brake pads.", 50, -1, false, false},
    {"Kitchen ideas", "Open shelves, a bigger sink.", 60, -1, false, false},
    {"Weekend hike", "Start at the lake, three hours up.", 70, 0, false, false},
    {"Meeting with Ana", "Talk about the design review.", 80, 1, false, false},
    {"Old draft", "Notes from last year's plan.", 90, -1, false, true},
    {"Shopping list", "Batteries, light bulbs.", 95, -1, false, true},
    {"Ideas", "Something about a newsletter.", 100, -1, false, true},
    {"Scratch", "", 110, -1, false, true},
};

// Owns a complete gallery and what it draws from. Members are destroyed in reverse order: the
// gallery first, then the renderer, the renderer's clock and the fixture, so nothing goes while
// something declared after it still refers to it. Keep that order when adding members.
struct GalleryScene {
    GalleryScene(bool withNotes, bool withFolders = true)
    {
        QList<Folder> folders;
        const char* names[] = {"Travel", "Work", "Recipes", "Personal projects", "Archive 2025"};
        if (withFolders)
            for (int i = 0; i < 5; ++i) {
                Folder folder;
                folder.id = u"folder-%1"_s.arg(i);
                folder.name = QString::fromUtf8(names[i]);
                folder.sort = i;
                folder.created = fixture.now->addDays(-200);
                folders << folder;
            }
        QList<NoteMeta> rows;
        if (withNotes)
            for (int i = 0; i < int(std::size(samples)); ++i) {
                const Sample& s = samples[i];
                NoteMeta meta;
                meta.id = u"note-%1"_s.arg(i, 2, 10, QLatin1Char('0'));
                meta.title = QString::fromUtf8(s.title);
                meta.preview = QString::fromUtf8(s.preview);
                // Rows are ordered by age, and the extra ten minutes per row make each time
                // earlier than the one before, so no two notes tie. Row 3, aged 0 days, was
                // changed 30 minutes ago.
                meta.modified = fixture.now->addDays(-s.daysAgo).addSecs(-600 * i);
                meta.created = meta.modified;
                meta.pinned = s.pinned;
                // Without folders the list is empty, so the index must not be used even when the
                // sample names one.
                if (s.folder >= 0 && withFolders)
                    meta.folder = folders[s.folder].id;
                // The four deleted rows, 26 to 29, come out as deleted 3, 4, 5 and 6 days ago.
                if (s.deleted)
                    meta.deleted = fixture.now->addDays(-2 - i % 5);
                rows << meta;
            }
        // Notes and folders are in place before the application starts, so it comes up with them.
        fixture.seed(rows, folders, content);
        fixture.start();
        fixture.settle();
        model = &fixture.window();
        // Settled a second time because asking for the window's model comes after the first.
        fixture.settle();
        // The application's thumbnails, on a clock of their own so drawing them moves no other timer.
        renderer = std::make_unique<NotePreview>(
            previewClock, *screens::pictures(), fixture.dir.file(u"Previews"_s));
        gallery = std::make_unique<GalleryView>(*model);
        screens::stillMotion().attach(gallery.get());
        // The last argument but one fetches a note's content by id. It holds a pointer to the
        // fixture's store, which outlives the gallery and these pictures.
        gallery->setPictures(std::make_unique<NotePreviewPictures>(
            *renderer, NotePreviewSource::of(*fixture.app),
            [store = &fixture.app->store()](const QString& id) { return store->head(id); }, previewClock));
        gallery->resize(1040, 720);
        // Laid out at once, so pointer events find the cards where the picture shows them.
        gallery->show();
    }
    QImage grab(QSize size = QSize(1040, 720))
    {
        // Starting the application applies the stored appearance; the screen keeps the one it was given.
        Theme::setDark(dark);
        // Resized before the pending timers run, so work that the new size sets off is done before
        // the first paint.
        gallery->resize(size);
        fixture.scheduler.runPending();
        // This first picture is thrown away: painting it is what makes the visible cards ask for
        // their thumbnails.
        drawPictures([&] { screens::grab(*gallery, size); });
        return screens::grab(*gallery, size);
    }
    // Paints once so the cards in view ask for their pictures, then draws
    // them all; they show at once, with no fade.
    void drawPictures(const std::function<void()>& paint)
    {
        screens::reduceMotion(true);
        paint();
        // A page scrolled into place holds renders until its scroll rests on the fixture's clock.
        renderer->setScrolling(false);
        // Done once a few rounds in a row find nothing queued and nothing being drawn.
        for (int round = 0, quiet = 0; round < 200 && quiet < 4; ++round) {
            renderer->waitForBackground(10'000);
            previewClock.advance(0.25);
            // A round that finds work sets the count back to zero. Four quiet rounds are the
            // least, one second on the preview clock; after 200 rounds, or 50 seconds on it, the
            // loop gives up and the picture is taken as it stands.
            quiet = renderer->queuedJobs() == 0 && !renderer->isDrawing() ? quiet + 1 : 0;
        }
        screens::reduceMotion(false);
    }
    // The fixture puts the light appearance back when it goes; this goes after it.
    struct KeepAppearance {
        const bool dark = Theme::isDark();
        ~KeepAppearance() { Theme::setDark(dark); }
    } appearance;
    // Copied from the member above, which must therefore be declared first. The grabs use it to
    // put the screen's appearance back.
    const bool dark = appearance.dark;
    test::ModelFixture fixture;
    WindowModel* model = nullptr;
    ManualScheduler previewClock;
    std::unique_ptr<NotePreview> renderer;
    std::unique_ptr<GalleryView> gallery;
};

} // namespace

VELTO_SCREEN(gallery_sections)
{
    GalleryScene scene(true);
    return scene.grab(QSize(1040, 1500));
}

VELTO_SCREEN(gallery_recently_deleted)
{
    GalleryScene scene(true);
    scene.gallery->resize(1040, 720);
    // The page's full height is further than it can scroll, so this asks for the very end, where
    // the deleted notes are.
    scene.gallery->setScrollY(scene.gallery->page().height);
    scene.model->selection().setSelectedID(u"note-03"_s);
    return scene.grab();
}

// Recently Deleted's heading scrolled down to the round New Note button:
// Empty steps aside from under it on the heading's line.
static QImage emptyUnderNewNote(Qt::LayoutDirection direction)
{
    GalleryScene scene(true);
    scene.gallery->setLayoutDirection(direction);
    scene.gallery->resize(1040, 720);
    const QRectF heading = *scene.gallery->page().trashHeading;
    // Puts the heading's lower edge 40 pixels above the bottom of the visible part. With that edge
    // at 2000 and 700 pixels visible, the offset is 1340 and the edge shows at 660.
    scene.gallery->setScrollY(heading.bottom() - scene.gallery->visibleHeight() + 40);
    return scene.grab();
}

VELTO_SCREEN(gallery_recently_deleted_under_new_note)
{
    return emptyUnderNewNote(Qt::LeftToRight);
}

VELTO_SCREEN(arabic_gallery_recently_deleted_under_new_note)
{
    return emptyUnderNewNote(Qt::RightToLeft);
}

VELTO_SCREEN(gallery_search)
{
    GalleryScene scene(true);
    // "plan" is in the title of one sample, Garden plan, and in the text of others, such as
    // Standup notes, so both kinds of match are possible.
    scene.model->search().setText(u"plan"_s);
    scene.fixture.settle();
    return scene.grab(QSize(880, 720));
}

VELTO_SCREEN(gallery_search_no_results)
{
    GalleryScene scene(true);
    scene.model->search().setText(u"zebra crossing"_s);
    scene.fixture.settle();
    return scene.grab(QSize(880, 520));
}

VELTO_SCREEN(gallery_chip_rename)
{
    GalleryScene scene(true);
    scene.model->setSidebar(SidebarItem::folder(u"folder-1"_s));
    // One folder is open while another is being renamed, so the two chip states appear side by
    // side.
    scene.model->folderNames().setRenaming(u"folder-2"_s);
    scene.fixture.settle();
    return scene.grab(QSize(700, 300));
}

VELTO_SCREEN(gallery_first_note)
{
    GalleryScene scene(false, false);
    return scene.grab(QSize(880, 480));
}

VELTO_SCREEN(gallery_empty_folder)
{
    GalleryScene scene(true);
    scene.model->newFolder();
    // Ends any renaming, so the new folder's chip is shown at rest and not as a text field.
    scene.model->folderNames().setRenaming(std::nullopt);
    scene.fixture.settle();
    return scene.grab(QSize(880, 480));
}

VELTO_SCREEN(gallery_narrow)
{
    GalleryScene scene(true);
    scene.model->selection().beginPicking();
    scene.model->selection().pick(u"note-02"_s, NoteSelection::PickMode::toggle);
    return scene.grab(QSize(440, 900));
}

namespace {

// The gallery in a window root with its menu overlay.
struct MenuScene {
    // The menu reference is bound into the kit, so the kit has to be declared, and so built,
    // before it. The gallery is moved into the root before the overlay is created.
    explicit MenuScene(QSize size)
        : scene(true)
        , kit(screens::stillClock())
        , menus(kit.menus)
    {
        root.resize(size);
        scene.gallery->setParent(&root);
        scene.gallery->setGeometry(QRect(QPoint(), size));
        host = new MenuHost(&root, kit);
        root.show();
        menus.setRightToLeft(false);
        // The menu asks for the pointer whenever it needs it, so later changes to the member take
        // effect. While it is empty there is no pointer.
        menus.setPointerSource([this] { return pointer; });
    }
    // Opens a menu at the centre of a card. The card must have a frame, so scroll to it beforehand
    // if need be.
    void show(const std::vector<MenuEntry>& entries, const QString& at)
    {
        const QRectF card = *scene.gallery->cardFrame(at);
        host->raise();
        menus.present(entries, card.center(), &root);
        // Set after the menu is presented, as its levels, and so the first row's place, exist only
        // then.
        pointer = menus.levels()[0].rowRect(0).center();
    }
    QImage grab()
    {
        scene.fixture.scheduler.runPending();
        // One second on the still clock takes the menu past its opening, so it is pictured at
        // rest.
        screens::stillClock().advance(1);
        Theme::setDark(scene.dark);
        scene.drawPictures([this] { screens::grab(root); });
        return screens::grab(root);
    }
    ~MenuScene()
    {
        // The overlay goes while the kit it uses is still alive.
        delete host;
        // The root is destroyed before the scene and would delete its children. Taking the gallery
        // out leaves it to the scene's own pointer; otherwise it would be deleted twice.
        scene.gallery->setParent(nullptr);
    }
    GalleryScene scene;
    KitServices kit;
    MenuController& menus;
    QWidget root;
    MenuHost* host = nullptr;
    std::optional<QPointF> pointer;
};

// Sends the event straight to the scroll area's viewport, converted from gallery coordinates. A
// move carries no button and so acts as a hover; other types carry the left one. The card must
// have a frame.
void pointAt(GalleryView& gallery, const QString& id, QEvent::Type type)
{
    QWidget* page = gallery.scrollArea()->viewport();
    const QPointF at = page->mapFrom(&gallery, gallery.cardFrame(id)->center().toPoint());
    QMouseEvent event(type, at, page->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
        type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(page, &event);
}

} // namespace

VELTO_SCREEN(gallery_hovered_and_pressed)
{
    GalleryScene scene(true);
    scene.gallery->resize(1040, 520);
    // No release follows, so this card is still held down when the pointer moves over its
    // neighbour.
    pointAt(*scene.gallery, u"note-03"_s, QEvent::MouseButtonPress);
    pointAt(*scene.gallery, u"note-02"_s, QEvent::MouseMove);
    return scene.grab(QSize(1040, 520));
}

VELTO_SCREEN(gallery_menu_card)
{
    MenuScene menu(QSize(1040, 640));
    const NoteMeta note = menu.scene.fixture.app->index().notes().value(u"note-00"_s);
    menu.show(GalleryMenus::entries(*menu.scene.model, note), note.id);
    menu.menus.openChild(0, 4, false);
    return menu.grab();
}

VELTO_SCREEN(gallery_menu_recently_deleted)
{
    MenuScene menu(QSize(1040, 720));
    // Scrolled before the menu is shown, because the menu opens where the card is at that moment.
    // The offset is simply far larger than the page needs.
    menu.scene.gallery->setScrollY(100000);
    const NoteMeta note = menu.scene.fixture.app->index().notes().value(u"note-27"_s);
    menu.show(GalleryMenus::entries(*menu.scene.model, note), note.id);
    return menu.grab();
}

VELTO_SCREEN(gallery_menu_picked)
{
    MenuScene menu(QSize(1040, 640));
    WindowModel& model = *menu.scene.model;
    model.selection().pick(u"note-02"_s, NoteSelection::PickMode::toggle);
    model.selection().pick(u"note-03"_s, NoteSelection::PickMode::toggle);
    // Asked for on one of the two picked notes, so the entries are built with the pick in force.
    menu.show(GalleryMenus::entries(model, menu.scene.fixture.app->index().notes().value(u"note-03"_s)),
        u"note-03"_s);
    return menu.grab();
}

VELTO_SCREEN(gallery_menu_picked_recently_deleted)
{
    MenuScene menu(QSize(1040, 720));
    WindowModel& model = *menu.scene.model;
    model.selection().pick(u"note-27"_s, NoteSelection::PickMode::toggle);
    model.selection().pick(u"note-28"_s, NoteSelection::PickMode::toggle);
    menu.scene.gallery->setScrollY(100000);
    menu.show(GalleryMenus::entries(model, menu.scene.fixture.app->index().notes().value(u"note-28"_s)),
        u"note-28"_s);
    return menu.grab();
}

VELTO_SCREEN(gallery_selection_bar)
{
    GalleryScene scene(true);
    scene.model->selection().pick(u"note-00"_s, NoteSelection::PickMode::toggle);
    scene.model->selection().pick(u"note-03"_s, NoteSelection::PickMode::toggle);
    scene.model->selection().pick(u"note-05"_s, NoteSelection::PickMode::toggle);
    return scene.grab(QSize(1040, 720));
}

VELTO_SCREEN(gallery_selection_bar_move_menu)
{
    MenuScene menu(QSize(1040, 720));
    WindowModel& model = *menu.scene.model;
    model.selection().beginPicking();
    model.selection().pick(u"note-02"_s, NoteSelection::PickMode::toggle);
    model.selection().pick(u"note-05"_s, NoteSelection::PickMode::toggle);
    // Lets the picks reach the gallery before its selection bar is used as the menu's anchor.
    menu.scene.fixture.settle();
    SelectionBar* bar = menu.scene.gallery->selectionBar();
    menu.host->raise();
    menu.menus.presentAbove(
        bar->moveEntries(model.selection().pickedInOrder()), bar->moveAnchor(), &menu.root);
    menu.pointer = menu.menus.levels()[0].rowRect(2).center();
    return menu.grab();
}

namespace {

// Unlike the hover helper, takes a point in gallery coordinates and keeps the left button held
// during moves, so a press followed by moves makes a drag. The button that changed is still none
// for a move, as Qt reports it.
void drive(GalleryView& gallery, QEvent::Type type, QPointF at, Qt::MouseButtons buttons = Qt::LeftButton)
{
    QWidget* page = gallery.scrollArea()->viewport();
    const QPointF local = page->mapFrom(&gallery, at.toPoint());
    QMouseEvent event(type, local, page->mapToGlobal(local), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
        buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(page, &event);
}

} // namespace

VELTO_SCREEN(gallery_drag_over_grid)
{
    GalleryScene scene(true);
    GalleryView& g = *scene.gallery;
    g.resize(1040, 720);
    const QPointF start = g.cardFrame(u"note-06"_s)->center();
    drive(g, QEvent::MouseButtonPress, start);
    // A short first move gets the drag under way, and the next one carries it to its target. With
    // no release, the picture catches the drag in progress.
    drive(g, QEvent::MouseMove, start + QPointF(20, 10));
    drive(g, QEvent::MouseMove, g.cardFrame(u"note-03"_s)->center() + QPointF(40, 30));
    return scene.grab();
}

VELTO_SCREEN(gallery_drag_over_chip)
{
    GalleryScene scene(true);
    GalleryView& g = *scene.gallery;
    g.resize(1040, 720);
    const QPointF start = g.cardFrame(u"note-05"_s)->center();
    drive(g, QEvent::MouseButtonPress, start);
    drive(g, QEvent::MouseMove, start + QPointF(0, -20));
    drive(g, QEvent::MouseMove, g.chipFrames().value(u"folder-2"_s).center());
    return scene.grab();
}

VELTO_SCREEN(gallery_rubber_band)
{
    GalleryScene scene(true);
    GalleryView& g = *scene.gallery;
    g.resize(1040, 720);
    const QRectF last = *g.cardFrame(u"note-04"_s);
    // Starts 60 pixels to the right of a card, on the background, so the press does not pick up a
    // note.
    const QPointF start(last.right() + 60, last.top() + 40);
    drive(g, QEvent::MouseButtonPress, start);
    drive(g, QEvent::MouseMove, start + QPointF(-10, 0));
    // Ends 260 pixels below the middle of note-03, up and left or down and left of the start as
    // the layout has it, so the band takes in an area and not just a line.
    drive(g, QEvent::MouseMove, g.cardFrame(u"note-03"_s)->center() + QPointF(0, 260));
    return scene.grab();
}

namespace {

// The pointer rests on a widget: it is entered, as the window system does.
void hoverOver(QWidget& widget)
{
    // The middle of the widget serves for both events: the enter first, then a move with no button
    // held.
    const QPointF centre = QRectF(widget.rect()).center();
    QEnterEvent enter(centre, centre, widget.mapToGlobal(centre));
    QCoreApplication::sendEvent(&widget, &enter);
    QMouseEvent move(
        QEvent::MouseMove, centre, widget.mapToGlobal(centre), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &move);
    // Hover looks ease in on the still clock: moved to their end.
    screens::stillClock().advance(1);
}

// Two notes joined from others: one editable, one to view only.
void joinTwo(GalleryScene& scene)
{
    NoteMeta menu;
    menu.id = u"live:menu"_s;
    menu.title = u"Dinner on Friday"_s;
    menu.preview = u"Starters, the fish, and who brings dessert."_s;
    menu.modified = scene.fixture.now->addSecs(-300);
    menu.created = menu.modified;
    // Copied from the first note, then given its own id, title, text and time: 65 minutes ago
    // against 5. Its creation time stays that of the first.
    NoteMeta plan = menu;
    plan.id = u"live:plan"_s;
    plan.title = u"Offsite agenda"_s;
    plan.preview = u"Day one: goals. Day two: the roadmap."_s;
    plan.modified = scene.fixture.now->addSecs(-3900);
    scene.fixture.app->index().setGuestNotes({{menu.id, menu}, {plan.id, plan}});
    // Answers for the two joined ids alone; the library's own notes get no guest details.
    scene.gallery->guestInfo = [](const QString& id) -> std::optional<GuestCard> {
        if (id == u"live:menu"_s)
            return GuestCard {u"Maya Haddad"_s, PeerRole::editor};
        if (id == u"live:plan"_s)
            return GuestCard {u"Sam Okafor"_s, PeerRole::viewer};
        return std::nullopt;
    };
    scene.fixture.settle();
}

} // namespace

VELTO_SCREEN(gallery_live_empty)
{
    GalleryScene scene(true);
    scene.model->setSidebar(SidebarItem::live());
    scene.fixture.settle();
    return scene.grab(QSize(880, 520));
}

VELTO_SCREEN(gallery_live_offline)
{
    GalleryScene scene(true);
    joinTwo(scene);
    // The joined notes are taken away again, so the live section is empty while the connection is
    // reported as out of reach.
    scene.fixture.app->index().setGuestNotes({});
    scene.model->setSidebar(SidebarItem::live());
    scene.gallery->setReachable(false);
    scene.fixture.settle();
    return scene.grab(QSize(880, 420));
}

VELTO_SCREEN(gallery_live_guest_cards)
{
    GalleryScene scene(true);
    joinTwo(scene);
    scene.model->setSidebar(SidebarItem::live());
    scene.fixture.settle();
    return scene.grab(QSize(880, 520));
}

VELTO_SCREEN(gallery_live_chip_and_badges)
{
    GalleryScene scene(true);
    joinTwo(scene);
    // Two notes of this library shared: one with a guest in, one waiting alone.
    Peer me, guest;
    me.id = u"me"_s;
    guest.id = u"guest"_s;
    scene.fixture.app->index().setSharedIDs({u"note-00"_s, u"note-02"_s});
    // One note lists two peers and the other just one, which gives the two badge states.
    scene.fixture.app->index().setPeerLists({{u"note-00"_s, {me, guest}}, {u"note-02"_s, {me}}});
    scene.fixture.settle();
    return scene.grab(QSize(1040, 720));
}

VELTO_SCREEN(gallery_keyboard_selection)
{
    GalleryScene scene(true);
    GalleryView& g = *scene.gallery;
    // Qt gives keyboard focus within the active window, so the window is made active first. The
    // focus reason is Tab, as if the user had reached the grid by keyboard.
    QApplication::setActiveWindow(&g);
    g.scrollArea()->setFocus(Qt::TabFocusReason);
    // Four presses to the right, sent directly to the scroll area.
    for (const int key : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(g.scrollArea(), &press);
    }
    return scene.grab(QSize(1040, 720));
}

VELTO_SCREEN(gallery_new_note_tile_hovered)
{
    GalleryScene scene(false, false);
    hoverOver(*scene.gallery->newTile());
    return scene.grab(QSize(880, 480));
}

VELTO_SCREEN(gallery_new_note_button_hovered)
{
    GalleryScene scene(true);
    // Given its final size before the hover, so the button does not move when the picture is
    // taken.
    scene.gallery->resize(1040, 520);
    hoverOver(*scene.gallery->newNoteButton());
    return scene.grab(QSize(1040, 520));
}

VELTO_SCREEN(gallery_sort_menu)
{
    MenuScene menu(QSize(1040, 420));
    GalleryHeader* header = menu.scene.gallery->header();
    MenuButton* sort = header->sortMenu();
    // The button's rectangle in root coordinates, the ones the menu is placed in; the menu then
    // opens 4 pixels below its left corner.
    const QRectF button(sort->mapTo(&menu.root, QPointF(0, 0)), QSizeF(sort->size()));
    menu.host->raise();
    menu.menus.present(SortMenu::entries(*menu.scene.model), button.bottomLeft() + QPointF(0, 4), &menu.root);
    menu.pointer = menu.menus.levels()[0].rowRect(1).center();
    return menu.grab();
}

VELTO_SCREEN(gallery_folder_chip_menu)
{
    MenuScene menu(QSize(1040, 420));
    const QRectF chip = menu.scene.gallery->chipFrames().value(u"folder-1"_s);
    menu.host->raise();
    // Opens from the middle of the chip, with the pointer then resting on the menu's first row.
    menu.menus.present(FolderChip::menuEntries(*menu.scene.model, u"folder-1"_s), chip.center(), &menu.root);
    menu.pointer = menu.menus.levels()[0].rowRect(0).center();
    return menu.grab();
}
