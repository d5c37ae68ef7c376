/*
 * Checks the motion curves, the tween that plays them, the lookup of a widget's motion context,
 * and the announcer. Time is a manual clock: a tween moves only when a test calls advance, so
 * values can be read at exact moments. A tween takes its clock from the context that reaches its
 * owner widget, so tests attach the context before they start one. A finished tween is expected to
 * leave nothing pending on the clock.
 */
#include "app/Kit/Motion.h"
#include "app/Kit/KitServices.h"
#include "app/Kit/MenuHost.h"
#include "app/Model/Announce.h"

#include "KitTestSupport.h"

#include <vector>

namespace velto {
namespace {

using test::KitTest;

// At its duration a curve must give exactly 1, springs included, since a tween ends there and must
// rest on its target. The 0.3 at half time is a loose floor: linear gives 0.5.
TEST(Motion, CurvesStartAtZeroAndRestAtOne)
{
    for (const Motion::Curve& curve : {Motion::fast, Motion::base, Motion::spring, Motion::Curve::linear(0.9)}) {
        EXPECT_EQ(Motion::progress(curve, 0), 0);
        EXPECT_EQ(Motion::progress(curve, Motion::duration(curve)), 1);
        EXPECT_GT(Motion::progress(curve, Motion::duration(curve) / 2), 0.3);
    }
    EXPECT_DOUBLE_EQ(Motion::duration(Motion::fast), 0.14);
}

TEST(Motion, OnlyTheUnderdampedSpringOvershoots)
{
    double baseMax = 0, springMax = 0;
    // 200 samples, 0.005 s apart, cover a whole second. That reaches past the end of the base
    // curve, which is checked below to be under 0.5 s, so an overshoot late in the curve would
    // show as well.
    for (double t = 0; t < 1; t += 0.005) {
        baseMax = std::max(baseMax, Motion::progress(Motion::base, t));
        springMax = std::max(springMax, Motion::progress(Motion::spring, t));
    }
    EXPECT_LE(baseMax, 1.0);
    EXPECT_GT(springMax, 1.005);
    // A critically damped spring of 0.25 s response is at rest well within half a second.
    EXPECT_LT(Motion::duration(Motion::base), 0.5);
}

TEST(Motion, WindowChangesMoveAlongTheirOwnCurves)
{
    using C = Motion::Curve;
    const std::pair<Transition, C> cases[] = {{Transition::note, C::springy(0.42, 0.94)},
        {Transition::list, C::springy(0.28, 1.0)}, {Transition::pick, C::springy(0.3, 0.8)},
        {Transition::pickMode, Motion::fast}, {Transition::toastIn, C::easeOut(0.22)},
        {Transition::toastOut, C::easeOut(0.2)}, {Transition::fadeOut, C::easeOut(0.2)},
        {Transition::sheetIn, C::springy(0.3, 0.88)}, {Transition::sheetOut, C::springy(0.18, 1.0)},
        {Transition::joinSheet, C::springy(0.18, 1.0)}, {Transition::panelOut, C::springy(0.16, 1.0)}};
    for (const auto& [kind, curve] : cases)
        EXPECT_EQ(Motion::curve(kind), curve) << int(kind);
}

// The ease-out lasts 0.14 s, so advancing 0.07 s lands at half time. The further 0.2 s goes past
// the end, where the value must be exactly 10 and not a rounded neighbour.
TEST_F(KitTest, TweenFollowsTheClockAndStopsAtItsTarget)
{
    QWidget owner;
    motion->attach(&owner);
    Tween tween(&owner, 0);
    int frames = 0;
    tween.onChange = [&] { ++frames; };
    tween.animateTo(10, Motion::fast);
    EXPECT_EQ(tween.value(), 0);
    clock.advance(0.07);
    EXPECT_GT(tween.value(), 5); // ease-out is past half way at half time
    EXPECT_LT(tween.value(), 10);
    EXPECT_GT(frames, 2);
    clock.advance(0.2);
    EXPECT_EQ(tween.value(), 10);
    EXPECT_FALSE(tween.isRunning());
    EXPECT_EQ(clock.pendingCount(), 0u);
}

// The nearest context wins: a widget under one with its own context takes that one, others in the
// window take the kit's, and a widget with neither gets null. The kit is declared before the
// window, so it is still there when the window and its children are destroyed.
TEST(Motion, AWidgetTakesTheMotionAroundItAndTheSettingIsReadEachTime)
{
    ManualScheduler kitClock, ownClock;
    bool setting = true;
    KitServices kit(kitClock, [&] { return setting; });
    QWidget window;
    new MenuHost(&window, kit);
    auto* inWindow = new QWidget(&window);
    auto* popup = new QWidget(inWindow, Qt::Popup);
    auto* own = new QWidget(inWindow);
    MotionContext ownMotion(ownClock);
    ownMotion.attach(own);
    auto* inOwn = new QWidget(own);
    QWidget loose;

    EXPECT_EQ(MotionContext::of(inWindow), &kit.motion);
    EXPECT_EQ(MotionContext::of(popup), &kit.motion); // through the window it opened from
    EXPECT_EQ(MotionContext::of(inOwn), &ownMotion);
    EXPECT_EQ(MotionContext::of(&loose), nullptr);

    EXPECT_TRUE(Motion::reduceMotion(inWindow));
    EXPECT_FALSE(Motion::unlessReduced(inWindow, Motion::base));
    // Only the captured variable changes here. The same kit must now answer differently, which
    // fails if the setting was read once and kept.
    setting = false;
    EXPECT_FALSE(Motion::reduceMotion(popup));
    EXPECT_EQ(Motion::unlessReduced(popup, Motion::base), Motion::base);
    // Nothing moves where no motion reaches.
    EXPECT_TRUE(Motion::reduceMotion(&loose));

    Tween tween(inOwn, 0);
    tween.animateTo(1, Motion::Curve::linear(1));
    // The owner decides the clock: one step is waiting on the inner context's clock and none on
    // the kit's.
    EXPECT_EQ(ownClock.pendingCount(), 1u);
    EXPECT_EQ(kitClock.pendingCount(), 0u);
    Tween looseTween(&loose, 0);
    looseTween.animateTo(1, Motion::Curve::linear(1));
    EXPECT_EQ(looseTween.value(), 1);
    EXPECT_FALSE(looseTween.isRunning());
}

// A new target starts from the current value and takes the full new duration. Half way to 1 the
// value is 0.5; half way from there to 0 it is 0.25.
TEST_F(KitTest, TweenRetargetsFromWhereItIs)
{
    QWidget owner;
    motion->attach(&owner);
    Tween tween(&owner, 0);
    tween.animateTo(1, Motion::Curve::linear(1));
    clock.advance(0.5);
    tween.animateTo(0, Motion::Curve::linear(1));
    EXPECT_NEAR(tween.value(), 0.5, 1e-9);
    clock.advance(0.5);
    EXPECT_NEAR(tween.value(), 0.25, 1e-9);
}

TEST_F(KitTest, ReduceMotionMakesChangesInstant)
{
    QWidget owner;
    motion->attach(&owner);
    motion->reduce = true;
    EXPECT_FALSE(Motion::unlessReduced(&owner, Motion::base));
    EXPECT_FALSE(Motion::unlessReduced(&owner, Motion::curve(Transition::toastIn)));
    Tween tween(&owner, 0);
    int changes = 0;
    tween.onChange = [&] { ++changes; };
    // Under Reduce Motion unlessReduced gives no curve, and animateTo without a curve sets the
    // target at once. onChange still fires, once, so listeners that draw from it are not left
    // behind.
    tween.animateTo(1, Motion::unlessReduced(&owner, Motion::base));
    EXPECT_EQ(tween.value(), 1);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(clock.pendingCount(), 0u);
}

// Texts said while no announcer is set are dropped, not queued: the first one does not turn up
// once the recorder is set. Of the five calls two arrive, and urgent is false unless it is given.
TEST(Announcements, PassNonEmptyTextsToTheAnnouncer)
{
    struct Recorder : Announcer {
        std::vector<std::pair<QString, bool>> said;
        void say(const QString& text, bool urgent) override { said.emplace_back(text, urgent); }
    } recorder;
    Announcements announcements;
    announcements.say(QStringLiteral("dropped: nobody listens"));
    announcements.setAnnouncer(&recorder);
    announcements.say(QString());
    announcements.say(QStringLiteral("Note moved"));
    announcements.say(QStringLiteral("Lost connection"), true);
    announcements.setAnnouncer(nullptr);
    announcements.say(QStringLiteral("dropped again"));
    ASSERT_EQ(recorder.said.size(), 2u);
    EXPECT_EQ(recorder.said[0], std::make_pair(QStringLiteral("Note moved"), false));
    EXPECT_EQ(recorder.said[1], std::make_pair(QStringLiteral("Lost connection"), true));
}

} // namespace
} // namespace velto
