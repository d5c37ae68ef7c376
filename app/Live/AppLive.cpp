/*
 * Runs live sharing of notes: it hosts notes for guests, joins other people's notes by link and
 * keeps the secrets of both in a store. startLive() loads the store, then resume() hosts the
 * shared notes, adds the joined links and binds the endpoint, in that order. Host and guest
 * sessions live in two tables keyed by note, guest keys carrying a prefix; the callbacks set by
 * wire() bring peers, roles and cursors from a session to the index and the window showing the
 * note. stopForQuit() takes it all offline but leaves the shared notes stored.
 */
#include "app/Live/AppLive.h"

#include "app/Live/SecretStore.h"
#include "app/Model/Application.h"
#include "app/Model/Preferences.h"
#include "app/Model/WindowModel.h"
#include "core/Codec.h"
#include "core/DocumentJson.h"
#include "core/LiveClient.h"
#include "core/LiveSession.h"
#include "platform/Crypto.h"
#include "platform/Logging.h"
#include "platform/StayAwake.h"
#include "platform/TcpPeerTransport.h"
#include "platform/Threading.h"
#include "platform/Uuid.h"

#include <QGuiApplication>
#include <QNetworkInformation>
#include <QPointer>

#include <future>
#include <thread>

namespace velto {

using namespace Qt::StringLiterals;

namespace {

// Names under which the store keeps each item. A renamed one would read as missing on the next
// start, and bind() would then make a new endpoint key.
const QString sharedItem = u"shared"_s;
const QString joinedItem = u"joined"_s;
const QString endpointKeyItem = u"endpointKey"_s;
const QString endpointIDItem = u"endpointID"_s;

} // namespace

LiveServices LiveServices::system(Application& app)
{
    LiveServices services;
    services.switches = app.switches();
    services.secrets = std::make_shared<SecretStore>(
        [data = app.switches().data] { return SecretStore::systemBackend(data); });
    Scheduler& scheduler = app.scheduler();
    auto finder
        = std::make_shared<PeerFinder>(scheduler, &app.dnsSd(), PeerFinder::parseHints(app.switches().peers));
    services.network = [&scheduler, finder](LiveHub& hub, bool useRelays) {
        return std::make_unique<PeerNetwork>(
            scheduler, hub, useRelays,
            [&scheduler](QByteArrayView key) -> std::unique_ptr<PeerTransport> {
                return TcpPeerTransport::create(scheduler, key);
            },
            *finder);
    };
    // The network factory hands out *finder as a plain reference, so the finder has to live as
    // long as the services, which hold it here and in the factory's capture.
    services.keep = finder;
    services.inhibitor = std::make_unique<DBusSleepInhibitor>();
    services.nearby = [&app](const QString& deviceID, const QString& name, bool advertise) {
        return std::make_unique<NearbyService>(deviceID, name, advertise, app.dnsSd(), app.scheduler());
    };
    return services;
}

// The store reports failed writes on its own queue, which may outlive the
// live side at quit (a hung keyring): the relay is cut before the scheduler
// it posts to can go.
struct AppLive::FailureRelay {
    explicit FailureRelay(Scheduler& to)
        : scheduler(&to)
    {
    }

    Mutex lock;
    Scheduler* scheduler VELTO_GUARDED_BY(lock);

    // The write callback holds the same lock across its check and its post, so this waits for a
    // post under way and none can start afterwards.
    void cut()
    {
        MutexLock guard(lock);
        scheduler = nullptr;
    }
};

// A session's note, held open while the session carries its text: the
// session registers on the note's storage, as every editor showing it does.
struct AppLive::LiveNote {
    LiveNote(OpenNotes& notes, const QString& key, bool stored)
        : notes(notes)
        , note(notes.hold(key, stored))
    {
    }
    // Pairs with hold() in the constructor: erasing a note's entry from m_notes is what lets go of
    // it.
    ~LiveNote() { notes.release(note.id()); }

    OpenNotes& notes;
    OpenNote& note;
};

// The store and the sleep inhibitor are moved out of m_services, so the rest of the class must use
// m_secrets and m_stayAwake. The factories and settings stay in m_services.
AppLive::AppLive(Application& app, LiveServices services)
    : m_app(app)
    , m_services(std::move(services))
    , m_secrets(std::move(m_services.secrets))
    , m_stayAwake(std::make_unique<StayAwake>(std::move(m_services.inhibitor)))
    , m_hub(app.scheduler())
    , m_failureRelay(std::make_shared<FailureRelay>(app.scheduler()))
    , m_nearby(app, *this)
{
    // A guest's note is written nowhere but to its card, at the note's pause.
    m_app.openNotes().guestWriter = [self = QPointer<AppLive>(this)](const QString& key,
                                        const RichDocument& doc, std::optional<RichDocument>) {
        // The writer sits in the application's open notes and could be called after this object is
        // gone, hence the guarded pointer here and the reset in the destructor.
        if (self)
            self->refreshGuestCard(key, doc);
        return true;
    };
    connect(&m_nearby, &NearbySharing::devicesChanged, this, &AppLive::nearbyDevicesChanged);
    connect(&m_nearby, &NearbySharing::asksChanged, this, &AppLive::nearbyAskChanged);
    connect(&m_nearby, &NearbySharing::promptChanged, this, &AppLive::promptChanged);
    // Without a store startLive() returns at once too, so there is never a client and join() can
    // add no link.
    if (!m_secrets)
        return;
    m_secrets->onWriteFailed = [this, relay = m_failureRelay, alive = m_lifetime.token()](
                                   const QString& item, const QString& error) {
        qCWarning(lcLive).noquote() << u"Velto: could not save “%1” to the keyring: %2"_s.arg(item, error);
        // This runs on the store's queue, so it touches only the relay and its own captures; the
        // work on this object is posted to the scheduler.
        MutexLock guard(relay->lock);
        if (relay->scheduler)
            relay->scheduler->post(alive, [this, item] { secretWriteFailed(item); });
    };
}

AppLive::~AppLive()
{
    // Ways in from outside are cut first. The hub was given plain references to the sessions, so
    // each is taken out before m_hosts drops its share. The network goes after the client, whose
    // dials run through it.
    m_app.openNotes().guestWriter = nullptr;
    m_failureRelay->cut();
    for (const std::shared_ptr<LiveSession>& session : std::as_const(m_hosts))
        m_hub.remove(*session);
    m_hosts.clear();
    m_guestSessions.clear();
    m_client.reset();
    m_network.reset();
}

void AppLive::startNearby()
{
    if (m_nearby.service() || !m_services.nearby)
        return;
    m_nearby.start(m_services.nearby, me().name, m_services.switches.advertisesNearby());
}

void AppLive::offer(const QString& id, const NearbyDevice& device)
{
    m_nearby.offer(id, device);
}

Peer AppLive::me() const
{
    return Peer {m_app.myPeerID(), m_services.name.value_or(Application::myName()), 0, std::nullopt};
}

void AppLive::startLive()
{
    // Runs once. The flag is never cleared, so a call after stopForQuit() does nothing either.
    if (m_started || !m_secrets)
        return;
    m_started = true;
    // With networking switched off or no factory given, m_network stays null; resume(), the dial
    // below and endpointID() all check for that.
    const bool networked = m_services.switches.usesNetwork() && m_services.network;
    if (networked)
        m_network = m_services.network(m_hub, !m_services.switches.localOnly);

    const QPointer<AppLive> self(this);
    LiveClient::Dial dial
        = [self](const Invite& invite, std::shared_ptr<StreamSink> sink, LiveClient::DialCompletion done) {
              if (!self || !self->m_network) {
                  done(nullptr);
                  return;
              }
              // The checks are made again inside the posted call because this object or its
              // network may go in between. Each failing path answers done(nullptr), so a dial is
              // not left without a reply.
              self->m_app.scheduler().post(self.get(), [self, invite, sink, done] {
                  if (self && self->m_network)
                      self->m_network->dial(invite, sink, done);
                  else
                      done(nullptr);
              });
          };
    m_client = std::make_unique<LiveClient>(
        m_app.scheduler(), [self] { return self ? self->me() : Peer {}; }, std::move(dial));
    // A guest's session fills the text of the note it is shown in, the same
    // one each time the link comes back.
    m_client->textFor = [self](const Invite& invite) -> NoteTextStorage::RemoteChanges {
        if (!self)
            return {};
        return self->liveNote(Application::guestPrefix + invite.code()).note.sessionText();
    };
    wireClient();

    // The keyring may block: it is read on the store's queue, and the rest
    // goes on here once everything is cached.
    m_secrets->preload(
        SecretStore::items, [scheduler = &m_app.scheduler(), alive = m_lifetime.token(), self] {
            // Three hops: from the store's queue to the scheduler, then through later() to
            // resume(). The object may go away before any of them runs, so it is checked again
            // each time.
            scheduler->post(alive, [self] {
                if (self)
                    self->later([self] {
                        if (self)
                            self->resume();
                    });
            });
        });

    if (networked) {
        later([self] {
            if (self && !self->m_stopped)
                self->watchNetwork();
        });
        // A core application without a GUI has no application state to follow, so the cast leaves
        // it out. Coming to the front retries the links without waiting for their next turn.
        if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive && m_client)
                    m_client->retryNow();
            });
        }
    }
}

// Runs the work at once unless the services supply a way to put it off, so a caller must be ready
// for both.
void AppLive::later(std::function<void()> work)
{
    if (m_services.later)
        m_services.later(std::move(work));
    else
        work();
}

// Hosting comes before binding: the sessions start under the endpoint id known so far, and bind()
// remakes those whose id turns out to differ. Readiness is announced even if binding fails, since
// the notes are then hosted all the same.
void AppLive::resume()
{
    if (m_stopped)
        return;
    resumeSharing();
    resumeJoined();
    if (m_network)
        bind();
    m_ready = true;
    Q_EMIT readyChanged();
}

void AppLive::resumeSharing()
{
    const std::optional<QByteArray> stored = m_secrets->data(sharedItem).value();
    if (!stored)
        return;
    // A missing or undecodable item returns before persistShared(), so an empty list does not
    // replace what is stored here.
    const auto secrets = SecretItems::decodeShared(*stored);
    if (!secrets)
        return;
    const QHash<QString, NoteMeta>& notes = m_app.index().notes();
    for (auto it = secrets->begin(); it != secrets->end(); ++it) {
        const auto note = notes.constFind(it.key());
        // Secrets of deleted or unknown notes, or of the wrong length, are passed over. As
        // persistShared() writes only what m_hosts holds, the call after the loop also drops them
        // from the store.
        if (note == notes.cend() || note->deleted || it.value().size() != Invite::secretBytes)
            continue;
        host(it.key(), Invite(endpointID(), it.value()));
    }
    persistShared();
}

void AppLive::resumeJoined()
{
    if (const std::optional<QByteArray> stored = m_secrets->data(joinedItem).value()) {
        for (const SecretItems::JoinedLink& link :
            SecretItems::decodeJoined(*stored).value_or(QList<SecretItems::JoinedLink> {})) {
            if (const auto invite = Invite::parse(link.code))
                m_client->add(*invite, link.owner, link.title);
        }
    }
    persistJoined();
}

void AppLive::persistJoined()
{
    if (!m_secrets)
        return;
    QList<SecretItems::JoinedLink> links;
    QList<WaitingJoin> waiting;
    for (const LiveClient::LinkPtr& link : m_client->links()) {
        links.append(SecretItems::JoinedLink {link->invite().code(), link->ownerName(), link->title()});
        if (link->status() == LiveClient::Status::waiting)
            waiting.append(WaitingJoin {link->invite().code(), link->ownerName()});
    }
    m_secrets->set(SecretItems::encodeJoined(links), joinedItem);
    // The client's onChange brings every link change here, so the signal is kept for when the
    // waiting list really differs.
    if (waiting != m_waitingJoins) {
        m_waitingJoins = waiting;
        Q_EMIT waitingJoinsChanged();
    }
}

void AppLive::bind()
{
    const SecretRead stored = m_secrets->data(endpointKeyItem);
    QByteArray key;
    if (stored.isFailed()) {
        // A locked keyring is not a missing key: a new one would change this
        // device's id and strand every guest holding a link.
        qCWarning(lcLive).noquote() << u"Velto: live endpoint failed to start: %1"_s.arg(stored.error);
        return;
    }
    // A stored key of another length is replaced like a missing one. The new key is handed to the
    // store before the endpoint starts, so the next start can find it and keep the same id.
    if (stored.isPresent() && stored.bytes.size() == 32) {
        key = stored.bytes;
    } else {
        key = m_services.random(32);
        m_secrets->set(key, endpointKeyItem);
    }
    if (const auto error = m_network->start(key)) {
        qCWarning(lcLive).noquote() << u"Velto: live endpoint failed to start: %1"_s.arg(error->message);
        return;
    }
    // The order counts: invite() gives nothing while a note's endpoint differs from the bound one,
    // so the notes are moved over before listeners are told to ask again. Links that could not get
    // through earlier are retried last.
    rehostWithBoundEndpoint();
    Q_EMIT invitesChanged();
    m_client->retryNow();
}

void AppLive::rehostWithBoundEndpoint()
{
    const QByteArray bound = m_network->endpointID();
    // A copy of the ids, because the loop replaces entries in m_hosts.
    const QStringList ids = m_hosts.keys();
    for (const QString& id : ids) {
        const std::shared_ptr<LiveSession> old = m_hosts.value(id);
        if (old->invite().endpoint() == bound)
            continue;
        // Nobody could reach the note before the endpoint was bound, so the
        // session is made anew under an invite that names it.
        m_hub.remove(*old);
        // The callbacks are cleared before goOffline(), so the old session's end cannot rewrite
        // the peer list or raise notices for a note that stays shared.
        old->onPeersChange = nullptr;
        old->onRemoteChange = nullptr;
        old->onStateChange = nullptr;
        old->onRoleChange = nullptr;
        old->onCursor = nullptr;
        old->onFile = nullptr;
        old->onGuestLimited = nullptr;
        old->goOffline();
        // Text, secret, newcomer role and files carry over from the old session; of the invite
        // only the endpoint changes.
        std::shared_ptr<LiveSession> session = LiveSession::hosting(m_app.scheduler(),
            liveNote(id).note.sessionText(), me(), Invite(bound, old->invite().secret()), m_services.random);
        session->newcomerRole = old->newcomerRole;
        session->setFiles(old->files());
        m_hub.add(*session);
        m_hosts.insert(id, session);
        m_invites.insert(id, session->invite());
        openNoteFor(id, session);
        wire(*session, id);
        for (WindowModel* model : m_app.windowRegistry().windowModels()) {
            if (model->openID() == id)
                model->attachLiveEditorIfNeeded();
        }
    }
}

// Prefers the bound endpoint, then a stored id of the right length, then a fixed filler. Sessions
// hosted under anything but the bound id are remade by rehostWithBoundEndpoint().
QByteArray AppLive::endpointID() const
{
    if (m_network && m_network->isBound())
        return m_network->endpointID();
    if (const auto stored = m_secrets ? m_secrets->data(endpointIDItem).value() : std::nullopt;
        stored && stored->size() == Invite::endpointBytes)
        return *stored;
    return QByteArray(Invite::endpointBytes, '\x07');
}

std::optional<Invite> AppLive::invite(const QString& noteID) const
{
    // A note hosted before bind() already has an entry in m_invites, but its link is withheld
    // until it names the bound endpoint; handed out sooner, it would lead guests nowhere.
    const auto found = m_invites.constFind(noteID);
    if (!isAvailable() || found == m_invites.cend() || found->endpoint() != m_network->endpointID())
        return std::nullopt;
    return *found;
}

bool AppLive::isKeepingAwake() const
{
    return m_stayAwake->isActive();
}

// MARK: Hosting

void AppLive::host(const QString& noteID, const Invite& invite)
{
    // Hosting again first ends the old session, without a toast. That also erases the note's entry
    // in m_notes, so liveNote() has to come after it.
    if (m_hosts.contains(noteID))
        stopSharing(noteID, false);
    // The session carries the note's own text: the one a window shows, or the stored note.
    OpenNote& note = liveNote(noteID).note;
    m_app.openNotes().putIn(note);
    // A long note still arriving goes in whole now, before anyone can join:
    // the guests are welcomed with the whole text.
    note.finishLoading();
    // Unsaved typing goes to the store first.
    note.saveNow();
    std::shared_ptr<LiveSession> session
        = LiveSession::hosting(m_app.scheduler(), note.sessionText(), me(), invite, m_services.random);
    session->newcomerRole = m_newcomerRole;
    if (const auto files = m_app.attachmentFiles(noteID))
        session->setFiles(std::make_shared<AttachmentFiles>(*files));
    // The hub gets a plain reference; the share kept in m_hosts is what holds the session alive
    // while the hub knows it.
    m_hub.add(*session);
    m_hosts.insert(noteID, session);
    m_invites.insert(noteID, invite);
    QSet<QString> shared = m_app.index().sharedIDs();
    shared.insert(noteID);
    m_app.index().setSharedIDs(shared);
    auto lists = m_app.index().peerLists();
    // Seeded before wire() sets onPeersChange, which finds out who joined by comparing with the
    // list in the index. Without it the first report would have nothing to compare with.
    lists.insert(noteID, session->peers());
    m_app.index().setPeerLists(lists);
    openNoteFor(noteID, session);
    wire(*session, noteID);
    for (WindowModel* model : m_app.windowRegistry().windowModels()) {
        if (model->openID() == noteID)
            model->attachLiveEditorIfNeeded();
    }
    Q_EMIT invitesChanged();
}

// A guest's app gone wrong, or a guest meaning harm: the host hears why it
// is slowed or let go, not only that it left.
void AppLive::guestLimited(const QString& noteID, const Peer& guest, LiveSession::Limit limit)
{
    // The window showing the note is preferred, then the front one; with no window at all the
    // message is dropped.
    RegisteredWindow* window = windowShowing(noteID);
    if (!window)
        window = m_app.windowRegistry().frontWindow();
    if (!window)
        return;
    QString text;
    switch (limit) {
    case LiveSession::Limit::slowed:
        text = tr("%1 is sending changes faster than anyone can type, so they are slowed down.");
        break;
    case LiveSession::Limit::outOfStep:
        text = tr("%1 fell out of step and was disconnected.");
        break;
    case LiveSession::Limit::tooLarge:
        text = tr("%1 sent a change too large to share and was disconnected.");
        break;
    case LiveSession::Limit::fellBehind:
        text = tr("%1 could not keep up and was disconnected.");
        break;
    }
    window->showToast(Toast {.message = text.arg(guest.name), .icon = u"exclamationmark.triangle"_s});
}

void AppLive::setNewcomerRole(PeerRole role)
{
    // Nobody can be let in as a host. A valid role goes to the sessions already running and,
    // through m_newcomerRole, to those host() makes later.
    if (role == PeerRole::host || role == m_newcomerRole)
        return;
    m_newcomerRole = role;
    for (const std::shared_ptr<LiveSession>& session : std::as_const(m_hosts))
        session->newcomerRole = role;
    Q_EMIT newcomerRoleChanged();
}

// If several windows show the same note, the first in the registry's order is taken.
WindowModel* AppLive::windowShowing(const QString& key) const
{
    for (WindowModel* model : m_app.windowRegistry().windowModels()) {
        if (model->openID() == key)
            return model;
    }
    return nullptr;
}

void AppLive::wire(LiveSession& session, const QString& key)
{
    // The session owns these callbacks, so it outlives every call of them.
    const QPointer<AppLive> self(this);
    // A plain pointer on purpose: a shared one held in the session's own callback would make the
    // session keep itself alive.
    LiveSession* const owner = &session;
    session.onPeersChange = [self, key, owner](const QList<Peer>& peers) {
        if (!self)
            return;
        // Read before setPeerLists() below overwrites it, since this is the only record of who was
        // there. With H, A and then H, B, the joined list is B and the left list is A; this
        // device's own id is kept out of both.
        const QList<Peer> previous = self->m_app.index().peerLists().value(key);
        QSet<QString> before;
        for (const Peer& person : previous)
            before.insert(person.id);
        QSet<QString> now;
        for (const Peer& person : peers)
            now.insert(person.id);
        const QString mine = owner->me().id;
        QList<Peer> joined;
        for (const Peer& person : peers) {
            if (!before.contains(person.id) && person.id != mine)
                joined.append(person);
        }
        QList<Peer> left;
        for (const Peer& person : previous) {
            if (!now.contains(person.id) && person.id != mine)
                left.append(person);
        }
        auto lists = self->m_app.index().peerLists();
        lists.insert(key, peers);
        self->m_app.index().setPeerLists(lists);
        if (WindowModel* window = self->windowShowing(key))
            window->livePeersChanged(
                joined, left, before.isEmpty(), owner->role() == LiveSession::Role::host);
    };
    session.onRoleChange = [self, key](PeerRole role) {
        if (!self)
            return;
        // The index is updated before the window is told, so a window that looks there already
        // finds the new role.
        auto roles = self->m_app.index().guestRoles();
        roles.insert(key, role);
        self->m_app.index().setGuestRoles(roles);
        if (WindowModel* window = self->windowShowing(key))
            window->liveRoleChanged(role);
    };
    session.onFile = [self](const QString&) {
        if (!self)
            return;
        // Media that were missing can be drawn now.
        for (WindowModel* model : self->m_app.windowRegistry().windowModels())
            model->editor().refreshAttachments();
    };
    // The change is in the note's text already, heard by its note and every
    // editor showing it; the list hears that the note changed.
    session.onRemoteChange = [self, key](const Delta&, const QString&) {
        if (self)
            self->m_app.index().tellChangedElsewhere({key});
    };
    session.onGuestLimited = [self, key](const Peer& guest, LiveSession::Limit limit) {
        if (self)
            self->guestLimited(key, guest, limit);
    };
    session.onCursor = [self, key](const QString& peer, qint64 location, qint64 length) {
        if (!self)
            return;
        WindowModel* window = self->windowShowing(key);
        if (!window)
            return;
        // Name and colour come from the peer list, so a cursor whose sender is not in it, such as
        // someone who has just left, is dropped.
        for (const Peer& person : self->m_app.index().peerLists().value(key)) {
            if (person.id == peer) {
                window->remoteCursorMoved(RemoteCursor {
                    person.id, person.name, person.color, location, length, self->m_app.scheduler().now()});
                return;
            }
        }
    };
}

// Holds the note on first use and returns the same one until its entry is erased, which is how a
// session made anew goes on with the same text. Guest keys are held as notes that are not stored.
// The reference is good only until that erase.
AppLive::LiveNote& AppLive::liveNote(const QString& key)
{
    std::unique_ptr<LiveNote>& live = m_notes[key];
    if (!live)
        live = std::make_unique<LiveNote>(m_app.openNotes(), key, !key.startsWith(Application::guestPrefix));
    return *live;
}

void AppLive::openNoteFor(const QString& key, const std::shared_ptr<LiveSession>& session)
{
    // The session carries the note's own text: the host's was the note's
    // from the start, a guest's was handed to it by textFor.
    OpenNote& note = liveNote(key).note;
    // Compares addresses, not content: the session and the editors must share one storage, because
    // an equal copy would drift apart with the first edit.
    Q_ASSERT(session->text().get() == &note.text());
    // A release build compiles the assertion away and would leave the variable unused.
    Q_UNUSED(note);
}

void AppLive::saveLiveMirror(const QString& id)
{
    if (m_hosts.contains(id))
        if (OpenNote* note = m_app.openNotes().find(id))
            note->saveNow();
}

void AppLive::stopSharing(const QString& id, bool announce)
{
    // This share keeps the session alive through the rest of the function, after m_hosts has
    // dropped its own.
    const std::shared_ptr<LiveSession> session = m_hosts.value(id);
    if (!session)
        return;
    // Cleared first, so the stop() below reports nothing through it.
    session->onStateChange = nullptr;
    // Must run while the id is still in m_hosts, as saveLiveMirror() ignores notes that are not
    // hosted.
    saveLiveMirror(id);
    session->stop();
    m_hub.remove(*session);
    m_hosts.remove(id);
    QSet<QString> shared = m_app.index().sharedIDs();
    shared.remove(id);
    m_app.index().setSharedIDs(shared);
    auto lists = m_app.index().peerLists();
    lists.remove(id);
    m_app.index().setPeerLists(lists);
    m_invites.remove(id);
    Q_EMIT invitesChanged();
    // Comes after the removal from m_hosts, from which the stored list is built; called earlier,
    // it would write the stopped note back and share it again on the next start.
    persistShared();
    WindowModel* showing = windowShowing(id);
    if (showing)
        showing->liveStopped();
    // The hold on the note is dropped only after the session has stopped and the window has been
    // told.
    m_notes.erase(id);
    if (!announce)
        return;
    RegisteredWindow* window = showing ? showing : m_app.windowRegistry().frontWindow();
    if (window)
        window->showToast(Toast {.message = tr("Stopped sharing")});
}

void AppLive::startSharing(const QString& id)
{
    // A second call for a shared note changes nothing, and a guest's note cannot be shared onward.
    if (m_hosts.contains(id) || id.startsWith(Application::guestPrefix))
        return;
    host(id, Invite(endpointID(), m_services.random));
    // Written here and not in host(), because resumeSharing() hosts several notes and writes once
    // at the end.
    persistShared();
}

std::optional<Invite> AppLive::newLink(const QString& id)
{
    const std::shared_ptr<LiveSession> session = m_hosts.value(id);
    if (!session)
        return std::nullopt;
    // The session makes the new invite, and both m_invites and the store must follow it: otherwise
    // the next start would host the note under the old secret. The result comes through invite(),
    // so it is empty while no endpoint is bound.
    m_invites.insert(id, session->newLink());
    Q_EMIT invitesChanged();
    persistShared();
    return invite(id);
}

// MARK: Joining

QString AppLive::endMessage(EndReason reason, const std::optional<QString>& by)
{
    // One argument each, so a name holding "%2" is shown as it is.
    const QString name = by && !by->isEmpty() ? *by : tr("Your friend");
    switch (reason) {
    case EndReason::stopped:
        return tr("%1 stopped sharing this note.").arg(name);
    case EndReason::left:
        return tr("You left the note.");
    case EndReason::removed:
        return tr("%1 removed you from this note.").arg(name);
    case EndReason::version:
        return tr("Update Velto to join this note.");
    case EndReason::outOfStep:
        return tr("Out of step. Join again to continue.");
    case EndReason::viewOnly:
        return tr("%1 made this note view only.").arg(name);
    case EndReason::lost:
        return tr("%1 went offline.").arg(name);
    case EndReason::mismatch:
        return tr("That link didn’t match. Ask for a new one.");
    case EndReason::notFound:
        return tr("%1 is offline. It will show up when they’re back.").arg(name);
    case EndReason::ended:
        return tr("Sharing ended.");
    case EndReason::tooLarge:
        return tr("This note is too large to share live.");
    case EndReason::full:
        return tr("This note has as many people as it can take.");
    }
    return tr("Sharing ended.");
}

JoinResult AppLive::join(const QString& text)
{
    const std::optional<Invite> invite = Invite::parse(text);
    if (!invite)
        return JoinResult::failed(tr("That doesn’t look like a Velto invite link."));
    // Checked before anything is added, so a link to this device's own endpoint never becomes a
    // guest link.
    if (invite->endpoint() == endpointID())
        return JoinResult::failed(tr("That’s one of your own notes."));
    const QString code = invite->code();
    const QString key = Application::guestPrefix + code;
    if (!m_client)
        return JoinResult::failed(tr("Live sharing is not available."));
    // A known link is not added twice. The note's key is returned only if the link is online and
    // its card exists, so the caller can open it at once; otherwise the code alone comes back and
    // guestOnline() opens the note later.
    if (const LiveClient::LinkPtr link = m_client->link(code)) {
        if (link->status() == LiveClient::Status::online && m_app.index().guestNotes().contains(key))
            return JoinResult::started(code, key);
        return JoinResult::started(code);
    }
    m_client->add(*invite, std::nullopt, QString());
    persistJoined();
    return JoinResult::started(code);
}

void AppLive::leave(const QString& given)
{
    // The caller's string may live in a table this empties.
    const QString key = given;
    if (!key.startsWith(Application::guestPrefix) || !m_client)
        return;
    // Forgets the reason already told, so that joining again with the same code can report it
    // afresh.
    m_turnedAway.remove(key.sliced(Application::guestPrefix.size()));
    // The windows let go of the note before its session and text are taken away below.
    closeEverywhere(key);
    m_client->leave(key.sliced(Application::guestPrefix.size()));
    removeGuestNote(key);
    persistJoined();
}

void AppLive::closeEverywhere(const QString& key)
{
    for (WindowModel* model : m_app.windowRegistry().windowModels()) {
        if (model->openID() == key)
            model->closeNote();
    }
}

void AppLive::wireClient()
{
    const QPointer<AppLive> self(this);
    m_client->onChange = [self] {
        if (self)
            self->persistJoined();
    };
    m_client->onOnline = [self](const LiveClient::LinkPtr& link) {
        if (self)
            self->guestOnline(link);
    };
    m_client->onOffline = [self](const LiveClient::LinkPtr& link, EndReason) {
        if (self)
            self->guestOffline(link);
    };
    m_client->onTurnedAway = [self](const LiveClient::LinkPtr& link, EndReason reason) {
        if (self)
            self->guestTurnedAway(link, reason);
    };
    m_client->onEnded
        = [self](const LiveClient::LinkPtr& link, EndReason reason, const std::optional<QString>& by) {
              if (self)
                  self->guestEnded(link, reason, by);
          };
}

void AppLive::setGuestInfo(const QHash<QString, GuestInfo>& info)
{
    // Callers pass a changed copy of the whole table; the comparison spares listeners a signal
    // when nothing differs.
    if (info == m_guestInfo)
        return;
    m_guestInfo = info;
    Q_EMIT guestInfoChanged();
}

void AppLive::guestOnline(const LiveClient::LinkPtr& link)
{
    const std::shared_ptr<LiveSession> session = link->sharedSession();
    if (!session)
        return;
    const QString code = link->invite().code();
    const QString key = Application::guestPrefix + code;
    // Once let in, the guest starts afresh: if the host turns the link away later, the reason is
    // shown again even if it is the same.
    m_turnedAway.remove(code);
    m_guestSessions.insert(key, session);
    if (const auto files = m_app.attachmentFiles(key))
        session->setFiles(std::make_shared<AttachmentFiles>(*files));
    openNoteFor(key, session);
    wire(*session, key);

    // The session has filled the note's own storage by now, so the card's title and preview come
    // from the shared text and not from the link.
    const RichDocument doc = Codec::document(session->text()->attributedString());
    NoteMeta card;
    card.id = key;
    card.title = doc.title();
    card.preview = doc.preview();
    card.created = card.modified = m_app.now();
    // Card, guest info, role and peers all go in before rebuildWindows() and openGuestNote()
    // below, so the windows never meet a guest note that is only half known.
    auto notes = m_app.index().guestNotes();
    notes.insert(key, card);
    m_app.index().setGuestNotes(notes);
    auto info = m_guestInfo;
    info.insert(key, GuestInfo {code, link->ownerName().value_or(QString()), session->currentRole()});
    setGuestInfo(info);
    auto roles = m_app.index().guestRoles();
    roles.insert(key, session->currentRole());
    m_app.index().setGuestRoles(roles);
    auto lists = m_app.index().peerLists();
    lists.insert(key, session->peers());
    m_app.index().setPeerLists(lists);
    m_app.windowRegistry().rebuildWindows();

    // The window that asked for this note and still shows its join sheet opens it.
    for (WindowModel* model : m_app.windowRegistry().windowModels()) {
        if (model->joinPendingCode() == code && model->joinSheetShown()) {
            model->openGuestNote(key);
            break;
        }
    }
    persistJoined();
}

// The window waiting to open the note, or else the front one, says why the
// host turned the join away, once for each reason: the link keeps trying
// on its own, and says nothing more until the reason changes.
void AppLive::guestTurnedAway(const LiveClient::LinkPtr& link, EndReason reason)
{
    const QString code = link->invite().code();
    if (const auto told = m_turnedAway.constFind(code); told != m_turnedAway.cend() && *told == reason)
        return;
    m_turnedAway.insert(code, reason);
    RegisteredWindow* target = nullptr;
    for (WindowModel* model : m_app.windowRegistry().windowModels()) {
        if (model->joinPendingCode() == code)
            target = model;
    }
    if (!target)
        target = m_app.windowRegistry().frontWindow();
    if (target)
        target->showToast(Toast {.message = endMessage(reason, link->ownerName())});
}

void AppLive::guestOffline(const LiveClient::LinkPtr& link)
{
    const QString key = Application::guestPrefix + link->invite().code();
    // Has to come first: it reads the session from m_guestSessions and copies the note's files,
    // and removeGuestNote() takes both away.
    if (const std::optional<QString> kept = keepLastWords(key, true))
        m_keptWords.append(*kept);
    // Gathered in the loop that closes the note, since openID() no longer names it afterwards. The
    // pointers are guarded because the toast comes later, when a window may be gone.
    QList<QPointer<WindowModel>> showing;
    for (WindowModel* model : m_app.windowRegistry().windowModels()) {
        if (model->openID() == key) {
            showing.append(model);
            model->closeNote();
        }
    }
    removeGuestNote(key);
    persistJoined();
    const QString owner = link->ownerName().value_or(tr("Your friend"));
    // An owner with several notes going offline is named once.
    if (!m_offlineOwners.contains(owner))
        m_offlineOwners.append(owner);
    // Reports close together give one burst: one toast per owner.
    m_offlineToast.cancel();
    m_offlineToast
        = m_app.scheduler().after(offlineDelay, this, [this, showing] { showOfflineToasts(showing); });
    for (const QPointer<WindowModel>& model : showing) {
        if (model)
            model->setSidebar(SidebarItem::live());
    }
}

void AppLive::showOfflineToasts(const QList<QPointer<WindowModel>>& showing)
{
    // Both lists are emptied before the search for a window, so names from this burst do not turn
    // up in the next even if no window is found.
    const QStringList owners = std::exchange(m_offlineOwners, {});
    const QStringList kept = std::exchange(m_keptWords, {});
    RegisteredWindow* target = nullptr;
    for (const QPointer<WindowModel>& model : showing) {
        if (model) {
            target = model;
            break;
        }
    }
    if (!target)
        target = m_app.windowRegistry().frontWindow();
    if (!target)
        return;
    for (const QString& owner : owners) {
        Toast toast {.message = tr("%1’s notes went offline").arg(owner)};
        // One toast shows at a time: the last says where the words went.
        if (!kept.isEmpty() && owner == owners.last())
            offerKeptWords(toast, target, kept.last());
        target->showToast(toast);
    }
}

std::optional<QString> AppLive::keepLastWords(const QString& key, bool hostWent)
{
    const std::shared_ptr<LiveSession> session = m_guestSessions.value(key);
    // The test depends on how the session ended: after a lost link the words are kept only if some
    // edits were never confirmed, after a definite end whenever the session had not settled.
    if (!session || (hostWent ? !session->hasUnconfirmedEdits() : session->isSettled()))
        return std::nullopt;
    const RichDocument doc = Codec::document(session->text()->attributedString());
    // A note without text is still worth keeping if it holds objects.
    if (doc.isBlank() && !doc.hasObjects())
        return std::nullopt;
    NoteMeta note;
    note.id = Uuid::create();
    note.title = doc.title();
    note.preview = doc.preview();
    note.created = note.modified = m_app.now();
    // The guest's files go when its note does: the new note keeps copies.
    const std::optional<AttachmentFiles> from = m_app.attachmentFiles(key);
    std::optional<AttachmentFiles> to = m_app.attachmentFiles(note.id);
    if (from && to) {
        for (const QString& name : doc.attachmentNames())
            to->copy(name, *from);
    }
    // Added after the files are copied, so the new note finds its attachments from the start.
    m_app.libraryActions().addNote(note, doc);
    return note.id;
}

QString AppLive::keptWordsText()
{
    return tr("What you typed last is kept as a note of its own.");
}

void AppLive::offerKeptWords(Toast& toast, RegisteredWindow* window, const QString& note)
{
    toast.message += u' ' + keptWordsText();
    toast.actionTitle = tr("Open");
    // The toast may outlive its window, so the button holds a guarded pointer and its own copy of
    // the note's id.
    toast.action = [window = QPointer<RegisteredWindow>(window), note] {
        if (window)
            window->open(note);
    };
}

void AppLive::guestEnded(const LiveClient::LinkPtr& link, EndReason reason, const std::optional<QString>& by)
{
    const QString key = Application::guestPrefix + link->invite().code();
    // Two reasons keep their own sentence; any other end is told to the guest as the host having
    // stopped sharing.
    const EndReason told
        = reason == EndReason::removed || reason == EndReason::tooLarge ? reason : EndReason::stopped;
    // The owner's name known from the link is used ahead of the one that came with the end.
    const QString sentence = endMessage(told, link->ownerName() ? link->ownerName() : by);
    // The words are saved and the window is found before the note closes: afterwards no window
    // shows this key, and the session and files are gone.
    const std::optional<QString> kept = keepLastWords(key, false);
    RegisteredWindow* target = windowShowing(key);
    closeEverywhere(key);
    removeGuestNote(key);
    persistJoined();
    if (!target)
        target = m_app.windowRegistry().frontWindow();
    if (!target)
        return;
    Toast toast {.message = sentence};
    if (kept)
        offerKeptWords(toast, target, *kept);
    target->showToast(toast);
}

void AppLive::removeGuestNote(const QString& key)
{
    // The session's share goes before the hold on the note whose text it carries.
    m_guestSessions.remove(key);
    m_notes.erase(key);
    m_app.wipeGuestFiles(key);
    auto notes = m_app.index().guestNotes();
    notes.remove(key);
    m_app.index().setGuestNotes(notes);
    auto info = m_guestInfo;
    info.remove(key);
    setGuestInfo(info);
    auto roles = m_app.index().guestRoles();
    roles.remove(key);
    m_app.index().setGuestRoles(roles);
    auto lists = m_app.index().peerLists();
    lists.remove(key);
    m_app.index().setPeerLists(lists);
    m_app.windowRegistry().rebuildWindows();
    for (WindowModel* model : m_app.windowRegistry().windowModels()) {
        // Runs after rebuildWindows(), so the removed note is no longer offered. A window that
        // still had it selected moves to its first visible note, or to no selection if the list is
        // empty.
        if (model->selection().selectedID() == key) {
            const QStringList& ids = model->list().visibleIDs();
            model->selection().setSelectedID(ids.isEmpty() ? std::nullopt : std::optional(ids.first()));
        }
    }
}

void AppLive::refreshGuestCard(const QString& key, const RichDocument& doc)
{
    auto notes = m_app.index().guestNotes();
    // The iterator points into the local copy, so edits to the card reach the index only through
    // setGuestNotes() below.
    const auto card = notes.find(key);
    // The note's pause can end after the guest has left; with the session or the card gone,
    // nothing is written back.
    if (!m_guestSessions.contains(key) || card == notes.end())
        return;
    // Typing further down leaves title and preview as they were, and then the windows need no
    // rebuild.
    if (doc.title() == card->title && doc.preview() == card->preview)
        return;
    card->title = doc.title();
    card->preview = doc.preview();
    m_app.index().setGuestNotes(notes);
    m_app.windowRegistry().rebuildWindows();
}

void AppLive::persistShared()
{
    if (!m_secrets)
        return;
    // The item is built whole from m_hosts, so callers must change m_hosts first.
    QMap<QString, QByteArray> secrets;
    for (auto it = m_hosts.cbegin(); it != m_hosts.cend(); ++it)
        secrets.insert(it.key(), it.value()->invite().secret());
    m_secrets->set(SecretItems::encodeShared(secrets), sharedItem);
    // Starting, stopping and resuming all end in this function, so the sleep lock and the nearby
    // service are brought in line with the hosted notes here.
    updateStayAwake(m_app.preferences().stayAwakeWhileSharing());
    m_nearby.updateSharing();
}

void AppLive::secretWriteFailed(const QString& item)
{
    // Only a failed write of the shared notes is told to the user; for other items the log line is
    // all.
    if (item != sharedItem)
        return;
    // The item holds every hosted note's secret; each note is named once,
    // however often the keyring refuses again.
    QStringList ids = m_hosts.keys();
    // Sorted so that the notes are named in a fixed order.
    ids.sort();
    for (const QString& id : std::as_const(ids)) {
        if (m_toldUnkept.contains(id))
            continue;
        RegisteredWindow* window = windowShowing(id);
        if (!window)
            window = m_app.windowRegistry().frontWindow();
        // Returns before the note is marked as told, so the next failed write tries again once
        // there is a window.
        if (!window)
            return;
        m_toldUnkept.insert(id);
        const QString title = m_app.index().notes().value(id).title;
        const QString text = tr("Couldn’t save the sharing details of “%1” to the keyring. It won’t be "
                                "shared after Velto restarts.");
        window->showToast(Toast {.message = text.arg(title.isEmpty() ? tr("New Note") : title),
            .icon = u"exclamationmark.triangle"_s});
    }
}

void AppLive::updateStayAwake(bool wanted)
{
    // The preference alone is not enough: at least one note must be hosted and quitting must not
    // have begun.
    m_stayAwake->set(wanted && !m_hosts.isEmpty() && !m_stopped);
}

// MARK: Network and quitting

void AppLive::watchNetwork()
{
    if (!m_services.watchNetwork)
        return;
    // Without a backend (no system bus) the network counts as reachable.
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return;
    QNetworkInformation* information = QNetworkInformation::instance();
    const auto report = [this](QNetworkInformation::Reachability reachability) {
        // Local reachability is enough for peers on the same network.
        networkChanged(reachability != QNetworkInformation::Reachability::Disconnected);
    };
    connect(information, &QNetworkInformation::reachabilityChanged, this, report);
    // The signal tells only of later changes, so the present state is reported once by hand.
    report(information->reachability());
}

void AppLive::networkChanged(bool online)
{
    // Several levels of reachability count as online, so a step from one to another arrives here
    // without a change and sends no signal.
    if (online != m_reachable) {
        m_reachable = online;
        Q_EMIT networkReachableChanged();
    }
    if (m_lastOnline && online && m_client)
        m_client->retryNow();
    m_lastOnline = online;
}

void AppLive::saveBeforeQuit()
{
    for (const QString& id : m_hosts.keys())
        saveLiveMirror(id);
}

void AppLive::stopForQuit()
{
    if (m_stopped)
        return;
    // Set before anything is taken down: a resume() still on its way then returns at once, and
    // updateStayAwake() cannot take the sleep lock again.
    m_stopped = true;
    // Hosted notes stay hosted for the next start: guests see a lost link and wait.
    for (const std::shared_ptr<LiveSession>& session : std::as_const(m_hosts))
        session->goOffline();
    if (m_client)
        m_client->disconnectAll();
    m_stayAwake->set(false);
    m_nearby.stop();
    if (m_network)
        m_network->stop();
    if (!m_secrets)
        return;
    // A hung keyring must not hold the quit: the writes get a bounded wait,
    // and a store still writing is left to its own thread.
    auto written = std::make_shared<std::promise<void>>();
    // Taken from a promise because a future from std::async would wait for its task when
    // destroyed, and so undo the time limit below.
    std::future<void> done = written->get_future();
    // The thread holds its own shares of the store and the promise, so both survive this function
    // and the reset at its end, however long the flush takes.
    std::thread([secrets = m_secrets, written] {
        secrets->flush();
        written->set_value();
    }).detach();
    if (done.wait_for(std::chrono::duration<double>(m_services.quitWait)) != std::future_status::ready)
        qCWarning(lcLive) << "Quitting before the live secrets were written";
    // From here on persistShared() and persistJoined() return early, so late callbacks during the
    // quit write nothing more.
    m_secrets.reset();
}

} // namespace velto
