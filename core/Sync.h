#pragma once

#include "core/Delta.h"

#include <functional>
#include <optional>
#include <vector>

namespace velto {

// The host's half of revision sync: every change applied to the shared text,
// in order. A guest's change names the revision it was made on and is rebased
// over everything applied since. Main thread only.
class SyncServer {
public:
    qint64 revision() const { return qint64(m_history.size()); }

    // The change rewritten to apply on the current text, now part of the
    // history; none, and nothing kept, when the base revision is out of range.
    std::optional<Delta> receive(const Delta& change, qint64 baseRevision);
    // A change the host made itself, already applied to its text.
    void local(const Delta& change);

private:
    // Never trimmed: a guest may be any number of revisions behind.
    std::vector<Delta> m_history;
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
