/*
 * Connects transport endpoints within one process by letting each side call straight into the
 * other's objects, while user handlers run from scheduler turns. An endpoint registers its address
 * in a table shared through the network; connecting looks that address up, checks key and limits,
 * and creates one connection object for each side. Opening a stream likewise creates a pair, and a
 * write lands in the other stream's inbox, from which a scheduled turn serves the waiting read.
 * Endpoints own connections, but paired objects hold each other only weakly, so dropping one side
 * is noticed by the other.
 */
#include "support/InMemoryPeerTransport.h"

#include "platform/PeerTransportEndpoint.h"

#include "platform/Crypto.h"
#include "platform/PeerInbox.h"

#include <map>
#include <vector>

using namespace Qt::StringLiterals;

namespace velto {

namespace {

using Error = PeerTransport::Error;
using Kind = PeerTransport::Error::Kind;
using CloseReason = PeerTransport::CloseReason;

Error error(Kind kind, QString message, quint32 code = 0)
{
    return Error {kind, code, std::move(message)};
}

class MemoryConnection;

// One end of a stream. The connection keeps only a weak pointer to it, so it lives as long as the
// user, or a running handler, holds it.
class MemoryStream final : public PeerTransport::Stream, public std::enable_shared_from_this<MemoryStream> {
public:
    MemoryStream(Scheduler& scheduler, qsizetype queueLimit)
        : m_scheduler(scheduler)
        , m_queueLimit(queueLimit)
    {
    }

    ~MemoryStream() override
    {
        // Dropping an end before both directions are over makes the peer's reads and writes fail
        // as lost. The callback that reset() schedules for this end does nothing, because its weak
        // pointer has already expired.
        if (!(m_sendDone && m_inbox.isEnded()))
            reset(error(Kind::lost, u"the peer reset the stream"_s));
    }

    static void pair(const std::shared_ptr<MemoryStream>& a, const std::shared_ptr<MemoryStream>& b)
    {
        a->m_peer = b;
        b->m_peer = a;
    }

    // The checks run in order and the first error sticks, so later writes report it too. The
    // handler hears the outcome in a later turn, never from inside this call.
    void write(QByteArray bytes, PeerTransport::WriteHandler done) override
    {
        const auto peer = m_peer.lock();
        if (!m_sendError && m_sendDone)
            m_sendError = error(Kind::closed, u"the stream was finished"_s);
        if (!m_sendError && !peer)
            m_sendError = error(Kind::lost, u"the peer reset the stream"_s);
        // What counts is the bytes the peer has not read yet. With a limit of 100 and 60 bytes
        // waiting, a write of 50 would make 110 and fails, while one of 40 just fits.
        if (!m_sendError && peer->m_inbox.size() + bytes.size() > m_queueLimit)
            m_sendError = error(Kind::limit, u"too many bytes are waiting to be sent"_s);
        if (!m_sendError)
            peer->receive(std::move(bytes));
        post(std::move(done), m_sendError);
    }

    void finish() override
    {
        if (m_sendDone)
            return;
        m_sendDone = true;
        // The peer is told of a clean end only when no send has failed; otherwise it would take a
        // cut-off stream for a complete one.
        if (const auto peer = m_peer.lock(); peer && !m_sendError)
            peer->ended(std::nullopt);
    }

    void read(qsizetype maxBytes, PeerTransport::ReadHandler handler) override
    {
        // A refused read still gets its answer through the scheduler, with no bytes and an error.
        if (!m_inbox.wait(maxBytes, handler)) {
            m_scheduler.post(Scheduler::Context::unowned(), [handler = std::move(handler)] {
                handler({}, error(Kind::failed, u"a read is already waiting"_s));
            });
            return;
        }
        schedule();
    }

    void stop(quint32 code) override
    {
        if (m_inbox.isEnded())
            return;
        // Bytes that arrived but were not read are dropped, so a waiting read sees the stop
        // instead of leftover data.
        m_inbox.clear();
        m_inbox.end(error(Kind::stopped, u"reading was stopped"_s, code));
        schedule();
        if (const auto peer = m_peer.lock(); peer && !peer->m_sendError) {
            // Because the error is set along with m_sendDone, the peer's next write reports the
            // stop and its code, not that the stream was finished.
            peer->m_sendError = error(Kind::stopped, u"the peer stopped reading"_s, code);
            peer->m_sendDone = true;
        }
    }

    // Both ends fail with why; the peer no longer hears from this one.
    void reset(const Error& why)
    {
        fail(why);
        if (const auto peer = m_peer.lock())
            peer->fail(why);
        m_peer.reset();
    }

    // A half-closed stream is still live and keeps counting against the limit: after finish()
    // alone, it stays live until its inbox has ended too or the peer is gone.
    bool isLive() const { return !(m_sendDone && m_inbox.isEnded()) && !m_peer.expired(); }

private:
    void post(PeerTransport::WriteHandler done, std::optional<Error> outcome)
    {
        if (done)
            m_scheduler.post(Scheduler::Context::unowned(),
                [done = std::move(done), outcome = std::move(outcome)] { done(outcome); });
    }

    void fail(const Error& why)
    {
        m_inbox.end(why);
        // An earlier send error is kept, so writes go on reporting the first cause.
        if (!m_sendError)
            m_sendError = why;
        m_sendDone = true;
        schedule();
    }

    void receive(QByteArray bytes)
    {
        m_inbox.push(std::move(bytes));
        schedule();
    }

    void ended(std::optional<Error> why)
    {
        m_inbox.end(std::move(why));
        schedule();
    }

    void schedule()
    {
        // The handler runs after take() has returned, so it may call read() again. The locked
        // pointer keeps the stream alive while it runs.
        m_scheduler.post(weak_from_this(), [weak = weak_from_this()] {
            if (const auto self = weak.lock()) {
                if (const auto handOn = self->m_inbox.take())
                    handOn();
            }
        });
    }

    Scheduler& m_scheduler;
    // The sender's own limit, measured against the inbox of its peer.
    qsizetype m_queueLimit;
    std::weak_ptr<MemoryStream> m_peer;
    PeerInbox m_inbox;
    bool m_sendDone = false;
    std::optional<Error> m_sendError;
};

} // namespace

// Held by the network and by its endpoints alike, so the table outlives the network object while
// an endpoint remains.
struct InMemoryPeerTransport::Network::State {
    explicit State(Scheduler& scheduler)
        : scheduler(scheduler)
    {
    }
    Scheduler& scheduler;
    // Weak, so that listening does not keep an endpoint alive. An expired entry answers no connect
    // and may be replaced by listen().
    std::map<std::pair<QString, quint16>, std::weak_ptr<InMemoryPeerTransport::Endpoint>> listening;
    quint16 nextPort = 40000;
};

InMemoryPeerTransport::Network::Network(Scheduler& scheduler)
    : m_state(std::make_shared<State>(scheduler))
{
}

InMemoryPeerTransport::Network::~Network() = default;

namespace {

// One side of a connection, owned by its endpoint's list until finish() removes it there. After
// that it lives only as long as a user holds it.
class MemoryConnection final : public PeerTransport::Connection,
                               public std::enable_shared_from_this<MemoryConnection> {
public:
    MemoryConnection(Scheduler& scheduler, const PeerTransport::Limits& limits, QByteArray remoteId)
        : m_scheduler(scheduler)
        , m_limits(limits)
        , m_remoteId(std::move(remoteId))
    {
    }

    static void pair(const std::shared_ptr<MemoryConnection>& a, const std::shared_ptr<MemoryConnection>& b)
    {
        a->m_peer = b;
        b->m_peer = a;
    }

    // Called directly from finish(), not through the scheduler, so that the endpoint's connection
    // count drops at once.
    std::function<void(const std::shared_ptr<MemoryConnection>&)> onFinished;

    QByteArray remoteId() const override { return m_remoteId; }
    std::optional<CloseReason> closeReason() const override { return m_reason; }

    void openStream(PeerTransport::StreamHandler handler) override
    {
        m_scheduler.post(
            Scheduler::Context::unowned(), [weak = weak_from_this(), handler = std::move(handler)] {
                const auto self = weak.lock();
                if (!self)
                    return handler(nullptr, error(Kind::closed, u"the connection is closed"_s));
                // State is examined in the scheduled turn and not when openStream() was called, so
                // a close in between is reported here.
                const auto peer = self->m_peer.lock();
                if (self->m_reason || !peer)
                    return handler(nullptr,
                        error(Kind::closed, self->m_reason ? self->m_reason->reason : QString(),
                            self->m_reason ? self->m_reason->code : 0));
                // Both sides must have room: if this side allows 10 streams and the peer allows 2,
                // the third live stream is refused.
                if (self->liveStreams() >= self->m_limits.streamsPerConnection
                    || peer->liveStreams() >= peer->m_limits.streamsPerConnection)
                    return handler(nullptr, error(Kind::limit, u"too many streams on this connection"_s));
                const auto mine
                    = std::make_shared<MemoryStream>(self->m_scheduler, self->m_limits.queuedBytesPerStream);
                const auto theirs
                    = std::make_shared<MemoryStream>(self->m_scheduler, peer->m_limits.queuedBytesPerStream);
                MemoryStream::pair(mine, theirs);
                self->m_streams.push_back(mine);
                peer->m_streams.push_back(theirs);
                handler(mine, std::nullopt);
                // The opener's handler has just run and may have closed the connection, hence the
                // second look at m_reason. Without an onStream handler nothing keeps the peer's
                // end, and its destructor resets the opener's stream.
                if (peer->onStream && !peer->m_reason)
                    peer->onStream(theirs);
            });
    }

    void close(quint32 code, const QString& reason) override
    {
        if (m_reason)
            return;
        // finish() makes the endpoint drop its pointer, which may be the last one, so this one
        // keeps the object alive until the call is over.
        const auto keep = shared_from_this();
        const auto peer = m_peer.lock();
        finish({code, reason, true});
        if (peer)
            peer->finish({code, reason, false});
    }

    void finish(const CloseReason& reason)
    {
        if (m_reason)
            return;
        const auto keep = shared_from_this();
        // Set before anything is called, so a repeated or nested close returns early and the first
        // reason stands.
        m_reason = reason;
        for (const auto& weak : m_streams) {
            if (const auto stream = weak.lock())
                stream->reset(error(Kind::closed, reason.reason, reason.code));
        }
        m_streams.clear();
        if (onFinished)
            onFinished(keep);
        // The weak context means onClosed is delivered only if someone still holds the connection
        // when the turn comes; the endpoint has let go of it by then.
        m_scheduler.post(weak_from_this(), [weak = weak_from_this(), reason] {
            const auto self = weak.lock();
            if (self && self->onClosed)
                self->onClosed(reason);
        });
    }

private:
    int liveStreams()
    {
        // Dead entries are removed while counting, which also keeps the list from growing with
        // each stream ever opened.
        std::erase_if(m_streams, [](const std::weak_ptr<MemoryStream>& weak) {
            const auto stream = weak.lock();
            return !stream || !stream->isLive();
        });
        return int(m_streams.size());
    }

    Scheduler& m_scheduler;
    PeerTransport::Limits m_limits;
    QByteArray m_remoteId;
    std::weak_ptr<MemoryConnection> m_peer;
    std::optional<CloseReason> m_reason;
    std::vector<std::weak_ptr<MemoryStream>> m_streams;
};

} // namespace

// The state behind one transport: its key id, its listening address and the connections it owns.
// Both dialled and accepted connections enter through adopt(), and shutDown() ends them all.
struct InMemoryPeerTransportEndpoint : PeerTransportEndpoint,
                                       std::enable_shared_from_this<InMemoryPeerTransportEndpoint> {
    using Endpoint = InMemoryPeerTransportEndpoint;
    using Network = InMemoryPeerTransport::Network;

    InMemoryPeerTransportEndpoint(
        std::shared_ptr<Network::State> network, const Limits& limits, QByteArray id)
        : network(std::move(network))
        , scheduler(this->network->scheduler)
        , limits(limits)
        , id(std::move(id))
    {
    }

    ~InMemoryPeerTransportEndpoint() { shutDown(); }

    int connectionsWith(const QByteArray& peerId) const
    {
        return int(std::count_if(connections.begin(), connections.end(),
            [&](const std::shared_ptr<PeerTransport::Connection>& c) { return c->remoteId() == peerId; }));
    }

    std::shared_ptr<MemoryConnection> adopt(QByteArray remoteId)
    {
        auto connection = std::make_shared<MemoryConnection>(scheduler, limits, std::move(remoteId));
        // The callback holds the endpoint weakly, since the endpoint owns the connection and a
        // strong pointer would form a cycle that frees neither.
        connection->onFinished
            = [weak = weak_from_this()](const std::shared_ptr<MemoryConnection>& finished) {
                  if (const auto self = weak.lock())
                      std::erase(self->connections, finished);
              };
        connections.push_back(connection);
        return connection;
    }

    void unlisten()
    {
        // Port 0 stands for not listening. The key is built just as in listen(), or the entry
        // would not be found.
        if (listening.port != 0)
            network->listening.erase({listening.host.toString(), listening.port});
        listening = {};
    }

    void shutDown()
    {
        isClosed = true;
        unlisten();
        // Closing a connection erases it from the member list through onFinished, so the loop
        // walks a copy.
        const auto open = connections;
        for (const auto& connection : open)
            connection->close(0, QString());
        connections.clear();
    }

    std::shared_ptr<Network::State> network;
    Scheduler& scheduler;
    Limits limits;
    QByteArray id;
    Address listening;
    // By their interface: the endpoint is shared with the header, the
    // connection's own class is this file's alone.
    std::vector<std::shared_ptr<PeerTransport::Connection>> connections;
    std::function<void(std::shared_ptr<Connection>)> deliverConnection;
    bool isClosed = false;
};

std::unique_ptr<InMemoryPeerTransport> InMemoryPeerTransport::create(
    Network& network, QByteArrayView secretKey, const Limits& limits)
{
    const auto id = Crypto::ed25519PublicKey(secretKey);
    if (!id)
        return nullptr;
    // The constructor is private, so std::make_unique cannot reach it.
    return std::unique_ptr<InMemoryPeerTransport>(
        new InMemoryPeerTransport(std::make_shared<Endpoint>(network.m_state, limits, *id)));
}

InMemoryPeerTransport::InMemoryPeerTransport(std::shared_ptr<Endpoint> endpoint)
    : PeerTransportOn(std::move(endpoint))
{
}

InMemoryPeerTransport::~InMemoryPeerTransport() = default;

std::optional<PeerTransport::Error> InMemoryPeerTransport::listen(const QHostAddress& host, quint16 port)
{
    Endpoint& e = *m_endpoint;
    if (e.isClosed)
        return error(Kind::closed, u"the endpoint is closed"_s);
    if (e.listening.port != 0)
        return error(Kind::failed, u"already listening"_s);
    auto& table = e.network->listening;
    // Port 0 asks for a free port, searched upwards from a counter that the whole network shares.
    // If 40000 is already taken on this host, the caller gets 40001 and the counter moves on to
    // 40002.
    if (port == 0) {
        while (table.contains({host.toString(), e.network->nextPort}))
            ++e.network->nextPort;
        port = e.network->nextPort++;
    }
    const std::pair key(host.toString(), port);
    if (const auto found = table.find(key); found != table.end() && !found->second.expired())
        return error(Kind::failed, u"the address is in use"_s);
    table[key] = m_endpoint;
    e.listening = {host, port};
    return std::nullopt;
}

void InMemoryPeerTransport::connect(
    const QByteArray& peerId, const Address& address, ConnectionHandler handler)
{
    m_endpoint->scheduler.post(Scheduler::Context::unowned(),
        [weak = std::weak_ptr<Endpoint>(m_endpoint), peerId, address, handler = std::move(handler)] {
            const auto self = weak.lock();
            if (!self || self->isClosed)
                return handler(nullptr, error(Kind::closed, u"the endpoint is closed"_s));
            const auto found = self->network->listening.find({address.host.toString(), address.port});
            const auto peer = found != self->network->listening.end() ? found->second.lock() : nullptr;
            if (!peer)
                return handler(nullptr, error(Kind::failed, u"nothing answers at that address"_s));
            if (peer->id != peerId)
                return handler(nullptr, error(Kind::failed, u"the peer has another key"_s));
            // Either side can refuse. The count covers connections in both directions, so with a
            // limit of 1 a peer that has already connected to us cannot be dialled back.
            if (self->connectionsWith(peerId) >= self->limits.connectionsPerPeer
                || peer->connectionsWith(self->id) >= peer->limits.connectionsPerPeer)
                return handler(nullptr, error(Kind::limit, u"too many connections to this peer"_s));
            const auto mine = self->adopt(peer->id);
            const auto theirs = peer->adopt(self->id);
            MemoryConnection::pair(mine, theirs);
            handler(mine, std::nullopt);
            // The dialling side hears first, then the listening one. When the listener takes no
            // connections, the new one is closed at once, so the dialler first gets a connection
            // and then its onClosed, if it kept it.
            if (peer->deliverConnection)
                peer->deliverConnection(theirs);
            else
                theirs->close(0, QString());
        });
}

// The header only declares the endpoint type; it is complete here, where the template's members
// can be instantiated.
template class PeerTransportOn<InMemoryPeerTransportEndpoint>;

} // namespace velto
