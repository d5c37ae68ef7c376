#include "platform/Utf.h"

#include <gtest/gtest.h>

using namespace velto;

TEST(Utf, EncodesPairsAndRepairsLoneSurrogates)
{
    const struct {
        QString text;
        QByteArray utf8;
    } cases[] = {
        {QStringLiteral("aé€"), QByteArray("a\xC3\xA9\xE2\x82\xAC")},
        {QString::fromUtf16(u"\U0001F600"), QByteArray("\xF0\x9F\x98\x80")},
        {QString(QChar(0xD83D)), QByteArray("\xEF\xBF\xBD")},            // high alone
        {QString(QChar(0xDE00)) + u'x', QByteArray("\xEF\xBF\xBDx")},    // low alone
        {QString(QChar(0xDE00)) + QChar(0xD83D), QByteArray("\xEF\xBF\xBD\xEF\xBF\xBD")}, // reversed pair
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf::toUtf8(c.text), c.utf8) << c.text.toStdString();
        EXPECT_EQ(Utf::fromUtf8(c.utf8), Utf::repaired(c.text));
    }
}

TEST(Utf, RepairedLeavesWellFormedTextAlone)
{
    const QString text = QString::fromUtf16(u"ab\U0001F600c");
    EXPECT_FALSE(Utf::hasUnpairedSurrogate(text));
    EXPECT_EQ(Utf::repaired(text), text);
    const QString cut = text.first(3); // between the halves of the emoji
    EXPECT_TRUE(Utf::hasUnpairedSurrogate(cut));
    EXPECT_EQ(Utf::repaired(cut), QStringLiteral("ab\uFFFD"));
}

TEST(Utf, MalformedBytesDecodeWithReplacement)
{
    EXPECT_EQ(Utf::fromUtf8(QByteArray("a\xFF" "b")), QStringLiteral("a\uFFFDb"));
    const struct {
        QByteArray bytes;
        bool valid;
    } cases[] = {
        {"plain", true},
        {"\xC3\xA9", true},
        {"\xF0\x9F\x98\x80", true},
        {"\xC3", false},             // truncated
        {"\xC0\xAF", false},         // overlong
        {"\xED\xA0\x80", false},     // encoded surrogate
        {"\xF4\x90\x80\x80", false}, // above U+10FFFF
        {"\x80", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf::isValidUtf8(c.bytes), c.valid) << c.bytes.toHex().toStdString();
}
