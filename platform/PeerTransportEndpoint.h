#pragma once

#include "platform/PeerTransport.h"

namespace velto {

// The base of a transport's endpoint, so that its code reads the transport's
// names as it would nested inside it. PeerTransportOn reaches the endpoint's
// `id`, `listening`, `deliverConnection` and `shutDown()`.
struct PeerTransportEndpoint {
    using Limits = PeerTransport::Limits;
    using Address = PeerTransport::Address;
    using Connection = PeerTransport::Connection;
    using Error = PeerTransport::Error;
};

template <class Endpoint>
PeerTransportOn<Endpoint>::PeerTransportOn(std::shared_ptr<Endpoint> endpoint)
    : m_endpoint(std::move(endpoint))
{
    m_endpoint->deliverConnection
        = [this](std::shared_ptr<Connection> connection) { handOn(std::move(connection)); };
}

template <class Endpoint> PeerTransportOn<Endpoint>::~PeerTransportOn()
{
    m_endpoint->deliverConnection = {};
    m_endpoint->shutDown();
}

template <class Endpoint> QByteArray PeerTransportOn<Endpoint>::id() const
{
    return m_endpoint->id;
}

template <class Endpoint> PeerTransport::Address PeerTransportOn<Endpoint>::address() const
{
    return m_endpoint->listening;
}

template <class Endpoint> void PeerTransportOn<Endpoint>::close()
{
    m_endpoint->shutDown();
}

} // namespace velto
