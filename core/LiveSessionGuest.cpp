#include "core/LiveSession.h"

namespace velto {

Channel* LiveSession::hostChannel() const
{
    return m_role == Role::guest && !m_channels.empty() ? m_channels.front().get() : nullptr;
}

void LiveSession::receive(QByteArrayView data)
{
    if (Channel* channel = hostChannel())
        channel->receive(data);
}

void LiveSession::streamEnded()
{
    if (Channel* channel = hostChannel())
        channel->close(EndReason::lost);
}

void LiveSession::guestHandle(const WireMessage& message)
{
    if (!m_state.isActive())
        return;
    if (const auto* m = message.as<WireMessage::Welcome>())
        welcome(*m);
    else if (const auto* m = message.as<WireMessage::Remote>())
        remote(*m);
    else if (message.as<WireMessage::Ack>())
        acknowledged();
    else if (const auto* m = message.as<WireMessage::Cursor>()) {
        const auto [location, length] = clampedCaret(m->location, m->length);
        if (onCursor)
            onCursor(m->peer, location, length);
    } else if (const auto* m = message.as<WireMessage::Peers>())
        peersReceived(m->peers);
    else if (const auto* m = message.as<WireMessage::Bye>())
        finish(m->reason, m->by);
    else if (const auto* m = message.as<WireMessage::Want>()) {
        if (Channel* channel = hostChannel())
            m_transfers.answerWant(*channel, m->names);
    } else if (const auto* m = message.as<WireMessage::File>()) {
        if (Channel* channel = hostChannel())
            m_transfers.receiveChunk(*channel, *m);
    } else if (const auto* m = message.as<WireMessage::NoFile>())
        m_transfers.fileUnavailable(m->name);
}

void LiveSession::welcome(const WireMessage::Welcome& welcome)
{
    m_me = welcome.you;
    m_peers = welcome.peers;
    m_mirror.isApplyingRemote = true;
    m_mirror.beginEditing();
    m_mirror.deleteCharacters({0, m_mirror.length()});
    welcome.doc.apply(m_mirror);
    m_mirror.endEditing();
    m_mirror.isApplyingRemote = false;
    m_client.emplace(
        welcome.revision, [this](const Delta& change, qint64 revision) { sendOp(change, revision); });
    setState(State::live());
    if (onWelcome)
        onWelcome();
    if (onPeersChange)
        onPeersChange(QList(m_peers));
    m_transfers.wantMissing(attachmentNames(m_mirror.attributedString()), hostChannel());
}

void LiveSession::remote(const WireMessage::Remote& remote)
{
    if (!m_client)
        return;
    const Delta change = m_client->remote(remote.delta);
    applyToMirror(change);
    if (onRemoteChange)
        onRemoteChange(change, remote.from);
    m_transfers.wantMissing(attachmentNames(change), hostChannel());
}

void LiveSession::acknowledged()
{
    if (!m_client)
        return;
    m_client->acknowledged();
    if (m_client->isSettled() && m_pendingCursor) {
        const auto [location, length] = *std::exchange(m_pendingCursor, std::nullopt);
        if (Channel* channel = hostChannel())
            channel->send(WireMessage::Cursor {m_me.id, location, length});
    }
}

void LiveSession::peersReceived(const QList<Peer>& peers)
{
    const PeerRole before = currentRole();
    m_peers = peers;
    if (onPeersChange)
        onPeersChange(QList(m_peers));
    const PeerRole after = currentRole();
    if (after != before && onRoleChange)
        onRoleChange(after);
}

void LiveSession::guestChannelClosed(Channel& channel, std::optional<EndReason> reason)
{
    if (!isListed(channel) || !m_state.isActive())
        return;
    const bool mismatch = reason == EndReason::mismatch;
    if (m_client)
        finish(mismatch ? EndReason::mismatch : EndReason::lost);
    // Before the welcome: a host that answered the handshake routed us to
    // the note, so the key must have failed; one that never answered has no such note.
    else
        finish(mismatch || channel.isReady() ? EndReason::mismatch : EndReason::notFound);
}

void LiveSession::guestLocalChange(const Delta& change)
{
    if (m_state.kind() != State::Kind::live || !m_client)
        return;
    // The host would refuse it and let this guest go: it goes now, without
    // sending what can never be taken.
    const qint64 length = m_mirror.length();
    const qint64 after = LiveBudget::lengthAfter(change, length);
    if (LiveBudget::size(change) > LiveBudget::maxChangeSize
        || (after > length && after > LiveBudget::maxNoteLength)) {
        finish(EndReason::tooLarge);
        return;
    }
    applyToMirror(change);
    m_client->local(change);
}

void LiveSession::sendOp(const Delta& change, qint64 revision)
{
    Channel* channel = hostChannel();
    if (!channel)
        return;
    if (!channel->send(WireMessage::Op {revision, change})) {
        // An edit the host can never receive would hold back every later one.
        if (channel->canSend())
            finish(EndReason::tooLarge);
        return;
    }
    // The guest's own new attachments follow the change that names them
    // unasked, so the host, which takes only files its note names, has the
    // change first; its request for them finds them already under way.
    m_transfers.sendOwn(attachmentNames(change), *channel);
}

void LiveSession::guestSendCursor(qint64 location, qint64 length)
{
    if (m_state.kind() != State::Kind::live)
        return;
    if (!m_client || !m_client->isSettled()) {
        m_pendingCursor = {location, length};
        return;
    }
    m_pendingCursor.reset();
    if (Channel* channel = hostChannel())
        channel->send(WireMessage::Cursor {m_me.id, location, length});
}

} // namespace velto
