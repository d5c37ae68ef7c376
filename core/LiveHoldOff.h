#pragma once

#include <QByteArray>
#include <QHash>

#include <algorithm>
#include <limits>
#include <optional>

namespace velto {

// Who the host let go for what they sent, and until when they are kept out.
// Each join costs the host handshakes and the whole note; a guest that would
// only be let go again waits first, twice as long each time it comes back to
// be let go again, up to a minute. An honest guest let go once may be back
// before its client's first retry (two seconds), and its record is forgotten
// a while after that.
class LiveHoldOff {
public:
    static constexpr double first = 1;
    static constexpr double longest = 60;
    // A let-go this long after the last hold-off ended counts as a first one.
    static constexpr double memory = longest;
    // At most this many are remembered at once. Each cost the host a welcome;
    // an end that can take on this many identities within a couple of
    // minutes would only come back under a new one anyway.
    static constexpr qsizetype maxEntries = 4096;

    // Starts the next hold-off of the one let go; returns how long it is, 0
    // when there is no room to remember it.
    double letGo(const QByteArray& key, double now)
    {
        auto it = m_entries.find(key);
        if (it == m_entries.end()) {
            if (m_entries.size() >= maxEntries)
                forgetStale(now);
            if (m_entries.size() >= maxEntries)
                return 0;
            it = m_entries.insert(key, Entry {0, now});
        }
        Entry& entry = *it;
        entry.times = now < entry.until + memory ? entry.times + 1 : 1;
        const double holdOff = std::min(longest, first * double(1LL << std::min(entry.times - 1, 30)));
        entry.until = now + holdOff;
        m_nextStale = std::min(m_nextStale, entry.until + memory);
        return holdOff;
    }

    // When the hold-off of the one let go ends, if it has not yet.
    std::optional<double> until(const QByteArray& key, double now) const
    {
        const auto it = m_entries.constFind(key);
        return it != m_entries.cend() && now < it->until ? std::optional(it->until) : std::nullopt;
    }

    // Forgets those whose next let-go would count as a first one anyway.
    void forgetStale(double now)
    {
        // Nothing can have gone stale yet: a full table is not scanned at every let-go.
        if (now < m_nextStale)
            return;
        m_nextStale = std::numeric_limits<double>::infinity();
        m_entries.removeIf([&](const auto& entry) {
            const double stale = entry.value().until + memory;
            if (now >= stale)
                return true;
            m_nextStale = std::min(m_nextStale, stale);
            return false;
        });
    }

    qsizetype size() const { return m_entries.size(); }

private:
    struct Entry {
        int times;
        double until;
    };
    QHash<QByteArray, Entry> m_entries;
    // No entry goes stale before this; an entry's end only moves later.
    double m_nextStale = std::numeric_limits<double>::infinity();
};

} // namespace velto
