#include "app/Kit/DialogView.h"
#include "app/Kit/DropPanel.h"
#include "app/Kit/Panels.h"
#include "app/Kit/SegmentedControl.h"
#include "app/Kit/Spinner.h"
#include "app/Kit/ToastView.h"

#include "KitTestSupport.h"

#include <QLabel>

#include <functional>

namespace velto {
namespace {

using test::KitTest;

// Closing a settings section or a panel can free a control the moment after
// it came on screen; what it started then must go with it.
TEST_F(KitTest, ControlsFreedRightAfterShowingLeaveNoTimerBehind)
{
    QWidget window;
    motion->attach(&window);
    window.resize(600, 400);
    window.show();
    const struct {
        const char* name;
        std::function<QWidget*()> make;
    } cases[] = {
        {"segmented control",
            [&] {
                return new VeltoSegmented(
                    {{1, QStringLiteral("One")}, {2, QStringLiteral("Two")}}, 1, &window);
            }},
        {"spinner", [&] { return new VeltoSpinner(16, &window); }},
        {"drop panel", [&] { return new DropPanel([] {}, new QLabel(QStringLiteral("Panel")), &window); }},
        {"dialog",
            [&] {
                DialogRequest request {QUuid::createUuid(), QStringLiteral("Delete?"), QString(),
                    QStringLiteral("Delete"), true, true, [] {}};
                return new DialogView(
                    request, [] {}, &window);
            }},
        {"toast",
            [&] {
                Toast toast;
                toast.message = QStringLiteral("Moved");
                return new ToastView(
                    toast, [] {}, [](bool) {}, &window);
            }},
        {"scrim", [&] { return new Scrim(&window); }},
    };
    for (const auto& c : cases) {
        QWidget* control = c.make();
        control->show();
        EXPECT_GT(clock.pendingCount(), 0u) << c.name << " started nothing on show";
        delete control;
        EXPECT_EQ(clock.pendingCount(), 0u) << c.name;
        // A task left behind would write to the freed control here.
        clock.advance(1);
    }
}

} // namespace
} // namespace velto
