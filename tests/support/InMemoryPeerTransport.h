#pragma once

#include "platform/PeerTransport.h"
#include "platform/Scheduler.h"

#include <memory>

namespace velto {

struct InMemoryPeerTransportEndpoint;
// Peers inside one process, for tests of what runs above a transport: the
// same interface, limits and outcomes as the real one, with every handler
// delivered through the scheduler. Endpoints that share a network reach each
// other at the addresses they listen on.
class InMemoryPeerTransport final : public PeerTransportOn<InMemoryPeerTransportEndpoint> {
public:
    class Network {
    public:
        explicit Network(Scheduler& scheduler);
        ~Network();

    private:
        friend class InMemoryPeerTransport;
        friend struct InMemoryPeerTransportEndpoint;
        struct State;
        std::shared_ptr<State> m_state;
    };

    // None when the secret key is not 32 bytes.
    static std::unique_ptr<InMemoryPeerTransport> create(
        Network& network, QByteArrayView secretKey, const Limits& limits = {});
    ~InMemoryPeerTransport() override;

    std::optional<Error> listen(const QHostAddress& host, quint16 port = 0) override;
    void connect(const QByteArray& peerId, const Address& address, ConnectionHandler handler) override;

    using Endpoint = InMemoryPeerTransportEndpoint;

private:
    explicit InMemoryPeerTransport(std::shared_ptr<Endpoint> endpoint);
};

} // namespace velto
