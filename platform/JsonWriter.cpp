#include "platform/JsonWriter.h"

#include "platform/Base64.h"
#include "platform/Utf.h"

#include <charconv>
#include <cmath>

namespace velto {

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
    if (!std::isfinite(number)) {
        m_failed = true;
        null();
        return;
    }
    separate();
    char buf[32];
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

void JsonWriter::appendString(QStringView text)
{
    static constexpr char hex[] = "0123456789abcdef";
    m_out.append('"');
    const char16_t* u = text.utf16();
    const qsizetype n = text.size();
    qsizetype plainStart = 0;
    auto flush = [&](qsizetype end) {
        if (end > plainStart)
            Utf::appendUtf8(m_out, text.sliced(plainStart, end - plainStart));
    };
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = u[i];
        const char* esc = nullptr;
        switch (c) {
        case u'"': esc = "\\\""; break;
        case u'\\': esc = "\\\\"; break;
        case u'\n': esc = "\\n"; break;
        case u'\r': esc = "\\r"; break;
        case u'\t': esc = "\\t"; break;
        case u'\b': esc = "\\b"; break;
        case u'\f': esc = "\\f"; break;
        case u'/':
            if (m_escapeSlashes)
                esc = "\\/";
            break;
        default: break;
        }
        if (!esc && c >= 0x20)
            continue;
        flush(i);
        if (esc) {
            m_out.append(esc);
        } else {
            const char raw[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
            m_out.append(raw, sizeof raw);
        }
        plainStart = i + 1;
    }
    flush(n);
    m_out.append('"');
}

} // namespace velto
