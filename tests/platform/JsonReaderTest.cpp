/*
 * Feeds JSON text to the pull reader and checks what it accepts, how it decodes strings and
 * numbers, and how it fails. Most tests walk a table of inputs with a fresh reader for each row.
 * The surrogate test also sends the decoded text through the writer and reads it again, so it ties
 * the two classes together.
 */
#include "platform/JsonReader.h"
#include "platform/JsonWriter.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace velto;

namespace {

// skipValue stops after one value, so finish is needed as well to turn down trailing text, such as
// the x in "{} x".
bool wellFormed(const QByteArray& json)
{
    JsonReader in(json);
    return in.skipValue() && in.finish();
}

} // namespace

TEST(JsonReader, AcceptsOnlyWellFormedText)
{
    const struct {
        QByteArray json;
        bool ok;
    } cases[] = {
        {R"({"a":[1,-2.5e3,true,false,null,"x",{}],"b":{}})", true},
        {" [ ] ", true},
        {"", false},
        {"{", false},
        {"[1,]", false},
        {"[1 2]", false},
        {R"({"a" 1})", false},
        {R"({"a":1,})", false},
        {"[01]", false},
        {"[1.]", false},
        {"[.5]", false},
        {"[1e]", false},
        {"[tru]", false},
        {"{} x", false},
        {"[\"tab\there\"]", false},       // raw control character
        {"[\"\\q\"]", false},             // unknown escape
        {"[\"\\u12G4\"]", false},
        {"[\"\xC3\"]", false},            // truncated UTF-8
        {"[\"\xED\xA0\x80\"]", false},    // encoded surrogate
        {QByteArray(2000, '[') + QByteArray(2000, ']'), false}, // nesting too deep
    };
    // The message is cut to 40 bytes because the nesting case alone is 4000 bytes long.
    for (const auto& c : cases)
        EXPECT_EQ(wellFormed(c.json), c.ok) << c.json.left(40).constData();
}

TEST(JsonReader, DecodesStringsAndKeys)
{
    JsonReader in(R"({"\u0074":"a\/b\n\u00e9\ud83d\ude00é","x":"\udc00"})");
    ASSERT_TRUE(in.beginObject());
    EXPECT_EQ(in.nextKey(), std::string_view("t"));
    EXPECT_EQ(in.readString(), QString::fromUtf16(u"a/b\n\u00e9\U0001F600\u00e9"));
    EXPECT_EQ(in.nextKey(), std::string_view("x"));
    EXPECT_EQ(in.readString(), QString(QChar(0xFFFD)));
    EXPECT_EQ(in.nextKey(), std::nullopt);
    EXPECT_TRUE(in.finish());
}

// What the writer emits for a lone surrogate must read back as the same text,
// or a stored body changes each time it is loaded and saved.
TEST(JsonReader, LoneSurrogatesReadAsReplacementAndRoundTrip)
{
    const struct {
        QByteArray json;
        QString text;
    } cases[] = {
        {R"("\ud800")", QString(QChar(0xFFFD))},
        {R"("\udc00x")", QString(QChar(0xFFFD)) + u'x'},
        {R"("\ud83d\u0041")", QString(QChar(0xFFFD)) + u'A'},
        {R"("\ud83d\ud83d\ude00")", QString(QChar(0xFFFD)) + QString::fromUtf16(u"\U0001F600")},
        {R"("a\ud83d")", QString(u'a') + QChar(0xFFFD)},
    };
    for (const auto& c : cases) {
        JsonReader in(c.json);
        const std::optional<QString> read = in.readString();
        ASSERT_TRUE(read) << c.json.constData();
        EXPECT_EQ(*read, c.text) << c.json.constData();
        JsonWriter out;
        out.value(*read);
        JsonReader again(out.bytes());
        EXPECT_EQ(again.readString(), *read) << c.json.constData();
    }
}

TEST(JsonReader, NumbersKnowWhetherTheyAreWhole)
{
    const struct {
        QByteArray json;
        double value;
        std::optional<qint64> integer;
    } cases[] = {
        {"7", 7, 7},
        {"-0", 0, 0},
        {"2.0", 2, 2},
        {"1e3", 1000, 1000},
        {"2.5", 2.5, std::nullopt},
        {"9223372036854775807", 9223372036854775807.0, 9223372036854775807LL},
        {"1e19", 1e19, std::nullopt},
        {"1e400", INFINITY, std::nullopt},
        {"1e-400", 0, 0},
    };
    // The largest qint64 has no exact double and rounds up to 2^63 in value, so integer has to
    // hold it exactly on its own. 1e19 fits a double but not a qint64, which leaves integer empty.
    for (const auto& c : cases) {
        JsonReader in(c.json);
        const auto number = in.readNumber();
        ASSERT_TRUE(number) << c.json.constData();
        EXPECT_EQ(number->value, c.value) << c.json.constData();
        EXPECT_EQ(number->integer, c.integer) << c.json.constData();
    }
}

TEST(JsonReader, WrongTypeFailsTheReader)
{
    JsonReader in("[1]");
    EXPECT_EQ(in.readString(), std::nullopt);
    EXPECT_TRUE(in.failed());
    // The failure sticks: the array that readString turned down can no longer be read as an array
    // either.
    EXPECT_EQ(in.peek(), JsonReader::Type::invalid);
}
