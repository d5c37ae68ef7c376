#pragma once

#include "platform/PeerTransport.h"

#include <QByteArray>
#include <QHostAddress>

#include <optional>

namespace velto {

// Ways to make an endpoint break the rules, so tests can show that a peer
// which does is refused, or pose as another host. The defaults are the
// honest endpoint.
struct TlsFaults {
    // Offered (dialling) or accepted (answering); empty offers or selects none.
    QByteArray alpn = PeerTransport::alpn.toByteArray();
    bool presentCertificate = true;
    // A public key to show in place of our own, while the handshake is still
    // signed with our own private key.
    std::optional<QByteArray> certificateKey;
    // Whether to refuse a peer that agreed on no protocol.
    bool checkAlpn = true;
    // Where dialled sockets come from, so that one process can pose as many
    // hosts (127.0.0.N); the system picks when null.
    QHostAddress dialFrom;
};

} // namespace velto
