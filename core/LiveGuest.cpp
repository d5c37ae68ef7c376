#include "core/LiveGuest.h"

namespace velto {

LiveGuest::LiveGuest(LiveSession& session)
    : m_session(session)
{
}

void LiveGuest::dial(std::shared_ptr<ByteStream> stream)
{
    const std::shared_ptr<Channel> channel
        = m_session.makeChannel(std::move(stream), m_session.m_invite.sessionID().toUtf8());
    Channel* raw = channel.get();
    const Lifetime& lifetime = m_session.m_lifetime;
    channel->onReady = lifetime.bind([this, raw] {
        raw->send(WireMessage::Hello {m_session.m_me, LiveSession::protocolVersion});
    });
    channel->onMessage = lifetime.bind([this](const WireMessage& message) { handle(message); });
    channel->onClose = lifetime.bind([this, raw](std::optional<EndReason> reason) {
        m_session.channelClosed(*raw);
        channelClosed(*raw, reason);
    });
    m_session.m_channels = {channel};
}

Channel* LiveGuest::hostChannel() const
{
    return !m_session.m_channels.empty() ? m_session.m_channels.front().get() : nullptr;
}

void LiveGuest::receive(QByteArrayView data)
{
    if (Channel* channel = hostChannel())
        channel->receive(data);
}

void LiveGuest::streamEnded()
{
    if (Channel* channel = hostChannel())
        channel->close(EndReason::lost);
}

void LiveGuest::handle(const WireMessage& message)
{
    if (!m_session.m_state.isActive())
        return;
    if (const auto* m = message.as<WireMessage::Welcome>())
        welcome(*m);
    else if (const auto* m = message.as<WireMessage::Remote>())
        remote(*m);
    else if (message.as<WireMessage::Ack>())
        acknowledged();
    else if (const auto* m = message.as<WireMessage::Cursor>()) {
        const auto [location, length] = m_session.clampedCaret(m->location, m->length);
        if (m_session.onCursor)
            m_session.onCursor(m->peer, location, length);
    } else if (const auto* m = message.as<WireMessage::Peers>())
        peersReceived(m->peers);
    else if (const auto* m = message.as<WireMessage::Bye>())
        m_session.finish(m->reason, m->by);
    else if (const auto* m = message.as<WireMessage::Want>()) {
        if (Channel* channel = hostChannel())
            m_session.m_transfers.answerWant(*channel, m->names);
    } else if (const auto* m = message.as<WireMessage::File>()) {
        if (Channel* channel = hostChannel())
            m_session.m_transfers.receiveChunk(*channel, *m);
    } else if (const auto* m = message.as<WireMessage::NoFile>())
        m_session.m_transfers.fileUnavailable(m->name);
}

void LiveGuest::welcome(const WireMessage::Welcome& welcome)
{
    m_session.m_me = welcome.you;
    m_session.m_peers = welcome.peers;
    m_session.m_mirror.isApplyingRemote = true;
    m_session.m_mirror.beginEditing();
    m_session.m_mirror.deleteCharacters({0, m_session.m_mirror.length()});
    welcome.doc.apply(m_session.m_mirror);
    m_session.m_mirror.endEditing();
    m_session.m_mirror.isApplyingRemote = false;
    m_client.emplace(
        welcome.revision, [this](const Delta& change, qint64 revision) { sendOp(change, revision); });
    m_session.setState(LiveSession::State::live());
    if (m_session.onWelcome)
        m_session.onWelcome();
    if (m_session.onPeersChange)
        m_session.onPeersChange(QList(m_session.m_peers));
    m_session.m_transfers.wantMissing(
        m_session.attachmentNames(m_session.m_mirror.attributedString()), hostChannel());
}

void LiveGuest::remote(const WireMessage::Remote& remote)
{
    if (!m_client)
        return;
    const Delta change = m_client->remote(remote.delta);
    m_session.applyToMirror(change);
    if (m_session.onRemoteChange)
        m_session.onRemoteChange(change, remote.from);
    m_session.m_transfers.wantMissing(m_session.attachmentNames(change), hostChannel());
}

void LiveGuest::acknowledged()
{
    if (!m_client)
        return;
    m_client->acknowledged();
    if (m_client->isSettled() && m_pendingCursor) {
        const auto [location, length] = *std::exchange(m_pendingCursor, std::nullopt);
        if (Channel* channel = hostChannel())
            channel->send(WireMessage::Cursor {m_session.m_me.id, location, length});
    }
}

void LiveGuest::peersReceived(const QList<Peer>& peers)
{
    const PeerRole before = m_session.currentRole();
    m_session.m_peers = peers;
    if (m_session.onPeersChange)
        m_session.onPeersChange(QList(m_session.m_peers));
    const PeerRole after = m_session.currentRole();
    if (after != before && m_session.onRoleChange)
        m_session.onRoleChange(after);
}

void LiveGuest::channelClosed(Channel& channel, std::optional<EndReason> reason)
{
    if (!m_session.isListed(channel) || !m_session.m_state.isActive())
        return;
    const bool mismatch = reason == EndReason::mismatch;
    if (m_client)
        m_session.finish(mismatch ? EndReason::mismatch : EndReason::lost);
    // Before the welcome: a host that answered the handshake routed us to
    // the note, so the key must have failed; one that never answered has no such note.
    else
        m_session.finish(mismatch || channel.isReady() ? EndReason::mismatch : EndReason::notFound);
}

void LiveGuest::localChange(const Delta& change)
{
    if (m_session.m_state.kind() != LiveSession::State::Kind::live || !m_client)
        return;
    // The host would refuse it and let this guest go: it goes now, without
    // sending what can never be taken.
    const qint64 length = m_session.m_mirror.length();
    const qint64 after = LiveBudget::lengthAfter(change, length);
    if (LiveBudget::size(change) > LiveBudget::maxChangeSize
        || (after > length && after > LiveBudget::maxNoteLength)) {
        m_session.finish(EndReason::tooLarge);
        return;
    }
    m_session.applyToMirror(change);
    m_client->local(change);
}

void LiveGuest::sendOp(const Delta& change, qint64 revision)
{
    Channel* channel = hostChannel();
    if (!channel)
        return;
    if (!channel->send(WireMessage::Op {revision, change})) {
        // An edit the host can never receive would hold back every later one.
        if (channel->canSend())
            m_session.finish(EndReason::tooLarge);
        return;
    }
    // The guest's own new attachments follow the change that names them
    // unasked, so the host, which takes only files its note names, has the
    // change first; its request for them finds them already under way.
    m_session.m_transfers.sendOwn(m_session.attachmentNames(change), *channel);
}

void LiveGuest::sendCursor(qint64 location, qint64 length)
{
    if (m_session.m_state.kind() != LiveSession::State::Kind::live)
        return;
    if (!m_client || !m_client->isSettled()) {
        m_pendingCursor = {location, length};
        return;
    }
    m_pendingCursor.reset();
    if (Channel* channel = hostChannel())
        channel->send(WireMessage::Cursor {m_session.m_me.id, location, length});
}

bool LiveGuest::isSettled() const
{
    return !m_client || m_client->isSettled();
}

// A guest ends its session when the host falls silent.
void LiveGuest::tick()
{
    Channel* channel = hostChannel();
    if (!channel || !m_session.m_state.isActive())
        return;
    const double now = m_session.m_scheduler.now();
    if (now - channel->lastHeard() > LiveSession::silenceLimit)
        m_session.finish(m_client ? EndReason::lost : EndReason::notFound);
    else if (now - channel->lastSent() >= LiveSession::pingAfter)
        channel->send(WireMessage::Ping {});
}

void LiveGuest::stop()
{
    for (std::shared_ptr<Channel>& channel : std::exchange(m_session.m_channels, {})) {
        Channel& raw = *channel;
        m_session.retire(std::move(channel));
        raw.sendAndClose(WireMessage::Bye {EndReason::left, std::nullopt});
    }
    m_session.finish(EndReason::left);
}

} // namespace velto
