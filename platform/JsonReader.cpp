/*
 * Walks JSON text once from front to back with a single cursor, handing over values as the caller
 * asks for them. The caller drives the structure: it opens a container, loops over keys or
 * elements, and reads or skips exactly one value for each. A stack with one flag per open
 * container tells whether a comma is due and how deep the nesting is. A mismatch sets a failure
 * flag that stays set, so a caller may check once at the end.
 */
#include "platform/JsonReader.h"

#include "platform/Utf.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace velto {

namespace {

// How many containers may be open at once. It also bounds the recursion in skipValue, which goes
// deeper with each level.
constexpr std::size_t kMaxDepth = 1024;

} // namespace

JsonReader::JsonReader(QByteArrayView json) : m_p(json.data()), m_end(json.data() + json.size())
{
    if (!m_p)
        m_p = m_end = "";
}

void JsonReader::skipSpace()
{
    while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
        ++m_p;
}

// On a mismatch only the whitespace is gone, so a caller can try another character next, as
// nextKey does with the brace and then the comma.
bool JsonReader::consume(char c)
{
    skipSpace();
    if (m_p < m_end && *m_p == c) {
        ++m_p;
        return true;
    }
    return false;
}

// Judges by the first character alone and leaves the cursor on it, where the read methods start:
// "tru" gives boolean here and fails in readBool.
JsonReader::Type JsonReader::peek()
{
    if (m_failed)
        return Type::invalid;
    skipSpace();
    if (m_p >= m_end)
        return Type::invalid;
    switch (*m_p) {
    case '{': return Type::object;
    case '[': return Type::array;
    case '"': return Type::string;
    case 't':
    case 'f': return Type::boolean;
    case 'n': return Type::null;
    default:
        if (*m_p == '-' || (*m_p >= '0' && *m_p <= '9'))
            return Type::number;
        return Type::invalid;
    }
}

bool JsonReader::beginObject()
{
    if (m_failed || m_first.size() >= kMaxDepth || !consume('{'))
        return m_failed = true, false;
    m_first.push_back(true);
    return true;
}

std::optional<std::string_view> JsonReader::nextKey()
{
    if (m_failed || m_first.empty())
        return m_failed = true, std::nullopt;
    // The brace is tried before the comma, so {} ends at once, while in {"a":1,} the comma is
    // taken and the brace then fails as a key.
    if (consume('}')) {
        m_first.pop_back();
        return std::nullopt;
    }
    if (!m_first.back() && !consume(','))
        return m_failed = true, std::nullopt;
    m_first.back() = false;
    skipSpace();
    // One buffer serves all nesting levels, so reading or skipping a nested object can overwrite a
    // key still held as a view.
    m_key.clear();
    if (!parseStringInto(&m_key, nullptr) || !consume(':'))
        return m_failed = true, std::nullopt;
    return std::string_view(m_key);
}

bool JsonReader::beginArray()
{
    if (m_failed || m_first.size() >= kMaxDepth || !consume('['))
        return m_failed = true, false;
    m_first.push_back(true);
    return true;
}

// Only moves to where the element starts. In [1,] the second call takes the comma and gives true,
// and reading the element then fails at the bracket.
bool JsonReader::nextElement()
{
    if (m_failed || m_first.empty())
        return m_failed = true, false;
    if (consume(']')) {
        m_first.pop_back();
        return false;
    }
    if (!m_first.back() && !consume(','))
        return m_failed = true, false;
    m_first.back() = false;
    return true;
}

// Appends the decoded string to the outputs given, UTF-8 for a key and UTF-16 for text; with
// neither it still validates. The cursor must already be on the opening quote. On false an output
// may hold part of the string, and the caller has to set the failure flag.
bool JsonReader::parseStringInto(std::string* keyOut, QString* textOut)
{
    if (m_p >= m_end || *m_p != '"')
        return false;
    ++m_p;
    const auto* p = reinterpret_cast<const unsigned char*>(m_p);
    const auto* end = reinterpret_cast<const unsigned char*>(m_end);
    while (true) {
        // Copy the longest plain ASCII stretch at once.
        const unsigned char* start = p;
        while (p < end && *p >= 0x20 && *p < 0x80 && *p != '"' && *p != '\\')
            ++p;
        if (p > start) {
            if (keyOut)
                keyOut->append(reinterpret_cast<const char*>(start), p - start);
            if (textOut)
                textOut->append(QLatin1StringView(reinterpret_cast<const char*>(start), p - start));
        }
        if (p >= end || *p < 0x20)
            return false;
        if (*p == '"') {
            m_p = reinterpret_cast<const char*>(p + 1);
            return true;
        }
        char32_t cp;
        if (*p == '\\') {
            if (end - p < 2)
                return false;
            const char e = char(p[1]);
            p += 2;
            switch (e) {
            case '"': cp = '"'; break;
            case '\\': cp = '\\'; break;
            case '/': cp = '/'; break;
            case 'b': cp = '\b'; break;
            case 'f': cp = '\f'; break;
            case 'n': cp = '\n'; break;
            case 'r': cp = '\r'; break;
            case 't': cp = '\t'; break;
            case 'u': {
                if (end - p < 4)
                    return false;
                cp = 0;
                for (int k = 0; k < 4; ++k) {
                    const int h = Utf::hexDigitValue(p[k]);
                    if (h < 0)
                        return false;
                    cp = (cp << 4) | char32_t(h);
                }
                p += 4;
                if (QChar::isHighSurrogate(cp) && end - p >= 6 && p[0] == '\\' && p[1] == 'u') {
                    char32_t low = 0;
                    int k = 0;
                    for (; k < 4; ++k) {
                        const int h = Utf::hexDigitValue(p[2 + k]);
                        if (h < 0)
                            break;
                        low = (low << 4) | char32_t(h);
                    }
                    if (k == 4 && QChar::isLowSurrogate(low)) {
                        cp = QChar::surrogateToUcs4(char16_t(cp), char16_t(low));
                        p += 6;
                    }
                }
                // A lone surrogate reads as the replacement character, as the
                // writer and the live wire emit it.
                if (QChar::isSurrogate(cp))
                    cp = 0xFFFD;
                break;
            }
            default: return false;
            }
        } else {
            const int length = Utf::decodeOne(p, end, cp);
            if (length == 0)
                return false;
            p += length;
        }
        if (keyOut)
            Utf::appendCodePoint(*keyOut, cp);
        if (textOut)
            Utf::appendCodePoint(*textOut, cp);
    }
}

std::optional<QString> JsonReader::readString()
{
    if (peek() != Type::string)
        return m_failed = true, std::nullopt;
    QString text;
    if (!parseStringInto(nullptr, &text))
        return m_failed = true, std::nullopt;
    return text;
}

// Checks the JSON grammar by hand before converting, since from_chars would also accept forms such
// as "1." or "01".
std::optional<JsonReader::Number> JsonReader::readNumber()
{
    if (peek() != Type::number)
        return m_failed = true, std::nullopt;
    const char* start = m_p;
    const char* p = m_p;
    bool whole = true;
    if (p < m_end && *p == '-')
        ++p;
    if (p >= m_end || !(*p >= '0' && *p <= '9'))
        return m_failed = true, std::nullopt;
    // After a leading zero only a fraction or an exponent can follow: "01" reads as 0, and the
    // leftover 1 fails at the next comma, bracket or finish.
    if (*p == '0') {
        ++p;
    } else {
        while (p < m_end && *p >= '0' && *p <= '9')
            ++p;
    }
    if (p < m_end && *p == '.') {
        whole = false;
        ++p;
        const char* digits = p;
        while (p < m_end && *p >= '0' && *p <= '9')
            ++p;
        if (p == digits)
            return m_failed = true, std::nullopt;
    }
    if (p < m_end && (*p == 'e' || *p == 'E')) {
        whole = false;
        ++p;
        if (p < m_end && (*p == '+' || *p == '-'))
            ++p;
        const char* digits = p;
        while (p < m_end && *p >= '0' && *p <= '9')
            ++p;
        if (p == digits)
            return m_failed = true, std::nullopt;
    }
    m_p = p;
    Number number;
    // Integers are parsed exactly, since a double cannot hold every one above 2^53:
    // 9007199254740993 stays intact in the integer member. One too large for 64 bits falls through
    // to the double.
    if (whole) {
        qint64 integer = 0;
        const auto result = std::from_chars(start, p, integer);
        if (result.ec == std::errc() && result.ptr == p) {
            number.integer = integer;
            number.value = double(integer);
            return number;
        }
    }
    const auto result = std::from_chars(start, p, number.value);
    if (result.ec == std::errc::result_out_of_range) {
        // from_chars leaves the value alone when out of range; strtod gives infinity or zero.
        number.value = std::strtod(std::string(start, p).c_str(), nullptr);
    } else if (result.ec != std::errc()) {
        return m_failed = true, std::nullopt;
    }
    // A whole value written with a fraction or exponent counts as an integer too: 1e3 gives 1000.
    // The bound is 2^63, the first double past the signed range, from which the cast would be
    // undefined.
    if (std::isfinite(number.value) && number.value == std::trunc(number.value)
        && std::fabs(number.value) < 9223372036854775808.0)
        number.integer = qint64(number.value);
    return number;
}

bool JsonReader::skipLiteral(const char* word, std::size_t length)
{
    if (std::size_t(m_end - m_p) < length || std::memcmp(m_p, word, length) != 0)
        return false;
    m_p += length;
    return true;
}

std::optional<bool> JsonReader::readBool()
{
    if (peek() != Type::boolean)
        return m_failed = true, std::nullopt;
    if (skipLiteral("true", 4))
        return true;
    if (skipLiteral("false", 5))
        return false;
    return m_failed = true, std::nullopt;
}

bool JsonReader::readNull()
{
    if (peek() != Type::null || !skipLiteral("null", 4))
        return m_failed = true, false;
    return true;
}

bool JsonReader::skipValue()
{
    switch (peek()) {
    case Type::null: return readNull();
    case Type::boolean: return readBool().has_value();
    case Type::number: return readNumber().has_value();
    case Type::string:
        if (!parseStringInto(nullptr, nullptr))
            return m_failed = true, false;
        return true;
    case Type::object:
        if (!beginObject())
            return false;
        while (nextKey()) {
            if (!skipValue())
                return false;
        }
        return !m_failed;
    case Type::array:
        if (!beginArray())
            return false;
        while (nextElement()) {
            if (!skipValue())
                return false;
        }
        return !m_failed;
    case Type::invalid: break;
    }
    return m_failed = true, false;
}

// To be called after the value is read: it checks that every container was closed and that only
// whitespace is left.
bool JsonReader::finish()
{
    skipSpace();
    return !m_failed && m_first.empty() && m_p == m_end;
}

} // namespace velto
