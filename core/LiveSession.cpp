#include "core/LiveSession.h"

#include "core/Codec.h"
#include "core/LiveGuest.h"
#include "core/LiveHost.h"
#include "core/LiveHub.h"

#include <algorithm>

namespace velto {

LiveSession::LiveSession(
    Scheduler& scheduler, Role role, Invite invite, const Peer& me, Crypto::RandomSource random)
    : m_scheduler(scheduler)
    , m_random(std::move(random))
    , m_role(role)
    , m_invite(std::move(invite))
    , m_me(me)
    , m_state(role == Role::host ? State::live() : State::connecting())
{
}

LiveSession::~LiveSession()
{
    m_clock.cancel();
    if (LiveHub* registered = hub())
        registered->remove(*this);
    // What the channels report as they close no longer reaches us.
    m_lifetime.end();
    for (const std::shared_ptr<Channel>& channel : m_channels)
        channel->close();
    for (const std::shared_ptr<Channel>& channel : m_closing)
        channel->close();
    if (m_host)
        m_host->closeHeldBack();
}

std::unique_ptr<LiveSession> LiveSession::hosting(Scheduler& scheduler, const AttributedString& text,
    const Peer& me, Invite invite, Crypto::RandomSource random)
{
    const Peer host {me.id, me.name, palette[0], PeerRole::host};
    std::unique_ptr<LiveSession> session(
        new LiveSession(scheduler, Role::host, std::move(invite), host, std::move(random)));
    session->m_host = std::make_unique<LiveHost>(*session, text);
    session->m_peers = {session->m_me};
    session->startClock();
    return session;
}

std::unique_ptr<LiveSession> LiveSession::joining(Scheduler& scheduler, Invite invite, const Peer& me,
    std::shared_ptr<ByteStream> stream, Crypto::RandomSource random)
{
    std::unique_ptr<LiveSession> session(
        new LiveSession(scheduler, Role::guest, std::move(invite), me, std::move(random)));
    LiveSession* self = session.get();
    self->m_guest = std::make_unique<LiveGuest>(*self);
    self->m_guest->dial(std::move(stream));
    self->startClock();
    self->m_channels.front()->start();
    return session;
}

QStringList LiveSession::attachmentNames(const AttributedString& text)
{
    QStringList names;
    for (const AttributedString::Run& run : text.runs()) {
        const QVariant value = run.attributes.value(Keys::mediaFile);
        if (value.typeId() == QMetaType::QString && !names.contains(value.toString()))
            names.append(value.toString());
    }
    return names;
}

QStringList LiveSession::attachmentNames(const Delta& change)
{
    QStringList names;
    for (const DeltaOp& op : change.ops()) {
        if (!op.isInsert() || !op.attrs())
            continue;
        const std::optional<QString> kind = op.attrs()->value(QStringLiteral("k")).stringValue();
        const std::optional<QString> name = op.attrs()->value(QStringLiteral("a")).stringValue();
        if (kind && *kind == u"media" && name && !names.contains(*name))
            names.append(*name);
    }
    return names;
}

void LiveSession::setFiles(std::shared_ptr<LiveFileStore> files)
{
    m_transfers.setFiles(std::move(files));
    if (m_guest && m_state.kind() == State::Kind::live)
        m_transfers.wantMissing(attachmentNames(m_mirror.attributedString()), m_guest->hostChannel());
}

StreamHandle LiveSession::accept(std::shared_ptr<ByteStream> stream, std::optional<QByteArray> remoteID)
{
    if (!m_host) {
        stream->close();
        return LiveAdmission::ignoring();
    }
    return m_host->accept(std::move(stream), std::move(remoteID));
}

void LiveSession::setRole(const QString& id, PeerRole role)
{
    if (m_host)
        m_host->setRole(id, role);
}

void LiveSession::remove(const QString& id)
{
    if (m_host)
        m_host->remove(id);
}

Invite LiveSession::newLink()
{
    if (!m_host)
        return m_invite;
    const QString oldSessionID = m_invite.sessionID();
    m_invite = m_invite.renewed(m_random);
    m_host->linkRenewed();
    if (LiveHub* registered = hub())
        registered->rekey(*this, oldSessionID);
    return m_invite;
}

void LiveSession::receive(QByteArrayView data)
{
    if (m_guest)
        m_guest->receive(data);
}

void LiveSession::streamEnded()
{
    if (m_guest)
        m_guest->streamEnded();
}

bool LiveSession::waitForFiles()
{
    return m_transfers.waitForFiles();
}

std::shared_ptr<Channel> LiveSession::makeChannel(
    std::shared_ptr<ByteStream> stream, std::optional<QByteArray> preamble)
{
    const Channel::Role side = m_role == Role::host ? Channel::Role::host : Channel::Role::guest;
    auto channel
        = std::make_shared<Channel>(std::move(stream), side, m_invite.key(), std::move(preamble), m_random);
    channel->clock = [&scheduler = m_scheduler] { return scheduler.now(); };
    return channel;
}

bool LiveSession::isListed(const Channel& channel) const
{
    return listed(channel) != nullptr;
}

std::shared_ptr<Channel> LiveSession::listed(const Channel& channel) const
{
    const auto it = std::find_if(
        m_channels.cbegin(), m_channels.cend(), [&](const auto& c) { return c.get() == &channel; });
    return it == m_channels.cend() ? nullptr : *it;
}

void LiveSession::unlist(Channel& channel)
{
    const auto it = std::find_if(
        m_channels.begin(), m_channels.end(), [&](const auto& c) { return c.get() == &channel; });
    if (it == m_channels.end())
        return;
    std::shared_ptr<Channel> taken = std::move(*it);
    m_channels.erase(it);
    retire(std::move(taken));
}

// A channel out of the session. One that still has to write its farewell is
// kept until it closes; the rest are released later, since this may run
// inside one of the channel's own callbacks.
void LiveSession::retire(std::shared_ptr<Channel> channel)
{
    m_transfers.forgetSender(channel);
    if (channel->isClosed()) {
        release(std::move(channel));
        return;
    }
    // A transport that never finishes the write must not keep the stream open.
    m_scheduler.after(silenceLimit, channel, [weak = std::weak_ptr(channel)] {
        if (const std::shared_ptr<Channel> c = weak.lock())
            c->close();
    });
    m_closing.push_back(std::move(channel));
}

void LiveSession::release(std::shared_ptr<Channel> channel)
{
    m_scheduler.post(Scheduler::Context::unowned(), [channel = std::move(channel)] {});
}

// Every channel's close, on either side: one that was writing its farewell
// is done with.
void LiveSession::channelClosed(Channel& channel)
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
void LiveSession::closeAll()
{
    for (std::shared_ptr<Channel>& channel : std::exchange(m_channels, {})) {
        m_transfers.forgetSender(channel);
        channel->close();
        release(std::move(channel));
    }
    if (m_host)
        m_host->closeHeldBack();
}

void LiveSession::applyToMirror(const Delta& change)
{
    m_mirror.isApplyingRemote = true;
    change.apply(m_mirror);
    m_mirror.isApplyingRemote = false;
}

std::pair<qint64, qint64> LiveSession::clampedCaret(qint64 location, qint64 length) const
{
    const qint64 end = m_mirror.length();
    location = std::clamp<qint64>(location, 0, end);
    return {location, std::clamp<qint64>(length, 0, end - location)};
}

void LiveSession::setState(State state)
{
    if (state == m_state)
        return;
    m_state = std::move(state);
    if (onStateChange)
        onStateChange(State(m_state));
}

void LiveSession::finish(EndReason reason, std::optional<QString> by)
{
    if (!m_state.isActive())
        return;
    m_clock.cancel();
    if (LiveHub* registered = hub())
        registered->remove(*this);
    closeAll();
    if (m_host)
        m_host->dropCarets();
    setState(State::ended(reason, std::move(by)));
}

const SyncServer* LiveSession::server() const
{
    return m_host ? &m_host->server() : nullptr;
}

LiveHub* LiveSession::hub() const
{
    return m_hubLifetime.expired() ? nullptr : m_hub;
}

PeerRole LiveSession::currentRole() const
{
    if (m_role == Role::host)
        return PeerRole::host;
    for (const Peer& peer : m_peers) {
        if (peer.id == m_me.id) {
            if (peer.role)
                return *peer.role;
            break;
        }
    }
    return m_me.role.value_or(PeerRole::editor);
}

bool LiveSession::isSettled() const
{
    return !m_guest || m_guest->isSettled();
}

void LiveSession::localChange(const Delta& change)
{
    if (m_host)
        m_host->localChange(change);
    else
        m_guest->localChange(change);
}

void LiveSession::sendCursor(qint64 location, qint64 length)
{
    if (m_host)
        m_host->sendCursor(location, length);
    else
        m_guest->sendCursor(location, length);
}

} // namespace velto
