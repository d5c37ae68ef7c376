/*
 * Applies the interface font to the whole application, then checks that a plain label and the
 * paint helper's fonts both resolve to its family.
 */
#include "app/Appearance.h"
#include "app/Views/Kit/Paint.h"
#include "core/Theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QSet>
#include <gtest/gtest.h>

using namespace velto;

// Medium and semibold are faces of their own in every view, not regular and
// bold again, whatever the desktop's family has.
TEST(AppearanceInterfaceFont, ViewsDrawFourWeightsOfTheInterfaceFamily)
{
    BundledFonts::registerFonts();
    if (!QFontDatabase::hasFamily(QStringLiteral("Inter")))
        GTEST_SKIP() << "bundled fonts not found; run scripts/fetch-fonts and rebuild";
    // Application-wide state, put back at the end; the checks between are EXPECTs, so a failure
    // still reaches that line.
    const QFont desktop = QApplication::font();
    Appearance::applyInterfaceFont();

    const QLabel label;
    EXPECT_EQ(QFontInfo(label.font()).family(), InterfaceFont::family());
    // Holds matched style names, not requested ones: were Medium drawn with the Regular face, the
    // set would end at 3.
    QSet<QString> styles;
    for (const QFont::Weight weight : {QFont::Normal, QFont::Medium, QFont::DemiBold, QFont::Bold}) {
        const QFontInfo drawn(Paint::systemFont(13, weight));
        EXPECT_EQ(drawn.family(), InterfaceFont::family());
        styles.insert(drawn.styleName());
    }
    EXPECT_EQ(styles.size(), 4) << QStringList(styles.values()).join(u", ").toStdString();
    QApplication::setFont(desktop);
}
