/*
 * Carries peer connections and their streams over TCP, giving each stream its own TLS 1.3 socket
 * beside one control socket per connection. Link turns a non-blocking socket into typed frames,
 * TcpConnection groups the streams that show its token, TcpStream adds reading, writing and
 * finishing, and the endpoint dials, accepts and applies the limits. A dialler sends a hello once
 * its link is ready; the accepted or rejected frame that answers decides whether the link gets a
 * new owner, which then replaces the link's handlers. Callbacks hold weak pointers, as handlers
 * may drop the objects that call them.
 */
#include "platform/TcpPeerTransport.h"

#include "platform/PeerTransportEndpoint.h"

#include "platform/Crypto.h"
#include "platform/PeerInbox.h"
#include "platform/TcpPeerTransportInternal.h"
#include "platform/TlsHandshakes.h"

#include <QHash>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QtEndian>

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <deque>
#include <map>
#include <tuple>
#include <vector>

// The debug lines about failed handshakes and reads stay silent unless the category is turned up,
// as the default level is warning.
Q_LOGGING_CATEGORY(lcPeer, "velto.peer", QtWarningMsg)

using namespace Qt::StringLiterals;

namespace velto {

namespace {

using Error = PeerTransport::Error;
using Kind = PeerTransport::Error::Kind;
using CloseReason = PeerTransport::CloseReason;

// Every TLS connection carries frames: a type byte, a 32-bit big-endian
// length, then that many bytes.
enum Frame : quint8 {
    // These numbers go over the wire as the type byte, so a value must keep its meaning or peers
    // built at different times no longer understand each other.
    helloConnection = 1, // token
    helloStream = 2, // token, request (0 when the dialler opens it)
    accepted = 3,
    rejected = 4, // error kind, code
    data = 5,
    finished = 6,
    stopped = 7, // code
    closed = 8, // code, reason
    openRequest = 9, // request
};
// One type byte and four length bytes: a data frame with 3 bytes of payload takes 8 bytes before
// encryption.
constexpr qsizetype headerBytes = 5;
// Longer writes are cut into several data frames by TcpStream::write(), and parse() refuses a
// frame that announces more than 64 bytes above this.
constexpr qsizetype maxPayloadBytes = PeerTransport::maxReadBytes;
constexpr qsizetype maxReasonBytes = 1024;
// hello() recognises its frames by exact size as well as type: 16 bytes of payload for a
// connection, 16 + 4 = 20 for a stream.
constexpr qsizetype tokenBytes = 16;
// Bytes read ahead of the application per stream; beyond this the socket is
// left alone so the kernel pushes back on the sender.
constexpr qsizetype readAheadBytes = 256 * 1024;
// How long a closing socket may take to deliver its last frames.
constexpr double drainSeconds = 5;

Error error(Kind kind, QString message, quint32 code = 0)
{
    return Error {kind, code, std::move(message)};
}

QByteArray u32(quint32 value)
{
    QByteArray out(4, Qt::Uninitialized);
    qToBigEndian(value, out.data());
    return out;
}

quint32 readU32(QByteArrayView bytes, qsizetype at)
{
    // A payload that is too short reads as 0 instead of running past its end. With 6 bytes, offset
    // 0 gives a number, while offset 4 gives 0 because 4 + 4 is more than 6.
    return bytes.size() >= at + 4 ? qFromBigEndian<quint32>(bytes.data() + at) : 0;
}

QByteArray closePayload(const CloseReason& reason)
{
    // The limit on the text counts UTF-8 bytes, not characters.
    return u32(reason.code) + reason.reason.toUtf8().left(maxReasonBytes);
}

CloseReason readClose(QByteArrayView payload)
{
    // The last field marks the reason as not local, since it came from the peer. Four bytes or
    // fewer give an empty text, and fewer than four also give code 0.
    return {
        readU32(payload, 0), payload.size() > 4 ? QString::fromUtf8(payload.sliced(4)) : QString(), false};
}

QByteArray rejectPayload(const Error& why)
{
    return u32(quint32(why.kind)) + u32(why.code);
}

Error readReject(QByteArrayView payload)
{
    const quint32 kind = readU32(payload, 0);
    // Only two kinds are taken over from the peer. Every other number becomes failed, so an
    // arbitrary value from the wire is never cast to Kind.
    const Kind known
        = kind == quint32(Kind::limit) || kind == quint32(Kind::closed) ? Kind(kind) : Kind::failed;
    return error(known, u"refused by the peer"_s, readU32(payload, 4));
}

} // namespace

// Outside the anonymous namespace, as Link and the endpoint hold them.
struct SslCtxFree {
    void operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }
};
struct SslFree {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
};
using SslCtx = std::unique_ptr<SSL_CTX, SslCtxFree>;
using Ssl = std::unique_ptr<SSL, SslFree>;

namespace {

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct X509Free {
    void operator()(X509* cert) const { X509_free(cert); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using Cert = std::unique_ptr<X509, X509Free>;

const unsigned char* bytes(QByteArrayView view)
{
    return reinterpret_cast<const unsigned char*>(view.data());
}

// A certificate that only carries the key: peers pin keys, not names or
// issuers, so nothing else in it is looked at.
Cert selfSigned(EVP_PKEY* key)
{
    Cert cert(X509_new());
    // Version 2 stands for X.509 v3, as the field counts from zero. The dates run from a day ago
    // to about a hundred years ahead; verifyKey() does not look at them.
    if (!cert || !X509_set_version(cert.get(), 2) || !ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1)
        || !X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24 * 3600)
        || !X509_gmtime_adj(X509_getm_notAfter(cert.get()), 100L * 365 * 24 * 3600))
        return nullptr;
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, bytes("velto"), -1, -1, 0);
    // Issuer and subject are the same name, and the key signs its own certificate. The digest must
    // be null: Ed25519 does its own hashing, and signing fails if one is named.
    if (!X509_set_issuer_name(cert.get(), name) || !X509_set_pubkey(cert.get(), key)
        || !X509_sign(cert.get(), key, nullptr))
        return nullptr;
    return cert;
}

// A key that claims one public key while it signs with another private key:
// the TLS layer's own consistency check compares public keys only.
Pkey mismatchedKey(QByteArrayView shownPublicKey, QByteArrayView privateKey)
{
    const std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
        EVP_PKEY_CTX_new_from_name(nullptr, "ED25519", nullptr), &EVP_PKEY_CTX_free);
    // OSSL_PARAM takes non-const pointers even for input; the bytes are only read here.
    auto raw = [](QByteArrayView view) { return const_cast<char*>(view.data()); };
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_octet_string(
            OSSL_PKEY_PARAM_PUB_KEY, raw(shownPublicKey), std::size_t(shownPublicKey.size())),
        OSSL_PARAM_construct_octet_string(
            OSSL_PKEY_PARAM_PRIV_KEY, raw(privateKey), std::size_t(privateKey.size())),
        OSSL_PARAM_construct_end(),
    };
    EVP_PKEY* key = nullptr;
    if (!ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1
        || EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_KEYPAIR, params) != 1)
        return nullptr;
    // The library allocated the key, and the returned pointer now owns it.
    return Pkey(key);
}

QByteArray wireAlpn(QByteArrayView alpn)
{
    // TLS wants each protocol name with its length in front: a 5-byte name becomes 6 bytes, the
    // first of them 5. That one byte limits a name to 255 bytes. An empty name gives an empty
    // list, which turns the offer off on the dialling side and the selection off on the answering
    // side.
    return alpn.isEmpty() ? QByteArray() : char(alpn.size()) + alpn.toByteArray();
}

int ignoreSigpipe()
{
    // The TLS library writes to sockets with write(2): a peer that resets
    // must give an error, not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    // The value means nothing; it lets setUp() call this from the initialiser of a static, which
    // runs once per process.
    return 0;
}

int socketFor(int family)
{
    // Non-blocking because notifiers drive the socket, and close-on-exec so that a child process
    // does not inherit it and keep the connection open. Failure gives -1 with errno set.
    return ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

socklen_t toSockaddr(const PeerTransport::Address& address, sockaddr_storage& out)
{
    // Clearing first matters for IPv6, whose flow label and scope are not filled in below and must
    // not hold stack garbage.
    std::memset(&out, 0, sizeof out);
    if (address.host.protocol() == QAbstractSocket::IPv4Protocol) {
        auto* in = reinterpret_cast<sockaddr_in*>(&out);
        in->sin_family = AF_INET;
        in->sin_port = htons(address.port);
        in->sin_addr.s_addr = htonl(address.host.toIPv4Address());
        return sizeof(sockaddr_in);
    }
    if (address.host.protocol() == QAbstractSocket::IPv6Protocol) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&out);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(address.port);
        const Q_IPV6ADDR raw = address.host.toIPv6Address();
        std::memcpy(&in6->sin6_addr, raw.c, 16);
        return sizeof(sockaddr_in6);
    }
    // Neither IPv4 nor IPv6: a length of 0 tells the caller there is nothing to connect or bind
    // to.
    return 0;
}

// Who an accepted socket came from, for the caps per address; an IPv4 peer
// of a dual-stack listener counts as its IPv4 address.
QByteArray addressKey(const sockaddr_storage& peer)
{
    if (peer.ss_family == AF_INET) {
        const auto& in = reinterpret_cast<const sockaddr_in&>(peer);
        return QByteArray(reinterpret_cast<const char*>(&in.sin_addr), 4);
    }
    if (peer.ss_family == AF_INET6) {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(peer);
        const auto* raw = reinterpret_cast<const char*>(in6.sin6_addr.s6_addr);
        // A mapped address, ::ffff:a.b.c.d, has its IPv4 part in the last 4 of its 16 bytes.
        // Taking just those gives the same key as a plain IPv4 socket would.
        return IN6_IS_ADDR_V4MAPPED(&in6.sin6_addr) ? QByteArray(raw + 12, 4) : QByteArray(raw, 16);
    }
    return {};
}

// The accepted sockets a budget allows: a share of the descriptors this
// process may open, the rest being left for its files.
int socketBudget(int wanted)
{
    rlimit files {};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY)
        return wanted;
    // With a soft limit of 1024, a wish for 800 gives 512 and a wish for 300 gives 300. A negative
    // wish counts as 0.
    return int(std::min<rlim_t>(rlim_t(std::max(wanted, 0)), files.rlim_cur / 2));
}

} // namespace

// Sockets peers hold open here, and the most since there were none. A flood
// frees a great deal in scattered pieces the allocator keeps: once it has
// ebbed, and again once it is gone, onEbb hands that back to the system.
// Outside the anonymous namespace, as Link and the endpoint hold it.
struct SocketCount {
    // A peak below this never leads to a call of onEbb.
    static constexpr int burst = 128;
    int open = 0;
    int peak = 0;
    bool ebbed = false;
    std::function<void()> onEbb;

    void opened()
    {
        peak = std::max(peak, ++open);
        // Climbing back above half the peak arms the first hand-back again: with a peak of 400,
        // ebbed is cleared once 201 sockets are open.
        ebbed = ebbed && open <= peak / 2;
    }
    void closed()
    {
        --open;
        // With a peak of 400, the close that leaves 50 open (400 / 8) calls onEbb and sets ebbed.
        // Closes from 49 down to 1 then return here, and the one that reaches 0 calls onEbb a
        // second time and starts a new peak.
        if (peak < burst || (ebbed && open > 0) || open > peak / 8)
            return;
        ebbed = open > 0;
        if (!ebbed)
            peak = 0;
        if (onEbb)
            onEbb();
    }
};

namespace {

void giveMemoryBack()
{
#ifdef __GLIBC__
    // glibc keeps freed blocks for later use; this returns the whole free pages among them to the
    // system. With other C libraries the function does nothing.
    malloc_trim(0);
#endif
}

// Reads land here before they are parsed; links run on one thread, so one
// buffer serves them all instead of one kept by every idle socket.
unsigned char* readScratch(std::size_t& size)
{
    // The contents last only until the next read on this thread, so pump() copies them into m_in
    // before any handler runs.
    thread_local unsigned char buffer[64 * 1024];
    size = sizeof buffer;
    return buffer;
}

} // namespace

// MARK: Link

// Outside the anonymous namespace, as Link holds them.

// The peer's key as the certificate check finds it, kept with the TLS object
// that checks it, on whichever thread its handshake runs.
struct PeerKey {
    // Only the dialler knows in advance whose key to expect. An answering socket takes any Ed25519
    // key and learns from it who called.
    bool dialler = false;
    QByteArray expected;
    // Empty until accept() has agreed to a key.
    QByteArray id;

    bool accept(EVP_PKEY* key)
    {
        if (!key || EVP_PKEY_get_id(key) != EVP_PKEY_ED25519)
            return false;
        QByteArray raw(PeerTransport::idBytes, Qt::Uninitialized);
        std::size_t length = std::size_t(raw.size());
        if (EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(raw.data()), &length) != 1
            || length != std::size_t(raw.size()))
            return false;
        // Compared with the raw key bytes, which are the peer's id. The id is stored only after
        // this, so a refused key leaves it empty.
        if (dialler && raw != expected)
            return false;
        id = raw;
        return true;
    }
};

// One TCP socket and the TLS object on it; dropping it closes both.
class TlsSocket final : public TlsHandshakes::Socket {
public:
    // Takes over the descriptor, which is closed with this object on whichever thread that
    // happens.
    TlsSocket(SSL_CTX* ctx, int fd, bool dialler, QByteArray expectedId)
        : m_fd(fd)
        , m_ssl(SSL_new(ctx))
    {
        key.dialler = dialler;
        key.expected = std::move(expectedId);
        // verifyKey() finds its way from the TLS object back to this key. The pointer is bare, so
        // the key must not change its address: only the unique_ptr to this object travels between
        // threads, not the object itself.
        SSL_set_app_data(m_ssl.get(), &key);
        SSL_set_fd(m_ssl.get(), m_fd);
    }
    ~TlsSocket() override
    {
        // The TLS object goes first, while the number it refers to is still ours; after the close,
        // the system may give that number to another socket. SSL_set_fd() leaves closing to us, so
        // the descriptor needs its own close.
        m_ssl.reset();
        ::close(m_fd);
    }

    int fd() const override { return m_fd; }
    SSL* ssl() const override { return m_ssl.get(); }

    PeerKey key;

private:
    int m_fd;
    Ssl m_ssl;
};

// One TLS connection over one TCP socket, carrying frames. Owned through a
// shared pointer; while it drains its last frames its drain timer owns it, so
// it goes at the latest with the scheduler. Its handshake runs on the
// handshake thread, which holds the socket meanwhile.
class Link : public std::enable_shared_from_this<Link> {
public:
    // States only move forward. A dialled link starts in connecting and an accepted one goes
    // straight to handshaking; from open it ends through draining after shutdown() or directly in
    // done after abort(). Frames sent in the first two states are queued, and in the last two they
    // are refused.
    enum class State { connecting, handshaking, open, draining, done };

    Link(Scheduler& scheduler, std::shared_ptr<TlsHandshakes> handshakes, SSL_CTX* ctx,
        const TlsFaults& faults, int fd, bool dialler, QByteArray expectedId)
        : m_scheduler(scheduler)
        , m_handshakes(std::move(handshakes))
        , m_socket(std::make_unique<TlsSocket>(ctx, fd, dialler, std::move(expectedId)))
        , m_fd(fd)
        , m_checkAlpn(faults.checkAlpn)
    {
        // Without this, a small frame such as a hello could be held back until earlier data has
        // been acknowledged.
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        SSL* ssl = m_socket->ssl();
        if (dialler) {
            SSL_set_connect_state(ssl);
            const QByteArray protocols = wireAlpn(faults.alpn);
            if (!protocols.isEmpty())
                SSL_set_alpn_protos(ssl, bytes(protocols), unsigned(protocols.size()));
            // With this flag a refusal by verifyKey(), which stands in for the usual chain check,
            // ends the handshake.
            SSL_set_verify(ssl, SSL_VERIFY_PEER, nullptr);
        } else {
            SSL_set_accept_state(ssl);
            // TLS lets a client stay without a certificate unless the second flag is set, and then
            // there would be no key to take the peer's id from.
            SSL_set_verify(ssl, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
        }
        m_readNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        m_writeNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
        // Notifiers are enabled when made. Both stay off until start() has connected them and
        // knows which one is needed.
        m_readNotifier->setEnabled(false);
        m_writeNotifier->setEnabled(false);
    }

    ~Link() { closeSocket(); }

    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // Called once, when the peer's id is known and the link is open, so a hello sent from here is
    // written at once.
    std::function<void()> onReady;
    // Gets whole frames in the order they came. Whoever takes over the link puts its own handler
    // here, even from inside the old one.
    std::function<void(quint8 type, QByteArray payload)> onFrame;
    // The socket failed or the peer closed it; the link is done.
    std::function<void(const Error&)> onEnd;

    State state() const { return m_state; }
    // Counts this socket as open until it is closed.
    void countIn(std::shared_ptr<SocketCount> count)
    {
        // At most one call per link: closeSocket() takes exactly one off again.
        m_count = std::move(count);
        m_count->opened();
    }
    // None until the handshake is done.
    const QByteArray& peerId() const { return m_peerId; }
    // How far an accepted socket has got: its peer not heard from yet (0),
    // its handshake under way (1), its key shown (2).
    int progress() const
    {
        if (m_state == State::open)
            return 2;
        // Asked by descriptor number because the handshake thread holds the socket object at this
        // point. Bytes still waiting in the kernel count too, so a peer that has spoken does not
        // rank as silent just because its bytes have not been read yet.
        return m_handshake && (TlsHandshakes::hasHeard(*m_handshake) || TlsHandshakes::bytesWaiting(m_fd))
            ? 1
            : 0;
    }
    qsizetype queuedBytes() const { return m_queuedBytes; }

    // Connected sockets start with the handshake, dialled ones once connected.
    void start(bool connected)
    {
        // A shared pointer here would make the link own itself through its own notifiers, and it
        // would never be freed. For the same reason this is not done in the constructor, where
        // weak_from_this() is still empty.
        const std::weak_ptr<Link> weak = weak_from_this();
        QObject::connect(m_readNotifier.get(), &QSocketNotifier::activated, [weak] {
            if (const auto self = weak.lock())
                self->pump();
        });
        QObject::connect(m_writeNotifier.get(), &QSocketNotifier::activated, [weak] {
            if (const auto self = weak.lock())
                self->writable();
        });
        if (connected) {
            handshake();
        } else {
            // A non-blocking connect reports its outcome by making the socket writable, and
            // writable() then asks for the result.
            m_state = State::connecting;
            m_writeNotifier->setEnabled(true);
        }
    }

    void send(quint8 type, QByteArrayView payload, PeerTransport::WriteHandler done = {})
    {
        // A refused frame is not queued, but its handler still runs, through the scheduler.
        if (m_state == State::draining || m_state == State::done) {
            complete(std::move(done), error(Kind::closed, u"the stream is closed"_s));
            return;
        }
        QByteArray frame(headerBytes + payload.size(), Qt::Uninitialized);
        frame[0] = char(type);
        qToBigEndian(quint32(payload.size()), frame.data() + 1);
        if (!payload.isEmpty()) // an empty payload's data() may be null
            std::memcpy(frame.data() + headerBytes, payload.data(), std::size_t(payload.size()));
        // Headers count as well, so a payload of 100 bytes adds 105. TcpStream compares this sum
        // with its limit.
        m_queuedBytes += frame.size();
        // The handler runs once the TLS layer has taken the last byte of the frame, which does not
        // mean that the peer has received it.
        m_queue.push_back({std::move(frame), 0, std::move(done)});
        if (m_state == State::open)
            flush();
    }

    // Fails queued frames that have not started to go out.
    void dropQueued(const Error& why)
    {
        // While a write of the first frame is pending, that frame stays: the TLS layer must be
        // offered the same bytes again, and a frame cut short would leave the peer unable to find
        // the next header. The others are taken from the back, so the first is never touched.
        const std::size_t keep = m_writing && !m_queue.empty() ? 1 : 0;
        while (m_queue.size() > keep) {
            Item item = std::move(m_queue.back());
            m_queue.pop_back();
            m_queuedBytes -= item.bytes.size() - item.offset;
            complete(std::move(item.done), why);
        }
    }

    void setPaused(bool paused)
    {
        if (m_paused == paused)
            return;
        m_paused = paused;
        // Before the link is open only the flag changes, and handshaken() sets the notifier from
        // it.
        if (m_state != State::open)
            return;
        m_readNotifier->setEnabled(!paused);
        // Decrypted bytes may already wait inside the TLS layer, where the
        // socket notifier cannot see them.
        if (!paused) {
            // Posted rather than called: frame handlers reach this from inside parse(), where a
            // nested pump() would parse the same bytes of m_in again, as they are taken off only
            // at the end.
            m_scheduler.post(weak_from_this(), [weak = weak_from_this()] {
                if (const auto self = weak.lock())
                    self->pump();
            });
        }
    }

    // Sends what is queued and a close notice, then closes the socket.
    void shutdown()
    {
        if (m_state == State::draining || m_state == State::done)
            return;
        // No TLS connection stands yet that could carry the queued frames, so they fail instead of
        // being drained.
        if (m_state != State::open) {
            abort();
            return;
        }
        // Must change before flush(), which sends the close notice only when it sees this state.
        m_state = State::draining;
        onReady = {};
        onFrame = {};
        onEnd = {};
        // Holds the link until the drain ends.
        m_drainTimer = m_scheduler.after(
            drainSeconds, Scheduler::Context::unowned(), [self = shared_from_this()] { self->abort(); });
        // If the socket cannot take everything now, the write notifier calls flush() again until
        // the queue is empty or the drain timer aborts.
        flush();
    }

    // Closes the socket now; queued writes fail.
    void abort()
    {
        if (m_state == State::done)
            return;
        // The handlers and the timer cancelled below may hold the last pointer to this link, which
        // would free it in the middle of the call.
        const auto keep = shared_from_this();
        m_state = State::done;
        // Lets dropQueued() fail the half-written frame too; nothing more will be sent, so it no
        // longer has to be kept.
        m_writing = false;
        dropQueued(error(Kind::closed, u"the stream is closed"_s));
        onReady = {};
        onFrame = {};
        onEnd = {};
        closeSocket();
        m_drainTimer.cancel();
    }

private:
    struct Item {
        QByteArray bytes;
        // How much of the frame the TLS layer has taken; the next write goes on from here.
        qsizetype offset;
        PeerTransport::WriteHandler done;
    };

    // Write handlers always go through the scheduler, so none runs inside flush() or dropQueued(),
    // where it could call send() and change the queue under them. The posted task owns the handler
    // and its outcome and uses nothing of the link.
    void complete(PeerTransport::WriteHandler done, std::optional<Error> outcome)
    {
        if (done)
            m_scheduler.post(Scheduler::Context::unowned(),
                [done = std::move(done), outcome = std::move(outcome)] { done(outcome); });
    }

    int fd() const { return m_socket->fd(); }
    SSL* ssl() const { return m_socket->ssl(); }

    void closeSocket()
    {
        // The notifiers go before the descriptor is closed, or they would watch a number that
        // another socket may get next.
        m_readNotifier.reset();
        m_writeNotifier.reset();
        // A handshake under way closes its socket where it runs.
        if (m_handshake) {
            m_handshakes->cancel(m_handshake);
            m_handshake.reset();
        }
        m_socket.reset();
        // Both abort() and the destructor come through here; the exchange lets only the first of
        // them lower the count.
        if (m_count && !std::exchange(m_uncounted, true))
            m_count->closed();
    }

    void end(const Error& why)
    {
        // abort() empties onEnd, so the handler is moved out first. It is called last, when the
        // link is done, and its owner may drop the link from inside it.
        const auto handler = std::move(onEnd);
        abort();
        if (handler)
            handler(why);
    }

    void writable()
    {
        const auto keep = shared_from_this();
        // An idle socket is almost always writable, so the notifier would fire without end. wait()
        // turns it on again when a write is held up.
        m_writeNotifier->setEnabled(false);
        if (m_state == State::connecting) {
            // SO_ERROR gives the outcome of the connect that ran in the background: 0 for success,
            // else an error number such as ECONNREFUSED.
            int problem = 0;
            socklen_t length = sizeof problem;
            ::getsockopt(fd(), SOL_SOCKET, SO_ERROR, &problem, &length);
            if (problem != 0) {
                end(error(Kind::failed, QString::fromLocal8Bit(std::strerror(problem))));
                return;
            }
            handshake();
        } else if (m_state != State::handshaking) {
            flush();
            if (m_wantReadToWrite)
                pump();
        }
    }

    // Arms the notifier the TLS layer asked for; false on a real failure.
    bool wait(int result, const char* what)
    {
        // This has to follow the TLS call directly and needs an error queue that was empty before
        // that call, which is why the callers clear it ahead of each read and write.
        const int code = SSL_get_error(ssl(), result);
        if (code == SSL_ERROR_WANT_READ) {
            m_readNotifier->setEnabled(true);
            return true;
        }
        if (code == SSL_ERROR_WANT_WRITE) {
            m_writeNotifier->setEnabled(true);
            return true;
        }
        // errno has a meaning only for a failed system call; otherwise the reason is in the TLS
        // library's own queue. When neither says anything, the message ends in "closed".
        const QString detail = code == SSL_ERROR_SYSCALL && errno != 0
            ? QString::fromLocal8Bit(std::strerror(errno))
            : TlsHandshakes::queuedErrors();
        ERR_clear_error();
        qCDebug(lcPeer) << what << "failed:" << detail;
        end(error(Kind::lost,
            QString::fromLatin1(what) + u" failed: "_s + (detail.isEmpty() ? u"closed"_s : detail)));
        return false;
    }

    void handshake()
    {
        m_state = State::handshaking;
        // Both notifiers stay off while the other thread works on the socket, so that this thread
        // does not touch the same TLS object.
        m_readNotifier->setEnabled(false);
        m_writeNotifier->setEnabled(false);
        // Hands the socket over: until handshaken() gives it back, m_socket is null and neither
        // ssl() nor fd() may be called.
        m_handshake = m_handshakes->start(std::move(m_socket), m_scheduler, weak_from_this(),
            [weak = weak_from_this()](
                std::unique_ptr<TlsHandshakes::Socket> socket, std::optional<QString> failure) {
                if (const auto self = weak.lock())
                    self->handshaken(std::move(socket), std::move(failure));
            });
    }

    void handshaken(std::unique_ptr<TlsHandshakes::Socket> socket, std::optional<QString> failure)
    {
        const auto keep = shared_from_this();
        m_handshake.reset();
        // The job returns the socket as its base class. It was a TlsSocket when handshake() handed
        // it over, so the cast down is correct.
        m_socket.reset(static_cast<TlsSocket*>(socket.release()));
        if (failure) {
            qCDebug(lcPeer) << "handshake failed:" << *failure;
            end(error(Kind::failed, u"handshake failed: "_s + *failure));
            return;
        }
        const unsigned char* selected = nullptr;
        unsigned int length = 0;
        SSL_get0_alpn_selected(ssl(), &selected, &length);
        // A hello that offers no protocol at all gets through the TLS layer
        // without one being selected.
        if (m_checkAlpn && QByteArrayView(selected, qsizetype(length)) != PeerTransport::alpn) {
            end(error(Kind::failed, u"the peer does not speak the live protocol"_s));
            return;
        }
        m_peerId = m_socket->key.id;
        // The limits per peer and the matching of streams go by this id, so a link must not open
        // without a full one.
        if (m_peerId.size() != PeerTransport::idBytes || !SSL_get0_peer_certificate(ssl())) {
            end(error(Kind::failed, u"the peer showed no key"_s));
            return;
        }
        m_state = State::open;
        m_readNotifier->setEnabled(!m_paused);
        // Called through a copy, because the handler may replace onReady or close the link; the
        // state is checked again afterwards for that reason.
        if (const auto handler = onReady)
            handler();
        if (m_state != State::open)
            return;
        // Frames queued before the link was open go out now. Reading follows at once, since the
        // peer's first frames may have come in together with the end of the handshake and sit
        // inside the TLS layer, where no notifier reports them.
        flush();
        pump();
    }

    void pump()
    {
        // A frame handler may let go of the last owner of this link while the loop below still
        // uses it.
        const auto keep = shared_from_this();
        if (m_state != State::open && m_state != State::draining)
            return;
        m_wantReadToWrite = false;
        if (m_state == State::draining) {
            drain();
            return;
        }
        std::size_t size = 0;
        unsigned char* const buffer = readScratch(size);
        // Reads until the TLS layer has nothing more, the link ends or a handler pauses it. The
        // flag is looked at before each read, so at most one buffer of 64 KiB comes in after a
        // pause.
        while (!m_paused) {
            ERR_clear_error();
            const int result = SSL_read(ssl(), buffer, int(size));
            if (result <= 0) {
                // A close notice is the peer's orderly end. Any other result goes to wait(), which
                // either arms a notifier or ends the link with the reason.
                if (SSL_get_error(ssl(), result) == SSL_ERROR_ZERO_RETURN)
                    end(error(Kind::lost, u"the peer closed the stream"_s));
                else
                    wait(result, "read");
                return;
            }
            m_in.append(reinterpret_cast<const char*>(buffer), result);
            // False means the link left the open state, so the socket may already be gone and must
            // not be read again.
            if (!parse())
                return;
        }
        // Reached only when paused. Left on, the notifier would fire again and again for bytes
        // that nobody reads.
        m_readNotifier->setEnabled(false);
    }

    // Nobody listens any more: read until the peer closes.
    void drain()
    {
        std::size_t size = 0;
        unsigned char* const buffer = readScratch(size);
        for (;;) {
            ERR_clear_error();
            const int result = SSL_read(ssl(), buffer, int(size));
            // Whatever still arrives is thrown away; only the peer's end matters now.
            if (result > 0)
                continue;
            // Unless the TLS layer asks to wait, the peer has closed or the connection has failed,
            // and either finishes the drain.
            const int code = SSL_get_error(ssl(), result);
            if (code == SSL_ERROR_WANT_READ || code == SSL_ERROR_WANT_WRITE)
                wait(result, "read");
            else
                abort();
            ERR_clear_error();
            return;
        }
    }

    // Hands on every whole frame; false when the link ended meanwhile.
    bool parse()
    {
        qsizetype at = 0;
        // Say 12 bytes hold a frame with 3 bytes of payload and the start of another. The first
        // takes 5 + 3 = 8, the 4 left over are less than a header, and the loop ends and keeps
        // them for the next read.
        while (m_in.size() - at >= headerBytes) {
            const quint8 type = quint8(m_in[at]);
            const quint32 length = qFromBigEndian<quint32>(m_in.constData() + at + 1);
            // Checked as soon as the header is in, before any payload is waited for. Otherwise a
            // peer could announce up to 4 GiB and have m_in grow towards it.
            if (length > quint32(maxPayloadBytes + 64)) {
                end(error(Kind::failed, u"the peer sent a frame that is too long"_s));
                return false;
            }
            if (m_in.size() - at - headerBytes < qsizetype(length))
                break;
            QByteArray payload = m_in.mid(at + headerBytes, length);
            at += headerBytes + length;
            // A copy: the handler may replace itself.
            if (const auto handler = onFrame)
                handler(type, std::move(payload));
            // The handler may have closed or drained the link, and then nobody is left to take the
            // remaining bytes.
            if (m_state != State::open) {
                m_in.clear();
                return false;
            }
        }
        // Taken off once for all frames handled, which moves the leftover bytes a single time.
        m_in.remove(0, at);
        return true;
    }

    void flush()
    {
        const auto keep = shared_from_this();
        while (!m_queue.empty()) {
            Item& item = m_queue.front();
            ERR_clear_error();
            // Partial writes are enabled in setUp(), so fewer bytes than offered is normal: of a
            // 40000-byte frame the first record of 16384 may go out, and the loop continues at
            // offset 16384 with 23616 left.
            const int result = SSL_write(
                ssl(), item.bytes.constData() + item.offset, int(item.bytes.size() - item.offset));
            if (result <= 0) {
                // Tells dropQueued() that this frame must be offered to the TLS layer again and
                // cannot be removed.
                m_writing = true;
                if (SSL_get_error(ssl(), result) == SSL_ERROR_WANT_READ)
                    m_wantReadToWrite = true;
                wait(result, "write");
                return;
            }
            m_writing = false;
            item.offset += result;
            m_queuedBytes -= result;
            if (item.offset == item.bytes.size()) {
                complete(std::move(item.done), std::nullopt);
                m_queue.pop_front();
            }
        }
        // Reached only with an empty queue, as a held-up write returns above, so the close notice
        // follows the last frame. The flag keeps later calls from sending it twice.
        if (m_state == State::draining && !m_closeSent) {
            m_closeSent = true;
            // Ends our direction only: the close notice goes out, then the TCP half-close, while
            // the other direction stays open for reading.
            SSL_shutdown(ssl());
            ERR_clear_error();
            ::shutdown(fd(), SHUT_WR);
            // Closing with the peer's bytes unread would reset the connection
            // and could take our last frames with it: wait for its end.
            m_readNotifier->setEnabled(true);
        }
    }

    Scheduler& m_scheduler;
    std::shared_ptr<TlsHandshakes> m_handshakes;
    // None while the handshake thread holds it, and once closed.
    std::unique_ptr<TlsSocket> m_socket;
    // Set from handshake() until handshaken(). Cancelling it is how this side gives up a socket
    // that the other thread holds.
    std::shared_ptr<TlsHandshakes::Job> m_handshake;
    // The socket's, kept while the handshake thread holds the socket.
    int m_fd;
    bool m_checkAlpn;
    QByteArray m_peerId;
    std::unique_ptr<QSocketNotifier> m_readNotifier;
    std::unique_ptr<QSocketNotifier> m_writeNotifier;
    State m_state = State::connecting;
    bool m_paused = false;
    // The TLS layer left a write half done and must be called again with it.
    bool m_writing = false;
    bool m_wantReadToWrite = false;
    bool m_closeSent = false;
    std::deque<Item> m_queue;
    qsizetype m_queuedBytes = 0;
    // Decrypted bytes not handed on yet. After a successful parse() this is at most the start of
    // one incomplete frame.
    QByteArray m_in;
    Scheduler::Handle m_drainTimer;
    std::shared_ptr<SocketCount> m_count;
    bool m_uncounted = false;
};

namespace {

// Runs on the handshake thread, on the key kept with the TLS object.
int verifyKey(X509_STORE_CTX* store, void*)
{
    auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* key = ssl ? static_cast<PeerKey*>(SSL_get_app_data(ssl)) : nullptr;
    X509* cert = X509_STORE_CTX_get0_cert(store);
    if (key && cert && key->accept(X509_get0_pubkey(cert)))
        return 1;
    X509_STORE_CTX_set_error(store, X509_V_ERR_CERT_REJECTED);
    return 0;
}

// The protocols an answering endpoint selects from live as long as its TLS
// context, which a handshake still running elsewhere keeps after the
// endpoint has gone.
void freeAlpn(void*, void* protocols, CRYPTO_EX_DATA*, int, long, void*)
{
    // Called when the last reference to the context is released, possibly by a TLS object that
    // outlived the endpoint.
    delete static_cast<QByteArray*>(protocols);
}

int alpnIndex()
{
    // The slot is registered once per process. A static local is initialised under a lock, which
    // matters because both setUp() and the handshake thread may come here first.
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, freeAlpn);
    return index;
}

int selectAlpn(SSL* ssl, const unsigned char** out, unsigned char* outLength, const unsigned char* in,
    unsigned int inLength, void*)
{
    const auto* ours = static_cast<const QByteArray*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), alpnIndex()));
    // Without a protocol of our own the handshake goes on with none selected, while a list that
    // shares nothing with ours gets a fatal alert below. A dialler that offers no list never gets
    // here, so handshaken() checks the outcome again.
    if (!ours || ours->isEmpty())
        return SSL_TLSEXT_ERR_NOACK;
    unsigned char* chosen = nullptr;
    // The chosen name points into one of the two lists instead of being a copy, so ours has to
    // stay alive after this returns; the context keeps it.
    if (SSL_select_next_proto(&chosen, outLength, bytes(*ours), unsigned(ours->size()), in, inLength)
        != OPENSSL_NPN_NEGOTIATED)
        return SSL_TLSEXT_ERR_ALERT_FATAL;
    *out = chosen;
    return SSL_TLSEXT_ERR_OK;
}

} // namespace

// MARK: Endpoint

class TcpStream;
class TcpConnection;

// A dial waiting for the peer's answer to its hello.
struct DialAttempt {
    // Empty once the attempt is settled, which is how settle() recognises a second call.
    PeerTransport::ConnectionHandler handler;
    std::shared_ptr<Link> link;
    Scheduler::Handle timer;
};

// An accepted socket still proving a key and saying hello.
struct Handshake {
    std::shared_ptr<Link> link;
    Scheduler::Handle timer;
    // The key made by addressKey(): 4 bytes for IPv4, 16 for IPv6.
    QByteArray from;
    // Grows with every accepted socket, so the lower number is the older one.
    quint64 order = 0;
};

// What the transport's callbacks share. It lives in a shared pointer so that notifiers, timers and
// links can refer to it weakly and notice when it has gone.
struct TcpPeerTransportEndpoint : PeerTransportEndpoint,
                                  std::enable_shared_from_this<TcpPeerTransportEndpoint> {
    using Endpoint = TcpPeerTransportEndpoint;

    TcpPeerTransportEndpoint(Scheduler& scheduler, const Limits& limits, const TlsFaults& faults)
        : scheduler(scheduler)
        , limits(limits)
        , faults(faults)
    {
    }
    ~TcpPeerTransportEndpoint();

    // Must succeed before anything is dialled or accepted, as both need the id and the TLS context
    // made here.
    bool setUp(QByteArrayView secretKey);
    int progress(const Handshake& handshake) const;
    bool isKnownPeer(const QByteArray& peerId) const;
    std::shared_ptr<Link> dial(const Address& address, const QByteArray& expectedId, Error& failure);
    void acceptPending();
    bool makeRoomForSocket(const QByteArray& from);
    void answer(int fd, const QByteArray& from);
    std::shared_ptr<Link> takeHandshake(Link* key);
    void hello(
        const std::shared_ptr<Link>& link, quint8 type, const QByteArray& payload, const QByteArray& from);
    bool makeRoomForConnection(const QByteArray& from);
    void refuse(const std::shared_ptr<Link>& link, const Error& why);
    int connectionsWith(const QByteArray& peerId);
    void settle(const std::shared_ptr<DialAttempt>& attempt, std::shared_ptr<Connection> connection,
        std::optional<Error> why);
    void shutDown();

    Scheduler& scheduler;
    Limits limits;
    TlsFaults faults;
    std::shared_ptr<TlsHandshakes> tls = TlsHandshakes::acquire();
    QByteArray id;
    SslCtx ctx;
    int listenFd = -1;
    Address listening;
    std::unique_ptr<QSocketNotifier> listenNotifier;
    // Accepted links whose first frame has not come yet. The pointer is only a key, so callbacks
    // can name an entry without owning or following it.
    std::map<Link*, Handshake> handshakes;
    // Accepted sockets still open, whatever they carry, and how many may be.
    std::shared_ptr<SocketCount> acceptedSockets = std::make_shared<SocketCount>();
    // 0 until listen() works it out from the descriptor limit.
    int maxAcceptedSockets = 0;
    quint64 lastOrder = 0;
    // Keeps each connection alive until it finishes, even when the application holds no pointer to
    // it. TcpConnection::finish() takes it out.
    std::vector<std::shared_ptr<TcpConnection>> connections;
    // Owns the dials under way; the link callbacks hold them weakly, so an attempt erased here is
    // gone and its late events find nothing.
    std::vector<std::shared_ptr<DialAttempt>> attempts;
    std::function<void(std::shared_ptr<Connection>)> deliverConnection;
    Crypto::RandomSource random = Crypto::systemRandom();
    bool isClosed = false;
};

// MARK: Stream

class TcpStream final : public PeerTransport::Stream, public std::enable_shared_from_this<TcpStream> {
public:
    TcpStream(Scheduler& scheduler, std::shared_ptr<Link> link, std::weak_ptr<TcpConnection> connection,
        qsizetype queueLimit)
        : m_scheduler(scheduler)
        , m_link(std::move(link))
        , m_connection(std::move(connection))
        , m_queueLimit(queueLimit)
    {
    }

    ~TcpStream() override
    {
        // If both directions are over, the last frames may still drain. A stream dropped before
        // that is cut off, so the peer sees it fail rather than end as if complete.
        if (m_sendDone && m_inbox.isEnded())
            m_link->shutdown();
        else
            m_link->abort();
    }

    void attach();

    void write(QByteArray bytes, PeerTransport::WriteHandler done) override
    {
        // The first send error is kept, and every later write fails with it. Otherwise a write
        // that succeeds after a refused one would leave the peer with a gap it cannot see.
        if (!m_sendError && m_sendDone)
            m_sendError = error(Kind::closed, u"the stream was finished"_s);
        // With 90 bytes queued and a limit of 100, a write of 20 is refused whole, since 110 is
        // over the limit. The headers of this write are not counted yet.
        if (!m_sendError && m_link->queuedBytes() + bytes.size() > m_queueLimit)
            m_sendError = error(Kind::limit, u"too many bytes are waiting to be sent"_s);
        if (m_sendError) {
            post(std::move(done), *m_sendError);
            return;
        }
        // Sends no frame, but the handler still runs with success.
        if (bytes.isEmpty()) {
            post(std::move(done), std::nullopt);
            return;
        }
        // Only the last piece carries the handler, so it runs once for the whole write. That holds
        // on failure too: dropQueued() takes frames from the back, so if any piece is dropped, the
        // last one is as well.
        for (qsizetype at = 0; at < bytes.size(); at += maxPayloadBytes) {
            const bool last = at + maxPayloadBytes >= bytes.size();
            m_link->send(data, QByteArrayView(bytes).sliced(at, std::min(maxPayloadBytes, bytes.size() - at)),
                last ? std::move(done) : PeerTransport::WriteHandler());
        }
    }

    void finish() override
    {
        if (m_sendDone)
            return;
        m_sendDone = true;
        // After a send error no finished frame goes out, because it would tell the peer that it
        // has received everything.
        if (!m_sendError)
            m_link->send(finished, {});
        settle();
    }

    void read(qsizetype maxBytes, PeerTransport::ReadHandler handler) override
    {
        if (!m_inbox.wait(maxBytes, handler)) {
            m_scheduler.post(Scheduler::Context::unowned(), [handler = std::move(handler)] {
                handler({}, error(Kind::failed, u"a read is already waiting"_s));
            });
            return;
        }
        // Posted, so the handler does not run inside read() even when bytes are already waiting.
        m_scheduler.post(weak_from_this(), [weak = weak_from_this()] {
            if (const auto self = weak.lock())
                self->deliver();
        });
    }

    void stop(quint32 code) override
    {
        // Once the reading side has ended there is nothing to stop, and the peer is not told.
        if (m_inbox.isEnded())
            return;
        m_inbox.clear();
        m_inbox.end(error(Kind::stopped, u"reading was stopped"_s, code));
        // A paused link must read on, or the peer's remaining frames, its finished or closed among
        // them, would stay in the socket.
        m_link->setPaused(false);
        m_link->send(stopped, u32(code));
        // A read that is still waiting gets the stopped error now.
        deliver();
        settle();
    }

    // The connection closed: everything pending fails with its reason, and a
    // local close tells the peer why before the socket goes.
    void end(const CloseReason& reason)
    {
        const Error why = error(Kind::closed, reason.reason, reason.code);
        m_inbox.end(why);
        if (!m_sendError)
            m_sendError = why;
        m_sendDone = true;
        // Dropped before the closed frame is queued, so that this frame is not thrown away with
        // the data and does not have to wait behind it.
        m_link->dropQueued(why);
        if (reason.local) {
            m_link->send(closed, closePayload(reason));
            m_link->shutdown();
        } else {
            m_link->abort();
        }
        deliver();
    }

    // A draining link no longer counts towards the limit of streams on its connection.
    bool isLive() const { return m_link->state() == Link::State::open; }

    void markKnown() override;

private:
    friend class TcpConnection;

    void post(PeerTransport::WriteHandler done, std::optional<Error> outcome)
    {
        if (done)
            m_scheduler.post(Scheduler::Context::unowned(),
                [done = std::move(done), outcome = std::move(outcome)] { done(outcome); });
    }

    void frame(quint8 type, QByteArray payload);

    void lost(const Error& why)
    {
        m_inbox.end(why);
        // An earlier send error stays, as it names the first cause, and a direction already
        // finished does not turn into a failure.
        if (!m_sendError && !m_sendDone)
            m_sendError = why;
        m_sendDone = true;
        deliver();
    }

    void deliver()
    {
        // Empty while no read can be answered. The call it returns is made last, so a handler that
        // starts another read finds the inbox and the link up to date.
        const auto handOn = m_inbox.take();
        if (!handOn)
            return;
        // frame() pauses the link at 262144 bytes or more; a read that brings the inbox below that
        // lets the socket run again.
        if (m_inbox.size() < readAheadBytes)
            m_link->setPaused(false);
        handOn();
    }

    // Once both directions are over, the socket can go.
    void settle()
    {
        // Drained rather than aborted, since our finished frame may still be in the queue.
        if (m_sendDone && m_inbox.isEnded() && m_link->state() == Link::State::open)
            m_link->shutdown();
    }

    Scheduler& m_scheduler;
    std::shared_ptr<Link> m_link;
    std::weak_ptr<TcpConnection> m_connection;
    qsizetype m_queueLimit;
    PeerInbox m_inbox;
    // Nothing more will be written, whether because the stream was finished, the peer stopped
    // reading or the link was lost.
    bool m_sendDone = false;
    std::optional<Error> m_sendError;
};

// MARK: Connection

class TcpConnection final : public PeerTransport::Connection,
                            public std::enable_shared_from_this<TcpConnection> {
public:
    // The control link must be open already, as the remote id is taken from it here. That works
    // because m_control is declared before m_remoteId, and members are initialised in that order.
    TcpConnection(std::weak_ptr<TcpPeerTransport::Endpoint> endpoint, Scheduler& scheduler,
        const PeerTransport::Limits& limits, std::shared_ptr<Link> control, QByteArray token, bool dialler,
        PeerTransport::Address address)
        : m_endpoint(std::move(endpoint))
        , m_scheduler(scheduler)
        , m_limits(limits)
        , m_control(std::move(control))
        , m_token(std::move(token))
        , m_dialler(dialler)
        , m_address(std::move(address))
        , m_remoteId(m_control->peerId())
    {
    }

    ~TcpConnection() override
    {
        // After finish() the control link may still be draining its closed frame, and an abort
        // would cut that off.
        if (!m_reason)
            m_control->abort();
    }

    void attach()
    {
        // Replaces the handlers that served the hello, so it has to run before the next frame is
        // handled. It is not part of the constructor because weak_from_this() is empty there.
        const std::weak_ptr<TcpConnection> weak = weak_from_this();
        m_control->onFrame = [weak](quint8 type, QByteArray payload) {
            if (const auto self = weak.lock())
                self->controlFrame(type, payload);
        };
        m_control->onEnd = [weak](const Error&) {
            // Losing the control socket ends the whole connection, streams included, with code 0
            // and no text.
            if (const auto self = weak.lock())
                self->finish(CloseReason {0, QString(), false});
        };
        // Only the answering side looks for idle connections, and a period of 0 turns the check
        // off.
        if (!m_dialler && m_limits.idleSeconds > 0)
            m_idleCheck = m_scheduler.every(m_limits.idleSeconds, weak, [this] { checkIdle(); });
    }

    // Where an incoming connection came from, and when, for the caps per address.
    QByteArray from;
    // Lower is older; givingWay() uses it to choose between places that are otherwise equal.
    quint64 order = 0;

    bool isIncoming() const { return !m_dialler; }
    // Carries no stream and waits for none.
    bool isIdle() { return !m_reason && liveStreams() == 0 && m_opening.empty() && m_dialled.empty(); }
    // One of its streams has been marked known.
    bool isKnown() const { return m_known; }
    // Never taken back: one known stream marks the connection for the rest of its life.
    void markKnown() { m_known = true; }

    QByteArray remoteId() const override { return m_remoteId; }
    const QByteArray& token() const { return m_token; }
    std::optional<CloseReason> closeReason() const override { return m_reason; }

    void openStream(PeerTransport::StreamHandler handler) override
    {
        if (m_reason) {
            fail(std::move(handler), error(Kind::closed, m_reason->reason, m_reason->code));
            return;
        }
        // Streams still opening count as well, so requests made at the same time cannot get past
        // the limit: with 8 allowed, 6 live and 2 opening, the next one is refused.
        if (liveStreams() + int(m_opening.size()) >= m_limits.streamsPerConnection) {
            fail(std::move(handler), error(Kind::limit, u"too many streams on this connection"_s));
            return;
        }
        // Counts from 1, because 0 in a stream's hello means that the dialler opened it on its own
        // account.
        const quint32 request = ++m_lastRequest;
        m_idleThroughout = false;
        // Entered before dialling, since dialStream() can fail at once and opened() must then find
        // the handler here.
        Opening& opening = m_opening[request];
        opening.handler = std::move(handler);
        opening.timer = m_scheduler.after(
            m_limits.connectSeconds, weak_from_this(), [weak = weak_from_this(), request] {
                if (const auto self = weak.lock())
                    self->opened(
                        request, nullptr, error(Kind::timedOut, u"the stream did not open in time"_s));
            });
        // The answering side has no address to dial, so it asks over the control link and waits
        // for a hello that names this request. The timer above covers both ways.
        if (m_dialler)
            dialStream(request, false);
        else
            m_control->send(openRequest, u32(request));
    }

    void close(quint32 code, const QString& reason) override { finish(CloseReason {code, reason, true}); }

    // An accepted stream that named this connection.
    bool adopt(const std::shared_ptr<Link>& link, quint32 request, Error& refusal)
    {
        if (m_reason) {
            refusal = error(Kind::closed, u"the connection is closed"_s);
            return false;
        }
        // A request that has timed out or was never made has no entry. One that matches was
        // counted when openStream() entered it, so the limit below applies only to streams the
        // peer opens by itself.
        if (request != 0 && !m_opening.contains(request)) {
            refusal = error(Kind::failed, u"no such stream was asked for"_s);
            return false;
        }
        if (request == 0 && liveStreams() + int(m_opening.size()) >= m_limits.streamsPerConnection) {
            refusal = error(Kind::limit, u"too many streams on this connection"_s);
            return false;
        }
        // Sent before the stream is handed on, so the dialler gets it ahead of any data the
        // application writes.
        link->send(accepted, {});
        const auto stream = makeStream(link);
        if (request != 0)
            opened(request, stream, std::nullopt);
        else
            handOn(stream);
        return true;
    }

    void finish(const CloseReason& reason)
    {
        // The first reason counts; the closes that follow from it do nothing.
        if (m_reason)
            return;
        // Taking this connection out of the endpoint's list below may release its last owner.
        const auto keep = shared_from_this();
        // Set before the streams end, because their waiting reads are answered inside end(). A
        // handler that then calls openStream() or close() finds the connection closed, and
        // m_streams stays unchanged while the loop runs over it.
        m_reason = reason;
        m_idleCheck.cancel();
        for (const auto& weak : m_streams) {
            if (const auto stream = weak.lock())
                stream->end(reason);
        }
        m_streams.clear();
        auto dialled = std::move(m_dialled);
        m_dialled.clear();
        for (auto& [key, link] : dialled)
            link->abort();
        // Each openStream() still waiting gets its answer here, with the reason for the close, and
        // its timer is cancelled so that no second answer follows.
        auto opening = std::move(m_opening);
        m_opening.clear();
        for (auto& [request, item] : opening) {
            item.timer.cancel();
            if (item.link)
                item.link->abort();
            fail(std::move(item.handler), error(Kind::closed, reason.reason, reason.code));
        }
        if (reason.local) {
            m_control->send(closed, closePayload(reason));
            m_control->shutdown();
        } else {
            m_control->abort();
        }
        // While the endpoint is being destroyed this finds nothing, and shutDown() empties the
        // list itself.
        if (const auto endpoint = m_endpoint.lock())
            std::erase(endpoint->connections, keep);
        // onClosed is looked up when the task runs, so the application is never called from inside
        // close(), and a handler set right after it still gets the reason.
        m_scheduler.post(weak_from_this(), [weak = weak_from_this(), reason] {
            const auto self = weak.lock();
            if (self && self->onClosed)
                self->onClosed(reason);
        });
    }

private:
    struct Opening {
        PeerTransport::StreamHandler handler;
        Scheduler::Handle timer;
        // Set only when this side dials; a request sent to the dialler has no link until the peer
        // connects.
        std::shared_ptr<Link> link;
    };

    void fail(PeerTransport::StreamHandler handler, Error why)
    {
        m_scheduler.post(Scheduler::Context::unowned(),
            [handler = std::move(handler), why = std::move(why)] { handler(nullptr, why); });
    }

    int liveStreams()
    {
        // Streams that are gone or whose link is no longer open are forgotten here, so nothing
        // else has to remove them while the connection lives.
        std::erase_if(m_streams, [](const std::weak_ptr<TcpStream>& weak) {
            const auto stream = weak.lock();
            return !stream || !stream->isLive();
        });
        return int(m_streams.size());
    }

    std::shared_ptr<TcpStream> makeStream(const std::shared_ptr<Link>& link)
    {
        auto stream
            = std::make_shared<TcpStream>(m_scheduler, link, weak_from_this(), m_limits.queuedBytesPerStream);
        // From here on frames go to the stream. parse() fetches the handler anew for each one, so
        // even the next frame of the same read arrives there.
        stream->attach();
        m_streams.push_back(stream);
        m_idleThroughout = false;
        return stream;
    }

    // A connection kept only to hold a place is let go: once idle for a
    // whole period, counted from the start or from the last stream.
    void checkIdle()
    {
        // With a period of 60 seconds and no stream at all, the check at 60 closes the connection.
        // If a stream runs from 10 to 70, the check at 60 sees it, the one at 120 only notes the
        // idleness, and the one at 180 closes.
        if (!isIdle())
            m_idleThroughout = false;
        else if (m_idleThroughout)
            close(0, u"the connection was idle"_s);
        else
            m_idleThroughout = true;
    }

    void handOn(const std::shared_ptr<TcpStream>& stream)
    {
        // onStream is looked up when the task runs, which leaves the application time to set it.
        // If the connection has closed meanwhile, the stream goes with the task.
        m_scheduler.post(weak_from_this(), [weak = weak_from_this(), stream] {
            const auto self = weak.lock();
            if (self && self->onStream && !self->m_reason)
                self->onStream(stream);
        });
    }

    void opened(quint32 request, std::shared_ptr<TcpStream> stream, std::optional<Error> why)
    {
        // An answer, a refusal, the end of the link and the timer all lead here. The first one
        // takes the entry out, and the others find nothing, so the handler runs once.
        const auto found = m_opening.find(request);
        if (found == m_opening.end())
            return;
        Opening item = std::move(found->second);
        m_opening.erase(found);
        item.timer.cancel();
        // With a stream the link lives on inside it; without one nobody needs it.
        if (item.link && !stream)
            item.link->abort();
        m_scheduler.post(Scheduler::Context::unowned(),
            [handler = std::move(item.handler), stream = std::move(stream), why = std::move(why)] {
                handler(stream, why);
            });
    }

    void controlFrame(quint8 type, const QByteArray& payload)
    {
        if (type == closed) {
            finish(readClose(payload));
        } else if (type == openRequest && m_dialler) {
            dialStream(readU32(payload, 0), true);
        } else {
            // Every other frame breaks the protocol, as does an openRequest sent to the answering
            // side, which cannot dial.
            m_control->abort();
            finish(CloseReason {0, QString(), false});
        }
    }

    // Lets go of a link that was dialled for the peer. The timer asks for an abort; a link that
    // has had its answer or has ended only leaves the map.
    void forget(Link* key, bool abort)
    {
        const auto found = m_dialled.find(key);
        if (found == m_dialled.end())
            return;
        const auto link = std::move(found->second);
        m_dialled.erase(found);
        if (abort)
            link->abort();
    }

    // The dialler makes every socket; a stream the answerer asked for is
    // handed on as one the peer opened.
    void dialStream(quint32 request, bool forPeer);

    std::weak_ptr<TcpPeerTransport::Endpoint> m_endpoint;
    Scheduler& m_scheduler;
    PeerTransport::Limits m_limits;
    // After the hello it carries only closed and openRequest frames.
    std::shared_ptr<Link> m_control;
    // Made by the dialler. Each further socket shows it to say which connection it belongs to.
    QByteArray m_token;
    bool m_dialler;
    PeerTransport::Address m_address;
    QByteArray m_remoteId;
    std::optional<CloseReason> m_reason;
    // Weak, because the application owns its streams and ends one by dropping it.
    std::vector<std::weak_ptr<TcpStream>> m_streams;
    std::map<quint32, Opening> m_opening;
    std::map<Link*, std::shared_ptr<Link>> m_dialled;
    quint32 m_lastRequest = 0;
    Scheduler::Handle m_idleCheck;
    // No stream since the previous check; the period before the first
    // check counts as idle unless a stream came.
    bool m_idleThroughout = true;
    bool m_known = false;
};

void TcpStream::attach()
{
    const std::weak_ptr<TcpStream> weak = weak_from_this();
    m_link->onFrame = [weak](quint8 type, QByteArray payload) {
        if (const auto self = weak.lock())
            self->frame(type, std::move(payload));
    };
    m_link->onEnd = [weak](const Error& why) {
        const auto self = weak.lock();
        if (!self)
            return;
        // The peer closes its socket once both sides are through, so an end at that point is
        // expected and no error.
        if (self->m_inbox.isEnded() && self->m_sendDone)
            return;
        self->lost(why);
    };
}

void TcpStream::markKnown()
{
    if (const auto connection = m_connection.lock())
        connection->markKnown();
}

void TcpStream::frame(quint8 type, QByteArray payload)
{
    switch (type) {
    case data:
        m_inbox.push(std::move(payload));
        // Paused before deliver(), which undoes it at once if a waiting read takes enough bytes.
        if (m_inbox.size() >= readAheadBytes)
            m_link->setPaused(true);
        deliver();
        return;
    case finished:
        m_inbox.end(std::nullopt);
        deliver();
        settle();
        return;
    case stopped:
        if (!m_sendError)
            m_sendError = error(Kind::stopped, u"the peer stopped reading"_s, readU32(payload, 0));
        // Dropped before the finished frame is queued, which would otherwise go with the rest.
        m_link->dropQueued(*m_sendError);
        if (!m_sendDone) {
            m_sendDone = true;
            m_link->send(finished, {});
        }
        settle();
        return;
    case closed:
        // A closed frame on any stream ends the whole connection. finish() sends the reason on
        // every socket, so whichever arrives first tells it.
        if (const auto connection = m_connection.lock())
            connection->finish(readClose(payload));
        return;
    default:
        lost(error(Kind::failed, u"the peer broke the stream protocol"_s));
        m_link->abort();
        return;
    }
}

void TcpConnection::dialStream(quint32 request, bool forPeer)
{
    const auto endpoint = m_endpoint.lock();
    Error failure;
    const auto link = endpoint ? endpoint->dial(m_address, m_remoteId, failure) : nullptr;
    if (!link) {
        // When the dial was for the peer there is nobody here to tell; the peer's own timer
        // answers its caller.
        if (!forPeer)
            opened(request, nullptr, failure);
        return;
    }
    if (forPeer) {
        // Nobody waits on a stream the peer asked for: it is kept until it
        // becomes a stream, fails or runs out of time.
        m_dialled[link.get()] = link;
        m_scheduler.after(
            m_limits.connectSeconds, weak_from_this(), [weak = weak_from_this(), key = link.get()] {
                if (const auto self = weak.lock())
                    self->forget(key, true);
            });
    } else {
        m_opening[request].link = link;
    }
    const std::weak_ptr<TcpConnection> weak = weak_from_this();
    const std::weak_ptr<Link> weakLink = link;
    // For our own streams the name is 0, not the request number: the answering side would look
    // that number up among its own requests and refuse it.
    link->onReady = [weakLink, token = m_token, named = forPeer ? request : 0] {
        if (const auto link = weakLink.lock())
            link->send(helloStream, token + u32(named));
    };
    // Handles the first frame only: makeStream() puts the stream's handler in its place, and the
    // other outcomes abort the link.
    link->onFrame = [weak, weakLink, request, forPeer](quint8 type, const QByteArray& payload) {
        const auto self = weak.lock();
        const auto link = weakLink.lock();
        if (!self || !link || self->m_reason) {
            if (link)
                link->abort();
            return;
        }
        if (forPeer) {
            self->forget(link.get(), false);
            // Counted only now, as streams may have opened or closed while this one was being
            // dialled.
            if (type == accepted && self->liveStreams() < self->m_limits.streamsPerConnection)
                self->handOn(self->makeStream(link));
            else
                link->abort();
        } else if (!forPeer) {
            self->opened(request, type == accepted ? self->makeStream(link) : nullptr,
                type == accepted ? std::nullopt
                                 : std::optional(type == rejected
                                         ? readReject(payload)
                                         : error(Kind::failed, u"the peer broke the protocol"_s)));
        }
    };
    // Until the answer comes, a lost link just means that the stream did not open, so the kind
    // becomes failed whatever the link reported.
    link->onEnd = [weak, request, forPeer, key = link.get()](const Error& why) {
        const auto self = weak.lock();
        if (self && forPeer)
            self->forget(key, false);
        else if (self)
            self->opened(request, nullptr, error(Kind::failed, why.message));
    };
}

// MARK: Endpoint

TcpPeerTransportEndpoint::~TcpPeerTransportEndpoint()
{
    shutDown();
}

bool TcpPeerTransport::Endpoint::setUp(QByteArrayView secretKey)
{
    static const int sigpipe = ignoreSigpipe();
    Q_UNUSED(sigpipe);
    const auto publicKey = Crypto::ed25519PublicKey(secretKey);
    if (!publicKey)
        return false;
    id = *publicKey;
    const Pkey key = faults.certificateKey ? mismatchedKey(*faults.certificateKey, secretKey)
                                           : Pkey(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                               bytes(secretKey), std::size_t(secretKey.size())));
    if (!key)
        return false;
    const Cert cert = selfSigned(key.get());
    ctx.reset(SSL_CTX_new(TLS_method()));
    if (!cert || !ctx)
        return false;
    // Both sides are held to TLS 1.3, so an older version can never be agreed on.
    SSL_CTX_set_min_proto_version(ctx.get(), TLS1_3_VERSION);
    SSL_CTX_set_max_proto_version(ctx.get(), TLS1_3_VERSION);
    // Every connection shows and checks a key afresh: no resumption.
    SSL_CTX_set_num_tickets(ctx.get(), 0);
    SSL_CTX_set_options(ctx.get(), SSL_OP_NO_TICKET);
    SSL_CTX_set_session_cache_mode(ctx.get(), SSL_SESS_CACHE_OFF);
    // An idle socket keeps no buffers.
    SSL_CTX_set_mode(ctx.get(),
        SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER | SSL_MODE_RELEASE_BUFFERS);
    // Whole socket buffers per read call, not a header and a record apiece.
    SSL_CTX_set_read_ahead(ctx.get(), 1);
    SSL_CTX_set_default_read_buffer_len(ctx.get(), 64 * 1024);
    SSL_CTX_set_cert_verify_callback(ctx.get(), verifyKey, nullptr);
    // The context owns the copy from here on, and freeAlpn() deletes it.
    SSL_CTX_set_ex_data(ctx.get(), alpnIndex(), new QByteArray(wireAlpn(faults.alpn)));
    SSL_CTX_set_alpn_select_cb(ctx.get(), selectAlpn, nullptr);
    if (faults.presentCertificate
        && SSL_CTX_use_cert_and_key(ctx.get(), cert.get(), key.get(), nullptr, 0) != 1) {
        qCWarning(lcPeer) << "TLS identity refused:" << TlsHandshakes::queuedErrors();
        return false;
    }
    // Old entries in this thread's error queue would make SSL_get_error() misjudge a later call.
    ERR_clear_error();
    return true;
}

std::shared_ptr<Link> TcpPeerTransport::Endpoint::dial(
    const Address& address, const QByteArray& expectedId, Error& failure)
{
    sockaddr_storage target;
    const socklen_t length = toSockaddr(address, target);
    if (length == 0 || address.port == 0) {
        failure = error(Kind::failed, u"not an address to connect to"_s);
        return nullptr;
    }
    const int fd = socketFor(target.ss_family);
    if (fd < 0) {
        failure = error(Kind::failed, QString::fromLocal8Bit(std::strerror(errno)));
        return nullptr;
    }
    if (!faults.dialFrom.isNull()) {
        sockaddr_storage local;
        const socklen_t localLength = toSockaddr({faults.dialFrom, 0}, local);
        // Port 0 leaves the choice of the local port to the system.
        if (localLength == 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&local), localLength) != 0) {
            // errno is read before the close, which may change it.
            failure = error(Kind::failed, QString::fromLocal8Bit(std::strerror(errno)));
            ::close(fd);
            return nullptr;
        }
    }
    // EINPROGRESS is the normal answer of a non-blocking socket: the connection is being made, and
    // the link waits for it.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&target), length) != 0 && errno != EINPROGRESS) {
        failure = error(Kind::failed, QString::fromLocal8Bit(std::strerror(errno)));
        ::close(fd);
        return nullptr;
    }
    // The link owns the descriptor from here; the failures above had to close it themselves.
    auto link = std::make_shared<Link>(scheduler, tls, ctx.get(), faults, fd, true, expectedId);
    // Nothing is reported before control returns to the event loop, so the caller can still set
    // its handlers on the link it gets.
    link->start(false);
    return link;
}

void TcpPeerTransport::Endpoint::acceptPending()
{
    // Takes everything that is queued, until accept4() has nothing left or fails.
    for (;;) {
        sockaddr_storage peer {};
        socklen_t length = sizeof peer;
        const int fd
            = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // Out of descriptors, the connection stays queued and the listener
            // stays readable: rest a moment rather than spin.
            if ((errno == EMFILE || errno == ENFILE) && listenNotifier) {
                listenNotifier->setEnabled(false);
                scheduler.after(1, weak_from_this(), [this] {
                    if (listenNotifier)
                        listenNotifier->setEnabled(true);
                });
            }
            return;
        }
        const QByteArray from = addressKey(peer);
        // A socket without a place is closed before any TLS object is made for it.
        if (!makeRoomForSocket(from)) {
            ::close(fd);
            continue;
        }
        answer(fd, from);
    }
}

int TcpPeerTransport::Endpoint::progress(const Handshake& handshake) const
{
    const int progress = handshake.link->progress();
    // Adds a fourth rank to the link's three: a peer that already has a connection with a known
    // stream stands highest.
    return progress == 2 && isKnownPeer(handshake.link->peerId()) ? 3 : progress;
}

bool TcpPeerTransport::Endpoint::isKnownPeer(const QByteArray& peerId) const
{
    return std::any_of(connections.begin(), connections.end(),
        [&](const auto& connection) { return connection->isKnown() && connection->remoteId() == peerId; });
}

// Picks the place to give up and returns its index in held, so a caller can keep a second list in
// the same order. Nothing is returned when held is empty, or when the newcomer's own share is used
// up but held has no place from its address.
std::optional<std::size_t> givingWay(
    const std::vector<HeldPlace>& held, const QByteArray& from, bool ownShareTaken)
{
    QHash<QByteArray, int> perAddress;
    for (const HeldPlace& place : held)
        ++perAddress[place.from];
    // The lowest rank gives way. If address A holds 3 places and B holds 1, the ranks begin with
    // -3 and -1, so one of A's goes: the one with the lowest standing, and among equals the
    // oldest. When the newcomer's own share is used up, only places from its address compete and
    // the first part is 0 for all.
    const auto rank = [&](const HeldPlace& place) {
        return std::tuple(ownShareTaken ? 0 : -perAddress.value(place.from), place.standing, place.order);
    };
    std::optional<std::size_t> victim;
    for (std::size_t i = 0; i < held.size(); ++i) {
        if (ownShareTaken && held[i].from != from)
            continue;
        if (!victim || rank(held[i]) < rank(held[*victim]))
            victim = i;
    }
    return victim;
}

// A newcomer gets a place unless no handshake can give way, so that peers
// which never finish theirs cannot keep anyone out: a real peer's first
// flight follows its connection at once and it proves its key within a few
// round trips, so those that say nothing are the ones that give way.
bool TcpPeerTransport::Endpoint::makeRoomForSocket(const QByteArray& from)
{
    const auto fromThere = std::count_if(
        handshakes.begin(), handshakes.end(), [&](const auto& entry) { return entry.second.from == from; });
    const bool ownShareTaken = fromThere >= limits.handshakesPerAddress;
    // The socket count includes connections, streams and links still draining, none of which can
    // give way here.
    const bool full
        = int(handshakes.size()) >= limits.handshakes || acceptedSockets->open >= maxAcceptedSockets;
    if (ownShareTaken || full) {
        std::vector<HeldPlace> held;
        std::vector<Link*> links;
        for (const auto& [key, handshake] : handshakes) {
            held.push_back({handshake.from, progress(handshake), handshake.order});
            links.push_back(key);
        }
        if (const auto victim = givingWay(held, from, ownShareTaken)) {
            if (const auto link = takeHandshake(links[*victim]))
                link->abort();
        }
    }
    // Counted afresh, since there may have been no handshake to give up: when connections and
    // streams hold all the sockets, the newcomer is turned away.
    return int(handshakes.size()) < limits.handshakes && acceptedSockets->open < maxAcceptedSockets;
}

void TcpPeerTransport::Endpoint::answer(int fd, const QByteArray& from)
{
    auto link = std::make_shared<Link>(scheduler, tls, ctx.get(), faults, fd, false, QByteArray());
    link->countIn(acceptedSockets);
    // Used only to look the handshake up, never followed, so callbacks may keep it after the link
    // has gone.
    Link* key = link.get();
    const std::weak_ptr<Endpoint> weak = weak_from_this();
    const auto drop = [weak, key] {
        const auto self = weak.lock();
        if (const auto link = self ? self->takeHandshake(key) : nullptr)
            link->abort();
    };
    link->onEnd = [drop](const Error&) { drop(); };
    link->onFrame = [weak, key, from](quint8 type, const QByteArray& payload) {
        const auto self = weak.lock();
        if (const auto link = self ? self->takeHandshake(key) : nullptr) {
            // parse() runs a copy of this handler, so it can be cleared from inside. hello() then
            // gets the link without handlers and gives it to its next owner.
            link->onFrame = {};
            link->onEnd = {};
            self->hello(link, type, payload, from);
        }
    };
    // One timer covers both the TLS handshake and the wait for the hello, so a peer that stops at
    // either point is dropped.
    const Scheduler::Handle timer = scheduler.after(limits.handshakeSeconds, weak, drop);
    handshakes.emplace(key, Handshake {link, timer, from, ++lastOrder});
    link->start(true);
}

std::shared_ptr<Link> TcpPeerTransport::Endpoint::takeHandshake(Link* key)
{
    // The first frame, the timer, the end of the link and a newcomer in need of room all compete
    // for the entry. The first gets the link and the rest get null.
    const auto found = handshakes.find(key);
    if (found == handshakes.end())
        return nullptr;
    auto link = std::move(found->second.link);
    found->second.timer.cancel();
    handshakes.erase(found);
    return link;
}

// Room for one more incoming connection: an idle one gives way, else one
// whose streams the application knows none of, picked as for handshakes;
// one that carries a known stream never does. Strangers holding streams
// that name nothing cannot keep a guest out of its own address.
bool TcpPeerTransport::Endpoint::makeRoomForConnection(const QByteArray& from)
{
    QHash<QByteArray, int> held;
    int incoming = 0;
    for (const auto& connection : connections) {
        if (connection->isIncoming()) {
            ++held[connection->from];
            ++incoming;
        }
    }
    const bool ownShareTaken = held.value(from) >= limits.incomingConnectionsPerAddress;
    // With room on both counts nobody has to go. With only the newcomer's own share used up, one
    // of its own address gives way.
    if (!ownShareTaken && incoming < limits.incomingConnections)
        return true;
    std::vector<HeldPlace> candidates;
    std::vector<std::shared_ptr<TcpConnection>> mayGo;
    for (const auto& connection : connections) {
        const bool idle = connection->isIdle();
        // An idle connection may go even if it is known; a busy one only while none of its streams
        // is known.
        if (!connection->isIncoming() || (!idle && connection->isKnown()))
            continue;
        // Standing 0 for idle and 1 for busy, so among places from equally crowded addresses an
        // idle one goes before a busy one.
        candidates.push_back({connection->from, idle ? 0 : 1, connection->order});
        mayGo.push_back(connection);
    }
    const std::optional<std::size_t> chosen = givingWay(candidates, from, ownShareTaken);
    if (!chosen)
        return false;
    const std::shared_ptr<TcpConnection> victim = mayGo[*chosen];
    // close() removes the connection from the list before it returns, so the place is free at
    // once; the copy in victim keeps the object alive meanwhile.
    victim->close(0, victim->isIdle() ? u"the connection was idle"_s : u"the connection made way"_s);
    return true;
}

void TcpPeerTransport::Endpoint::refuse(const std::shared_ptr<Link>& link, const Error& why)
{
    link->send(rejected, rejectPayload(why));
    // Drained rather than aborted, so that the peer gets the rejected frame before the socket
    // closes.
    link->shutdown();
}

int TcpPeerTransport::Endpoint::connectionsWith(const QByteArray& peerId)
{
    // Counts connections in both directions, dialled and accepted.
    return int(std::count_if(connections.begin(), connections.end(),
        [&](const std::shared_ptr<TcpConnection>& connection) { return connection->remoteId() == peerId; }));
}

// Turns the first frame of an accepted link into a connection, a stream or a refusal. The caller
// has already taken the link out of the handshakes and holds the only lasting pointer, so each
// path has to pass it on, refuse it or abort it.
void TcpPeerTransport::Endpoint::hello(
    const std::shared_ptr<Link>& link, quint8 type, const QByteArray& payload, const QByteArray& from)
{
    if (type == helloConnection && payload.size() == tokenBytes) {
        // Checked before room is made, so that a peer over its own limit does not push another
        // connection out.
        if (connectionsWith(link->peerId()) >= limits.connectionsPerPeer) {
            refuse(link, error(Kind::limit, u"too many connections from this peer"_s));
            return;
        }
        if (!makeRoomForConnection(from)) {
            refuse(link, error(Kind::limit, u"too many connections"_s));
            return;
        }
        auto connection = std::make_shared<TcpConnection>(
            weak_from_this(), scheduler, limits, link, payload, false, Address());
        connection->from = from;
        connection->order = ++lastOrder;
        connection->attach();
        connections.push_back(connection);
        // Queued before the application hears of the connection, so it goes out ahead of anything
        // the application sends.
        link->send(accepted, {});
        scheduler.post(weak_from_this(), [weak = weak_from_this(), connection] {
            const auto self = weak.lock();
            // The connection may close between the post and this task, and then it is not
            // announced.
            if (self && self->deliverConnection && !connection->closeReason())
                self->deliverConnection(connection);
        });
        return;
    }
    if (type == helloStream && payload.size() == tokenBytes + 4) {
        const QByteArray token = payload.first(tokenBytes);
        for (const auto& connection : connections) {
            // The token alone does not suffice: the socket must also have shown the key of the
            // connection's peer, so another peer cannot use a token it has come across.
            if (connection->token() != token || connection->remoteId() != link->peerId())
                continue;
            Error refusal;
            if (!connection->adopt(link, readU32(payload, tokenBytes), refusal))
                refuse(link, refusal);
            return;
        }
        refuse(link, error(Kind::closed, u"no such connection"_s));
        return;
    }
    // Any other first frame, or a hello of the wrong size, gets no answer.
    link->abort();
}

void TcpPeerTransport::Endpoint::settle(const std::shared_ptr<DialAttempt>& attempt,
    std::shared_ptr<Connection> connection, std::optional<Error> why)
{
    // The peer's answer, a lost link, the timer and shutDown() can all arrive here; the first one
    // empties the handler and the others stop.
    if (!attempt->handler)
        return;
    attempt->timer.cancel();
    // On success the connection already holds the link as its control link.
    if (!connection)
        attempt->link->abort();
    scheduler.post(Scheduler::Context::unowned(),
        [handler = std::move(attempt->handler), connection = std::move(connection), why = std::move(why)] {
            handler(connection, why);
        });
    // A moved-from function may still test as set, so it is emptied by hand for the check at the
    // top.
    attempt->handler = {};
    attempt->link.reset();
    std::erase(attempts, attempt);
}

void TcpPeerTransport::Endpoint::shutDown()
{
    // A copy, because settle() erases from attempts while the loop runs. The connections below are
    // copied for the same reason.
    const auto dialling = attempts;
    for (const auto& attempt : dialling)
        settle(attempt, nullptr, error(Kind::closed, u"the endpoint is closed"_s));
    isClosed = true;
    // The notifier goes before the descriptor it watches. Everything here is left empty, so the
    // destructor can run it again without effect.
    listenNotifier.reset();
    if (listenFd >= 0) {
        ::close(listenFd);
        listenFd = -1;
    }
    listening = {};
    auto pending = std::move(handshakes);
    handshakes.clear();
    for (auto& [key, entry] : pending) {
        entry.timer.cancel();
        entry.link->abort();
    }
    const auto open = connections;
    for (const auto& connection : open)
        connection->close(0, QString());
    connections.clear();
}

// MARK: TcpPeerTransport

std::unique_ptr<TcpPeerTransport> TcpPeerTransport::create(
    Scheduler& scheduler, QByteArrayView secretKey, const Limits& limits)
{
    return create(scheduler, secretKey, limits, TlsFaults {});
}

std::unique_ptr<TcpPeerTransport> TcpPeerTransport::create(
    Scheduler& scheduler, QByteArrayView secretKey, const Limits& limits, const TlsFaults& faults)
{
    auto endpoint = std::make_shared<Endpoint>(scheduler, limits, faults);
    // Null is returned when the secret key gives no public key or the TLS context cannot be made.
    if (!endpoint->setUp(secretKey))
        return nullptr;
    return std::unique_ptr<TcpPeerTransport>(new TcpPeerTransport(std::move(endpoint)));
}

TcpPeerTransport::TcpPeerTransport(std::shared_ptr<Endpoint> endpoint)
    : PeerTransportOn(std::move(endpoint))
{
}

TcpPeerTransport::~TcpPeerTransport() = default;

std::optional<PeerTransport::Error> TcpPeerTransport::listen(const QHostAddress& host, quint16 port)
{
    Endpoint& e = *m_endpoint;
    if (e.listenFd >= 0)
        return error(Kind::failed, u"already listening"_s);
    if (e.isClosed)
        return error(Kind::closed, u"the endpoint is closed"_s);
    // Any address means both families: one IPv6 socket that takes IPv4 too,
    // or IPv4 alone where the machine has no IPv6.
    const bool anyFamily = host.protocol() == QAbstractSocket::AnyIPProtocol;
    sockaddr_storage local;
    socklen_t length = toSockaddr({anyFamily ? QHostAddress(QHostAddress::AnyIPv6) : host, port}, local);
    if (length == 0)
        return error(Kind::failed, u"not an address to listen on"_s);
    int fd = socketFor(local.ss_family);
    if (fd < 0 && anyFamily) {
        length = toSockaddr({QHostAddress(QHostAddress::AnyIPv4), port}, local);
        fd = socketFor(local.ss_family);
    }
    const int one = 1;
    const int zero = 0;
    // Whether an IPv6 socket also takes IPv4 depends on a system setting, so it is said outright;
    // it has to be done before the bind.
    if (fd >= 0 && anyFamily && local.ss_family == AF_INET6)
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero);
    // SO_REUSEADDR lets a restarted program take its port again while old connections on it are
    // still timing out.
    if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0
        || ::bind(fd, reinterpret_cast<sockaddr*>(&local), length) != 0 || ::listen(fd, 128) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        // Read before the close below, which may change errno.
        const QString message = QString::fromLocal8Bit(std::strerror(errno));
        if (fd >= 0)
            ::close(fd);
        return error(Kind::failed, message);
    }
    e.listenFd = fd;
    e.maxAcceptedSockets = socketBudget(e.limits.sockets);
    // After the sockets' last frames have drained and their links are gone.
    e.acceptedSockets->onEbb = [weak = std::weak_ptr<Endpoint>(m_endpoint)] {
        if (const auto self = weak.lock())
            self->scheduler.after(drainSeconds + 1, weak, giveMemoryBack);
    };
    // With port 0 the system has picked a port, so the real one is read back from the bound
    // address.
    const quint16 bound = local.ss_family == AF_INET
        ? ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port)
        : ntohs(reinterpret_cast<sockaddr_in6*>(&local)->sin6_port);
    e.listening = {host, bound};
    e.listenNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(
        e.listenNotifier.get(), &QSocketNotifier::activated, [weak = std::weak_ptr<Endpoint>(m_endpoint)] {
            if (const auto self = weak.lock())
                self->acceptPending();
        });
    return std::nullopt;
}

void TcpPeerTransport::connect(const QByteArray& peerId, const Address& address, ConnectionHandler handler)
{
    Endpoint& e = *m_endpoint;
    // Posts the refusal, so the handler never runs before connect() has returned. It moves the
    // handler away, so each use has to leave the function.
    const auto fail = [&](Error why) {
        e.scheduler.post(Scheduler::Context::unowned(),
            [handler = std::move(handler), why = std::move(why)] { handler(nullptr, why); });
    };
    if (e.isClosed)
        return fail(error(Kind::closed, u"the endpoint is closed"_s));
    if (peerId.size() != idBytes)
        return fail(error(Kind::failed, u"not an endpoint id"_s));
    if (e.connectionsWith(peerId) >= e.limits.connectionsPerPeer)
        return fail(error(Kind::limit, u"too many connections to this peer"_s));
    Error failure;
    const auto link = e.dial(address, peerId, failure);
    if (!link)
        return fail(failure);

    // The attempt owns the link, so the link's callbacks may refer to the attempt only weakly;
    // otherwise the two would keep each other alive.
    const auto attempt = std::make_shared<DialAttempt>(DialAttempt {std::move(handler), link, {}});
    const std::weak_ptr<Endpoint> weakEndpoint = m_endpoint;
    const std::weak_ptr<DialAttempt> weakAttempt = attempt;
    const auto settle
        = [weakEndpoint, weakAttempt](std::shared_ptr<Connection> connection, std::optional<Error> why) {
              const auto endpoint = weakEndpoint.lock();
              const auto attempt = weakAttempt.lock();
              if (endpoint && attempt)
                  endpoint->settle(attempt, std::move(connection), std::move(why));
          };
    // Random and new for each connection. Its streams show the same token later, so the connection
    // keeps a copy.
    const QByteArray token = e.random(tokenBytes);
    link->onReady = [weakAttempt, token] {
        if (const auto attempt = weakAttempt.lock(); attempt && attempt->link)
            attempt->link->send(helloConnection, token);
    };
    // Until the peer has answered, any end is a failed dial.
    link->onEnd = [settle](const Error& why) { settle(nullptr, error(Kind::failed, why.message)); };
    link->onFrame
        = [weakEndpoint, weakAttempt, settle, token, address](quint8 type, const QByteArray& payload) {
              const auto endpoint = weakEndpoint.lock();
              const auto attempt = weakAttempt.lock();
              if (!endpoint || !attempt || !attempt->link)
                  return;
              if (type != accepted) {
                  settle(nullptr,
                      type == rejected ? readReject(payload)
                                       : error(Kind::failed, u"the peer broke the protocol"_s));
                  return;
              }
              // The connection must hold the link before settle() drops the attempt's pointer to
              // it, and attach() puts the connection's own handlers on it. parse() calls a copy of
              // the present one, so it may be replaced while it runs.
              auto connection = std::make_shared<TcpConnection>(
                  endpoint, endpoint->scheduler, endpoint->limits, attempt->link, token, true, address);
              connection->attach();
              endpoint->connections.push_back(connection);
              settle(connection, std::nullopt);
          };
    // One timer covers the TCP connection, the TLS handshake and the peer's answer.
    attempt->timer = e.scheduler.after(e.limits.connectSeconds, attempt,
        [settle] { settle(nullptr, error(Kind::timedOut, u"the peer did not answer in time"_s)); });
    // From here the list keeps the attempt alive; before, only the local pointer did, and no event
    // can come in until this function returns.
    e.attempts.push_back(attempt);
}

// Compiles the template's members here, where the endpoint type is complete.
template class PeerTransportOn<TcpPeerTransportEndpoint>;

} // namespace velto
