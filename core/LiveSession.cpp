/*
 * Presents one live session on a note, as its host or as a guest. The factories hosting and
 * joining create a LiveHost or a LiveGuest over one Shared state, and most calls are passed on to
 * whichever exists or answered with a neutral value. Edits in the text reach it through a
 * listener, which drops those that came from the other side. A session ends through finish, which
 * takes it off the hub and closes its channels before the state changes; the destructor does a
 * similar teardown.
 */
#include "core/LiveSession.h"

#include "core/Codec.h"
#include "core/LiveGuest.h"
#include "core/LiveHost.h"
#include "core/LiveHub.h"
#include "core/LiveSessionShared.h"

namespace velto {

LiveSession::LiveSession(Scheduler& scheduler, Role role, Invite invite, const Peer& me,
    Crypto::RandomSource random, NoteTextStorage::RemoteChanges text)
    : m_shared(std::make_unique<Shared>(
        *this, scheduler, role, std::move(invite), me, std::move(random), std::move(text)))
{
    // Edits are heard from here on, although neither m_host nor m_guest exists yet. The factories
    // must set one before the text can change, as localChange relies on it.
    m_shared->text->registerClient(m_listener);
}

LiveSession::~LiveSession()
{
    // First, so that nothing during the teardown can bring an edit to a session that is coming
    // apart.
    m_shared->text->unregisterClient(m_listener);
    m_clock.cancel();
    // The hub holds plain pointers to its sessions, so the entry must go before this object does.
    if (LiveHub* registered = hub())
        registered->remove(*this);
    m_shared->closeForGood();
    if (m_host)
        m_host->closeHeldBack();
}

std::unique_ptr<LiveSession> LiveSession::hosting(Scheduler& scheduler, NoteTextStorage::RemoteChanges text,
    const Peer& me, Invite invite, Crypto::RandomSource random)
{
    // Keeps the caller's id and name, but the host takes the first palette colour and the host
    // role whatever me says.
    const Peer host {me.id, me.name, palette[0], PeerRole::host};
    std::unique_ptr<LiveSession> session(
        new LiveSession(scheduler, Role::host, std::move(invite), host, std::move(random), std::move(text)));
    Shared& shared = *session->m_shared;
    session->m_host = std::make_unique<LiveHost>(shared);
    shared.peers = {shared.me};
    session->startClock();
    return session;
}

std::unique_ptr<LiveSession> LiveSession::joining(Scheduler& scheduler, Invite invite, const Peer& me,
    std::shared_ptr<ByteStream> stream, NoteTextStorage::RemoteChanges text, Crypto::RandomSource random)
{
    Q_ASSERT(text);
    std::unique_ptr<LiveSession> session(
        new LiveSession(scheduler, Role::guest, std::move(invite), me, std::move(random), std::move(text)));
    LiveSession* self = session.get();
    self->m_guest = std::make_unique<LiveGuest>(*self->m_shared);
    self->m_guest->dial(std::move(stream));
    self->startClock();
    // front() relies on dial having put the channel in the list. Starting it last also means that,
    // should it end the session at once, finish finds the clock already running and can cancel it.
    self->m_shared->channels.front()->start();
    return session;
}

LiveSession::Role LiveSession::role() const
{
    return m_shared->role;
}

const Invite& LiveSession::invite() const
{
    return m_shared->invite;
}

const Peer& LiveSession::me() const
{
    return m_shared->me;
}

const QList<Peer>& LiveSession::peers() const
{
    return m_shared->peers;
}

const LiveSession::State& LiveSession::state() const
{
    return m_shared->state();
}

std::shared_ptr<const NoteTextStorage> LiveSession::text() const
{
    return m_shared->text.shared();
}

// Each name once, in order of first appearance. A run without the attribute gives an invalid
// value, which fails the type test like any value that is not a string.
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
        // Only inserted content can bring in a new attachment, and without attributes it cannot
        // name one.
        if (!op.isInsert() || !op.attrs())
            continue;
        const std::optional<QString> kind = op.attrs()->value(QStringLiteral("k")).stringValue();
        const std::optional<QString> name = op.attrs()->value(QStringLiteral("a")).stringValue();
        // Both attributes are needed: an insert with "a" set but another "k" names no attachment.
        if (kind && *kind == u"media" && name && !names.contains(*name))
            names.append(*name);
    }
    return names;
}

const std::shared_ptr<LiveFileStore>& LiveSession::files() const
{
    return m_shared->transfers().files();
}

void LiveSession::setFiles(std::shared_ptr<LiveFileStore> files)
{
    LiveTransfers& transfers = m_shared->transfers();
    transfers.setFiles(std::move(files));
    // A store given to a guest that is already live may lack files the note uses, so the whole
    // text is searched and the missing ones are asked of the host. The store is set first, so that
    // the search for missing files uses the new one.
    if (m_guest && m_shared->state().kind() == State::Kind::live)
        transfers.wantMissing(attachmentNames(m_shared->text->attributedString()), m_guest->hostChannel());
}

StreamHandle LiveSession::accept(std::shared_ptr<ByteStream> stream, std::optional<QByteArray> remoteID)
{
    // Only a host takes guests; a guest's session registered by mistake says so.
    if (!m_host)
        return m_shared->turnAway(std::move(stream), WireMessage::Bye {EndReason::notFound, std::nullopt});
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
    // A guest cannot renew the link and gets the present invite back.
    if (!m_host)
        return m_shared->invite;
    // Kept before the renewal overwrites it, because the hub needs the old id to stop routing it
    // here.
    const QString oldSessionID = m_shared->invite.sessionID();
    m_shared->renewInvite();
    m_host->linkRenewed();
    if (LiveHub* registered = hub())
        registered->rekey(*this, oldSessionID);
    return m_shared->invite;
}

// Serves the guest's single stream; on a host it does nothing, as guests' streams come in through
// accept.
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
    return m_shared->transfers().waitForFiles();
}

void LiveSession::finish(EndReason reason, std::optional<QString> by)
{
    // Once the session has ended, further calls change nothing, so the first reason and name
    // stand.
    if (!m_shared->state().isActive())
        return;
    m_clock.cancel();
    // Off the hub before the channels close, so that no new stream is routed to a session that is
    // ending.
    if (LiveHub* registered = hub())
        registered->remove(*this);
    m_shared->closeAll();
    if (m_host) {
        m_host->closeHeldBack();
        m_host->dropCarets();
    }
    // Last, so that whoever reacts to the state finds the channels closed and the carets dropped.
    m_shared->setState(State::ended(reason, std::move(by)));
}

const SyncServer* LiveSession::server() const
{
    return m_host ? &m_host->server() : nullptr;
}

int LiveSession::welcomesMade() const
{
    return m_host ? m_host->welcomes().madeCount() : 0;
}

void LiveSession::setHub(LiveHub* hub, std::weak_ptr<const void> alive)
{
    // The hub is not owned and may be destroyed first. The pointer is good only while the token
    // lives, so it must be read through hub().
    m_hub = hub;
    m_hubLifetime = std::move(alive);
}

LiveHub* LiveSession::hub() const
{
    // A token that was never set counts as expired too, so a session without a hub also gets null.
    return m_hubLifetime.expired() ? nullptr : m_hub;
}

PeerRole LiveSession::currentRole() const
{
    return m_shared->currentRole();
}

bool LiveSession::isSettled() const
{
    // A host has no other side to wait for and counts as settled.
    return !m_guest || m_guest->isSettled();
}

bool LiveSession::hasUnconfirmedEdits() const
{
    return m_guest && m_guest->hasUnconfirmedEdits();
}

void LiveSession::localChange(const Delta& change)
{
    if (m_host)
        m_host->localChange(change);
    else
        m_guest->localChange(change);
}

void LiveSession::Listener::editsProcessed(const TextStorage& storage)
{
    using Kind = TextStorage::Change::Kind;
    const Kind kind = storage.change().kind;
    // A remote change is already known to the other side, and sending it on as a local edit would
    // echo it back.
    if (kind == Kind::remote || kind == Kind::restyled)
        return;
    // The cast holds because the listener is registered only with the session's own note text.
    const Delta& change = static_cast<const NoteTextStorage&>(storage).delta();
    if (!change.isEmpty())
        m_session.localChange(change);
}

void LiveSession::sendCursor(qint64 location, qint64 length)
{
    if (m_host)
        m_host->sendCursor(location, length);
    else
        m_guest->sendCursor(location, length);
}

} // namespace velto
