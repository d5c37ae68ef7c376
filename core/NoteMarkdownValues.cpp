/*
 * Converts single values between text and program form: scalars, dates and numbers, together with
 * the character tests and line splitting that Markdown reading and writing rest on. Writers and
 * readers come in pairs that must stay in step: formatScalar leaves bare only what parseScalar
 * gives back unchanged, while isoString and parseDate share one count of days from 1970-01-01. The
 * two jsNumber overloads do the same for doubles. No state is kept between calls. Malformed dates
 * and numbers come back as an empty optional, whereas parseScalar makes a string of whatever it is
 * given.
 */
#include "core/NoteMarkdown.h"

#include "platform/JsonWriter.h"
#include "platform/TextClasses.h"
#include "platform/Utf.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace velto::NoteMarkdown {

namespace {

// One hundred million days of 86400 seconds. Clamping to it keeps the cast to qint64 in isoString
// defined and the year within six digits.
constexpr double kMaxDateSeconds = 8'640'000'000'000.0;

using TextClasses::isAsciiDigit;
using TextClasses::isAsciiLetter;
bool isAsciiAlphanumeric(char16_t c)
{
    return isAsciiLetter(c) || isAsciiDigit(c);
}

// Rounds towards minus infinity, where C++ division rounds towards zero. Second -1 has to fall on
// day -1, not day 0, so that the time of day left over is 86399 and not negative.
qint64 floorDiv(qint64 a, qint64 b)
{
    const qint64 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

QString zeroPadded(qint64 value, int width)
{
    return QString::number(value).rightJustified(width, u'0');
}

// Reads `count` digits at `pos`, advancing it; none when any is missing.
std::optional<int> fixedDigits(QStringView text, qsizetype& pos, int count)
{
    // The length is tested before any unit is read, and pos moves only after the last digit has
    // passed, so a failed read leaves pos where it was.
    if (pos + count > text.size())
        return std::nullopt;
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = text[pos + i].unicode();
        if (!isAsciiDigit(c))
            return std::nullopt;
        value = value * 10 + (c - u'0');
    }
    pos += count;
    return value;
}

// Steps over c if it is next. On a mismatch pos stays put, which lets callers try several
// characters in a row with || or ignore the result for an optional one.
bool accept(QStringView text, qsizetype& pos, char16_t c)
{
    if (pos < text.size() && text[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

// The month must already be known to lie in 1 to 12, since it indexes the table. 2000 is a leap
// year and 1900 is not.
int monthLength(qint64 year, int month)
{
    static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : lengths[month - 1];
}

// The default, with sign 0, cancels the offset in parseDate's sum, so "Z" and a missing zone both
// mean UTC.
struct Zone {
    int sign = 0;
    int hours = 0;
    int minutes = 0;
};

// "Z", "z", "+HH", "+HHMM" or "+HH:MM" (either sign); none when malformed.
std::optional<Zone> readZone(QStringView text, qsizetype& pos)
{
    if (accept(text, pos, u'Z') || accept(text, pos, u'z'))
        return Zone {};
    Zone zone;
    if (accept(text, pos, u'+'))
        zone.sign = 1;
    else if (accept(text, pos, u'-'))
        zone.sign = -1;
    else
        return std::nullopt;
    const auto hours = fixedDigits(text, pos, 2);
    if (!hours)
        return std::nullopt;
    zone.hours = *hours;
    // Minutes may be left out only at the very end of the text. After "+05:" two more digits are
    // required.
    if (pos == text.size())
        return zone;
    accept(text, pos, u':');
    const auto minutes = fixedDigits(text, pos, 2);
    if (!minutes)
        return std::nullopt;
    zone.minutes = *minutes;
    return zone;
}

// Whether the text is a decimal number: sign, digits with an optional point
// (or a point and digits), then an optional exponent.
bool isDecimalNumber(QStringView t)
{
    qsizetype i = 0;
    const qsizetype n = t.size();
    if (i < n && (t[i] == u'+' || t[i] == u'-'))
        ++i;
    qsizetype digits = 0;
    for (; i < n && isAsciiDigit(t[i].unicode()); ++i)
        ++digits;
    if (i < n && t[i] == u'.') {
        ++i;
        for (; i < n && isAsciiDigit(t[i].unicode()); ++i)
            ++digits;
    }
    // Digits on both sides of the point count together, so "5." and ".5" pass while "." and "+"
    // fail.
    if (digits == 0)
        return false;
    if (i < n && (t[i] == u'e' || t[i] == u'E')) {
        ++i;
        if (i < n && (t[i] == u'+' || t[i] == u'-'))
            ++i;
        const qsizetype start = i;
        for (; i < n && isAsciiDigit(t[i].unicode()); ++i) { }
        if (i == start)
            return false;
    }
    // Trailing units make the text no number at all: "12px" stops at index 2 of 4 and is refused.
    return i == n;
}

// For a decimal text too large or too small for a double: whether it is too large.
bool overflows(const std::string& text)
{
    const std::size_t e = text.find_first_of("eE");
    const std::string mantissa = text.substr(0, e);
    qint64 exponent = 0;
    if (e != std::string::npos) {
        std::size_t i = e + 1;
        const bool negative = i < text.size() && text[i] == '-';
        if (i < text.size() && (text[i] == '-' || text[i] == '+'))
            ++i;
        // The cap keeps a very long exponent from overflowing the integer; at that size its sign
        // has long since settled the answer.
        for (; i < text.size(); ++i)
            exponent = std::min<qint64>(exponent * 10 + (text[i] - '0'), 1'000'000'000);
        if (negative)
            exponent = -exponent;
    }
    // The power of ten of the first significant digit decides.
    const std::size_t point = mantissa.find('.');
    const std::size_t intEnd = point == std::string::npos ? mantissa.size() : point;
    const std::size_t first = mantissa.find_first_of("123456789");
    // "123e400" has its first digit two places above the units, so the order is 2 and 402 means
    // too large. "0.001e-400" has order -3, and -403 means too small.
    const qint64 order = first < intEnd ? qint64(intEnd - first - 1) : -qint64(first - intEnd);
    return order + exponent > 0;
}

} // namespace

// MARK: Characters

bool isAsciiPunctuation(char16_t c)
{
    return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60)
        || (c >= 0x7B && c <= 0x7E);
}

// Beyond ASCII only the space separators count, so a no-break space is white but U+2028, a line
// separator, is not.
bool isUnicodeWhite(char32_t c)
{
    if (c < 0x80)
        return c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r' || c == u' ';
    return QChar::category(c) == QChar::Separator_Space;
}

// The symbols flag matters only beyond ASCII. "$" and "+" are punctuation either way, while the
// euro sign follows the flag.
bool isUnicodePunctuation(char32_t c, bool symbols)
{
    if (c < 0x80)
        return isAsciiPunctuation(char16_t(c));
    switch (QChar::category(c)) {
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
        return true;
    case QChar::Symbol_Math:
    case QChar::Symbol_Currency:
    case QChar::Symbol_Modifier:
    case QChar::Symbol_Other:
        return symbols;
    default:
        return false;
    }
}

// The first value says whether a delimiter run between these two characters is left-flanking, the
// second whether it is right-flanking. Between a letter and "(" the first is false, because
// punctuation follows without white space or punctuation before, and the second is true.
Flanking flanking(char32_t before, char32_t after, bool symbols)
{
    const bool whiteBefore = isUnicodeWhite(before);
    const bool whiteAfter = isUnicodeWhite(after);
    const bool punctBefore = isUnicodePunctuation(before, symbols);
    const bool punctAfter = isUnicodePunctuation(after, symbols);
    return {!whiteAfter && (!punctAfter || whiteBefore || punctBefore),
        !whiteBefore && (!punctBefore || whiteAfter || punctAfter)};
}

// A fence or code span has to be longer than this to enclose the text: "a``b`" gives 2.
qsizetype longestBacktickRun(QStringView text)
{
    qsizetype longest = 0;
    qsizetype current = 0;
    for (const QChar c : text) {
        current = c == u'`' ? current + 1 : 0;
        longest = std::max(longest, current);
    }
    return longest;
}

// MARK: Lines

QString normalized(QStringView text)
{
    if (text.startsWith(QChar(0xFEFF)))
        text = text.sliced(1);
    qsizetype cr = text.indexOf(u'\r');
    if (cr < 0)
        return text.toString();
    // Copied a stretch at a time between line ends.
    QString out(text.size(), Qt::Uninitialized);
    // Room for the input's length is enough, because a line end of one or two units becomes a
    // single one and nothing else grows.
    char16_t* to = reinterpret_cast<char16_t*>(out.data());
    const char16_t* from = text.utf16();
    qsizetype length = 0;
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = cr < 0 ? text.size() : cr;
        std::copy(from + start, from + end, to + length);
        length += end - start;
        if (cr < 0)
            break;
        to[length++] = u'\n';
        // A "\r\n" pair is skipped whole, so it gives one line end and not two. "a\r\nb" comes out
        // as "a\nb", three units cut from a buffer of four.
        start = cr + 1 < text.size() && from[cr + 1] == u'\n' ? cr + 2 : cr + 1;
        cr = text.indexOf(u'\r', start);
    }
    out.truncate(length);
    return out;
}

// Gives one line more than there are newlines: empty text is one empty line, and a final newline
// leaves an empty last line. A "\r" stays in its line, so text goes through normalized first if it
// may hold one.
QStringList splitLines(QStringView units)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < units.size(); ++i) {
        if (units[i] == u'\n') {
            lines.append(units.sliced(start, i - start).toString());
            start = i + 1;
        }
    }
    lines.append(units.sliced(start).toString());
    return lines;
}

// MARK: Scalars

QString formatScalar(QStringView value)
{
    static constexpr char16_t plainScalarRest[] = u"_.:/+@-";
    const auto isPlainRest = [](QChar c) {
        // The count of 7 leaves out the literal's terminator, so a null unit is not taken for a
        // plain character.
        return isAsciiAlphanumeric(c.unicode())
            || std::char_traits<char16_t>::find(plainScalarRest, 7, c.unicode());
    };
    if (value.isEmpty())
        return JsonWriter::quoted(value);
    const char16_t first = value[0].unicode();
    bool bare = false;
    if (isAsciiAlphanumeric(first) || first == u'_') {
        // Spaces, quotes and "#" fail this test, which is why parseScalar can find no comment or
        // quoting in a bare value.
        bare = std::all_of(value.begin() + 1, value.end(), isPlainRest);
    } else if (first == u'-') {
        // Only a negative number may start with "-", so "-x" cannot look like a list item.
        bare = value.size() >= 2 && isAsciiDigit(value[1].unicode())
            && std::all_of(value.begin() + 1, value.end(), [](QChar c) {
                   return isAsciiDigit(c.unicode()) || c == u'+' || c == u'-' || c == u'.' || c == u'E'
                       || c == u'e';
               });
    }
    return bare ? value.toString() : JsonWriter::quoted(value);
}

QString parseScalar(QStringView raw)
{
    const QStringView t = jsTrim(raw);
    const qsizetype n = t.size();
    if (n == 0)
        return {};
    QString out;
    // In single quotes the one escape is a doubled quote: 'it''s' reads as it's. Whatever follows
    // the closing quote is dropped, and without a closing quote the text runs to the end.
    if (t[0] == u'\'') {
        for (qsizetype i = 1; i < n; ++i) {
            if (t[i] == u'\'') {
                if (i + 1 < n && t[i + 1] == u'\'') {
                    out.append(u'\'');
                    ++i;
                    continue;
                }
                break;
            }
            out.append(t[i]);
        }
        return out;
    }
    if (t[0] == u'"') {
        for (qsizetype i = 1; i < n; ++i) {
            const QChar c = t[i];
            if (c == u'"')
                break;
            if (c != u'\\') {
                out.append(c);
                continue;
            }
            // A backslash with nothing after it is dropped, and the test also keeps the switch
            // from reading past the end.
            if (++i == n)
                break;
            switch (t[i].unicode()) {
            case u'b':
                out.append(QChar(0x08));
                break;
            case u'f':
                out.append(QChar(0x0C));
                break;
            case u'n':
                out.append(QChar(0x0A));
                break;
            case u'r':
                out.append(QChar(0x0D));
                break;
            case u't':
                out.append(QChar(0x09));
                break;
            case u'u': {
                int value = 0;
                qsizetype k = 0;
                for (; k < 4 && i + 1 + k < n; ++k) {
                    const int h = Utf::hexDigitValue(t[i + 1 + k].unicode());
                    if (h < 0)
                        break;
                    value = value * 16 + h;
                }
                if (k == 4) {
                    out.append(QChar(char16_t(value)));
                    i += 4;
                } else {
                    out.append(u'u');
                }
                break;
            }
            default:
                out.append(t[i]);
            }
        }
        return Utf::repaired(out);
    }
    qsizetype end = n;
    for (qsizetype i = 1; i < n; ++i) {
        // A "#" starts a comment only after a space or tab: "a #b" gives "a", while "a#b" is kept
        // whole. The scan starts at 1, so a leading "#" belongs to the value.
        if (t[i] == u'#' && (t[i - 1] == u' ' || t[i - 1] == u'\t')) {
            end = i - 1;
            break;
        }
    }
    return jsTrim(t.first(end)).toString();
}

// MARK: Dates

qint64 daysFromCivil(qint64 year, qint64 month, qint64 day)
{
    // Years are counted from March, which puts the leap day at the end of the year and makes month
    // offsets independent of it. 1970-01-01 becomes year 1969, era 4, year 369 of the era and day
    // 306, so 584388 + 135080 - 719468 = 0.
    const qint64 y = month <= 2 ? year - 1 : year;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yoe = y - era * 400;
    const qint64 doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The inverse of daysFromCivil, using the same March-based years and eras of 146097 days. Day 0
// gives day 135080 of era 4, then year 369 and day 306 of it, which is 1 January 1970 once the
// year is moved on by one for January and February.
CivilDate civilFromDays(qint64 days)
{
    const qint64 z = days + 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    const int day = int(doy - (153 * mp + 2) / 5 + 1);
    const int month = int(mp < 10 ? mp + 3 : mp - 9);
    return {yoe + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

QString isoString(double date)
{
    // A NaN or infinite date is written as 1970-01-01. Fractions go to the earlier second, so -0.5
    // becomes 23:59:59 on 31 December 1969.
    const double clamped
        = std::isfinite(date) ? std::clamp(std::floor(date), -kMaxDateSeconds, kMaxDateSeconds) : 0;
    const auto seconds = qint64(clamped);
    const qint64 days = floorDiv(seconds, 86400);
    const qint64 ofDay = seconds - days * 86400;
    const CivilDate civil = civilFromDays(days);

    QString out;
    // Years outside 0 to 9999 take a sign and six digits, as in ECMAScript's extended form: year
    // -1 is written "-000001".
    if (civil.year >= 0 && civil.year <= 9999)
        out = zeroPadded(civil.year, 4);
    else
        out = (civil.year < 0 ? u'-' : u'+') + zeroPadded(std::abs(civil.year), 6);
    out += u'-' + zeroPadded(civil.month, 2) + u'-' + zeroPadded(civil.day, 2) + u'T';
    out += zeroPadded(ofDay / 3600, 2) + u':' + zeroPadded(ofDay / 60 % 60, 2) + u':'
        + zeroPadded(ofDay % 60, 2);
    out += u'Z';
    return out;
}

// Reads a date with an optional time and zone and gives seconds since 1970-01-01 UTC. A date alone
// means midnight, and a time without a zone is taken as UTC.
std::optional<double> parseDate(QStringView text)
{
    const QStringView t = jsTrim(text);
    qsizetype pos = 0;
    const auto year = fixedDigits(t, pos, 4);
    if (!year || !accept(t, pos, u'-'))
        return std::nullopt;
    const auto month = fixedDigits(t, pos, 2);
    if (!month || !accept(t, pos, u'-'))
        return std::nullopt;
    const auto day = fixedDigits(t, pos, 2);
    if (!day)
        return std::nullopt;

    int hours = 0, minutes = 0, seconds = 0;
    Zone zone;
    if (pos < t.size()) {
        if (!(accept(t, pos, u' ') || accept(t, pos, u'T') || accept(t, pos, u't')))
            return std::nullopt;
        const auto h = fixedDigits(t, pos, 2);
        if (!h || !accept(t, pos, u':'))
            return std::nullopt;
        const auto m = fixedDigits(t, pos, 2);
        if (!m)
            return std::nullopt;
        hours = *h;
        minutes = *m;
        if (accept(t, pos, u':')) {
            const auto s = fixedDigits(t, pos, 2);
            if (!s)
                return std::nullopt;
            seconds = *s;
            if (accept(t, pos, u'.') || accept(t, pos, u',')) {
                // Fractions of a second are checked for at least one digit and then dropped.
                const qsizetype start = pos;
                while (pos < t.size() && isAsciiDigit(t[pos].unicode()))
                    ++pos;
                if (pos == start)
                    return std::nullopt;
            }
        }
        accept(t, pos, u' ');
        if (pos < t.size()) {
            const auto z = readZone(t, pos);
            if (!z)
                return std::nullopt;
            zone = *z;
        }
        if (pos != t.size())
            return std::nullopt;
    }
    // The month is tested before monthLength is called with it, so this order must stay.
    if (*month < 1 || *month > 12 || *day < 1 || *day > monthLength(*year, *month) || hours > 23
        || minutes > 59 || seconds > 59)
        return std::nullopt;
    // The zone's offset is subtracted to reach UTC: 2024-03-01T01:30+02:00 is 90 minutes less 120,
    // which is 23:30 on 29 February.
    const qint64 total = daysFromCivil(*year, *month, *day) * 86400 + hours * 3600 + minutes * 60 + seconds
        - qint64(zone.sign) * (zone.hours * 60 + zone.minutes) * 60;
    return double(total);
}

// MARK: Numbers

QString jsNumber(double x)
{
    if (std::isnan(x))
        return QStringLiteral("NaN");
    // Catches negative zero too, which is written without its sign.
    if (x == 0)
        return QStringLiteral("0");
    if (std::isinf(x))
        return x > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");

    // The shortest round-trip digits in scientific form: "d.ddde+XX".
    char buffer[64];
    const auto result
        = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(x), std::chars_format::scientific);
    const std::string_view sci(buffer, result.ptr);
    const std::size_t e = sci.find('e');
    std::string digits;
    for (const char c : sci.substr(0, e)) {
        if (c != '.')
            digits += c;
    }
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    int exponent = 0;
    // from_chars takes a minus but no plus, so a "+" is stepped over.
    std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);

    const int k = int(digits.size());
    // n is where the decimal point falls among the k digits. 1500 has digits "15" and n = 4, so
    // two zeros are added; 12.5 has n = 2; 0.00015 has n = -3 and takes three zeros after "0.".
    // Outside those ranges an exponent is written, as in "1e+21" and "1.5e-7".
    const int n = exponent + 1;
    std::string out = x < 0 ? "-" : "";
    if (k <= n && n <= 21) {
        out += digits + std::string(std::size_t(n - k), '0');
    } else if (0 < n && n <= 21) {
        out += digits.substr(0, std::size_t(n)) + '.' + digits.substr(std::size_t(n));
    } else if (-6 < n && n <= 0) {
        out += "0." + std::string(std::size_t(-n), '0') + digits;
    } else {
        out += digits.substr(0, 1);
        if (k > 1)
            out += '.' + digits.substr(1);
        out += n - 1 >= 0 ? "e+" : "e-";
        out += std::to_string(std::abs(n - 1));
    }
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

std::optional<double> jsNumber(QStringView parsing)
{
    // Without this test from_chars would accept "inf" and "nan", and would stop quietly at the
    // first unit it cannot use.
    if (!isDecimalNumber(parsing))
        return std::nullopt;
    std::string text = parsing.toLatin1().toStdString();
    const bool negative = text[0] == '-';
    if (text[0] == '+' || text[0] == '-')
        text.erase(0, 1);
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars leaves value untouched when out of range and does not say in which direction, so
    // overflows picks infinity for "1e999" and zero for "1e-999".
    if (result.ec == std::errc::result_out_of_range)
        value = overflows(text) ? HUGE_VAL : 0.0;
    return negative ? -value : value;
}

} // namespace velto::NoteMarkdown
