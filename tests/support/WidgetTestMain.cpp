#include "support/DesktopFont.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
    return RUN_ALL_TESTS();
}
