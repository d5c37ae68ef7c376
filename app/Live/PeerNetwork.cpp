#include "app/Live/PeerNetwork.h"

#include "core/LiveHub.h"

#include <algorithm>

namespace velto {

// MARK: PeerStream

std::shared_ptr<PeerStream> PeerStream::make(
    Scheduler& scheduler, std::shared_ptr<PeerTransport::Stream> stream)
{
    return std::shared_ptr<PeerStream>(new PeerStream(scheduler, std::move(stream)));
}

PeerStream::PeerStream(Scheduler& scheduler, std::shared_ptr<PeerTransport::Stream> stream)
    : m_scheduler(scheduler)
    , m_stream(std::move(stream))
{
}

PeerStream::~PeerStream() = default;

void PeerStream::write(QByteArray bytes, Done done)
{
    assertMainThread();
    if (m_closed) {
        if (done)
            done();
        return;
    }
    if (m_queued + bytes.size() > maxQueuedBytes) {
        giveUp();
        if (done)
            done();
        return;
    }
    const qsizetype size = bytes.size();
    m_queued += size;
    const Pending pending = std::make_shared<Done>(std::move(done));
    m_pending.push_back(pending);
    m_stream->write(std::move(bytes),
        [weak = weak_from_this(), pending, size](std::optional<PeerTransport::Error> failure) {
            const auto self = weak.lock();
            // A stream given up has already let go of what it had queued.
            if (self && std::erase(self->m_pending, pending) > 0) {
                self->m_queued -= size;
                // The transport's own queue is full: the same peer that stopped reading.
                if (failure && failure->kind == PeerTransport::Error::Kind::limit)
                    self->giveUp();
            }
            if (const Done done = std::exchange(*pending, {}))
                done();
        });
}

void PeerStream::close()
{
    assertMainThread();
    if (m_closed)
        return;
    m_closed = true;
    // Nothing is reported after a local close; the reader's closures may hold this stream.
    m_data = {};
    m_ended = {};
    // What is queued still goes out before the end.
    m_stream->finish();
    m_stream->stop(0);
}

void PeerStream::markKnown()
{
    if (m_stream)
        m_stream->markKnown();
}

void PeerStream::startReading(std::function<void(QByteArrayView)> data, std::function<void()> ended)
{
    m_data = std::move(data);
    m_ended = std::move(ended);
    readNext();
}

void PeerStream::readNext()
{
    if (!m_stream)
        return;
    m_stream->read(PeerTransport::maxReadBytes,
        [weak = weak_from_this()](QByteArray chunk, std::optional<PeerTransport::Error> failure) {
            const auto self = weak.lock();
            if (!self)
                return;
            if (failure || chunk.isEmpty())
                return self->readEnded();
            if (!self->m_closed && self->m_data)
                self->deliver(chunk);
            self->readNext();
        });
}

// The handler may close this stream, which lets go of the handler: it is
// let go once it has returned.
void PeerStream::deliver(QByteArrayView chunk)
{
    std::function<void(QByteArrayView)> data = std::exchange(m_data, {});
    data(chunk);
    if (!m_closed && !m_endReported && !m_data)
        m_data = std::move(data);
}

void PeerStream::readEnded()
{
    if (m_closed || m_endReported)
        return;
    m_endReported = true;
    reportEnd();
}

// The reader's closures usually hold this stream (through the session that
// reads it): once the end is told nothing more comes, so they are let go.
void PeerStream::reportEnd()
{
    const std::function<void()> ended = std::exchange(m_ended, {});
    m_data = {};
    if (ended)
        ended();
}

void PeerStream::giveUp()
{
    if (m_closed)
        return;
    m_closed = true;
    // Dropping the stream resets it: the peer sees it lost, and nothing it
    // has not taken yet is kept.
    m_stream->stop(0);
    m_stream.reset();
    for (const Pending& pending : std::exchange(m_pending, {})) {
        if (Done done = std::exchange(*pending, {}))
            m_scheduler.post(Scheduler::Context::unowned(), std::move(done));
    }
    m_queued = 0;
    m_scheduler.post(weak_from_this(), [this] {
        if (m_endReported)
            return;
        m_endReported = true;
        reportEnd();
    });
}

// MARK: PeerNetwork

PeerNetwork::PeerNetwork(Scheduler& scheduler, LiveHub& hub, bool useRelays, Transport makeTransport,
    PeerFinder& finder, QHostAddress listenOn)
    : m_scheduler(scheduler)
    , m_hub(hub)
    , m_useRelays(useRelays)
    , m_makeTransport(std::move(makeTransport))
    , m_finder(finder)
    , m_listenOn(std::move(listenOn))
{
}

PeerNetwork::~PeerNetwork()
{
    m_lifetime.end();
    stop();
}

QByteArray PeerNetwork::endpointID() const
{
    return m_endpoint ? m_endpoint->id() : QByteArray();
}

std::optional<PeerNetwork::Error> PeerNetwork::start(QByteArrayView secretKey)
{
    assertMainThread();
    if (m_endpoint)
        return std::nullopt;
    std::unique_ptr<PeerTransport> endpoint = m_makeTransport(secretKey);
    if (!endpoint)
        return Error {Error::Kind::failed, 0, QStringLiteral("the endpoint cannot be made from this key")};
    if (const auto failure = endpoint->listen(m_listenOn))
        return failure;
    endpoint->onConnection
        = m_lifetime.bind([this](std::shared_ptr<Connection> incoming) { serve(incoming); });
    m_endpoint = std::move(endpoint);
    m_finder.announce(m_endpoint->id(), m_endpoint->address().port);
    return std::nullopt;
}

void PeerNetwork::stop()
{
    assertMainThread();
    m_finder.withdraw();
    if (m_endpoint)
        m_endpoint->onConnection = {};
    // An accepted stream and the session reading it hold each other until it is closed.
    for (const auto& weak : std::exchange(m_accepted, {})) {
        if (const auto stream = weak.lock())
            stream->close();
    }
    for (const auto& connection : std::exchange(m_connections, {})) {
        connection->onClosed = {};
        connection->close(0, QString());
    }
    if (m_endpoint) {
        m_endpoint->close();
        m_endpoint.reset();
    }
}

void PeerNetwork::serve(const std::shared_ptr<Connection>& incoming)
{
    // The transport proved who dialled; the hub binds the participant to it.
    incoming->onStream = m_lifetime.bind(
        [this, remoteID = incoming->remoteId()](std::shared_ptr<PeerTransport::Stream> raw) {
            const auto stream = PeerStream::make(m_scheduler, std::move(raw));
            std::erase_if(m_accepted, [](const std::weak_ptr<PeerStream>& s) { return s.expired(); });
            m_accepted.push_back(stream);
            const StreamHandle handle = m_hub.accept(stream, remoteID);
            stream->startReading(handle.data, handle.closed);
        });
}

namespace {

// A dial completes exactly once: when the network goes while a dial is under
// way, the handlers holding this are dropped and it completes with none.
class DialOnce {
public:
    explicit DialOnce(LiveClient::DialCompletion completion)
        : m_completion(std::move(completion))
    {
    }
    ~DialOnce()
    {
        if (m_completion)
            m_completion(nullptr);
    }
    void operator()(std::shared_ptr<ByteStream> stream)
    {
        if (const auto completion = std::exchange(m_completion, {}))
            completion(std::move(stream));
    }

private:
    LiveClient::DialCompletion m_completion;
};

} // namespace

void PeerNetwork::dial(
    const Invite& invite, std::shared_ptr<StreamSink> sink, LiveClient::DialCompletion done)
{
    assertMainThread();
    const QByteArray id = invite.endpoint();
    const auto completion = std::make_shared<DialOnce>(std::move(done));
    const auto fail = [this, id, completion] {
        m_connections.remove(id);
        (*completion)(nullptr);
    };
    connection(id, [this, id, sink, completion, fail](std::shared_ptr<Connection> connection) {
        if (!connection)
            return fail();
        connection->openStream(
            m_lifetime.bind([this, sink, completion, fail](
                                std::shared_ptr<PeerTransport::Stream> raw, std::optional<Error> failure) {
                if (!raw || failure)
                    return fail();
                const auto stream = PeerStream::make(m_scheduler, std::move(raw));
                stream->startReading(
                    [sink](QByteArrayView chunk) { sink->data(chunk); }, [sink] { sink->closed(); });
                (*completion)(stream);
            }));
    });
}

// done is called once, never from inside this call, and never once this
// network is gone.
void PeerNetwork::connection(const QByteArray& id, ConnectionHandler done)
{
    if (!m_endpoint) {
        m_scheduler.post(m_lifetime, [done = std::move(done)] { done(nullptr); });
        return;
    }
    if (const auto cached = m_connections.value(id); cached && !cached->closeReason()) {
        m_scheduler.post(m_lifetime, [cached, done = std::move(done)] { done(cached); });
        return;
    }
    m_finder.find(
        id, m_lifetime.bind([this, id, done = std::move(done)](QList<PeerFinder::Address> addresses) {
            connectFirst(id, std::move(addresses), std::move(done));
        }));
}

void PeerNetwork::connectFirst(
    const QByteArray& id, QList<PeerFinder::Address> addresses, ConnectionHandler done)
{
    if (!m_endpoint || addresses.isEmpty())
        return done(nullptr);
    const PeerFinder::Address address = addresses.takeFirst();
    m_endpoint->connect(id, address,
        m_lifetime.bind([this, id, addresses, done = std::move(done)](
                            std::shared_ptr<Connection> connection, std::optional<Error> failure) {
            if (!connection || failure)
                return connectFirst(id, addresses, done);
            m_connections.insert(id, connection);
            watch(id, connection);
            done(connection);
        }));
}

void PeerNetwork::watch(const QByteArray& id, const std::shared_ptr<Connection>& connection)
{
    // A newer connection to the same peer is left alone.
    connection->onClosed
        = m_lifetime.bind([this, id, raw = connection.get()](const PeerTransport::CloseReason&) {
              if (m_connections.value(id).get() == raw)
                  m_connections.remove(id);
          });
}

} // namespace velto
