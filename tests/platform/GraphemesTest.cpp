/*
 * Checks that text is counted and cut by what a reader sees as one character, not by UTF-16 unit
 * or code point. One test runs a table of strings through count, the other cuts strings with
 * prefix and compares the pieces.
 */
#include "platform/Graphemes.h"

#include <gtest/gtest.h>

using namespace velto;

TEST(Graphemes, CountsUserPerceivedCharacters)
{
    const struct {
        QString text;
        qsizetype count;
    } cases[] = {
        {QString(), 0},
        {QStringLiteral("hello"), 5},
        {QStringLiteral("a\r\nb"), 3},
        {QStringLiteral("e\u0301x"), 2},                            // combining accent
        {QString::fromUtf16(u"\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA"), 2}, // two flags
        {QString::fromUtf16(u"\U0001F468\u200D\U0001F469\u200D\U0001F467"), 1}, // family
        {QString::fromUtf16(u"\U0001F44D\U0001F3FD"), 1},                       // skin tone
        {QStringLiteral("مرحبا"), 5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Graphemes::count(c.text), c.count) << c.text.toStdString();
}

TEST(Graphemes, PrefixNeverSplitsACharacter)
{
    QString flags;
    for (int i = 0; i < 5; ++i)
        flags += QString::fromUtf16(u"\U0001F1EB\U0001F1F7");
    // Each flag is two code points of two UTF-16 units each, so three flags take 3 * 4 = 12 of the
    // 20 units.
    EXPECT_EQ(Graphemes::prefix(flags, 3), flags.first(12));
    EXPECT_EQ(Graphemes::prefix(QStringLiteral("ab\r\ncd"), 3), QStringLiteral("ab\r\n"));
    EXPECT_EQ(Graphemes::prefix(QStringLiteral("abc"), 10), QStringLiteral("abc"));
    EXPECT_EQ(Graphemes::prefix(QStringLiteral("abc"), 0), QString());
}
