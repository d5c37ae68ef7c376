#pragma once

#include <QChar>
#include <QString>
#include <QStringView>

#include <optional>

// Character classes and small text codecs shared by the readers and writers.
// The classes differ on purpose: each is the one a format or a convention
// names, and a reader keeps to it so that files read the same everywhere.
namespace velto::TextClasses {

// ' ' or tab: the blank of Markdown lines and front matter.
constexpr bool isSpaceOrTab(char16_t c)
{
    return c == u' ' || c == u'\t';
}
constexpr bool isSpaceOrTab(QChar c)
{
    return isSpaceOrTab(c.unicode());
}

constexpr bool isAsciiLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
constexpr bool isAsciiLetter(QChar c)
{
    return isAsciiLetter(c.unicode());
}
constexpr bool isAsciiDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}
constexpr bool isAsciiDigit(QChar c)
{
    return isAsciiDigit(c.unicode());
}

// What ends a paragraph of the editor's text.
constexpr bool isParagraphEnd(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar(0x2029);
}

// JavaScript's white space and line terminators, what String.trim removes:
// U+0009...U+000D, U+0020, U+00A0, U+1680, U+2000...U+200A, U+2028, U+2029,
// U+202F, U+205F, U+3000, U+FEFF.
constexpr bool isJSWhiteSpace(char16_t c)
{
    if (c <= 0x20)
        return c == 0x20 || (c >= 0x09 && c <= 0x0D);
    switch (c) {
    case 0x00A0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

// HTML's ASCII white space: tab, LF, FF, CR and space.
constexpr bool isHtmlSpace(char16_t c)
{
    return c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r' || c == u' ';
}
constexpr bool isHtmlSpace(QChar c)
{
    return isHtmlSpace(c.unicode());
}

// Tab and the Unicode space separators (Zs); line breaks are not spaces here.
bool isSpace(char16_t c);
// Tab, U+000A...U+000D, U+0085 and the separators (Zs, Zl, Zp).
bool isSpaceOrBreak(char16_t c);

// The view without the leading and trailing units the class names.
template <typename Class>
QStringView trimmed(QStringView text, Class isTrimmed)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isTrimmed(text[start].unicode()))
        ++start;
    while (end > start && isTrimmed(text[end - 1].unicode()))
        --end;
    return text.sliced(start, end - start);
}

inline QStringView jsTrim(QStringView text)
{
    return trimmed(text, [](char16_t c) { return isJSWhiteSpace(c); });
}
// True for empty text too.
bool isJSBlank(QStringView text);

// Decodes %XX escapes as UTF-8 bytes, dropping one leading U+FEFF; none when
// the bytes are not UTF-8. Unpaired surrogates in the text become U+FFFD. A
// "%" without two hexadecimal digits after it fails, or with `keepStrayPercent`
// stays as written.
std::optional<QString> percentDecoded(QStringView text, bool keepStrayPercent = false);

} // namespace velto::TextClasses
