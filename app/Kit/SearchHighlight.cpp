#include "app/Kit/SearchHighlight.h"

#include "app/Kit/Paint.h"
#include "core/Theme.h"

#include <QTextCharFormat>

#include <algorithm>

namespace velto {

namespace {

// The text without case or diacritics, and for each of its units the source
// unit it came from.
struct Folded {
    QString text;
    QList<qsizetype> source;
};

Folded fold(QStringView text)
{
    Folded out;
    out.text.reserve(text.size());
    out.source.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype width = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const QString decomposed = text.mid(i, width).toString().normalized(QString::NormalizationForm_D);
        QString base;
        for (const QChar c : decomposed) {
            const QChar::Category category = c.category();
            if (category != QChar::Mark_NonSpacing && category != QChar::Mark_Enclosing
                && category != QChar::Mark_SpacingCombining)
                base += c;
        }
        for (const QChar c : base.toCaseFolded()) {
            out.text += c;
            out.source.append(i);
        }
        i += width;
    }
    return out;
}

} // namespace

QList<SearchHighlight::Range> SearchHighlight::ranges(QStringView text, const QStringList& terms)
{
    QList<Range> result;
    if (text.isEmpty())
        return result;
    const Folded folded = fold(text);
    for (const QString& term : terms) {
        const QString needle = fold(term).text;
        if (needle.isEmpty())
            continue;
        qsizetype from = 0;
        while (from < folded.text.size()) {
            const qsizetype at = folded.text.indexOf(needle, from);
            if (at < 0)
                break;
            const qsizetype last = at + needle.size() - 1;
            const qsizetype start = folded.source[at];
            // End after the whole source character the match ends in.
            qsizetype end = folded.source[last] + 1;
            if (end < text.size() && text.at(end - 1).isHighSurrogate())
                ++end;
            result.append({start, end - start});
            from = at + needle.size();
        }
    }
    return result;
}

QList<QTextLayout::FormatRange> SearchHighlight::highlighted(QStringView text, const QStringList& terms)
{
    QTextCharFormat mark;
    mark.setBackground(Paint::faded(Theme::accent(), 0.3));
    // Overlapping matches are joined, so their common part is not marked twice as dark.
    QList<Range> marked = ranges(text, terms);
    std::sort(marked.begin(), marked.end(), [](const Range& a, const Range& b) { return a.start < b.start; });
    QList<QTextLayout::FormatRange> formats;
    for (const Range& range : marked) {
        if (!formats.isEmpty() && range.start <= formats.last().start + formats.last().length) {
            QTextLayout::FormatRange& last = formats.last();
            last.length = std::max<int>(last.length, int(range.start + range.length) - last.start);
            continue;
        }
        formats.append({int(range.start), int(range.length), mark});
    }
    return formats;
}

} // namespace velto
