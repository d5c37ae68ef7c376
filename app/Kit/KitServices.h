#pragma once

#include "app/Kit/ContextMenu.h"
#include "app/Kit/InputMode.h"
#include "app/Kit/Motion.h"
#include "app/Kit/TipController.h"
#include "app/Kit/VeltoMenu.h"
#include "platform/Scheduler.h"

#include <functional>

class QAccessibleEvent;
class QWidget;

namespace velto {

// The kit's pieces that watch the whole application's input: whether the
// keyboard is in use, the one in-window menu, the tooltip and the context
// menus; and the motion its animations run on. The application around the windows owns one set; each window's
// MenuHost carries it, and a widget finds it through its window. Tests and
// previews make their own.
struct KitServices {
    // Animations run on scheduler too; reduceMotion reads the Reduce Motion
    // setting (off without one).
    explicit KitServices(Scheduler& scheduler, std::function<bool()> reduceMotion = {});
    KitServices(const KitServices&) = delete;
    KitServices& operator=(const KitServices&) = delete;

    InputMode inputMode;
    MenuController menus;
    TipController tips;
    ContextTargets contextTargets;
    MotionContext motion;
    // Hears every accessibility event the windows' views tell, beside the
    // desktop's bridge. Tests listen here, where no bridge runs.
    std::function<void(QAccessibleEvent*)> accessibilityListener;

    // The set of widget's window; none while it is in no window with a MenuHost.
    static KitServices* of(const QWidget* widget);
    // Calls use with the set of widget's window: at once when it is in one,
    // else the first time widget shows in one. Never after widget is gone.
    static void reach(QWidget* widget, std::function<void(KitServices&)> use);
};

} // namespace velto
