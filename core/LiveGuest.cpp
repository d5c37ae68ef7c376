/*
 * Runs the guest's end of a shared note over one channel to the host. After the handshake it says
 * hello, and the welcome, whole or in parts, fills the text, creates m_client and makes the
 * session live. From then on local edits pass through m_client, which hands them to sendOp(),
 * while the host's changes pass through it before they reach the text. A set m_client therefore
 * means welcomed, and it decides which end reason is reported when the channel closes or falls
 * silent.
 */
#include "core/LiveGuest.h"

namespace velto {

LiveGuest::LiveGuest(LiveSession::Shared& shared)
    : m_shared(shared)
{
}

void LiveGuest::dial(std::shared_ptr<ByteStream> stream)
{
    const std::shared_ptr<Channel> channel
        = m_shared.makeChannel(std::move(stream), m_shared.invite.sessionID().toUtf8());
    Channel* raw = channel.get();
    const Lifetime& lifetime = m_shared.lifetime;
    // The channel owns these callbacks, so they capture a plain pointer; a shared one would keep
    // the channel alive through itself.
    channel->onReady = lifetime.bind([this, raw] {
        // The last field says this guest takes a note in parts. Without it the host refuses a note
        // longer than LiveWelcome::wholeBytes with EndReason::version.
        raw->send(WireMessage::Hello {m_shared.me, LiveSession::protocolVersion, true});
    });
    channel->onMessage = lifetime.bind([this](const WireMessage& message) { handle(message); });
    channel->onClose = lifetime.bind([this, raw](std::optional<EndReason> reason) {
        m_shared.channelClosed(*raw);
        channelClosed(*raw, reason);
    });
    m_shared.channels = {channel};
}

Channel* LiveGuest::hostChannel() const
{
    return !m_shared.channels.empty() ? m_shared.channels.front().get() : nullptr;
}

void LiveGuest::receive(QByteArrayView data)
{
    if (Channel* channel = hostChannel())
        channel->receive(data);
}

void LiveGuest::streamEnded()
{
    // This is not always the reason reported: channelClosed() turns it into mismatch or notFound
    // when no welcome has been taken yet.
    if (Channel* channel = hostChannel())
        channel->close(EndReason::lost);
}

void LiveGuest::handle(const WireMessage& message)
{
    if (!m_shared.state().isActive())
        return;
    if (const auto* m = message.as<WireMessage::Welcome>())
        welcome(*m);
    else if (const auto* m = message.as<WireMessage::Part>())
        part(*m);
    else if (const auto* m = message.as<WireMessage::Remote>())
        remote(*m);
    else if (message.as<WireMessage::Ack>())
        acknowledged();
    else if (const auto* m = message.as<WireMessage::Cursor>()) {
        const auto [location, length] = m_shared.clampedCaret(m->location, m->length);
        m_shared.tellCursor(m->peer, location, length);
    } else if (const auto* m = message.as<WireMessage::Peers>())
        peersReceived(m->peers);
    else if (const auto* m = message.as<WireMessage::Bye>())
        m_shared.finish(m->reason, m->by);
    else if (const auto* m = message.as<WireMessage::Want>()) {
        if (Channel* channel = hostChannel())
            m_shared.transfers().answerWant(*channel, m->names);
    } else if (const auto* m = message.as<WireMessage::File>()) {
        if (Channel* channel = hostChannel())
            m_shared.transfers().receiveChunk(*channel, *m);
    } else if (const auto* m = message.as<WireMessage::NoFile>())
        m_shared.transfers().fileUnavailable(m->name);
}

void LiveGuest::welcome(const WireMessage::Welcome& welcome)
{
    // A new welcome discards whatever had arrived for an earlier one, so parts of two notes never
    // mix.
    m_arriving.reset();
    if (welcome.parts > 0) {
        m_arriving.emplace(Arriving {welcome, welcome.doc.ops()});
        return;
    }
    takeWelcome(welcome, welcome.doc);
}

// A long note arrives in parts after its welcome, each taken as it comes;
// more than any note a guest may hold is not waited for.
void LiveGuest::part(const WireMessage::Part& part)
{
    if (!m_arriving)
        return;
    for (const DeltaOp& op : part.doc.ops())
        m_arriving->units += op.isInsert() ? op.text().size() : 0;
    m_arriving->ops.append(part.doc.ops());
    // The operations are bounded as well as the text, because those that insert nothing add no
    // units and could otherwise pile up without end.
    if (m_arriving->units > LiveBudget::maxNoteLength || m_arriving->ops.size() > LiveBudget::maxNoteLength) {
        m_arriving.reset();
        m_shared.finish(EndReason::tooLarge);
        return;
    }
    // With three parts announced, the first two return here and the third goes on to take the
    // note.
    if (++m_arriving->parts < m_arriving->welcome.parts)
        return;
    // Moving out of the optional leaves it set, so it is reset explicitly; a surplus part then
    // finds nothing to join.
    Arriving arrived = std::move(*m_arriving);
    m_arriving.reset();
    takeWelcome(arrived.welcome, Delta::raw(std::move(arrived.ops)));
}

void LiveGuest::takeWelcome(const WireMessage::Welcome& welcome, const Delta& doc)
{
    // The host's version of this guest replaces its own, as the host chooses the colour and role.
    m_shared.me = welcome.you;
    m_shared.peers = welcome.peers;
    m_shared.text.takeRemote(doc, welcome.peers.isEmpty() ? QString() : welcome.peers.first().id);
    // The text and the client are in place before the state goes live, because localChange() needs
    // both a live state and a client.
    m_client.emplace(
        welcome.revision, [this](const Delta& change, qint64 revision) { sendOp(change, revision); });
    m_shared.setState(LiveSession::State::live());
    m_shared.tellWelcome();
    m_shared.tellPeers();
    m_shared.transfers().wantMissing(
        LiveSession::attachmentNames(m_shared.text->attributedString()), hostChannel());
}

void LiveGuest::remote(const WireMessage::Remote& remote)
{
    if (!m_client)
        return;
    // The host's change does not account for edits still waiting here, so the client adapts it to
    // this text. If one unit typed at 0 is unacknowledged, a host insert at 1 lands at 2.
    const Delta change = m_client->remote(remote.delta);
    m_shared.applyRemote(change, remote.from);
    m_shared.tellRemoteChange(change, remote.from);
    m_shared.transfers().wantMissing(LiveSession::attachmentNames(change), hostChannel());
}

void LiveGuest::acknowledged()
{
    if (!m_client)
        return;
    m_client->acknowledged();
    // An acknowledgement may release the next change that built up behind the last one, so the
    // caret waits until nothing is left.
    if (m_client->isSettled() && m_pendingCursor) {
        const auto [location, length] = *std::exchange(m_pendingCursor, std::nullopt);
        if (Channel* channel = hostChannel())
            channel->send(WireMessage::Cursor {m_shared.me.id, location, length});
    }
}

void LiveGuest::peersReceived(const QList<Peer>& peers)
{
    // The role must be read before the list is replaced, or the two would always compare equal.
    const PeerRole before = m_shared.currentRole();
    m_shared.peers = peers;
    m_shared.tellPeers();
    const PeerRole after = m_shared.currentRole();
    if (after != before)
        m_shared.tellRoleChange(after);
}

void LiveGuest::channelClosed(Channel& channel, std::optional<EndReason> reason)
{
    if (!m_shared.isListed(channel) || !m_shared.state().isActive())
        return;
    const bool mismatch = reason == EndReason::mismatch;
    if (m_client)
        m_shared.finish(mismatch ? EndReason::mismatch : EndReason::lost);
    // Before the welcome: a host that answered the handshake routed us to
    // the note, so the key must have failed; one that never answered has no such note.
    else
        m_shared.finish(mismatch || channel.isReady() ? EndReason::mismatch : EndReason::notFound);
}

void LiveGuest::localChange(const Delta& change)
{
    if (m_shared.state().kind() != LiveSession::State::Kind::live || !m_client)
        return;
    // The host would refuse it and let this guest go: it goes now, without
    // sending what can never be taken.
    // The change is in the text already; the host has the text as it was before.
    const qint64 after = m_shared.text->length();
    // Undoing the change gives the host's length: 1000 now, after inserting 5 and removing 2, was
    // 997. Only growth past the limit ends the session, so an overlong note can still be
    // shortened. The host applies the same rule in take().
    qint64 length = after;
    for (const DeltaOp& op : change.ops()) {
        if (op.isInsert())
            length -= op.text().size();
        else if (op.isRemove())
            length += op.count();
    }
    if (LiveBudget::size(change) > LiveBudget::maxChangeSize
        || (after > length && after > LiveBudget::maxNoteLength)) {
        m_shared.finish(EndReason::tooLarge);
        return;
    }
    m_client->local(change);
    m_lastEdit = m_shared.scheduler.now();
}

void LiveGuest::sendOp(const Delta& change, qint64 revision)
{
    Channel* channel = hostChannel();
    if (!channel)
        return;
    if (!channel->send(WireMessage::Op {revision, change})) {
        // An edit the host can never receive would hold back every later one.
        if (channel->canSend())
            m_shared.finish(EndReason::tooLarge);
        return;
    }
    // The guest's own new attachments follow the change that names them
    // unasked, so the host, which takes only files its note names, has the
    // change first; its request for them finds them already under way.
    m_shared.transfers().sendOwn(LiveSession::attachmentNames(change), *channel);
}

void LiveGuest::sendCursor(qint64 location, qint64 length)
{
    if (m_shared.state().kind() != LiveSession::State::Kind::live)
        return;
    if (!m_client || !m_client->isSettled()) {
        m_pendingCursor = {location, length};
        return;
    }
    // An older caret still held would otherwise go out after this one, at the next
    // acknowledgement.
    m_pendingCursor.reset();
    if (Channel* channel = hostChannel())
        channel->send(WireMessage::Cursor {m_shared.me.id, location, length});
}

bool LiveGuest::isSettled() const
{
    return !m_client || m_client->isSettled();
}

bool LiveGuest::hasUnconfirmedEdits() const
{
    // An acknowledgement says only that the host applied the change, so an edit stays unconfirmed
    // until hostWriteWindow has passed since it was made, even when settled.
    return !isSettled()
        || (m_lastEdit && m_shared.scheduler.now() - *m_lastEdit < LiveSession::hostWriteWindow);
}

// A guest ends its session when the host falls silent.
void LiveGuest::tick()
{
    Channel* channel = hostChannel();
    if (!channel || !m_shared.state().isActive())
        return;
    const double now = m_shared.scheduler.now();
    if (now - channel->lastHeard() > LiveSession::silenceLimit)
        m_shared.finish(m_client ? EndReason::lost : EndReason::notFound);
    else if (now - channel->lastSent() >= LiveSession::pingAfter)
        channel->send(WireMessage::Ping {});
}

void LiveGuest::stop()
{
    // The list is emptied first, so a close during the farewell finds its channel unlisted and
    // channelClosed() does not report the connection as lost.
    for (std::shared_ptr<Channel>& channel : std::exchange(m_shared.channels, {})) {
        Channel& raw = *channel;
        m_shared.retire(std::move(channel));
        raw.sendAndClose(WireMessage::Bye {EndReason::left, std::nullopt});
    }
    m_shared.finish(EndReason::left);
}

} // namespace velto
