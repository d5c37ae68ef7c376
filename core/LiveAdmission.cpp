/*
 * Keeps the records by which a host refuses guests: removed ids and remote ends, hold-offs with an
 * end time, and streams left waiting. A hold-off is filed under one key, the remote end when there
 * is one and the id otherwise, whereas a removal matches on either. A waiting stream leaves the
 * list through its release closure or through closeHeldBack().
 */
#include "core/LiveAdmission.h"

#include <algorithm>
#include <utility>

namespace velto {

namespace {

QByteArray holdOffKey(const std::optional<QByteArray>& remoteID, const QString& id)
{
    // The leading letter keeps the two kinds of key apart, so an id can never match the entry of a
    // remote end.
    return remoteID ? 'r' + *remoteID : 'p' + id.toUtf8();
}

} // namespace

LiveAdmission::LiveAdmission(Scheduler& scheduler, const Lifetime& lifetime)
    : m_scheduler(scheduler)
    , m_lifetime(lifetime)
{
}

StreamHandle LiveAdmission::ignoring()
{
    return StreamHandle([](QByteArrayView) {}, [] {});
}

std::optional<double> LiveAdmission::heldOffUntil(
    const std::optional<QByteArray>& remoteID, const QString& id) const
{
    return m_heldOff.until(holdOffKey(remoteID, id), m_scheduler.now());
}

void LiveAdmission::holdOff(const Channel& channel)
{
    holdOff(channel.remoteID, channel.peer->id);
}

void LiveAdmission::holdOff(const std::optional<QByteArray>& remoteID, const QString& id)
{
    m_heldOff.letGo(holdOffKey(remoteID, id), m_scheduler.now());
}

void LiveAdmission::forgetStale()
{
    m_heldOff.forgetStale(m_scheduler.now());
}

// Closed at once, a stream from a remote end that is held off would only be
// dialled again at once, each time costing the host a handshake. It waits
// unanswered until the hold-off ends or its other end gives up.
StreamHandle LiveAdmission::holdBack(std::shared_ptr<ByteStream> stream, double until)
{
    Q_ASSERT(canHoldBack());
    m_heldBack.push_back(stream);
    // The timer and the returned handle share this closure, so it may run twice; the second run
    // finds the stream gone from the list and does nothing.
    const auto release = m_lifetime.bind([this, weak = std::weak_ptr(stream)] {
        const std::shared_ptr<ByteStream> mine = weak.lock();
        const auto it = std::find(m_heldBack.begin(), m_heldBack.end(), mine);
        if (!mine || it == m_heldBack.end())
            return;
        const std::shared_ptr<ByteStream> released = std::move(*it);
        // The stream leaves the list before it is closed, so a release set off by close() finds
        // nothing left to do.
        m_heldBack.erase(it);
        released->close();
    });
    m_scheduler.after(until - m_scheduler.now(), m_lifetime, release);
    return StreamHandle([](QByteArrayView) {}, release);
}

void LiveAdmission::closeHeldBack()
{
    // The list is emptied before the first close(), so a release that runs meanwhile cannot change
    // the vector being walked.
    for (const std::shared_ptr<ByteStream>& stream : std::exchange(m_heldBack, {}))
        stream->close();
}

void LiveAdmission::remove(const QString& id, const std::optional<QByteArray>& remoteID)
{
    m_removed.insert(id);
    if (remoteID)
        m_removedRemotes.insert(*remoteID);
}

bool LiveAdmission::isRemoved(const QString& id, const std::optional<QByteArray>& remoteID) const
{
    return m_removed.contains(id) || (remoteID && m_removedRemotes.contains(*remoteID));
}

void LiveAdmission::forgetRemoved()
{
    m_removed.clear();
    m_removedRemotes.clear();
}

} // namespace velto
