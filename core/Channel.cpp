/*
 * Carries messages between the live engine and one byte stream through a SecureStream. Outgoing
 * JSON passes from send() through the optional hold queue to sendAhead(), and the sealed bytes
 * come back through write(), which keeps account of what the stream has not finished. Incoming
 * bytes enter at receive(), which opens them and calls the handlers in a fixed order: ready,
 * authenticated, then each message. Completions and handlers may call back into the channel, so
 * state is settled before they run.
 */
#include "core/Channel.h"

#include "platform/Threading.h"

#include <chrono>

namespace velto {

// m_lifetime is declared before m_secure, so it already exists when the write callback is bound to
// it here.
Channel::Channel(std::shared_ptr<ByteStream> stream, Role role, QByteArray key,
    std::optional<QByteArray> preamble, const Crypto::RandomSource& random)
    : clock(systemClock())
    , m_stream(std::move(stream))
    , m_role(role)
    , m_preamble(std::move(preamble))
    , m_secure(
          role, std::move(key),
          m_lifetime.bind([this](QByteArray bytes) { write(std::move(bytes)); }),
          random)
{
    assertMainThread();
    m_lastHeard = m_lastSent = clock();
}

Channel::~Channel() = default;

Channel::Clock Channel::systemClock()
{
    return [] {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    };
}

StreamHandle Channel::feeding(std::weak_ptr<Channel> channel)
{
    return StreamHandle(
        [channel](QByteArrayView data) {
            // The locked pointer keeps the channel alive for the whole call, even if a handler
            // drops the last other reference.
            if (const auto c = channel.lock())
                c->receive(data);
        },
        [channel] {
            if (const auto c = channel.lock())
                c->close(EndReason::lost);
        });
}

void Channel::write(QByteArray bytes)
{
    const quint64 id = ++m_lastWrite;
    const qint64 size = bytes.size();
    // Recorded before the stream is called, because a closed stream runs the completion at once
    // and that must find the entry to remove.
    m_unsent.push_back({id, size, clock()});
    m_unsentBytes += size;
    ByteStream::Done done = std::exchange(m_nextDone, nullptr);
    m_stream->write(std::move(bytes), [alive = m_lifetime.token(), this, id, size, done = std::move(done)] {
        if (!alive.expired()) {
            std::erase_if(m_unsent, [id](const Unsent& write) { return write.id == id; });
            m_unsentBytes -= size;
        }
        // The caller's completion runs even when the channel is gone; only the bookkeeping above
        // depends on it.
        if (done)
            done();
    });
}

qint64 Channel::bytesBehind() const
{
    // With 25 bytes held and unfinished writes of 100, 40 and 60, this gives 25 + 200 - 100 = 125.
    return m_heldBytes + m_unsentBytes - (m_unsent.empty() ? 0 : m_unsent.front().bytes);
}

std::optional<double> Channel::writingSince() const
{
    return m_unsent.empty() ? std::nullopt : std::optional(m_unsent.front().at);
}

void Channel::start()
{
    m_lastHeard = m_lastSent = clock();
    // Goes straight to the stream, unsealed and not counted in m_unsent, and must precede anything
    // m_secure writes.
    if (m_preamble)
        m_stream->write(*m_preamble, nullptr);
    m_secure.open();
}

void Channel::receive(QByteArrayView data)
{
    assertMainThread();
    if (m_closed || data.isEmpty())
        return;
    m_lastHeard = clock();
    m_heardBytes += data.size();
    const bool wasReady = m_secure.isReady();
    const bool wasAuthenticated = m_secure.hasOpenedFrame();
    SecureStream::Received received;
    try {
        received = m_secure.receive(data);
    } catch (const StreamError& error) {
        close(error.kind() == StreamError::Kind::oversized ? EndReason::ended : EndReason::mismatch);
        return;
    }
    // A handler may close the channel or even destroy it.
    const std::weak_ptr<const void> alive = m_lifetime.token();
    const auto stillOpen = [&] { return !alive.expired() && !m_closed; };
    if (received.becameReady && !wasReady && onReady) {
        onReady();
        if (!stillOpen())
            return;
    }
    if (!wasAuthenticated && m_secure.hasOpenedFrame() && onAuthenticated) {
        onAuthenticated();
        if (!stillOpen())
            return;
    }
    for (const QByteArray& bytes : received.messages) {
        const std::optional<WireMessage> message = WireMessage::decode(bytes);
        if (!message || !onMessage)
            continue;
        onMessage(*message);
        if (!stillOpen())
            return;
    }
}

std::optional<QByteArray> Channel::encodedToSend(const WireMessage& message, ByteStream::Done& done) const
{
    assertMainThread();
    std::optional<QByteArray> json = canSend() ? message.encoded() : std::nullopt;
    // Running done here is the only call it gets: send() and sendAhead() stop when no JSON comes
    // back.
    if (!json && done)
        done();
    return json;
}

bool Channel::send(const WireMessage& message, ByteStream::Done done)
{
    const std::optional<QByteArray> json = encodedToSend(message, done);
    return json && sendEncoded(*json, std::move(done));
}

bool Channel::sendEncoded(QByteArrayView json, ByteStream::Done done)
{
    // An oversized message is not held but falls through to sendAhead(), which refuses it now
    // instead of at release().
    if (m_held && canSend() && json.size() <= SecureStream::maxMessageBytes) {
        m_held->push_back({json.toByteArray(), std::move(done)});
        m_heldBytes += json.size();
        return true;
    }
    return sendAhead(json, std::move(done));
}

bool Channel::sendAhead(const WireMessage& message, ByteStream::Done done)
{
    const std::optional<QByteArray> json = encodedToSend(message, done);
    return json && sendAhead(*json, std::move(done));
}

bool Channel::sendAhead(QByteArrayView json, ByteStream::Done done)
{
    if (!canSend() || json.size() > SecureStream::maxMessageBytes) {
        if (done)
            done();
        return false;
    }
    // Parked for write(), which m_secure calls while sending and which takes it along with the
    // frame.
    m_nextDone = std::move(done);
    const bool sent = m_secure.send(json);
    if (sent)
        m_lastSent = clock();
    // Sealing cannot fail with a well-formed key, but a completion must never
    // be left to ride on some later write.
    if (ByteStream::Done unused = std::exchange(m_nextDone, nullptr))
        unused();
    return sent;
}

void Channel::hold()
{
    if (!m_held)
        m_held.emplace();
}

void Channel::release()
{
    std::vector<Held> held = std::move(m_held).value_or(std::vector<Held>());
    // Ends the hold first, or sendEncoded() would queue the messages again. If the channel can no
    // longer send, each completion still runs.
    m_held.reset();
    m_heldBytes = 0;
    for (Held& message : held)
        sendEncoded(message.json, std::move(message.done));
}

void Channel::dropHeld()
{
    if (!m_held)
        return;
    std::vector<Held> held = std::move(*m_held);
    m_held.reset();
    m_heldBytes = 0;
    for (Held& message : held) {
        if (message.done)
            message.done();
    }
}

void Channel::sendAndClose(const WireMessage& message)
{
    if (m_closed)
        return;
    dropHeld();
    if (!m_secure.isReady()) {
        close();
        return;
    }
    // dropHeld() has ended any hold, so this goes out directly. If the message cannot be sent, the
    // completion runs at once and the channel still closes.
    send(message, m_lifetime.bind([this] { close(); }));
}

void Channel::close(std::optional<EndReason> reason)
{
    if (m_closed)
        return;
    // Set first, so a completion or handler that calls close() again returns early and onClose
    // runs once.
    m_closed = true;
    dropHeld();
    m_stream->close();
    if (onClose)
        onClose(reason);
}

} // namespace velto
