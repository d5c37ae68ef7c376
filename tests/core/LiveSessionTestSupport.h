#pragma once

#include "core/LiveHub.h"
#include "core/LiveSession.h"
#include "core/SemanticAttrs.h"
#include "support/LiveEdit.h"
#include "support/MemoryStream.h"

#include "DeltaTestSupport.h"
#include "support/NoteTextEdits.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>

// Live sessions over in-memory connections on the manual scheduler: a real
// host behind a real hub, real guest sessions, and raw channels standing in
// for either side where a test scripts what a peer says.
namespace velto {

inline void PrintTo(const LiveSession::State& state, std::ostream* os)
{
    static const char* kinds[] = {"connecting", "live", "ended"};
    *os << kinds[int(state.kind())];
    if (state.reason())
        *os << '(' << EndReasons::toString(*state.reason()).toStdString() << ", "
            << state.by().value_or(QStringLiteral("-")).toStdString() << ')';
}

} // namespace velto

namespace velto::test {

inline Invite liveInvite(char secret = 0x20)
{
    return Invite(QByteArray(Invite::endpointBytes, 0), QByteArray(Invite::secretBytes, secret));
}

inline Peer person(const QString& id, const QString& name = {})
{
    return Peer {id, name.isEmpty() ? id.toUpper() : name, 0, std::nullopt};
}

// The text and the attributes the live protocol carries, as JSON so that a
// difference reads plainly.
inline QByteArray contents(const LiveSession& session)
{
    return Delta::document(session.text()->attributedString()).toJson(false);
}

inline QString text(const LiveSession& session)
{
    return session.text()->string();
}

// One connection: each side writes into its stream and reads the other's.
// Either side closing it ends it for both, once what was written has arrived.
struct Connection {
    MemoryStreamPair streams;
    std::function<void(QByteArrayView)> toHost;
    std::function<void()> hostEnd;
    std::function<void(QByteArrayView)> toGuest;
    std::function<void()> guestEnd;
    bool hostSawEnd = false;
    bool guestSawEnd = false;
    // Bytes the guest may still read, all when negative; a slow reader's.
    qsizetype guestReads = -1;

    bool isClosed() const { return streams.fromGuest->isClosed() || streams.fromHost->isClosed(); }
    // Nothing left to deliver either way, ends included.
    bool isIdle() const
    {
        return !streams.fromGuest->hasPending() && !streams.fromHost->hasPending()
            && (!isClosed() || (hostSawEnd && guestSawEnd));
    }

    // Up to max bytes one way, or the end once nothing is left; whether anything moved.
    bool stepToHost(qsizetype max = -1) { return step(*streams.fromGuest, toHost, hostEnd, hostSawEnd, max); }
    bool stepToGuest(qsizetype max = -1)
    {
        return step(*streams.fromHost, toGuest, guestEnd, guestSawEnd, max);
    }
    bool step()
    {
        const bool up = stepToHost();
        if (guestReads == 0)
            return up;
        const qsizetype unread = streams.fromHost->unread();
        const bool down = stepToGuest(guestReads);
        if (guestReads > 0)
            guestReads -= std::min(guestReads, unread - streams.fromHost->unread());
        return up || down;
    }

private:
    bool step(MemoryStream& from, const std::function<void(QByteArrayView)>& to,
        const std::function<void()>& end, bool& sawEnd, qsizetype max)
    {
        if (sawEnd)
            return false;
        if (from.hasPending()) {
            const QByteArray chunk = from.take(max);
            if (to)
                to(chunk);
            return true;
        }
        if (!isClosed())
            return false;
        sawEnd = true;
        if (end)
            end();
        return true;
    }
};

// What a raw channel heard.
struct Heard {
    QList<WireMessage> messages;
    std::optional<std::optional<EndReason>> closed;

    template <typename T> QList<T> all() const
    {
        QList<T> found;
        for (const WireMessage& m : messages) {
            if (const T* t = m.as<T>())
                found.append(*t);
        }
        return found;
    }
    template <typename T> std::optional<T> last() const
    {
        const QList<T> found = all<T>();
        return found.isEmpty() ? std::nullopt : std::optional(found.last());
    }
    QStringList types() const
    {
        QStringList names;
        for (const WireMessage& m : messages)
            names.append(WireMessage::typeName(m.type()));
        return names;
    }
};

inline void listen(Channel& channel, Heard& heard)
{
    channel.onMessage = [&heard](const WireMessage& m) { heard.messages.append(m); };
    channel.onClose = [&heard](std::optional<EndReason> reason) { heard.closed = reason; };
}

// What a session reported.
struct Reported {
    QList<LiveSession::State> states;
    QList<QList<Peer>> peers;
    QList<std::pair<Delta, QString>> remotes;
    QList<std::tuple<QString, qint64, qint64>> cursors;
    QList<PeerRole> roles;
    QStringList files;
    int welcomes = 0;

    void watch(LiveSession& session)
    {
        session.onStateChange = [this](const LiveSession::State& s) { states.append(s); };
        session.onPeersChange = [this](const QList<Peer>& p) { peers.append(p); };
        session.onRemoteChange = [this](const Delta& d, const QString& from) { remotes.append({d, from}); };
        session.onCursor = [this](const QString& id, qint64 l, qint64 n) { cursors.append({id, l, n}); };
        session.onRoleChange = [this](PeerRole role) { roles.append(role); };
        session.onWelcome = [this] { ++welcomes; };
        session.onFile = [this](const QString& name) { files.append(name); };
    }
};

// An attachment store in memory, used from the main thread and the file
// queue at once. It checks no names, so a test sees whatever the session lets through.
class MemoryFiles final : public LiveFileStore {
public:
    void put(const QString& name, const QByteArray& bytes)
    {
        const std::lock_guard lock(m_lock);
        m_files.insert(name, bytes);
    }
    std::optional<QByteArray> file(const QString& name) const
    {
        const std::lock_guard lock(m_lock);
        return m_files.contains(name) ? std::optional(m_files.value(name)) : std::nullopt;
    }
    // Every name a transfer was begun for, in order.
    QStringList begun() const
    {
        const std::lock_guard lock(m_lock);
        return m_begun;
    }
    QStringList partials() const
    {
        const std::lock_guard lock(m_lock);
        return m_partial.keys();
    }

    bool has(const QString& name) const override { return file(name).has_value(); }
    std::optional<qint64> size(const QString& name) const override
    {
        const auto bytes = file(name);
        return bytes ? std::optional(qint64(bytes->size())) : std::nullopt;
    }
    std::optional<QByteArray> read(const QString& name, qint64 offset, qint64 length) const override
    {
        const auto bytes = file(name);
        return bytes ? std::optional(bytes->mid(offset, length)) : std::nullopt;
    }
    bool begin(const QString& name) override
    {
        const std::lock_guard lock(m_lock);
        m_begun.append(name);
        m_partial.insert(name, {});
        return true;
    }
    bool append(const QString& name, QByteArrayView data) override
    {
        const std::lock_guard lock(m_lock);
        if (!m_partial.contains(name))
            return false;
        m_partial[name] += data;
        return true;
    }
    bool finish(const QString& name) override
    {
        const std::lock_guard lock(m_lock);
        if (!m_partial.contains(name))
            return false;
        m_files.insert(name, m_partial.take(name));
        return true;
    }
    void abandon(const QString& name) override
    {
        const std::lock_guard lock(m_lock);
        m_partial.remove(name);
    }

private:
    mutable std::mutex m_lock;
    QHash<QString, QByteArray> m_files;
    QHash<QString, QByteArray> m_partial;
    QStringList m_begun;
};

inline QStringList ids(const QList<Peer>& peers)
{
    QStringList out;
    for (const Peer& p : peers)
        out.append(p.id);
    return out;
}

// A host session registered with a hub, and the connections made to it.
class LiveNet {
public:
    struct Guest {
        Connection link;
        std::unique_ptr<LiveSession> session;
        Reported reported;
    };
    // A guest played by hand: a bare channel that says what the test tells it.
    struct RawGuest {
        Connection link;
        std::unique_ptr<Channel> channel;
        Heard heard;

        void send(const WireMessage& message) { channel->send(message); }
        std::optional<Peer> you() const
        {
            const auto welcome = heard.last<WireMessage::Welcome>();
            return welcome ? std::optional(welcome->you) : std::nullopt;
        }
    };

    explicit LiveNet(
        const QString& text = {}, const Peer& me = person(QStringLiteral("host"), QStringLiteral("Hana")))
    {
        host = LiveSession::hosting(scheduler, test::noteText(AttributedString(text)), me, invite);
        hostReported.watch(*host);
        hub.add(*host);
    }

    // A guest session dialling the host with the given invite (the host's
    // by default), from the given remote end when the transport tells one.
    Guest& join(const Peer& me, std::optional<Invite> with = std::nullopt,
        std::optional<QByteArray> remoteID = std::nullopt)
    {
        auto guest = std::make_unique<Guest>();
        guest->link.streams.fromHost->remoteID = std::move(remoteID);
        guest->session = LiveSession::joining(
            scheduler, with.value_or(host->invite()), me, guest->link.streams.fromGuest, test::noteText());
        guest->reported.watch(*guest->session);
        LiveSession* session = guest->session.get();
        guest->link.toGuest = [session](QByteArrayView data) { session->receive(data); };
        guest->link.guestEnd = [session] { session->streamEnded(); };
        plug(guest->link);
        connections.push_back(&guest->link);
        guests.push_back(std::move(guest));
        return *guests.back();
    }

    // A raw guest that has said nothing yet beyond its preamble and handshake.
    RawGuest& connect(
        std::optional<Invite> with = std::nullopt, std::optional<QByteArray> remoteID = std::nullopt)
    {
        const Invite used = with.value_or(host->invite());
        auto raw = std::make_unique<RawGuest>();
        raw->link.streams.fromHost->remoteID = std::move(remoteID);
        raw->channel = std::make_unique<Channel>(
            raw->link.streams.fromGuest, Channel::Role::guest, used.key(), used.sessionID().toUtf8());
        listen(*raw->channel, raw->heard);
        Channel* channel = raw->channel.get();
        raw->link.toGuest = [channel](QByteArrayView data) { channel->receive(data); };
        raw->link.guestEnd = [channel] { channel->close(EndReason::lost); };
        plug(raw->link);
        connections.push_back(&raw->link);
        raw->channel->start();
        raws.push_back(std::move(raw));
        return *raws.back();
    }

    // A raw guest that said hello and was welcomed (or refused).
    RawGuest& hello(const Peer& me, qint64 version = LiveSession::protocolVersion,
        std::optional<QByteArray> remoteID = std::nullopt)
    {
        RawGuest& raw = connect(std::nullopt, std::move(remoteID));
        drain();
        raw.send(WireMessage::Hello {me, version});
        drain();
        return raw;
    }

    // Delivers everything, ends included, until nothing moves.
    void drain()
    {
        bool moved = true;
        while (moved) {
            moved = false;
            for (std::size_t i = 0; i < connections.size(); ++i)
                moved = connections[i]->step() || moved;
            scheduler.runPending();
        }
    }

    // Lets time pass a second at a time, every connection kept alive meanwhile.
    void pass(double seconds)
    {
        for (; seconds > 0; seconds -= 1) {
            scheduler.advance(std::min(seconds, 1.0));
            drain();
        }
    }

    // Drains, then lets a frame pass, in which the host passes carets on.
    void frame()
    {
        drain();
        scheduler.advance(LiveSession::cursorFrame);
        drain();
    }

    // Drains, waiting for the sessions' file queues too, until nothing is
    // left: a file result handled by the last runPending may have written more.
    void settle()
    {
        for (;;) {
            drain();
            bool working = host->waitForFiles();
            for (const auto& guest : guests)
                working = guest->session->waitForFiles() || working;
            const bool idle = std::all_of(
                connections.begin(), connections.end(), [](const Connection* c) { return c->isIdle(); });
            if (!working && idle)
                return;
            scheduler.runPending();
        }
    }

    ManualScheduler scheduler;
    LiveHub hub {scheduler};
    Invite invite = liveInvite();
    std::unique_ptr<LiveSession> host;
    Reported hostReported;
    std::vector<std::unique_ptr<Guest>> guests;
    std::vector<std::unique_ptr<RawGuest>> raws;
    std::vector<Connection*> connections;

private:
    void plug(Connection& link)
    {
        const auto handle = std::make_shared<StreamHandle>(
            hub.accept(link.streams.fromHost, link.streams.fromHost->remoteID));
        link.toHost = [handle](QByteArrayView data) { handle->data(data); };
        link.hostEnd = [handle] { handle->closed(); };
    }
};

// A guest session facing a host played by hand.
class ScriptedHost {
public:
    explicit ScriptedHost(const Peer& me = person(QStringLiteral("gus")))
    {
        guest = LiveSession::joining(scheduler, invite, me, link.streams.fromGuest, test::noteText());
        reported.watch(*guest);
        channel = std::make_unique<Channel>(link.streams.fromHost, Channel::Role::host, invite.key());
        channel->clock = [this] { return scheduler.now(); };
        listen(*channel, heard);
        channel->start();
        Channel* host = channel.get();
        link.toHost = [this, host](QByteArrayView data) {
            // The hub's part: the preamble is read before the channel sees a byte.
            QByteArrayView rest = data;
            const qsizetype skip = std::min(rest.size(), LiveHub::preambleBytes - preambleRead);
            preambleRead += skip;
            rest = rest.sliced(skip);
            if (!rest.isEmpty())
                host->receive(rest);
        };
        link.hostEnd = [host] { host->close(EndReason::lost); };
        LiveSession* session = guest.get();
        link.toGuest = [session](QByteArrayView data) { session->receive(data); };
        link.guestEnd = [session] { session->streamEnded(); };
    }

    void drain()
    {
        while (link.step())
            scheduler.runPending();
        scheduler.runPending();
    }

    void settle()
    {
        for (;;) {
            drain();
            if (!guest->waitForFiles() && link.isIdle())
                return;
            scheduler.runPending();
        }
    }

    // The guest's hello answered with a welcome of the given text and revision.
    void welcome(const QString& text = QStringLiteral("Hello"), qint64 revision = 0, QList<Peer> peers = {})
    {
        Delta doc;
        doc.insert(text);
        welcome(doc, revision, std::move(peers));
    }

    void welcome(const Delta& doc, qint64 revision = 0, QList<Peer> peers = {})
    {
        drain();
        Peer you = guest->me();
        you.color = LiveSession::palette[1];
        you.role = PeerRole::editor;
        if (peers.isEmpty())
            peers = {Peer {QStringLiteral("host"), QStringLiteral("Hana"), LiveSession::palette[0],
                         PeerRole::host},
                you};
        channel->send(WireMessage::Welcome {you, peers, revision, doc});
        drain();
    }

    void send(const WireMessage& message)
    {
        channel->send(message);
        drain();
    }

    ManualScheduler scheduler;
    Invite invite = liveInvite();
    Connection link;
    std::unique_ptr<LiveSession> guest;
    Reported reported;
    std::unique_ptr<Channel> channel;
    Heard heard;

private:
    qsizetype preambleRead = 0;
};

} // namespace velto::test
