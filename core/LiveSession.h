#pragma once

#include "core/Channel.h"
#include "core/Invite.h"
#include "core/LiveAdmission.h"
#include "core/LiveFileStore.h"
#include "core/NoteTextStorage.h"
#include "core/Sync.h"
#include "platform/Scheduler.h"
#include "platform/SerialQueue.h"

#include <QList>
#include <QSet>
#include <QString>

#include <array>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace velto {

class LiveGuest;
class LiveHost;
class LiveHub;

// One shared note as seen from one device. The host holds the authoritative
// text, the revision log and the participant list and talks to each guest
// over its own channel; a guest keeps a copy in step over one channel to the
// host. The host's session edits the note's own text (the one the note's
// editors edit too); a guest's session keeps the text it was welcomed with,
// which the note it is shown in takes on. Either way, this user's edits are
// made in the text before the session hears of them, and others' edits are
// applied to it by the session. The two halves are LiveHost and LiveGuest; what both use is
// the session's Shared part. Everything runs on the main thread; every timer
// runs on the scheduler.
class LiveSession {
public:
    enum class Role { host, guest };

    class State {
    public:
        enum class Kind { connecting, live, ended };

        static State connecting() { return State(Kind::connecting); }
        static State live() { return State(Kind::live); }
        static State ended(EndReason reason, std::optional<QString> by = std::nullopt)
        {
            State state(Kind::ended);
            state.m_reason = reason;
            state.m_by = std::move(by);
            return state;
        }

        Kind kind() const { return m_kind; }
        // Connecting or live: the only states a session acts in.
        bool isActive() const { return m_kind != Kind::ended; }
        // Only when ended.
        std::optional<EndReason> reason() const { return m_reason; }
        // The name the ending farewell carried, if any.
        const std::optional<QString>& by() const { return m_by; }

        bool operator==(const State&) const = default;

    private:
        explicit State(Kind kind)
            : m_kind(kind)
        {
        }

        Kind m_kind;
        std::optional<EndReason> m_reason;
        std::optional<QString> m_by;
    };

    // Participant colours, 0xRRGGBB; the host always takes the first.
    static constexpr std::array<qint64, 7> palette
        = {0xB0603C, 0x6B845A, 0x5A7590, 0xA45E68, 0x7468A0, 0xA4823F, 0x4C7F7D};
    static constexpr qint64 protocolVersion = 3;
    // Places for guests that have shown they hold the key. Those that come
    // while every place is taken wait in turn for one, pinged meanwhile;
    // beyond so many waiting, or once one has waited this long, a guest is
    // told the note is full and tries again later.
    static constexpr qsizetype maxChannels = 24;
    static constexpr qsizetype maxQueued = 256;
    static constexpr double queueTimeout = 60;
    // Streams the session will not take are told why once their handshake
    // is done, up to so many at a time; beyond, they are closed unanswered.
    static constexpr qsizetype maxTurningAway = 16;
    // Streams that have not shown it yet have places of their own and a
    // short time to show it, so that anyone who merely knows the session id
    // holds nothing for long. Every guest of a crowd arriving at once holds
    // one for a round trip; what they may say meanwhile is bounded apart
    // (waitingBytes), so the places are many.
    static constexpr qsizetype maxUnauthenticated = 64;
    static constexpr double authenticationTimeout = 10;
    // Until its welcome is out, a guest says little (its hello, a ping or a
    // farewell): no frame longer than a hello needs, and so many bytes in
    // all, and all such guests together so many. A guest past its own bound
    // is let go, and past the shared one the guest that said most.
    static constexpr quint32 firstFrameLimit = 64 * 1024;
    static constexpr qint64 waitingBytes = 256 * 1024;
    static constexpr qint64 allWaitingBytes = 2 * 1024 * 1024;
    // Streams from remote ends that are held off wait unanswered, up to this
    // many at a time, until their hold-off ends.
    static constexpr qsizetype maxHeldBack = LiveAdmission::maxHeldBack;
    // What the host holds for one guest, joined or joining, beyond the
    // message it is taking now: messages held behind its welcome and writes
    // its stream has not taken yet; and for all guests together. A guest
    // past its own bound, or the one holding most once all are past theirs,
    // is let go to join again, its history released; so is one that has
    // taken nothing it was sent for stallLimit, or whose welcome is not out
    // whole within welcomeLimit. A reading guest never nears them: the host
    // sends what it types at the pace a guest may type.
    static constexpr qint64 maxBytesBehind = qint64(4) << 20;
    static constexpr qint64 allBytesBehind = qint64(24) << 20;
    static constexpr double stallLimit = 30;
    static constexpr double welcomeLimit = 120;
    // Host: carets wait for the next frame, so that each guest hears at most
    // the newest caret of each participant per frame, however fast they come.
    static constexpr double cursorFrame = 1.0 / 60;

    // The clock: how often it runs, when a quiet link gets a ping, and how
    // long a link may stay silent before it counts as dead.
    static constexpr double tickInterval = 2.5;
    static constexpr double pingAfter = 5;
    static constexpr double silenceLimit = 15;

    // Attachment transfer: file bytes per chunk, the most a received chunk may
    // decode to, the names one request may ask for, and how long a chunk may
    // take to be written before its file is given up.
    static constexpr qint64 chunkBytes = 196608;
    static constexpr qint64 maxChunkBytes = 197632;
    static constexpr qsizetype maxWantNames = 200;
    static constexpr double chunkTimeout = 30;
    // The largest file taken from a peer, and so the most chunks one may announce.
    static constexpr qint64 maxFileBytes = qint64(4) << 30;
    static constexpr qint64 maxChunkCount = (maxFileBytes + chunkBytes - 1) / chunkBytes;

    // The attachment file names a text or a change refers to, in order, each once.
    static QStringList attachmentNames(const AttributedString& text);
    static QStringList attachmentNames(const Delta& change);

    // A note longer than this is welcomed with its changes made on the file
    // queue, once per revision for every guest that joins at it, and sent
    // after the welcome in parts (LiveWelcome), so a guest joining a long
    // note does not hold up the host; what the guest is sent meanwhile
    // waits for the welcome.
    static constexpr qsizetype welcomeInlineUnits = 65536;

    // A host session over the note's text as it is; live at once.
    static std::unique_ptr<LiveSession> hosting(Scheduler& scheduler, NoteTextStorage::RemoteChanges text,
        const Peer& me, Invite invite, Crypto::RandomSource random = Crypto::systemRandom());
    // A guest session over a stream already dialled to the host; it sends
    // its preamble and handshake at once and is connecting until welcomed.
    // `text` is the note's the guest shows it in, which the welcome fills.
    static std::unique_ptr<LiveSession> joining(Scheduler& scheduler, Invite invite, const Peer& me,
        std::shared_ptr<ByteStream> stream, NoteTextStorage::RemoteChanges text,
        Crypto::RandomSource random = Crypto::systemRandom());

    ~LiveSession();
    LiveSession(const LiveSession&) = delete;
    LiveSession& operator=(const LiveSession&) = delete;

    Role role() const;
    const Invite& invite() const;
    const Peer& me() const;
    // The host first, then each guest in the order of its hello.
    const QList<Peer>& peers() const;
    const State& state() const;
    // The shared text: the host's note's own, or the one a guest was welcomed with.
    std::shared_ptr<const NoteTextStorage> text() const;
    // Host: the revision log.
    const SyncServer* server() const;
    // Host: how many long-note welcomes it has made, one per revision guests joined at.
    int welcomesMade() const;
    PeerRole currentRole() const;
    // No edit of this user waits for the host.
    bool isSettled() const;
    // Guest: edits of this user the host may not have written to its note:
    // some it has not acknowledged, or the last made less than a host's
    // pause before writing ago. Asked as the session ends, it tells whether
    // the guest's copy holds words a host that quit or was killed lost.
    bool hasUnconfirmedEdits() const;
    // The longest a host waits after an edit before its note is written,
    // with room to spare.
    static constexpr double hostWriteWindow = 2.5;

    // The role each guest gets when it says hello.
    PeerRole newcomerRole = PeerRole::editor;

    // A change by another participant, as applied to the text, and who made it.
    std::function<void(const Delta& change, const QString& from)> onRemoteChange;
    std::function<void(const State& state)> onStateChange;
    std::function<void(const QList<Peer>& peers)> onPeersChange;
    // A participant's caret or selection in UTF-16 units, within the text.
    std::function<void(const QString& peer, qint64 location, qint64 length)> onCursor;
    std::function<void()> onWelcome;
    std::function<void(PeerRole role)> onRoleChange;
    // An attachment file finished arriving in the store.
    std::function<void(const QString& name)> onFile;

    // Host: how a guest went past what the host takes from anyone.
    enum class Limit {
        // Its changes come faster than anyone types; they are taken at the
        // pace of its budget. Told once per connection.
        slowed,
        // It sent a change on a text older than it was known to have or than
        // the host still keeps, or before its last one was taken: let go.
        outOfStep,
        // It sent a change larger than any the host takes, or one that would
        // grow the note past its limit: let go.
        tooLarge,
        // It stopped taking what it is sent, or took it too slowly, and the
        // host would have held ever more for it: let go.
        fellBehind
    };
    // A guest let go for either, or for editing as a viewer, is refused for
    // a while before it may join again (LiveHoldOff), by its remote end when
    // the transport tells it and by its id otherwise; refusals are not told.
    std::function<void(const Peer& guest, Limit limit)> onGuestLimited;

    // The store attachments are fetched into and served from. A live guest
    // asks the host at once for what its text names and the store lacks.
    const std::shared_ptr<LiveFileStore>& files() const;
    void setFiles(std::shared_ptr<LiveFileStore> files);
    // Blocks until the attachment work queued so far has run on the file
    // queue; what it reports then waits on the scheduler. Returns whether
    // there was any such work.
    bool waitForFiles();

    // Host: a stream the hub routed here, and who the transport says is at
    // its other end when it can tell. Streams beyond the limit, or while not
    // live, are closed and their handle ignores everything; so are streams
    // from a remote end held off after it was let go, once its hold-off ends.
    StreamHandle accept(
        std::shared_ptr<ByteStream> stream, std::optional<QByteArray> remoteID = std::nullopt);
    void setRole(const QString& id, PeerRole role);
    // Drops the participant and bans its id, and the remote end it came
    // from, until the next link.
    void remove(const QString& id);
    // Host: a fresh invite for the same endpoint; guests already in stay.
    // A guest gets its invite back unchanged.
    Invite newLink();

    // Guest: bytes and the end of the stream to the host.
    void receive(QByteArrayView data);
    void streamEnded();

    // This user's caret. This user's edits the session hears from the text
    // itself: every change made in it but another participant's and a
    // restyle goes out.
    void sendCursor(qint64 location, qint64 length);

    // One step of the clock; the session's timer calls it every tickInterval.
    void tick();
    // Ends the session from this side, saying goodbye to whoever is connected.
    void stop();
    // Host: disconnects every guest but stays live, so guests can come back.
    void goOffline();

    // Host: the hub that routes streams here, set by the hub itself, so that
    // the session leaves it when it ends or is renewed. `alive` expires with the hub.
    void setHub(LiveHub* hub, std::weak_ptr<const void> alive);
    LiveHub* hub() const;

    // What the two halves share (LiveSessionShared.h); the session hands it
    // to the half it makes.
    class Shared;

private:
    LiveSession(Scheduler& scheduler, Role role, Invite invite, const Peer& me, Crypto::RandomSource random,
        NoteTextStorage::RemoteChanges text);

    void finish(EndReason reason, std::optional<QString> by);
    void startClock();
    void localChange(const Delta& change);

    // Hears this user's edits in the text and sends them.
    class Listener final : public TextStorage::Client {
    public:
        explicit Listener(LiveSession& session)
            : m_session(session)
        {
        }
        void editsProcessed(const TextStorage& storage) override;

    private:
        LiveSession& m_session;
    };

    Scheduler::Handle m_clock;
    LiveHub* m_hub = nullptr;
    std::weak_ptr<const void> m_hubLifetime;
    // The half of the role this side plays.
    std::unique_ptr<LiveHost> m_host;
    std::unique_ptr<LiveGuest> m_guest;
    // Declared last: its file queue finishes the work already queued, which
    // may still touch the halves, before they go.
    std::unique_ptr<Shared> m_shared;
    Listener m_listener {*this};
};

} // namespace velto
