#include "app/Live/AppLive.h"

#include "app/AppCore.h"
#include "app/Live/SecretStore.h"
#include "app/Preferences.h"
#include "app/Views/NotePreview.h"
#include "core/Codec.h"
#include "core/DocumentJson.h"
#include "core/LiveClient.h"
#include "core/LiveSession.h"
#include "platform/Crypto.h"
#include "platform/Logging.h"
#include "platform/StayAwake.h"
#include "platform/TcpPeerTransport.h"

#include <QGuiApplication>
#include <QNetworkInformation>
#include <QPointer>

#include <future>
#include <thread>

namespace velto {

using namespace Qt::StringLiterals;

namespace {

const QString sharedItem = u"shared"_s;
const QString joinedItem = u"joined"_s;
const QString endpointKeyItem = u"endpointKey"_s;
const QString endpointIDItem = u"endpointID"_s;

} // namespace

LiveServices LiveServices::system(AppCore& core)
{
    LiveServices services;
    services.secrets = std::make_shared<SecretStore>(SecretStore::systemBackend());
    Scheduler& scheduler = core.scheduler();
    auto finder = std::make_shared<PeerFinder>(scheduler, &core.dnsSd(), PeerFinder::environmentHints());
    services.network = [&scheduler, finder](LiveHub& hub, bool useRelays) {
        return std::make_unique<PeerNetwork>(scheduler, hub, useRelays,
            [&scheduler](QByteArrayView key) -> std::unique_ptr<PeerTransport> {
                return TcpPeerTransport::create(scheduler, key);
            },
            *finder);
    };
    services.keep = finder;
    services.inhibitor = std::make_unique<DBusSleepInhibitor>();
    return services;
}

AppLive::AppLive(AppCore& core, LiveServices services)
    : m_core(core)
    , m_services(std::move(services))
    , m_secrets(std::move(m_services.secrets))
    , m_stayAwake(std::make_unique<StayAwake>(std::move(m_services.inhibitor)))
{
}

AppLive::~AppLive()
{
    for (const std::shared_ptr<LiveSession>& session : std::as_const(m_core.hosts()))
        m_core.hub().remove(*session);
    m_core.hosts().clear();
    m_client.reset();
    m_network.reset();
}

bool AppLive::usesNetwork(const QProcessEnvironment& environment)
{
    if (environment.contains(u"VELTO_SHOTS"_s) || environment.contains(u"VELTO_NO_NETWORK"_s))
        return false;
    return !environment.contains(u"VELTO_SCENARIO"_s) || environment.contains(u"VELTO_LIVE_ROLE"_s);
}

Peer AppLive::me() const
{
    return Peer {m_core.myPeerID(), AppCore::myName(), 0, std::nullopt};
}

void AppLive::startLive()
{
    if (m_started || !m_secrets)
        return;
    m_started = true;
    const QProcessEnvironment& environment = m_services.environment;
    const bool networked = usesNetwork(environment) && m_services.network;
    if (networked)
        m_network = m_services.network(m_core.hub(), !environment.contains(u"VELTO_LOCAL_ONLY"_s));

    const QPointer<AppLive> self(this);
    LiveClient::Dial dial = [self](const Invite& invite, std::shared_ptr<StreamSink> sink,
                                LiveClient::DialCompletion done) {
        if (!self || !self->m_network) {
            done(nullptr);
            return;
        }
        self->m_core.scheduler().post(self.get(), [self, invite, sink, done] {
            if (self && self->m_network)
                self->m_network->dial(invite, sink, done);
            else
                done(nullptr);
        });
    };
    m_client = std::make_unique<LiveClient>(m_core.scheduler(), [self] { return self ? self->me() : Peer {}; },
        std::move(dial));

    // The keyring may block: it is read on the store's queue, and the rest
    // goes on here once everything is cached.
    m_secrets->preload(SecretStore::items, [scheduler = &m_core.scheduler(), alive = m_lifetime.token(), self] {
        scheduler->post(alive, [self] {
            if (self)
                self->resume();
        });
    });

    if (networked) {
        watchNetwork();
        if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive && m_client)
                    m_client->retryNow();
            });
        }
    }
}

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
    const auto secrets = SecretItems::decodeShared(*stored);
    if (!secrets)
        return;
    for (auto it = secrets->begin(); it != secrets->end(); ++it) {
        const auto note = m_core.notes().constFind(it.key());
        if (note == m_core.notes().cend() || note->deleted || it.value().size() != Invite::secretBytes)
            continue;
        host(it.key(), Invite(endpointID(), it.value()));
    }
    persistShared();
}

void AppLive::resumeJoined()
{
    if (const std::optional<QByteArray> stored = m_secrets->data(joinedItem).value()) {
        for (const SecretItems::JoinedLink& link : SecretItems::decodeJoined(*stored).value_or(QList<SecretItems::JoinedLink> {})) {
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
    for (const LiveClient::LinkPtr& link : m_client->links())
        links.append(SecretItems::JoinedLink {link->invite().code(), link->ownerName(), link->title()});
    m_secrets->set(SecretItems::encodeJoined(links), joinedItem);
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
    if (stored.isPresent() && stored.bytes.size() == 32) {
        key = stored.bytes;
    } else {
        key = Crypto::systemRandom()(32);
        m_secrets->set(key, endpointKeyItem);
    }
    if (const auto error = m_network->start(key)) {
        qCWarning(lcLive).noquote() << u"Velto: live endpoint failed to start: %1"_s.arg(error->message);
        return;
    }
    rehostWithBoundEndpoint();
    Q_EMIT invitesChanged();
    m_client->retryNow();
}

void AppLive::rehostWithBoundEndpoint()
{
    const QByteArray bound = m_network->endpointID();
    const QStringList ids = m_core.hosts().keys();
    for (const QString& id : ids) {
        const std::shared_ptr<LiveSession> old = m_core.hosts().value(id);
        if (old->invite().endpoint() == bound)
            continue;
        // Nobody could reach the note before the endpoint was bound, so the
        // session is made anew under an invite that names it.
        m_core.hub().remove(*old);
        old->onPeersChange = nullptr;
        old->onRemoteChange = nullptr;
        old->onStateChange = nullptr;
        old->goOffline();
        std::shared_ptr<LiveSession> session = LiveSession::hosting(
            m_core.scheduler(), old->mirror().attributedString(), me(), Invite(bound, old->invite().secret()));
        session->newcomerRole = old->newcomerRole;
        session->setFiles(old->files());
        m_core.hub().add(*session);
        m_core.hosts().insert(id, session);
        m_invites.insert(id, session->invite());
        wire(*session, id);
    }
}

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
    if (m_core.hosts().contains(noteID))
        stopSharing(noteID, false);
    // Unsaved typing in a window showing the note goes to the store first.
    for (WindowModel* model : m_core.windows()) {
        if (model->openID() == noteID)
            model->editor().flush();
    }
    const RichDocument doc = DocumentJson::read(m_core.store().body(noteID).value_or(QByteArray()))
                                 .value_or(RichDocument());
    std::shared_ptr<LiveSession> session
        = LiveSession::hosting(m_core.scheduler(), Codec::attributed(doc), me(), invite);
    session->newcomerRole = m_newcomerRole;
    if (const auto files = m_core.attachmentFiles(noteID))
        session->setFiles(std::make_shared<AttachmentFiles>(*files));
    m_core.hub().add(*session);
    m_core.hosts().insert(noteID, session);
    m_invites.insert(noteID, invite);
    QSet<QString> shared = m_core.sharedIDs();
    shared.insert(noteID);
    m_core.setSharedIDs(shared);
    auto lists = m_core.peerLists();
    lists.insert(noteID, session->peers());
    m_core.setPeerLists(lists);
    wire(*session, noteID);
    Q_EMIT invitesChanged();
}

void AppLive::wire(LiveSession& session, const QString& key)
{
    const QPointer<AppLive> self(this);
    session.onPeersChange = [self, key](const QList<Peer>& peers) {
        if (!self)
            return;
        auto lists = self->m_core.peerLists();
        lists.insert(key, peers);
        self->m_core.setPeerLists(lists);
    };
    session.onRemoteChange = [self, key](const Delta&, const QString&) {
        if (!self)
            return;
        if (self->m_core.hosts().contains(key))
            self->scheduleLiveSave(key);
        NotePreview::shared().invalidate(key);
    };
}

void AppLive::scheduleLiveSave(const QString& id)
{
    // One pending save per note: a change to another note must not put this one off.
    m_saves.value(id).cancel();
    m_saves.insert(id, m_core.scheduler().after(saveDelay, this, [this, id] {
        m_saves.remove(id);
        saveLiveMirror(id);
    }));
}

void AppLive::saveLiveMirror(const QString& id)
{
    m_saves.take(id).cancel();
    const std::shared_ptr<LiveSession> session = m_core.hosts().value(id);
    if (!session || !m_core.notes().contains(id))
        return;
    const RichDocument doc = Codec::document(session->mirror().attributedString());
    const QDateTime modified = m_core.now();
    m_core.modifyNotes([&](QHash<QString, NoteMeta>& notes) {
        NoteMeta& note = notes[id];
        note.title = doc.title();
        note.preview = doc.preview();
        note.modified = modified;
    });
    m_core.store().save(id, doc, modified);
    m_core.rebuildWindows();
}

void AppLive::stopSharing(const QString& id, bool announce)
{
    const std::shared_ptr<LiveSession> session = m_core.hosts().value(id);
    if (!session)
        return;
    session->onStateChange = nullptr;
    saveLiveMirror(id);
    session->stop();
    m_core.hub().remove(*session);
    m_core.hosts().remove(id);
    QSet<QString> shared = m_core.sharedIDs();
    shared.remove(id);
    m_core.setSharedIDs(shared);
    auto lists = m_core.peerLists();
    lists.remove(id);
    m_core.setPeerLists(lists);
    m_invites.remove(id);
    Q_EMIT invitesChanged();
    persistShared();
    if (!announce)
        return;
    WindowModel* window = nullptr;
    for (WindowModel* model : m_core.windows()) {
        if (model->openID() == id) {
            window = model;
            break;
        }
    }
    if (!window)
        window = m_core.frontWindow();
    if (window)
        window->showToast(Toast {.message = tr("Stopped sharing")});
}

void AppLive::persistShared()
{
    if (!m_secrets)
        return;
    QMap<QString, QByteArray> secrets;
    for (auto it = m_core.hosts().cbegin(); it != m_core.hosts().cend(); ++it)
        secrets.insert(it.key(), it.value()->invite().secret());
    m_secrets->set(SecretItems::encodeShared(secrets), sharedItem);
    updateStayAwake(m_core.preferences().stayAwakeWhileSharing());
}

void AppLive::updateStayAwake(bool wanted)
{
    m_stayAwake->set(wanted && !m_core.hosts().isEmpty() && !m_stopped);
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
    report(information->reachability());
}

void AppLive::networkChanged(bool online)
{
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
    for (const QString& id : m_core.hosts().keys())
        saveLiveMirror(id);
}

void AppLive::stopForQuit()
{
    if (m_stopped)
        return;
    m_stopped = true;
    // Hosted notes stay hosted for the next start: guests see a lost link and wait.
    for (const std::shared_ptr<LiveSession>& session : std::as_const(m_core.hosts()))
        session->goOffline();
    if (m_client)
        m_client->disconnectAll();
    m_stayAwake->set(false);
    if (m_network)
        m_network->stop();
    if (!m_secrets)
        return;
    // A hung keyring must not hold the quit: the writes get a bounded wait,
    // and a store still writing is left to its own thread.
    auto written = std::make_shared<std::promise<void>>();
    std::future<void> done = written->get_future();
    std::thread([secrets = m_secrets, written] {
        secrets->flush();
        written->set_value();
    }).detach();
    if (done.wait_for(std::chrono::duration<double>(m_services.quitWait)) != std::future_status::ready)
        qCWarning(lcLive) << "Quitting before the live secrets were written";
    m_secrets.reset();
}

} // namespace velto
