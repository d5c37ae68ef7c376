#include "platform/Utf.h"

namespace velto::Utf {

void appendUtf8(QByteArray& out, QStringView text)
{
    const qsizetype n = text.size();
    const char16_t* u = text.utf16();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = u[i];
        if (c < 0x80) {
            out.append(char(c));
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(u[i + 1])) {
            appendCodePoint(out, QChar::surrogateToUcs4(c, u[i + 1]));
            ++i;
        } else if (QChar::isSurrogate(c)) {
            appendCodePoint(out, kReplacement);
        } else {
            appendCodePoint(out, c);
        }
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
    const qsizetype n = text.size();
    const char16_t* u = text.utf16();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = u[i];
        if (!QChar::isSurrogate(c))
            continue;
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(u[i + 1])) {
            ++i;
            continue;
        }
        return true;
    }
    return false;
}

QString repaired(QStringView text)
{
    QString out = text.toString();
    repair(out);
    return out;
}

void repair(QString& text)
{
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
