/*
 * Drives a real gallery widget over a seeded library and checks both what a person would see and
 * what changes in the model. Mouse and key events are sent straight to the widgets, answers are
 * read back from the gallery's frames, the window model and the note index, and some tests render
 * to an image and inspect its pixels. Delays run on a manual clock that the tests advance, and
 * settle() comes between a change to the library and the checks on it. Frames from cardFrame() are
 * in gallery coordinates and shift with scrolling; rectangles from page() need scrollY() taken
 * off.
 */
#include "ModelFixture.h"

#include "app/Kit/IconButton.h"
#include "app/Kit/Icons.h"
#include "app/Kit/MenuHost.h"
#include "app/Kit/Motion.h"
#include "app/Kit/VeltoButtonStyle.h"
#include "app/Model/Application.h"
#include "app/Views/Gallery/GalleryHeader.h"
#include "app/Views/Gallery/GalleryMenus.h"
#include "app/Views/Gallery/GalleryTiles.h"
#include "app/Views/Gallery/GalleryView.h"
#include "app/Views/Gallery/SelectionBar.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

using namespace velto;
using namespace velto::test;
using namespace Qt::StringLiterals;

namespace {

// Sends one left-button event directly to the widget, with no hit testing on the way, so the point
// must already be in that widget's own coordinates. The button counts as held except at a release,
// which is how Qt reports it.
void mouse(QWidget* widget, QEvent::Type type, QPointF at, Qt::KeyboardModifiers modifiers)
{
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton,
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, modifiers);
    QCoreApplication::sendEvent(widget, &event);
}

// Sends a press and its release at once, without modifiers. A line edit inserts the text argument,
// not the key code, so keys such as Return and Escape are sent with empty text.
void key(QWidget* widget, int code, const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
    QCoreApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
    QCoreApplication::sendEvent(widget, &release);
}

// Qt's codes for plain Latin letters and digits equal their upper-case character codes, so 'b'
// goes out as key 0x42 with the text "b".
void type(QWidget* widget, const QString& text)
{
    for (const QChar c : text)
        key(widget, c.toUpper().unicode(), QString(c));
}

// Takes the place of the picture renderer: it draws nothing and records what the gallery asks for,
// in the order of the calls. One object serves every gallery a test builds, so its records run on
// when a second gallery replaces the first.
struct RecordingPictures : CardPictures {
    CardPicture picture(const NoteMeta& note, QSizeF, qreal, bool) override
    {
        asked << note.id;
        return {};
    }
    // Adds one list per call, an empty one included, so a test can tell a request for no cards
    // from no request at all. The size kept is that of the latest call.
    void drawAhead(const QList<NoteMeta>& notes, QSizeF size, qreal, bool) override
    {
        QStringList ids;
        for (const NoteMeta& note : notes)
            ids << note.id;
        ahead << ids;
        aheadSize = size;
    }
    void setScrolling(bool on) override { scrolling << on; }
    QStringList asked;
    QList<QStringList> ahead;
    QSizeF aheadSize;
    QList<bool> scrolling;
};

// Seeds a library of five notes and builds a gallery over it on demand. The cards lie as P | A B C
// | T: P is pinned, A, B and C follow from newest to oldest, and T is in Recently Deleted. P lies
// in folder f1, Travel, and B in f2, Work. Many tests count on these places, so another seeded
// note or other ages would shift their expected slots and key steps.
class GalleryViewTest : public ::testing::Test, public ModelFixture {
protected:
    void SetUp() override
    {
        NoteMeta pinned = note(u"P"_s, now->addSecs(-5), u"f1"_s);
        pinned.pinned = true;
        NoteMeta trashed = note(u"T"_s, now->addSecs(-50));
        trashed.deleted = now->addSecs(-5);
        seed({pinned, note(u"A"_s, now->addSecs(-10)), note(u"B"_s, now->addSecs(-20), u"f2"_s),
                 note(u"C"_s, now->addSecs(-30)), trashed},
            {folder(u"f1"_s, u"Travel"_s, 0), folder(u"f2"_s, u"Work"_s, 1)});
        start();
        settle();
    }
    // Builds a new gallery over the window's model and shows it. A second call destroys the
    // gallery of the first, so references kept from that one must not be used afterwards. The
    // motion context and the recording pictures are handed over before the widget is sized and
    // shown, so its first layout and painting already use them.
    GalleryView& gallery(QSize size = QSize(900, 700))
    {
        model = &window();
        settle();
        view = std::make_unique<GalleryView>(*model);
        still.attach(view.get());
        view->setPictures(&pictures);
        view->resize(size);
        view->show();
        return *view;
    }
    // Three hundred notes in one section, far more than a screen shows.
    GalleryView& galleryOfManyNotes()
    {
        QList<NoteMeta> many;
        // Padded numbers, such as m007, keep one name from being the start of another, so a search
        // for "m250" finds a single note.
        for (int i = 0; i < 300; ++i)
            many << note(u"m%1"_s.arg(i, 3, 10, QLatin1Char('0')), now->addDays(-40).addSecs(-i));
        seed(many);
        // The app was already started in SetUp, so notes seeded afterwards are brought into its
        // index by this reload.
        app->library().reloadFromStore();
        settle();
        return gallery(QSize(900, 700));
    }
    // Takes a point in gallery coordinates, as cardFrame() gives it, and turns it into the
    // viewport's own, because the viewport receives the mouse. Press and release fall on the same
    // spot, so no drag starts in between.
    void click(QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* page = view->scrollArea()->viewport();
        const QPointF local = page->mapFrom(view.get(), at);
        mouse(page, QEvent::MouseButtonPress, local, modifiers);
        mouse(page, QEvent::MouseButtonRelease, local, modifiers);
    }
    // Destroys the view while the model, the pictures and the motion context it was given still
    // exist.
    void TearDown() override { view.reset(); }

    // The gallery's animations stand still on a clock of their own, so moving
    // the fixture's clock for its timers finishes none of them.
    ManualScheduler stillClock;
    // Has to stay declared after stillClock, which it is built from: members are initialised in
    // the order of their declaration.
    MotionContext still {stillClock};

    // Set when gallery() runs and null until then, so a test calls gallery() first or assigns the
    // model itself.
    WindowModel* model = nullptr;
    RecordingPictures pictures;
    std::unique_ptr<GalleryView> view;
};

TEST_F(GalleryViewTest, CardsLieInTheirSectionsAndRecentlyDeleted)
{
    GalleryView& g = gallery();
    EXPECT_EQ(g.columns(), 4);
    EXPECT_EQ(g.gridWidth(), 848);
    // The three gaps between four columns come off first: (848 − 42) / 4 = 201.5.
    EXPECT_DOUBLE_EQ(g.cardWidth(), (848 - 3 * 14) / 4.0);
    ASSERT_TRUE(g.cardFrame(u"P"_s));
    EXPECT_EQ(g.cardFrame(u"P"_s)->topLeft(), g.gridOrigin());
    EXPECT_EQ(g.cardFrame(u"T"_s)->topLeft(), g.gridOrigins().value(u"trash"_s));
    EXPECT_GT(g.gridOrigin().y(), g.headerHeight());
    EXPECT_EQ(g.cardAt(g.cardFrame(u"A"_s)->center()), u"A"_s);
    EXPECT_EQ(g.cardAt(QPointF(10, g.headerHeight() - 5)), std::nullopt);
    // In All Notes a card names its folder; not in the folder's own list, nor in the trash.
    EXPECT_EQ(g.card(app->index().notes().value(u"P"_s)).folder, u"Travel"_s);
    EXPECT_EQ(g.card(app->index().notes().value(u"T"_s)).folder, std::nullopt);
    model->setSidebar(SidebarItem::folder(u"f1"_s));
    EXPECT_EQ(g.card(app->index().notes().value(u"P"_s)).folder, std::nullopt);
}

TEST_F(GalleryViewTest, OnlyCardsInViewArePainted)
{
    GalleryView& g = galleryOfManyNotes();
    QImage image(g.size(), QImage::Format_ARGB32_Premultiplied);
    g.render(&image);
    EXPECT_GT(g.paintedIDs().size(), 4);
    // Rows repeat after 210 points, so a 700-point window can touch five of them at most; a sixth
    // would need more than 4 × 210. Four columns then make 20 cards the upper bound.
    EXPECT_LE(g.paintedIDs().size(), 4 * 5);
    g.setScrollY(20000);
    g.render(&image);
    EXPECT_FALSE(g.paintedIDs().contains(u"P"_s));
    EXPECT_LE(g.paintedIDs().size(), 4 * 5);
}

TEST_F(GalleryViewTest, ChipFramesFollowTheFoldersThereAre)
{
    GalleryView& g = gallery();
    settle();
    EXPECT_EQ(QSet<QString>(g.chipFrames().keyBegin(), g.chipFrames().keyEnd()),
        QSet<QString>({u"all"_s, u"f1"_s, u"f2"_s}));
    const QRectF all = g.chipFrames().value(u"all"_s);
    EXPECT_EQ(all.left(), FolderChips::margin + 1);
    EXPECT_GT(all.top(), 0);
    model->commands().deleteFolder(u"f1"_s);
    settle();
    // A drop where the deleted folder's chip was must not find it.
    EXPECT_FALSE(g.chipFrames().contains(u"f1"_s));
    EXPECT_TRUE(g.chipFrames().contains(u"f2"_s));
    // With f1 gone, f2 moves up towards the leading edge, so a small left value shows that its
    // frame was measured again and not kept from before.
    EXPECT_LT(g.chipFrames().value(u"f2"_s).left(), 200);
}

// The gallery drawn at two pixels per point, as a high-density screen shows it.
QImage picture(QWidget& widget)
{
    QImage image(widget.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    // A new QImage holds undefined pixels, and drawing with DrawChildren alone leaves places that
    // no widget paints untouched. Clearing first makes those places read as alpha 0, which some
    // tests rely on.
    image.fill(Qt::transparent);
    widget.render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

// The lowest row of a box (in points) holding ink clearly unlike the pixel
// at the box's top-left corner, in device pixels; -1 when none.
int lowestInk(const QImage& image, const QRectF& box)
{
    const QRect pixels((box.topLeft() * 2).toPoint(), (box.size() * 2).toSize());
    // The box has to be chosen so that its top-left corner lies on bare ground; ink there would
    // turn the comparison round.
    const QColor ground = image.pixelColor(pixels.topLeft());
    int lowest = -1;
    // QRect's bottom() and right() name the last row and column inside, hence the <= in both
    // loops. The box must lie within the image, since pixels outside it have no valid colour.
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Lightness runs from 0 to 255. A difference above 60 passes over faint grain and soft
            // glyph edges and keeps solid strokes.
            if (std::abs(c.lightness() - ground.lightness()) > 60)
                lowest = std::max(lowest, y);
        }
    return lowest;
}

// Starting a search moves nothing the person sees in the header's row: the
// controls stay on the title's baseline (neither "Select" nor "All Notes"
// has descenders, so their lowest ink rows match), the sort button rests
// where it stood, and the count appears under the title.
TEST_F(GalleryViewTest, StartingASearchMovesNoHeaderControl)
{
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::RightToLeft ? "rtl" : "ltr");
        GalleryView& g = gallery();
        g.setLayoutDirection(direction);
        settle();
        GalleryHeader* header = g.header();
        const QList<QWidget*> controls {header->sortMenu(), header->selectButton(), header->searchField()};
        QList<QRect> before;
        for (QWidget* control : controls)
            before << control->geometry();
        // Measured before the search, while the block holds the title alone. Further down it cuts
        // the title's line out of a block that has by then grown by the count line.
        const int titleHeight = header->titleBlock()->height();
        model->search().setText(u"A"_s);
        settle();
        for (qsizetype i = 0; i < controls.size(); ++i) {
            EXPECT_TRUE(controls[i]->isVisibleTo(header)) << controls[i]->metaObject()->className();
            EXPECT_EQ(controls[i]->geometry(), before[i]) << controls[i]->metaObject()->className();
        }
        EXPECT_FALSE(header->sortMenu()->isEnabled());
        EXPECT_GT(header->titleBlock()->height(), titleHeight + 12) << "the count line under the title";

        const QImage image = picture(*header);
        VeltoButton* select = header->selectButton();
        // Drawn in by 4 points, so that the corner pixel lowestInk() compares with lies on the
        // button's ground and not at its outer edge.
        const QRectF word = QRectF(select->geometry()).adjusted(4, 4, -4, -4);
        const QRect block = header->titleBlock()->geometry();
        const QRectF titleLine(block.left(), block.top(), block.width(), titleHeight);
        const int wordBaseline = lowestInk(image, word);
        const int titleBaseline = lowestInk(image, titleLine);
        ASSERT_GE(wordBaseline, 0);
        ASSERT_GE(titleBaseline, 0);
        // One device pixel, half a point, is allowed for rounding.
        EXPECT_LE(std::abs(wordBaseline - titleBaseline), 1) << wordBaseline << " against " << titleBaseline;
        // The search text lives in the model and not in the gallery, so it is cleared before the
        // next direction builds its own gallery.
        model->search().setText(QString());
        settle();
        EXPECT_TRUE(header->sortMenu()->isEnabled());
    }
}

// The x of the clear-search button shows: cut clear out of its square, wide
// enough to see, at two pixels per point.
TEST_F(GalleryViewTest, TheClearSearchButtonsCrossShows)
{
    GalleryView& g = gallery();
    model->search().setText(u"A"_s);
    settle();
    IconButton* clear = g.header()->searchField()->clearButton();
    ASSERT_TRUE(clear->isVisibleTo(&g));
    QImage image(clear->size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    clear->render(&image, {}, {}, QWidget::DrawChildren);
    // For an even size QRect::center() rounds down: 48 pixels give 23. Adding one lands on 24, the
    // pixel just past the true middle.
    const QPoint centre = QRect(QPoint(), image.size()).center() + QPoint(1, 1);
    // The square around the cross is the faint ink; the cross itself lets the field through.
    EXPECT_GT(image.pixelColor(centre + QPoint(0, 8)).alpha(), 200);
    // The middle and one pixel to either side show that the cut is wide enough, and the three
    // diagonal points, 1.5 points out each way, show that it has arms.
    for (const QPoint step :
        {QPoint(0, 0), QPoint(-1, 0), QPoint(1, 0), QPoint(3, 3), QPoint(-3, 3), QPoint(3, -3)})
        EXPECT_LT(image.pixelColor(centre + step).alpha(), 60) << step.x() << "," << step.y();
}

// The typed text and the placeholder keep clear of the magnifier at the
// field's leading edge, in either direction.
TEST_F(GalleryViewTest, TheSearchFieldsTextKeepsClearOfItsMagnifier)
{
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        GalleryView& g = gallery();
        g.setLayoutDirection(direction);
        settle();
        SearchField* field = g.header()->searchField();
        const qreal icon = Icons::boxFor(12);
        // The box spans the field's full height, so any sideways overlap counts. It keeps 10
        // points from the leading edge: in a 200-point field with a 20-point icon, right to left,
        // it would run from 170 to 190.
        const QRectF magnifier(
            direction == Qt::RightToLeft ? field->width() - 10 - icon : 10, 0, icon, field->height());
        const QRect edit = field->editor()->geometry();
        EXPECT_FALSE(QRectF(edit).intersects(magnifier)) << int(direction);
        EXPECT_GE(edit.width(), 150) << int(direction);
    }
}

// The page under the cards shows the paper's grain as the header does: none
// without grain, more with rich grain than with soft.
TEST_F(GalleryViewTest, ThePageShowsThePapersGrain)
{
    GalleryView& g = gallery(QSize(900, 900));
    // Returns the standard deviation of lightness over a patch of bare page. A flat colour gives
    // about 0, and stronger grain gives a larger number, so the three settings can be compared
    // without knowing the paper's colour.
    const auto spread = [&](Grain grain) {
        Theme::setGrain(grain);
        const QImage image = picture(g);
        // Beside the one pinned card: bare page.
        const QRectF pinned = *g.cardFrame(u"P"_s);
        // The patch is 200 by 60 points at two pixels per point and starts 40 points right of the
        // card. It stays bare because the pinned section holds a single card and the rest of its
        // row is empty.
        const QRect bare(
            (QPointF(pinned.right() + 40, pinned.center().y() - 30) * 2).toPoint(), QSize(400, 120));
        double sum = 0, squares = 0;
        int n = 0;
        for (int y = bare.top(); y < std::min(bare.bottom(), image.height()); ++y)
            for (int x = bare.left(); x < bare.right(); ++x) {
                const double l = image.pixelColor(x, y).lightnessF() * 255;
                sum += l;
                squares += l * l;
                ++n;
            }
        EXPECT_GT(n, 0);
        const double mean = sum / std::max(n, 1);
        // Mean of the squares minus the square of the mean. On a flat patch rounding can push this
        // slightly below zero, and the square root would then be NaN, so it is held at 0.
        return std::sqrt(std::max(0.0, squares / std::max(n, 1) - mean * mean));
    };
    const double none = spread(Grain::none);
    const double soft = spread(Grain::soft);
    const double rich = spread(Grain::rich);
    // The grain is a global theme setting, so without this the rich grain set last would carry
    // over into later tests.
    Theme::setGrain(Grain::soft);
    EXPECT_LT(none, 0.2);
    EXPECT_GT(soft, 0.5);
    EXPECT_GT(rich, soft);
}

// Chips cut off at the window's edge fade out there, from the first picture on.
TEST_F(GalleryViewTest, TheChipStripFadesWhereItIsCut)
{
    GalleryView& g = gallery(QSize(250, 600));
    FolderChips* chips = g.header()->chips();
    const QImage image = picture(*chips);
    const int y = chips->height(); // the middle of the chips, in device pixels
    const int edge = image.width() - 2;
    // A chip lies under the edge, yet only the ground shows there.
    bool covered = false;
    // The point tested is the last one inside the strip's right edge, halfway down. The chips are
    // measured in points while y counts device pixels, so y is halved here.
    for (QWidget* chip : chips->chips())
        covered = covered
            || QRect(chip->mapTo(chips, QPoint()), chip->size()).contains(chips->width() - 1, y / 2);
    // The new-folder button's geometry is relative to the scrolled content, so the content's
    // position is added before comparing it with the strip.
    covered = covered
        || chips->newFolderButton()
               ->geometry()
               .translated(chips->widget()->pos())
               .contains(chips->width() - 1, y / 2);
    // If nothing lay under the edge, the almost transparent pixel checked next would prove nothing
    // about fading.
    ASSERT_TRUE(covered) << "nothing is cut at the edge";
    EXPECT_LT(image.pixelColor(edge, y).alpha(), 40);
    // Well inside, the chips show fully.
    EXPECT_GT(image.pixelColor(2 * (FolderChips::margin + 10), y).alpha(), 200);
}

// Recently Deleted's "Empty" is quiet text on the heading's line: no button
// background, 12 points, its baseline that of the heading.
TEST_F(GalleryViewTest, RecentlyDeletedsEmptyIsATextButtonOnTheHeadingsLine)
{
    GalleryView& g = gallery();
    TextButton* empty = g.emptyTrashButton();
    ASSERT_TRUE(empty->isVisibleTo(&g));
    EXPECT_EQ(TextButton::font().pixelSize(), 12);
    EXPECT_EQ(TextButton::font().weight(), QFont::Medium);
    // The page is laid out from its own top; taking off scrollY() brings the heading into gallery
    // coordinates, where the button's baseline is measured too.
    const QRectF heading = g.page().trashHeading->translated(0, -g.scrollY());
    const QPointF baseline = empty->mapTo(&g, QPointF(0, empty->baseline()));
    EXPECT_NEAR(baseline.y(), SectionTitle::baseline(heading), 0.5);
    // Its trailing edge lines up with the cards' unless the round New Note
    // button floats there: then it stands just before it, never under it.
    const QRect round = g.newNoteButton()->geometry().adjusted(
        NewNoteButton::room, NewNoteButton::room, -NewNoteButton::room, -NewNoteButton::room);
    const QRect shown(empty->mapTo(&g, QPoint(0, 0)), empty->size());
    EXPECT_FALSE(shown.intersects(round));
    // If the text's lower edge comes within 8 points of the round button's top, the text must end
    // 8 points before that button; otherwise it ends 26 before the gallery's edge, level with the
    // cards. Where the heading falls in the window decides which of the two is expected.
    const qreal trailing = shown.bottom() + 8 >= round.top() ? round.left() - 8 : g.width() - 26;
    // QRect::right() is the last column inside, one less than the edge, hence the added 1.
    EXPECT_NEAR(shown.right() + 1, trailing, 1);
    // A window this tall leaves the round button far below the heading, so the text now has to
    // stand at the ordinary trailing edge.
    g.resize(g.width(), 2000);
    QCoreApplication::processEvents();
    EXPECT_NEAR(empty->mapTo(&g, QPointF(empty->width(), 0)).x(), g.width() - 26, 1);
    QImage image(empty->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    empty->render(&image, {}, {}, QWidget::DrawChildren);
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << "no background";
}

// In a right-to-left interface a section's title stands at the leading
// (right) edge, over the first card.
TEST_F(GalleryViewTest, SectionTitlesStandAtTheLeadingEdgeInRightToLeft)
{
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        GalleryView& g = gallery();
        g.setLayoutDirection(direction);
        settle();
        const GalleryLayout::Grid& pinned = g.page().grids.first();
        ASSERT_TRUE(pinned.title);
        const QRectF title = pinned.title->translated(0, -g.scrollY());
        const QImage image = picture(g);
        const QRect pixels((title.topLeft() * 2).toPoint(), (title.size() * 2).toSize());
        // Sampled halfway along the title's top row: the box is as wide as the grid and the word
        // stands at one end of it, so the middle is bare in both directions.
        const QColor ground = image.pixelColor(pixels.center().x(), pixels.top());
        // Both start beyond the opposite end. Without any ink last stays at −1, and the assertion
        // after the loops stops the test before the edges are compared.
        int first = image.width(), last = -1;
        for (int y = pixels.top(); y <= pixels.bottom(); ++y)
            for (int x = pixels.left(); x <= pixels.right(); ++x)
                if (std::abs(image.pixelColor(x, y).lightness() - ground.lightness()) > 60) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
        ASSERT_GE(last, 0);
        const QRectF card = *g.cardFrame(u"P"_s);
        // Halving turns device pixels into points. The 2.5 points allow for the blank space a
        // glyph keeps at its side.
        if (direction == Qt::RightToLeft)
            EXPECT_NEAR(last / 2.0, card.right(), 2.5) << "the title's end stands at the card's right edge";
        else
            EXPECT_NEAR(first / 2.0, card.left(), 2.5);
    }
}

TEST_F(GalleryViewTest, SearchResultsAreAnnouncedOnceAfterTheLastChange)
{
    gallery();
    spoken.said.clear();
    // The changes come 0.3 s apart, and each restarts the wait. When the loop ends, the first
    // change is 0.9 s old but the last only 0.3 s, so silence here shows that the wait counts from
    // the last one.
    for (const QString& text : {u"A"_s, u"A "_s, u"A B"_s}) {
        model->search().setText(text);
        scheduler.advance(0.3);
    }
    settle();
    EXPECT_TRUE(spoken.said.isEmpty());
    // Brings the last change to 0.71 s of age, past the wait, and a single announcement covers all
    // three texts.
    scheduler.advance(0.41);
    EXPECT_EQ(spoken.said.size(), 1);
    EXPECT_EQ(spoken.said.last(), view->subtitle());
    // Ending the search is silent: even two seconds later nothing has been added.
    model->search().setText(QString());
    scheduler.advance(2);
    EXPECT_EQ(spoken.said.size(), 1);
}

TEST_F(GalleryViewTest, DrawAheadWaitsAndAsksOnce)
{
    gallery(QSize(900, 300));
    EXPECT_TRUE(pictures.ahead.isEmpty());
    // The two advances bracket the delay: nothing has been asked after 0.59 s, and one request has
    // come after 0.61 s.
    scheduler.advance(0.59);
    EXPECT_TRUE(pictures.ahead.isEmpty());
    scheduler.advance(0.02);
    ASSERT_EQ(pictures.ahead.size(), 1);
    // The picture is smaller than its card: 28 points come off the width, so a 201.5-point card
    // asks for 173.5.
    EXPECT_EQ(pictures.aheadSize, QSizeF(view->cardWidth() - 28, 151));
    // The same key draws nothing again; a new width does, once.
    view->resize(901, 300);
    // Both resizes happen before the clock moves, so they share one wait and lead to one more
    // request, not two. The last width changes the cards as well: (1400 − 52 + 14) / 210 gives six
    // columns.
    view->resize(1400, 300);
    scheduler.advance(1);
    EXPECT_EQ(pictures.ahead.size(), 2);
}

TEST_F(GalleryViewTest, DrawAheadTakesOnlyTheCardsNearTheViewNearestFirst)
{
    GalleryView& g = galleryOfManyNotes();
    QImage image(g.size(), QImage::Format_ARGB32_Premultiplied);
    // Each list: not one card in view, none past a screen above or two below, the nearest first.
    const auto checkNear = [&](const QStringList& ahead) {
        // Painting is what refreshes paintedIDs(), so the page is drawn before the list is
        // compared with the cards in view.
        g.render(&image);
        ASSERT_FALSE(ahead.isEmpty());
        // Starts below any real distance, so a first card lying right at the edge, at distance 0,
        // passes.
        qreal last = -1;
        for (const QString& id : ahead) {
            EXPECT_FALSE(g.paintedIDs().contains(id)) << id.toStdString();
            const QRectF frame = g.cardFrame(id).value();
            EXPECT_GT(frame.bottom(), -700 - 40) << id.toStdString();
            EXPECT_LT(frame.top(), 700 + 1400 + 40) << id.toStdString();
            // The distance in points between the card and the 700-point view: a card whose top is
            // at 910 is 210 away, and so is one whose bottom is at −210. Cards from above and
            // below may be mixed, as long as this value never falls along the list.
            const qreal distance = frame.top() >= 700 ? frame.top() - 700 : -frame.bottom();
            EXPECT_GE(distance, last) << id.toStdString();
            last = distance;
        }
    };
    scheduler.advance(GalleryView::aheadDelay + 0.01);
    ASSERT_EQ(pictures.ahead.size(), 1);
    checkNear(pictures.ahead.last());
    // From the top of the page there are only the two screens below, 1400 points or about seven
    // rows of four. That makes around 28 cards out of three hundred.
    EXPECT_LT(pictures.ahead.last().size(), 40) << "a few screens, not the library";
    const QString nextBelow
        = model->list().visibleIDs().value(model->list().visibleIDs().indexOf(g.paintedIDs().last()) + 1);
    EXPECT_EQ(pictures.ahead.last().first(), nextBelow);

    // Scrolled into the middle: asked again once the page rests, with cards above the view too.
    g.setScrollY(20000);
    // The two waits follow each other: the scroll has to rest first, and the delay for drawing
    // ahead counts from then.
    scheduler.advance(GalleryView::scrollRest + GalleryView::aheadDelay + 0.02);
    ASSERT_EQ(pictures.ahead.size(), 2);
    checkNear(pictures.ahead.last());
    EXPECT_TRUE(std::any_of(pictures.ahead.last().begin(), pictures.ahead.last().end(),
        [&](const QString& id) { return g.cardFrame(id)->bottom() < 0; }));
    g.setScrollY(20010);
    scheduler.advance(GalleryView::scrollRest + GalleryView::aheadDelay + 0.02);
    EXPECT_EQ(pictures.ahead.size(), 2) << "a step within half a screen asks for nothing new";

    // Search hits show text: none of them is drawn ahead.
    model->search().setText(u"m1"_s);
    settle();
    scheduler.advance(GalleryView::aheadDelay + 0.02);
    // A request with an empty list was recorded. Had none been made, the last entry would still be
    // the earlier list with its cards.
    EXPECT_TRUE(pictures.ahead.last().isEmpty());
}

TEST_F(GalleryViewTest, ScrollingHoldsRendersUntilTheScrollRests)
{
    gallery(QSize(900, 300));
    view->setScrollY(200);
    EXPECT_EQ(pictures.scrolling, QList<bool>({true}));
    // A second step before the scroll rests adds no entry, so the list below holds one start and
    // one end for both steps.
    view->setScrollY(260);
    scheduler.advance(GalleryView::scrollRest + 0.01);
    EXPECT_EQ(pictures.scrolling, QList<bool>({true, false}));
}

TEST_F(GalleryViewTest, SearchFieldKeys)
{
    gallery();
    QLineEdit* edit = view->header()->searchField()->editor();
    type(edit, u"B"_s);
    EXPECT_EQ(model->search().text(), u"B"_s);
    settle();
    int listFocus = 0;
    // Ties the connection to this test. The lambda holds a reference to listFocus, and the
    // listener, declared after it, is destroyed first.
    QObject listener;
    QObject::connect(model, &WindowModel::listFocusRequested, &listener, [&] { ++listFocus; });
    key(edit, Qt::Key_Down);
    EXPECT_EQ(listFocus, 1);
    key(edit, Qt::Key_Return);
    EXPECT_EQ(model->openID(), model->list().visibleIDs().value(0));
    // Closed again so that the later check on openID() sees nothing left over from this Return.
    model->closeNote();
    key(edit, Qt::Key_Escape);
    EXPECT_EQ(model->search().text(), QString());
    EXPECT_EQ(edit->text(), QString());
    // Return with nothing listed does nothing.
    model->search().setText(u"zzzz"_s);
    settle();
    ASSERT_TRUE(model->list().visibleIDs().isEmpty());
    key(edit, Qt::Key_Return);
    EXPECT_EQ(model->openID(), std::nullopt);
    EXPECT_TRUE(view->searchEmpty()->isVisibleTo(view.get()));
}

// Leaving the search field for the grid by keys leaves the keys on a card,
// outlined and in view: Down on the first card listed, Escape (which ends
// the search) on the card the search left selected, far down the whole list.
TEST_F(GalleryViewTest, DownAndEscapeFromTheSearchFieldStandOnACardInView)
{
    // The motion clock is not advanced in this test, so an animated scroll would not arrive. With
    // reduced motion the view jumps to its target, and the frames can be checked at once.
    still.setReduceMotion([] { return true; });
    GalleryView& g = galleryOfManyNotes();
    // Qt gives keyboard focus within the active window, so without this hasFocus() would stay
    // false.
    QApplication::setActiveWindow(&g);
    QLineEdit* edit = g.header()->searchField()->editor();
    const QString far = u"m250"_s;
    const auto standsOn = [&](const QString& id) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_TRUE(g.scrollArea()->hasFocus());
        EXPECT_EQ(model->selection().selectedID(), id);
        EXPECT_TRUE(model->selection().shown());
        EXPECT_TRUE(g.card(app->index().notes().value(id)).selected);
        const QRectF frame = *g.cardFrame(id);
        // In view means clear of the header as well as of the lower edge: the page runs on beneath
        // the header, so a frame inside the widget can still be covered.
        EXPECT_GE(frame.top(), g.headerHeight());
        EXPECT_LE(frame.bottom(), g.visibleHeight());
    };

    // A selection made before does not hold Down: the first card takes it.
    model->selection().setSelectedID(far);
    edit->setFocus();
    key(edit, Qt::Key_Down);
    standsOn(model->list().visibleIDs().first());

    edit->setFocus();
    type(edit, far);
    settle();
    ASSERT_EQ(model->list().visibleIDs(), QStringList {far});
    key(edit, Qt::Key_Down);
    standsOn(far);
    edit->setFocus();
    key(edit, Qt::Key_Escape);
    ASSERT_EQ(model->search().text(), QString());
    // An index above 100 is more than 25 rows down in four columns, far outside a 700-point
    // window. Standing in view afterwards therefore proves that ending the search scrolled the
    // page.
    ASSERT_GT(model->list().visibleIDs().indexOf(far), 100);
    standsOn(far);
}

TEST_F(GalleryViewTest, ClicksOpenPickAndClear)
{
    gallery();
    click(view->cardFrame(u"A"_s)->center());
    EXPECT_EQ(model->openID(), u"A"_s);
    model->closeNote();
    // Ctrl picks instead of opening, even when nothing has been picked yet.
    click(view->cardFrame(u"B"_s)->center(), Qt::ControlModifier);
    EXPECT_EQ(model->selection().picked(), QSet<QString>({u"B"_s}));
    // While picking a plain click toggles.
    click(view->cardFrame(u"C"_s)->center());
    EXPECT_EQ(model->selection().picked(), QSet<QString>({u"B"_s, u"C"_s}));
    // Empty space clears the picks.
    click(QPointF(880, 690));
    // The point x = 880 lies in the right margin, past the cards' edge at 900 − 26 = 874.
    EXPECT_TRUE(model->selection().picked().isEmpty());
    // The check corner picks without opening.
    const QRectF a = *view->cardFrame(u"A"_s);
    click(a.topRight() + QPointF(-20, 20));
    EXPECT_EQ(model->selection().picked(), QSet<QString>({u"A"_s}));
    EXPECT_EQ(model->openID(), std::nullopt);
}

TEST_F(GalleryViewTest, FolderChipRenamesInPlace)
{
    gallery();
    model->folderNames().setRenaming(u"f2"_s);
    FolderChip* chip = view->header()->chips()->folderChip(u"f2"_s);
    ASSERT_TRUE(chip && chip->isRenaming());
    // Renaming starts with the old name selected, so the text typed next replaces it instead of
    // being added to it.
    EXPECT_EQ(chip->editor()->selectedText(), u"Work"_s);
    type(chip->editor(), u"Jobs"_s);
    key(chip->editor(), Qt::Key_Return);
    EXPECT_EQ(model->folderNames().renaming(), std::nullopt);
    settle();
    EXPECT_EQ(app->index().folders().value(1).name, u"Jobs"_s);

    model->folderNames().setRenaming(u"f1"_s);
    chip = view->header()->chips()->folderChip(u"f1"_s);
    type(chip->editor(), u"Gone"_s);
    // Escape drops the typed text: renaming ends as it does with Return, but the folder keeps its
    // name.
    key(chip->editor(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(model->folderNames().renaming(), std::nullopt);
    EXPECT_EQ(app->index().folders().value(0).name, u"Travel"_s);
}

TEST_F(GalleryViewTest, EmptyLibraryShowsTheTileAndNoControls)
{
    app->store().deleteNotes(app->index().notes().keys());
    app->store().deleteFolder(u"f1"_s);
    app->store().deleteFolder(u"f2"_s);
    // The deletions have to be written out before the reload, which reads the library from the
    // store again.
    app->store().flush();
    app->library().reloadFromStore();
    settle();
    GalleryView& g = gallery();
    EXPECT_TRUE(g.newTile()->isVisibleTo(&g));
    EXPECT_EQ(g.newTile()->headline(), u"Write your first note"_s);
    EXPECT_FALSE(g.newNoteButton()->isVisibleTo(&g));
    EXPECT_FALSE(g.header()->searchField()->isVisibleTo(&g));
    EXPECT_FALSE(g.header()->chips()->isVisibleTo(&g));
    EXPECT_FALSE(g.header()->selectButton()->isVisibleTo(&g));
    // A press and release on the tile make one click, and the single note in the index afterwards
    // is the one it created.
    mouse(g.newTile(), QEvent::MouseButtonPress, g.newTile()->rect().center(), {});
    mouse(g.newTile(), QEvent::MouseButtonRelease, g.newTile()->rect().center(), {});
    EXPECT_EQ(app->index().notes().size(), 1);
}

TEST_F(GalleryViewTest, AGuestWithNoNotesOfTheirOwnReachesTheJoinedNoteThroughTheLiveChip)
{
    app->store().deleteNotes(app->index().notes().keys());
    app->store().deleteFolder(u"f1"_s);
    app->store().deleteFolder(u"f2"_s);
    app->store().flush();
    app->library().reloadFromStore();
    settle();
    GalleryView& g = gallery();
    ASSERT_FALSE(g.header()->chips()->isVisibleTo(&g));

    // The joined note comes online after the window is up, as after a relaunch.
    const QString guest = u"live:CODE"_s;
    // The map passed in replaces the joined notes as a whole, which is why an empty map further
    // down takes this one away again.
    app->index().setGuestNotes({{guest, note(guest, *now)}});
    settle();
    EXPECT_TRUE(g.header()->chips()->isVisibleTo(&g));
    Chip* live = g.header()->chips()->liveChip();
    ASSERT_NE(live, nullptr);
    live->click();
    EXPECT_EQ(model->list().sidebar(), SidebarItem::live());
    EXPECT_EQ(model->list().visibleIDs(), QStringList {guest});

    app->index().setGuestNotes({});
    settle();
    // The Live scope shows the chips even with nothing joined, so the window goes back to All
    // Notes before checking that they are hidden.
    model->setSidebar(SidebarItem::all());
    settle();
    EXPECT_FALSE(g.header()->chips()->isVisibleTo(&g));
}

// A menu entry cut down to the parts the tests compare. Flags left out of an expected row are
// false, so a plain row needs just three texts. An entry's action and children are not compared
// here; the tests reach them through find().
struct Row {
    QString title;
    QString icon;
    QString shortcut;
    bool checked = false;
    bool destructive = false;
    bool operator==(const Row&) const = default;
};

// Keeps the entries' order and turns whatever is not a row into a line titled "-", so a missing or
// misplaced separator fails the comparison too.
QList<Row> rows(const std::vector<MenuEntry>& entries)
{
    QList<Row> out;
    for (const MenuEntry& e : entries)
        out << (e.isRow() ? Row {e.row.title, e.row.icon, e.row.shortcut, e.row.checked, e.row.destructive}
                          : Row {u"-"_s, {}, {}, false, false});
    return out;
}

QStringList titles(const std::vector<MenuEntry>& entries)
{
    QStringList out;
    for (const Row& r : rows(entries))
        out << r.title;
    return out;
}

// Returns the first row with this title, or null if there is none. The pointer reaches into the
// caller's vector, so the menu has to be kept in a variable for as long as the row is used.
const MenuEntry* find(const std::vector<MenuEntry>& entries, const QString& title)
{
    for (const MenuEntry& e : entries)
        if (e.isRow() && e.row.title == title)
            return &e;
    return nullptr;
}

TEST_F(GalleryViewTest, CardMenusOfOneNote)
{
    gallery();
    const auto a = GalleryMenus::entries(*model, app->index().notes().value(u"A"_s));
    EXPECT_EQ(rows(a),
        (QList<Row> {
            {u"Open"_s, u"doc.text"_s, u"Return"_s},
            {u"Open in New Window"_s, u"macwindow.badge.plus"_s, u"Ctrl+Alt+Return"_s},
            {u"Select"_s, u"checkmark.circle"_s, {}},
            {u"Pin to Top"_s, u"pin"_s, u"Ctrl+Shift+P"_s},
            {u"Move to"_s, u"folder"_s, {}},
            {u"Duplicate"_s, u"plus.square.on.square"_s, {}},
            {u"-"_s, {}, {}},
            {u"Delete"_s, u"trash"_s, u"Del"_s, false, true},
        }));
    // A lies in no folder, so the check mark stands at All Notes.
    EXPECT_EQ(rows(find(a, u"Move to"_s)->row.children),
        (QList<Row> {{u"All Notes"_s, u"square.grid.2x2"_s, {}, true}, {u"-"_s, {}, {}},
            {u"Travel"_s, u"folder"_s, {}}, {u"Work"_s, u"folder"_s, {}}}));

    const auto p = GalleryMenus::entries(*model, app->index().notes().value(u"P"_s));
    EXPECT_EQ(rows(p)[3], (Row {u"Unpin"_s, u"pin.slash"_s, u"Ctrl+Shift+P"_s}));
    // The children are All Notes, a separator and then the folders in their order, which puts P's
    // own folder at index 2.
    EXPECT_TRUE(find(p, u"Move to"_s)->row.children[2].row.checked); // Travel

    model->selection().pick(u"T"_s, NoteSelection::PickMode::toggle);
    const auto t = GalleryMenus::entries(*model, app->index().notes().value(u"T"_s));
    EXPECT_EQ(rows(t),
        (QList<Row> {{u"Restore"_s, u"arrow.uturn.backward"_s, {}},
            {u"Deselect"_s, u"checkmark.circle"_s, {}}, {u"-"_s, {}, {}},
            {u"Delete Permanently…"_s, u"trash"_s, {}, false, true}}));
    // The only picked card still shows its own menu.
    find(t, u"Restore"_s)->row.action();
    settle();
    EXPECT_FALSE(app->index().notes().value(u"T"_s).deleted);
}

TEST_F(GalleryViewTest, MenusOfSeveralPickedNotes)
{
    gallery();
    model->selection().pick(u"P"_s, NoteSelection::PickMode::toggle);
    model->selection().pick(u"A"_s, NoteSelection::PickMode::toggle);
    // P is pinned and A is not; with one note still unpinned, the shared menu offers to pin. Open
    // and Select, which belong to a single card, are gone.
    const auto picked = GalleryMenus::entries(*model, app->index().notes().value(u"A"_s));
    EXPECT_EQ(
        titles(picked), QStringList({u"Pin to Top"_s, u"Move to"_s, u"Duplicate"_s, u"-"_s, u"Delete"_s}));
    // P lies in Travel and A in no folder, so they share no place that could be checked.
    for (const MenuEntry& e : find(picked, u"Move to"_s)->row.children)
        EXPECT_FALSE(e.row.checked);
    // A card outside the picks shows its own menu.
    EXPECT_EQ(titles(GalleryMenus::entries(*model, app->index().notes().value(u"B"_s))).first(), u"Open"_s);
    // Running the action once moves both picked notes, although the menu was asked for on A alone.
    find(picked, u"Move to"_s)->row.children.back().row.action(); // Work
    settle();
    EXPECT_EQ(app->index().notes().value(u"P"_s).folder, u"f2"_s);
    EXPECT_EQ(app->index().notes().value(u"A"_s).folder, u"f2"_s);

    // Pinned notes of which one is in Recently Deleted still read Unpin.
    model->selection().clearPicked();
    app->index().modifyNotes([](QHash<QString, NoteMeta>& index) { index[u"T"_s].pinned = true; });
    model->selection().pick(u"P"_s, NoteSelection::PickMode::toggle);
    model->selection().pick(u"T"_s, NoteSelection::PickMode::toggle);
    EXPECT_EQ(titles(GalleryMenus::pickedEntries(*model)).first(), u"Unpin"_s);
    // Three toggles take P out, take T out and put T back, which leaves T as the single pick.
    model->selection().pick(u"P"_s, NoteSelection::PickMode::toggle);
    model->selection().pick(u"T"_s, NoteSelection::PickMode::toggle);
    model->selection().pick(u"T"_s, NoteSelection::PickMode::toggle);
    EXPECT_EQ(titles(GalleryMenus::pickedEntries(*model)).first(), u"Restore"_s);
}

TEST_F(GalleryViewTest, ConfirmationsCountTheNotesAndCancelChangesNothing)
{
    gallery();
    GalleryMenus::confirmPermanentDelete(*model, {u"T"_s});
    ASSERT_TRUE(model->dialog());
    EXPECT_EQ(model->dialog()->title, u"Delete this note permanently?"_s);
    EXPECT_EQ(model->dialog()->message, u"This can’t be undone."_s);
    EXPECT_EQ(model->dialog()->confirmTitle, u"Delete"_s);
    model->dismissDialog();
    // The title counts the ids passed in, whatever state their notes are in: A is not in Recently
    // Deleted and still counts.
    GalleryMenus::confirmPermanentDelete(*model, {u"T"_s, u"A"_s});
    EXPECT_EQ(model->dialog()->title, u"Delete 2 notes permanently?"_s);
    model->dismissDialog();
    // Emptying names the number even for a single note, where the confirmation for one chosen note
    // says "this note".
    GalleryMenus::confirmEmptyTrash(*model);
    EXPECT_EQ(model->dialog()->title, u"Delete 1 note permanently?"_s);
    EXPECT_EQ(model->dialog()->confirmTitle, u"Delete All"_s);
    model->dismissDialog();
    settle();
    // Dismissing a dialog runs none of its deletions, so T is still in the index after three of
    // them.
    EXPECT_TRUE(app->index().notes().contains(u"T"_s));
}

TEST_F(GalleryViewTest, GridKeys)
{
    GalleryView& g = gallery(QSize(700, 700)); // 3 columns: P | A B C | T
    QWidget* grid = g.scrollArea();
    // Returns whether the grid took the key. A handler that has no use for a key marks the event
    // ignored, so one still accepted afterwards was taken.
    auto press = [&](int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, code, modifiers);
        event.setAccepted(true);
        QCoreApplication::sendEvent(grid, &event);
        return event.isAccepted();
    };
    ASSERT_EQ(g.columns(), 3);
    // The grid has the keyboard, so the ring shows the selection the keys act on.
    QApplication::setActiveWindow(&g);
    grid->setFocus(Qt::TabFocusReason);
    model->selection().setSelectedID(std::nullopt);
    EXPECT_TRUE(press(Qt::Key_Right));
    EXPECT_EQ(model->selection().selectedID(), u"P"_s); // nothing selected: forward selects the first
    EXPECT_TRUE(g.keyboardNav());
    press(Qt::Key_Down);
    EXPECT_EQ(model->selection().selectedID(), u"C"_s); // three on in the list, across the section
    press(Qt::Key_Left);
    EXPECT_EQ(model->selection().selectedID(), u"B"_s);
    // B is at index 2 of P A B C T, and 2 + 3 would pass the last index, 4, so the step stops at
    // T.
    press(Qt::Key_Down);
    EXPECT_EQ(model->selection().selectedID(), u"T"_s); // clamped at the end
    // Mirrored, Left goes forward and Right goes back. T is the last card, so Left stays on it and
    // Right returns to C.
    g.setLayoutDirection(Qt::RightToLeft);
    press(Qt::Key_Left);
    EXPECT_EQ(model->selection().selectedID(), u"T"_s);
    press(Qt::Key_Right);
    EXPECT_EQ(model->selection().selectedID(), u"C"_s);
    g.setLayoutDirection(Qt::LeftToRight);

    EXPECT_FALSE(press(Qt::Key_Space)); // not picking
    // Escape has nothing to clear yet, so the grid ignores it, and Qt then offers an ignored key
    // to the parent widget.
    EXPECT_FALSE(press(Qt::Key_Escape));
    EXPECT_FALSE(press(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_TRUE(press(Qt::Key_A, Qt::ControlModifier));
    EXPECT_EQ(model->selection().picked().size(), model->list().visibleIDs().size());
    // Space toggles the selected card, C, which Ctrl+A had just picked along with the others.
    EXPECT_TRUE(press(Qt::Key_Space));
    EXPECT_FALSE(model->selection().picked().contains(u"C"_s));
    EXPECT_TRUE(press(Qt::Key_Escape));
    EXPECT_TRUE(model->selection().picked().isEmpty());

    EXPECT_TRUE(press(Qt::Key_Return));
    EXPECT_EQ(model->openID(), u"C"_s);
    model->closeNote();
    EXPECT_TRUE(press(Qt::Key_Delete));
    settle();
    EXPECT_TRUE(app->index().notes().value(u"C"_s).deleted);
    // A selection no longer listed: Return does nothing but is still taken.
    model->selection().setSelectedID(u"gone"_s);
    EXPECT_TRUE(press(Qt::Key_Return));
    EXPECT_EQ(model->openID(), std::nullopt);
}

// Two pinned notes over forty spread across the months: many titled sections, a page that scrolls.
QList<NoteMeta> manySections(const QDateTime& now)
{
    QList<NoteMeta> notes;
    // Ages grow in steps of three days, so i = 41 is 123 days old and the notes spread over
    // several date sections. The extra 60 s put even the first note in the past.
    for (int i = 0; i < 42; ++i) {
        NoteMeta n
            = ModelFixture::note(u"n%1"_s.arg(i, 2, 10, QLatin1Char('0')), now.addSecs(-i * 3 * 86'400 - 60));
        n.pinned = i < 2;
        notes << n;
    }
    return notes;
}

TEST_F(GalleryViewTest, AGalleryStartsAtTheTopAndOpeningANoteScrollsNothing)
{
    still.setReduceMotion([] { return true; });
    seed(manySections(*now));
    app->library().reloadFromStore();
    settle();
    // The view is put together here instead of by gallery(), because the selection has to be set
    // after the widget exists but before it is shown.
    model = &window();
    settle();
    const QString far = model->list().visibleIDs().last();
    // As at a launch: the last run's selection is there before the gallery is on screen.
    view = std::make_unique<GalleryView>(*model);
    view->setPictures(&pictures);
    model->selection().setSelectedID(far);
    view->resize(700, 600);
    view->show();
    EXPECT_EQ(view->scrollY(), 0);
    // Adding scrollY() turns the frame back into page coordinates. The card must end below the
    // visible height, or there would be nowhere to scroll and the checks on scrollY() would pass
    // for nothing.
    ASSERT_GT(view->cardFrame(far)->bottom() + view->scrollY(), view->visibleHeight())
        << "nothing to scroll to";

    // The first card is selected beforehand, so any move of the selection to the far card comes
    // with the opening itself.
    model->selection().setSelectedID(model->list().visibleIDs().first());
    model->open(far);
    EXPECT_EQ(view->scrollY(), 0) << "the gallery under the opened note scrolled";
    model->closeNote();
    EXPECT_EQ(view->scrollY(), 0);
}

TEST_F(GalleryViewTest, ScrollingToTheSelectionNeverLeavesASectionTitleHalfUnderTheHeader)
{
    still.setReduceMotion([] { return true; });
    seed(manySections(*now));
    app->library().reloadFromStore();
    settle();
    GalleryView& g = gallery(QSize(700, 600));
    // With fewer titled sections, the steps below would bring few titles near the header's line.
    ASSERT_GE(std::count_if(g.page().grids.cbegin(), g.page().grids.cend(),
                  [](const GalleryLayout::Grid& grid) { return grid.title.has_value(); }),
        4);
    const qreal line = g.headerHeight();
    const auto check = [&](const QString& id) {
        SCOPED_TRACE(id.toStdString() + " at " + std::to_string(g.scrollY()));
        const QRectF card = *g.cardFrame(id);
        EXPECT_GE(card.top(), line);
        EXPECT_LE(card.bottom(), g.visibleHeight());
        for (const GalleryLayout::Grid& grid : g.page().grids) {
            if (!grid.title)
                continue;
            const QRectF title = grid.title->translated(0, -g.scrollY());
            // A title may lie wholly above the header's lower edge, where it is covered, or wholly
            // below it. One that merely touches the line is not cut and passes.
            EXPECT_FALSE(title.top() < line && title.bottom() > line) << "title of " << grid.id.toStdString();
        }
    };
    QWidget* grid = g.scrollArea();
    const auto press = [&](int code) {
        QKeyEvent event(QEvent::KeyPress, code, Qt::NoModifier);
        QCoreApplication::sendEvent(grid, &event);
    };
    model->selection().setSelectedID(model->list().visibleIDs().first());
    // With three columns, 14 steps cover the 42 notes from first to last; 16 also press against
    // the end. The way back up does the same at the top.
    for (int step = 0; step < 16; ++step) {
        press(Qt::Key_Down);
        check(*model->selection().selectedID());
    }
    for (int step = 0; step < 16; ++step) {
        press(Qt::Key_Up);
        check(*model->selection().selectedID());
    }
}

// Page Down, Page Up, Home and End move the selection and the view as in
// any list: a page of rows at a time, or to either end.
TEST_F(GalleryViewTest, PageKeysHomeAndEndMoveTheSelectionAndTheViewAPage)
{
    still.setReduceMotion([] { return true; });
    QList<NoteMeta> notes;
    for (int i = 0; i < 200; ++i)
        notes << ModelFixture::note(u"n%1"_s.arg(i, 3, 10, QLatin1Char('0')), now->addSecs(-i * 60 - 60));
    seed(notes);
    app->library().reloadFromStore();
    settle();
    GalleryView& g = gallery(QSize(700, 700));
    ASSERT_EQ(g.columns(), 3);
    QWidget* grid = g.scrollArea();
    QApplication::setActiveWindow(&g);
    grid->setFocus(Qt::TabFocusReason);
    const QStringList ids = model->list().visibleIDs();
    ASSERT_GE(ids.size(), 200);
    const auto press = [&](int code) {
        QKeyEvent event(QEvent::KeyPress, code, Qt::NoModifier);
        event.setAccepted(true);
        QCoreApplication::sendEvent(grid, &event);
        return event.isAccepted();
    };
    // Gives −1 when nothing is selected, since the empty text is not among the ids.
    const auto at = [&] { return int(ids.indexOf(model->selection().selectedID().value_or(QString()))); };
    const auto shown = [&] {
        const QRectF card = *g.cardFrame(*model->selection().selectedID());
        return card.top() >= g.headerHeight() - 0.5 && card.bottom() <= g.visibleHeight() + 0.5;
    };
    model->selection().setSelectedID(ids.first());
    // The whole rows that fit between the header and the lower edge, times three columns. With 500
    // points free, 500 / 210 is cut down to 2 rows, so a page would be 6 cards.
    const int page
        = 3 * int((g.visibleHeight() - g.headerHeight()) / (GalleryLayout::cardHeight + GalleryLayout::gap));
    ASSERT_GE(page, 3);
    EXPECT_TRUE(press(Qt::Key_PageDown));
    EXPECT_EQ(at(), page);
    EXPECT_TRUE(shown());
    const qreal afterOne = g.scrollY();
    EXPECT_GT(afterOne, 0);
    press(Qt::Key_PageDown);
    EXPECT_EQ(at(), 2 * page);
    // The second page has to move the view along with the selection, by more than the height of
    // one card.
    EXPECT_GT(g.scrollY(), afterOne + GalleryLayout::cardHeight);
    EXPECT_TRUE(shown());
    EXPECT_TRUE(press(Qt::Key_PageUp));
    EXPECT_EQ(at(), page);
    EXPECT_TRUE(shown());
    EXPECT_TRUE(press(Qt::Key_End));
    EXPECT_EQ(at(), int(ids.size()) - 1);
    EXPECT_TRUE(shown());
    // Already on the last card, Page Down has nowhere to go and must not lose the selection.
    press(Qt::Key_PageDown);
    EXPECT_EQ(at(), int(ids.size()) - 1);
    EXPECT_TRUE(press(Qt::Key_Home));
    EXPECT_EQ(at(), 0);
    EXPECT_TRUE(shown());
    EXPECT_LT(g.scrollY(), afterOne);
}

TEST_F(GalleryViewTest, ACardLooksHoveredOnlyWhileThePointerIsOverIt)
{
    GalleryView& g = gallery(QSize(700, 700)); // 3 columns: P | A B C | T
    QWidget* page = g.scrollArea()->viewport();
    // No button is held, so this is plain hovering; the same move with the left button down would
    // belong to a drag.
    const auto moveTo = [&](QPointF at) {
        const QPointF local = page->mapFrom(&g, at);
        QMouseEvent move(
            QEvent::MouseMove, local, page->mapToGlobal(local), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(page, &move);
    };
    // Goes through the whole index and not just the cards under the pointer, so a highlight left
    // behind on a card that has moved is found too. The tests expect one id at most, so the order
    // of the index does not matter.
    const auto hovered = [&] {
        QStringList ids;
        for (const NoteMeta& note : app->index().notes())
            if (g.card(note).hovered)
                ids << note.id;
        return ids;
    };
    const auto under = [&](QPointF at) {
        const std::optional<QString> id = g.cardAt(at);
        return id ? QStringList {*id} : QStringList();
    };

    // Restored from Recently Deleted or pinned, the card leaves the pointer behind.
    const struct {
        QString id;
        std::function<void()> change;
    } moves[] = {
        {u"T"_s, [&] { model->commands().restoreMany({u"T"_s}, false); }},
        {u"C"_s, [&] { model->commands().pinMany({u"C"_s}, true); }},
    };
    for (const auto& m : moves) {
        SCOPED_TRACE(m.id.toStdString());
        g.resize(700, 700);
        g.setScrollY(0);
        const QPointF at = g.cardFrame(m.id)->center();
        moveTo(at);
        EXPECT_EQ(hovered(), QStringList {m.id});
        m.change();
        settle();
        // Where the pointer is: another card, or none.
        EXPECT_EQ(hovered(), under(at));
        // The change usually puts the card elsewhere, but it may come to rest under the pointer
        // again, and then it is rightly hovered.
        if (g.cardAt(at) != m.id) {
            EXPECT_FALSE(g.card(app->index().notes().value(m.id)).hovered);
        }
    }
    EXPECT_TRUE(app->index().notes().value(u"C"_s).pinned);

    // Scrolled under a still pointer, the card now under it is the hovered one.
    g.resize(700, 420);
    const QPointF onA = g.cardFrame(u"A"_s)->center();
    moveTo(onA);
    EXPECT_EQ(hovered(), QStringList {u"A"_s});
    g.setScrollY(150);
    // No mouse event followed the scroll, so the gallery had to work out the hovered card again
    // from where the pointer was last seen.
    EXPECT_EQ(hovered(), under(onA));

    // Leaving the page, or the gallery going under an opened note, ends it.
    moveTo(g.cardFrame(u"B"_s)->center());
    EXPECT_EQ(hovered(), QStringList {u"B"_s});
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(g.scrollArea(), &leave);
    EXPECT_TRUE(hovered().isEmpty());
    moveTo(g.cardFrame(u"B"_s)->center());
    g.hide();
    g.show();
    EXPECT_TRUE(hovered().isEmpty());
}

TEST_F(GalleryViewTest, ContextMenuActsOnTheCardUnderThePointer)
{
    GalleryView& g = gallery();
    QWidget* page = g.scrollArea()->viewport();
    const QPointF at = page->mapFrom(&g, g.cardFrame(u"B"_s)->center().toPoint());
    QMouseEvent move(
        QEvent::MouseMove, at, page->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // contextEntries() takes no point or note, so the move has to come first: the hovered card
    // decides whose menu is built.
    QCoreApplication::sendEvent(page, &move);
    const auto entries = g.contextEntries();
    find(entries, u"Pin to Top"_s)->row.action();
    settle();
    EXPECT_TRUE(app->index().notes().value(u"B"_s).pinned);
    EXPECT_FALSE(g.keyboardNav());
}

TEST_F(GalleryViewTest, SelectionBarFollowsThePicks)
{
    GalleryView& g = gallery();
    SelectionBar* bar = g.selectionBar();
    EXPECT_FALSE(bar->isVisibleTo(&g));
    // Picking can begin with nothing picked. The bar appears at once, but Pin stays disabled until
    // there is a note to act on.
    model->selection().beginPicking();
    EXPECT_TRUE(bar->isVisibleTo(&g));
    EXPECT_EQ(bar->titles(),
        QStringList(
            {u"Clear selection"_s, u"Select All"_s, u"Pin"_s, u"Move"_s, u"Duplicate"_s, u"Delete"_s}));
    EXPECT_FALSE(bar->button(u"Pin"_s)->isEnabled());
    EXPECT_EQ(SelectionBar::countText(0), u"Select notes"_s);
    spoken.said.clear();
    model->selection().pick(u"T"_s, NoteSelection::PickMode::toggle);
    EXPECT_EQ(bar->titles(),
        QStringList({u"Clear selection"_s, u"Select All"_s, u"Restore"_s, u"Delete Permanently…"_s}));
    // P is an ordinary note and T is in Recently Deleted. The count takes in both, while the three
    // flags of the state stay off.
    model->selection().pick(u"P"_s, NoteSelection::PickMode::toggle);
    EXPECT_EQ(bar->state(), (SelectionBar::State {2, false, false, false}));
    EXPECT_EQ(spoken.said, QStringList({u"1 selected"_s, u"2 selected"_s}));
    bar->button(u"Select All"_s)->click();
    EXPECT_TRUE(bar->state().everything);
    EXPECT_TRUE(bar->button(u"Deselect All"_s));
    bar->button(u"Deselect All"_s)->click();
    // Deselecting everything also ends picking, which hides the bar.
    EXPECT_FALSE(bar->isVisibleTo(&g));
    EXPECT_EQ(spoken.said.last(), u"Select notes"_s);

    // Picking a card shows the bar again without beginPicking(), and with T alone its actions are
    // those of Recently Deleted.
    model->selection().pick(u"T"_s, NoteSelection::PickMode::toggle);
    bar->button(u"Delete Permanently…"_s)->click();
    ASSERT_TRUE(model->dialog());
    EXPECT_EQ(model->dialog()->title, u"Delete 1 note permanently?"_s);
}

// However narrow the gallery, the header's controls and the selection bar
// stay whole inside it: the search field gives way first, then the bar's
// actions drop their titles.
TEST_F(GalleryViewTest, NarrowGalleryKeepsItsHeaderAndSelectionBarWhole)
{
    const struct {
        int width;
        Qt::LayoutDirection direction;
        bool fullSearch;
        bool titledActions;
    } cases[] = {
        {1200, Qt::LeftToRight, true, true},
        {620, Qt::LeftToRight, true, false},
        {620, Qt::RightToLeft, true, false},
        {440, Qt::LeftToRight, false, false},
        {440, Qt::RightToLeft, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << (c.direction == Qt::RightToLeft ? " rtl" : " ltr"));
        GalleryView& g = gallery(QSize(c.width, 700));
        g.setLayoutDirection(c.direction);
        model->selection().beginPicking();
        model->selection().pick(u"A"_s, NoteSelection::PickMode::toggle);
        settle();
        GalleryHeader& header = *g.header();
        const QList<QWidget*> row {
            header.titleBlock(), header.sortMenu(), header.selectButton(), header.searchField()};
        // Boxes of the controls seen so far. Each new control is compared with those before it, so
        // every pair is checked once.
        QList<QRect> boxes;
        for (QWidget* control : row) {
            ASSERT_TRUE(control->isVisibleTo(&g));
            const QRect box(control->mapTo(&g, QPoint()), control->size());
            EXPECT_GE(box.left(), 26) << control->metaObject()->className();
            // right() is the last column inside the box, so 1 is added to get the edge that must
            // leave the 26-point margin free.
            EXPECT_LE(box.right() + 1, c.width - 26) << control->metaObject()->className();
            for (const QRect& other : std::as_const(boxes))
                EXPECT_FALSE(box.intersects(other)) << control->metaObject()->className();
            boxes << box;
        }
        EXPECT_EQ(header.searchField()->width() == SearchField::fieldWidth, c.fullSearch);

        SelectionBar& bar = *g.selectionBar();
        ASSERT_TRUE(bar.isVisibleTo(&g));
        // The pill is given in the bar's coordinates and is moved into the gallery's, where the
        // limits of 16 points at each side are measured.
        const QRectF pill = bar.pillRect().translated(bar.mapTo(&g, QPoint()));
        EXPECT_GE(pill.left(), 16);
        EXPECT_LE(pill.right(), c.width - 16);
        for (const QString& title : bar.titles()) {
            const QAbstractButton* button = bar.button(title);
            const QRectF box(button->mapTo(&g, QPoint()), button->size());
            EXPECT_TRUE(pill.contains(box)) << qPrintable(title);
        }
        // An action drawn with its title is wider than 60 points and one with its icon alone is
        // not, so the width tells the two forms apart.
        EXPECT_EQ(bar.button(u"Duplicate"_s)->width() > 60, c.titledActions);
        // The picks belong to the model and would otherwise carry over to the next width.
        model->selection().clearPicked();
    }
}

// MARK: Dragging cards and the band

class GalleryDragTest : public GalleryViewTest {
protected:
    // Sends a move with the left button held. A move event names no button of its own and lists
    // the held ones separately, so a drag test has to call press() first.
    void move(QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* page = view->scrollArea()->viewport();
        const QPointF local = page->mapFrom(view.get(), at);
        QMouseEvent event(
            QEvent::MouseMove, local, page->mapToGlobal(local), Qt::NoButton, Qt::LeftButton, modifiers);
        QCoreApplication::sendEvent(page, &event);
    }
    // Unlike click(), press, move and release are separate here, so a test can look at the gallery
    // halfway through a drag. All three take points in gallery coordinates.
    void press(QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* page = view->scrollArea()->viewport();
        mouse(page, QEvent::MouseButtonPress, page->mapFrom(view.get(), at), modifiers);
    }
    void release(QPointF at)
    {
        QWidget* page = view->scrollArea()->viewport();
        mouse(page, QEvent::MouseButtonRelease, page->mapFrom(view.get(), at), Qt::NoModifier);
    }
    // The ids in the order shown, with the sections joined end to end. Recently Deleted is not one
    // of these sections, so T is missing from the expected lists.
    QStringList listed() const
    {
        QStringList ids;
        for (const NoteSection& section : model->list().sections())
            for (const NoteMeta& note : section.notes)
                ids << note.id;
        return ids;
    }
};

TEST_F(GalleryDragTest, ACardDraggedToAnotherSlotCommitsTheHandOrder)
{
    GalleryView& g = gallery(QSize(900, 700)); // 4 columns: P | A B C
    const QPointF start = g.cardFrame(u"A"_s)->center();
    press(start);
    // A drag starts 6 points from the press; 5.9 still counts as an unsteady click.
    move(start + QPointF(5.9, 0));
    EXPECT_FALSE(g.drag());
    move(start + QPointF(6, 0));
    ASSERT_TRUE(g.drag());
    EXPECT_TRUE(model->list().handSortDraft());
    EXPECT_EQ(listed(), QStringList({u"P"_s, u"A"_s, u"B"_s, u"C"_s}));
    // A pointer over the pinned block keeps an unpinned card after it.
    move(g.cardFrame(u"P"_s)->center());
    // The pinned block takes index 0, so A, aimed at slot 0, is held at index 1, where it already
    // was.
    EXPECT_EQ(g.drag()->order, QStringList({u"P"_s, u"A"_s, u"B"_s, u"C"_s}));
    // Over the last slot, then released: it settles, then commits.
    const QPointF target = g.cardFrame(u"C"_s)->center();
    move(target);
    EXPECT_EQ(g.drag()->order, QStringList({u"P"_s, u"B"_s, u"C"_s, u"A"_s}));
    release(target);
    EXPECT_TRUE(g.drag()->settling);
    move(start); // moves while settling change nothing
    EXPECT_EQ(g.drag()->order.last(), u"A"_s);
    // Release keeps the drag alive while the card settles into its slot. The new order is
    // committed after this delay, so an earlier check would still find the drag and its draft.
    scheduler.advance(GalleryView::settleDelay + 0.01);
    settle();
    EXPECT_FALSE(g.drag());
    EXPECT_FALSE(model->list().handSortDraft());
    EXPECT_EQ(listed(), QStringList({u"P"_s, u"B"_s, u"C"_s, u"A"_s}));
    EXPECT_EQ(model->openID(), std::nullopt); // a drag is no click
}

TEST_F(GalleryDragTest, ACardDroppedOnAFolderChipMovesThere)
{
    GalleryView& g = gallery();
    const QPointF start = g.cardFrame(u"C"_s)->center();
    press(start);
    // Twenty points are enough to lift the card. The chip's frame is then read while the drag is
    // on, and the next move reaches it.
    move(start + QPointF(0, -20));
    const QPointF chip = g.chipFrames().value(u"f2"_s).center();
    move(chip);
    ASSERT_TRUE(g.drag());
    EXPECT_EQ(g.drag()->overChip, u"f2"_s);
    EXPECT_TRUE(view->header()->chips()->folderChip(u"f2"_s)->chip()->isHighlighted());
    release(chip);
    // The drop is marked at once, but the note changes folder when moveDelay has passed.
    EXPECT_TRUE(g.drag()->dropped);
    scheduler.advance(GalleryView::moveDelay + 0.01);
    settle();
    EXPECT_FALSE(g.drag());
    EXPECT_EQ(app->index().notes().value(u"C"_s).folder, u"f2"_s);
    // No draft order stays behind: dropping on a chip changes the note's folder, not its place by
    // hand.
    EXPECT_FALSE(model->list().handSortDraft());
}

TEST_F(GalleryDragTest, EscapeCancelsADragAndNothingOfItIsCommittedLater)
{
    GalleryView& g = gallery();
    QWidget* grid = g.scrollArea();
    auto escape = [&] {
        QKeyEvent event(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(grid, &event);
    };
    // Cancelled while carried.
    QPointF start = g.cardFrame(u"A"_s)->center();
    press(start);
    move(g.cardFrame(u"C"_s)->center());
    ASSERT_TRUE(g.drag());
    escape();
    EXPECT_FALSE(g.drag());
    EXPECT_FALSE(model->list().handSortDraft());
    // The button is still down after Escape. Letting go ends that press, so the next one starts
    // afresh.
    release(g.cardFrame(u"C"_s)->center());
    // Cancelled after release: neither the settle nor the chip move follows.
    for (const bool overChip : {false, true}) {
        start = g.cardFrame(u"A"_s)->center();
        press(start);
        move(start + QPointF(0, 30));
        const QPointF to = overChip ? g.chipFrames().value(u"f1"_s).center() : g.cardFrame(u"C"_s)->center();
        move(to);
        release(to);
        ASSERT_TRUE(g.drag());
        escape();
        // Gives a settle or a move that is still waiting the time to run, so that it would show in
        // the checks below.
        scheduler.advance(1);
        settle();
        EXPECT_FALSE(g.drag());
        EXPECT_EQ(listed(), QStringList({u"P"_s, u"A"_s, u"B"_s, u"C"_s})) << overChip;
        EXPECT_EQ(app->index().notes().value(u"A"_s).folder, std::nullopt) << overChip;
        EXPECT_FALSE(app->index().notes().value(u"A"_s).order.has_value()) << overChip;
    }
}

TEST_F(GalleryDragTest, CardsThatMayNotBeLiftedNeitherDragNorClick)
{
    GalleryView& g = gallery();
    const QPointF start = g.cardFrame(u"T"_s)->center();
    press(start);
    move(start + QPointF(40, 0));
    EXPECT_FALSE(g.drag());
    release(start + QPointF(40, 0));
    EXPECT_EQ(model->openID(), std::nullopt);
    // The press began on a card, so it starts no band either; one that may not be lifted simply
    // ignores the movement.
    EXPECT_FALSE(g.band());
}

TEST_F(GalleryDragTest, RubberBandPicksWhatItCrossesInOneState)
{
    GalleryView& g = gallery(QSize(900, 900));
    // From the empty space right of C, up and left across B and C.
    const QRectF c = *g.cardFrame(u"C"_s);
    const QPointF start(c.right() + 30, c.bottom() - 10);
    press(start);
    move(start + QPointF(-4, 0));
    EXPECT_FALSE(g.band()); // under 5 points draws nothing
    // The fourth column beside C is empty, so the press fell on bare page. Ending at B's centre
    // makes the band reach from there to 30 points right of C, over B and C but short of A.
    move(QPointF(g.cardFrame(u"B"_s)->center().x(), c.center().y()));
    ASSERT_TRUE(g.band());
    EXPECT_TRUE(model->selection().pickMode());
    EXPECT_EQ(model->selection().picked(), QSet<QString>({u"B"_s, u"C"_s}));
    // Shrinking the band drops what it no longer covers.
    move(QPointF(c.center().x(), c.center().y()));
    // The picks are worked out anew from the band's present extent and not gathered along the way,
    // so B is dropped once the band ends at C's centre.
    EXPECT_EQ(model->selection().picked(), QSet<QString>({u"C"_s}));
    // Down over Recently Deleted: not mixed with the others.
    move(g.cardFrame(u"T"_s)->center() - QPointF(60, 0));
    EXPECT_FALSE(model->selection().picked().contains(u"T"_s));
    release(start);
    EXPECT_FALSE(g.band());
    // Letting go removes the band and keeps what it had picked.
    EXPECT_FALSE(model->selection().picked().isEmpty());

    // A band that picks nothing leaves picking.
    model->selection().clearPicked();
    press(start);
    // Far enough to draw a band, yet still over bare page right of C, so it crosses no card.
    move(start + QPointF(10, 10));
    release(start + QPointF(10, 10));
    EXPECT_FALSE(model->selection().pickMode());
}

TEST_F(GalleryDragTest, ABandAddingToPicksTakesItsStateFromTheFirstPickInListOrder)
{
    GalleryView& g = gallery(QSize(900, 900));
    // Earlier picks: a note of the list and one in Recently Deleted; the list's
    // first decides, whatever order the set keeps them in.
    model->selection().pick(u"T"_s, NoteSelection::PickMode::toggle);
    // Picked after T, so the order of picking would put T first. In list order P comes first, and
    // P is an ordinary note.
    model->selection().pick(u"P"_s, NoteSelection::PickMode::toggle);
    const QRectF c = *g.cardFrame(u"C"_s);
    const QPointF start(c.right() + 30, c.top() + 10);
    press(start, Qt::ShiftModifier);
    // Shift adds the band to the earlier picks. It runs from beside C down to T's row but stays
    // near C's column, while T lies in the first one, so the band does not cross T.
    move(QPointF(c.center().x(), g.cardFrame(u"T"_s)->center().y()), Qt::ShiftModifier);
    ASSERT_TRUE(g.band());
    // C could join because the band took the state of P; taking it from T would have limited the
    // band to Recently Deleted.
    EXPECT_TRUE(model->selection().picked().contains(u"C"_s));
    EXPECT_TRUE(model->selection().picked().contains(u"T"_s)); // an earlier pick stays
    release(start);
}

} // namespace
