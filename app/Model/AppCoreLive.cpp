/*
 * Keeps what is known about notes shared with others and notes joined as a guest, and answers
 * questions about them by note ID. The setters take a complete new collection and emit their
 * signal only when it differs from the stored one, so listeners are not woken by repeats. The
 * lookups read those collections and the host and guest sessions. IDs that start with guestPrefix
 * get their attachment folder from the private temporary folder, other IDs from the store.
 */
#include "app/Model/AppCore.h"

#include "app/Model/Preferences.h"
#include "core/Codec.h"
#include "core/LiveSession.h"
#include "platform/Crypto.h"
#include "platform/TextClasses.h"
#include "platform/Uuid.h"

#include <QDir>
#include <QSettings>
#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

namespace velto {

using namespace Qt::StringLiterals;

namespace {

bool isLineBreak(char16_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

} // namespace

void AppCore::setSharedIDs(const QSet<QString>& ids)
{
    if (ids == m_sharedIDs)
        return;
    m_sharedIDs = ids;
    Q_EMIT sharedIDsChanged();
}

void AppCore::setPeerLists(const QHash<QString, QList<Peer>>& lists)
{
    if (lists == m_peerLists)
        return;
    m_peerLists = lists;
    Q_EMIT peerListsChanged();
}

void AppCore::setGuestNotes(const QHash<QString, NoteMeta>& notes)
{
    if (notes == m_guestNotes)
        return;
    m_guestNotes = notes;
    Q_EMIT guestNotesChanged();
}

void AppCore::setGuestRoles(const QHash<QString, PeerRole>& roles)
{
    if (roles == m_guestRoles)
        return;
    m_guestRoles = roles;
    Q_EMIT guestRolesChanged();
}

QString AppCore::myName()
{
    // The account's full name is the first field of its comment.
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_gecos) {
        // The passwd entry lies in static storage that a later call may overwrite, so its text is
        // copied into a QString at once. A field "Ann Lee,Room 4" gives "Ann Lee".
        const QString gecos = QString::fromLocal8Bit(entry->pw_gecos).section(u',', 0, 0);
        const QString name = TextClasses::trimmed(gecos, [](char16_t c) {
            // QChar::isSpace is also true for line breaks, so they are excluded here explicitly.
            return QChar(c).isSpace() && !isLineBreak(c);
        }).toString();
        if (!name.isEmpty())
            return name;
    }
    const QString host = QSysInfo::machineHostName();
    if (!host.isEmpty())
        return host;
    return tr("Someone");
}

// The first call creates the ID and stores it in the settings, and later calls return the stored
// one. An empty stored value counts as missing and is replaced.
QString AppCore::myPeerID() const
{
    QSettings& settings = m_preferences.settings();
    const QString stored = settings.value(peerIDKey).toString();
    if (!stored.isEmpty())
        return stored;
    const QString made = Uuid::create();
    settings.setValue(peerIDKey, made);
    return made;
}

bool AppCore::isLive(const QString& id) const
{
    return m_sharedIDs.contains(id) || m_guestNotes.contains(id);
}

int AppCore::liveCount(const QString& id) const
{
    const int people = int(m_peerLists.value(id).size());
    if (!isLive(id))
        return people;
    // A live note counts at least one person, even before a peer list has arrived: 0 listed peers
    // give 1, 3 give 3.
    return std::max(people, 1);
}

std::optional<RichDocument> AppCore::liveDocument(const QString& id) const
{
    // A hosted session is looked up first; the guest sessions are asked only when there is none.
    std::shared_ptr<LiveSession> session = m_hosts.value(id);
    if (!session)
        session = m_guestSessions.value(id);
    if (!session)
        return std::nullopt;
    return Codec::document(session->mirror().attributedString());
}

std::optional<AttachmentFiles> AppCore::attachmentFiles(const QString& id) const
{
    if (id.startsWith(guestPrefix)) {
        const auto own = privateTempFolder();
        if (!own)
            return std::nullopt;
        // The hex digest has a fixed length and no path separators, so the characters of a guest
        // ID cannot shape the path.
        const QByteArray digest = Crypto::sha256(id.sliced(guestPrefix.size()).toUtf8()).toHex();
        return AttachmentFiles(QDir(*own).filePath(u"VeltoLive/"_s + QString::fromLatin1(digest)));
    }
    if (const auto folder = m_store->attachmentsDirectory(id))
        return AttachmentFiles(*folder);
    return std::nullopt;
}

void AppCore::wipeGuestFiles(const QString& id) const
{
    // For other IDs attachmentFiles returns the store's own folder, which must not be removed
    // here.
    if (!id.startsWith(guestPrefix))
        return;
    if (const auto files = attachmentFiles(id))
        QDir(files->directory()).removeRecursively();
}

void AppCore::stopSharing(const QString& id, bool announce)
{
    if (m_live)
        m_live->stopSharing(id, announce);
}

} // namespace velto
