#include "core/Sync.h"

#include "platform/Threading.h"

namespace velto {

std::optional<Delta> SyncServer::rebase(const Delta& change, qint64 baseRevision) const
{
    assertMainThread();
    if (baseRevision < m_first || baseRevision > revision())
        return std::nullopt;
    Delta rebased = change;
    // Entries the guest had not seen go first at a tie: the host applied them first.
    for (auto h = m_history.cbegin() + (baseRevision - m_first); h != m_history.cend(); ++h)
        rebased = h->change.transform(rebased, true);
    return rebased;
}

std::optional<Delta> SyncServer::receive(const Delta& change, qint64 baseRevision)
{
    std::optional<Delta> rebased = rebase(change, baseRevision);
    if (rebased)
        local(*rebased);
    return rebased;
}

void SyncServer::local(const Delta& change)
{
    assertMainThread();
    const qint64 size = LiveBudget::size(change);
    m_history.push_back({change, size});
    m_size += size;
    while (qsizetype(m_history.size()) > maxEntries || (m_size > maxSize && m_history.size() > 1))
        dropOldest();
}

void SyncServer::forgetBefore(qint64 revision)
{
    assertMainThread();
    while (m_first < revision && !m_history.empty())
        dropOldest();
}

void SyncServer::dropOldest()
{
    m_size -= m_history.front().size;
    m_history.pop_front();
    ++m_first;
}

SyncClient::SyncClient(qint64 revision, Send send)
    : m_revision(revision)
    , m_send(std::move(send))
{
}

void SyncClient::local(const Delta& change)
{
    assertMainThread();
    if (change.isEmpty())
        return;
    if (m_inflight) {
        m_buffer = m_buffer ? m_buffer->compose(change) : change;
        return;
    }
    m_inflight = change;
    m_send(*m_inflight, m_revision);
}

void SyncClient::acknowledged()
{
    // An acknowledgement of nothing would count a host change this guest
    // never took in, and every later op would then name the wrong revision.
    if (!m_inflight)
        return;
    ++m_revision;
    m_inflight = std::exchange(m_buffer, std::nullopt);
    if (m_inflight)
        m_send(*m_inflight, m_revision);
}

Delta SyncClient::remote(const Delta& change)
{
    // The host applied the remote change before ours, so it wins every tie.
    Delta r = change;
    if (m_inflight) {
        Delta f = *m_inflight;
        m_inflight = r.transform(f, true);
        r = f.transform(r, false);
    }
    if (m_buffer) {
        Delta b = *m_buffer;
        m_buffer = r.transform(b, true);
        r = b.transform(r, false);
    }
    ++m_revision;
    return r;
}

qint64 SyncClient::transform(qint64 position, const Delta& by)
{
    return by.transformPosition(position, true);
}

} // namespace velto
