/*
 * Runs the session's clock and its stop and offline requests, passing each to the half, guest or
 * host, that this side plays.
 */
#include "core/LiveSession.h"

#include "core/LiveGuest.h"
#include "core/LiveHost.h"
#include "core/LiveSessionShared.h"

namespace velto {

void LiveSession::startClock()
{
    // Bound to the shared lifetime, so no tick reaches the session once closeForGood has ended it.
    m_clock = m_shared->scheduler.every(tickInterval, m_shared->lifetime, [this] { tick(); });
}

// Keeps quiet links alive with pings and finds dead ones.
void LiveSession::tick()
{
    if (m_guest) {
        m_guest->tick();
        return;
    }
    m_host->tick();
}

void LiveSession::stop()
{
    if (!m_shared->state().isActive())
        return;
    if (m_guest) {
        m_guest->stop();
        return;
    }
    m_host->stop();
}

void LiveSession::goOffline()
{
    // A guest has no host half, so there the call does nothing.
    if (!m_host || !m_shared->state().isActive())
        return;
    m_host->goOffline();
}

} // namespace velto
