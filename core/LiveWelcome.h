#pragma once

#include "core/Channel.h"
#include "core/LiveTransfers.h"
#include "core/NoteTextStorage.h"
#include "platform/Lifetime.h"
#include "platform/Scheduler.h"

#include <QByteArray>
#include <QList>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velto {

// The host's welcomes of a long note. The note's changes are written once
// per revision on the file queue, as Part messages of about partBytes of
// JSON, and every guest welcomed at that revision is sent them one after
// another, each once the one before has been written: however long the
// note, no write is larger than a part and a guest's welcome never fills its
// stream's queue. One part goes out per turn of the event loop, whatever the
// guests, so that a crowd joining at once never holds up the main thread.
// Whatever a guest is sent meanwhile is held back behind its welcome. Main
// thread only.
class LiveWelcome final {
public:
    // JSON a part may hold before the next begins; one long run of text is
    // cut every partUnits UTF-16 units (never inside a surrogate pair), so
    // that even a run written six bytes a unit stays near this.
    static constexpr qsizetype partBytes = 256 << 10;
    static constexpr qsizetype partUnits = 32 << 10;
    // A guest whose app takes no parts is sent the note whole in its welcome
    // up to this, as much as such an app's own host could ever send it;
    // sealing and writing more at once would hold up the main thread.
    static constexpr qsizetype wholeBytes = 4 << 20;
    // A welcome made and not asked for again this long is let go.
    static constexpr double keepSeconds = 60;

    // What it sees of the host, which outlives it.
    struct Host {
        Scheduler& scheduler;
        // The session's: nothing is called back once the session goes.
        const Lifetime& lifetime;
        const NoteTextStorage& text;
        LiveTransfers& transfers;
        // The host's revision now.
        std::function<qint64()> revision;
        // The welcome has gone out on the channel, which sends what it held.
        std::function<void(Channel& channel)> sent;
        // A guest that takes no parts cannot be sent a note this long whole.
        std::function<void(Channel& channel)> tooLong;
        // Guests may be welcomed now that could not be before.
        std::function<void()> ready;
    };

    explicit LiveWelcome(Host host);
    LiveWelcome(const LiveWelcome&) = delete;
    LiveWelcome& operator=(const LiveWelcome&) = delete;

    // Whether a guest can be welcomed at the revision the note is at now;
    // otherwise it waits until ready() is told. A welcome for an older
    // revision is still being made, or the room to take the note's runs
    // in is.
    bool canWelcome() const;
    // Makes ready, off the main thread, the room a welcome of the note as it
    // is now needs, unless it is ready or being made.
    void prepareRoom();
    // Welcomes the guest with the note as it is now (the welcome's revision)
    // and holds what its channel is sent until then. With inParts the note
    // follows the welcome in Part messages; without, it goes in the welcome.
    void welcome(const std::shared_ptr<Channel>& channel, WireMessage::Welcome welcome, bool inParts);
    // Lets go a welcome no guest has asked for a while, or made for a
    // revision the note has left.
    void forgetStale();
    // The session ended.
    void stop();

    // Welcomes made so far.
    int madeCount() const { return m_madeCount; }

private:
    // Each part as its message.
    using Parts = std::shared_ptr<const QList<QByteArray>>;
    struct Made {
        qint64 revision = 0;
        Parts parts;
        double lastUsed = 0;
    };
    struct Waiting {
        std::weak_ptr<Channel> channel;
        WireMessage::Welcome welcome;
        bool inParts = false;
    };
    // A guest being sent its welcome, and what goes next: none, the welcome.
    struct Sending {
        Waiting to;
        Parts parts;
        std::optional<qsizetype> next;
    };

    bool isRoomReady() const;
    void roomPrepared(QList<AttributedString::Run> runs);
    void make(qint64 revision);
    void made(qint64 revision, Parts parts);
    void queue(Sending sending);
    void turn();
    void sendNext(Sending sending);
    void sendWhole(const Sending& sending, Channel& channel);
    void finish(Channel& channel);

    Host m_host;
    std::optional<Made> m_made;
    // The revision a welcome is being made for, and the guests waiting for it.
    std::optional<qint64> m_making;
    std::vector<Waiting> m_waiting;
    // Guests whose next message may go, in turn, one a turn.
    std::deque<Sending> m_ready;
    bool m_turnPosted = false;
    int m_madeCount = 0;
    // Memory for a long note's runs, touched on the file queue ahead of the
    // next welcome: copying the runs into it keeps a join, the first one in
    // the process too, from stalling this thread on fresh pages.
    QList<AttributedString::Run> m_runRoom;
    bool m_preparingRoom = false;
    bool m_stopped = false;
};

} // namespace velto
