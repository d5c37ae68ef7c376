#pragma once

#include "core/Delta.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace velto {

// What one guest may put on the host: how large a change and a note may
// grow, and how fast changes may come. Each bound is far above what a person
// does, so only a client gone wrong ever meets one.
class LiveBudget {
public:
    // UTF-16 units a guest's change may leave the note at, and what one change
    // may weigh (see size()). Three times the largest note an import takes
    // (5 MiB of text, every unit of it on a line of its own still fits), and
    // hundreds of times a long book: a person never gets near it, while a
    // guest cannot grow the host's memory by more than this.
    static constexpr qint64 maxNoteLength = qint64(16) << 20;
    static constexpr qint64 maxChangeSize = qint64(16) << 20;

    // Changes a second, with a burst of two seconds' worth: several times the
    // fastest key repeat. A guest waits for each change to be taken before it
    // sends the next, composing what it types meanwhile, so holding one back
    // only makes its changes fewer and larger.
    static constexpr double changesPerSecond = 100;
    static constexpr double changeBurst = 200;
    // Weight a second: a paste as large as a change may be passes at once,
    // and the next one that large a minute later.
    static constexpr double sizePerSecond = double(maxChangeSize) / 64;

    // Units inserted plus operations: what taking, passing on and rebasing
    // a change costs grows with both.
    static qint64 size(const Delta& change)
    {
        qint64 size = change.ops().size();
        for (const DeltaOp& op : change.ops()) {
            if (op.isInsert())
                size += op.text().size();
        }
        return size;
    }

    // The length of a text of this length once the change is applied, which
    // cuts counts past its end and skips counts below 1.
    static qint64 lengthAfter(const Delta& change, qint64 length)
    {
        qint64 at = 0;
        qint64 removed = 0;
        qint64 inserted = 0;
        for (const DeltaOp& op : change.ops()) {
            if (op.isInsert()) {
                inserted += op.text().size();
                continue;
            }
            const qint64 count = std::min(op.count(), length - at);
            if (count < 1)
                continue;
            if (op.isRemove())
                removed += count;
            at += count;
        }
        return length - removed + inserted;
    }

    // How long until the change may be taken; 0 when it may now.
    double wait(const Delta& change, double now) const
    {
        return std::max(m_changes.wait(1, now), m_size.wait(double(size(change)), now));
    }
    void spend(const Delta& change, double now)
    {
        m_changes.spend(1, now);
        m_size.spend(double(size(change)), now);
    }

private:
    // Spending at a steady rate with room for a burst; starts full.
    class Bucket {
    public:
        constexpr Bucket(double rate, double burst)
            : m_rate(rate)
            , m_burst(burst)
            , m_level(burst)
        {
        }
        double wait(double amount, double now) const
        {
            const double missing = amount - level(now);
            // Rounding must not leave a change waiting for a sliver of a second.
            return missing * 1e6 <= m_rate ? 0 : missing / m_rate;
        }
        void spend(double amount, double now)
        {
            m_level = level(now) - amount;
            m_at = now;
        }

    private:
        double level(double now) const
        {
            return m_at ? std::min(m_burst, m_level + (now - *m_at) * m_rate) : m_level;
        }

        double m_rate;
        double m_burst;
        double m_level;
        std::optional<double> m_at;
    };

    Bucket m_changes {changesPerSecond, changeBurst};
    Bucket m_size {sizePerSecond, double(maxChangeSize)};
};

} // namespace velto
