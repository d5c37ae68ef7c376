/*
 * Checks the bytes the JSON writer produces for nested values, escaped strings and doubles, and
 * that a NaN makes it fail. Calls on the writer follow the order of the text, with key before its
 * value and each begin matched by its end; the writer puts in the commas and colons itself.
 */
#include "platform/JsonWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace velto;

TEST(JsonWriter, WritesCompactNestedValues)
{
    JsonWriter out;
    out.beginObject();
    out.key(QLatin1StringView("a"));
    out.beginArray();
    out.value(1);
    out.value(true);
    out.null();
    out.beginObject();
    out.endObject();
    out.value(0.25);
    out.endArray();
    out.key(QStringLiteral("b\"c"));
    // The magnitude is 2^53 + 1, which a double would round to ...992, so this shows that integers
    // do not pass through one.
    out.value(qint64(-9007199254740993));
    out.endObject();
    EXPECT_FALSE(out.failed());
    EXPECT_EQ(out.bytes(), QByteArray(R"({"a":[1,true,null,{},0.25],"b\"c":-9007199254740993})"));
}

TEST(JsonWriter, EscapesStrings)
{
    const struct {
        QString text;
        bool escapeSlashes;
        QByteArray json;
    } cases[] = {
        {QStringLiteral("https://x.y/z"), true, R"("https:\/\/x.y\/z")"},
        {QStringLiteral("a/b"), false, R"("a/b")"},
        {QStringLiteral("q\"\\\n\r\t\b\f"), true, R"("q\"\\\n\r\t\b\f")"},
        {QString(QChar(0x01)) + QChar(0x1F), true, R"("\u0001\u001f")"},
        {QStringLiteral("é\u2028"), true, "\"\xC3\xA9\xE2\x80\xA8\""},
        {QString(QChar(0xD800)), true, "\"\xEF\xBF\xBD\""},
    };
    for (const auto& c : cases) {
        JsonWriter out(c.escapeSlashes);
        out.value(QStringView(c.text));
        EXPECT_EQ(out.bytes(), c.json);
        // The UTF-16 literal escapes alike and only keeps a lone surrogate as it is.
        const QString quoted = JsonWriter::quoted(c.text, c.escapeSlashes);
        // The byte output replaces a lone surrogate with U+FFFD, so for that row the expected
        // literal is built from the original text instead of the JSON bytes.
        EXPECT_EQ(quoted, c.text == QString(QChar(0xD800)) ? u'"' + c.text + u'"' : QString::fromUtf8(c.json));
    }
    // As JSON.stringify writes it: DEL and line separators stay, slashes too.
    EXPECT_EQ(JsonWriter::quoted(QStringView(u"\"\\\n\u0001\b\t\f\r\u001F/\u007F\u2028\u00E9")),
        QStringView(u"\"\\\"\\\\\\n\\u0001\\b\\t\\f\\r\\u001f/\u007F\u2028\u00E9\"").toString());
}

TEST(JsonWriter, DoublesRoundTripAndNonFiniteFails)
{
    for (double d : {0.1, 1.0 / 3.0, 1e21, 5e-324, -2.5, 1.7778}) {
        JsonWriter out;
        out.value(d);
        // Comparing the parsed value leaves the spelling of the number free, as long as no bit is
        // lost, even for 5e-324, the smallest double above zero.
        EXPECT_EQ(out.bytes().toDouble(), d);
    }
    JsonWriter out;
    out.value(std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(out.failed());
}
