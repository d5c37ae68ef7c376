#pragma once

#include "core/Document.h"

#include <array>
#include <optional>

namespace velto {

// The numbers of a note's numbered items, counted paragraph by paragraph in
// order. The editor, the note file and the export count alike, as Markdown
// readers do: a list goes on over items nested deeper (of any kind), code and
// media, and only a paragraph at its own level or above ends it. An item with
// a start of its own shows that number and the count goes on from there.
// Markdown writes at most nine digits before an item's "." and reads a longer
// number as text, so the count stops at the largest it can write: a list that
// reaches it shows that number again rather than one no reader takes back.
class ListNumbering {
public:
    static constexpr qint64 kDeepest = 3;
    static constexpr qint64 kLargest = 999'999'999;

    // The number of a numbered item (0 for any other kind), after which the
    // count goes on past the paragraph.
    qint64 next(BlockKind kind, qint64 indent, std::optional<qint64> start = std::nullopt);
    qint64 next(const Paragraph& paragraph)
    {
        return next(paragraph.kind, paragraph.indent, paragraph.start);
    }
    // What a numbered item at this indent would show without a start of its own.
    qint64 following(qint64 indent) const;

    // The start an item needs to show `number` here: none when counting gives it.
    std::optional<qint64> startFor(qint64 indent, qint64 number) const
    {
        return following(indent) == number ? std::nullopt : std::optional(number);
    }

private:
    std::array<qint64, kDeepest + 1> m_last {};
    // Whether a list is open at each level.
    std::array<bool, kDeepest + 1> m_open {};
};

} // namespace velto
