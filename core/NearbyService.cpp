/*
 * Runs the TCP side of nearby sharing: it listens, announces and browses through DNS-SD, and turns
 * each connection, made or accepted, into a Conversation held in a map by a rising id. Bytes read
 * from the socket pass through the conversation's NearbyChannel, which returns messages; those
 * reach ask's completion for an outgoing question or answer() for an incoming one. A conversation
 * ended by its socket, a timer or a bad frame reports through onClosed, while finish() unregisters
 * and closes one silently. Callbacks can drop the last owner of the object that is calling them,
 * so the code leans on shared, weak and lifetime tokens.
 */
#include "core/NearbyService.h"

#include "core/Invite.h"
#include "core/LiveMessages.h"
#include "platform/Graphemes.h"
#include "platform/Logging.h"
#include "platform/Threading.h"

#include <QHash>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace velto {

const QString NearbyService::serviceType = u"_velto-device._tcp"_s;

// Outside the anonymous namespace: NearbyService::Conversation holds one.
struct DeleteLater {
    // A socket may be dropped from inside one of its own signals.
    void operator()(QTcpSocket* socket) const { socket->deleteLater(); }
};
using SocketPtr = std::unique_ptr<QTcpSocket, DeleteLater>;

namespace {

// Both the cap on what Qt buffers per socket and the size of one read.
constexpr qint64 readChunk = 65536;

// A TXT entry holds 255 bytes, "n=" included. A longer entry would keep the
// device from being announced at all, so the name is cut between characters.
QByteArray announcedName(const QString& name)
{
    constexpr qsizetype room = 255 - 2;
    QByteArray whole = name.toUtf8();
    if (whole.size() <= room)
        return whole;
    QByteArray cut;
    // No end condition is needed: only a name over 253 bytes gets here, so some prefix must pass
    // the limit. With 100 characters of three bytes each, 84 make 252 bytes and the 85th would
    // make 255, so 84 are kept. If the first character alone is too long, the result is empty.
    for (qsizetype n = 1;; ++n) {
        QByteArray longer = QStringView(name).first(Graphemes::offsetAfter(name, n)).toUtf8();
        if (longer.size() > room)
            return cut;
        cut = std::move(longer);
    }
}

// A dual-stack listener sees IPv4 peers as IPv4-mapped IPv6 addresses.
QHostAddress sameAddress(const QHostAddress& address)
{
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    return mapped ? QHostAddress(v4) : address;
}

QList<QNetworkAddressEntry> localAddresses()
{
    QList<QNetworkAddressEntry> entries;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces())
        entries += interface.addressEntries();
    return entries;
}

QList<NearbyDevice> devicesFrom(const QList<DnsSd::Result>& results)
{
    QList<NearbyDevice> devices;
    for (const DnsSd::Result& result : results) {
        // The instance name stands in as the display name until a non-empty "n" entry replaces it,
        // so a device without a TXT record still has something to show.
        NearbyDevice device {result.name, result.name, false, result.endpoint};
        if (result.txt) {
            const QString name = QString::fromUtf8(result.txt->value(u"n"_s));
            if (!name.isEmpty())
                device.name = name;
            device.sharing = result.txt->value(u"s"_s) == "1";
        }
        devices.append(std::move(device));
    }
    // A fixed order lets update() compare lists with ==, so the same devices reported in another
    // order do not count as a change.
    std::stable_sort(devices.begin(), devices.end(), [](const NearbyDevice& a, const NearbyDevice& b) {
        return std::tie(a.name, a.id) < std::tie(b.name, b.id);
    });
    return devices;
}

} // namespace

QString NearbyDevice::initials() const
{
    // Borrows Peer's rule, so that a device and a Peer of the same name show the same initials.
    Peer peer;
    peer.name = name;
    return peer.initials();
}

// One question and one answer over one TCP connection. Closed once, for good.
class NearbyService::Conversation : public std::enable_shared_from_this<Conversation> {
public:
    using Role = NearbyChannel::Role;

    Conversation(quint64 id, SocketPtr socket, Role role, Scheduler& scheduler)
        : id(id)
        , m_socket(std::move(socket))
        , m_channel(role, [this](QByteArray bytes) { write(bytes); })
        , m_scheduler(scheduler)
    {
        // A peer that floods is cut off by the channel; Qt need not hold more.
        m_socket->setReadBufferSize(readChunk);
    }

    // A peer that connects must say something soon: the key exchange and a
    // first message each take a round trip, not minutes.
    void expectMessageWithin(double seconds)
    {
        // Needs a conversation already owned by a shared_ptr, since weak_from_this() is empty
        // before that; it therefore cannot move into the constructor. The first readable message
        // cancels the timer.
        m_firstMessage = m_scheduler.after(seconds, weak_from_this(), [this] { closeFromNetwork(); });
    }

    ~Conversation()
    {
        // abort() inside close() can emit signals, so the handlers are cut off first.
        m_socket->disconnect();
        close();
    }

    const quint64 id;
    Role role() const { return m_channel.role(); }
    const QHostAddress& peer() const { return m_peer; }
    // Set once a question has been handed on: a conversation carries one.
    bool asked = false;

    std::function<void(const NearbyMessage&)> onMessage;
    // Called by closeFromNetwork(), not by close(). The owner is expected to unregister the
    // conversation here.
    std::function<void()> onClosed;

    void start(std::optional<NearbyMessage> first, double timeout, const DnsSd::Endpoint* endpoint)
    {
        // There is no connection yet, so the question waits in the channel's queue until the
        // hellos have been exchanged.
        if (first)
            m_channel.send(*first);
        const std::weak_ptr<Conversation> weak = weak_from_this();
        QTcpSocket* socket = m_socket.get();
        QObject::connect(socket, &QTcpSocket::connected, socket, [weak] {
            if (const auto self = weak.lock(); self && !self->m_closed)
                self->m_channel.open();
        });
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [weak] {
            if (const auto self = weak.lock())
                self->receive();
        });
        // Whatever ends the connection, what was already read still counts.
        const auto ended = [weak] {
            if (const auto self = weak.lock()) {
                self->receive();
                self->closeFromNetwork();
            }
        };
        // Both signals are needed: a connection that never came up gives only errorOccurred. When
        // a peer hangs up, both fire, and the second finds m_closed set and does nothing.
        QObject::connect(socket, &QTcpSocket::errorOccurred, socket, ended);
        QObject::connect(socket, &QTcpSocket::disconnected, socket, ended);
        m_timeout = m_scheduler.after(timeout, weak, [this] { closeFromNetwork(); });
        // A guest still has to connect. An accepted socket is connected already and may hold bytes
        // that arrived before readyRead was hooked up, so it is read once by hand.
        if (endpoint)
            socket->connectToHost(endpoint->address, endpoint->port);
        else
            receive();
    }

    // Sends the one answer, then drops the connection once it has had time to leave.
    void reply(const NearbyMessage& message)
    {
        // The application may answer twice or after the end; only the first answer on an open
        // conversation goes out.
        if (m_closed || m_replied)
            return;
        m_replied = true;
        m_channel.send(message);
        m_replyClose = m_scheduler.after(replyGrace, weak_from_this(), [this] { closeFromNetwork(); });
    }

    void closeFromNetwork()
    {
        if (m_closed)
            return;
        if (onClosed) {
            // onClosed usually leads to finish(), which drops the map's reference; without this
            // one the object could be destroyed while still running here.
            const auto keep = shared_from_this();
            onClosed();
            // finish() has normally closed it by now. The call below covers an owner that did not.
            if (m_closed)
                return;
        }
        close();
    }

    // Without telling anyone.
    void close()
    {
        if (m_closed)
            return;
        // Must come before abort(), which can emit disconnected at once: the handler then finds
        // the conversation closed, and neither reads on nor calls onClosed.
        m_closed = true;
        m_timeout.cancel();
        m_firstMessage.cancel();
        m_replyClose.cancel();
        m_socket->abort();
    }

private:
    void write(const QByteArray& bytes)
    {
        if (m_closed || m_socket->state() != QAbstractSocket::ConnectedState)
            return;
        m_socket->write(bytes);
        // Hands the bytes to the system now, so a close soon after loses nothing.
        m_socket->flush();
    }

    void receive()
    {
        // A message handler may finish this conversation, and the loops below still use its
        // members afterwards.
        const auto keep = shared_from_this();
        while (!m_closed && m_socket->bytesAvailable() > 0) {
            const QByteArray data = m_socket->read(readChunk);
            if (data.isEmpty())
                return;
            QList<NearbyMessage> messages;
            try {
                // If this throws, nothing from this chunk is delivered, not even messages whose
                // frames came before the bad one.
                messages = m_channel.receive(data);
            } catch (const StreamError& error) {
                qCDebug(lcNearby) << "Conversation dropped:" << error.what();
                closeFromNetwork();
                return;
            }
            for (const NearbyMessage& message : messages) {
                // The handler of an earlier message may have closed the conversation; the rest of
                // the batch is then dropped.
                if (m_closed)
                    return;
                m_firstMessage.cancel();
                if (onMessage)
                    onMessage(message);
            }
        }
    }

    SocketPtr m_socket;
    NearbyChannel m_channel;
    Scheduler& m_scheduler;
    // Initialised from m_socket, so it must stay declared after it. Read once because a socket
    // loses its peer address when it disconnects. It is null for an outgoing conversation, which
    // has not connected yet; only incoming ones are counted by address.
    QHostAddress m_peer = sameAddress(m_socket->peerAddress());
    Scheduler::Handle m_timeout;
    Scheduler::Handle m_firstMessage;
    Scheduler::Handle m_replyClose;
    bool m_closed = false;
    bool m_replied = false;
};

NearbyService::NearbyService(QString deviceID, QString name, bool advertise, DnsSd& dnsSd,
    Scheduler& scheduler, QHostAddress listenAddress)
    : m_deviceID(std::move(deviceID))
    , m_name(std::move(name))
    , m_advertise(advertise)
    , m_dnsSd(dnsSd)
    , m_scheduler(scheduler)
    , m_listenAddress(std::move(listenAddress))
{
    assertMainThread();
}

// Destroying a conversation does not run onClosed, so a question still open ends without its
// completion being called.
NearbyService::~NearbyService()
{
    // Conversations go first; their sockets may still call back.
    m_conversations.clear();
}

QString NearbyService::newDeviceID(const Crypto::RandomSource& random)
{
    // Five bytes are 40 bits, which makes exactly eight characters of five bits.
    return Invite::base32(random(5));
}

bool NearbyService::isOnLocalNetwork(const QHostAddress& peer, const QList<QNetworkAddressEntry>& local)
{
    const QHostAddress address = sameAddress(peer);
    if (address.isLoopback() || address.isLinkLocal())
        return true;
    return std::any_of(local.begin(), local.end(), [&](const QNetworkAddressEntry& entry) {
        return entry.prefixLength() >= 0 && address.isInSubnet(entry.ip(), entry.prefixLength());
    });
}

std::optional<quint16> NearbyService::port() const
{
    if (!m_listener || !m_listener->isListening() || m_listener->serverPort() == 0)
        return std::nullopt;
    return m_listener->serverPort();
}

void NearbyService::start()
{
    if (m_listener)
        return;
    auto listener = std::make_unique<QTcpServer>();
    // Port 0 lets the system choose a free port, which peers learn from the announcement.
    // m_listener is set only on success, so a failed start can be tried again, and it is set
    // before publish(), which reads the port from it.
    if (listener->listen(m_listenAddress, 0)) {
        QObject::connect(
            listener.get(), &QTcpServer::newConnection, listener.get(), [this] { acceptPending(); });
        m_listener = std::move(listener);
        publish();
    } else {
        qCWarning(lcNearby) << "Cannot listen for nearby devices:" << listener->errorString();
    }
    // Browsing does not depend on listening: a device that cannot be reached can still find others
    // and ask them.
    if (m_advertise)
        m_browser
            = m_dnsSd.browse(serviceType, [this](const QList<DnsSd::Result>& results) { update(results); });
}

void NearbyService::stop()
{
    // The announcement has to go with the listener: it carries the old port, and publish() would
    // only change the TXT of one that is still there. onDevices is not called for the cleared
    // list.
    m_announcement.reset();
    m_listener.reset();
    m_browser.reset();
    m_devices.clear();
}

void NearbyService::update(std::optional<QString> name, std::optional<bool> sharing)
{
    if (name)
        m_name = std::move(*name);
    if (sharing)
        m_sharing = *sharing;
    // Does nothing while stopped or not advertising; the stored values go out with the next
    // start().
    publish();
}

void NearbyService::publish()
{
    const std::optional<quint16> listening = port();
    if (!m_advertise || !listening)
        return;
    const DnsSd::Txt txt {
        {u"n"_s, announcedName(m_name)},
        {u"s"_s, m_sharing ? "1" : "0"},
        {u"v"_s, "3"},
    };
    if (m_announcement)
        m_announcement->setTxt(txt);
    else
        m_announcement = m_dnsSd.announce(m_deviceID, serviceType, *listening, txt);
}

void NearbyService::update(const QList<DnsSd::Result>& results)
{
    QList<NearbyDevice> devices = devicesFrom(results);
    // Browsing can find this device's own announcement, whose instance name is m_deviceID.
    devices.removeIf([this](const NearbyDevice& device) { return device.id == m_deviceID; });
    if (devices == m_devices)
        return;
    m_devices = std::move(devices);
    if (onDevices)
        onDevices(m_devices);
}

void NearbyService::ask(const NearbyMessage& message, const DnsSd::Endpoint& endpoint, Completion completion)
{
    const quint64 id = ++m_lastConversation;
    auto conversation = std::make_shared<Conversation>(
        id, SocketPtr(new QTcpSocket), NearbyChannel::Role::guest, m_scheduler);
    // Registered, and given its callbacks, before start(), because done ignores an id that is not
    // in the map.
    m_conversations.emplace(id, conversation);
    // Whichever comes first, the answer or the end, completes; finish then
    // unregisters, so the other finds nothing to do.
    auto done = [this, alive = m_lifetime.token(), id, completion = std::move(completion)](
                    const NearbyMessage* answer) {
        if (alive.expired() || !m_conversations.contains(id))
            return;
        if (completion)
            completion(answer ? std::optional(*answer) : std::nullopt);
        // The completion may have destroyed the service, so the token is checked again before this
        // is touched.
        if (!alive.expired())
            finish(id);
    };
    conversation->onMessage = [done](const NearbyMessage& answer) { done(&answer); };
    conversation->onClosed = [done] { done(nullptr); };
    conversation->start(message, askTimeout, &endpoint);
}

void NearbyService::acceptPending()
{
    while (m_listener && m_listener->hasPendingConnections()) {
        SocketPtr socket(m_listener->nextPendingConnection());
        // The server is the parent of the sockets it hands out and would delete them with itself.
        // Detached, the socket belongs to SocketPtr alone, and the conversation can outlive
        // stop().
        socket->setParent(nullptr);
        const QHostAddress from = sameAddress(socket->peerAddress());
        // The network check comes first, so a peer that is refused anyway never costs a waiting
        // conversation its place.
        if (!isOnLocalNetwork(from, localAddresses()) || !makeRoomForIncoming(from)) {
            socket->abort();
            continue;
        }
        const quint64 id = ++m_lastConversation;
        auto conversation
            = std::make_shared<Conversation>(id, std::move(socket), NearbyChannel::Role::host, m_scheduler);
        m_conversations.emplace(id, conversation);
        // The callback is stored in the conversation itself; a shared_ptr here would form a cycle
        // and keep it alive for good.
        conversation->onMessage = [this, weak = std::weak_ptr(conversation)](const NearbyMessage& message) {
            if (const auto conversation = weak.lock())
                answer(conversation, message);
        };
        conversation->onClosed = [this, id] { finish(id); };
        conversation->start(std::nullopt, answerTimeout, nullptr);
        conversation->expectMessageWithin(questionTimeout);
    }
}

// A real asker puts its question within two round trips, so sockets that
// only hold a place are the ones that give way, and spreading them over a
// few addresses does not keep anyone out.
bool NearbyService::makeRoomForIncoming(const QHostAddress& from)
{
    QHash<QHostAddress, int> held;
    int incoming = 0;
    for (const auto& [id, conversation] : m_conversations) {
        if (conversation->role() == NearbyChannel::Role::host) {
            ++held[conversation->peer()];
            ++incoming;
        }
    }
    // A newcomer whose address already has two may displace only one of those two, even when there
    // is room in all.
    const bool ownShareTaken = held.value(from) >= maxIncomingPerAddress;
    if (!ownShareTaken && incoming < maxIncoming)
        return true;
    // In order of age, so the first of the most held is the oldest.
    std::optional<quint64> victim;
    int most = 0;
    for (const auto& [id, conversation] : m_conversations) {
        if (conversation->role() != NearbyChannel::Role::host || conversation->asked
            || (ownShareTaken && conversation->peer() != from))
            continue;
        // Ids rise, so the map runs from oldest to newest, and the strict comparison keeps the
        // older on a tie. Say eight are held: 1 from A, 2 and 3 from B, 4 and 5 from C, 6 and 7
        // from D, 8 from E. For a newcomer from F, 1 is picked with a share of 1, then 2 replaces
        // it with a share of 2, and no later one exceeds that. Had 2 already asked, 3 would go.
        if (const int share = held.value(conversation->peer()); share > most) {
            victim = id;
            most = share;
        }
    }
    if (!victim)
        return false;
    finish(*victim);
    return true;
}

void NearbyService::answer(const std::shared_ptr<Conversation>& conversation, const NearbyMessage& message)
{
    const std::weak_ptr<Conversation> weak = conversation;
    if (const auto* offer = message.as<NearbyMessage::Offer>()) {
        // Marks the question as asked and tells whether one came before. A second question is
        // ignored without ending the conversation, and from here on makeRoomForIncoming() leaves
        // it alone.
        if (std::exchange(conversation->asked, true))
            return;
        if (!onOffer) {
            conversation->reply(NearbyMessage::Decline {});
            return;
        }
        // The application may keep the answer callback for as long as it likes; the weak pointer
        // keeps it from holding the connection open.
        onOffer(offer->fromName, offer->title, offer->code, [weak](bool accept) {
            if (const auto conversation = weak.lock())
                conversation->reply(accept ? NearbyMessage(NearbyMessage::Accept {})
                                           : NearbyMessage(NearbyMessage::Decline {}));
        });
    } else if (const auto* knock = message.as<NearbyMessage::Knock>()) {
        if (std::exchange(conversation->asked, true))
            return;
        if (!onKnock) {
            conversation->reply(NearbyMessage::Decline {});
            return;
        }
        onKnock(knock->fromName, [weak](std::optional<QString> code, std::optional<QString> title) {
            const auto conversation = weak.lock();
            if (!conversation)
                return;
            // The code alone decides: a title without one still declines.
            if (code)
                conversation->reply(NearbyMessage::Accept {std::move(code), std::move(title)});
            else
                conversation->reply(NearbyMessage::Decline {});
        });
    } else {
        // An accept or decline is no question, so the conversation is dropped without a reply.
        finish(conversation->id);
    }
}

void NearbyService::finish(quint64 id)
{
    const auto it = m_conversations.find(id);
    if (it == m_conversations.end())
        return;
    // Holds the conversation past the erase so that close() can run on it. An unknown id is
    // ignored above, so finishing twice is harmless.
    const std::shared_ptr<Conversation> conversation = it->second;
    m_conversations.erase(it);
    conversation->close();
}

} // namespace velto
