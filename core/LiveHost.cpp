#include "core/LiveHost.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace velto {

LiveHost::LiveHost(LiveSession::Shared& shared)
    : m_shared(shared)
    , m_admission(shared.scheduler, shared.lifetime)
    , m_carets(shared.scheduler, shared.lifetime, LiveSession::cursorFrame,
          [this](const QList<WireMessage::Cursor>& c) { passCursors(c); })
    , m_welcome({shared.scheduler, shared.lifetime, *shared.text, shared.transfers(),
          [this] { return m_server.revision(); }, [this](Channel& channel) { welcomed(channel); },
          [this](Channel& channel) {
              // Its app is older than parts: a newer one would take the note.
              dismiss(channel, WireMessage::Bye {EndReason::version, std::nullopt});
          },
          [this] { welcomesReady(); }})
{
}

StreamHandle LiveHost::accept(std::shared_ptr<ByteStream> stream, std::optional<QByteArray> remoteID)
{
    if (m_shared.state().kind() != LiveSession::State::Kind::live)
        return m_shared.turnAway(std::move(stream), WireMessage::Bye {EndReason::stopped, m_shared.me.name});
    if (remoteID) {
        if (const auto until = m_admission.heldOffUntil(remoteID, {})) {
            if (m_admission.canHoldBack())
                return m_admission.holdBack(std::move(stream), *until);
            // As its hello would be while it is held off.
            return m_shared.turnAway(
                std::move(stream), WireMessage::Bye {EndReason::outOfStep, std::nullopt});
        }
    }
    makeRoomForUnauthenticated(remoteID);
    const std::shared_ptr<Channel> channel = m_shared.makeChannel(std::move(stream), std::nullopt);
    channel->remoteID = std::move(remoteID);
    channel->limitFrames(LiveSession::firstFrameLimit);
    Channel* raw = channel.get();
    channel->onAuthenticated = m_shared.lifetime.bind([this, raw] { authenticated(*raw); });
    channel->onMessage
        = m_shared.lifetime.bind([this, raw](const WireMessage& message) { handle(*raw, message); });
    channel->onClose = m_shared.lifetime.bind([this, raw](std::optional<EndReason> reason) {
        // A guest that showed the key and then a frame longer than it may
        // send before its welcome is let go like one that says too much.
        if (reason == EndReason::ended && !raw->welcomed && raw->isAuthenticated())
            holdOffWaiting(*raw);
        channelClosed(*raw);
    });
    m_shared.channels.push_back(channel);
    channel->start();
    const std::weak_ptr<Channel> weak = channel;
    m_shared.scheduler.after(LiveSession::authenticationTimeout, weak, [weak] {
        if (const auto c = weak.lock(); c && !c->isAuthenticated())
            c->close();
    });
    return Channel::feeding(weak);
}

qsizetype LiveHost::admittedChannels() const
{
    return std::count_if(
        m_shared.channels.cbegin(), m_shared.channels.cend(), [](const auto& c) { return c->admitted; });
}

// A stream still short of the key gives way to a new one: an invited guest
// shows the key within a round trip of its handshake, so only a peer
// without it is ever cut off this way. It goes first from the remote end
// holding the most such streams (the newcomer's own included), then one that
// has not finished its handshake, the oldest among equals: streams from
// elsewhere cannot push out a guest that is just about to say hello.
void LiveHost::makeRoomForUnauthenticated(const std::optional<QByteArray>& remoteID)
{
    std::vector<Channel*> waiting;
    for (const auto& c : m_shared.channels) {
        if (!c->isAuthenticated())
            waiting.push_back(c.get());
    }
    if (qsizetype(waiting.size()) < LiveSession::maxUnauthenticated)
        return;
    const auto rank = [&](const Channel* c) {
        const auto fromThere = std::count_if(
            waiting.begin(), waiting.end(), [&](const Channel* o) { return o->remoteID == c->remoteID; });
        return std::pair(fromThere + (c->remoteID == remoteID ? 1 : 0), !c->isReady());
    };
    Channel* victim = waiting.front();
    for (Channel* c : waiting) {
        if (rank(c) > rank(victim))
            victim = c;
    }
    // A guest in a crowd may be among them: one whose handshake is done is told.
    turnAway(*victim, WireMessage::Bye {EndReason::full, std::nullopt});
}

// A guest takes a place once it has shown the key, or waits in turn for one.
void LiveHost::authenticated(Channel& channel)
{
    if (admittedChannels() < LiveSession::maxChannels) {
        channel.admitted = true;
        return;
    }
    if (qsizetype(m_queue.size()) < LiveSession::maxQueued) {
        m_queue.push_back({m_shared.listed(channel), m_shared.scheduler.now(), std::nullopt});
        return;
    }
    turnAway(channel, WireMessage::Bye {EndReason::full, std::nullopt});
}

LiveHost::Queued* LiveHost::queuedFor(const Channel& channel)
{
    const auto found = std::find_if(m_queue.begin(), m_queue.end(),
        [&channel](const Queued& queued) { return queued.channel.lock().get() == &channel; });
    return found == m_queue.end() ? nullptr : &*found;
}

// A place may have come free: the guest waiting longest takes it, and is
// heard as if its hello had come now.
void LiveHost::admitQueued()
{
    while (!m_queue.empty() && admittedChannels() < LiveSession::maxChannels) {
        Queued next = std::move(m_queue.front());
        m_queue.pop_front();
        const std::shared_ptr<Channel> channel = next.channel.lock();
        if (!channel || channel->isClosed() || !m_shared.isListed(*channel))
            continue;
        channel->admitted = true;
        if (next.hello)
            hello(*channel, *next.hello);
    }
}

// After the turn in which a place was let go, so that taking it never runs
// inside whatever let it go.
void LiveHost::placeFreed()
{
    if (m_queue.empty() || std::exchange(m_admitPosted, true))
        return;
    m_shared.scheduler.post(m_shared.lifetime, [this] {
        m_admitPosted = false;
        admitQueued();
    });
}

// A message too large for one frame can never reach this guest: rather than
// leave it waiting or retrying, it is told why and let go.
bool LiveHost::deliver(Channel& channel, const WireMessage& message)
{
    if (channel.send(message))
        return true;
    if (channel.canSend())
        dismiss(channel, WireMessage::Bye {EndReason::tooLarge, m_shared.me.name});
    return false;
}

void LiveHost::handle(Channel& channel, const WireMessage& message)
{
    // A channel already put out of the session may still deliver what it
    // sent before its farewell is written; none of it counts.
    if (!m_shared.isListed(channel))
        return;
    if (!channel.welcomed && !withinWaitingBudget(channel))
        return;
    // Waiting for a place, a guest is only heard saying hello or leaving;
    // one back before its old link was found dead takes that link's place.
    if (Queued* queued = queuedFor(channel)) {
        const auto* m = message.as<WireMessage::Hello>();
        const Channel* old = m ? joinedChannel(m->peer.id) : nullptr;
        if (old && old->remoteID == channel.remoteID) {
            std::erase_if(m_queue, [&](const Queued& q) { return q.channel.lock().get() == &channel; });
            channel.admitted = true;
            hello(channel, *m);
        } else if (m && !queued->hello)
            queued->hello = *m;
        else if (message.as<WireMessage::Bye>())
            channel.close();
        return;
    }
    if (Waiting* waiting = waitingFor(channel)) {
        waiting->said.append(message);
        return;
    }
    if (const auto* m = message.as<WireMessage::Hello>())
        hello(channel, *m);
    else if (const auto* m = message.as<WireMessage::Op>())
        op(channel, *m);
    else if (const auto* m = message.as<WireMessage::Cursor>())
        cursor(channel, *m);
    else if (const auto* m = message.as<WireMessage::Want>()) {
        if (channel.peer)
            m_shared.transfers().answerWant(channel, m->names);
    } else if (const auto* m = message.as<WireMessage::File>())
        m_shared.transfers().receiveChunk(channel, *m);
    else if (const auto* m = message.as<WireMessage::NoFile>())
        m_shared.transfers().fileUnavailable(m->name);
    else if (message.as<WireMessage::Bye>()) {
        drop(channel);
        channel.close();
    }
}

void LiveHost::hello(Channel& channel, const WireMessage::Hello& hello)
{
    const QString& id = hello.peer.id;
    if (!channel.helloAt)
        channel.helloAt = m_shared.scheduler.now();
    // One hello per channel: each would otherwise cost the whole note again.
    if (channel.peer) {
        drop(channel);
        channel.close();
        return;
    }
    if (hello.version != LiveSession::protocolVersion) {
        dismiss(channel, WireMessage::Bye {EndReason::version, std::nullopt});
        return;
    }
    if (id == m_shared.me.id) {
        // Everyone would take this guest for the host.
        drop(channel);
        channel.close();
        return;
    }
    if (m_admission.isRemoved(id, channel.remoteID)) {
        dismiss(channel, WireMessage::Bye {EndReason::removed, m_shared.me.name});
        return;
    }
    // Let go a moment ago for what it sent: it is not welcomed with the whole note again yet.
    if (m_admission.isHeldOff(channel.remoteID, id)) {
        dismiss(channel, WireMessage::Bye {EndReason::outOfStep, std::nullopt});
        return;
    }
    // A guest that reconnects before its old link is found dead replaces
    // itself, but only from the same remote end: an id is only a claim.
    std::vector<std::shared_ptr<Channel>> replaced;
    for (const std::shared_ptr<Channel>& other : m_shared.channels) {
        if (other.get() == &channel || !other->peer || other->peer->id != id)
            continue;
        if (other->remoteID != channel.remoteID) {
            drop(channel);
            channel.close();
            return;
        }
        replaced.push_back(other);
    }
    const AttributedString& text = m_shared.text->attributedString();
    // Longer than any guest takes: refused before anything is made for it.
    if (text.length() > LiveBudget::maxNoteLength) {
        dismiss(channel, WireMessage::Bye {EndReason::tooLarge, m_shared.me.name});
        return;
    }
    const bool longNote = text.length() > LiveSession::welcomeInlineUnits;
    // An app that takes no parts is sent the note whole, which every unit
    // takes a byte of at least.
    if (longNote && !hello.parts && text.length() > LiveWelcome::wholeBytes) {
        dismiss(channel, WireMessage::Bye {EndReason::version, std::nullopt});
        return;
    }
    // Making a long note's welcome here would stall every window: the guest,
    // which waits for its welcome anyway, waits a little longer.
    if (longNote && !m_welcome.canWelcome()) {
        m_waiting.push_back({m_shared.listed(channel), {WireMessage(hello)}});
        m_welcome.prepareRoom();
        return;
    }

    const PeerRole role = m_shared.newcomerRole();
    const Peer newcomer {id, hello.peer.name, freeColour(), role};
    QList<Peer> peers = m_shared.peers;
    peers.removeIf([&](const Peer& p) { return p.id == id; });
    peers.append(newcomer);
    WireMessage::Welcome welcome {newcomer, peers, m_server.revision(), {}};
    if (!longNote) {
        welcome.doc = Delta::document(text);
        if (!deliver(channel, welcome))
            return;
        welcomed(channel);
    }
    // The old channel goes quietly, so that neither what it still delivers
    // nor its later end touches the new entry.
    for (const std::shared_ptr<Channel>& other : replaced) {
        m_shared.unlist(*other);
        other->close();
        if (std::exchange(other->admitted, false))
            placeFreed();
    }
    channel.seenRevision = m_server.revision();
    channel.viewerBefore = role == PeerRole::viewer ? std::optional(channel.seenRevision) : std::nullopt;
    channel.peer = newcomer;
    m_shared.peers = std::move(peers);
    peersChanged(&channel);
    // Last: the welcome goes out from here on, or, when the guest's app
    // cannot take it, lets the guest go.
    if (longNote)
        m_welcome.welcome(m_shared.listed(channel), std::move(welcome), hello.parts);
}

// What the guest may send is no longer held to a waiting guest's share.
void LiveHost::welcomed(Channel& channel)
{
    channel.welcomed = true;
    channel.limitFrames(SecureStream::maxFrameLength);
}

void LiveHost::welcomesReady()
{
    if (m_shared.state().kind() == LiveSession::State::Kind::ended) {
        m_waiting.clear();
        return;
    }
    // A guest heard again may wait again, for the next welcome, with what it said.
    for (Waiting& waiting : std::exchange(m_waiting, {})) {
        const std::shared_ptr<Channel> channel = waiting.channel.lock();
        for (const WireMessage& message : std::as_const(waiting.said)) {
            if (!channel || channel->isClosed())
                break;
            handle(*channel, message);
        }
    }
}

// Before its welcome is out a guest has little to say. Memory for what it
// says (held until it is heard, or a frame on its way) stays within its own
// share and everyone's; the share ends with the guest past it.
bool LiveHost::withinWaitingBudget(Channel& channel)
{
    if (channel.heardBytes() > LiveSession::waitingBytes) {
        letGoWaiting(channel);
        return false;
    }
    qint64 all = 0;
    Channel* loudest = &channel;
    for (const std::shared_ptr<Channel>& other : m_shared.channels) {
        if (other->welcomed)
            continue;
        all += other->heardBytes();
        if (other->heardBytes() > loudest->heardBytes())
            loudest = other.get();
    }
    if (all <= LiveSession::allWaitingBytes)
        return true;
    letGoWaiting(*loudest);
    return loudest != &channel;
}

void LiveHost::letGoWaiting(Channel& channel)
{
    holdOffWaiting(channel);
    drop(channel);
    channel.close();
}

// Kept out a while by its remote end, or else by the id it said hello with.
void LiveHost::holdOffWaiting(Channel& channel)
{
    QString id = channel.peer ? channel.peer->id : QString();
    const auto waiting = std::find_if(m_waiting.begin(), m_waiting.end(),
        [&channel](const Waiting& w) { return w.channel.lock().get() == &channel; });
    if (waiting != m_waiting.end()) {
        if (const auto* hello = waiting->said.first().as<WireMessage::Hello>())
            id = hello->peer.id;
        m_waiting.erase(waiting);
    }
    if (channel.remoteID || !id.isEmpty())
        m_admission.holdOff(channel.remoteID, id);
}

LiveHost::Waiting* LiveHost::waitingFor(const Channel& channel)
{
    const auto found = std::find_if(m_waiting.begin(), m_waiting.end(),
        [&channel](const Waiting& waiting) { return waiting.channel.lock().get() == &channel; });
    return found == m_waiting.end() ? nullptr : &*found;
}

void LiveHost::op(Channel& channel, const WireMessage::Op& op)
{
    if (!channel.peer)
        return;
    // A guest sends its next change only once the last one is taken: this
    // one cannot know what the held one will become.
    if (channel.held) {
        limit(channel, LiveSession::Limit::outOfStep);
        return;
    }
    // Whatever the clock says: a change based on all the guest heard before
    // its demotion, or more, may have been made by a viewer. One made before
    // it heard is taken when based on less; it has at most one such on the
    // way, as it waits for each acknowledgement.
    if (channel.peer->role == PeerRole::viewer
        && op.revision >= channel.viewerBefore.value_or(std::numeric_limits<qint64>::min())) {
        m_admission.holdOff(channel);
        dismiss(channel, WireMessage::Bye {EndReason::viewOnly, m_shared.me.name});
        return;
    }
    if (LiveBudget::size(op.delta) > LiveBudget::maxChangeSize) {
        limit(channel, LiveSession::Limit::tooLarge);
        return;
    }
    if (const double wait = channel.budget.wait(op.delta, m_shared.scheduler.now()); wait > 0) {
        hold(channel, op, wait);
        return;
    }
    take(channel, op);
}

// The acknowledgement waits with the change, so an honest guest composes
// what it types meanwhile into its next change.
void LiveHost::hold(Channel& channel, WireMessage::Op op, double wait)
{
    channel.held = std::move(op);
    const std::weak_ptr<Channel> weak = m_shared.listed(channel);
    m_shared.scheduler.after(wait, m_shared.lifetime, [this, weak] { takeHeld(weak); });
    if (!std::exchange(channel.slowed, true))
        m_shared.tellLimited(*channel.peer, LiveSession::Limit::slowed);
}

void LiveHost::takeHeld(const std::weak_ptr<Channel>& held)
{
    const std::shared_ptr<Channel> channel = held.lock();
    if (!channel || !m_shared.isListed(*channel) || !channel->peer || !channel->held)
        return;
    WireMessage::Op op = *std::exchange(channel->held, std::nullopt);
    if (const double wait = channel->budget.wait(op.delta, m_shared.scheduler.now()); wait > 0)
        hold(*channel, std::move(op), wait);
    else
        take(*channel, op);
}

void LiveHost::take(Channel& channel, const WireMessage::Op& op)
{
    channel.budget.spend(op.delta, m_shared.scheduler.now());
    // No honest guest names a revision older than the one its last change
    // made: rebasing over what it already had would cost the host for nothing.
    const std::optional<Delta> rebased
        = op.revision < channel.seenRevision ? std::nullopt : m_server.rebase(op.delta, op.revision);
    if (!rebased) {
        limit(channel, LiveSession::Limit::outOfStep);
        return;
    }
    const qint64 length = m_shared.text->length();
    const qint64 after = LiveBudget::lengthAfter(*rebased, length);
    if (after > length && after > LiveBudget::maxNoteLength) {
        limit(channel, LiveSession::Limit::tooLarge);
        return;
    }
    m_server.local(*rebased);
    channel.seenRevision = m_server.revision();
    const QString from = channel.peer->id;
    m_carets.shift(*rebased, from);
    m_shared.applyRemote(*rebased, from);
    m_shared.tellRemoteChange(*rebased, from);
    channel.send(WireMessage::Ack {});
    broadcast(WireMessage::Remote {*rebased, from}, &channel);
    m_shared.transfers().wantMissing(LiveSession::attachmentNames(*rebased), &channel);
    trimHistory();
}

// The guest is let go with the reason, and the host told.
void LiveHost::limit(Channel& channel, LiveSession::Limit limit)
{
    const Peer guest = *channel.peer;
    if (limit != LiveSession::Limit::slowed)
        m_admission.holdOff(channel);
    if (limit == LiveSession::Limit::tooLarge)
        dismiss(channel, WireMessage::Bye {EndReason::tooLarge, m_shared.me.name});
    else if (limit == LiveSession::Limit::outOfStep)
        dismiss(channel, WireMessage::Bye {EndReason::outOfStep, std::nullopt});
    // Closed at once: what it was never going to take goes with the stream,
    // after the farewell, which it reads if it reads again at all.
    else if (limit == LiveSession::Limit::fellBehind)
        turnAway(channel, WireMessage::Bye {EndReason::outOfStep, std::nullopt});
    m_shared.tellLimited(guest, limit);
}

// Lets go every guest past its bound, then the ones holding most until all
// of them together are within theirs.
void LiveHost::enforceBudgets()
{
    qint64 all = 0;
    std::vector<Channel*> joined;
    for (const std::shared_ptr<Channel>& channel : std::vector(m_shared.channels)) {
        if (!channel->peer || !m_shared.isListed(*channel))
            continue;
        if (channel->bytesBehind() > LiveSession::maxBytesBehind) {
            limit(*channel, LiveSession::Limit::fellBehind);
            continue;
        }
        all += channel->bytesBehind();
        joined.push_back(channel.get());
    }
    std::sort(joined.begin(), joined.end(),
        [](const Channel* a, const Channel* b) { return a->bytesBehind() > b->bytesBehind(); });
    for (Channel* channel : joined) {
        if (all <= LiveSession::allBytesBehind)
            break;
        all -= channel->bytesBehind();
        limit(*channel, LiveSession::Limit::fellBehind);
    }
}

// A guest that takes nothing for a long while, or whose welcome never ends.
bool LiveHost::isStuck(const Channel& channel, double now) const
{
    if (!channel.peer)
        return false;
    const std::optional<double> writing = channel.writingSince();
    return (writing && now - *writing > LiveSession::stallLimit)
        || (!channel.welcomed && channel.helloAt && now - *channel.helloAt > LiveSession::welcomeLimit);
}

// The history keeps what the guest furthest behind may still base a change
// on; with nobody joined, nothing.
void LiveHost::trimHistory()
{
    qint64 needed = m_server.revision();
    for (const std::shared_ptr<Channel>& channel : m_shared.channels) {
        if (channel->peer)
            needed = std::min(needed, channel->seenRevision);
    }
    m_server.forgetBefore(needed);
}

void LiveHost::cursor(Channel& channel, const WireMessage::Cursor& cursor)
{
    if (!channel.peer)
        return;
    // Relayed under the sender's own id, whatever the message names.
    const QString& id = channel.peer->id;
    const auto [location, length] = m_shared.clampedCaret(cursor.location, cursor.length);
    m_carets.add(id, location, length);
}

void LiveHost::passCursors(const QList<WireMessage::Cursor>& carets)
{
    for (const WireMessage::Cursor& caret : carets) {
        const auto [location, length] = m_shared.clampedCaret(caret.location, caret.length);
        m_shared.tellCursor(caret.peer, location, length);
        for (const std::shared_ptr<Channel>& channel : std::vector(m_shared.channels)) {
            if (channel->peer && channel->peer->id != caret.peer && m_shared.isListed(*channel))
                deliver(*channel, WireMessage::Cursor {caret.peer, location, length});
        }
    }
    enforceBudgets();
}

void LiveHost::drop(Channel& channel)
{
    if (!m_shared.isListed(channel))
        return;
    const std::optional<Peer> peer = channel.peer;
    m_shared.unlist(channel);
    if (std::exchange(channel.admitted, false))
        placeFreed();
    if (!peer)
        return;
    m_shared.peers.removeIf([&](const Peer& p) { return p.id == peer->id; });
    m_carets.forget(peer->id);
    peersChanged();
    trimHistory();
}

// Out of the session at once, so nothing it sends meanwhile is taken, and
// closed once the farewell is written.
void LiveHost::dismiss(Channel& channel, const WireMessage::Bye& bye)
{
    drop(channel);
    channel.sendAndClose(bye);
}

// Refused before it joined: told why when its handshake is done, and closed
// at once, the stream still delivering the farewell before its end, so that
// a crowd holds nothing here while its farewells go out.
void LiveHost::turnAway(Channel& channel, const WireMessage::Bye& bye)
{
    drop(channel);
    channel.sendAhead(WireMessage(bye));
    channel.close();
}

void LiveHost::channelClosed(Channel& channel)
{
    drop(channel);
    m_shared.channelClosed(channel);
}

void LiveHost::broadcast(const WireMessage& message, const Channel* except)
{
    // A guest let go on the way changes the list; it hears nothing more.
    for (const std::shared_ptr<Channel>& channel : std::vector(m_shared.channels)) {
        if (channel.get() != except && channel->peer && m_shared.isListed(*channel))
            deliver(*channel, message);
    }
    enforceBudgets();
}

void LiveHost::peersChanged(const Channel* except)
{
    m_shared.tellPeers();
    broadcast(WireMessage::Peers {m_shared.peers}, except);
}

Channel* LiveHost::joinedChannel(const QString& id) const
{
    for (const std::shared_ptr<Channel>& channel : m_shared.channels) {
        if (channel->peer && channel->peer->id == id)
            return channel.get();
    }
    return nullptr;
}

qint64 LiveHost::freeColour() const
{
    for (const qint64 colour : LiveSession::palette) {
        if (std::none_of(m_shared.peers.cbegin(), m_shared.peers.cend(),
                [&](const Peer& p) { return p.color == colour; }))
            return colour;
    }
    return LiveSession::palette[std::size_t(m_shared.peers.size()) % LiveSession::palette.size()];
}

void LiveHost::setRole(const QString& id, PeerRole role)
{
    if (role == PeerRole::host)
        return;
    Channel* channel = joinedChannel(id);
    if (!channel || channel->peer->role == role)
        return;
    channel->peer->role = role;
    channel->viewerBefore = role == PeerRole::viewer ? std::optional(m_server.revision()) : std::nullopt;
    for (Peer& peer : m_shared.peers) {
        if (peer.id == id)
            peer = *channel->peer;
    }
    peersChanged();
}

void LiveHost::remove(const QString& id)
{
    Channel* channel = joinedChannel(id);
    if (!channel)
        return;
    m_admission.remove(id, channel->remoteID);
    dismiss(*channel, WireMessage::Bye {EndReason::removed, m_shared.me.name});
}

void LiveHost::localChange(const Delta& change)
{
    m_carets.shift(change, m_shared.me.id);
    m_server.local(change);
    trimHistory();
    broadcast(WireMessage::Remote {change, m_shared.me.id});
}

void LiveHost::sendCursor(qint64 location, qint64 length)
{
    if (m_shared.state().kind() == LiveSession::State::Kind::live)
        broadcast(WireMessage::Cursor {m_shared.me.id, location, length});
}

// Keeps quiet links alive with pings and drops a silent guest.
void LiveHost::tick()
{
    const double now = m_shared.scheduler.now();
    m_admission.forgetStale();
    m_welcome.forgetStale();
    for (const std::shared_ptr<Channel>& channel : std::vector(m_shared.channels)) {
        const Queued* queued = queuedFor(*channel);
        if (now - channel->lastHeard() > LiveSession::silenceLimit)
            channel->close(EndReason::lost);
        else if (isStuck(*channel, now) && m_shared.isListed(*channel))
            limit(*channel, LiveSession::Limit::fellBehind);
        else if (queued && now - queued->since > LiveSession::queueTimeout)
            turnAway(*channel, WireMessage::Bye {EndReason::full, std::nullopt});
        // A stream that never said hello is not kept alive; a guest waiting
        // for a place, for its welcome to be made, or whose welcome is on
        // its way is, the last ahead of what waits behind its welcome.
        else if ((channel->peer || queued || waitingFor(*channel))
            && now - channel->lastSent() >= LiveSession::pingAfter)
            channel->sendAhead(WireMessage::Ping {});
    }
    std::erase_if(m_queue, [](const Queued& queued) {
        const std::shared_ptr<Channel> channel = queued.channel.lock();
        return !channel || channel->isClosed();
    });
    admitQueued();
}

void LiveHost::stop()
{
    // Unlisted first, so that no close below reports a guest leaving.
    for (std::shared_ptr<Channel>& channel : std::exchange(m_shared.channels, {})) {
        Channel& raw = *channel;
        const bool joined = raw.peer && !raw.isClosed();
        m_shared.retire(std::move(channel));
        if (joined)
            raw.sendAndClose(WireMessage::Bye {EndReason::stopped, m_shared.me.name});
        else
            raw.close();
    }
    m_shared.peers = {m_shared.me};
    m_welcome.stop();
    m_waiting.clear();
    m_queue.clear();
    m_shared.finish(EndReason::stopped);
}

void LiveHost::goOffline()
{
    m_waiting.clear();
    m_queue.clear();
    m_shared.closeAll();
    m_admission.closeHeldBack();
    m_carets.drop();
    m_shared.peers = {m_shared.me};
    m_shared.tellPeers();
}

} // namespace velto
