#include "core/LiveSessionShared.h"

#include <algorithm>

namespace velto {

LiveSession::Shared::Shared(LiveSession& session, Scheduler& scheduler, Role role, Invite invite,
    const Peer& me, Crypto::RandomSource random, NoteTextStorage::RemoteChanges text)
    : scheduler(scheduler)
    , role(role)
    , invite(std::move(invite))
    , me(me)
    , text(std::move(text))
    , m_session(session)
    , m_random(std::move(random))
    , m_state(role == Role::host ? State::live() : State::connecting())
{
}

void LiveSession::Shared::setState(State state)
{
    if (state == m_state)
        return;
    m_state = std::move(state);
    if (m_session.onStateChange)
        m_session.onStateChange(State(m_state));
}

void LiveSession::Shared::finish(EndReason reason, std::optional<QString> by)
{
    m_session.finish(reason, std::move(by));
}

PeerRole LiveSession::Shared::currentRole() const
{
    if (role == Role::host)
        return PeerRole::host;
    for (const Peer& peer : peers) {
        if (peer.id == me.id) {
            if (peer.role)
                return *peer.role;
            break;
        }
    }
    return me.role.value_or(PeerRole::editor);
}

std::shared_ptr<Channel> LiveSession::Shared::makeChannel(
    std::shared_ptr<ByteStream> stream, std::optional<QByteArray> preamble, bool accepted)
{
    const Channel::Role side = role == Role::host || accepted ? Channel::Role::host : Channel::Role::guest;
    auto channel
        = std::make_shared<Channel>(std::move(stream), side, invite.key(), std::move(preamble), m_random);
    channel->clock = [&scheduler = scheduler] { return scheduler.now(); };
    return channel;
}

bool LiveSession::Shared::isListed(const Channel& channel) const
{
    return listed(channel) != nullptr;
}

std::shared_ptr<Channel> LiveSession::Shared::listed(const Channel& channel) const
{
    const auto it = std::find_if(
        channels.cbegin(), channels.cend(), [&](const auto& c) { return c.get() == &channel; });
    return it == channels.cend() ? nullptr : *it;
}

void LiveSession::Shared::unlist(Channel& channel)
{
    const auto it
        = std::find_if(channels.begin(), channels.end(), [&](const auto& c) { return c.get() == &channel; });
    if (it == channels.end())
        return;
    std::shared_ptr<Channel> taken = std::move(*it);
    channels.erase(it);
    retire(std::move(taken));
}

// A channel out of the session. One that still has to write its farewell is
// kept until it closes; the rest are released later, since this may run
// inside one of the channel's own callbacks.
void LiveSession::Shared::retire(std::shared_ptr<Channel> channel)
{
    m_transfers.forgetSender(channel);
    if (channel->isClosed()) {
        release(std::move(channel));
        return;
    }
    // A transport that never finishes the write must not keep the stream open.
    scheduler.after(silenceLimit, channel, [weak = std::weak_ptr(channel)] {
        if (const std::shared_ptr<Channel> c = weak.lock())
            c->close();
    });
    m_closing.push_back(std::move(channel));
}

void LiveSession::Shared::release(std::shared_ptr<Channel> channel)
{
    scheduler.post(Scheduler::Context::unowned(), [channel = std::move(channel)] {});
}

// Every channel's close, on either side: one that was writing its farewell
// is done with.
void LiveSession::Shared::channelClosed(Channel& channel)
{
    const auto it = std::find_if(
        m_closing.begin(), m_closing.end(), [&](const auto& c) { return c.get() == &channel; });
    if (it == m_closing.end())
        return;
    std::shared_ptr<Channel> closed = std::move(*it);
    m_closing.erase(it);
    release(std::move(closed));
}

// Closes every listed channel at once without a word; their closes find them
// unlisted and report nothing.
void LiveSession::Shared::closeAll()
{
    for (std::shared_ptr<Channel>& channel : std::exchange(channels, {})) {
        m_transfers.forgetSender(channel);
        channel->close();
        release(std::move(channel));
    }
}

// Its farewell is sealed with the session's key, so only a peer that holds
// the invite can read it; one that never finishes its handshake hears
// nothing. The stream is closed as soon as the farewell is handed to it,
// which still delivers it first.
StreamHandle LiveSession::Shared::turnAway(std::shared_ptr<ByteStream> stream, const WireMessage::Bye& bye)
{
    std::erase_if(m_turningAway, [](const auto& c) { return c->isClosed(); });
    if (qsizetype(m_turningAway.size()) >= maxTurningAway) {
        stream->close();
        return LiveAdmission::ignoring();
    }
    const std::shared_ptr<Channel> channel = makeChannel(std::move(stream), std::nullopt, true);
    Channel* raw = channel.get();
    channel->limitFrames(firstFrameLimit);
    channel->onReady = [raw, bye] {
        raw->sendAhead(WireMessage(bye));
        raw->close();
    };
    channel->start();
    const std::weak_ptr<Channel> weak = channel;
    scheduler.after(authenticationTimeout, weak, [weak] {
        if (const auto c = weak.lock())
            c->close();
    });
    m_turningAway.push_back(channel);
    return Channel::feeding(weak);
}

void LiveSession::Shared::closeForGood()
{
    // What the channels report as they close no longer reaches us.
    lifetime.end();
    for (const std::shared_ptr<Channel>& channel : channels)
        channel->close();
    for (const std::shared_ptr<Channel>& channel : m_closing)
        channel->close();
    for (const std::shared_ptr<Channel>& channel : m_turningAway)
        channel->close();
}

void LiveSession::Shared::applyRemote(const Delta& change, const QString& from)
{
    text.applyRemote(change, from);
}

std::pair<qint64, qint64> LiveSession::Shared::clampedCaret(qint64 location, qint64 length) const
{
    const qint64 end = text->length();
    location = std::clamp<qint64>(location, 0, end);
    return {location, std::clamp<qint64>(length, 0, end - location)};
}

void LiveSession::Shared::tellRemoteChange(const Delta& change, const QString& from) const
{
    if (m_session.onRemoteChange)
        m_session.onRemoteChange(change, from);
}

void LiveSession::Shared::tellCursor(const QString& peer, qint64 location, qint64 length) const
{
    if (m_session.onCursor)
        m_session.onCursor(peer, location, length);
}

void LiveSession::Shared::tellPeers() const
{
    if (m_session.onPeersChange)
        m_session.onPeersChange(QList(peers));
}

void LiveSession::Shared::tellWelcome() const
{
    if (m_session.onWelcome)
        m_session.onWelcome();
}

void LiveSession::Shared::tellRoleChange(PeerRole now) const
{
    if (m_session.onRoleChange)
        m_session.onRoleChange(now);
}

void LiveSession::Shared::tellLimited(const Peer& guest, Limit limit) const
{
    if (m_session.onGuestLimited)
        m_session.onGuestLimited(guest, limit);
}

} // namespace velto
