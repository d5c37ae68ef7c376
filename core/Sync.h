#pragma once

#include "core/Delta.h"
#include "core/LiveBudget.h"

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace velto {

// The host's half of revision sync: the changes applied to the shared text
// that a guest's change may still be based on, in order. A guest's change
// names the revision it was made on and is rebased over everything applied
// since. Main thread only.
class SyncServer {
public:
    // However far behind a peer may be, no more than this is kept: a guest
    // further back is out of step and joins again. Minutes of a full session
    // typing, and room for two changes of the largest size.
    static constexpr qsizetype maxEntries = 10000;
    static constexpr qint64 maxSize = 2 * LiveBudget::maxChangeSize;

    qint64 revision() const { return m_first + qint64(m_history.size()); }
    // The oldest revision a change may still be based on.
    qint64 oldest() const { return m_first; }
    qsizetype entries() const { return qsizetype(m_history.size()); }

    // The change rewritten to apply on the current text; none when its base
    // revision is out of range.
    std::optional<Delta> rebase(const Delta& change, qint64 baseRevision) const;
    // Rebased, and then part of the history.
    std::optional<Delta> receive(const Delta& change, qint64 baseRevision);
    // A change now part of the text: the host's own, or a guest's once rebased.
    void local(const Delta& change);
    // Forgets the entries no peer can base a change on any more.
    void forgetBefore(qint64 revision);

private:
    struct Entry {
        Delta change;
        qint64 size;
    };
    void dropOldest();

    std::deque<Entry> m_history;
    qint64 m_first = 0;
    qint64 m_size = 0;
};

// A guest's half: at most one change waits for the host's acknowledgement;
// later ones are composed into a buffer that goes out when it arrives.
class SyncClient {
public:
    // Sends a change with the revision it was made on.
    using Send = std::function<void(const Delta& change, qint64 revision)>;

    SyncClient(qint64 revision, Send send);

    qint64 revision() const { return m_revision; }
    const std::optional<Delta>& inflight() const { return m_inflight; }
    const std::optional<Delta>& buffer() const { return m_buffer; }
    bool isSettled() const { return !m_inflight && !m_buffer; }

    // A change the guest just made, already applied to its text.
    void local(const Delta& change);
    void acknowledged();
    // A change the host passed on, rewritten to apply on the guest's text.
    Delta remote(const Delta& change);

    // A remote caret moved over a change; text inserted at the caret stays after it.
    static qint64 transform(qint64 position, const Delta& by);

private:
    qint64 m_revision;
    std::optional<Delta> m_inflight;
    std::optional<Delta> m_buffer;
    Send m_send;
};

} // namespace velto
