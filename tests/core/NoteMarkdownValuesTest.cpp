/*
 * Pins down the small conversions NoteMarkdown builds on: line ends, scalars, dates and numbers.
 * Tables fix the exact text or value where layout, limits or bad input matter. Round-trip tests
 * then format a value and parse it again, since the two directions have to agree. The random tests
 * use fixed seeds, so a failure comes back on the next run with the same values.
 */
#include "core/NoteMarkdown.h"
#include "support/TextLiterals.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

using namespace velto;
using test::q;
namespace NM = velto::NoteMarkdown;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

} // namespace

// MARK: Lines

TEST(NoteMarkdownLines, NormalizedMakesEveryLineEndLf)
{
    // CRLF has to be taken as a pair before a lone CR is considered. "\r\r\n\n" is CR, CRLF and
    // LF, so it gives three line feeds and not four.
    const struct {
        const char16_t* in;
        const char16_t* out;
    } cases[] = {
        {u"a\r\nb\rc\nd", u"a\nb\nc\nd"},
        {u"\r\r\n\n", u"\n\n\n"},
        {u"\uFEFFa\uFEFF", u"a\uFEFF"}, // only a leading mark is dropped
        {u"\uFEFF\uFEFF", u"\uFEFF"},
        {u"", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NM::normalized(q(c.in)), q(c.out)) << q(c.in).toStdString();
}

TEST(NoteMarkdownLines, SplitLinesKeepsTrailingEmptyLine)
{
    // There is one more line than there are line feeds, so "a\nb\n" gives three, the last one
    // empty, and empty text still gives one.
    EXPECT_EQ(NM::splitLines(u"a\nb\n"), QStringList({"a", "b", ""}));
    EXPECT_EQ(NM::splitLines(u""), QStringList({""}));
    EXPECT_EQ(NM::splitLines(u"\n\n"), QStringList({"", "", ""}));
}

// MARK: Scalars

TEST(NoteMarkdownScalars, FormatScalarQuotesOnlyWhatCouldBeMisread)
{
    // These stay unquoted because they begin with an ASCII letter, a digit or an underscore, or
    // are a complete negative number. "-12" therefore passes, while "-x" and "-1x" in the table
    // below get quotes, and "+" is accepted inside a value but not at its start.
    for (const char16_t* bare : {u"true", u"1", u"2.5", u"1e+21", u"-1e-7", u"2024-03-05T14:07:09Z", u"a@b",
             u"a/b:c", u"9B2C4E1A-5D3F-4A7B-8C6E-0F1D2E3A4B5C", u"_x", u"-12"})
        EXPECT_EQ(NM::formatScalar(q(bare)), q(bare));
    const struct {
        const char16_t* value;
        const char16_t* written;
    } quoted[] = {
        {u"", u"\"\""},
        {u"-x", u"\"-x\""},
        {u"-", u"\"-\""},
        {u"+1", u"\"+1\""},
        {u".5", u"\".5\""},
        {u"a b", u"\"a b\""},
        {u"a,b", u"\"a,b\""},
        {u"#tag", u"\"#tag\""},
        {u"x#y", u"\"x#y\""},
        {u"\u00E9", u"\"\u00E9\""},
        {u"-1x", u"\"-1x\""},
    };
    for (const auto& c : quoted)
        EXPECT_EQ(NM::formatScalar(q(c.value)), q(c.written));
}

TEST(NoteMarkdownScalars, ParseScalarReadsQuotedAndBareForms)
{
    // Text after a closing quote is ignored, and a missing closing quote ends the value at the end
    // of the input. A "#" starts a comment only after a value and white space, so "v#c" and "# c"
    // stay whole. An escape that isn't known loses just its backslash, and half a surrogate pair
    // becomes U+FFFD.
    const struct {
        const char16_t* raw;
        const char16_t* value;
    } cases[] = {
        {u"'it''s' x", u"it's"},
        {u"'open", u"open"},
        {u"\"\\u0041\" tail", u"A"},
        {u"\"\\ud83d\\ude00\"", u"\U0001F600"},
        {u"\"\\ud83d\"", u"\uFFFD"},
        {u"\"\\uZZ12\"", u"uZZ12"},
        {u"\"a\\/b\\q\\", u"a/bq"},
        {u"\"no close \\n", u"no close \n"},
        {u"v #c", u"v"},
        {u"v\t#c", u"v"},
        {u"v#c", u"v#c"},
        {u"# c", u"# c"},
        {u"  true  ", u"true"},
        {u"null", u"null"},
        {u" \u3000 ", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NM::parseScalar(q(c.raw)), q(c.value)) << QString::fromUtf16(c.raw).toStdString();
}

TEST(NoteMarkdownScalars, EveryFormattedValueReadsBack)
{
    const char16_t* values[] = {
        u"",
        u" lead",
        u"trail ",
        u"a\nb",
        u"\"q\"",
        u"back\\slash",
        u"'",
        u"x #not comment",
        u"#",
        u"\u0001\u001F",
        u"\U0001F600",
        u"\u05E9\u05DC\u05D5\u05DD",
        u"-",
        u"\t",
        u"\\u0041",
        u"a: b",
        u"\u00A0nbsp",
    };
    for (const char16_t* v : values)
        EXPECT_EQ(NM::parseScalar(NM::formatScalar(q(v))), q(v)) << QString::fromUtf16(v).toStdString();
}

// MARK: Dates

TEST(NoteMarkdownDates, IsoStringFloorsAndClamps)
{
    // Fractions round down and not towards zero, so -0.5 falls in the last second of 1969. Years
    // outside 0 to 9999 get a sign and six digits. Dates are held to 100,000,000 days on either
    // side of 1970, the range of a JavaScript Date, and infinity or NaN gives 1970 itself.
    const struct {
        double date;
        const char* text;
    } cases[] = {
        {1709647629.75, "2024-03-05T14:07:09Z"},
        {-1, "1969-12-31T23:59:59Z"},
        {-0.5, "1969-12-31T23:59:59Z"},
        {-62167219201, "-000001-12-31T23:59:59Z"},
        {-62167219200, "0000-01-01T00:00:00Z"},
        {-62009366400, "0005-01-01T00:00:00Z"},
        {253402300800, "+010000-01-01T00:00:00Z"},
        {3.15576e13, "+275760-09-13T00:00:00Z"},
        {-3.15576e13, "-271821-04-20T00:00:00Z"},
        {kInf, "1970-01-01T00:00:00Z"},
        {std::nan(""), "1970-01-01T00:00:00Z"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NM::isoString(c.date), QString::fromLatin1(c.text)) << c.text;
}

TEST(NoteMarkdownDates, ParseDateAcceptsTheDocumentedForms)
{
    // Missing parts count as zero, a missing zone as UTC, and fractions of a second are dropped.
    // The zone offset is subtracted: 18:30 at +02:00 is 16:30 UTC.
    const struct {
        const char16_t* text;
        double date;
    } cases[] = {
        {u"2023-07-01", 1688169600}, {u"2024-03-05T14:07:09Z", 1709647629}, {u"2024-03-05t14:07", 1709647620},
        {u"2023-07-02 18:30:00 +02:00", 1688315400}, {u"2024-03-05T14:07:09,5-0130", 1709653029},
        {u"2024-03-05T14:07:09.999+02", 1709640429}, {u" 2024-03-05 \u3000", 1709596800},
        {u"2024-02-29", 1709164800}, {u"2000-02-29", 951782400}, {u"2024-03-05T14:07z", 1709647620},
        {u"2024-03-05T00:00+99:99", 1709596800 - (99 * 60 + 99) * 60}, // zone fields are not range-checked
    };
    for (const auto& c : cases)
        EXPECT_EQ(NM::parseDate(q(c.text)), std::optional(c.date))
            << QString::fromUtf16(c.text).toStdString();
}

TEST(NoteMarkdownDates, ParseDateRejectsEverythingElse)
{
    // 1900 is no leap year, as it divides by 100 but not by 400, whereas 2000 is accepted above.
    // The signed six-digit year that isoString can write is refused here, so such dates don't read
    // back.
    for (const char16_t* text : {u"2023-02-29", u"1900-02-29", u"2024-02-30", u"2024-04-31", u"2024-13-01",
             u"2024-00-10", u"2024-03-00", u"2024-03-05T24:00", u"2024-03-05T12:60", u"2024-03-05T12:00:60",
             u"2024-3-5", u"2024-03-05T14:07:09.Z", u"2024-03-05T14:07:09  Z", u"+010000-01-01T00:00:00Z",
             u"2024-03-05T14", u"2024-03-05T14:07+2", u"2024-03-05T14:07:09Zx", u"2024-03-05X14:07", u"",
             u"2024-03-05 Z", u"\uFF12024-03-05"})
        EXPECT_EQ(NM::parseDate(q(text)), std::nullopt) << QString::fromUtf16(text).toStdString();
}

TEST(NoteMarkdownDates, CivilDatesRoundTripAcrossEras)
{
    EXPECT_EQ(NM::daysFromCivil(1970, 1, 1), 0);
    EXPECT_EQ(NM::daysFromCivil(2000, 3, 1), 11017);
    EXPECT_EQ(NM::daysFromCivil(1, 1, 1), -719162);
    // Year 0 exists in this calendar and is a leap year, so it begins 366 days before the first
    // day of year 1.
    EXPECT_EQ(NM::civilFromDays(-719162 - 366), (NM::CivilDate {0, 1, 1}));
    EXPECT_EQ(NM::civilFromDays(-1), (NM::CivilDate {1969, 12, 31}));
    // 7919 shares no factor with the 146097 days of the 400-year cycle, so the roughly 25,000
    // samples each land on a different day of it.
    for (qint64 days = -100'000'000; days <= 100'000'000; days += 7919) {
        const NM::CivilDate civil = NM::civilFromDays(days);
        ASSERT_EQ(NM::daysFromCivil(civil.year, civil.month, civil.day), days);
    }
}

TEST(NoteMarkdownDates, WholeSecondDatesRoundTrip)
{
    std::mt19937_64 rng(11);
    std::uniform_int_distribution<qint64> seconds(-62167219200, 253402300799); // years 0000 to 9999
    for (int i = 0; i < 2000; ++i) {
        // Whole seconds only, because formatting drops the fraction. The range above ends at year
        // 9999, as parseDate reads four-digit years.
        const double date = double(seconds(rng));
        ASSERT_EQ(NM::parseDate(NM::isoString(date)), std::optional(date)) << date;
    }
}

// MARK: Numbers

TEST(NoteMarkdownNumbers, JsNumberWritesJavaScriptLayout)
{
    // Plain digits are used from 0.000001 up to just below 1e21, and an exponent outside that
    // range. The digits are the fewest that still read back as the same double, and negative zero
    // is written without its sign.
    const struct {
        double x;
        const char* text;
    } cases[] = {
        {std::nan(""), "NaN"},
        {0.0, "0"},
        {-0.0, "0"},
        {kInf, "Infinity"},
        {-kInf, "-Infinity"},
        {100, "100"},
        {2.5, "2.5"},
        {-2.5, "-2.5"},
        {123.456, "123.456"},
        {0.5, "0.5"},
        {0.001, "0.001"},
        {0.000001, "0.000001"},
        {0.0000001, "1e-7"},
        {1e20, "100000000000000000000"},
        {123456789012345680000.0, "123456789012345680000"},
        {1e21, "1e+21"},
        {1.2345678901234568e22, "1.2345678901234568e+22"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {0.1 + 0.2, "0.30000000000000004"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NM::jsNumber(c.x), QString::fromLatin1(c.text)) << c.text;
}

TEST(NoteMarkdownNumbers, ParsingAcceptsOnlyDecimalSyntax)
{
    // Digits may be missing on one side of the point but not on both. The long exponent checks
    // that leading zeros don't overflow it: it is simply 3.
    const struct {
        const char16_t* text;
        double value;
    } numbers[] = {
        {u"3", 3},
        {u"-2.5", -2.5},
        {u"+1E-2", 0.01},
        {u".5", 0.5},
        {u"5.", 5},
        {u"5.e3", 5000},
        {u"-.5", -0.5},
        {u"007", 7},
        {u"1e0000000000000000000003", 1000},
    };
    for (const auto& c : numbers)
        EXPECT_EQ(NM::jsNumber(QStringView(c.text)), std::optional(c.value))
            << QString::fromUtf16(c.text).toStdString();
    // Infinity and NaN are refused although the formatting side writes them, so those values don't
    // read back.
    for (const char16_t* text : {u"", u"+", u"-", u".", u".e3", u"e5", u"1e", u"1e+", u"0x10", u"Infinity",
             u"NaN", u" 1", u"1 ", u"1_000", u"1,5", u"\uFF11", u"--1", u"1..2"})
        EXPECT_EQ(NM::jsNumber(QStringView(text)), std::nullopt) << QString::fromUtf16(text).toStdString();
}

TEST(NoteMarkdownNumbers, ParsingRoundsCorrectlyAndOverflows)
{
    // Too large a number gives infinity rather than no result. The two values near 2.47e-324 lie
    // just below and just above half of the smallest double, so one becomes 0 and the other
    // 5e-324.
    const struct {
        const char16_t* text;
        double value;
    } cases[] = {
        {u"1e400", kInf},
        {u"-1e400", -kInf},
        {u"1000e306", kInf},
        {u"1.7976931348623159e308", kInf},
        {u"1.7976931348623157e308", 1.7976931348623157e308},
        {u"1e-400", 0},
        {u"0.001e-322", 0},
        {u"2.4703282292062327e-324", 0},
        {u"2.4703282292062328e-324", 5e-324},
        {u"0.30000000000000004", 0.1 + 0.2},
        {u"9007199254740993", 9007199254740992}, // halfway: ties to even
        {u"0e999999999", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NM::jsNumber(QStringView(c.text)), std::optional(c.value))
            << QString::fromUtf16(c.text).toStdString();
    // Needs its own check, because -0.0 == 0 and the table could not tell them apart.
    EXPECT_TRUE(std::signbit(*NM::jsNumber(QStringView(u"-1e-400"))));
}

TEST(NoteMarkdownNumbers, EveryFiniteDoubleRoundTrips)
{
    std::mt19937_64 rng(5);
    for (int i = 0; i < 20000; ++i) {
        // Random bits reach tiny and huge exponents alike, which an even spread over a range of
        // values would hardly do.
        const double x = std::bit_cast<double>(rng());
        if (!std::isfinite(x))
            continue;
        const auto back = NM::jsNumber(QStringView(NM::jsNumber(x)));
        ASSERT_TRUE(back.has_value()) << NM::jsNumber(x).toStdString();
        // Compares bits so that the sign of zero counts. Negative zero is written as "0", so
        // positive zero is expected back.
        ASSERT_EQ(std::bit_cast<quint64>(*back), std::bit_cast<quint64>(x == 0 ? 0.0 : x))
            << NM::jsNumber(x).toStdString();
    }
}
