#include "platform/Utf.h"

#include <unicode/ustring.h>

#include <algorithm>

namespace velto::Utf {

// ICU converts several times faster than a loop over units and, unlike
// QString::toUtf8 (which writes "?"), substitutes U+FFFD for a lone surrogate.
void appendUtf8(QByteArray& out, QStringView text)
{
    // One UTF-16 unit never takes more than three bytes; ICU counts in int32_t.
    constexpr qsizetype chunk = (1 << 28);
    while (!text.isEmpty()) {
        qsizetype take = std::min(text.size(), chunk);
        if (take < text.size() && QChar::isHighSurrogate(text[take - 1].unicode()))
            --take; // keep a pair together
        const qsizetype at = out.size();
        out.resize(at + take * 3);
        int32_t written = 0;
        UErrorCode status = U_ZERO_ERROR;
        u_strToUTF8WithSub(out.data() + at, int32_t(take * 3), &written, text.utf16(), int32_t(take),
            kReplacement, nullptr, &status);
        out.resize(at + (U_SUCCESS(status) ? written : 0));
        text = text.sliced(take);
    }
}

QByteArray toUtf8(QStringView text)
{
    QByteArray out;
    out.reserve(text.size() + text.size() / 2);
    appendUtf8(out, text);
    return out;
}

QString fromUtf8(QByteArrayView bytes)
{
    return QString::fromUtf8(bytes);
}

bool isValidUtf8(QByteArrayView bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        char32_t cp;
        const int length = decodeOne(p, end, cp);
        if (length == 0)
            return false;
        p += length;
    }
    return true;
}

bool hasUnpairedSurrogate(QStringView text)
{
    return !text.isValidUtf16();
}

QString repaired(QStringView text)
{
    QString out = text.toString();
    repair(out);
    return out;
}

void repair(QString& text)
{
    if (text.isValidUtf16())
        return; // no copy of shared text that needs nothing
    const qsizetype n = text.size();
    char16_t* u = reinterpret_cast<char16_t*>(text.data());
    for (qsizetype i = 0; i < n; ++i) {
        if (!QChar::isSurrogate(u[i]))
            continue;
        if (QChar::isHighSurrogate(u[i]) && i + 1 < n && QChar::isLowSurrogate(u[i + 1]))
            ++i;
        else
            u[i] = char16_t(kReplacement);
    }
}

} // namespace velto::Utf
