#pragma once

#include "core/Channel.h"

#include <QByteArray>
#include <QList>

#include <optional>

namespace velto::test {

// One direction of an in-memory connection: what a side writes waits here
// until the test hands it to the other side, and each write completes when
// its last byte is taken. Writes after close are dropped and complete at once.
class MemoryStream : public ByteStream {
public:
    struct Pending {
        QByteArray bytes;
        Done done;
    };

    void write(QByteArray bytes, Done done) override;
    void close() override { ++closeCalls; }
    void markKnown() override { known = true; }

    bool isClosed() const { return closeCalls > 0; }
    bool hasPending() const { return !pending.isEmpty(); }
    qsizetype unread() const;
    // Up to max bytes (all when negative) as one chunk, completing the writes
    // it finishes; a write taken in part completes with its last part.
    QByteArray take(qsizetype max = -1);

    // The other end's id, as a transport that authenticates its peers
    // would tell it to whoever accepts the stream.
    std::optional<QByteArray> remoteID;
    // Everything ever written, in order, unless turned off for long runs.
    bool keepsWire = true;
    QByteArray wire;
    QList<Pending> pending;
    int closeCalls = 0;
    // What the transport was told of the peer.
    bool known = false;
};

// Both directions of one connection, each written by one side.
struct MemoryStreamPair {
    std::shared_ptr<MemoryStream> fromGuest = std::make_shared<MemoryStream>();
    std::shared_ptr<MemoryStream> fromHost = std::make_shared<MemoryStream>();
};

} // namespace velto::test
