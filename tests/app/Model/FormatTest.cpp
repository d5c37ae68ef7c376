#include "app/Model/Format.h"

#include <gtest/gtest.h>

namespace velto {
namespace {

const QLocale us(QStringLiteral("en_US"));
const QDateTime now(QDate(2026, 12, 13), QTime(15, 30));

// Newer locale data puts a narrow no-break space before AM and PM.
QString compact(QString text)
{
    return text.remove(QChar(0x202F)).remove(u' ');
}

TEST(Format, RowDateNamesRecentDaysAndDatesBeyondAWeek)
{
    struct Case {
        QDateTime date;
        QString text;
    };
    const Case cases[] = {
        {QDateTime(QDate(2026, 12, 13), QTime(9, 5)), QStringLiteral("9:05 AM")},
        {QDateTime(QDate(2026, 12, 12), QTime(23, 59)), QStringLiteral("Yesterday")},
        {QDateTime(QDate(2026, 12, 11), QTime(8, 0)), QStringLiteral("Friday")},
        {QDateTime(QDate(2026, 12, 7), QTime(8, 0)), QStringLiteral("Monday")},
        {QDateTime(QDate(2026, 12, 6), QTime(8, 0)), QStringLiteral("12/6/26")},
        {QDateTime(QDate(2026, 12, 14), QTime(8, 0)), QStringLiteral("Monday")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(compact(Format::rowDate(c.date, now, us)), compact(c.text))
            << c.date.toString(Qt::ISODate).toStdString();
}

TEST(Format, DateTimeNamesTodayAndYesterdayAndGivesOtherDaysInFull)
{
    const QTime nine(9, 41);
    EXPECT_EQ(compact(Format::dateTime(QDateTime(now.date(), nine), now, us)), u"Todayat9:41AM");
    EXPECT_EQ(
        compact(Format::dateTime(QDateTime(now.date().addDays(-1), nine), now, us)), u"Yesterdayat9:41AM");
    EXPECT_EQ(compact(Format::dateTime(QDateTime(QDate(2026, 12, 3), nine), now, us)), u"Dec3,2026at9:41AM");
}

TEST(Format, EditedAfterWordLowersOnlyTheRelativeDay)
{
    const QDateTime today(now.date(), QTime(9, 41));
    const QDateTime lastWeek(now.date().addDays(-8), QTime(9, 41));
    const QString sentence = Format::editedAfterWord(today, now);
    ASSERT_FALSE(sentence.isEmpty());
    EXPECT_TRUE(sentence.at(0).isLower());
    EXPECT_EQ(sentence.mid(1), Format::dateTime(today, now).mid(1));
    EXPECT_EQ(Format::editedAfterWord(lastWeek, now), Format::dateTime(lastWeek, now));
}

TEST(Format, FileSizesAreInKilobytesAndUp)
{
    struct Case {
        qint64 bytes;
        const char* text;
    };
    const Case cases[] = {
        {0, "0 KB"},
        {500, "1 KB"},
        {1500, "2 KB"},
        {999'000, "999 KB"},
        {2'000'000, "2 MB"},
        {2'540'000, "2.5 MB"},
        {3'210'000'000, "3.21 GB"},
        {7'000'000'000'000, "7,000 GB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Format::fileSize(c.bytes, us), QString::fromUtf8(c.text)) << c.bytes;
}

TEST(Format, PercentRoundsHalvesAwayFromZero)
{
    EXPECT_EQ(Format::percent(0.5, us), u"50%");
    EXPECT_EQ(Format::percent(0.125, us), u"13%");
    EXPECT_EQ(Format::percent(1.0, us), u"100%");
}

// Arabic writes its numbers in Arabic-Indic digits, the percent sign after
// the number where it stands in right-to-left text (one unit, so the sign
// does not move to the number's other side).
TEST(Format, NumbersTakeTheInterfaceLocalesDigits)
{
    const QLocale arabic = Format::localeFor(QStringLiteral("ar"), QLocale::c());
    EXPECT_EQ(Format::percent(1.0, arabic), u"\u2066١٠٠٪\u2069");
    EXPECT_EQ(Format::percent(1.0, us), u"100%");
}

// A middle dot beside Arabic digits reads as the digit zero.
TEST(Format, StatusSeparatorCannotBeReadAsADigit)
{
    EXPECT_EQ(Format::separator(true, false), u"  ·  ");
    EXPECT_EQ(Format::separator(false, false), u" · ");
    for (const bool wide : {false, true}) {
        const QString arabic = Format::separator(wide, true);
        EXPECT_FALSE(arabic.contains(u'·'));
        EXPECT_TRUE(arabic.contains(u'،'));
    }
}

// The parts of a sentence stand apart by the language's own comma.
TEST(Format, ListsTakeTheLanguagesComma)
{
    const QStringList parts {QStringLiteral("Milk"), QStringLiteral("checked"), QStringLiteral("Yesterday")};
    EXPECT_EQ(Format::list(parts, false), u"Milk, checked, Yesterday");
    EXPECT_EQ(Format::list(parts, true), u"Milk\u060C checked\u060C Yesterday");
    EXPECT_EQ(Format::list({QStringLiteral("one")}, true), u"one");
}

TEST(Format, LocaleKeepsTheUsersRegionAndDefaultsToUS)
{
    const struct {
        const char* language;
        QLocale system;
        const char16_t* name;
    } cases[] = {
        {"en", QLocale(QStringLiteral("de_DE")), u"en_DE"},
        {"ar", QLocale(QLocale::Arabic, QLocale::Egypt), u"ar_EG"},
        {"ar", QLocale(QLocale::Arabic, QLocale::SaudiArabia), u"ar_SA"},
        {"en", QLocale::c(), u"en_US"},
        // No Arabic of the United States or of Germany: world Arabic, not Egypt's.
        {"ar", QLocale::c(), u"ar_001"},
        {"ar", QLocale(QStringLiteral("de_DE")), u"ar_001"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            Format::localeFor(QString::fromLatin1(c.language), c.system).name(), QString::fromUtf16(c.name))
            << c.language << " " << c.system.name().toStdString();
    // World Arabic writes Arabic-Indic digits and dates as Arabic does.
    const QLocale world = Format::localeFor(QStringLiteral("ar"), QLocale::c());
    EXPECT_EQ(world.toString(1234567), u"١٬٢٣٤٬٥٦٧");
    EXPECT_EQ(world.textDirection(), Qt::RightToLeft);
}

TEST(Format, OnlyArabicRunsRightToLeft)
{
    EXPECT_TRUE(Format::isRTL(QStringLiteral("ar")));
    EXPECT_FALSE(Format::isRTL(QStringLiteral("en")));
}

// A version's parts stand apart by a dot, but by the Arabic decimal mark in
// Arabic-Indic digits, where a dot reads as the digit zero.
TEST(Format, VersionIsWrittenInTheLocalesDigits)
{
    const struct {
        const char* text;
        const char* locale;
        const char16_t* shown;
    } cases[] = {
        {"1.0.0", "en_US", u"1.0.0"},
        {"1.0.0", "ar_001", u"١٫٠٫٠"},
        {"2.10.3", "ar_001", u"٢٫١٠٫٣"},
        {"2.3", "en_DE", u"2.3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Format::version(QString::fromLatin1(c.text), QLocale(QString::fromLatin1(c.locale))),
            QString::fromUtf16(c.shown))
            << c.text << " in " << c.locale;
}

TEST(Format, HelpTextIsTheLabelThenTheCommandsShortcutAsTheDesktopWritesIt)
{
    const struct {
        Command command;
        const char* help;
    } cases[] = {
        {Command::bold, "Bold  Ctrl+B"},
        {Command::newFolder, "Bold  Ctrl+Shift+N"},
        {Command::showFormatting, "Bold  Ctrl+Shift+T"},
        {Command::deleteNote, "Bold  Del"},
        {Command::openInNewWindow, "Bold  Ctrl+Alt+Return"},
        {Command::quote, "Bold  Ctrl+'"},
        {Command::leaveNote, "Bold  Esc"},
        // No shortcut: the label alone, with no trailing gap.
        {Command::insertDivider, "Bold"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Format::helpText(QStringLiteral("Bold"), c.command), QString::fromUtf8(c.help));
}

} // namespace
} // namespace velto
