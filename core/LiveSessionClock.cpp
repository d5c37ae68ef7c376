#include "core/LiveSession.h"

#include "core/LiveHost.h"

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
    m_host->tick();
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
    m_host->stop();
}

void LiveSession::goOffline()
{
    if (!m_host || !m_state.isActive())
        return;
    m_host->goOffline();
}

} // namespace velto
