/*
 * Appends JSON to one growing byte buffer, with a single flag deciding where commas go. Writing a
 * value or closing a container sets the flag, while an opening bracket or a key clears it, so
 * {"a":1,"b":2} gets its one comma just before the second key. Nothing checks the nesting: the
 * caller must pair the brackets and put a value after each key.
 */
#include "platform/JsonWriter.h"

#include "platform/Base64.h"
#include "platform/Utf.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace velto {

namespace {

// The escape of a unit that cannot stand in a JSON string as it is, written
// into `buffer` when it has no short form; null for a unit that can.
const char* escaped(char16_t c, bool escapeSlashes, char (&buffer)[7])
{
    static constexpr char hex[] = "0123456789abcdef";
    switch (c) {
    case u'"': return "\\\"";
    case u'\\': return "\\\\";
    case u'\n': return "\\n";
    case u'\r': return "\\r";
    case u'\t': return "\\t";
    case u'\b': return "\\b";
    case u'\f': return "\\f";
    case u'/': return escapeSlashes ? "\\/" : nullptr;
    default: break;
    }
    if (c >= 0x20)
        return nullptr;
    const char raw[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF], 0};
    std::copy(std::begin(raw), std::end(raw), buffer);
    return buffer;
}

} // namespace

QString JsonWriter::quoted(QStringView text, bool escapeSlashes)
{
    QString out;
    out.reserve(text.size() + 2);
    out.append(u'"');
    char buffer[7];
    for (const QChar c : text) {
        if (const char* escape = escaped(c.unicode(), escapeSlashes, buffer))
            out.append(QLatin1StringView(escape));
        else
            out.append(c);
    }
    out.append(u'"');
    return out;
}

void JsonWriter::raw(QByteArrayView json)
{
    separate();
    m_out.append(json);
    m_needComma = true;
}

void JsonWriter::open(char c)
{
    separate();
    m_out.append(c);
    m_needComma = false;
}

void JsonWriter::close(char c)
{
    m_out.append(c);
    m_needComma = true;
}

void JsonWriter::separate()
{
    if (m_needComma)
        m_out.append(',');
}

void JsonWriter::key(QStringView name)
{
    separate();
    appendString(name);
    m_out.append(':');
    m_needComma = false;
}

// The name's bytes go in unescaped, so it must be plain ASCII without quotes, backslashes or
// control characters.
void JsonWriter::key(QLatin1StringView name)
{
    separate();
    m_out.append('"');
    m_out.append(name.data(), name.size());
    m_out.append("\":", 2);
    m_needComma = false;
}

void JsonWriter::value(QStringView text)
{
    separate();
    appendString(text);
    m_needComma = true;
}

void JsonWriter::base64(QByteArrayView bytes)
{
    separate();
    m_out.append('"');
    Base64::append(m_out, bytes, m_escapeSlashes);
    m_out.append('"');
    m_needComma = true;
}

void JsonWriter::value(bool flag)
{
    separate();
    m_out.append(flag ? "true" : "false");
    m_needComma = true;
}

void JsonWriter::value(qint64 number)
{
    separate();
    char buf[24];
    const auto result = std::to_chars(buf, buf + sizeof buf, number);
    m_out.append(buf, result.ptr - buf);
    m_needComma = true;
}

void JsonWriter::value(double number)
{
    // Tested before separate(), because null() places the comma itself and a second one would
    // spoil the output.
    if (!std::isfinite(number)) {
        m_failed = true;
        null();
        return;
    }
    separate();
    char buf[32];
    // Without a precision, to_chars gives the shortest form that reads back as the same double:
    // 0.1 stays 0.1.
    const auto result = std::to_chars(buf, buf + sizeof buf, number);
    m_out.append(buf, result.ptr - buf);
    m_needComma = true;
}

void JsonWriter::null()
{
    separate();
    m_out.append("null");
    m_needComma = true;
}

// Stretches that need no escape are converted in one piece, which keeps both halves of a surrogate
// pair together. In a"b, the a is flushed at the quote, the escape follows, and b goes out after
// the loop.
void JsonWriter::appendString(QStringView text)
{
    m_out.append('"');
    const char16_t* u = text.utf16();
    const qsizetype n = text.size();
    qsizetype plainStart = 0;
    char buffer[7];
    for (qsizetype i = 0; i < n; ++i) {
        const char* escape = escaped(u[i], m_escapeSlashes, buffer);
        if (!escape)
            continue;
        if (i > plainStart)
            Utf::appendUtf8(m_out, text.sliced(plainStart, i - plainStart));
        m_out.append(escape);
        plainStart = i + 1;
    }
    if (n > plainStart)
        Utf::appendUtf8(m_out, text.sliced(plainStart));
    m_out.append('"');
}

} // namespace velto
