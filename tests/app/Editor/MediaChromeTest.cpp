/*
 * Exercises resizing a selected picture, from the bare width arithmetic to a whole drag made with
 * mouse events in an editor view. A press on a handle starts the drag, a move is applied when the
 * next frame comes, and a release starts a settle after which the width is written to the text.
 * Until then the stored width stays as it was, and the layout carries the live width and the name
 * of the hidden picture. Time moves when a test advances the scheduler, so the order of events and
 * advances decides what each check sees.
 */
#include "EditorViewFixture.h"

#include "app/Editor/AttachmentToolbar.h"
#include "app/Editor/EditorTextView.h"
#include "app/Editor/MediaChrome.h"
#include "app/Editor/ObjectCell.h"
#include "app/Kit/Motion.h"
#include "core/Palette.h"

#include <QApplication>
#include <QMouseEvent>

using namespace Qt::StringLiterals;

namespace velto {
namespace {

TEST(MediaResizeTest, RawWidthFromThePointer)
{
    // The rectangle runs from 100 to 300. Centred media grows on both sides, so its width is twice
    // the pointer's distance from 200: a pointer at 150 gives 100. Aligned media is measured from
    // its fixed edge: 180 - 100 = 80 from the left, 300 - 220 = 80 from the right. Right-to-left
    // text swaps which edge start and end stand for.
    const QRectF start(100, 0, 200, 100); // centre 200
    const struct {
        const char* what;
        double pointerX;
        std::optional<MediaAlign> align;
        bool rtl;
        double width;
    } cases[] = {
        {"centred grows on both sides", 300, std::nullopt, false, 200},
        {"centred, left of the centre", 150, std::nullopt, false, 100},
        {"start in left-to-right: from the left edge", 180, MediaAlign::start, false, 80},
        {"end in left-to-right: from the right edge", 220, MediaAlign::end, false, 80},
        {"start in right-to-left: from the right edge", 220, MediaAlign::start, true, 80},
        {"end in right-to-left: from the left edge", 180, MediaAlign::end, true, 80},
        {"past the anchored edge is nothing", 50, MediaAlign::start, false, 0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(MediaResize::rawWidth(c.pointerX, start, c.align, c.rtl), c.width) << c.what;
}

TEST(MediaResizeTest, RubberBandMagnetsAndSettle)
{
    // Outside 0.2 to 1 the excess is damped to 0.05 × tanh(excess / 0.1), so the shown width stays
    // between 0.15 and 1.05. Within 0.02 of a stop, the distance d shrinks to d × (d / 0.02)²:
    // 0.485 is 0.015 short of 0.5, which becomes 0.0084375 and shows as 0.4915625.
    const struct {
        double raw;
        double shown; // after the band and the magnet
        double committed;
    } cases[] = {
        {0.47, 0.47, 0.47},
        {0.485, 0.4915625, 0.5},
        {0.4805, 0.48146, 0.481},
        {0.2, 0.2, 0.2},
        {0.1, 0.2 - 0.05 * std::tanh(1.0), 0.2},
        {-5, 0.15, 0.2},
        {1.01, 1 + 0.05 * std::tanh(0.1), 1.0},
        {3, 1.05, 1.0},
        {0.7385, 0.75 - 0.0115 * (0.0115 / 0.02) * (0.0115 / 0.02), 0.75},
        {0.72, 0.72, 0.72},
    };
    for (const auto& c : cases) {
        // The order matters: settle gets the width as shown, not the raw one. From 0.485 the stop
        // at 0.5 would be too far for settle, but the magnet has already brought the width near
        // enough.
        const double shown = MediaResize::magnet(MediaResize::rubberBand(c.raw), std::nullopt).fraction;
        EXPECT_NEAR(shown, c.shown, 1e-5) << c.raw;
        EXPECT_DOUBLE_EQ(MediaResize::settle(shown), c.committed) << c.raw;
    }
    // These two values bracket settle's reach: 0.012 from the stop keeps the width, 0.0115 takes
    // the stop.
    EXPECT_DOUBLE_EQ(MediaResize::settle(0.738), 0.738);
    EXPECT_DOUBLE_EQ(MediaResize::settle(0.7385), 0.75);
}

TEST(MediaResizeTest, AStopIsFeltOnceOnReachingIt)
{
    // The second value is the stop already felt, and the returned snap is what a caller passes as
    // that value next time. A tick needs a stop that is reached and differs from the remembered
    // one. Remembering 0.5 at 0.51 keeps a pointer trembling around the stop from ticking again,
    // while 0.6 is far enough to forget it.
    const struct {
        double fraction;
        std::optional<double> last;
        std::optional<double> snap;
        bool tick;
    } cases[] = {
        {0.498, std::nullopt, 0.5, true},
        {0.499, 0.5, 0.5, false},
        {0.51, 0.5, 0.5, false}, // near the stop but not on it: remembered
        {0.51, std::nullopt, std::nullopt, false},
        {0.6, 0.5, std::nullopt, false},
        {0.252, 0.5, 0.25, true},
        {1.04, 1.0, std::nullopt, false},
    };
    for (const auto& c : cases) {
        const MediaResize::Magnet m = MediaResize::magnet(c.fraction, c.last);
        EXPECT_EQ(m.snap, c.snap) << c.fraction;
        EXPECT_EQ(m.tick, c.tick) << c.fraction;
    }
}

TEST(MediaResizeTest, FallbackSizesAndPill)
{
    const Media video(u"v.mov"_s, MediaType::video);
    const Media tall(u"t.png"_s, MediaType::image, std::nullopt, std::nullopt, 0.5);
    // Without a known ratio, video is taken as 16:9 and images as 4:3: 400 × 0.75 = 300 wide gives
    // 168.75, rounded to 169. The tall image would be 800 high, so it is held to 520 and narrowed
    // to 260 to keep its ratio. The card, the divider and the empty media block fill the column.
    const struct {
        const char* what;
        BlockAttrs block;
        double fraction;
        double scale;
        QSizeF size;
    } cases[] = {
        {"video without a ratio", BlockAttrs(BlockKind::media, 0, false, video), 0.75, 1, {300, 169}},
        {"image without a ratio", BlockAttrs(BlockKind::media, 0, false, Media(u"a.png"_s, MediaType::image)),
            0.5, 1, {200, 150}},
        {"tall image held to 520", BlockAttrs(BlockKind::media, 0, false, tall), 1, 1, {260, 520}},
        {"never narrower than 60", BlockAttrs(BlockKind::media, 0, false, video), 0.01, 1, {60, 34}},
        {"file card", BlockAttrs(BlockKind::media, 0, false, Media(u"a.pdf"_s, MediaType::file)), 1, 2,
            {400, 128}},
        {"divider", BlockAttrs(BlockKind::rule, 0, false), 1, 1, {400, 30}},
        {"media block without media", BlockAttrs(BlockKind::media, 0, false), 1, 1, {400, 20}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MediaResize::fallbackSize(c.block, 400, c.fraction, c.scale), c.size) << c.what;

    EXPECT_DOUBLE_EQ(MediaResize::pillWidth(3), 52);
    EXPECT_DOUBLE_EQ(MediaResize::pillWidth(4), 58);
    // The handle's area is 24 × 56 and centred on the point given: 10 - 12 = -2 and 100 - 28 = 72.
    EXPECT_EQ(MediaResize::handleArea({10, 100}), QRectF(-2, 72, 24, 56));
}

class MediaChromeTest : public ObjectViewFixture {
protected:
    // A picture, start-aligned at 60 %, under one line of text, selected.
    void loadPicture(std::optional<MediaAlign> align = MediaAlign::start)
    {
        Media picture(u"p.png"_s, MediaType::image, 0.6, align, 1.0);
        // The text becomes "a", a newline, the object's character, a newline and an empty
        // paragraph. The object therefore stands at 2 and its paragraph is {2, 2}, the range used
        // throughout these tests.
        test::load(view->engine().textStorage(),
            {test::para(BlockKind::body, u"a"_s), Paragraph::attachment(picture),
                test::para(BlockKind::body, u""_s)});
        // Leaves the undo stack empty, so that an undo in a test can take back nothing but what
        // the test did.
        view->engine().undoManager().removeAll();
        // Selecting just the object's character is what brings up the chrome that the mouse
        // helpers send to.
        view->engine().setSelectedRange({2, 1});
    }
    // Sends the event straight to the chrome, so the chrome must be up. Points are given in the
    // viewport's coordinates and shifted by the chrome's position.
    void mouse(QEvent::Type type, QPointF viewportPoint)
    {
        MediaChromeView* chrome = view->objects().chrome();
        const QPointF local = viewportPoint - QPointF(chrome->pos());
        // Qt's set of held buttons no longer contains the button whose release is being reported.
        QMouseEvent event(type, local, chrome->mapToGlobal(local), Qt::LeftButton,
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(chrome, &event);
    }
    // Grabs the right handle and takes it to `x` in the viewport, frame by frame.
    void drag(double x)
    {
        // Read before the press, since the picture's rectangle changes once the drag reflows the
        // text.
        const QRectF media = *view->objectRect({2, 2});
        mouse(QEvent::MouseButtonPress, {media.right(), media.center().y()});
        ASSERT_TRUE(view->objects().chrome()->isDragging());
        mouse(QEvent::MouseMove, {x, media.center().y()});
        // Moves are applied on the frame timer, so without this step the live width would still be
        // the old one.
        scheduler.advance(MediaChromeView::frameInterval);
    }
    // Reads the width stored in the text, not the live one. The position must lie in a media
    // paragraph, and an empty result stands for full width.
    std::optional<double> width(qsizetype at)
    {
        return view->engine().block(view->engine().paragraphRange(at)).media->width;
    }
};

TEST_F(MediaChromeTest, SelectedPictureGetsTheChromeAroundIt)
{
    loadPicture();
    MediaChromeView* chrome = view->objects().chrome();
    ASSERT_TRUE(chrome);
    const QRectF media = *view->objectRect({2, 2});
    // The chrome reaches 16 beyond the media at the sides, enough for the 12 by which a handle's
    // area crosses the edge, and 38 above and below. The aligned rectangle rounds outwards, so the
    // whole-pixel widget covers all of it.
    EXPECT_EQ(QRectF(chrome->geometry()), media.adjusted(-16, -38, 16, 38).toAlignedRect());
    EXPECT_EQ(chrome->mediaRect().size(), media.size());
    EXPECT_TRUE(chrome->isShown());

    // A click beside the media but off both handles goes to the text.
    const QPointF beside(media.left() + 30, media.top() - 20);
    // This point is within the chrome's upper margin, so the chrome itself receives the press and
    // has to pass it on. The text then places a caret, which is why the selection ends up empty.
    mouse(QEvent::MouseButtonPress, beside);
    EXPECT_FALSE(chrome->isDragging());
    EXPECT_EQ(view->engine().selectedRange().length, 0);

    // The click took the selection away from the picture, so it is selected again before the next
    // checks.
    view->engine().setSelectedRange({2, 1});
    ASSERT_TRUE(view->objects().chrome());

    // The selection stays on the picture here. Losing editability alone removes the chrome, and
    // regaining it brings the chrome back without a new selection.
    view->setEditable(false);
    EXPECT_FALSE(view->objects().chrome());
    view->setEditable(true);
    ASSERT_TRUE(view->objects().chrome());
    view->engine().setSelectedRange({0, 0});
    EXPECT_FALSE(view->objects().chrome());
}

TEST_F(MediaChromeTest, DragReflowsLiveAndCommitsAfterTheSettle)
{
    loadPicture();
    const QRectF start = *view->objectRect({2, 2});
    const double column = view->layoutManager().containerWidth();
    // The picture is start-aligned, so the distance from its left edge over the column width is
    // the raw fraction. The magnet turns 0.485 into about 0.4916.
    drag(start.left() + 0.485 * column);
    MediaChromeView* chrome = view->objects().chrome();
    EXPECT_NEAR(chrome->fraction(), 0.4916, 1e-4);
    EXPECT_EQ(chrome->label(), u"49%"_s);
    // The text lays the media out at the live width while the drag runs.
    EXPECT_NEAR(view->objectRect({2, 2})->width(), std::round(0.4916 * column), 1);
    // The drag has not touched the text yet, so other readers of the note still see the old width.
    EXPECT_EQ(width(2), 0.6);

    mouse(QEvent::MouseButtonRelease, {start.left() + 0.485 * column, start.center().y()});
    // Stops just short of the delay to show that nothing is stored early. The 0.02 advanced
    // further down then passes it.
    scheduler.advance(MediaChromeView::settleDelay - 0.01);
    EXPECT_EQ(width(2), 0.6);
    // Hovering elsewhere or moving the selection does not take the chrome away mid-settle.
    view->engine().setSelectedRange({0, 0});
    EXPECT_EQ(view->objects().chrome(), chrome);
    scheduler.advance(0.02);
    // The shown 0.4916 is near enough to the stop for the settled width to be 0.5.
    EXPECT_EQ(width(2), 0.5);
    EXPECT_FALSE(chrome->isDragging());
    // Both drag states must be gone after the commit, or the layout would go on using the live
    // width and keep the picture hidden.
    EXPECT_FALSE(view->layoutManager().liveWidth(u"p.png"_s));
    EXPECT_FALSE(view->layoutManager().hiddenMedia());
    // The whole resize is a single undo step, however many frames the drag took.
    view->engine().undo();
    EXPECT_EQ(width(2), 0.6);
}

TEST_F(MediaChromeTest, AResizeLeavesAnotherViewsPictureOfTheSameNameAlone)
{
    // Another note in another view, whose picture has the same file name.
    const auto other = EditorTextView::make(scheduler, spelling);
    test::ownText(other->engine(), scheduler)->setAttachments(std::nullopt, cells.factory());
    other->resize(700, 600);
    other->show();
    test::load(other->engine().textStorage(),
        {test::para(BlockKind::body, u"a"_s),
            Paragraph::attachment(Media(u"p.png"_s, MediaType::image, 0.6, MediaAlign::start, 1.0)),
            test::para(BlockKind::body, u""_s)});
    loadPicture();
    // Laid out afresh, the whole text, so nothing above the picture counts by estimate.
    const auto otherLaidOut = [&] {
        other->layoutManager().invalidateAll();
        other->layoutManager().ensureLayout(TextRange {0, other->engine().textStorage().length()});
        return *other->objectRect({2, 2});
    };
    // Measured before the drag, as the baseline for the checks during and after it.
    const QRectF otherRect = otherLaidOut();
    const QImage otherShown = other->viewport()->grab().toImage();

    const QRectF start = *view->objectRect({2, 2});
    const double column = view->layoutManager().containerWidth();
    drag(start.left() + 0.3 * column);
    EXPECT_NEAR(view->objectRect({2, 2})->width(), std::round(0.3 * column), 1);
    // The hidden picture is known by its file name, which the other view's picture shares. The
    // state therefore has to belong to one view's layout.
    EXPECT_EQ(view->layoutManager().hiddenMedia(), u"p.png"_s);
    // Laid out and drawn afresh mid-drag, the other keeps its stored width and shows its picture.
    EXPECT_EQ(otherLaidOut(), otherRect);
    EXPECT_EQ(other->viewport()->grab().toImage(), otherShown);

    mouse(QEvent::MouseButtonRelease, {start.left() + 0.3 * column, start.center().y()});
    scheduler.advance(MediaChromeView::settleDelay);
    // No stop is near 0.3, so the width is stored as dragged.
    EXPECT_EQ(width(2), 0.3);
    EXPECT_EQ(otherLaidOut(), otherRect);
}

TEST_F(MediaChromeTest, TheAttachmentBarLeavesAtOnceForTheDragAndComesBackAfter)
{
    // Lines enough above the picture for its bar to stand over it, where the pill comes.
    QList<Paragraph> paragraphs;
    for (const QString& line : {u"a"_s, u"b"_s, u"c"_s, u"d"_s})
        paragraphs.append(test::para(BlockKind::body, line));
    paragraphs.append(
        Paragraph::attachment(Media(u"p.png"_s, MediaType::image, 0.6, MediaAlign::start, 1.0)));
    paragraphs.append(test::para(BlockKind::body, u""_s));
    test::load(view->engine().textStorage(), paragraphs);
    // Four lines of one letter and a newline take up eight characters, which puts the object at 8.
    const TextRange object {8, 2};
    view->engine().setSelectedRange({object.location, 1});
    scheduler.advance(1);
    AttachmentBarHost* bar = view->objects().attachmentBar();
    ASSERT_TRUE(bar && bar->isVisible());
    // The panel's rectangle is relative to the bar, so it is moved into the viewport's coordinates
    // to be compared with the pill's.
    const QRect panel = bar->panelRect().translated(bar->pos());

    MediaChromeView* chrome = view->objects().chrome();
    const QRectF media = *view->objectRect(object);
    mouse(QEvent::MouseButtonPress, {media.right(), media.center().y()});
    ASSERT_TRUE(chrome->isDragging());
    // Checked before any time passes: the bar has to go with the press itself, not fade out under
    // the pill.
    EXPECT_TRUE(bar->isHidden());
    mouse(QEvent::MouseMove, {media.right() - 40, media.center().y()});
    scheduler.advance(3 * MediaChromeView::frameInterval);
    // Nothing mid-drag brings it back: a layout pass, a scroll, a selection update.
    view->objects().updateAttachmentBar();
    EXPECT_TRUE(bar->isHidden());

    // The pill is drawn whole where the bar stood.
    const QRectF pill = chrome->pillRect().translated(chrome->pos());
    // Without an overlap, the colour check below would say nothing about the bar covering the
    // pill.
    ASSERT_TRUE(pill.intersects(panel));
    const QImage shown = view->viewport()->grab().toImage();
    const QColor pillFill = hexColor(PaletteNames::light(Theme::palette()).ink);
    // The sample is taken a little inside the pill's top left corner. Colour names leave out alpha
    // and print readably on failure.
    EXPECT_EQ(shown.pixelColor((pill.topLeft() + QPointF(8, 4)).toPoint()).name().toStdString(),
        pillFill.name().toStdString());

    mouse(QEvent::MouseButtonRelease, {media.right() - 40, media.center().y()});
    // Long enough for both the settle and the bar's return.
    scheduler.advance(1);
    EXPECT_FALSE(chrome->isDragging());
    EXPECT_TRUE(bar->isVisible());
}

TEST_F(MediaChromeTest, DragPastTheColumnShowsAtMost105AndCommitsFull)
{
    loadPicture();
    // So far out the damping has reached its limit, 1 + 0.05, which the label shows as 105%.
    // Settling then brings the width back to 1.
    drag(5000);
    EXPECT_EQ(view->objects().chrome()->label(), u"105%"_s);
    mouse(QEvent::MouseButtonRelease, {5000, 100});
    scheduler.advance(MediaChromeView::settleDelay);
    // Full width is stored as no width.
    EXPECT_EQ(width(2), std::nullopt);
}

TEST_F(MediaChromeTest, ReleasedWidthFollowsTheObjectThroughOthersEdits)
{
    // Both edits arrive as remote changes after the release. Inserting "new" and a newline moves
    // the object from 2 to 6, while removing {2, 2} takes the object away with its newline.
    const struct {
        const char* what;
        std::function<void(const NoteTextStorage&)> edit;
        QString text;
        std::optional<qsizetype> object;
    } cases[] = {
        {"a paragraph typed above moves it",
            [](const NoteTextStorage& s) {
                test::edit(s, {0, 0}, AttributedString(u"new\n"_s, s.attributes(0)),
                    TextStorage::Change::Kind::remote);
            },
            u"new\na\n"_s + QChar(Codec::objectUnit) + u"\n\n"_s, 6},
        {"deleted: nothing is applied",
            [](const NoteTextStorage& s) {
                test::edit(s, {2, 2}, AttributedString(), TextStorage::Change::Kind::remote);
            },
            u"a\n\n"_s, std::nullopt},
    };
    for (const auto& c : cases) {
        loadPicture();
        const QRectF start = *view->objectRect({2, 2});
        const double column = view->layoutManager().containerWidth();
        drag(start.left() + 0.3 * column);
        mouse(QEvent::MouseButtonRelease, {start.left() + 0.3 * column, start.center().y()});
        scheduler.advance(0.05);
        const NoteTextStorage& storage = view->engine().textStorage();
        c.edit(storage);
        // A full delay counted from the edit, so the commit has had its chance by the checks
        // below, even where nothing should be applied.
        scheduler.advance(MediaChromeView::settleDelay);
        EXPECT_EQ(storage.string(), c.text) << c.what;
        if (c.object) {
            EXPECT_EQ(width(*c.object), 0.3) << c.what;
        }
        // After the insertion, the old position 2 falls inside the first paragraph. A commit aimed
        // at the old place would turn up there.
        EXPECT_FALSE(view->engine().block(view->engine().paragraphRange(0)).media) << c.what;
        EXPECT_FALSE(view->layoutManager().hiddenMedia()) << c.what;
        // Lets remaining timers run out before the next case loads its text into the same view.
        scheduler.advance(1);
    }
}

TEST_F(MediaChromeTest, ReduceMotionCommitsAtOnce)
{
    motion->reduce = true;
    loadPicture(std::nullopt);
    const QRectF start = *view->objectRect({2, 2});
    const double column = view->layoutManager().containerWidth();
    // Centred: 100 from the centre of a column of `column` is 200 / column.
    drag(start.center().x() + column / 4);
    // The pointer is a quarter of the column from the centre, so the width is half the column.
    // That is exactly on a stop, where the magnet changes nothing.
    EXPECT_DOUBLE_EQ(view->objects().chrome()->fraction(), 0.5);
    mouse(QEvent::MouseButtonRelease, {start.center().x() + column / 4, start.center().y()});
    // Runs what is already due without moving time on, so a commit that still waited for the
    // settle delay would fail here.
    scheduler.runPending();
    EXPECT_EQ(width(2), 0.5);
}

} // namespace
} // namespace velto
