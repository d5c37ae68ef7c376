/*
 * Checks how a tip's label is split, where its pill lands, when it appears and what takes it away,
 * on a clock that the tests move by hand. The fixture replaces text measuring with a fixed width
 * per character, so pill sizes are exact whatever fonts are installed. Most tests call show or
 * hover straight on the fixture's own controller and read current() afterwards. The last one sends
 * an enter event to a control instead, and follows it through the window's menu host to a second
 * controller, the one in kit.
 */
#include "app/Kit/TipController.h"

#include "app/Kit/KitServices.h"
#include "app/Kit/MenuHost.h"
#include "app/Kit/VeltoMenu.h"

#include "KitTestSupport.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

namespace velto {
namespace {

using test::KitTest;

// Ten points a character.
qreal fixedTipMeasure(const QString& text)
{
    return text.size() * 10;
}

TEST(TipLabel, SplitsAtTheFirstTwoSpaces)
{
    struct Case {
        QString label;
        QString text;
        std::optional<QString> shortcut;
    };
    // The label is cut at the first pair of spaces and the shortcut ends at the next pair, so
    // "More" is dropped. A pair at the very start leaves an empty text but still gives a shortcut,
    // while a single space never splits.
    const std::vector<Case> cases = {
        {"Pin note  Ctrl+Shift+P", "Pin note", "Ctrl+Shift+P"},
        {"Pin note", "Pin note", std::nullopt},
        {"One space only", "One space only", std::nullopt},
        {"Label  Short  More", "Label", "Short"},
        {"  Ctrl+B", "", "Ctrl+B"},
    };
    for (const Case& c : cases) {
        const auto [text, shortcut] = TipController::split(c.label);
        EXPECT_EQ(text, c.text) << c.label.toStdString();
        EXPECT_EQ(shortcut, c.shortcut) << c.label.toStdString();
    }
}

class TipTest : public KitTest {
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        clock.advance(10); // a tip hidden at start-up is long gone
        tips.setMeasure(fixedTipMeasure);
        window.resize(400, 300);
        a.setGeometry(40, 40, 30, 20);
        b.setGeometry(100, 40, 30, 20);
    }
    QString shown() const { return tips.current() ? tips.current()->label : QString(); }

    // Order matters here: tips is built on menus, so menus has to come first and go last.
    MenuController menus {clock};
    TipController tips {clock, menus};
    // The services a window's controls find through its menu host.
    KitServices kit {clock};
    // The window is declared before its children, so a and b are destroyed first and take
    // themselves off its child list. The other way round, the window would delete members it did
    // not allocate.
    QWidget window;
    QWidget a {&window};
    QWidget b {&window};
};

TEST_F(TipTest, PlacesThePillBelowOrAboveInsideTheMargins)
{
    struct Case {
        const char* name;
        QSize window;
        QRectF rect;
        QString label;
        QRectF pill;
    };
    // "Tip" measures 30 and its pill is 50 wide, so the padding takes 20. Centred on x 110 it
    // starts at 85, and it sits 7 below the rect's bottom of 120. For the rect at 250 a pill below
    // would end at 303, past the window's 300, so it goes above at 250 - 7 - 26 = 217. Near the
    // right edge 365 is pulled back to 400 - 8 - 50 = 342; when both margins cannot be kept, the
    // left one wins. The shortcut adds its own 60 and a gap of 10.
    const std::vector<Case> cases = {
        {"centred below", {400, 300}, {100, 100, 20, 20}, "Tip", {85, 127, 50, 26}},
        {"above near the bottom", {400, 300}, {100, 250, 20, 20}, "Tip", {85, 217, 50, 26}},
        {"shifted left near the right edge", {400, 300}, {380, 100, 20, 20}, "Tip", {342, 127, 50, 26}},
        {"from the left margin in a narrow window", {40, 300}, {10, 100, 20, 20}, "Tip", {8, 127, 50, 26}},
        {"shortcut after a gap", {400, 300}, {100, 100, 20, 20}, "Pin note  Ctrl+P", {25, 127, 170, 26}},
    };
    for (const Case& c : cases) {
        window.resize(c.window);
        tips.show(c.label, c.rect, &window);
        ASSERT_TRUE(tips.current()) << c.name;
        EXPECT_EQ(QRectF(tips.current()->origin, tips.current()->size), c.pill) << c.name;
        EXPECT_EQ(tips.current()->window, &window) << c.name;
    }
    EXPECT_EQ(tips.current()->label, "Pin note");
    EXPECT_EQ(tips.current()->shortcut, "Ctrl+P");
}

TEST_F(TipTest, WaitsHalfASecondUnlessATipWasJustShowing)
{
    window.show();
    enum Kind { enter, leave, wait, openMenu, closeMenu };
    struct Step {
        Kind kind;
        QWidget* control;
        double seconds;
        QString expected;
    };
    // Leaving after 0.3 s must cancel the wait, or the next 0.5 s would bring the tip up. Once a
    // tip has been hidden, another comes at once after 0.39 s but waits in full after 0.41 s. An
    // open menu hides the tip and keeps a new hover from starting one, and closing it does not
    // bring up the tip of the control already hovered: that takes a fresh enter.
    const std::vector<Step> steps = {
        {enter, &a, 0, ""},
        {wait, nullptr, 0.3, ""},
        {leave, &a, 0, ""},
        {wait, nullptr, 0.5, ""},
        {enter, &a, 0, ""},
        {wait, nullptr, 0.49, ""},
        {wait, nullptr, 0.02, "a"},
        {leave, &a, 0, ""},
        {enter, &b, 0, "b"},
        {leave, &b, 0, ""},
        {wait, nullptr, 0.39, ""},
        {enter, &a, 0, "a"},
        {leave, &a, 0, ""},
        {wait, nullptr, 0.41, ""},
        {enter, &a, 0, ""},
        {wait, nullptr, 0.5, "a"},
        {openMenu, nullptr, 0, ""},
        {leave, &a, 0, ""},
        {enter, &b, 0, ""},
        {wait, nullptr, 0.6, ""},
        {closeMenu, nullptr, 0, ""},
        {leave, &b, 0, ""},
        {enter, &b, 0, ""},
        {wait, nullptr, 0.5, "b"},
    };
    // The object name doubles as the label, so shown() tells which control the tip belongs to.
    a.setObjectName("a");
    b.setObjectName("b");
    int index = 0;
    for (const Step& step : steps) {
        switch (step.kind) {
        case enter:
        case leave:
            tips.hover(step.kind == enter, step.control->objectName(), AnchorBox {step.control});
            break;
        case wait:
            clock.advance(step.seconds);
            break;
        case openMenu:
            menus.present({MenuEntry::makeRow({.title = "Row"})}, QPointF(200, 200), &window);
            break;
        case closeMenu:
            menus.close();
            break;
        }
        EXPECT_EQ(shown(), step.expected) << "step " << index;
        ++index;
    }
}

TEST_F(TipTest, AnyClickKeyOrScrollHidesTheTipAndPassesOn)
{
    struct Counter : QWidget {
        int received = 0;
        bool event(QEvent* e) override
        {
            // Counted before QWidget handles the event, so the count shows delivery whether or not
            // the event is accepted.
            const auto t = e->type();
            if (t == QEvent::MouseButtonPress || t == QEvent::KeyPress || t == QEvent::Wheel)
                ++received;
            return QWidget::event(e);
        }
    } target;
    using Send = std::function<void(QWidget&)>;
    const std::vector<std::pair<const char*, Send>> inputs = {
        {"left press",
            [](QWidget& w) {
                QMouseEvent e(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
                QCoreApplication::sendEvent(&w, &e);
            }},
        {"right press",
            [](QWidget& w) {
                QMouseEvent e(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::RightButton,
                    Qt::RightButton, Qt::NoModifier);
                QCoreApplication::sendEvent(&w, &e);
            }},
        {"key press",
            [](QWidget& w) {
                QKeyEvent e(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
                QCoreApplication::sendEvent(&w, &e);
            }},
        {"scroll",
            [](QWidget& w) {
                QWheelEvent e(QPointF(1, 1), QPointF(1, 1), {}, QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
                QCoreApplication::sendEvent(&w, &e);
            }},
    };
    int expectedReceived = 0;
    for (const auto& [name, send] : inputs) {
        // The tip belongs to window while the input goes to target, a separate top-level widget,
        // so hiding cannot depend on where the input lands.
        tips.show("Tip", QRectF(10, 10, 10, 10), &window);
        send(target);
        EXPECT_FALSE(tips.current()) << name;
        // The count has to rise by exactly one per input: a swallowed event would leave it behind,
        // one delivered twice would put it ahead.
        EXPECT_EQ(target.received, ++expectedReceived) << name;
    }
}

TEST_F(TipTest, AControlWithATipShowsItAndTakesItAlongWhenHidden)
{
    // The host refers to kit, which the fixture declares before window, so kit is still alive when
    // the window is destroyed.
    new MenuHost(&window, kit);
    TipController& windowTips = kit.tips;
    window.show();
    // The label carries no shortcut of its own; the one expected below comes from the command.
    tip(&a, "Pin note", Command::pinNote);
    QEnterEvent enter(QPointF(1, 1), QPointF(41, 41), QPointF(41, 41));
    QCoreApplication::sendEvent(&a, &enter);
    clock.advance(TipController::delay);
    ASSERT_TRUE(windowTips.current());
    EXPECT_EQ(windowTips.current()->label, "Pin note");
    EXPECT_EQ(windowTips.current()->shortcut, "Ctrl+Shift+P");
    EXPECT_EQ(windowTips.current()->window, &window);
    // Just the height is checked, because the fixed measure was set on the fixture's other
    // controller and the centred x depends on the text's width.
    EXPECT_EQ(windowTips.current()->origin.y(), 40 + 20 + TipController::gap);
    // No leave event is sent, so hiding the control must be enough to drop its tip.
    a.hide();
    EXPECT_FALSE(windowTips.current());
}

} // namespace
} // namespace velto
