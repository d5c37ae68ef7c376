#pragma once

#include "core/Channel.h"
#include "core/Invite.h"
#include "core/LiveMessages.h"
#include "core/LiveSession.h"
#include "platform/Crypto.h"
#include "platform/Scheduler.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace velto {

// Receives the bytes of a dialled stream for whoever will own it. The
// network starts feeding a stream as soon as it opens, which may be before
// its session exists; what comes early waits here.
class StreamSink {
public:
    std::function<void(QByteArrayView chunk)> onData;
    std::function<void()> onClosed;

    // Chunks that arrived while onData was unset, in order.
    QList<QByteArray> pending;
    // The stream ended while onClosed was unset.
    bool closedEarly = false;

    void data(QByteArrayView chunk);
    void closed();
};

// Keeps the notes this user joined connected to their hosts: dials each
// host, runs a guest session on every stream that opens and dials again with
// growing pauses until the user leaves or the host ends the note for good.
// Main thread only; stale time-outs, retries and dial completions are told
// apart by a per-link generation.
class LiveClient {
    // Tells when a session that said goodbye has finished writing it.
    class WatchedStream;

public:
    enum class Status { waiting, online };

    class Link {
    public:
        const Invite& invite() const { return m_invite; }
        // The invite's code, lower case.
        const QString& id() const { return m_id; }
        Status status() const { return m_status; }
        // The guest session of the current connection.
        LiveSession* session() const { return m_session.get(); }
        const std::shared_ptr<LiveSession>& sharedSession() const { return m_session; }
        const std::optional<QString>& ownerName() const { return m_ownerName; }
        const QString& title() const { return m_title; }
        // Failed attempts since the link was last online.
        int attempts() const { return m_attempts; }
        // From the start of a dial until its session is welcomed or ends.
        bool isConnecting() const { return m_connecting; }
        quint64 generation() const { return m_generation; }

    private:
        friend class LiveClient;
        Link(Invite invite, std::optional<QString> ownerName, QString title);

        Invite m_invite;
        QString m_id;
        Status m_status = Status::waiting;
        std::shared_ptr<LiveSession> m_session;
        std::shared_ptr<WatchedStream> m_stream;
        std::optional<QString> m_ownerName;
        QString m_title;
        int m_attempts = 0;
        bool m_connecting = false;
        quint64 m_generation = 0;
    };
    using LinkPtr = std::shared_ptr<Link>;

    // Called exactly once, on any thread, with the open stream or with none.
    using DialCompletion = std::function<void(std::shared_ptr<ByteStream> stream)>;
    // Opens a stream to the invite's host, feeding everything it reads, and
    // its end, into the sink from the moment it opens.
    using Dial
        = std::function<void(const Invite& invite, std::shared_ptr<StreamSink> sink, DialCompletion done)>;

    // The scheduler outlives the client: late dial completions post to it.
    LiveClient(Scheduler& scheduler, std::function<Peer()> me, Dial dial,
        Crypto::RandomSource random = Crypto::systemRandom());
    ~LiveClient();
    LiveClient(const LiveClient&) = delete;
    LiveClient& operator=(const LiveClient&) = delete;

    // Seconds to wait before the attempt after the given number of failures.
    std::function<double(int attempts)> backoff = defaultBackoff;
    double dialTimeout = 15;

    // The text a link's session fills when welcomed: the note the guest
    // shows it in, the same across reconnections. Set before any link dials.
    std::function<NoteTextStorage::RemoteChanges(const Invite& invite)> textFor;
    std::function<void()> onChange;
    std::function<void(const LinkPtr& link)> onOnline;
    // A welcomed session ended; the link keeps trying.
    std::function<void(const LinkPtr& link, EndReason reason)> onOffline;
    // The host turned a session away before welcoming it and said why: the
    // note has no place now, say. The link keeps trying.
    std::function<void(const LinkPtr& link, EndReason reason)> onTurnedAway;
    // The host stopped or removed us, the note grew too large to share
    // live, or we left: the link is gone.
    std::function<void(const LinkPtr& link, EndReason reason, const std::optional<QString>& by)> onEnded;

    static double defaultBackoff(int attempts);

    // In the order they were added.
    const QList<LinkPtr>& links() const { return m_links; }
    // The link already holding this invite is returned untouched.
    LinkPtr add(const Invite& invite, const std::optional<QString>& ownerName, const QString& title);
    LinkPtr link(const QString& code) const;
    // Says goodbye to the host; no end is reported.
    void leave(const QString& code);
    // Dials every waiting link now, dropping its pending retry.
    void retryNow();
    // Closes every connection and cancels every pending dial and retry;
    // the links stay, waiting for retryNow().
    void disconnectAll();

private:
    struct Attempt;

    bool isListed(const Link& link) const;
    void attempt(const LinkPtr& link);
    void completed(const LinkPtr& link, const std::shared_ptr<Attempt>& attempt, quint64 generation,
        std::shared_ptr<ByteStream> stream, std::shared_ptr<StreamSink> sink);
    void failed(const LinkPtr& link, quint64 generation);
    void connected(const LinkPtr& link, std::shared_ptr<ByteStream> stream, StreamSink& sink);
    void welcomed(const LinkPtr& link);
    void sessionEnded(const LinkPtr& link, EndReason reason, std::optional<QString> by);
    void scheduleRetry(const LinkPtr& link);
    void hangUp(Link& link);
    void release(std::shared_ptr<LiveSession> session);
    void changed();

    Scheduler& m_scheduler;
    std::function<Peer()> m_me;
    Dial m_dial;
    Crypto::RandomSource m_random;
    QList<LinkPtr> m_links;
    // A client that is gone is never called back.
    Lifetime m_lifetime;
};

} // namespace velto
