/*
 * Connects the open note to live sharing, both as host and as guest. Commands find the session
 * through the id of the open note and go to the core's sharing object or to the session itself.
 * Events come back as changes of peers, role, text or cursor, which update the carets, the
 * editor's editing state and the toasts. The guest prefix on an id tells joined notes from the
 * user's own.
 */
#include "app/Model/AppModel.h"

#include "app/Model/AppCore.h"
#include "core/LiveSession.h"

#include <algorithm>

namespace velto {

using namespace Qt::StringLiterals;

// A session hosted here comes before one joined as a guest. The result is null when no note is
// open or the open one is not live.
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

// Falls back on editor when no role is known, so applyLiveRole locks a note only for a viewer or
// because it is in the trash.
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
    // A joined note belongs to its host, so it can't be shared onward from here.
    if (id.startsWith(AppCore::guestPrefix))
        return;
    // Saves pending typing, so that sharing starts after the latest text has been handed over.
    m_editor->flush();
    LiveSharing* sharing = m_core.liveSharing();
    if (!sharing || m_core.hosts().contains(id))
        return;
    sharing->startSharing(id);
    attachLiveEditorIfNeeded();
}

// The announce choice matters only to a host. A guest leaves through leaveNote, which shows its
// own toast.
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
    // Only hosted sessions are looked up, so a guest can't change roles from here.
    const std::shared_ptr<LiveSession> session = m_openID ? m_core.hosts().value(*m_openID) : nullptr;
    if (!session)
        return;
    const QList<Peer> peers = livePeers();
    const auto person = std::find_if(peers.cbegin(), peers.cend(), [&](const Peer& p) { return p.id == id; });
    // The host's own role stays fixed, and an id that has already left the peer list is ignored.
    if (person == peers.cend() || person->role == PeerRole::host)
        return;
    // A viewer becomes an editor, and an editor becomes a viewer.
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
    // The scope changes before open, because switching it closes whatever note is open.
    setSidebar(SidebarItem::live());
    open(key);
}

void AppModel::applyLiveRole()
{
    if (!m_openID)
        return;
    const auto note = notes().constFind(*m_openID);
    // A guest note isn't in notes() and so never counts as trashed here; its role alone decides.
    const bool trashed = note != notes().cend() && note->deleted;
    m_editor->setEditable(!trashed && liveRole() != PeerRole::viewer);
}

// MARK: Binding the editor

void AppModel::attachLiveEditorIfNeeded()
{
    // While the editor still holds another note, applying the role or binding the carets would
    // affect the wrong text.
    if (!live() || m_editor->currentID() != m_openID)
        return;
    applyLiveRole();
    m_carets.bind();
}

// MARK: Events

void AppModel::livePeersChanged(const QList<Peer>& joined, const QList<Peer>& left, bool firstReport, bool hosting)
{
    // The carets of those who left are dropped first, whatever toast follows.
    m_carets.left(left);
    // A guest's first report lists everyone already there: nobody new to it.
    if (!joined.isEmpty() && (!firstReport || hosting))
        showToast(tr("%1 joined").arg(joined.first().name));
    // Only the first name is shown, even if several people left. When one report has both joins
    // and departures, this toast replaces the one about joining.
    if (!left.isEmpty())
        showToast(tr("%1 left").arg(left.first().name));
}

void AppModel::liveRoleChanged(PeerRole role)
{
    // Editing is switched before the toast, so the message describes what the editor already does.
    applyLiveRole();
    showToast(role == PeerRole::viewer ? tr("You can only view this note now") : tr("You can edit again"));
}

void AppModel::liveRemoteChange(const QString& key, const Delta& delta, const QString& from)
{
    m_carets.changed(key, delta, from);
}

void AppModel::liveStopped()
{
    m_carets.unbind();
    // The share panel closes along with the session, and closePanel puts the focus back in the
    // editor. Other panels stay open.
    if (m_panel == NotePanel::share)
        closePanel();
}

void AppModel::remoteCursorMoved(const RemoteCursor& cursor)
{
    m_carets.moved(cursor);
}

} // namespace velto
