/*
 * Sorts UTF-16 units into space classes by Qt's Unicode categories and turns percent-escaped text
 * back into a string. The class tests look at one unit at a time and keep no state.
 * percentDecoded() works on bytes: the text becomes UTF-8, escapes become raw bytes, and the whole
 * is checked before it is decoded.
 */
#include "platform/TextClasses.h"

#include "platform/Utf.h"

#include <QStringDecoder>

#include <algorithm>

namespace velto::TextClasses {

bool isSpace(char16_t c)
{
    return c == u'\t' || QChar::category(char32_t(c)) == QChar::Separator_Space;
}

bool isSpaceOrBreak(char16_t c)
{
    if (c == u'\t' || (c >= 0x0A && c <= 0x0D) || c == 0x85)
        return true;
    const auto category = QChar::category(char32_t(c));
    return category == QChar::Separator_Space || category == QChar::Separator_Line
        || category == QChar::Separator_Paragraph;
}

bool isJSBlank(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return isJSWhiteSpace(c.unicode()); });
}

std::optional<QString> percentDecoded(QStringView text, bool keepStrayPercent)
{
    const QByteArray in = Utf::toUtf8(text);
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        // The bound keeps both digits inside the input: "%41" has size 3, so 0 + 2 < 3 holds and
        // it becomes 0x41.
        if (in[i] == '%' && i + 2 < in.size()) {
            const int high = Utf::hexDigitValue(uchar(in[i + 1]));
            const int low = Utf::hexDigitValue(uchar(in[i + 2]));
            if (high >= 0 && low >= 0) {
                out.append(char(high * 16 + low));
                i += 2;
                continue;
            }
        }
        if (in[i] == '%' && !keepStrayPercent)
            return std::nullopt;
        out.append(in[i]);
    }
    // Checked only once all bytes are joined, since one character may span several escapes:
    // "%C3%A9" is a single é.
    if (!Utf::isValidUtf8(out))
        return std::nullopt;
    // Exactly one leading mark goes, whatever Qt's decoder makes of several.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    QString decoded = decoder(out);
    if (decoded.startsWith(QChar(0xFEFF)))
        decoded.remove(0, 1);
    return decoded;
}

} // namespace velto::TextClasses
