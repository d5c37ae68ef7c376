#include "app/Kit/SearchHighlight.h"

#include "app/Kit/Paint.h"
#include "core/Theme.h"

#include <QTextCharFormat>

#include <algorithm>

namespace velto {

namespace {

// Appends the text's units [from, to) without case or diacritics to
// `folded`, and for each folded unit the source unit it came from.
void foldInto(QStringView text, qsizetype from, qsizetype to, QString& folded, QList<qsizetype>& source)
{
    qsizetype i = from;
    while (i < to) {
        const char16_t u = text[i].unicode();
        // Plain ASCII has no marks and folds to its lower case; most text is
        // this, and the general path costs three strings a character.
        if (u < 0x80) {
            folded += QChar(u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u);
            source.append(i);
            ++i;
            continue;
        }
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
            folded += c;
            source.append(i);
        }
        i += width;
    }
}

QString fold(QStringView text)
{
    QString folded;
    QList<qsizetype> source;
    foldInto(text, 0, text.size(), folded, source);
    return folded;
}

} // namespace

SearchHighlight::Finder::Finder(QStringView text, const QString& term)
    : m_text(text)
    , m_needle(fold(term))
{
    if (m_needle.isEmpty())
        m_next = m_text.size();
}

bool SearchHighlight::Finder::step(qsizetype units, QList<Range>& found)
{
    if (isDone())
        return false;
    qsizetype to = std::min(m_text.size(), m_next + std::max<qsizetype>(units, 1));
    // A pair of surrogates folds as one character.
    if (to < m_text.size() && m_text.at(to - 1).isHighSurrogate())
        ++to;
    // Grown once for the step rather than by doubling as it goes.
    m_folded.reserve(m_folded.size() + (to - m_next));
    m_source.reserve(m_source.size() + (to - m_next));
    foldInto(m_text, m_next, to, m_folded, m_source);
    m_next = to;
    // What is folded so far holds every match that ends in it: folding goes
    // character by character, so more text never changes what came before.
    while (true) {
        const qsizetype at = m_folded.indexOf(m_needle, m_from);
        if (at < 0)
            break;
        const qsizetype last = at + m_needle.size() - 1;
        const qsizetype start = m_source[at];
        // End after the whole source character the match ends in.
        qsizetype end = m_source[last] + 1;
        if (end < m_text.size() && m_text.at(end - 1).isHighSurrogate())
            ++end;
        found.append({start, end - start});
        m_from = at + m_needle.size();
    }
    // A match still to come starts where the needle could yet fit.
    const qsizetype keep = std::min(m_folded.size(), std::max(m_from, m_folded.size() - m_needle.size() + 1));
    m_folded.remove(0, keep);
    m_source.remove(0, keep);
    m_from -= std::min(m_from, keep);
    return !isDone();
}

QList<SearchHighlight::Range> SearchHighlight::ranges(QStringView text, const QStringList& terms)
{
    QList<Range> result;
    for (const QString& term : terms) {
        Finder finder(text, term);
        finder.step(text.size(), result);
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
