/*
 * Sorts incoming byte streams to the live sessions that host them, by the session id each stream
 * sends first. A stream's opening bytes are collected until the preamble is complete; the id is
 * then looked up among the registered sessions, and from there every chunk and the close go
 * straight to the handle that session returned. A stream that names no live session, or is too
 * slow to name one, is closed. Main thread only.
 */
#include "core/LiveHub.h"

#include "core/LiveSession.h"
#include "platform/Threading.h"

namespace velto {

// One accepted stream: waiting for its preamble, then routed or refused for good.
struct LiveHub::Incoming {
    std::shared_ptr<ByteStream> stream;
    std::optional<QByteArray> remoteID;
    QByteArray pending;
    // Empty until the stream is routed; once set, it takes all further chunks and the close.
    std::optional<StreamHandle> inner;
    bool refused = false;
    Scheduler::Handle deadline;

    // The flag is set before the close, so a chunk delivered during or after it meets the refused
    // branch and is never routed.
    void refuse()
    {
        refused = true;
        pending.clear();
        deadline.cancel();
        stream->close();
    }
};

LiveHub::LiveHub(Scheduler& scheduler)
    : m_scheduler(scheduler)
{
    assertMainThread();
}

LiveHub::~LiveHub()
{
    for (LiveSession* session : std::as_const(m_hosts))
        session->setHub(nullptr, {});
}

void LiveHub::add(LiveSession& session)
{
    assertMainThread();
    session.setHub(this, m_lifetime.token());
    m_hosts.insert(session.invite().sessionID(), &session);
}

void LiveHub::rekey(LiveSession& session, const QString& oldSessionID)
{
    // The old id is removed only while it still leads to this session, as another may have been
    // registered under it since.
    if (m_hosts.value(oldSessionID) == &session)
        m_hosts.remove(oldSessionID);
    m_hosts.insert(session.invite().sessionID(), &session);
}

void LiveHub::remove(LiveSession& session)
{
    // Matched by pointer, not by id, so entries under an earlier id go too.
    m_hosts.removeIf([&](const auto& entry) { return entry.value() == &session; });
    if (session.hub() == this)
        session.setHub(nullptr, {});
}

LiveSession* LiveHub::host(const QString& sessionID) const
{
    return m_hosts.value(sessionID);
}

QList<LiveSession*> LiveHub::all() const
{
    QList<LiveSession*> sessions;
    for (LiveSession* session : m_hosts) {
        // A session registered under two ids is listed once.
        if (!sessions.contains(session))
            sessions.append(session);
    }
    return sessions;
}

StreamHandle LiveHub::accept(std::shared_ptr<ByteStream> stream, std::optional<QByteArray> remoteID)
{
    assertMainThread();
    auto incoming = std::make_shared<Incoming>();
    incoming->stream = std::move(stream);
    incoming->remoteID = std::move(remoteID);
    // Held weakly: a strong capture would let the timer keep alive the very object that owns its
    // handle.
    incoming->deadline = m_scheduler.after(routeTimeout, incoming, [weak = std::weak_ptr(incoming)] {
        if (const auto in = weak.lock(); in && !in->inner && !in->refused)
            in->refuse();
    });
    const std::weak_ptr<const void> alive = m_lifetime.token();
    return StreamHandle(
        [hub = this, alive, incoming](QByteArrayView chunk) {
            // What the stream's close may free, this handler among it, is
            // held here until the chunk has been handed on.
            const std::shared_ptr<Incoming> in = incoming;
            const std::weak_ptr<const void> hubAlive = alive;
            LiveHub* const self = hub;
            // Checked first, so a routed stream keeps working after the hub is gone.
            if (in->inner)
                in->inner->data(chunk);
            else if (in->refused)
                in->stream->close();
            else if (hubAlive.expired())
                in->refuse();
            else
                self->route(in, chunk);
        },
        [incoming] {
            const std::shared_ptr<Incoming> in = incoming;
            if (in->inner)
                in->inner->closed();
            else
                in->deadline.cancel();
        });
}

void LiveHub::route(std::shared_ptr<Incoming> incoming, QByteArrayView chunk)
{
    incoming->pending += chunk;
    // The preamble may come in pieces; nothing is decided until all of it is here.
    if (incoming->pending.size() < preambleBytes)
        return;
    // Invalid UTF-8 becomes U+FFFD, which no session id contains.
    const QString sessionID = QString::fromUtf8(incoming->pending.first(preambleBytes));
    LiveSession* session = m_hosts.value(sessionID);
    if (!session || session->state().kind() != LiveSession::State::Kind::live) {
        incoming->refuse();
        return;
    }
    incoming->deadline.cancel();
    // Only those the note was shared with know its id.
    incoming->stream->markKnown();
    // Bytes past the preamble already belong to the session: a chunk that runs 10 bytes over
    // passes those 10 on.
    const QByteArray rest = std::exchange(incoming->pending, {}).sliced(preambleBytes);
    incoming->inner.emplace(session->accept(incoming->stream, incoming->remoteID));
    if (!rest.isEmpty())
        incoming->inner->data(rest);
}

} // namespace velto
