#pragma once

#include "platform/PeerTransport.h"
#include "platform/Scheduler.h"

#include <memory>

namespace velto {

struct TcpPeerTransportEndpoint;
struct TlsFaults;

// Peers over TLS 1.3 on TCP. Each side shows a self-signed certificate of its
// Ed25519 key and pins the other's key: a dialler names the id it expects, an
// answerer requires a client certificate and learns the dialler's id from it.
// Every stream is a TLS connection of its own, so the kernel does the flow
// control per stream; a connection is a control stream plus the streams that
// name its token when they say hello. Timers run on the scheduler.
class TcpPeerTransport final : public PeerTransportOn<TcpPeerTransportEndpoint> {
public:
    // None when the secret key is not 32 bytes or TLS cannot be set up.
    static std::unique_ptr<TcpPeerTransport> create(
        Scheduler& scheduler, QByteArrayView secretKey, const Limits& limits = {});
    static std::unique_ptr<TcpPeerTransport> create(
        Scheduler& scheduler, QByteArrayView secretKey, const Limits& limits, const TlsFaults& faults);
    ~TcpPeerTransport() override;

    std::optional<Error> listen(const QHostAddress& host, quint16 port = 0) override;
    void connect(const QByteArray& peerId, const Address& address, ConnectionHandler handler) override;

    using Endpoint = TcpPeerTransportEndpoint;

private:
    explicit TcpPeerTransport(std::shared_ptr<Endpoint> endpoint);
};

} // namespace velto
