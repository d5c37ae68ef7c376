#pragma once

#include <QByteArray>
#include <QString>

#include <string>

namespace velto::Utf {

constexpr char32_t kReplacement = 0xFFFD;

// The value of one hexadecimal digit, or -1.
constexpr int hexDigitValue(char32_t c)
{
    if (c >= '0' && c <= '9')
        return int(c - '0');
    if (c >= 'a' && c <= 'f')
        return int(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return int(c - 'A' + 10);
    return -1;
}

// Decodes one UTF-8 sequence at p, before end; its length, or 0 when it is
// malformed (overlong, a surrogate, beyond U+10FFFF, or cut short).
inline int decodeOne(const unsigned char* p, const unsigned char* end, char32_t& cp)
{
    const unsigned char c = p[0];
    int extra;
    char32_t min;
    if (c < 0x80) {
        cp = c;
        return 1;
    } else if ((c & 0xE0) == 0xC0) {
        extra = 1, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3, cp = c & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (end - p <= extra)
        return 0;
    for (int k = 1; k <= extra; ++k) {
        if ((p[k] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[k] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return extra + 1;
}

namespace detail {

template <typename Bytes> inline void appendUtf8CodePoint(Bytes& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (cp >> 18)));
        out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}

} // namespace detail

// The code point must be a scalar value; callers replace surrogates first.
inline void appendCodePoint(QByteArray& out, char32_t cp)
{
    detail::appendUtf8CodePoint(out, cp);
}
inline void appendCodePoint(std::string& out, char32_t cp)
{
    detail::appendUtf8CodePoint(out, cp);
}
inline void appendCodePoint(QString& out, char32_t cp)
{
    if (QChar::requiresSurrogates(cp)) {
        out.append(QChar(QChar::highSurrogate(cp)));
        out.append(QChar(QChar::lowSurrogate(cp)));
    } else {
        out.append(QChar(char16_t(cp)));
    }
}

// Unpaired surrogates cannot be encoded; they become U+FFFD so that text cut
// between the halves of a pair is still written out instead of failing.
QByteArray toUtf8(QStringView text);
void appendUtf8(QByteArray& out, QStringView text);

// Malformed UTF-8 decodes with U+FFFD in place of each bad sequence.
QString fromUtf8(QByteArrayView bytes);

// Whether the bytes are well-formed UTF-8 (no overlongs, no surrogates).
bool isValidUtf8(QByteArrayView bytes);

bool hasUnpairedSurrogate(QStringView text);
QString repaired(QStringView text);
// Replaces each unpaired surrogate with U+FFFD in place.
void repair(QString& text);

} // namespace velto::Utf
