#pragma once

#include "core/NearbyChannel.h"
#include "platform/Crypto.h"
#include "platform/DnsSd.h"
#include "platform/Scheduler.h"

#include <QHostAddress>
#include <QList>
#include <QNetworkAddressEntry>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QTcpServer;

namespace velto {

// Another device seen on the local network.
struct NearbyDevice {
    // Its device id, which is also its announced instance name.
    QString id;
    QString name;
    bool sharing = false;
    DnsSd::Endpoint endpoint;

    QString initials() const;

    bool operator==(const NearbyDevice&) const = default;
};

// This device's presence on the local network: it announces itself, lists
// the devices it finds, answers their questions and asks its own. Each
// conversation is one TCP connection carrying one question and one answer.
// Main thread only. Nothing said by a peer is trusted: names and titles are
// plain text, and a peer that talks too much, too long or too often is cut off.
class NearbyService {
public:
    static const QString serviceType;
    // How long the application's prompt for an incoming question stays up.
    static constexpr double timeout = 60;
    static constexpr double askTimeout = 65;
    static constexpr double answerTimeout = 70;
    // Lets an answer leave before the connection is dropped.
    static constexpr double replyGrace = 0.5;
    // Incoming conversations in all and from one address. A newcomer beyond
    // these takes the place of the oldest that has not asked its question:
    // from its own address when that has its share, else from the address
    // holding the most. It is refused only when every one has asked.
    static constexpr int maxIncoming = 8;
    static constexpr int maxIncomingPerAddress = 2;
    // An incoming conversation that has not asked its question by then is closed.
    static constexpr double questionTimeout = 5;

    using OfferAnswer = std::function<void(bool accept)>;
    using KnockAnswer = std::function<void(std::optional<QString> code, std::optional<QString> title)>;
    using Completion = std::function<void(std::optional<NearbyMessage> answer)>;

    // Stopped. A service that does not advertise only answers connections.
    // Listening on loopback keeps a test's service off the real network.
    NearbyService(QString deviceID, QString name, bool advertise, DnsSd& dnsSd, Scheduler& scheduler,
        QHostAddress listenAddress = QHostAddress(QHostAddress::Any));
    ~NearbyService();
    NearbyService(const NearbyService&) = delete;
    NearbyService& operator=(const NearbyService&) = delete;

    // 8 upper-case invite-alphabet characters from 5 random bytes.
    static QString newDeviceID(const Crypto::RandomSource& random = Crypto::systemRandom());
    // Whether a connecting peer is on a network this device is on: loopback,
    // link-local, or inside the subnet of one of the local addresses.
    // Connections from anywhere else are refused.
    static bool isOnLocalNetwork(const QHostAddress& peer, const QList<QNetworkAddressEntry>& local);

    const QString& deviceID() const { return m_deviceID; }
    const QString& name() const { return m_name; }
    bool sharing() const { return m_sharing; }
    bool advertises() const { return m_advertise; }
    // Sorted by name, then id; never this device.
    const QList<NearbyDevice>& devices() const { return m_devices; }
    // None without a listening socket.
    std::optional<quint16> port() const;
    // Conversations still open or waiting to be finished, both ways.
    int conversationCount() const { return int(m_conversations.size()); }

    std::function<void(const QList<NearbyDevice>& devices)> onDevices;
    // Unset, every offer is declined; an answer after the conversation has
    // ended, or a second answer, does nothing.
    std::function<void(
        const QString& fromName, const QString& title, const QString& code, OfferAnswer answer)>
        onOffer;
    // Unset, every knock is declined. Answering with a code accepts.
    std::function<void(const QString& fromName, KnockAnswer answer)> onKnock;

    // Listens, announces and browses; does nothing while already listening.
    void start();
    // Stops listening, announcing and browsing and forgets the devices;
    // conversations under way run out.
    void stop();
    void update(std::optional<QString> name, std::optional<bool> sharing);
    // Sends the question and calls completion once: with the first message
    // that comes back, or none when the connection fails or ends, the peer
    // sends something unreadable, or askTimeout passes.
    void ask(const NearbyMessage& message, const DnsSd::Endpoint& endpoint, Completion completion);

private:
    class Conversation;

    void publish();
    void update(const QList<DnsSd::Result>& results);
    void acceptPending();
    bool makeRoomForIncoming(const QHostAddress& from);
    void answer(const std::shared_ptr<Conversation>& conversation, const NearbyMessage& message);
    void finish(quint64 id);

    QString m_deviceID;
    QString m_name;
    bool m_sharing = false;
    bool m_advertise;
    DnsSd& m_dnsSd;
    Scheduler& m_scheduler;
    QHostAddress m_listenAddress;
    QList<NearbyDevice> m_devices;
    std::unique_ptr<QTcpServer> m_listener;
    std::unique_ptr<DnsSd::Announcement> m_announcement;
    std::unique_ptr<DnsSd::Browser> m_browser;
    std::map<quint64, std::shared_ptr<Conversation>> m_conversations;
    quint64 m_lastConversation = 0;
    Lifetime m_lifetime;
};

} // namespace velto
