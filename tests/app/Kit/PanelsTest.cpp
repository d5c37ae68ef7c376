/*
 * Checks dialogs, scrims, panel surfaces, drop panels and toasts through synthetic mouse and key
 * events and rendered pixels. The views do not close themselves here: they report through
 * callbacks, which the fixtures record as a list of events or a count, so a view stays usable
 * after it has asked to be dismissed and the order of callbacks can be compared. Each fixture
 * attaches the test's motion to its window before it makes a view, so that entrances run on the
 * manual clock. Tests set Reduce Motion before showing a view when they need its final look at
 * once.
 */
#include "app/Kit/Panels.h"
#include "app/Kit/DialogView.h"
#include "app/Kit/DropPanel.h"
#include "app/Kit/ToastView.h"

#include <QApplication>

#include "InputTestSupport.h"
#include "KitTestSupport.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QMouseEvent>

namespace velto {
namespace {

using Button = DialogRequest::Button;
using test::key;
using test::KitTest;
using test::near;

// Delivers a left button event straight to the widget, before returning. The buttons argument is
// what is still held after the event, so a release must pass Qt::NoButton.
void send(QWidget& widget, QEvent::Type type, QPointF at, Qt::MouseButtons buttons = Qt::LeftButton)
{
    QMouseEvent event(type, at, widget.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

TEST(DialogRequest, ReturnCancelsOnlyACancellableDestructiveDialog)
{
    struct Case {
        bool destructive, cancellable;
        QList<Button> buttons;
        Button onReturn;
    };
    // Return picks cancel in just one of the four combinations. A destructive dialog that cannot
    // be cancelled has no cancel button to fall back on, so Return confirms there.
    const Case cases[] = {
        {true, true, {Button::cancel, Button::confirm}, Button::cancel},
        {false, true, {Button::cancel, Button::confirm}, Button::confirm},
        {true, false, {Button::confirm}, Button::confirm},
        {false, false, {Button::confirm}, Button::confirm},
    };
    for (const Case& c : cases) {
        DialogRequest request{QUuid::createUuid(), {}, {}, {}, c.destructive, c.cancellable, {}};
        EXPECT_EQ(request.buttons(), c.buttons) << c.destructive << c.cancellable;
        EXPECT_EQ(request.returnButton(), c.onReturn) << c.destructive << c.cancellable;
    }
    EXPECT_NE(DialogRequest().id, DialogRequest().id);
}

// Dialogs are opened as children of the window, which is how they find the motion attached to it
// in SetUp.
class DialogTest : public KitTest {
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        motion->attach(&window);
    }

    std::vector<QString> events;
    QWidget window;

    // The view has a parent and a unique_ptr. The pointer goes first, at the end of the test, and
    // a deleted QWidget takes itself off its parent, so the window does not delete it again. The
    // title holds markup on purpose, for the plain text check, and the message is empty.
    std::unique_ptr<DialogView> open(bool destructive, bool cancellable)
    {
        window.resize(800, 600);
        DialogRequest request{QUuid::createUuid(), QStringLiteral("Delete <b>Plans</b>?"), QString(),
                              QStringLiteral("Delete"), destructive, cancellable,
                              [this] { events.push_back(QStringLiteral("action")); }};
        auto view = std::make_unique<DialogView>(request, [this] { events.push_back(QStringLiteral("dismiss")); },
                                                 &window);
        return view;
    }
};

// On the destructive dialog Return and Escape both end in a lone dismiss, without the action. On
// the plain one Return confirms, which gives two events, the dismiss first.
TEST_F(DialogTest, KeysFollowTheDestructiveRule)
{
    auto destructive = open(true, true);
    key(*destructive, Qt::Key_Return);
    EXPECT_EQ(events, (std::vector<QString>{QStringLiteral("dismiss")}));
    events.clear();
    key(*destructive, Qt::Key_Escape);
    EXPECT_EQ(events, (std::vector<QString>{QStringLiteral("dismiss")}));
    events.clear();
    auto plain = open(false, true);
    key(*plain, Qt::Key_Return);
    EXPECT_EQ(events, (std::vector<QString>{QStringLiteral("dismiss"), QStringLiteral("action")}));
}

TEST_F(DialogTest, ConfirmDismissesBeforeItActsAndAClickOutsideOnlyDismisses)
{
    auto view = open(true, false);
    const auto buttons = view->card()->findChildren<QAbstractButton*>();
    ASSERT_EQ(buttons.size(), 1); // not cancellable: the confirm button alone
    buttons.front()->click();
    EXPECT_EQ(events, (std::vector<QString>{QStringLiteral("dismiss"), QStringLiteral("action")}));
    events.clear();
    // The point is in the corner of an 800 by 600 view, away from the centred card. The dialog
    // cannot be cancelled by a button, yet the click outside still dismisses it, and the action
    // must not run.
    send(*view, QEvent::MouseButtonPress, QPointF(5, 5));
    send(*view, QEvent::MouseButtonRelease, QPointF(5, 5), Qt::NoButton);
    EXPECT_EQ(events, (std::vector<QString>{QStringLiteral("dismiss")}));
}

TEST_F(DialogTest, CardIsCentredAndShowsTheTitleAsPlainText)
{
    auto view = open(false, true);
    // The card widget is larger than what the user sees, since it includes room for its shadow.
    // Without taking the margins off, the width would not match cardWidth. The centre is compared
    // within 1 because QRect::center rounds to whole pixels.
    const QRect surface = view->card()->geometry().marginsRemoved(Panels::shadowMargins());
    EXPECT_EQ(surface.width(), DialogView::cardWidth);
    EXPECT_NEAR(surface.center().x(), 400, 1);
    const auto labels = view->card()->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 1); // no message line for an empty message
    EXPECT_EQ(labels.front()->textFormat(), Qt::PlainText);
}

// A graphics effect makes the card render through an offscreen pixmap, so it must be removed when
// the entrance ends. With Reduce Motion there is no entrance and so no effect at any point.
TEST_F(DialogTest, CardComesInWithAnEffectThatGoesWhenItIsDone)
{
    auto view = open(false, true);
    window.show();
    view->show();
    EXPECT_NE(view->card()->graphicsEffect(), nullptr);
    clock.advance(1);
    EXPECT_EQ(view->card()->graphicsEffect(), nullptr);
    motion->reduce = true;
    auto still = open(false, true);
    still->show();
    EXPECT_EQ(still->card()->graphicsEffect(), nullptr);
    EXPECT_EQ(Panels::entranceScale(DialogView::entranceScale, 0), 0.96);
}

// With Reduce Motion the scrim is at full strength as soon as it is shown, so it can be rendered
// without moving the clock. Dark uses black at 0.45, light uses the ink colour at 0.3.
TEST_F(KitTest, ScrimDimsByAppearanceAndIsAtFullStrengthUnderReduceMotion)
{
    motion->reduce = true;
    for (const bool dark : {false, true}) {
        Theme::setDark(dark);
        Scrim scrim;
        motion->attach(&scrim);
        scrim.resize(20, 20);
        scrim.show();
        const QColor want = dark ? QColor::fromRgbF(0, 0, 0, 0.45f) : Paint::faded(Theme::ink(), 0.3);
        EXPECT_TRUE(near(render(scrim).pixelColor(10, 10), want, 3)) << dark;
    }
}

TEST_F(KitTest, ScrimFadesInFromClear)
{
    Scrim scrim;
    motion->attach(&scrim);
    scrim.resize(20, 20);
    scrim.show();
    EXPECT_EQ(scrim.strength(), 0);
    // After 0.06 s the fade is past 0.3, and at 0.16 s in total it must be complete.
    clock.advance(0.06);
    EXPECT_GT(scrim.strength(), 0.3);
    clock.advance(0.1);
    EXPECT_EQ(scrim.strength(), 1);
}

TEST_F(KitTest, PanelSurfaceFillsWithItsColourOrTheCard)
{
    // The grain is shared by the whole program, so it is kept here and put back at the end. It is
    // off during the test because grain would shift the sampled pixels away from the plain colour.
    const Grain grain = Theme::grain();
    Theme::setGrain(Grain::none);
    for (const bool dark : {false, true}) {
        Theme::setDark(dark);
        QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        // This surface spans 40 to 140 both ways, so the sample at (90, 90) is its centre and the
        // one at (90, 150) lies 10 below its lower edge, where only the shadow can have painted.
        Panels::paintSurface(p, QRectF(40, 40, 100, 100), 14);
        Panels::paintSurface(p, QRectF(150, 10, 40, 40), 8, QColor(Qt::red));
        p.end();
        EXPECT_TRUE(near(image.pixelColor(90, 90), Theme::card())) << dark;
        EXPECT_TRUE(near(image.pixelColor(170, 30), Qt::red)) << dark;
        EXPECT_GT(image.pixelColor(90, 150).alpha(), 0) << "the shadow falls below";
    }
    Theme::setGrain(grain);
}

class DropPanelTest : public KitTest {
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        motion->attach(&window);
    }

    QWidget window;
    int dismissals = 0;

    // The panel belongs to the window, so tests hold a plain pointer and do not delete it. The
    // direction is set before the panel is made. A test may open a second panel while the first is
    // still there.
    DropPanel* open(Qt::LayoutDirection direction)
    {
        window.resize(600, 400);
        window.setLayoutDirection(direction);
        auto* content = new QWidget;
        content->setMinimumSize(200, 120);
        return new DropPanel([this] { ++dismissals; }, content, &window);
    }
};

TEST_F(DropPanelTest, HangsFromTheTopTrailingCorner)
{
    const QRect ltr = open(Qt::LeftToRight)->panelRect();
    EXPECT_EQ(ltr.top(), DropPanel::topInset);
    // QRect::right() is left + width - 1, hence the extra 1: a panel touching the edge of the 600
    // wide window has right() 599 and an inset of 0.
    EXPECT_EQ(600 - ltr.right() - 1, DropPanel::trailingInset);
    // The first rectangle is a copy, so turning the window right to left here does not change what
    // was measured above. The trailing side is now the left one.
    const QRect rtl = open(Qt::RightToLeft)->panelRect();
    EXPECT_EQ(rtl.left(), DropPanel::trailingInset);
}

TEST_F(DropPanelTest, ClosesOnAClickOutsideOrEscapeOnly)
{
    DropPanel* panel = open(Qt::LeftToRight);
    // A press is enough to close the panel; no release is sent. The callback only counts, so the
    // same panel can go on to receive Escape and bring the count to 2.
    send(*panel, QEvent::MouseButtonPress, panel->panelRect().center());
    EXPECT_EQ(dismissals, 0);
    send(*panel, QEvent::MouseButtonPress, QPointF(20, 300));
    EXPECT_EQ(dismissals, 1);
    key(*panel, Qt::Key_Escape);
    EXPECT_EQ(dismissals, 2);
}

TEST(ToastView, DragThresholdsAndFade)
{
    struct Case {
        QPointF drag;
        bool dismisses;
    };
    // The two axes have separate limits. Sideways 60 stays and 70 dismisses; up or down 24 stays
    // and 25 dismisses. They do not add up: (59, 23) is under both limits and stays, though its
    // length is about 63.
    const Case cases[] = {{{0, 30}, true},  {{0, -25}, true}, {{0, 24}, false}, {{50, 0}, false},
                          {{-70, 0}, true}, {{60, 0}, false}, {{59, 23}, false}};
    for (const Case& c : cases)
        EXPECT_EQ(ToastView::dragDismisses(c.drag), c.dismisses) << c.drag.x() << "," << c.drag.y();
    EXPECT_EQ(ToastView::opacityFor({0, 0}), 1);
    // Opposite signs do not cancel each other: 30 right and 30 up fades the bar to half.
    EXPECT_EQ(ToastView::opacityFor({30, -30}), 0.5);
    EXPECT_EQ(ToastView::opacityFor({100, 40}), 0);
}

class ToastTest : public KitTest {
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        motion->attach(&window);
    }

    std::vector<QString> events;
    QWidget window;

    // Opens a toast as a child of the window and shows both, which starts the entrance. Passing
    // nullopt for the action makes a toast without a button. The place (100, 200) is the home that
    // a short drag must return to.
    ToastView* show(std::optional<QString> action)
    {
        window.resize(600, 300);
        Toast toast{QUuid::createUuid(), QStringLiteral("Moved to Trash"), action,
                    [this] { events.push_back(QStringLiteral("action")); }, QStringLiteral("trash")};
        auto* view = new ToastView(toast, [this] { events.push_back(QStringLiteral("dismiss")); },
                                   [this](bool on) { events.push_back(on ? QStringLiteral("pause") : QStringLiteral("resume")); },
                                   &window);
        view->move(100, 200);
        window.show();
        view->show();
        return view;
    }

    // The whole distance is covered by one move event, starting from the middle of the bar. The
    // clock does not advance, so any spring back has yet to run when this returns.
    void drag(ToastView& view, QPointF by)
    {
        const QPointF start = view.barRect().center();
        send(view, QEvent::MouseButtonPress, start);
        send(view, QEvent::MouseMove, start + by);
        send(view, QEvent::MouseButtonRelease, start + by, Qt::NoButton);
    }
};

TEST_F(ToastTest, ComesInWithAnEaseUnlessMotionIsReduced)
{
    ToastView* view = show(std::nullopt);
    EXPECT_EQ(view->barOpacity(), 0);
    clock.advance(0.3);
    EXPECT_EQ(view->barOpacity(), 1);
    motion->reduce = true;
    EXPECT_EQ(show(std::nullopt)->barOpacity(), 1);
}

// Reduce Motion is on, yet the way back is animated: at 0.09 s the toast is still right of its
// home and by 0.29 s it is there. A drag of 50 is under the sideways limit and reports nothing,
// while 70 is over it and reports one dismiss.
TEST_F(ToastTest, LongDragsDismissAndShortOnesSpringBackEvenUnderReduceMotion)
{
    motion->reduce = true;
    ToastView* view = show(std::nullopt);
    const QPoint home = view->pos();
    drag(*view, {50, 0});
    EXPECT_TRUE(events.empty());
    clock.advance(0.09);
    EXPECT_GT(view->pos().x(), home.x()); // still on its way back
    clock.advance(0.2);
    EXPECT_EQ(view->pos(), home);
    drag(*view, {70, 0});
    EXPECT_EQ(events, (std::vector<QString>{QStringLiteral("dismiss")}));
    EXPECT_EQ(view->pos(), home + QPoint(70, 0)); // left where it was dragged
}

// The order is the reverse of the dialog's: a toast runs its action first and then dismisses. The
// toast without an action must have no button at all, not a hidden one.
TEST_F(ToastTest, ActionRunsThenDismissesAndOnlyWhenThereIsOne)
{
    EXPECT_TRUE(show(std::nullopt)->findChildren<QAbstractButton*>().isEmpty());
    ToastView* view = show(QStringLiteral("Undo"));
    const auto buttons = view->findChildren<QAbstractButton*>();
    ASSERT_EQ(buttons.size(), 1);
    buttons.front()->click();
    EXPECT_EQ(events, (std::vector<QString>{QStringLiteral("action"), QStringLiteral("dismiss")}));
}

// The toast waits for a keyboard user on its action as for a pointer on it:
// it asks once to pause while either holds it, and to go on once neither does.
TEST_F(ToastTest, PausesWhileThePointerOrTheKeyboardHoldsIt)
{
    ToastView* view = show(QStringLiteral("Undo"));
    // Qt gives a widget the keyboard focus only in the active window, so without this line
    // setFocus would not reach the button and the keyboard half of the test would see no events.
    QApplication::setActiveWindow(&window);
    QAbstractButton* undo = view->findChild<QAbstractButton*>();
    ASSERT_NE(undo, nullptr);
    QWidget elsewhere(&window);
    elsewhere.setFocusPolicy(Qt::StrongFocus);
    elsewhere.show();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QEvent leave(QEvent::Leave);
    // The first round starts with focus, which pauses. The pointer comes and goes while the focus
    // stays, so neither event reports anything, and the toast resumes only when the focus moves
    // elsewhere.
    undo->setFocus(Qt::TabFocusReason);
    QCoreApplication::sendEvent(view, &enter);
    QCoreApplication::sendEvent(view, &leave);
    elsewhere.setFocus(Qt::TabFocusReason);
    // The second round starts with the pointer, which pauses. The focus arrives before the pointer
    // leaves, so the hold passes from one to the other without a resume, and the last line ends
    // it. Two rounds give four events.
    QCoreApplication::sendEvent(view, &enter);
    undo->setFocus(Qt::TabFocusReason);
    QCoreApplication::sendEvent(view, &leave);
    elsewhere.setFocus(Qt::TabFocusReason);
    EXPECT_EQ(events,
        (std::vector<QString> {QStringLiteral("pause"), QStringLiteral("resume"), QStringLiteral("pause"),
            QStringLiteral("resume")}));
}

TEST_F(ToastTest, BarIsInkInEachAppearance)
{
    // The bar is at full opacity as soon as it is shown, so the sampled pixel is the ink itself
    // and not a half faded mix.
    motion->reduce = true;
    for (const bool dark : {false, true}) {
        Theme::setDark(dark);
        ToastView* view = show(std::nullopt);
        QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        view->render(&image);
        const QPointF inside = view->barRect().topLeft() + QPointF(6, 20);
        EXPECT_TRUE(near(image.pixelColor(inside.toPoint()), Theme::ink())) << dark;
    }
}

} // namespace
} // namespace velto
