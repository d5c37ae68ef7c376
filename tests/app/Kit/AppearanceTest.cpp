#include "app/Model/Appearance.h"
#include "app/Kit/Paint.h"
#include "core/Theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QRawFont>
#include <QSet>
#include <gtest/gtest.h>

using namespace velto;
using namespace Qt::StringLiterals;

// Medium and semibold are faces of their own in every view, not regular and
// bold again, whatever the desktop's family has.
TEST(AppearanceInterfaceFont, ViewsDrawFourWeightsOfTheInterfaceFamily)
{
    BundledFonts::registerFonts();
    if (!QFontDatabase::hasFamily(QStringLiteral("Inter")))
        GTEST_SKIP() << "bundled fonts not found; run scripts/fetch-fonts and rebuild";
    const QFont desktop = QApplication::font();
    Appearance::applyInterfaceFont();

    const QLabel label;
    EXPECT_EQ(QFontInfo(label.font()).family(), InterfaceFont::family());
    QSet<QString> styles;
    for (const QFont::Weight weight : {QFont::Normal, QFont::Medium, QFont::DemiBold, QFont::Bold}) {
        const QFontInfo drawn(Paint::systemFont(13, weight));
        EXPECT_EQ(drawn.family(), InterfaceFont::family());
        styles.insert(drawn.styleName());
    }
    EXPECT_EQ(styles.size(), 4) << QStringList(styles.values()).join(u", ").toStdString();
    QApplication::setFont(desktop);
}

// Arabic interface text, whose letters the Latin family lacks, keeps its
// weights apart too: in a family of its own, not the one face the desktop
// falls back to.
TEST(AppearanceInterfaceFont, ArabicTextDrawsFourWeightsOfItsOwnFamily)
{
    BundledFonts::registerFonts();
    if (!QFontDatabase::hasFamily(QStringLiteral("IBM Plex Sans Arabic")))
        GTEST_SKIP() << "bundled fonts not found; run scripts/fetch-fonts and rebuild";
    const QFont desktop = QApplication::font();
    Appearance::applyInterfaceFont();

    QSet<QString> styles;
    for (const QFont::Weight weight : {QFont::Normal, QFont::Medium, QFont::DemiBold, QFont::Bold}) {
        const QRawFont drawn = QRawFont::fromFont(Paint::systemFont(13, weight), QFontDatabase::Arabic);
        EXPECT_EQ(drawn.familyName(), u"IBM Plex Sans Arabic"_s) << weight;
        styles.insert(drawn.styleName());
    }
    EXPECT_EQ(styles.size(), 4) << QStringList(styles.values()).join(u", ").toStdString();
    // Latin letters stay in the interface family.
    EXPECT_EQ(QRawFont::fromFont(Paint::systemFont(13), QFontDatabase::Latin).familyName(),
        InterfaceFont::family());
    QApplication::setFont(desktop);
}

// Whoever hears that the look went dark or light reads the standard
// widgets' palette in it already, and hears it once.
TEST(AppearanceApply, TheLooksListenersHearOnceThePaletteIsInPlace)
{
    const bool wasDark = Theme::isDark();
    QList<bool> paletteFollowed;
    QObject listener;
    QObject::connect(&Theme::notifier(), &ThemeNotifier::themeDidChange, &listener, [&] {
        paletteFollowed << (QApplication::palette().color(QPalette::Window) == Theme::paper()
            && QApplication::palette().color(QPalette::Text) == Theme::ink());
    });
    for (const bool dark : {!wasDark, wasDark}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        paletteFollowed.clear();
        Appearance::apply(dark);
        EXPECT_EQ(paletteFollowed, QList<bool> {true});
    }
}
