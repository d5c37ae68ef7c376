#pragma once

#include <QByteArray>
#include <QDebug>
#include <QHostAddress>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace velto {

// Encrypted peer-to-peer connections between endpoints that know each other
// only by their Ed25519 public keys. An endpoint's id is its 32-byte public
// key. A connection to a peer is a group of bidirectional streams; either side
// may open streams on it.
//
// Main thread only. Handlers run from the event loop or the scheduler, never
// from inside a call into this interface, so a handler may destroy what it
// was called about.
class PeerTransport {
public:
    // The only application protocol either side speaks.
    static constexpr QByteArrayView alpn = "velto/live/3";
    static constexpr qsizetype idBytes = 32;
    // No read hands back more than this.
    static constexpr qsizetype maxReadBytes = 65536;

    struct Address {
        QHostAddress host;
        quint16 port = 0;
        bool operator==(const Address&) const = default;
    };

    struct Error {
        enum class Kind {
            // The peer could not be reached, failed a check (its key, the
            // protocol, a certificate) or broke the protocol.
            failed,
            timedOut,
            // A limit of this endpoint or the peer's was reached.
            limit,
            // The peer stopped this stream's reading side with code.
            stopped,
            // The connection or the endpoint was closed.
            closed,
            // The network dropped the stream.
            lost,
        };
        Kind kind = Kind::failed;
        quint32 code = 0;
        QString message;
        bool operator==(const Error&) const = default;
    };

    struct CloseReason {
        quint32 code = 0;
        QString reason;
        // True when this side closed it.
        bool local = false;
        bool operator==(const CloseReason&) const = default;
    };

    struct Limits {
        int connectionsPerPeer = 16;
        int streamsPerConnection = 256;
        // Bytes written but not yet taken by the network (or, in memory, not
        // yet read by the peer).
        qsizetype queuedBytesPerStream = 64 << 20;
        // Accepted sockets that have not yet proved a key and said hello, in
        // all and from one address. A newcomer beyond these takes the place
        // of one that has got least far (its peer not heard from yet, then
        // its handshake under way, then a key shown, then the key of a peer
        // the application knows), the oldest among equals: from its own
        // address when that has its share, else from the address holding
        // the most. Strangers that never finish a handshake thus give way
        // first, even from the address a real peer dials from.
        int handshakes = 128;
        int handshakesPerAddress = 8;
        double handshakeSeconds = 10;
        // Connections peers make to this endpoint, in all and from one
        // address. A key costs nothing to make, so these are what bound
        // strangers: beyond them an idle connection gives way, else one
        // carrying no stream the application knows (Stream::markKnown),
        // picked as for handshakes, or the newcomer is refused.
        int incomingConnections = 64;
        int incomingConnectionsPerAddress = 4;
        // An incoming connection that carried no stream for a whole period
        // this long is closed.
        double idleSeconds = 30;
        // Sockets peers may hold open here, whatever they carry; never more
        // than half of this process's descriptor limit, so that files can
        // still be opened.
        int sockets = 4096;
        // A dial or stream open gives up after this long.
        double connectSeconds = 15;
    };

    using WriteHandler = std::function<void(std::optional<Error>)>;
    // Data, or empty data without an error at the end of the stream.
    using ReadHandler = std::function<void(QByteArray data, std::optional<Error>)>;

    // One bidirectional stream. Dropping the last reference resets it.
    class Stream {
    public:
        virtual ~Stream() = default;
        // Writes go out in order; done gets the outcome once the bytes are
        // sent or have failed. A write beyond the queue limit fails, and so
        // does every later write on the stream, so what the peer reads is
        // always a prefix of what was written.
        virtual void write(QByteArray bytes, WriteHandler done = {}) = 0;
        // Ends the sending side after everything written before.
        virtual void finish() = 0;
        // One read at a time: at most maxBytes (capped at maxReadBytes).
        virtual void read(qsizetype maxBytes, ReadHandler handler) = 0;
        // Tells the peer to stop sending; its writes fail with code.
        virtual void stop(quint32 code) = 0;
        // The application knows the peer from what it said here: this
        // stream's connection is kept over strangers' when an address is
        // past its share (see Limits).
        virtual void markKnown() { }
    };
    using StreamHandler = std::function<void(std::shared_ptr<Stream>, std::optional<Error>)>;

    class Connection {
    public:
        virtual ~Connection() = default;
        virtual QByteArray remoteId() const = 0;
        virtual void openStream(StreamHandler handler) = 0;
        // Ends every stream; the peer reads the code and reason.
        virtual void close(quint32 code, const QString& reason) = 0;
        // None while open.
        virtual std::optional<CloseReason> closeReason() const = 0;

        // Streams the peer opens. Without a handler they are reset.
        std::function<void(std::shared_ptr<Stream>)> onStream;
        std::function<void(const CloseReason&)> onClosed;
    };
    using ConnectionHandler = std::function<void(std::shared_ptr<Connection>, std::optional<Error>)>;

    virtual ~PeerTransport() = default;

    virtual QByteArray id() const = 0;
    // Starts accepting; port 0 picks a free one.
    virtual std::optional<Error> listen(const QHostAddress& host, quint16 port = 0) = 0;
    // Where it accepts; port 0 when not listening.
    virtual Address address() const = 0;
    // Connects to the peer with this id at that address; fails unless the
    // peer proves that id and has accepted this endpoint.
    virtual void connect(const QByteArray& peerId, const Address& address, ConnectionHandler handler) = 0;
    // Stops accepting and closes every connection; pending handlers fail.
    virtual void close() = 0;

    // Connections peers make to this endpoint. Without a handler they are
    // closed.
    std::function<void(std::shared_ptr<Connection>)> onConnection;

protected:
    void handOn(std::shared_ptr<Connection> connection);
};

// What both transports share: their state lives in an endpoint that handlers
// may still hold after the transport is gone, so the transport hands on what
// the endpoint accepts and shuts the endpoint down when it goes. Defined in
// platform/PeerTransportEndpoint.h, instantiated by each transport.
template <class Endpoint> class PeerTransportOn : public PeerTransport {
public:
    ~PeerTransportOn() override;

    QByteArray id() const override;
    Address address() const override;
    void close() override;

protected:
    explicit PeerTransportOn(std::shared_ptr<Endpoint> endpoint);

    std::shared_ptr<Endpoint> m_endpoint;
};

QDebug operator<<(QDebug debug, const PeerTransport::Error& error);
QDebug operator<<(QDebug debug, const PeerTransport::CloseReason& reason);

} // namespace velto
