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

// Every match of every non-empty term, term by term in the order given, each
// term's matches left to right without overlapping each other. Matches of
// different terms may overlap. Ranges are in UTF-16 units of text.
QList<Range> ranges(QStringView text, const QStringList& terms);
// The ranges, overlaps joined, with the accent colour at 0.3 behind them.
QList<QTextLayout::FormatRange> highlighted(QStringView text, const QStringList& terms);

} // namespace SearchHighlight

} // namespace velto
