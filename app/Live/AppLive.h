#pragma once

#include "app/LiveSharing.h"
#include "app/Live/PeerNetwork.h"
#include "core/Invite.h"
#include "core/LiveMessages.h"
#include "platform/Lifetime.h"
#include "platform/Scheduler.h"
#include "platform/StayAwake.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QNetworkInformation;

namespace velto {

class AppCore;
class LiveClient;
class LiveSession;
class SecretStore;

// What the live side is built from; tests pass in-memory ones.
struct LiveServices {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Reads and writes the hosted secrets, the joined links and the endpoint key.
    std::shared_ptr<SecretStore> secrets;
    // Makes the peer network over the hub; none runs offline.
    std::function<std::unique_ptr<PeerNetwork>(LiveHub& hub, bool useRelays)> network;
    std::unique_ptr<SleepInhibitor> inhibitor;
    // How long quitting waits for the secrets still being written.
    double quitWait = 0.6;
    // Watch the system's network reachability.
    bool watchNetwork = true;
    // What the network needs kept alive, such as its finder.
    std::shared_ptr<void> keep;

    // TCP endpoints found through the application object's DNS-SD and
    // VELTO_PEERS, the secrets of this user, the desktop's sleep inhibitor.
    static LiveServices system(AppCore& core);
};

// Hosted notes of the application object: starting and ending the peer
// network, hosting again what was hosted at the last quit, saving the live
// text of hosted notes, and keeping the machine awake while sharing.
// Main thread only.
class AppLive final : public QObject, public LiveSharing {
    Q_OBJECT

public:
    // A hosted note's text is written this long after the last remote change.
    static constexpr double saveDelay = 0.8;

    AppLive(AppCore& core, LiveServices services);
    ~AppLive() override;

    // Offline when VELTO_SHOTS or VELTO_NO_NETWORK is set, or VELTO_SCENARIO
    // without VELTO_LIVE_ROLE: only presence counts.
    static bool usesNetwork(const QProcessEnvironment& environment);

    void startNearby() override { }
    void startLive() override;
    void saveBeforeQuit() override;
    void stopForQuit() override;
    void updateStayAwake(bool wanted) override;
    void stopSharing(const QString& id, bool announce) override;

    // Starts hosting the note with the invite; the caller persists.
    void host(const QString& noteID, const Invite& invite);
    // Writes the hosted notes' secrets and updates keeping awake.
    void persistShared();
    // Writes a hosted note's live text to the store now.
    void saveLiveMirror(const QString& id);

    PeerNetwork* network() const { return m_network.get(); }
    LiveClient* client() const { return m_client.get(); }
    // This device's endpoint id: the bound endpoint's, else the stored one,
    // else a placeholder that no invite handed out may carry.
    QByteArray endpointID() const;
    // Sharing works only once the endpoint is bound.
    bool isAvailable() const { return m_network && m_network->isBound(); }
    // A hosted note's invite, only once it can be reached.
    std::optional<Invite> invite(const QString& noteID) const;
    bool isReady() const { return m_ready; }
    bool networkReachable() const { return m_reachable; }
    bool isKeepingAwake() const;

Q_SIGNALS:
    void readyChanged();
    void invitesChanged();
    void networkReachableChanged();

public Q_SLOTS:
    // A reachability report; the first never retries links.
    void networkChanged(bool online);

private:
    void resume();
    void resumeSharing();
    void resumeJoined();
    void persistJoined();
    void bind();
    void rehostWithBoundEndpoint();
    void wire(LiveSession& session, const QString& key);
    void scheduleLiveSave(const QString& id);
    void watchNetwork();
    Peer me() const;

    AppCore& m_core;
    LiveServices m_services;
    std::shared_ptr<SecretStore> m_secrets;
    std::unique_ptr<StayAwake> m_stayAwake;
    std::unique_ptr<PeerNetwork> m_network;
    std::unique_ptr<LiveClient> m_client;
    QHash<QString, Invite> m_invites;
    PeerRole m_newcomerRole = PeerRole::editor;
    QHash<QString, Scheduler::Handle> m_saves;
    std::optional<bool> m_lastOnline;
    bool m_reachable = true;
    bool m_ready = false;
    bool m_started = false;
    bool m_stopped = false;
    Lifetime m_lifetime;
};

} // namespace velto
