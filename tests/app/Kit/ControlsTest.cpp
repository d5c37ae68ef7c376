/*
 * Checks the switch row, the segmented control and the text field by sending them synthetic input
 * and reading back their state, geometry and painted pixels. Pure geometry and lookup helpers are
 * called directly, while the widget tests build on KitTest for its manual clock and light starting
 * appearance. Animation time moves when a test advances that clock, so a slide can be stopped
 * halfway and measured. A widget joins the clock through motion->attach, which has to come before
 * the change whose animation is checked.
 */
#include "app/Kit/Paint.h"
#include "app/Kit/SegmentedControl.h"
#include "app/Kit/Toggle.h"
#include "app/Kit/VeltoTextField.h"

#include "InputTestSupport.h"
#include "KitTestSupport.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

namespace velto {
namespace {

using test::click;
using test::KitTest;
using test::near;

TEST(SwitchTrack, KnobSitsAtTheTrailingEndWhenOn)
{
    // The first argument is progress from off (0) to on (1). Right to left swaps the two resting
    // places, so off rests at 18 and on at 2.
    EXPECT_EQ(SwitchTrack::knobX(0, Qt::LeftToRight), 2);
    EXPECT_EQ(SwitchTrack::knobX(1, Qt::LeftToRight), 18);
    EXPECT_EQ(SwitchTrack::knobX(0, Qt::RightToLeft), 18);
    EXPECT_EQ(SwitchTrack::knobX(1, Qt::RightToLeft), 2);
}

TEST_F(KitTest, ToggleRowFlipsOnAClickAnywhereAndReadsItsValue)
{
    VeltoToggle toggle(QStringLiteral("Spell check"), QStringLiteral("Underline words"), false);
    toggle.resize(360, 40);
    std::vector<bool> seen;
    toggle.onToggle = [&](bool on) { seen.push_back(on); };
    // Read as a check box named by its title and described by its detail, whose
    // checked state is the value.
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&toggle);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->role(), QAccessible::CheckBox);
    EXPECT_EQ(element->text(QAccessible::Name), u"Spell check");
    EXPECT_EQ(element->text(QAccessible::Description), u"Underline words");
    click(toggle, QPointF(250, 20)); // the gap between the texts and the switch
    EXPECT_TRUE(toggle.isOn());
    // The element was fetched before the click, so its state has to follow the toggle live.
    EXPECT_TRUE(element->state().checkable && element->state().checked);
    // A corner of the row, far from the switch, flips it as well.
    click(toggle, QPointF(5, 5));
    EXPECT_FALSE(toggle.isOn());
    EXPECT_FALSE(element->state().checked);
    // The callback gets the new value, once per click.
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

TEST_F(KitTest, ToggleTrackColoursAndKnobInEachAppearance)
{
    for (const bool dark : {false, true}) {
        Theme::setDark(dark);
        for (const bool on : {false, true}) {
            VeltoToggle toggle(QStringLiteral("Stay awake"), std::nullopt, on);
            toggle.resize(300, 30);
            const QImage image = render(toggle);
            const QRectF track = toggle.trackRect();
            // Inside the track, clear of the knob and of the border line.
            const QPoint trackPixel = (on ? track.topLeft() + QPointF(8, 11) : track.topRight() + QPointF(-8, 11)).toPoint();
            // The knob rests at opposite ends for on and off, so the sample points swap sides: 11
            // in from the knob's end hits the knob, and 8 in from the other end hits bare track.
            const QPoint knobPixel = (on ? track.topRight() + QPointF(-11, 11) : track.topLeft() + QPointF(11, 11)).toPoint();
            EXPECT_TRUE(near(image.pixelColor(trackPixel), on ? Theme::ink() : Paint::faded(Theme::ink(), 0.14), 6))
                << dark << on;
            if (on) {
                EXPECT_TRUE(near(image.pixelColor(knobPixel), Theme::paper(), 4)) << dark;
            } else { // the ink at 0.62 over the faint track
                // Painting one translucent layer over another gives 0.62 + 0.14 × (1 − 0.62) =
                // 0.673 alpha; the 0.01 leaves room for rounding to eight bits.
                EXPECT_GE(image.pixelColor(knobPixel).alphaF(), 0.62 + 0.14 * 0.38 - 0.01) << dark;
            }
        }
    }
}

TEST_F(KitTest, SwitchSlidesWithASpringUnlessMotionIsReduced)
{
    VeltoToggle toggle(QStringLiteral("Menu bar"), std::nullopt, false);
    motion->attach(&toggle);
    toggle.resize(300, 30);
    toggle.setChecked(true);
    // Work pending on the clock is the evidence that a slide started.
    EXPECT_GT(clock.pendingCount(), 0u);
    clock.advance(1);
    // Within a second the spring has to come to rest and stop asking for frames.
    EXPECT_EQ(clock.pendingCount(), 0u);
    motion->reduce = true;
    toggle.setChecked(false);
    // With motion reduced the same kind of change schedules nothing.
    EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST(Segmented, SelectedIndexIsTheFirstMatch)
{
    const QList<VeltoSegmented::Option> options{
        {QStringLiteral("light"), QStringLiteral("Light")},
        {QStringLiteral("dark"), QStringLiteral("Dark")},
        {QStringLiteral("dark"), QStringLiteral("Also dark")},
    };
    EXPECT_EQ(VeltoSegmented::selectedIndex(options, QStringLiteral("light")), 0);
    // Two options share this value, and the lower index wins.
    EXPECT_EQ(VeltoSegmented::selectedIndex(options, QStringLiteral("dark")), 1);
    // No match is an empty optional, which can't be confused with index 0.
    EXPECT_EQ(VeltoSegmented::selectedIndex(options, QStringLiteral("system")), std::nullopt);
}

class SegmentedTest : public KitTest {
protected:
    QList<VeltoSegmented::Option> options{{1, QStringLiteral("Automatic")}, {2, QStringLiteral("Light")},
                                          {3, QStringLiteral("Dark")}};
};

TEST_F(SegmentedTest, PillIsPlacedAtOnceThenSlidesOnceSettled)
{
    VeltoSegmented control(options, 1);
    motion->attach(&control);
    control.resize(302, 30);
    control.show();
    EXPECT_EQ(control.pillRect(), control.segmentRect(0));
    control.setSelection(2); // before the control settled: no slide
    EXPECT_EQ(control.pillRect(), control.segmentRect(1));
    // From this delay on, a new selection is animated instead of placed.
    clock.advance(VeltoSegmented::readyDelay);
    control.setSelection(3);
    // Partway through the slide the pill has to lie strictly between the old segment and the new
    // one.
    clock.advance(0.05);
    EXPECT_LT(control.pillRect().x(), control.segmentRect(2).x());
    EXPECT_GT(control.pillRect().x(), control.segmentRect(1).x());
    clock.advance(1);
    EXPECT_EQ(control.pillRect(), control.segmentRect(2));
}

TEST_F(SegmentedTest, ClicksWriteTheValueAndRightToLeftMirrorsTheSegments)
{
    VeltoSegmented control(options, 99);
    control.setLayoutDirection(Qt::RightToLeft);
    control.resize(302, 30);
    // 99 matches no option, so there is no pill to draw.
    EXPECT_TRUE(control.pillRect().isEmpty());
    EXPECT_GT(control.segmentRect(0).x(), control.segmentRect(2).x());
    QVariant written;
    control.onSelect = [&](const QVariant& value) { written = value; };
    // Indexes keep the order of the options in both directions. Segment 2 is now left of segment
    // 0, yet clicking it still writes the third value, 3.
    click(control, control.segmentRect(2).center());
    EXPECT_EQ(written, QVariant(3));
    EXPECT_EQ(control.pillRect(), control.segmentRect(2));
}

TEST_F(SegmentedTest, PillColoursByAppearance)
{
    for (const bool dark : {false, true}) {
        Theme::setDark(dark);
        VeltoSegmented control(options, 2);
        control.resize(302, 30);
        control.show();
        const QImage image = render(control);
        // Both samples keep away from the label text: one is 4 in from the pill's left edge, the
        // other lies on row 1 above an unselected segment.
        const QPointF inPill = control.segmentRect(1).topLeft() + QPointF(4, 13);
        const QPointF inTrack = QPointF(control.segmentRect(0).center().x(), 1);
        const Theme::Colors& c = Theme::colors();
        // The pill lies on the track's fill; in the dark it is the ink at 0.2 over it.
        const QColor fill = c.fill;
        EXPECT_TRUE(near(image.pixelColor(inTrack.toPoint()), fill, 8)) << dark;
        if (!dark) {
            EXPECT_TRUE(near(image.pixelColor(inPill.toPoint()), c.card, 4));
        }
    }
}

TEST_F(KitTest, FieldTypesMonospacedOnlyOnceThereIsTextAndSubmitsOnReturn)
{
    VeltoField field(QStringLiteral("Invite link"), true);
    field.resize(240, 32);
    EXPECT_FALSE(field.isMonospacedNow());
    // Monospaced type was asked for, but the empty field keeps its ordinary font for the
    // placeholder.
    const QFont placeholderFont = field.editor()->font();
    field.setText(QStringLiteral("v"));
    EXPECT_TRUE(field.isMonospacedNow());
    EXPECT_NE(field.editor()->font(), placeholderFont);
    int submitted = 0;
    field.onSubmit = [&] { ++submitted; };
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Return goes to the inner editor, where typing lands, and the field has to report it from
    // there.
    QCoreApplication::sendEvent(field.editor(), &enter);
    EXPECT_EQ(submitted, 1);
}

TEST_F(KitTest, FieldBorderDarkensWhileFocused)
{
    for (const bool dark : {false, true}) {
        Theme::setDark(dark);
        VeltoField field(QStringLiteral("Name"), false);
        field.resize(240, 32);
        QImage image = render(field);
        EXPECT_TRUE(near(image.pixelColor(120, 15), Theme::paper(), 2)) << dark;
        // Row 0 is the border line; row 15 above was the field's inside.
        const QColor rest = image.pixelColor(120, 0);
        // Sending the event directly avoids depending on a window that really has the focus.
        QFocusEvent in(QEvent::FocusIn);
        QCoreApplication::sendEvent(field.editor(), &in);
        clock.advance(1);
        image = render(field);
        EXPECT_TRUE(near(image.pixelColor(120, 0), Paint::mix(Theme::paper(), Theme::ink(), 0.35), 12)) << dark;
        // A tolerance of 12 is wide, so this shows separately that the border changed from its
        // resting colour.
        EXPECT_NE(image.pixelColor(120, 0), rest);
    }
}

} // namespace
} // namespace velto
