#pragma once

#include <QDebug>
#include <QtGlobal>

namespace velto {

// Which side of an insertion point the caret belongs to. Where a left-to-right
// and a right-to-left run meet, or a line wraps, one index has two places on
// screen: upstream is the trailing edge of the character before the index,
// downstream the leading edge of the character after it.
enum class Affinity { upstream, downstream };

struct TextPosition {
    qsizetype index = 0;
    Affinity affinity = Affinity::downstream;

    bool operator==(const TextPosition&) const = default;
};

QDebug operator<<(QDebug debug, const TextPosition& position);

} // namespace velto
