#pragma once

#include "core/LiveBudget.h"
#include "core/LiveMessages.h"
#include "core/SecureStream.h"
#include "platform/Lifetime.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velto {

// One bidirectional transport stream as the live engine writes to it.
class ByteStream {
public:
    using Done = std::function<void()>;

    virtual ~ByteStream() = default;
    // Returns at once; bytes go out after everything written before. done, when
    // given, runs on the main thread once the write has finished, whether or
    // not it succeeded, and at once when the stream is already closed.
    virtual void write(QByteArray bytes, Done done) = 0;
    // Idempotent.
    virtual void close() = 0;
    // The peer has named something only those it was shared with know: a
    // transport that must make room for newcomers keeps this stream's
    // connection over strangers'.
    virtual void markKnown() { }
};

// How the network layer feeds an accepted stream: every chunk read, in order,
// then the end once.
class StreamHandle {
public:
    StreamHandle(std::function<void(QByteArrayView)> data, std::function<void()> closed)
        : data(std::move(data))
        , closed(std::move(closed))
    {
    }

    const std::function<void(QByteArrayView)> data;
    const std::function<void()> closed;
};

// One conversation over a byte stream: an optional preamble, the secure
// handshake, then one JSON message per encrypted frame each way. It reports
// what arrives and when it closes and decides nothing else. Main thread only.
class Channel {
public:
    using Role = SecureStream::Role;
    // Seconds; only differences matter.
    using Clock = std::function<double()>;

    // A guest's preamble is the invite's session id, which the host's hub
    // reads to route the stream; a host's channel has none.
    Channel(std::shared_ptr<ByteStream> stream, Role role, QByteArray key,
        std::optional<QByteArray> preamble = {}, const Crypto::RandomSource& random = Crypto::systemRandom());
    ~Channel();
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    // Set these before start().
    std::function<void(const WireMessage&)> onMessage;
    std::function<void()> onReady;
    // Once, when the peer's first frame has opened with the key, before the
    // messages it carried are delivered.
    std::function<void()> onAuthenticated;
    // Once. No reason: closed by this side without one.
    std::function<void(std::optional<EndReason>)> onClose;

    // Kept for the sessions: who is at the other end and the attachment
    // names it waits for. A viewer's change is one it made before it heard
    // of its demotion only when based on a revision below `viewerBefore`:
    // the host's revision when it sent the demotion, which everything the
    // guest heard before it had reached.
    std::optional<Peer> peer;
    QSet<QString> waiting;
    std::optional<qint64> viewerBefore;
    // Who the transport says is at the other end, when it can tell.
    std::optional<QByteArray> remoteID;
    // Host: the oldest revision this guest may still base a change on (the
    // one it was welcomed at, then the one its last change made), what it may
    // still send, and its change waiting for that budget.
    qint64 seenRevision = 0;
    // Host: it holds one of the session's places for guests.
    bool admitted = false;
    // Host: when its hello was first heard.
    std::optional<double> helloAt;
    // Host: its welcome has gone out whole. Until then it may say only as
    // much as an honest guest says while it waits.
    bool welcomed = false;
    LiveBudget budget;
    std::optional<WireMessage::Op> held;
    bool slowed = false;
    Clock clock;

    static Clock systemClock();
    // What the network feeds a channel held elsewhere through: each chunk to
    // receive(), the end as a close with lost; nothing once the channel is gone.
    static StreamHandle feeding(std::weak_ptr<Channel> channel);

    Role role() const { return m_role; }
    const std::shared_ptr<ByteStream>& stream() const { return m_stream; }
    bool isReady() const { return m_secure.isReady(); }
    // The peer has shown it holds the key.
    bool isAuthenticated() const { return m_secure.hasOpenedFrame(); }
    // A frame longer than this closes the channel, until the limit changes again.
    void limitFrames(quint32 length) { m_secure.limitFrames(length); }
    bool isClosed() const { return m_closed; }
    // Every byte that has arrived, whole messages or not.
    qint64 heardBytes() const { return m_heardBytes; }
    // What this side holds for the peer: messages held back, and bytes
    // written that the stream has not finished writing, less those of the
    // oldest such write, which the peer is taking now.
    qint64 bytesBehind() const;
    // When the oldest write the stream has not finished was made, if any.
    std::optional<double> writingSince() const;
    // When bytes last arrived, and when a message was last handed on.
    double lastHeard() const { return m_lastHeard; }
    double lastSent() const { return m_lastSent; }

    // Writes the preamble and, for a guest, the hello.
    void start();
    void receive(QByteArrayView data);
    // Whether the message was sent. done runs when the frame has been
    // written, or at once when nothing is sent: not ready, closed, or the
    // message cannot be encoded or is too large for one frame.
    bool send(const WireMessage& message, ByteStream::Done done = {});
    // The same for a message already encoded, such as a file chunk written
    // straight from its bytes.
    bool sendEncoded(QByteArrayView json, ByteStream::Done done = {});
    // Open and ready: a send that fails now was refused for the message itself.
    bool canSend() const { return !m_closed && m_secure.isReady(); }
    // Holds back every message sent from now on, until release(): messages
    // sent ahead go out first. A farewell or a close drops what is held.
    void hold();
    bool isHeld() const { return m_held.has_value(); }
    // Sends at once, ahead of anything held; otherwise as sendEncoded().
    bool sendAhead(QByteArrayView json, ByteStream::Done done = {});
    bool sendAhead(const WireMessage& message, ByteStream::Done done = {});
    // Sends what was held, in order.
    void release();
    // Sends the message last and closes once it has been written; a channel
    // not yet ready closes at once without sending.
    void sendAndClose(const WireMessage& message);
    void close(std::optional<EndReason> reason = std::nullopt);

private:
    void write(QByteArray bytes);
    void dropHeld();
    // The message as it goes out, or none (and `done` told) when it cannot.
    std::optional<QByteArray> encodedToSend(const WireMessage& message, ByteStream::Done& done) const;

    std::shared_ptr<ByteStream> m_stream;
    Role m_role;
    std::optional<QByteArray> m_preamble;
    // A channel that is gone is never called back; it also tells a loop
    // whether a handler destroyed us.
    Lifetime m_lifetime;
    SecureStream m_secure;
    ByteStream::Done m_nextDone;
    struct Held {
        QByteArray json;
        ByteStream::Done done;
    };
    std::optional<std::vector<Held>> m_held;
    qint64 m_heldBytes = 0;
    // Writes the stream has not finished, oldest first.
    struct Unsent {
        quint64 id;
        qint64 bytes;
        double at;
    };
    std::deque<Unsent> m_unsent;
    qint64 m_unsentBytes = 0;
    quint64 m_lastWrite = 0;
    double m_lastHeard = 0;
    double m_lastSent = 0;
    qint64 m_heardBytes = 0;
    bool m_closed = false;
};

} // namespace velto
