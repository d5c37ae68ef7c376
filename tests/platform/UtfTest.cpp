/*
 * Checks the UTF-16 to UTF-8 conversions from three sides: fixed texts with their exact bytes,
 * malformed input in both directions, and random text compared with a plain encoder kept here. The
 * rule throughout is that an unpaired surrogate, or a byte that cannot be decoded, becomes U+FFFD,
 * while well-formed text passes unchanged.
 */
#include "platform/Utf.h"

#include <gtest/gtest.h>

#include <random>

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
        // The text goes into the failure message through toStdString, so for the lone surrogates
        // the message may not show the units that were tested.
        EXPECT_EQ(Utf::toUtf8(c.text), c.utf8) << c.text.toStdString();
        // Decoding cannot bring a lone surrogate back: 0xD83D was written as EF BF BD, which reads
        // as U+FFFD. The round trip is therefore compared with the repaired text, not with the
        // original.
        EXPECT_EQ(Utf::fromUtf8(c.utf8), Utf::repaired(c.text));
    }
}

TEST(Utf, RepairedLeavesWellFormedTextAlone)
{
    const QString text = QString::fromUtf16(u"ab\U0001F600c");
    EXPECT_FALSE(Utf::hasUnpairedSurrogate(text));
    EXPECT_EQ(Utf::repaired(text), text);
    // The emoji takes two units, so the text is a, b, high, low, c, and the first three units end
    // on the high half.
    const QString cut = text.first(3); // between the halves of the emoji
    EXPECT_TRUE(Utf::hasUnpairedSurrogate(cut));
    EXPECT_EQ(Utf::repaired(cut), QStringLiteral("ab\uFFFD"));
}

TEST(Utf, MalformedBytesDecodeWithReplacement)
{
    // The literal is split because a hex escape takes every hex digit after it: unsplit, the b
    // would be read as part of the escape.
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

namespace {

// The unit-by-unit encoder the ICU conversion replaced, kept as the reference;
// `lone` tells whether it met an unpaired surrogate.
QByteArray referenceUtf8(QStringView text, bool& lone)
{
    // The bytes of a code point come from Utf::appendCodePoint, so what this loop adds is the
    // pairing of surrogates.
    QByteArray out;
    lone = false;
    const qsizetype n = text.size();
    const char16_t* u = text.utf16();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = u[i];
        // The bound is tested before the next unit is read, so a high half at the very end counts
        // as lone. For 0xDE00 0xD83D, the first unit is no high half and the second has no
        // successor: two replacements, six bytes.
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(u[i + 1])) {
            Utf::appendCodePoint(out, QChar::surrogateToUcs4(c, u[i + 1]));
            ++i;
        } else {
            lone = lone || QChar::isSurrogate(c);
            Utf::appendCodePoint(out, QChar::isSurrogate(c) ? Utf::kReplacement : char32_t(c));
        }
    }
    return out;
}

} // namespace

TEST(Utf, EncodesRandomTextAsTheUnitByUnitEncoderDid)
{
    // Units drawn from ASCII, two- and three-byte ranges and both surrogate
    // halves, so lone, reversed and well-formed pairs all turn up.
    std::mt19937 rng(19);
    // Both ends of a range belong to it: 0x80 to 0x7FF is 0x780 values, so the largest remainder,
    // 0x77F, still gives 0x7FF.
    const char16_t pools[][2] = {{0x20, 0x7F}, {0x80, 0x7FF}, {0x800, 0xD7FF}, {0xD800, 0xDBFF}, {0xDC00, 0xDFFF},
        {0xE000, 0xFFFF}};
    for (int round = 0; round < 500; ++round) {
        QString text;
        // Lengths run from 0 to 63, so empty text is among the cases.
        const int length = int(rng() % 64);
        for (int i = 0; i < length; ++i) {
            const auto& pool = pools[rng() % std::size(pools)];
            text.append(QChar(char16_t(pool[0] + rng() % (pool[1] - pool[0] + 1))));
        }
        bool lone = false;
        const QByteArray expected = referenceUtf8(text, lone);
        ASSERT_EQ(Utf::toUtf8(text), expected) << round;
        // The buffer starts with a byte of its own to show that appending keeps what is already
        // there.
        QByteArray appended("x");
        Utf::appendUtf8(appended, text);
        ASSERT_EQ(appended, "x" + expected) << round;
        EXPECT_EQ(Utf::hasUnpairedSurrogate(text), lone) << round;
    }
}
