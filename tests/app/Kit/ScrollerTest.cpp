/*
 * Checks the overlay scroller: where its knob sits, when it shows and fades, and how it answers
 * the pointer. The fixture puts one over a real scroll area, whose own scroll bar is hidden but
 * still holds the range, value and page step. Tests drive it from both sides, by setting the bar's
 * value and by sending mouse events to the scroller, and read the result from the other. The fade
 * runs on the manual clock, so each pause is an exact number of seconds.
 */
#include "app/Kit/Paint.h"
#include "app/Kit/VeltoScroller.h"

#include "KitTestSupport.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>

namespace velto {
namespace {

using test::KitTest;
using test::near;

TEST(VeltoScroller, KnobGeometry)
{
    struct Case {
        const char* name;
        QRectF slot;
        qreal proportion;
        qreal value;
        QRectF knob;
    };
    // The knob's length is the slot's length times the proportion, at least 44 and at most the
    // slot. The value then spreads the room left over. For the third case 200 * 0.01 is 2, raised
    // to 44, and (200 - 44) * 0.5 puts it at 78. In the 30 long slot the knob fills everything and
    // the value has no effect.
    const std::vector<Case> cases = {
        {"half visible at the top", {0, 0, 12, 200}, 0.5, 0, {0, 0, 12, 100}},
        {"half visible at the end", {0, 0, 12, 200}, 0.5, 1, {0, 100, 12, 100}},
        {"never shorter than 44", {0, 0, 12, 200}, 0.01, 0.5, {0, 78, 12, 44}},
        {"never longer than the slot", {0, 0, 12, 30}, 0.2, 0.5, {0, 0, 12, 30}},
        {"horizontal", {0, 0, 300, 12}, 0.5, 0.25, {37.5, 0, 150, 12}},
        {"offset slot", {5, 10, 12, 200}, 0.5, 0.5, {5, 60, 12, 100}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VeltoScroller::knobRect(c.slot, c.proportion, c.value), c.knob) << c.name;

    // The first flag is a drag and the second the pointer resting on the knob. A drag wins when
    // both are set.
    EXPECT_EQ(VeltoScroller::alphaFor(true, true), 0.52);
    EXPECT_EQ(VeltoScroller::alphaFor(false, true), 0.38);
    EXPECT_EQ(VeltoScroller::alphaFor(false, false), 0.22);
}

// A step of a drag with the left button: held while the pointer moves.
void leftDrag(QWidget& widget, QEvent::Type type, QPointF at)
{
    const Qt::MouseButtons held
        = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    // Qt tells the button that caused an event from the buttons held during it. A move is caused
    // by none, so it carries NoButton as the first and the left button as the second.
    QMouseEvent event(type, at, widget.mapToGlobal(at),
        type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

// A 200 pt tall area over 800 pt of content.
class ScrollerTest : public KitTest {
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        motion->attach(&area);
        area.resize(300, 200);
        area.setFrameShape(QFrame::NoFrame);
        auto* content = new QWidget;
        content->resize(280, 800);
        area.setWidget(content);
        VeltoScrollers::install(&area);
        // The second install must not add another scroller; the size check below would find two. A
        // failed ASSERT in SetUp also keeps the test body from running with a null scroller.
        VeltoScrollers::install(&area);
        area.show();
        auto scrollers = area.findChildren<VeltoScroller*>();
        ASSERT_EQ(scrollers.size(), 1);
        scroller = scrollers.front();
    }
    QScrollBar& bar() { return *area.verticalScrollBar(); }

    QScrollArea area;
    VeltoScroller* scroller = nullptr;
};

TEST_F(ScrollerTest, SitsOverTheEdgeAndFollowsTheContent)
{
    EXPECT_EQ(area.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // 300 - 12 gives the left edge of 288. A quarter of the content is visible, so the knob is 50
    // of 200 long and at the end sits at 150.
    EXPECT_EQ(scroller->geometry(), QRect(288, 0, 12, 200));
    EXPECT_EQ(scroller->knobRect(), QRectF(0, 0, 12, 50));
    bar().setValue(bar().maximum());
    EXPECT_EQ(scroller->knobRect(), QRectF(0, 150, 12, 50));
    area.widget()->resize(280, 150);
    EXPECT_TRUE(scroller->knobRect().isEmpty()); // everything is visible
}

TEST_F(ScrollerTest, ShowsWhileScrollingAndFadesOutAfterThePause)
{
    struct Step {
        double at;
        int scrollTo; // -1: no scroll
        double alpha;
    };
    for (const bool reduce : {false, true}) {
        motion->reduce = reduce;
        const double start = clock.now();
        // Times count from the start of the pass, and an alpha below 0 stands for anything
        // strictly between clear and full. The last scroll is at 0.5, so the scroller is still
        // full 0.79 s later, fading at 0.95 s and gone at 1.11 s. With Reduce Motion it skips the
        // fades and is already gone at 0.95 s.
        const std::vector<Step> steps = {
            {0, -1, 0},
            {0, 100, reduce ? 1.0 : 0.0},
            {0.12, -1, 1},
            {0.5, 200, 1},
            {1.29, -1, 1}, // 0.79 s after the last scroll
            {1.45, -1, reduce ? 0.0 : -1.0}, // fading
            {1.61, -1, 0},
        };
        for (const Step& step : steps) {
            // advance takes a distance, not a time, so the step's moment is turned into what is
            // left until it: from 0.5 to 1.29 it moves 0.79.
            clock.advance(start + step.at - clock.now());
            // A scroll bar signals only a changed value, so a step must set one that differs from
            // the current. The second pass finds the bar at 200 and goes to 101, then 201.
            if (step.scrollTo >= 0)
                bar().setValue(step.scrollTo + (reduce ? 1 : 0));
            if (step.alpha < 0) {
                EXPECT_GT(scroller->alpha(), 0) << step.at;
                EXPECT_LT(scroller->alpha(), 1) << step.at;
            } else {
                EXPECT_DOUBLE_EQ(scroller->alpha(), step.alpha) << step.at << (reduce ? " reduced" : "");
            }
        }
    }
}

TEST_F(ScrollerTest, StaysWhileThePointerRestsOnIt)
{
    QEnterEvent enter(QPointF(6, 6), QPointF(6, 6), QPointF(6, 6));
    QCoreApplication::sendEvent(scroller, &enter);
    clock.advance(0.12);
    EXPECT_EQ(scroller->alpha(), 1);
    bar().setValue(300);
    // Three seconds is far beyond the pause, so only the resting pointer can be holding the
    // scroller visible.
    clock.advance(3);
    EXPECT_EQ(scroller->alpha(), 1);
    EXPECT_TRUE(near(scroller->knobColor(), Paint::faded(Theme::ink(), 0.38)));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(scroller, &leave);
    // The pause is counted from the moment the pointer leaves, not from the last scroll 3 s
    // earlier. At 0.79 s it is still full, and at 1.11 s it is gone.
    clock.advance(0.79);
    EXPECT_EQ(scroller->alpha(), 1);
    clock.advance(0.32);
    EXPECT_EQ(scroller->alpha(), 0);
}

TEST_F(ScrollerTest, DraggingTheKnobScrollsAndAPressOnTheTrackPages)
{
    // The knob spans 0 to 50, so a press at 25 takes hold of it. Moving to 100 shifts it 75 of the
    // 150 it has to travel, which is half the range: 300 of 600.
    leftDrag(*scroller, QEvent::MouseButtonPress, {6, 25});
    EXPECT_TRUE(scroller->isDragging());
    EXPECT_TRUE(near(scroller->knobColor(), Paint::faded(Theme::ink(), 0.52)));
    leftDrag(*scroller, QEvent::MouseMove, {6, 100}); // the knob moves half its room
    EXPECT_EQ(bar().value(), bar().maximum() / 2);
    leftDrag(*scroller, QEvent::MouseButtonRelease, {6, 100});
    EXPECT_FALSE(scroller->isDragging());

    const int before = bar().value();
    // The knob now spans 75 to 125, so 190 is on the track below it. The press moves one page on,
    // from 300 to 500, which is still inside the range, and does not begin a drag.
    leftDrag(*scroller, QEvent::MouseButtonPress, {6, 190});
    EXPECT_FALSE(scroller->isDragging());
    EXPECT_NE(scroller->knobColor(), Paint::faded(Theme::ink(), 0.52));
    EXPECT_EQ(bar().value(), before + bar().pageStep());
    leftDrag(*scroller, QEvent::MouseButtonRelease, {6, 190});
}

} // namespace
} // namespace velto
