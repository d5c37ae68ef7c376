#include "core/LiveClient.h"

#include "core/Codec.h"
#include "platform/Threading.h"

#include <algorithm>
#include <cmath>

namespace velto {

void StreamSink::data(QByteArrayView chunk)
{
    if (onData)
        onData(chunk);
    else
        pending.append(chunk.toByteArray());
}

void StreamSink::closed()
{
    if (onClosed)
        onClosed();
    else
        closedEarly = true;
}

// The stream a session is built on. A session that has been stopped still
// has its goodbye to write, and closes its stream once that is done; until
// then it is kept alive by the closure set here.
class LiveClient::WatchedStream final : public ByteStream {
public:
    explicit WatchedStream(std::shared_ptr<ByteStream> stream)
        : m_stream(std::move(stream))
    {
    }

    void write(QByteArray bytes, Done done) override { m_stream->write(std::move(bytes), std::move(done)); }

    void close() override
    {
        m_closed = true;
        m_stream->close();
        if (Done then = std::exchange(m_whenClosed, nullptr))
            then();
    }

    // Runs once the stream is closed, at once when it already is.
    void whenClosed(Done then)
    {
        if (m_closed)
            then();
        else
            m_whenClosed = std::move(then);
    }

private:
    std::shared_ptr<ByteStream> m_stream;
    Done m_whenClosed;
    bool m_closed = false;
};

// One dial: the time-out and the completion race, and whichever comes
// first settles it.
struct LiveClient::Attempt {
    bool settled = false;
    Scheduler::Handle timeout;
};

LiveClient::Link::Link(Invite invite, std::optional<QString> ownerName, QString title)
    : m_invite(std::move(invite))
    , m_id(m_invite.code())
    , m_ownerName(std::move(ownerName))
    , m_title(std::move(title))
{
}

LiveClient::LiveClient(Scheduler& scheduler, std::function<Peer()> me, Dial dial, Crypto::RandomSource random)
    : m_scheduler(scheduler)
    , m_me(std::move(me))
    , m_dial(std::move(dial))
    , m_random(std::move(random))
{
    assertMainThread();
}

LiveClient::~LiveClient() = default;

double LiveClient::defaultBackoff(int attempts)
{
    return std::min(std::pow(2.0, attempts), 60.0);
}

LiveClient::LinkPtr LiveClient::add(
    const Invite& invite, const std::optional<QString>& ownerName, const QString& title)
{
    if (LinkPtr existing = link(invite.code()))
        return existing;
    LinkPtr added(new Link(invite, ownerName, title));
    m_links.append(added);
    changed();
    attempt(added);
    return added;
}

LiveClient::LinkPtr LiveClient::link(const QString& code) const
{
    const auto it = std::find_if(
        m_links.cbegin(), m_links.cend(), [&](const LinkPtr& link) { return link->m_id == code; });
    return it == m_links.cend() ? nullptr : *it;
}

bool LiveClient::isListed(const Link& link) const
{
    return std::any_of(
        m_links.cbegin(), m_links.cend(), [&](const LinkPtr& listed) { return listed.get() == &link; });
}

void LiveClient::leave(const QString& code)
{
    const LinkPtr left = link(code);
    if (!left)
        return;
    ++left->m_generation;
    m_links.removeOne(left);
    hangUp(*left);
    changed();
}

void LiveClient::retryNow()
{
    for (const LinkPtr& link : QList(m_links)) {
        if (link->m_status != Status::waiting || link->m_connecting)
            continue;
        ++link->m_generation;
        link->m_attempts = 0;
        attempt(link);
    }
}

void LiveClient::disconnectAll()
{
    for (const LinkPtr& link : QList(m_links)) {
        ++link->m_generation;
        hangUp(*link);
        link->m_status = Status::waiting;
        link->m_connecting = false;
    }
}

// Stops the link's session without hearing back from it. The session says
// goodbye and lives on until that has been written and its stream closed.
void LiveClient::hangUp(Link& link)
{
    std::shared_ptr<LiveSession> session = std::exchange(link.m_session, nullptr);
    std::shared_ptr<WatchedStream> stream = std::exchange(link.m_stream, nullptr);
    if (!session)
        return;
    session->onStateChange = nullptr;
    session->onWelcome = nullptr;
    session->stop();
    stream->whenClosed([scheduler = &m_scheduler, session] {
        // Runs inside the session's own close; it is let go afterwards.
        scheduler->post(Scheduler::Context::unowned(), [session] {});
    });
}

// Sessions are let go later: this may run inside one of their callbacks.
void LiveClient::release(std::shared_ptr<LiveSession> session)
{
    if (session)
        m_scheduler.post(Scheduler::Context::unowned(), [session = std::move(session)] {});
}

void LiveClient::changed()
{
    if (onChange)
        onChange();
}

void LiveClient::attempt(const LinkPtr& link)
{
    if (!isListed(*link) || link->m_connecting || link->m_status == Status::online)
        return;
    link->m_connecting = true;
    const quint64 generation = ++link->m_generation;
    auto sink = std::make_shared<StreamSink>();
    auto dial = std::make_shared<Attempt>();
    const std::weak_ptr<const void> alive = m_lifetime.token();
    const std::weak_ptr<Link> weakLink = link;

    dial->timeout = m_scheduler.after(dialTimeout, m_lifetime, [this, weakLink, dial, generation] {
        const LinkPtr link = weakLink.lock();
        if (!link || dial->settled || link->m_generation != generation)
            return;
        dial->settled = true;
        failed(link, generation);
    });

    // The completion may run on any thread; it only posts.
    Scheduler* scheduler = &m_scheduler;
    m_dial(link->m_invite, sink,
        [this, scheduler, alive, weakLink, dial, sink, generation](std::shared_ptr<ByteStream> stream) {
            // Unowned: a stream that arrives after the client is gone is still closed.
            scheduler->post(Scheduler::Context::unowned(),
                [this, alive, weakLink, dial, sink, generation, stream = std::move(stream)] {
                    const LinkPtr link = weakLink.lock();
                    if (alive.expired() || !link) {
                        if (stream)
                            stream->close();
                        return;
                    }
                    completed(link, dial, generation, stream, sink);
                });
        });
}

void LiveClient::completed(const LinkPtr& link, const std::shared_ptr<Attempt>& dial, quint64 generation,
    std::shared_ptr<ByteStream> stream, std::shared_ptr<StreamSink> sink)
{
    if (dial->settled || link->m_generation != generation) {
        if (stream)
            stream->close();
        return;
    }
    dial->settled = true;
    dial->timeout.cancel();
    if (stream)
        connected(link, std::move(stream), *sink);
    else
        failed(link, generation);
}

void LiveClient::failed(const LinkPtr& link, quint64 generation)
{
    if (link->m_generation != generation || !isListed(*link))
        return;
    link->m_connecting = false;
    scheduleRetry(link);
    changed();
}

void LiveClient::scheduleRetry(const LinkPtr& link)
{
    ++link->m_attempts;
    const quint64 generation = ++link->m_generation;
    m_scheduler.after(backoff(link->m_attempts), m_lifetime, [this, weakLink = std::weak_ptr(link), generation] {
        const LinkPtr link = weakLink.lock();
        if (link && link->m_generation == generation)
            attempt(link);
    });
}

void LiveClient::connected(const LinkPtr& link, std::shared_ptr<ByteStream> stream, StreamSink& sink)
{
    auto watched = std::make_shared<WatchedStream>(std::move(stream));
    std::shared_ptr<LiveSession> session
        = LiveSession::joining(m_scheduler, link->m_invite, m_me(), watched, textFor(link->m_invite), m_random);
    release(std::exchange(link->m_session, session));
    link->m_stream = watched;

    const std::weak_ptr<Link> weakLink = link;
    const std::weak_ptr<LiveSession> weakSession = session;
    // Both callbacks go on before any early bytes are replayed: those can
    // end the session at once, and the link must hear of it.
    session->onWelcome = m_lifetime.bind([this, weakLink, weakSession] {
        const LinkPtr link = weakLink.lock();
        if (link && link->m_session == weakSession.lock())
            welcomed(link);
    });
    session->onStateChange = m_lifetime.bind([this, weakLink, weakSession](const LiveSession::State& state) {
        const LinkPtr link = weakLink.lock();
        if (!link || link->m_session != weakSession.lock())
            return;
        if (state.kind() == LiveSession::State::Kind::ended)
            sessionEnded(link, state.reason().value_or(EndReason::ended), state.by());
    });
    sink.onData = [weakSession](QByteArrayView chunk) {
        if (const auto session = weakSession.lock())
            session->receive(chunk);
    };
    sink.onClosed = [weakSession] {
        if (const auto session = weakSession.lock())
            session->streamEnded();
    };
    changed();

    for (const QByteArray& chunk : std::exchange(sink.pending, {}))
        sink.onData(chunk);
    if (std::exchange(sink.closedEarly, false))
        sink.onClosed();
}

void LiveClient::welcomed(const LinkPtr& link)
{
    const LiveSession& session = *link->m_session;
    link->m_connecting = false;
    link->m_attempts = 0;
    link->m_status = Status::online;
    const QList<Peer>& peers = session.peers();
    const auto host
        = std::find_if(peers.cbegin(), peers.cend(), [](const Peer& p) { return p.role == PeerRole::host; });
    if (host != peers.cend())
        link->m_ownerName = host->name;
    link->m_title = Codec::document(session.text()->attributedString()).title();
    changed();
    if (onOnline)
        onOnline(link);
}

void LiveClient::sessionEnded(const LinkPtr& link, EndReason reason, std::optional<QString> by)
{
    if (!isListed(*link))
        return;
    const bool wasOnline = link->m_status == Status::online;
    release(std::exchange(link->m_session, nullptr));
    link->m_stream.reset();
    link->m_connecting = false;
    link->m_status = Status::waiting;

    switch (reason) {
    case EndReason::stopped:
    case EndReason::left:
    case EndReason::removed:
    // Dialling again would only fetch the same refusal.
    case EndReason::tooLarge:
        m_links.removeOne(link);
        changed();
        if (onEnded)
            onEnded(link, reason, by);
        return;
    default:
        // The retry is in place before anyone hears of the end, so that a
        // handler calling retryNow() or leave() finds the link settled.
        scheduleRetry(link);
        changed();
        if (wasOnline && onOffline)
            onOffline(link, reason);
        // Only a host's farewell ends a session with these before its welcome.
        else if (!wasOnline && onTurnedAway
            && (reason == EndReason::full || reason == EndReason::outOfStep || reason == EndReason::version))
            onTurnedAway(link, reason);
        return;
    }
}

} // namespace velto
