#pragma once

#include "app/Live/PeerFinder.h"
#include "core/Channel.h"
#include "core/LiveClient.h"
#include "platform/PeerTransport.h"
#include "platform/Scheduler.h"

#include <QByteArray>
#include <QHash>
#include <vector>

#include <functional>
#include <list>
#include <memory>
#include <optional>

namespace velto {

class LiveHub;

// One bidirectional transport stream as the live engine's byte stream.
// Writes go out in order and their completions run on the main thread;
// what arrives is handed on in chunks of at most 65536 bytes. Main thread only.
class PeerStream final : public ByteStream, public std::enable_shared_from_this<PeerStream> {
public:
    // Bytes written and not yet taken by the transport. A peer that stops
    // reading would otherwise grow this side's memory without end: past
    // this the stream is given up, and its reader sees the end as if the
    // network had dropped it. It holds the largest frame the live protocol
    // permits and 4 MiB behind it, so that no message a peer may be sent
    // is given up for its size alone.
    static constexpr qsizetype maxQueuedBytes = SecureStream::maxFrameLength + 4 + (4 << 20);

    static std::shared_ptr<PeerStream> make(
        Scheduler& scheduler, std::shared_ptr<PeerTransport::Stream> stream);
    ~PeerStream() override;

    void write(QByteArray bytes, Done done) override;
    void close() override;
    void markKnown() override;

    // data gets each chunk, ended the end once, unless this side closed the
    // stream first.
    void startReading(std::function<void(QByteArrayView)> data, std::function<void()> ended);

    bool isClosed() const { return m_closed; }
    qsizetype queuedBytes() const { return m_queued; }

private:
    // A write's completion, run once: by the transport, or at once when the
    // stream is given up.
    using Pending = std::shared_ptr<Done>;

    PeerStream(Scheduler& scheduler, std::shared_ptr<PeerTransport::Stream> stream);
    void readNext();
    void deliver(QByteArrayView chunk);
    void readEnded();
    void reportEnd();
    void giveUp();

    Scheduler& m_scheduler;
    std::shared_ptr<PeerTransport::Stream> m_stream;
    std::function<void(QByteArrayView)> m_data;
    std::function<void()> m_ended;
    std::list<Pending> m_pending;
    qsizetype m_queued = 0;
    bool m_closed = false;
    bool m_endReported = false;
};

// This device's endpoint for live sharing: binds it once with the device's
// secret key, hands every stream a guest opens to the hub with the id the
// transport proved, and dials other devices' endpoints for the live client,
// keeping one outgoing connection per endpoint id. Main thread only.
class PeerNetwork {
public:
    using Transport = std::function<std::unique_ptr<PeerTransport>(QByteArrayView secretKey)>;
    using Error = PeerTransport::Error;

    static constexpr QByteArrayView alpn = PeerTransport::alpn;

    // useRelays is kept for the caller's choice of preset: there are no
    // relay servers, so both reach peers on the local network and those
    // named by hints alike.
    PeerNetwork(Scheduler& scheduler, LiveHub& hub, bool useRelays, Transport makeTransport,
        PeerFinder& finder, QHostAddress listenOn = QHostAddress(QHostAddress::Any));
    ~PeerNetwork();
    PeerNetwork(const PeerNetwork&) = delete;
    PeerNetwork& operator=(const PeerNetwork&) = delete;

    bool useRelays() const { return m_useRelays; }
    bool isBound() const { return m_endpoint != nullptr; }
    // The bound endpoint's id; empty when unbound.
    QByteArray endpointID() const;
    PeerTransport* endpoint() const { return m_endpoint.get(); }
    // The outgoing connection dials to that id reuse, if any.
    std::shared_ptr<PeerTransport::Connection> cachedConnection(const QByteArray& id) const
    {
        return m_connections.value(id);
    }
    int cachedConnections() const { return int(m_connections.size()); }

    // Binds and starts accepting; nothing when already bound, whatever the key.
    std::optional<Error> start(QByteArrayView secretKey);
    // Stops accepting and closes the cached connections and the endpoint; a
    // later start binds again.
    void stop();

    // The live client's dial: completes with a stream whose bytes go to sink,
    // or with none on any failure; never from inside this call.
    void dial(const Invite& invite, std::shared_ptr<StreamSink> sink, LiveClient::DialCompletion completion);

private:
    using Connection = PeerTransport::Connection;
    using ConnectionHandler = std::function<void(std::shared_ptr<Connection>)>;

    void serve(const std::shared_ptr<Connection>& incoming);
    void connection(const QByteArray& id, ConnectionHandler done);
    void connectFirst(const QByteArray& id, QList<PeerFinder::Address> addresses, ConnectionHandler done);
    void watch(const QByteArray& id, const std::shared_ptr<Connection>& connection);

    Scheduler& m_scheduler;
    LiveHub& m_hub;
    bool m_useRelays;
    Transport m_makeTransport;
    PeerFinder& m_finder;
    QHostAddress m_listenOn;
    std::unique_ptr<PeerTransport> m_endpoint;
    QHash<QByteArray, std::shared_ptr<Connection>> m_connections;
    std::vector<std::weak_ptr<PeerStream>> m_accepted;
    Lifetime m_lifetime;
};

} // namespace velto
