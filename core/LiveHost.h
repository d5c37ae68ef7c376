#pragma once

#include "core/Channel.h"
#include "core/LiveAdmission.h"
#include "core/LiveCaretFrame.h"
#include "core/LiveSessionShared.h"
#include "core/LiveWelcome.h"
#include "core/Sync.h"

#include <QList>
#include <QString>

#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace velto {

// The host's half of a live session: the revision log, who is kept out, the
// carets waiting for the next frame, and each guest from its hello to its
// farewell. The channels, the participants and the text are the session's
// shared part, which outlives this half. Main thread only.
class LiveHost final {
public:
    // The session's text is the note everyone starts from.
    explicit LiveHost(LiveSession::Shared& shared);
    LiveHost(const LiveHost&) = delete;
    LiveHost& operator=(const LiveHost&) = delete;

    const SyncServer& server() const { return m_server; }

    // See the LiveSession functions of the same names.
    StreamHandle accept(std::shared_ptr<ByteStream> stream, std::optional<QByteArray> remoteID);
    void setRole(const QString& id, PeerRole role);
    void remove(const QString& id);
    void localChange(const Delta& change);
    void sendCursor(qint64 location, qint64 length);
    void tick();
    void stop();
    void goOffline();

    // The session has a fresh invite: whoever was removed may come back.
    void linkRenewed() { m_admission.forgetRemoved(); }
    // The session closed its channels: the streams held back go with them.
    void closeHeldBack() { m_admission.closeHeldBack(); }
    void dropCarets() { m_carets.drop(); }

    const LiveWelcome& welcomes() const { return m_welcome; }

private:
    struct Waiting;

    struct Queued;

    qsizetype admittedChannels() const;
    void makeRoomForUnauthenticated(const std::optional<QByteArray>& remoteID);
    void authenticated(Channel& channel);
    Queued* queuedFor(const Channel& channel);
    void admitQueued();
    void placeFreed();
    bool deliver(Channel& channel, const WireMessage& message);
    void handle(Channel& channel, const WireMessage& message);
    void hello(Channel& channel, const WireMessage::Hello& hello);
    void welcomed(Channel& channel);
    void welcomesReady();
    bool withinWaitingBudget(Channel& channel);
    void letGoWaiting(Channel& channel);
    void holdOffWaiting(Channel& channel);
    Waiting* waitingFor(const Channel& channel);
    void op(Channel& channel, const WireMessage::Op& op);
    void hold(Channel& channel, WireMessage::Op op, double wait);
    void takeHeld(const std::weak_ptr<Channel>& held);
    void take(Channel& channel, const WireMessage::Op& op);
    void limit(Channel& channel, LiveSession::Limit limit);
    void enforceBudgets();
    bool isStuck(const Channel& channel, double now) const;
    void trimHistory();
    void cursor(Channel& channel, const WireMessage::Cursor& cursor);
    void passCursors(const QList<WireMessage::Cursor>& carets);
    void drop(Channel& channel);
    void dismiss(Channel& channel, const WireMessage::Bye& bye);
    void turnAway(Channel& channel, const WireMessage::Bye& bye);
    void channelClosed(Channel& channel);
    void broadcast(const WireMessage& message, const Channel* except = nullptr);
    void peersChanged(const Channel* except = nullptr);
    Channel* joinedChannel(const QString& id) const;
    qint64 freeColour() const;

    LiveSession::Shared& m_shared;
    SyncServer m_server;
    // Who is kept out, and the streams waiting for that to end.
    LiveAdmission m_admission;
    // Carets not yet passed on.
    LiveCaretFrame m_carets;
    // Long notes' welcomes, made off the main thread.
    LiveWelcome m_welcome;
    // Guests whose hello came while a long note's welcome could not be
    // begun: what each has said since its hello is heard, in order, once it can.
    struct Waiting {
        std::weak_ptr<Channel> channel;
        QList<WireMessage> said;
    };
    std::vector<Waiting> m_waiting;
    // Guests that showed the key while every place was taken, in the order
    // they came, with the hello each said meanwhile.
    struct Queued {
        std::weak_ptr<Channel> channel;
        double since = 0;
        std::optional<WireMessage::Hello> hello;
    };
    std::deque<Queued> m_queue;
    bool m_admitPosted = false;
};

} // namespace velto
