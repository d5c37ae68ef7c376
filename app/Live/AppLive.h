#pragma once

#include "app/Live/NearbySharing.h"
#include "app/Live/PeerNetwork.h"
#include "app/Model/LivePrompt.h"
#include "app/Model/LiveSharing.h"
#include "app/Model/NearbyState.h"
#include "app/Model/OpenNote.h"
#include "app/Model/RegisteredWindow.h"
#include "app/Model/RunSwitches.h"
#include "core/Invite.h"
#include "core/LiveClient.h"
#include "core/LiveHub.h"
#include "core/LiveMessages.h"
#include "platform/Crypto.h"
#include "platform/Lifetime.h"
#include "platform/Scheduler.h"
#include "platform/StayAwake.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QNetworkInformation;

namespace velto {

class Application;
class WindowModel;
class LiveClient;
class LiveSession;
class SecretStore;

// What the live side is built from; tests pass in-memory ones.
struct LiveServices {
    // How this run was started: offline, hidden or without relays.
    RunSwitches switches;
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
    // This user's name for others; the account's when none.
    std::optional<QString> name;
    // Makes the nearby service for this device.
    std::function<std::unique_ptr<NearbyService>(const QString& deviceID, const QString& name, bool advertise)>
        nearby;
    // Runs work that the first window need not wait for (watching the
    // network, starting the endpoint) once that window is out; unset, the
    // work runs as soon as it is asked for.
    std::function<void(std::function<void()>)> later;
    // Draws the endpoint key, the secrets of links and the sessions' keys.
    Crypto::RandomSource random = Crypto::systemRandom();

    // TCP endpoints found through the application object's DNS-SD and the
    // run's peer hints, the secrets of this user, the desktop's sleep
    // inhibitor; the run switches the application object was started with.
    static LiveServices system(Application& app);
};

// What joining an invite came to.
struct JoinResult {
    // The text to show the user when it failed.
    std::optional<QString> failure;
    // The invite code now joined.
    QString code;
    // The guest note to open at once when the note is already online.
    std::optional<QString> openNow;

    static JoinResult failed(QString text) { return {std::move(text), {}, {}}; }
    static JoinResult started(QString code, std::optional<QString> openNow = std::nullopt)
    {
        return {std::nullopt, std::move(code), std::move(openNow)};
    }
    bool operator==(const JoinResult&) const = default;
};

// A joined link that is not online.
struct WaitingJoin {
    QString id;
    std::optional<QString> owner;
    bool operator==(const WaitingJoin&) const = default;
};

// What is known of a guest note: its invite code, its owner ("" when
// unknown) and this user's role when it came online.
struct GuestInfo {
    QString code;
    QString owner;
    PeerRole role = PeerRole::editor;
    bool operator==(const GuestInfo&) const = default;
};

// Live sharing of the application object: starting and ending the peer
// network, hosting again what was hosted at the last quit and joining again
// what was joined, saving the live text of hosted notes, guest notes, and
// keeping the machine awake while sharing. Session events go to the window
// showing their note. Main thread only.
class AppLive final : public LiveSharing {
    Q_OBJECT

public:
    // A hosted note's text is written this long after the last remote change.
    // A note no window shows is written as soon after a change as one a window shows.
    static constexpr double saveDelay = NotePause::quiet;
    // Owners going offline within this of each other share one burst of toasts.
    static constexpr double offlineDelay = 0.8;
    // What a toast about a host's going adds when a guest's last words were kept.
    static QString keptWordsText();
    static constexpr double declinedDelay = NearbySharing::declinedDelay;
    static constexpr QLatin1StringView nearbyDeviceIDKey = NearbySharing::deviceIDKey;

    AppLive(Application& app, LiveServices services);
    ~AppLive() override;

    void startNearby() override;
    void startLive() override;
    void saveBeforeQuit() override;
    void stopForQuit() override;
    void updateStayAwake(bool wanted) override;
    const QHash<QString, std::shared_ptr<LiveSession>>& hosts() const override { return m_hosts; }
    const QHash<QString, std::shared_ptr<LiveSession>>& guestSessions() const override
    {
        return m_guestSessions;
    }
    void stopSharing(const QString& id, bool announce) override;
    void startSharing(const QString& id) override;
    std::optional<Invite> invite(const QString& noteID) const override;
    std::optional<Invite> newLink(const QString& id) override;
    // Joins the note of an invite link or code.
    JoinResult join(const QString& text);
    void leave(const QString& key) override;
    void offer(const QString& id, const NearbyDevice& device) override;

    // Starts hosting the note with the invite; the caller persists.
    void host(const QString& noteID, const Invite& invite);
    // Writes the hosted notes' secrets and updates keeping awake.
    void persistShared();
    // Writes a hosted note's live text to the store now.
    void saveLiveMirror(const QString& id);

    // Routes the peer network's streams to the hosted notes' sessions.
    LiveHub& hub() { return m_hub; }
    PeerNetwork* network() const { return m_network.get(); }
    LiveClient* client() const { return m_client.get(); }
    // This device's endpoint id: the bound endpoint's, else the stored one,
    // else a placeholder that no invite handed out may carry.
    QByteArray endpointID() const;
    // Sharing works only once the endpoint is bound.
    bool isAvailable() const { return m_network && m_network->isBound(); }
    bool isReady() const { return m_ready; }
    bool networkReachable() const { return m_reachable; }
    bool isKeepingAwake() const;
    // The role people get when they join a hosted note; changing it changes
    // it for every note hosted now.
    PeerRole newcomerRole() const { return m_newcomerRole; }
    void setNewcomerRole(PeerRole role);

    const QHash<QString, GuestInfo>& guestInfo() const { return m_guestInfo; }
    // In the client's order.
    const QList<WaitingJoin>& waitingJoins() const { return m_waitingJoins; }
    // Drops a guest note's session, files and entries; the caller has ended
    // or stopped the session.
    void removeGuestNote(const QString& key);
    // The sentence shown when a joined note's sharing ends; "Your friend"
    // when no name is known.
    static QString endMessage(EndReason reason, const std::optional<QString>& by);

    NearbyService* nearby() const { return m_nearby.service(); }
    const QList<NearbyDevice>& nearbyDevices() const { return m_nearby.devices(); }
    const QHash<QString, NearbyState>& nearbyAsk() const { return m_nearby.asks(); }
    // The offer or knock to answer, and the window that shows it.
    const std::optional<LivePrompt>& prompt() const { return m_nearby.prompt(); }
    RegisteredWindow* promptWindow() const { return m_nearby.promptWindow(); }
    void present(LivePrompt prompt) { m_nearby.present(std::move(prompt)); }
    // Asks a nearby device to share the note in front of it, for a window.
    void knock(const NearbyDevice& device, RegisteredWindow* from) { m_nearby.knock(device, from); }

Q_SIGNALS:
    void guestInfoChanged();
    void readyChanged();
    void invitesChanged();
    void networkReachableChanged();
    void waitingJoinsChanged();
    void newcomerRoleChanged();
    void nearbyDevicesChanged();
    void nearbyAskChanged();
    void promptChanged();

public Q_SLOTS:
    // A reachability report; the first never retries links.
    void networkChanged(bool online);

private:
    void resume();
    // Through LiveServices::later.
    void later(std::function<void()> work);
    void resumeSharing();
    void resumeJoined();
    void persistJoined();
    void bind();
    void rehostWithBoundEndpoint();
    void wire(LiveSession& session, const QString& key);
    void wireClient();
    void guestOnline(const std::shared_ptr<LiveClient::Link>& link);
    void guestOffline(const std::shared_ptr<LiveClient::Link>& link);
    void guestTurnedAway(const std::shared_ptr<LiveClient::Link>& link, EndReason reason);
    void guestEnded(const std::shared_ptr<LiveClient::Link>& link, EndReason reason, const std::optional<QString>& by);
    void showOfflineToasts(const QList<QPointer<WindowModel>>& showing);
    // The guest note's text, when it holds words of this user its host may
    // not have written, becomes a library note; gives its id. A host that
    // went (quit, killed, cut off) may not have written what it took a
    // moment ago; one that ended the note still writes all it took.
    std::optional<QString> keepLastWords(const QString& key, bool hostWent);
    // Adds to a toast about the host's going where last words were kept,
    // with an action that opens the note they are in.
    void offerKeptWords(Toast& toast, RegisteredWindow* window, const QString& note);
    // A guest's note card shows what its text says.
    void refreshGuestCard(const QString& key, const RichDocument& doc);
    void closeEverywhere(const QString& key);
    void setGuestInfo(const QHash<QString, GuestInfo>& info);
    // The first window showing the note.
    WindowModel* windowShowing(const QString& key) const;
    // The session's note, made on its first session; a new session of the
    // note takes the old one's place in it.
    void openNoteFor(const QString& key, const std::shared_ptr<LiveSession>& session);
    struct LiveNote;
    // The note a session carries, held while it does.
    LiveNote& liveNote(const QString& key);
    void guestLimited(const QString& noteID, const Peer& guest, LiveSession::Limit limit);
    // After a keyring write failed: tells the user, once per hosted note,
    // that its sharing will not survive a restart.
    void secretWriteFailed(const QString& item);
    void watchNetwork();
    Peer me() const;

    Application& m_app;
    LiveServices m_services;
    std::shared_ptr<SecretStore> m_secrets;
    std::unique_ptr<StayAwake> m_stayAwake;
    LiveHub m_hub;
    std::unique_ptr<PeerNetwork> m_network;
    std::unique_ptr<LiveClient> m_client;
    QHash<QString, std::shared_ptr<LiveSession>> m_hosts;
    QHash<QString, std::shared_ptr<LiveSession>> m_guestSessions;
    QHash<QString, Invite> m_invites;
    PeerRole m_newcomerRole = PeerRole::editor;
    // The open notes of hosted and online guest notes, by id or "live:" key.
    std::map<QString, std::unique_ptr<LiveNote>> m_notes;
    // Hosted notes already told that their secret was not kept.
    QSet<QString> m_toldUnkept;
    struct FailureRelay;
    // Brings the store's write failures over to the main thread while this lives.
    std::shared_ptr<FailureRelay> m_failureRelay;
    QHash<QString, GuestInfo> m_guestInfo;
    QList<WaitingJoin> m_waitingJoins;
    // Owners waiting for the grouped offline toast, in order of first report.
    QStringList m_offlineOwners;
    // Why the host last turned each waiting join away, by invite code, as told.
    QHash<QString, EndReason> m_turnedAway;
    // Notes holding the last words of guest notes gone offline, for their burst's toast.
    QStringList m_keptWords;
    Scheduler::Handle m_offlineToast;
    NearbySharing m_nearby;
    std::optional<bool> m_lastOnline;
    bool m_reachable = true;
    bool m_ready = false;
    bool m_started = false;
    bool m_stopped = false;
    Lifetime m_lifetime;
};

} // namespace velto
