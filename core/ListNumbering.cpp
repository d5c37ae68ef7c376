/*
 * Numbers list items from a last number and an open flag kept for each level. next() moves that
 * state past a paragraph while following() only reads it, so paragraphs must reach next() in
 * document order.
 */
#include "core/ListNumbering.h"

#include <algorithm>

namespace velto {

namespace {

qsizetype levelOf(qint64 indent)
{
    return qsizetype(std::clamp<qint64>(indent, 0, ListNumbering::kDeepest));
}

} // namespace

qint64 ListNumbering::next(BlockKind kind, qint64 indent, std::optional<qint64> start)
{
    const qsizetype level = levelOf(indent);
    switch (kind) {
    case BlockKind::mono:
    case BlockKind::media:
        return 0;
    case BlockKind::number: {
        const qint64 number = start ? std::min(*start, kLargest) : following(indent);
        std::fill(m_open.begin() + level + 1, m_open.end(), false);
        m_open[level] = true;
        m_last[level] = number;
        return number;
    }
    case BlockKind::bullet:
    case BlockKind::check:
        // Unlike a numbered item, this closes its own level too: a bullet at level 1 ends levels 1
        // to 3, and level 0 counts on.
        std::fill(m_open.begin() + level, m_open.end(), false);
        return 0;
    default:
        m_open.fill(false);
        return 0;
    }
}

qint64 ListNumbering::following(qint64 indent) const
{
    const qsizetype level = levelOf(indent);
    return m_open[level] ? std::min(m_last[level] + 1, kLargest) : 1;
}

} // namespace velto
