#include "platform/Scheduler.h"
#include "support/DesktopFont.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Programs below the kit have no animations to hold.
#if __has_include("app/Kit/Motion.h")
#include "app/Kit/Motion.h"
#define VELTO_TEST_HAS_MOTION 1
#endif

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Views are tested offscreen: painted into images and driven by synthetic events.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Words learnt by spelling tests go to a word list of this run, never the user's.
    QTemporaryDir spelling;
    qputenv("ENCHANT_CONFIG_DIR", spelling.path().toUtf8());
    QApplication app(argc, argv);
    velto::test::pinDesktopFont();
    // No picture may depend on how busy the machine is: animations stand
    // still unless a test moves their clock (test::MotionClock).
#ifdef VELTO_TEST_HAS_MOTION
    velto::ManualScheduler stillClock;
    velto::Motion::setScheduler(&stillClock);
#endif
    return RUN_ALL_TESTS();
}
