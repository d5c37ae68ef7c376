#pragma once

#include "core/Channel.h"
#include "core/LiveSessionShared.h"
#include "core/Sync.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

namespace velto {

// The guest's half of a live session: the copy of the host's revisions it
// keeps in step, its edits waiting for the host, and the caret held back
// meanwhile. The channel to the host, the participants and the text are
// the session's shared part, which outlives this half. Main thread only.
class LiveGuest final {
public:
    explicit LiveGuest(LiveSession::Shared& shared);
    LiveGuest(const LiveGuest&) = delete;
    LiveGuest& operator=(const LiveGuest&) = delete;

    // Lists the channel over a stream already dialled to the host; it
    // says hello once its handshake is done.
    void dial(std::shared_ptr<ByteStream> stream);
    Channel* hostChannel() const;

    // See the LiveSession functions of the same names.
    bool isSettled() const;
    bool hasUnconfirmedEdits() const;
    void receive(QByteArrayView data);
    void streamEnded();
    void localChange(const Delta& change);
    void sendCursor(qint64 location, qint64 length);
    void tick();
    void stop();

private:
    void handle(const WireMessage& message);
    void welcome(const WireMessage::Welcome& welcome);
    void part(const WireMessage::Part& part);
    void takeWelcome(const WireMessage::Welcome& welcome, const Delta& doc);
    void remote(const WireMessage::Remote& remote);
    void acknowledged();
    void peersReceived(const QList<Peer>& peers);
    void channelClosed(Channel& channel, std::optional<EndReason> reason);
    void sendOp(const Delta& change, qint64 revision);

    LiveSession::Shared& m_shared;
    // From the welcome on.
    std::optional<SyncClient> m_client;
    // The latest caret, held back until this guest's edits are acknowledged
    // so that it never names text the host has not seen.
    std::optional<std::pair<qint64, qint64>> m_pendingCursor;
    // When this guest last changed the text, by the scheduler's clock.
    std::optional<double> m_lastEdit;
    // A welcome whose note is still arriving in parts, and what has arrived.
    struct Arriving {
        WireMessage::Welcome welcome;
        QList<DeltaOp> ops;
        qint64 units = 0;
        qint64 parts = 0;
    };
    std::optional<Arriving> m_arriving;
};

} // namespace velto
