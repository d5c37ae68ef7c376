#pragma once

#include "platform/PeerTransport.h"

#include <QByteArray>
#include <QHostAddress>

#include <cstddef>
#include <optional>
#include <vector>

namespace velto {

// A socket or connection an address holds, as the caps per address see it
// when a newcomer needs its place: where it came from, how far it has got
// (the lowest gives way first) and when it came.
struct HeldPlace {
    QByteArray from;
    int standing = 0;
    quint64 order = 0;
};

// The one that gives way to a newcomer from `from`: one of that address when
// it has its share, else one of the address holding the most; of those the
// lowest standing, the oldest among equals. None when `held` is empty or,
// with the share taken, holds nothing of that address.
std::optional<std::size_t> givingWay(
    const std::vector<HeldPlace>& held, const QByteArray& from, bool ownShareTaken);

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
