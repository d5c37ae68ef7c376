#pragma once

#include "core/Channel.h"
#include "platform/Scheduler.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>

namespace velto {

class LiveSession;

// Where every incoming live stream arrives: it reads the guest's plain
// session-id preamble and hands the stream, with whatever followed, to the
// hosting session registered under that id. Main thread only.
class LiveHub {
public:
    static constexpr qsizetype preambleBytes = 8;
    // A stream still unrouted after this long is closed, so that a peer that
    // never sends its preamble cannot hold it open.
    static constexpr double routeTimeout = 15;

    explicit LiveHub(Scheduler& scheduler);
    ~LiveHub();
    LiveHub(const LiveHub&) = delete;
    LiveHub& operator=(const LiveHub&) = delete;

    // Registers the session under its invite's session id, replacing any other.
    void add(LiveSession& session);
    // Moves a session whose invite was renewed; the old id stops routing to it.
    void rekey(LiveSession& session, const QString& oldSessionID);
    // Every entry naming the session, whatever its id.
    void remove(LiveSession& session);
    LiveSession* host(const QString& sessionID) const;
    QList<LiveSession*> all() const;

    // remoteID is the other end's id when the transport has authenticated it;
    // a participant is then bound to it.
    StreamHandle accept(
        std::shared_ptr<ByteStream> stream, std::optional<QByteArray> remoteID = std::nullopt);

private:
    struct Incoming;
    void route(std::shared_ptr<Incoming> incoming, QByteArrayView chunk);

    Scheduler& m_scheduler;
    QHash<QString, LiveSession*> m_hosts;
    Lifetime m_lifetime;
};

} // namespace velto
