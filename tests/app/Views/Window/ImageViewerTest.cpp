/*
 * Checks the picture viewer laid over a window: how it sizes and centres an image, which keys and
 * clicks close it, and what happens when a load finishes late or finds no file. The fixture shows
 * an 800 by 600 window and writes two plain PNG files; open() puts a viewer on that window with a
 * callback that counts close requests in closes. Pictures load in the background, so tests call
 * settle() before they look at the image or its rectangle.
 */
#include "Kit/KitTestSupport.h"

#include "support/EventWait.h"
#include "support/TempDir.h"

#include "app/Kit/IconButton.h"
#include "app/Views/Window/ImageViewer.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

using namespace Qt::StringLiterals;

namespace velto {
namespace {

using test::KitTest;

TEST(ImageViewerRules, PicturesAreScaledDownToFitButNeverUp)
{
    const QRectF area(24, 24, 752, 552);
    struct Case {
        QSizeF image;
        QRectF expected;
    };
    // The scale is the smaller of the two ratios and at most 1. For 3008 by 4416 they are 0.25 and
    // 0.125, so the height decides: 376 by 552, with x = 24 + (752 - 376) / 2 = 212. An empty size
    // gives a null rectangle rather than a division by zero.
    const std::vector<Case> cases {
        {{200, 100}, {300, 250, 200, 100}},       // small: its own size, centred
        {{752, 552}, area},                        // exactly fits
        {{1504, 552}, {24, 162, 752, 276}},        // too wide
        {{400, 1104}, {300, 24, 200, 552}},        // too tall
        {{3008, 4416}, {212, 24, 376, 552}},       // both, height decides
        {{0, 0}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImageViewer::fitted(c.image, area), c.expected) << c.image.width() << "x" << c.image.height();
}

class ImageViewerTest : public KitTest {
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        window.resize(800, 600);
        // The window must be shown, because a child counts as visible only when its ancestors are.
        window.show();
        wide = picture(u"wide.png"_s, {1600, 400}, Qt::red);
        small = picture(u"small.png"_s, {100, 50}, Qt::blue);
    }
    QString picture(const QString& name, QSize size, QColor color)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        const QString path = dir.file(name);
        image.save(path);
        return path;
    }
    ImageViewer& open(const QString& path)
    {
        viewer = std::make_unique<ImageViewer>(path, [this] { ++closes; }, &window);
        viewer->show();
        clock.advance(1); // faded in
        return *viewer;
    }
    // False means the load did not end in time, so callers assert the result before going on.
    bool settle() { return test::waitForEvents([&] { return !viewer->isLoading(); }); }
    void key(int code, const QString& text)
    {
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
        QCoreApplication::sendEvent(viewer.get(), &press);
    }
    void click(QWidget* target, QPointF at)
    {
        // A mouse event's button state is the one after the event: left is held after the press,
        // nothing after the release. Both go straight to the target, so no child under the point
        // is looked up.
        QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(target, &press);
        QCoreApplication::sendEvent(target, &release);
    }

    test::TempDir dir;
    QWidget window;
    QString wide;
    QString small;
    // Declared after window so that it is destroyed first. The window is also the viewer's Qt
    // parent and would otherwise delete it, leaving this pointer to delete it again.
    std::unique_ptr<ImageViewer> viewer;
    int closes = 0;
};

TEST_F(ImageViewerTest, EscapeAndSpaceCloseOtherKeysDoNot)
{
    open(small);
    // For the space bar the typed text counts, not just the key code: two spaces in one event do
    // not close the viewer, a single one does.
    const std::vector<std::tuple<int, QString, int>> keys {
        {Qt::Key_Left, QString(), 0}, {Qt::Key_A, u"a"_s, 0},       {Qt::Key_Return, u"\r"_s, 0},
        {Qt::Key_Space, u"  "_s, 0},  {Qt::Key_Escape, QString(), 1}, {Qt::Key_Space, u" "_s, 1},
    };
    for (const auto& [code, text, expected] : keys) {
        closes = 0;
        key(code, text);
        EXPECT_EQ(closes, expected) << code;
    }
}

TEST_F(ImageViewerTest, ShowsALargePictureWholeAndASmallOneAtItsOwnSizeInTheMiddle)
{
    open(wide);
    ASSERT_TRUE(settle());
    EXPECT_EQ(viewer->image().size(), QSize(1600, 400));
    // 752 / 1600 = 0.47, so the height is 400 * 0.47 = 188 and the top is 24 + (552 - 188) / 2 =
    // 206. The pixel probed at y = 150 is therefore backdrop.
    EXPECT_EQ(viewer->pictureRect(), QRectF(24, 206, 752, 188));
    const QImage shot = render(*viewer);
    EXPECT_TRUE(test::near(shot.pixelColor(400, 300), Qt::red, 8));
    EXPECT_TRUE(test::near(shot.pixelColor(400, 150), QColor(0, 0, 0, 235), 3));

    viewer->setPath(small);
    ASSERT_TRUE(settle());
    EXPECT_EQ(viewer->pictureRect(), QRectF(350, 275, 100, 50));
}

TEST_F(ImageViewerTest, AnotherImageReplacesTheOneStillLoadingAndAMissingFileLeavesItEmpty)
{
    open(wide);
    viewer->setPath(small);
    ASSERT_TRUE(settle());
    // The first read may finish later; it must not replace the second.
    QThreadPool::globalInstance()->waitForDone(test::patienceMs);
    // waitForDone() blocks without running this thread's events, so whatever the workers posted
    // here is delivered now.
    QCoreApplication::processEvents();
    EXPECT_EQ(viewer->image().size(), QSize(100, 50));

    viewer->setPath(dir.file(u"gone.png"_s));
    ASSERT_TRUE(settle());
    EXPECT_TRUE(viewer->image().isNull());
    EXPECT_TRUE(viewer->pictureRect().isNull());
    EXPECT_TRUE(viewer->closeButton()->isVisible());
    // With no picture, the middle of the viewer is backdrop too, and a click there closes it.
    click(viewer.get(), {400, 300});
    EXPECT_EQ(closes, 1);
}

TEST_F(ImageViewerTest, AViewerClosedWhileItsPictureLoadsIsNotCalledBack)
{
    open(wide);
    // If the load were already over, destroying the viewer would prove nothing.
    ASSERT_TRUE(viewer->isLoading());
    viewer.reset();
    QThreadPool::globalInstance()->waitForDone(test::patienceMs);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
}

TEST_F(ImageViewerTest, BackdropAndCloseButtonCloseThePictureDoesNotAndScrollingStopsAtTheViewer)
{
    open(small);
    ASSERT_TRUE(settle());
    click(viewer.get(), {400, 300}); // on the picture
    EXPECT_EQ(closes, 0);
    click(viewer.get(), {100, 500});
    EXPECT_EQ(closes, 1);
    viewer->closeButton()->click();
    EXPECT_EQ(closes, 2);

    int reached = 0;
    struct Counter : QObject {
        int* count;
        explicit Counter(int* c) : count(c) { }
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Wheel)
                ++*count;
            return false;
        }
    } counter(&reached);
    // The filter counts wheel events that reach the window and lets them through. It dies before
    // the window does, and Qt drops a destroyed filter by itself.
    window.installEventFilter(&counter);
    QWheelEvent wheel({400, 300}, viewer->mapToGlobal(QPointF(400, 300)), {}, {0, 120}, Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewer.get(), &wheel);
    EXPECT_EQ(reached, 0);
    // Scrolling with Control held does not zoom the picture either.
    EXPECT_EQ(viewer->pictureRect(), QRectF(350, 275, 100, 50));
}

TEST_F(ImageViewerTest, TheCloseButtonSitsInTheTrailingTopCorner)
{
    for (const auto& [direction, x] : {std::pair {Qt::LeftToRight, 800 - 16 - 32}, std::pair {Qt::RightToLeft, 16}}) {
        window.setLayoutDirection(direction);
        open(small);
        EXPECT_EQ(viewer->closeButton()->geometry().topLeft(), QPoint(x, 16)) << int(direction);
        EXPECT_EQ(viewer->closeButton()->accessibleName(), u"Close"_s);
    }
}

} // namespace
} // namespace velto
