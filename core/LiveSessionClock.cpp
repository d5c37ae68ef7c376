#include "core/LiveSession.h"

namespace velto {

void LiveSession::startClock()
{
    m_clock = m_scheduler.every(tickInterval, m_lifetime, [this] { tick(); });
}

// Keeps quiet links alive with pings and finds dead ones: a guest ends its
// session when the host falls silent, the host drops a silent guest.
void LiveSession::tick()
{
    const double now = m_scheduler.now();
    if (m_role == Role::guest) {
        Channel* channel = hostChannel();
        if (!channel || !m_state.isActive())
            return;
        if (now - channel->lastHeard() > silenceLimit)
            finish(m_client ? EndReason::lost : EndReason::notFound);
        else if (now - channel->lastSent() >= pingAfter)
            channel->send(WireMessage::Ping {});
        return;
    }
    m_admission.forgetStale();
    for (const std::shared_ptr<Channel>& channel : std::vector(m_channels)) {
        if (now - channel->lastHeard() > silenceLimit)
            channel->close(EndReason::lost);
        // A stream that never said hello is not kept alive.
        else if (channel->peer && now - channel->lastSent() >= pingAfter)
            channel->send(WireMessage::Ping {});
    }
}

void LiveSession::stop()
{
    if (!m_state.isActive())
        return;
    if (m_role == Role::guest) {
        for (std::shared_ptr<Channel>& channel : std::exchange(m_channels, {})) {
            Channel& raw = *channel;
            retire(std::move(channel));
            raw.sendAndClose(WireMessage::Bye {EndReason::left, std::nullopt});
        }
        finish(EndReason::left);
        return;
    }
    // Unlisted first, so that no close below reports a guest leaving.
    for (std::shared_ptr<Channel>& channel : std::exchange(m_channels, {})) {
        Channel& raw = *channel;
        const bool joined = raw.peer && !raw.isClosed();
        retire(std::move(channel));
        if (joined)
            raw.sendAndClose(WireMessage::Bye {EndReason::stopped, m_me.name});
        else
            raw.close();
    }
    m_peers = {m_me};
    finish(EndReason::stopped);
}

void LiveSession::goOffline()
{
    if (m_role != Role::host || !m_state.isActive())
        return;
    closeAll();
    m_carets.drop();
    m_peers = {m_me};
    if (onPeersChange)
        onPeersChange(QList(m_peers));
}

} // namespace velto
