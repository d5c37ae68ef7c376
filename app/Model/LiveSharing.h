#pragma once

#include "core/Document.h"
#include "core/Invite.h"
#include "core/NearbyService.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace velto {

class LiveSession;

// The live-sharing side of the application object, as far as the model
// starts, stops and asks it: hosted and joined notes and their sessions.
// What only the windows show of it is on the concrete side the shell hands them.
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
    // Its card excerpt, made from no more of its text than the excerpt
    // needs: a card redrawn after every change costs the same however long
    // the note.
    std::optional<RichDocument> liveExcerpt(const QString& id) const;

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
    // Leaves a guest note given by its "live:" key.
    virtual void leave(const QString& key) { Q_UNUSED(key); }
    // Offers a hosted note to a nearby device.
    virtual void offer(const QString& id, const NearbyDevice& device)
    {
        Q_UNUSED(id);
        Q_UNUSED(device);
    }
};

} // namespace velto
