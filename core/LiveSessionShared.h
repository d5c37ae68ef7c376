#pragma once

#include "core/LiveSession.h"
#include "core/LiveTransfers.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace velto {

// What the host's and the guest's halves of a live session both work on:
// who this side is, the participants, the text, the channels and the
// attachment transfers, with the operations on them and the way to tell the
// session's owner. The session owns it and hands each half a reference; the
// halves reach nothing else of the session. Main thread only.
class LiveSession::Shared final {
public:
    Shared(LiveSession& session, Scheduler& scheduler, Role role, Invite invite, const Peer& me,
        Crypto::RandomSource random, NoteTextStorage::RemoteChanges text);
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;

    Scheduler& scheduler;
    const Role role;
    Invite invite;
    Peer me;
    // The host first, then each guest in the order of its hello.
    QList<Peer> peers;
    // The note's text: others' changes are applied to it here, this
    // user's are made in it by the note's editors. Never null.
    const NoteTextStorage::RemoteChanges text;
    // On the host one per accepted stream in order of acceptance; on a guest
    // the one to the host.
    std::vector<std::shared_ptr<Channel>> channels;
    // Closures handed out hold this weakly, so a session that is gone is never called back.
    Lifetime lifetime;

    const State& state() const { return m_state; }
    void setState(State state);
    // Ends the session with its reason; nothing once it has ended.
    void finish(EndReason reason, std::optional<QString> by = std::nullopt);
    PeerRole currentRole() const;
    PeerRole newcomerRole() const { return m_session.newcomerRole; }
    // Host: a fresh invite for the same endpoint.
    void renewInvite() { invite = invite.renewed(m_random); }

    // The channels.
    // This side's end of a stream: the answering end's on a stream accepted
    // here, whichever side the session plays.
    std::shared_ptr<Channel> makeChannel(
        std::shared_ptr<ByteStream> stream, std::optional<QByteArray> preamble, bool accepted = false);
    bool isListed(const Channel& channel) const;
    std::shared_ptr<Channel> listed(const Channel& channel) const;
    void unlist(Channel& channel);
    void retire(std::shared_ptr<Channel> channel);
    void channelClosed(Channel& channel);
    void closeAll();
    // A stream the session will not take: told why once its handshake is
    // done, then closed.
    StreamHandle turnAway(std::shared_ptr<ByteStream> stream, const WireMessage::Bye& bye);
    // The session goes away: nothing is called back, and every channel,
    // those still writing a farewell too, is closed without a word.
    void closeForGood();

    // Another participant's change.
    void applyRemote(const Delta& change, const QString& from);
    std::pair<qint64, qint64> clampedCaret(qint64 location, qint64 length) const;

    LiveTransfers& transfers() { return m_transfers; }
    const LiveTransfers& transfers() const { return m_transfers; }

    // What the session's owner is told.
    void tellRemoteChange(const Delta& change, const QString& from) const;
    void tellCursor(const QString& peer, qint64 location, qint64 length) const;
    void tellPeers() const;
    void tellWelcome() const;
    void tellRoleChange(PeerRole now) const;
    void tellLimited(const Peer& guest, Limit limit) const;

private:
    void release(std::shared_ptr<Channel> channel);

    LiveSession& m_session;
    Crypto::RandomSource m_random;
    State m_state;
    // Channels out of the session that still have a farewell to write.
    std::vector<std::shared_ptr<Channel>> m_closing;
    // Streams being told why they are not taken.
    std::vector<std::shared_ptr<Channel>> m_turningAway;
    // Declared last: its file queue finishes the work already queued before the rest goes away.
    LiveTransfers m_transfers {{scheduler, lifetime, role == Role::host, *text, channels, m_session.onFile}};
};

} // namespace velto
