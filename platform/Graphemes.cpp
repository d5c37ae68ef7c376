#include "platform/Graphemes.h"

#include <QTextBoundaryFinder>

namespace velto::Graphemes {

namespace {

// Below U+0300 nothing extends a character, so every unit but a CR before an
// LF is a character of its own; most note text takes this path.
bool isSimple(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x300 || c.unicode() == u'\r')
            return false;
    }
    return true;
}

} // namespace

qsizetype count(QStringView text)
{
    if (isSimple(text))
        return text.size();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype n = 0;
    while (finder.toNextBoundary() > 0)
        ++n;
    return n;
}

qsizetype offsetAfter(QStringView text, qsizetype n)
{
    if (n <= 0)
        return 0;
    if (n >= text.size())
        return text.size();
    if (isSimple(text))
        return n;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype pos = 0;
    for (qsizetype i = 0; i < n; ++i) {
        pos = finder.toNextBoundary();
        if (pos < 0)
            return text.size();
    }
    return pos;
}

QString prefix(QStringView text, qsizetype n)
{
    return text.first(offsetAfter(text, n)).toString();
}

} // namespace velto::Graphemes
