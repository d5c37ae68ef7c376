#pragma once

#include <QList>
#include <QStringList>
#include <QTextLayout>

namespace velto {

// Marks the words of a search in a snippet, ignoring case and diacritics.
namespace SearchHighlight {

struct Range {
    qsizetype start = 0;
    qsizetype length = 0;
    bool operator==(const Range&) const = default;
};

// The matches of one term in a text, found a piece of the text at a time,
// the same as ranges() finds them: a long text is searched in slices. The
// text must outlive the finder, unchanged.
class Finder {
public:
    Finder(QStringView text, const QString& term);

    // Looks through about `units` more of the text and appends the matches it
    // found to `found`; false once the whole text has been looked through.
    bool step(qsizetype units, QList<Range>& found);
    bool isDone() const { return m_next >= m_text.size(); }
    // How far the text has been looked through.
    qsizetype searched() const { return m_next; }

private:
    QStringView m_text;
    QString m_needle;
    // The text folded from some point before m_next on, and each folded
    // unit's source; the part no match can start in any more is let go.
    QString m_folded;
    QList<qsizetype> m_source;
    qsizetype m_next = 0;
    qsizetype m_from = 0;
};

// Every match of every non-empty term, term by term in the order given, each
// term's matches left to right without overlapping each other. Matches of
// different terms may overlap. Ranges are in UTF-16 units of text.
QList<Range> ranges(QStringView text, const QStringList& terms);
// The ranges, overlaps joined, with the accent colour at 0.3 behind them.
QList<QTextLayout::FormatRange> highlighted(QStringView text, const QStringList& terms);

} // namespace SearchHighlight

} // namespace velto
