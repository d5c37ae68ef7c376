/*
 * Runs tables of UTF-16 text through the character classes, the trimming functions and the percent
 * decoder, with inputs they must accept and inputs they must refuse. Classes are tested one unit
 * at a time, while each decoding case runs twice, first strictly and then with the flag that keeps
 * stray percent signs.
 */
#include "platform/TextClasses.h"

#include <gtest/gtest.h>

#include <optional>

using namespace velto;
namespace TC = velto::TextClasses;

namespace {

// The view measures the text up to its terminating zero, so a case cannot contain a zero unit.
QString q(const char16_t* text)
{
    return QStringView(text).toString();
}

} // namespace

TEST(TextClasses, EachClassHoldsExactlyItsUnits)
{
    // Every class against a row of units it must take and one it must not.
    const struct {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        bool (*test)(char16_t);
        const char16_t* in;
        const char16_t* out;
    } cases[] = {
        {"isSpaceOrTab", [](char16_t c) { return TC::isSpaceOrTab(c); }, u" \t", u"\n\u00A0\u3000\v"},
        {"isJSWhiteSpace", [](char16_t c) { return TC::isJSWhiteSpace(c); },
            u"\t\n\v\f\r \u00A0\u1680\u2000\u2005\u200A\u2028\u2029\u202F\u205F\u3000\uFEFF",
            u"\u0008\u000E\u0085\u180E\u200B\u2060x"},
        {"isHtmlSpace", [](char16_t c) { return TC::isHtmlSpace(c); }, u"\t\n\f\r ", u"\v\u00A0\u0085\u2028"},
        {"isSpace", [](char16_t c) { return TC::isSpace(c); }, u"\t \u00A0\u1680\u2000\u202F\u3000",
            u"\n\r\v\u0085\u2028\u2029\uFEFF\u200B"},
        {"isSpaceOrBreak", [](char16_t c) { return TC::isSpaceOrBreak(c); },
            u"\t\n\v\f\r\u0085 \u00A0\u2028\u2029\u3000", u"\u0008\u000E\uFEFF\u200B\u180Ex"},
    };
    for (const auto& c : cases) {
        for (const char16_t* u = c.in; *u; ++u)
            EXPECT_TRUE(c.test(*u)) << c.name << " U+" << std::hex << int(*u);
        for (const char16_t* u = c.out; *u; ++u)
            EXPECT_FALSE(c.test(*u)) << c.name << " U+" << std::hex << int(*u);
    }
}

TEST(TextClasses, JsTrimRemovesExactlyJavaScriptWhiteSpace)
{
    const QString all = q(u"\t\n\v\f\r \u00A0\u1680\u2000\u200A\u2028\u2029\u202F\u205F\u3000\uFEFF");
    EXPECT_EQ(TC::jsTrim(all + QStringLiteral("a b") + all), u"a b");
    EXPECT_TRUE(TC::jsTrim(all).isEmpty());
    // Zero-width space and NEL are not JavaScript white space.
    EXPECT_EQ(TC::jsTrim(q(u"\u200Bx\u0085")), q(u"\u200Bx\u0085"));
    EXPECT_TRUE(TC::isJSBlank(u""));
    EXPECT_TRUE(TC::isJSBlank(all));
    EXPECT_FALSE(TC::isJSBlank(u" x "));
    EXPECT_EQ(TC::trimmed(u" \tx y\t ", [](char16_t c) { return TC::isSpaceOrTab(c); }), u"x y");
}

TEST(TextClasses, PercentDecodingStrictAndKeepingStrayPercents)
{
    const struct {
        // A lone surrogate in the text itself is replaced, not refused: a, U+D800, %41 gives a,
        // U+FFFD, A. One spelled out in percent-encoded bytes fails in both modes.
        const char16_t* text;
        std::optional<const char16_t*> strict;
        // The flag forgives malformed escapes only: %zz%41 keeps %zz and still decodes %41 to A,
        // but %FF fails because its byte is not UTF-8.
        std::optional<const char16_t*> lenient;
    } cases[] = {
        {u"a%20b", u"a b", u"a b"},
        {u"%C3%A9t%c3%a9", u"\u00E9t\u00E9", u"\u00E9t\u00E9"},
        {u"plain", u"plain", u"plain"},
        {u"100%", std::nullopt, u"100%"},
        {u"%4", std::nullopt, u"%4"},
        {u"%zz%41", std::nullopt, u"%zzA"},
        {u"%FF", std::nullopt, std::nullopt},        // not UTF-8
        {u"%ED%A0%80", std::nullopt, std::nullopt},  // an encoded surrogate
        {u"%EF%BB%BF%EF%BB%BFx", u"\uFEFFx", u"\uFEFFx"}, // exactly one mark goes
        {u"\uFEFFx", u"x", u"x"},
        {u"a\xD800%41", u"a\uFFFDA", u"a\uFFFDA"},
    };
    for (const auto& c : cases) {
        const QString text = q(c.text);
        // Keeps an absent expectation absent, so a failed decode is not confused with an empty
        // string.
        const auto expect = [](std::optional<const char16_t*> e) {
            return e ? std::optional(q(*e)) : std::nullopt;
        };
        EXPECT_EQ(TC::percentDecoded(text), expect(c.strict)) << text.toStdString();
        EXPECT_EQ(TC::percentDecoded(text, true), expect(c.lenient)) << text.toStdString();
    }
}
