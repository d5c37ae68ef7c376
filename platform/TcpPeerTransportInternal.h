#pragma once

#include "platform/PeerTransport.h"

#include <QByteArray>

#include <optional>

namespace velto {

// Ways to make an endpoint break the rules, so tests can show that a peer
// which does is refused. The defaults are the honest endpoint.
struct TlsFaults {
    // Offered (dialling) or accepted (answering); empty offers or selects none.
    QByteArray alpn = PeerTransport::alpn.toByteArray();
    bool presentCertificate = true;
    // A public key to show in place of our own, while the handshake is still
    // signed with our own private key.
    std::optional<QByteArray> certificateKey;
    // Whether to refuse a peer that agreed on no protocol.
    bool checkAlpn = true;
};

} // namespace velto
