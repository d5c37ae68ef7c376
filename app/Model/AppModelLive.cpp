#include "app/Model/AppModel.h"

#include "app/Model/AppCore.h"
#include "core/LiveSession.h"

#include <algorithm>

namespace velto {

using namespace Qt::StringLiterals;

std::shared_ptr<LiveSession> AppModel::live() const
{
    if (!m_openID)
        return nullptr;
    if (std::shared_ptr<LiveSession> hosted = m_core.hosts().value(*m_openID))
        return hosted;
    return m_core.guestSessions().value(*m_openID);
}

QList<Peer> AppModel::livePeers() const
{
    return m_core.peerLists().value(m_openID.value_or(QString()));
}

std::optional<Invite> AppModel::liveInvite() const
{
    LiveSharing* sharing = m_core.liveSharing();
    if (!m_openID || !sharing)
        return std::nullopt;
    return sharing->invite(*m_openID);
}

PeerRole AppModel::liveRole() const
{
    if (!m_openID)
        return PeerRole::editor;
    if (m_core.sharedIDs().contains(*m_openID))
        return PeerRole::host;
    return m_core.guestRoles().value(*m_openID, PeerRole::editor);
}

// MARK: Commands

void AppModel::offer(const NearbyDevice& device)
{
    if (LiveSharing* sharing = m_core.liveSharing(); sharing && m_openID)
        sharing->offer(*m_openID, device);
}

void AppModel::startSharing()
{
    if (!m_openID)
        return;
    const QString id = *m_openID;
    if (const auto note = notes().constFind(id); note != notes().cend() && note->deleted)
        return;
    if (id.startsWith(AppCore::guestPrefix))
        return;
    m_editor->flush();
    LiveSharing* sharing = m_core.liveSharing();
    if (!sharing || m_core.hosts().contains(id))
        return;
    sharing->startSharing(id);
    attachLiveEditorIfNeeded();
}

void AppModel::stopLive(bool announce)
{
    if (!m_openID)
        return;
    const QString id = *m_openID;
    if (m_core.hosts().contains(id))
        m_core.stopSharing(id, announce);
    else if (m_core.guestSessions().contains(id))
        leaveNote(id);
}

void AppModel::leaveNote(const QString& key)
{
    if (!key.startsWith(AppCore::guestPrefix))
        return;
    if (LiveSharing* sharing = m_core.liveSharing())
        sharing->leave(key);
    showToast(tr("Left the note"));
}

void AppModel::makeNewLink()
{
    if (!m_openID || !m_core.hosts().contains(*m_openID))
        return;
    if (LiveSharing* sharing = m_core.liveSharing())
        sharing->newLink(*m_openID);
    showToast(tr("New link ready. The old one no longer works."));
}

void AppModel::togglePersonRole(const QString& id)
{
    const std::shared_ptr<LiveSession> session = m_openID ? m_core.hosts().value(*m_openID) : nullptr;
    if (!session)
        return;
    const QList<Peer> peers = livePeers();
    const auto person = std::find_if(peers.cbegin(), peers.cend(), [&](const Peer& p) { return p.id == id; });
    if (person == peers.cend() || person->role == PeerRole::host)
        return;
    session->setRole(id, person->role == PeerRole::viewer ? PeerRole::editor : PeerRole::viewer);
}

void AppModel::removePerson(const QString& id)
{
    const std::shared_ptr<LiveSession> session = m_openID ? m_core.hosts().value(*m_openID) : nullptr;
    if (!session)
        return;
    const QList<Peer> peers = livePeers();
    const auto person = std::find_if(peers.cbegin(), peers.cend(), [&](const Peer& p) { return p.id == id; });
    if (person == peers.cend())
        return;
    const QString name = person->name;
    session->remove(id);
    // The removed person still holds the link; only a new one keeps them out.
    const QPointer<AppModel> self(this);
    showToast(tr("Removed %1").arg(name), tr("New Link"), u"checkmark"_s, [self] {
        if (self)
            self->makeNewLink();
    });
}

void AppModel::openGuestNote(const QString& key)
{
    setJoinSheetShown(false);
    setJoinPendingCode(std::nullopt);
    setSidebar(SidebarItem::live());
    open(key);
}

void AppModel::applyLiveRole()
{
    if (!m_openID)
        return;
    const auto note = notes().constFind(*m_openID);
    const bool trashed = note != notes().cend() && note->deleted;
    m_editor->setEditable(!trashed && liveRole() != PeerRole::viewer);
}

// MARK: Binding the editor

void AppModel::attachLiveEditorIfNeeded()
{
    const std::shared_ptr<LiveSession> session = live();
    if (!session || m_editor->currentID() != m_openID)
        return;
    applyLiveRole();
    const QPointer<AppModel> self(this);
    const std::weak_ptr<LiveSession> weak = session;
    m_editor->setOnLocalChange([self, weak](const Delta& change) {
        const std::shared_ptr<LiveSession> session = weak.lock();
        if (!self || !session)
            return;
        if (self->liveRole() == PeerRole::viewer) {
            // Not sent, and not kept either: the text stays the session's.
            self->revertLocal(change);
            return;
        }
        session->localChange(change);
        self->shiftCursors(change, std::nullopt);
        self->refreshCursors();
    });
    m_editor->setOnLocalSelection([self](const TextRange& range) {
        if (self)
            self->sendCursor(range);
    });
    refreshCursors();
    sendCursor(m_editor->selectedRange());
}

void AppModel::revertLocal(const Delta& change)
{
    m_slipped = m_slipped ? m_slipped->compose(change) : change;
    m_core.scheduler().post(this, [this] { undoSlipped(); });
}

void AppModel::undoSlipped()
{
    if (!m_slipped)
        return;
    const Delta slipped = *std::exchange(m_slipped, std::nullopt);
    const std::shared_ptr<LiveSession> session = live();
    if (!session || m_editor->currentID() != m_openID)
        return;
    m_editor->applyRemote(slipped.invert(Delta::document(session->mirror().attributedString())));
}

// MARK: Events

void AppModel::livePeersChanged(const QList<Peer>& joined, const QList<Peer>& left, bool firstReport, bool hosting)
{
    for (const Peer& person : left)
        m_cursors.remove(person.id);
    refreshCursors();
    // A guest's first report lists everyone already there: nobody new to it.
    if (!joined.isEmpty() && (!firstReport || hosting))
        showToast(tr("%1 joined").arg(joined.first().name));
    if (!left.isEmpty())
        showToast(tr("%1 left").arg(left.first().name));
}

void AppModel::liveRoleChanged(PeerRole role)
{
    applyLiveRole();
    showToast(role == PeerRole::viewer ? tr("You can only view this note now") : tr("You can edit again"));
}

void AppModel::liveRemoteChange(const QString& key, const Delta& delta, const QString& from)
{
    undoSlipped();
    if (m_editor->currentID() == key)
        m_editor->applyRemote(delta);
    shiftCursors(delta, from);
    refreshCursors();
}

void AppModel::liveStopped()
{
    m_editor->setOnLocalChange(nullptr);
    m_editor->setOnLocalSelection(nullptr);
    m_slipped.reset();
    m_editor->setRemoteCursors({});
    m_cursors.clear();
    if (m_panel == NotePanel::share)
        closePanel();
}

void AppModel::remoteCursorMoved(const RemoteCursor& cursor)
{
    m_cursors.insert(cursor.peerID, cursor);
    refreshCursors();
}

// MARK: Carets

void AppModel::refreshCursors()
{
    if (!live()) {
        m_editor->setRemoteCursors({});
        return;
    }
    QList<RemoteCursor> ordered = m_cursors.values();
    std::sort(ordered.begin(), ordered.end(),
        [](const RemoteCursor& a, const RemoteCursor& b) { return a.peerID < b.peerID; });
    m_editor->setRemoteCursors(ordered);
}

void AppModel::shiftCursors(const Delta& delta, const std::optional<QString>& author)
{
    for (RemoteCursor& cursor : m_cursors) {
        const bool priority = cursor.peerID != author;
        const qint64 start = delta.transformPosition(cursor.location, priority);
        const qint64 end = delta.transformPosition(cursor.location + cursor.length, priority);
        cursor.location = start;
        cursor.length = std::max<qint64>(0, end - start);
    }
}

void AppModel::sendCursor(const TextRange& range)
{
    const std::shared_ptr<LiveSession> session = live();
    if (!session)
        return;
    m_pendingCursor.cancel();
    Scheduler& scheduler = m_core.scheduler();
    const double wait = std::max(0.0, cursorInterval - (scheduler.now() - m_lastCursorSend));
    m_pendingCursor = scheduler.after(wait, this, [this, weak = std::weak_ptr(session), range] {
        if (const std::shared_ptr<LiveSession> session = weak.lock())
            session->sendCursor(range.location, range.length);
        m_lastCursorSend = m_core.scheduler().now();
    });
}

} // namespace velto
