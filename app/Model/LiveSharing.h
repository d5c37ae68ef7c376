#pragma once

#include "app/Model/LivePrompt.h"
#include "app/Model/NearbyState.h"
#include "core/Document.h"
#include "core/Invite.h"
#include "core/LiveMessages.h"
#include "core/NearbyService.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace velto {

class LiveSession;
class RegisteredWindow;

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

// The live-sharing side of the application object: hosted and joined notes,
// the peer network and nearby devices, and what the windows show of them.
class LiveSharing : public QObject {
    Q_OBJECT

public:
    ~LiveSharing() override = default;
    // Announces this device to nearby devices and answers their offers and knocks.
    virtual void startNearby() = 0;
    // Builds the peer network and the live client, restores hosted and joined notes.
    virtual void startLive() = 0;
    // At quit, before the editors are flushed: every hosted note's live text
    // is handed to the store.
    virtual void saveBeforeQuit() { }
    // At quit: hosted notes go offline, joined notes disconnect, the keep-awake
    // hold is released and the peer network stops, waiting for it at most 0.6 s.
    virtual void stopForQuit() = 0;
    // Holds the keep-awake assertion exactly when asked to and a note is hosted.
    virtual void updateStayAwake(bool wanted) = 0;

    // Hosted sessions by note id, and online guest notes' sessions by their "live:" key.
    virtual const QHash<QString, std::shared_ptr<LiveSession>>& hosts() const = 0;
    virtual const QHash<QString, std::shared_ptr<LiveSession>>& guestSessions() const = 0;
    // The text of a hosted or online guest note's session.
    std::optional<RichDocument> liveDocument(const QString& id) const;

    // The members below do nothing where live sharing is not built.

    // Hosts the note under a fresh invite and remembers it for the next start.
    virtual void startSharing(const QString& id) { Q_UNUSED(id); }
    // Ends hosting of the note; announce says so in the acting window.
    virtual void stopSharing(const QString& id, bool announce)
    {
        Q_UNUSED(id);
        Q_UNUSED(announce);
    }
    // A hosted note's invite, only once this device can be reached through it.
    virtual std::optional<Invite> invite(const QString& id) const
    {
        Q_UNUSED(id);
        return std::nullopt;
    }
    // Replaces a hosted note's invite; the old one stops working.
    virtual std::optional<Invite> newLink(const QString& id)
    {
        Q_UNUSED(id);
        return std::nullopt;
    }
    // Joins the note of an invite link or code.
    virtual JoinResult join(const QString& text)
    {
        Q_UNUSED(text);
        return JoinResult::failed(QString());
    }
    // Leaves a guest note given by its "live:" key.
    virtual void leave(const QString& key) { Q_UNUSED(key); }
    // Offers a hosted note to a nearby device.
    virtual void offer(const QString& id, const NearbyDevice& device)
    {
        Q_UNUSED(id);
        Q_UNUSED(device);
    }
    // Asks a nearby device to share the note in front of it, for a window.
    virtual void knock(const NearbyDevice& device, RegisteredWindow* from)
    {
        Q_UNUSED(device);
        Q_UNUSED(from);
    }

    // The role people get when they join a hosted note.
    virtual PeerRole newcomerRole() const { return PeerRole::editor; }
    virtual void setNewcomerRole(PeerRole role) { Q_UNUSED(role); }
    virtual bool networkReachable() const { return true; }
    // Joined links that are not online, in the client's order.
    virtual const QList<WaitingJoin>& waitingJoins() const
    {
        static const QList<WaitingJoin> none;
        return none;
    }
    virtual const QList<NearbyDevice>& nearbyDevices() const
    {
        static const QList<NearbyDevice> none;
        return none;
    }
    virtual const QHash<QString, NearbyState>& nearbyAsk() const
    {
        static const QHash<QString, NearbyState> none;
        return none;
    }
    // The offer or knock to answer, and the window that shows it.
    virtual const std::optional<LivePrompt>& prompt() const
    {
        static const std::optional<LivePrompt> none;
        return none;
    }
    virtual RegisteredWindow* promptWindow() const { return nullptr; }

Q_SIGNALS:
    void readyChanged();
    void invitesChanged();
    void networkReachableChanged();
    void waitingJoinsChanged();
    void newcomerRoleChanged();
    void nearbyDevicesChanged();
    void nearbyAskChanged();
    void promptChanged();
};

} // namespace velto
