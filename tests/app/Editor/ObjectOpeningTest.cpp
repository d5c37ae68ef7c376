/*
 * Checks what happens when an object in a note is opened or played: a picture is handed to the
 * image viewer, a file gets a preview card and a video plays in place over its object. The fixture
 * builds a real editor view over a temporary directory, collects requests to the image viewer and
 * loads one line of text before the objects, which puts the first object at index 2. Preview
 * animations run on a manual scheduler through a motion clock, so they can be stopped halfway.
 * Actual video playback needs Qt's event loop instead, and that test is skipped when no sample
 * video was built.
 */
#include "EditorTestSupport.h"

#include "support/EventWait.h"
#include "support/TempDir.h"

#include "app/Editor/EditorTextView.h"
#include "app/Editor/FilePreview.h"
#include "app/Editor/InlineVideo.h"
#include "app/Editor/ObjectCell.h"
#include "app/Kit/IconButton.h"
#include "app/Kit/Lightbox.h"
#include "app/Kit/Motion.h"
#include "support/MotionClock.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace velto {
namespace {

class ObjectOpeningTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { BundledFonts::registerFonts(); }

    void SetUp() override
    {
        Theme::setScale(1.0);
        Theme::setDefaultRTL(false);
        view = EditorTextView::make(scheduler, spelling);
        test::ownText(view->engine(), scheduler)->setAttachments(std::nullopt, cells.factory());
        view->resize(700, 700);
        view->show();
        // Names in the note are resolved against the temporary directory, so whether an object can
        // be opened depends on the files a test writes there.
        view->attachments().setFiles(std::make_shared<AttachmentFiles>(dir.path()));
        // Stands in for the image viewer: the tests look at the requested addresses and no viewer
        // appears.
        QObject::connect(&view->objects(), &ObjectChrome::openImageRequested,
            [this](const QUrl& url) { opened.append(url); });
        // The content is no valid picture. Opening goes by the media's type and the file's
        // presence, so that is enough.
        dir.write(u"p.png"_s, "not really a picture");
        dir.write(u"doc.pdf"_s, "%PDF-1.4\n");
    }
    // The view has to go while "opened" still exists: that list is declared after the view, so it
    // would otherwise be destroyed first, with the connection above still referring to it.
    void TearDown() override { view.reset(); }
    // A line of text, then the given objects, then an empty line.
    void load(const QList<Media>& media)
    {
        // "a" and its line break take 0 and 1. An object takes two positions, its character and a
        // line break, so the first is at {2, 2} and the second at {4, 2}.
        QList<Paragraph> paragraphs {test::para(BlockKind::body, u"a"_s)};
        for (const Media& m : media)
            paragraphs.append(Paragraph::attachment(m));
        paragraphs.append(test::para(BlockKind::body, u""_s));
        test::load(view->engine().textStorage(), paragraphs);
    }

    void key(Qt::Key k, const QString& typed = QString())
    {
        // Sent straight to the view, so it arrives whatever widget has the focus. There is no
        // matching release.
        QKeyEvent event(QEvent::KeyPress, k, Qt::NoModifier, typed);
        QApplication::sendEvent(view.get(), &event);
    }

    test::TempDir dir;
    test::ObjectCells cells;
    ManualScheduler scheduler;
    SpellChecker spelling;
    std::optional<test::MotionClock> motion;
    std::unique_ptr<EditorTextView> view;
    QList<QUrl> opened;
};

TEST_F(ObjectOpeningTest, OpeningGoesToTheViewerThePreviewOrNowhere)
{
    const struct {
        const char* what;
        Media media;
        bool image;
        bool preview;
    } cases[] = {
        {"a picture goes to the image viewer", Media(u"p.png"_s, MediaType::image), true, false},
        {"a file gets the preview", Media(u"doc.pdf"_s, MediaType::file), false, true},
        {"a missing picture does nothing", Media(u"gone.png"_s, MediaType::image), false, false},
        {"a missing file does nothing", Media(u"gone.pdf"_s, MediaType::file), false, false},
    };
    for (const auto& c : cases) {
        opened.clear();
        load({c.media});
        // The range covers the object and the line break after it.
        view->objects().open({2, 2});
        EXPECT_EQ(
            opened, c.image ? QList<QUrl> {QUrl::fromLocalFile(dir.file(c.media.file))} : QList<QUrl> {})
            << c.what;
        EXPECT_EQ(view->objects().preview() != nullptr, c.preview) << c.what;
        // previewFile closes a preview that is showing. One left open would turn the next case's
        // open into a close.
        if (view->objects().preview())
            view->objects().previewFile(dir.file(c.media.file));
    }
    // A divider has no file to open.
    test::load(view->engine().textStorage(),
        {test::para(BlockKind::body, u"a"_s), Paragraph::rule(), test::para(BlockKind::body, u""_s)});
    view->objects().open({2, 2});
    EXPECT_FALSE(view->objects().preview());
}

TEST_F(ObjectOpeningTest, ADoubleClickOpensAPictureAVideoOrAFile)
{
    dir.write(u"v.mp4"_s, "not really a video");
    // The flag separates the two ways to open: a picture must reach the viewer and show no
    // preview, a video or a file the reverse.
    const struct {
        const char* what;
        Media media;
        bool image;
    } cases[] = {
        {"a picture goes to the image viewer", Media(u"p.png"_s, MediaType::image), true},
        {"a video gets the preview", Media(u"v.mp4"_s, MediaType::video, std::nullopt, std::nullopt, 0.5625),
            false},
        {"a file gets the preview", Media(u"doc.pdf"_s, MediaType::file), false},
    };
    // Cases lie 10 seconds apart on the event clock, so the last click of one cannot count towards
    // a multiple click in the next.
    quint64 time = 1000;
    for (const auto& c : cases) {
        opened.clear();
        load({c.media});
        const std::optional<QRectF> box = view->objectRect({2, 2});
        ASSERT_TRUE(box) << c.what;
        // Off the middle, where a single click on a video plays it.
        const QPointF at = box->center() + QPointF(0, box->height() / 2 - 4);
        // As a widget gets them: the second press comes as the double click.
        const struct {
            // "held" is the button state that goes with the event: the left button while it is
            // down, none on release. "after" is in milliseconds from the case's start, with the
            // second press 120 after the first.
            QEvent::Type type;
            Qt::MouseButtons held;
            quint64 after;
        } events[]
            = {{QEvent::MouseButtonPress, Qt::LeftButton, 0}, {QEvent::MouseButtonRelease, Qt::NoButton, 50},
                {QEvent::MouseButtonDblClick, Qt::LeftButton, 120},
                {QEvent::MouseButtonRelease, Qt::NoButton, 170}};
        for (const auto& e : events) {
            QMouseEvent event(
                e.type, at, view->viewport()->mapToGlobal(at), Qt::LeftButton, e.held, Qt::NoModifier);
            event.setTimestamp(time + e.after);
            QApplication::sendEvent(view->viewport(), &event);
        }
        // The double click leaves the object selected without its line break.
        EXPECT_EQ(view->engine().selectedRange(), (TextRange {2, 1})) << c.what;
        EXPECT_EQ(
            opened, c.image ? QList<QUrl> {QUrl::fromLocalFile(dir.file(c.media.file))} : QList<QUrl> {})
            << c.what;
        EXPECT_EQ(view->objects().preview() != nullptr, !c.image) << c.what;
        // The first of the two clicks must not have started the video in place.
        EXPECT_FALSE(view->objects().video()) << c.what;
        if (view->objects().preview())
            view->objects().previewFile(dir.file(c.media.file));
        time += 10'000;
    }
}

TEST_F(ObjectOpeningTest, PreviewTogglesAndDescribesTheFile)
{
    load({Media(u"doc.pdf"_s, MediaType::file)});
    view->objects().open({2, 2});
    FilePreview* preview = view->objects().preview();
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->name(), u"doc.pdf"_s);
    EXPECT_EQ(preview->kind(), u"PDF document"_s);
    // SetUp wrote nine bytes, so a file well below a kilobyte still reads as 1 KB and not as 0.
    EXPECT_EQ(preview->size(), u"1 KB"_s);
    // A second open closes the preview rather than switching files.
    dir.write(u"other.pdf"_s, "%PDF-1.4\n");
    view->objects().previewFile(dir.file(u"other.pdf"_s));
    EXPECT_FALSE(view->objects().preview());

    // Space on the selected object opens it; on text it is typed.
    view->engine().setSelectedRange({2, 1});
    key(Qt::Key_Space, u" "_s);
    EXPECT_TRUE(view->objects().preview());
    // With the preview open this closes it, so that the check after the next key press starts from
    // none.
    view->objects().previewFile(dir.file(u"doc.pdf"_s));
    // The caret stands between "a" and its line break, so the typed space gives "a ", as the last
    // line confirms.
    view->engine().setSelectedRange({1, 0});
    key(Qt::Key_Space, u" "_s);
    EXPECT_FALSE(view->objects().preview());
    EXPECT_EQ(view->engine().textStorage().string().left(3), u"a \n"_s);
}

// The preview's look and its way in and out, its animations on the test's clock.
class FilePreviewTest : public ObjectOpeningTest {
protected:
    void SetUp() override
    {
        ObjectOpeningTest::SetUp();
        // Set up after the base class has made the view, because the clock is attached to it.
        motion.emplace(scheduler);
        motion->attach(view.get());
        // A widget reports focus only while its window is active, and the closing tests check that
        // focus returns to the note.
        QApplication::setActiveWindow(view.get());
        view->setFocus();
        load({Media(u"doc.pdf"_s, MediaType::file)});
    }
    void TearDown() override
    {
        // The view goes first, while the motion clock attached to it is still there.
        ObjectOpeningTest::TearDown();
        motion.reset();
    }
    static void click(QWidget* on, QPointF at)
    {
        // Press and release go directly to the widget, bypassing hit testing, so the caller
        // decides who receives the click.
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, at, on->mapToGlobal(at), Qt::LeftButton,
                type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(on, &event);
        }
    }
};

TEST_F(FilePreviewTest, TheCardGrowsOutOfItsFileCardOverTheViewersBackdrop)
{
    const QRectF fileCard = *view->objectRect({2, 2});
    // objectRect answers in the viewport's coordinates, but the preview covers the whole view, so
    // the corner is mapped to the view before the two are compared.
    const QRectF from(view->viewport()->mapTo(view.get(), fileCard.topLeft()), fileCard.size());
    view->objects().open({2, 2});
    FilePreview* preview = view->objects().preview();
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->geometry(), view->rect());
    EXPECT_EQ(preview->cardRect(), from);
    scheduler.advance(Lightbox::fade.duration / 2);
    const QRectF halfway = preview->cardRect();
    // The width shrinks from 340 to 320 while the height grows from 64 to 220. Halfway the card
    // must be strictly between the two in height and still wider than 320.
    EXPECT_GT(halfway.width(), from.width() - 20); // 340 wide, on its way to 320
    EXPECT_GT(halfway.height(), from.height());
    EXPECT_LT(halfway.height(), FilePreview::cardHeight);
    scheduler.advance(1);
    // In the 700 by 700 view the resting card starts at 190, 240 and ends at 510, 460.
    const QRectF rest((700 - 320) / 2.0, (700 - 220) / 2.0, 320, 220);
    EXPECT_EQ(preview->cardRect(), rest);
    EXPECT_EQ(preview->restingCard(), rest);

    // The viewer's close button, in the top trailing corner.
    IconButton* close = preview->closeButton();
    ASSERT_TRUE(close);
    EXPECT_EQ(close->geometry(), QRect(700 - 16 - 32, 16, 32, 32));
    EXPECT_EQ(close->accessibleName(), u"Close"_s);

    // The note is hidden behind the viewer's backdrop; the card floats on a shadow.
    const QImage shown = view->grab().toImage();
    const QColor paper = Theme::paper();
    const QColor backdrop = Lightbox::backdrop();
    // Blends one channel of the note's paper with the backdrop, taking the backdrop itself as
    // black: with an alpha of 0.5, a channel of 240 would come to 120.
    const auto over = [&](int channel) { return qRound(channel * (1 - backdrop.alphaF())); };
    // Far outside the resting card and its shadow, so this shows the paper under the backdrop
    // alone.
    const QColor far = shown.pixelColor(40, 600);
    EXPECT_NEAR(far.red(), over(paper.red()), 2);
    EXPECT_NEAR(far.green(), over(paper.green()), 2);
    EXPECT_NEAR(far.blue(), over(paper.blue()), 2);
    // Ten below the card's bottom edge, where the shadow must darken the backdrop further.
    const QColor underCard = shown.pixelColor(int(rest.center().x()), int(rest.bottom()) + 10);
    EXPECT_LT(underCard.lightness(), far.lightness());
    // The card's own surface, grain and all.
    const QColor card = shown.pixelColor(rest.center().toPoint() + QPoint(0, 80));
    const QColor surface = Theme::card();
    // The three channel differences are added up, and 6 in total leaves room for the grain. The
    // sample lies 80 below the centre, 30 above the card's bottom edge.
    EXPECT_LE(std::abs(card.red() - surface.red()) + std::abs(card.green() - surface.green())
            + std::abs(card.blue() - surface.blue()),
        6);

    // Closing takes it back into the file's card, then it is gone.
    const QPointer<FilePreview> leaving(preview);
    close->click();
    // The view lets go of the preview at once, though the widget lives on to animate out. That is
    // why a QPointer keeps watch on it.
    EXPECT_FALSE(view->objects().preview());
    scheduler.advance(Lightbox::fade.duration / 2);
    ASSERT_TRUE(leaving);
    EXPECT_LT(leaving->cardRect().height(), FilePreview::cardHeight);
    scheduler.advance(1);
    // The manual scheduler does not run Qt's event loop, so the widget's deferred deletion has to
    // be delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(leaving);
}

TEST_F(FilePreviewTest, UnderReduceMotionItStandsInTheMiddleAndGoesAtOnce)
{
    // Set before opening, so the entrance itself is skipped and the card is at rest without the
    // clock being advanced.
    motion->reduce = true;
    view->objects().open({2, 2});
    const QPointer<FilePreview> preview(view->objects().preview());
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->cardRect(), preview->restingCard());
    preview->closeButton()->click();
    // The clock has not moved since the click: with motion reduced, closing waits for nothing but
    // the deferred deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(preview);
}

TEST_F(FilePreviewTest, BackdropButtonEscapeAndSpaceCloseTheCardAndOtherKeysDoNot)
{
    const auto press = [](FilePreview& p, Qt::Key k, const QString& typed) {
        QKeyEvent event(QEvent::KeyPress, k, Qt::NoModifier, typed);
        QApplication::sendEvent(&p, &event);
    };
    // The card's centre and the letter must leave the preview open. The point 40, 600 lies outside
    // the resting card, on the backdrop.
    const struct {
        const char* what;
        std::function<void(FilePreview&)> act;
        bool closes;
    } cases[] = {
        {"a click on the card", [](FilePreview& p) { click(&p, p.restingCard().center()); }, false},
        {"a letter", [&](FilePreview& p) { press(p, Qt::Key_A, u"a"_s); }, false},
        {"a click on the backdrop",
            [](FilePreview& p) {
                click(&p, {40, 600});
            },
            true},
        {"the close button", [](FilePreview& p) { p.closeButton()->click(); }, true},
        {"Escape", [&](FilePreview& p) { press(p, Qt::Key_Escape, {}); }, true},
        {"Space", [&](FilePreview& p) { press(p, Qt::Key_Space, u" "_s); }, true},
    };
    for (const auto& c : cases) {
        view->engine().setSelectedRange({2, 1});
        view->objects().open({2, 2});
        FilePreview* preview = view->objects().preview();
        ASSERT_TRUE(preview) << c.what;
        // Lets the entrance finish, so that the card is in its resting place when the clicks
        // arrive.
        scheduler.advance(1);
        EXPECT_TRUE(preview->hasFocus()) << c.what;
        c.act(*preview);
        EXPECT_EQ(view->objects().preview() == nullptr, c.closes) << c.what;
        if (c.closes) {
            // The keyboard is back in the note; opening again while the last
            // preview fades shows a new one rather than closing the old.
            EXPECT_TRUE(view->hasFocus()) << c.what;
            view->objects().open({2, 2});
            EXPECT_TRUE(view->objects().preview()) << c.what;
        }
        // A preview is open here in either case, the original one or the one just opened again, so
        // this call closes it.
        view->objects().previewFile(dir.file(u"doc.pdf"_s));
        EXPECT_FALSE(view->objects().preview()) << c.what;
        // Finishes the closing animations and deletes the old widgets, so none of them lingers
        // into the next case.
        scheduler.advance(1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(FilePreviewTest, ItCoversTheWindowsContentButNotItsMenuBarAndMirrorsItsButton)
{
    QMainWindow window;
    window.menuBar()->addMenu(u"Edit"_s);
    view->setParent(&window);
    // The window now owns the view as well, so it has to be taken back before the window is
    // destroyed.
    window.setCentralWidget(view.get());
    window.resize(800, 600);
    window.show();
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        window.setLayoutDirection(direction);
        view->objects().open({2, 2});
        FilePreview* preview = view->objects().preview();
        ASSERT_TRUE(preview);
        EXPECT_EQ(preview->parentWidget(), view.get());
        EXPECT_EQ(preview->geometry(), view->rect());
        // Both are measured in the window's coordinates: the preview may start no higher than the
        // menu bar's bottom edge.
        EXPECT_GE(preview->mapTo(&window, QPoint(0, 0)).y(), window.menuBar()->geometry().bottom());
        scheduler.advance(1);
        // The button is 32 wide with 16 of margin and keeps to the trailing corner: 48 in from the
        // right edge, or 16 from the left when the layout runs right to left.
        const int x = direction == Qt::RightToLeft ? 16 : view->width() - 16 - 32;
        EXPECT_EQ(preview->closeButton()->geometry().topLeft(), QPoint(x, 16)) << int(direction);
        view->objects().previewFile(dir.file(u"doc.pdf"_s));
        scheduler.advance(1);
    }
    // Gives ownership back to the fixture. Otherwise the window's destructor would delete the view
    // and the fixture's pointer would delete it a second time.
    view->setParent(nullptr);
}

TEST(VideoControlsTest, PartsTimesAndSeeking)
{
    const VideoControls::Parts parts = VideoControls::parts({400, 36});
    // The parts stand from left to right without overlapping: play, track, time, full screen. The
    // track gets more than half of the 400.
    EXPECT_LT(parts.play.right(), parts.track.left());
    EXPECT_LT(parts.track.right(), parts.time.left());
    EXPECT_LE(parts.time.right(), parts.fullScreen.left());
    EXPECT_LE(parts.fullScreen.right(), 400);
    EXPECT_GT(parts.track.width(), 200);

    // The track runs from 100 to 300, so x = 200 is halfway and gives 4000 of 8000. Points beyond
    // either end are held to the start or the end, and a duration of 0 gives 0.
    const QRectF track(100, 16, 200, 4);
    const struct {
        qreal x;
        qint64 duration;
        qint64 position;
    } seeks[] = {
        {100, 8000, 0}, {200, 8000, 4000}, {300, 8000, 8000}, {50, 8000, 0}, {900, 8000, 8000}, {200, 0, 0}};
    for (const auto& s : seeks)
        EXPECT_EQ(VideoControls::seekTo(s.x, track, s.duration), s.position) << s.x;

    // Milliseconds are cut off, not rounded, so 999 is still 0:00. Hours appear once they are
    // needed: 3,661,000 is one hour, one minute and one second. A negative time reads as zero.
    const struct {
        qint64 ms;
        const char* text;
    } times[] = {{0, "0:00"}, {999, "0:00"}, {61'000, "1:01"}, {3'599'000, "59:59"}, {3'661'000, "1:01:01"},
        {-5, "0:00"}};
    for (const auto& t : times)
        EXPECT_EQ(VideoControls::timeText(t.ms), QString::fromLatin1(t.text)) << t.ms;
}

TEST_F(ObjectOpeningTest, VideoPlaysOverItsObjectFollowsItAndStops)
{
#ifndef VELTO_ROTATED_VIDEO
    GTEST_SKIP() << "ffmpeg was not there to make the video";
#else
    ASSERT_TRUE(QFile::copy(QStringLiteral(VELTO_ROTATED_VIDEO), dir.file(u"v.mp4"_s)));
    load({Media(u"v.mp4"_s, MediaType::video, std::nullopt, std::nullopt, 0.5625)});
    view->objects().play({2, 2});
    InlineVideo* video = view->objects().video();
    ASSERT_TRUE(video);
    // Widget geometry is in whole pixels, so the object's rectangle is first enlarged to the
    // integer rectangle around it.
    EXPECT_EQ(QRectF(video->view().geometry()), view->objectRect({2, 2})->toAlignedRect());
    // Its cell is told, so no play disc shows through the player's controls.
    EXPECT_EQ(view->layoutManager().playingObject(), 2);
    // Playback does not follow the manual scheduler, so the test waits on real events until the
    // position has moved.
    EXPECT_TRUE(test::waitForEvents([&] { return video->player().position() > 0; }));

    // Its controls sit along the bottom of the picture: pause, play, full screen.
    VideoControls& controls = video->controls();
    EXPECT_TRUE(controls.isVisible());
    EXPECT_TRUE(video->view().geometry().contains(controls.geometry()));
    // Sends the press without a release: the controls are expected to act on the press itself.
    const auto click = [&](QPointF at) {
        QMouseEvent press(QEvent::MouseButtonPress, at, controls.mapToGlobal(at), Qt::LeftButton,
            Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&controls, &press);
    };
    const VideoControls::Parts parts = VideoControls::parts(controls.size());
    // The same button pauses and resumes, and the full screen button likewise goes in and out, so
    // two clicks in a row restore the state.
    click(parts.play.center());
    EXPECT_FALSE(video->player().isPlaying());
    click(parts.play.center());
    EXPECT_TRUE(video->player().isPlaying());
    click(parts.fullScreen.center());
    EXPECT_TRUE(video->view().isFullScreen());
    click(parts.fullScreen.center());
    EXPECT_FALSE(video->view().isFullScreen());

    // Text typed above, here or by someone else, moves the player with its object.
    const NoteTextStorage& storage = view->engine().textStorage();
    // "new" and its line break insert four characters ahead of the object, moving it from 2 to 6.
    test::edit(storage, {0, 0}, AttributedString(u"new\n"_s, storage.attributes(0)),
        TextStorage::Change::Kind::remote);
    // The same player must survive the edit; one made anew would have lost its position.
    ASSERT_EQ(view->objects().video(), video);
    EXPECT_EQ(video->index(), 6);
    EXPECT_EQ(QRectF(video->view().geometry()), view->objectRect({6, 2})->toAlignedRect());
    EXPECT_EQ(view->layoutManager().playingObject(), 6);

    // Escape stops it, and the disc is back; deleting its paragraph stops it too.
    key(Qt::Key_Escape);
    EXPECT_FALSE(view->objects().video());
    EXPECT_EQ(view->layoutManager().playingObject(), std::nullopt);
    view->objects().play({6, 2});
    ASSERT_TRUE(view->objects().video());
    // Removes the object together with its line break. The player has nothing left to cover and
    // must go with it.
    test::edit(storage, {6, 2}, AttributedString(), TextStorage::Change::Kind::remote);
    EXPECT_FALSE(view->objects().video());
    EXPECT_EQ(view->layoutManager().playingObject(), std::nullopt);

    // Not a video, or no file: nothing plays.
    load({Media(u"doc.pdf"_s, MediaType::file), Media(u"gone.mp4"_s, MediaType::video)});
    // The file is at 2 and exists but is no video; the video is at 4 but has no file. Neither call
    // may leave a player behind.
    view->objects().play({2, 2});
    view->objects().play({4, 2});
    EXPECT_FALSE(view->objects().video());
#endif
}

} // namespace
} // namespace velto
