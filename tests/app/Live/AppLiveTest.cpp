/*
 * Runs the whole application object with its live sharing over an in-memory network, a hand-driven
 * scheduler and a keyring kept in plain files. startLive builds the application, whose setup makes
 * the AppLive under test, and settle lets keyring and network work finish without moving the
 * clock. A Guest is a second device on the same network: its edits travel to the hosted note, and
 * from there to the store once a pause has passed on the scheduler. Tests then compare stored
 * text, keyring items, toasts and the sleep log. Environment switches, the clock and failure flags
 * have to be set before startLive, and restart plays a relaunch on the same files.
 */
#include "AppFakes.h"

#include "ModelFixture.h"
#include "app/Live/AppLive.h"
#include "app/Live/PeerNetwork.h"
#include "app/Live/SecretStore.h"
#include "app/Model/OpenNote.h"
#include "app/Model/WindowModel.h"
#include "core/DocumentJson.h"
#include "core/LiveClient.h"
#include "core/LiveSession.h"
#include "core/NearbyService.h"
#include "platform/Crypto.h"
#include "platform/StayAwake.h"
#include "support/InMemoryPeerTransport.h"
#include "support/LiveEdit.h"
#include "support/MemoryStream.h"
#include "support/NoteTextEdits.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <utility>

using namespace velto;
using namespace velto::test;
using namespace Qt::StringLiterals;

namespace {

// Every hold and release, in order.
class FakeInhibitor final : public SleepInhibitor {
public:
    explicit FakeInhibitor(Log log)
        : m_log(std::move(log))
    {
    }
    bool hold(const QString& reason) override
    {
        *m_log << u"hold "_s + reason;
        return true;
    }
    void release() override { *m_log << u"release"_s; }

private:
    // Shared with the fixture, which can still read the entries after the inhibitor has been moved
    // into the live side.
    Log m_log;
};

// A keyring that answers reads but never finishes a write until let go.
class HungBackend final : public SecretBackend {
public:
    // Writes pass until arm() is called, then block until letGo(), which opens the gate for good.
    // Two flags are needed because a fresh gate must let writes through without having been
    // opened.
    struct Gate {
        std::mutex lock;
        std::condition_variable opened;
        bool hang = false;
        bool open = false;
        void arm()
        {
            // No one is notified: arming can only make later writes wait, never release one.
            std::lock_guard guard(lock);
            hang = true;
        }
        void letGo()
        {
            {
                // The flag changes under the lock, so a writer cannot check it, miss the change
                // and then sleep through the notification. The lock is released before notifying
                // so that a woken writer can take it at once.
                std::lock_guard guard(lock);
                open = true;
            }
            opened.notify_all();
        }
    };
    explicit HungBackend(std::shared_ptr<Gate> gate)
        : m_gate(std::move(gate))
    {
    }
    SecretRead read(const QString&) override { return SecretRead::absent(); }
    std::optional<QString> write(const QString&, const std::optional<QByteArray>&) override
    {
        std::unique_lock guard(m_gate->lock);
        // The condition is checked before sleeping and after each wake-up, so a gate opened
        // earlier lets the write straight through and a spurious wake-up does not.
        m_gate->opened.wait(guard, [this] { return !m_gate->hang || m_gate->open; });
        return std::nullopt;
    }

private:
    // Shared with the test, which needs the gate after the backend has been handed over.
    std::shared_ptr<Gate> m_gate;
};

// A keyring that reads nothing and refuses every write.
class RefusingBackend final : public SecretBackend {
public:
    SecretRead read(const QString&) override { return SecretRead::absent(); }
    std::optional<QString> write(const QString&, const std::optional<QByteArray>&) override
    {
        // A returned string means failure, and its text ends up after the colon in the logged
        // warning; nullopt would mean the write went through.
        return u"the keyring is locked"_s;
    }
};

// Warnings, from whichever thread logs them.
struct Warnings {
    // Qt takes a plain function as its message handler, which cannot carry an object, so the list
    // and its lock are static. Two of these alive at once would share one list.
    static inline std::mutex lock;
    static inline QStringList seen;
    static void record(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        if (type != QtWarningMsg)
            return;
        // Keyring writes may log from their own thread while the test reads the list.
        std::lock_guard guard(lock);
        seen << message;
    }
    Warnings()
        : m_previous(qInstallMessageHandler(record))
    {
    }
    ~Warnings()
    {
        // The earlier handler goes back before the list is cleared, so messages logged from here
        // on no longer land in it.
        qInstallMessageHandler(m_previous);
        std::lock_guard guard(lock);
        seen.clear();
    }
    QStringList taken()
    {
        std::lock_guard guard(lock);
        // Taking empties the list, so a second call returns just what was logged since the first.
        return std::exchange(seen, {});
    }

private:
    QtMessageHandler m_previous;
};

QByteArray secretOf(char seed)
{
    // One byte repeated to the full secret length: a different seed gives a different secret, and
    // a test can build the same one again to compare.
    return QByteArray(Invite::secretBytes, seed);
}

class AppLiveTest : public ::testing::Test, public AppFixture {
protected:
    // Another device on the same in-memory network, joining with a live client.
    struct Guest {
        explicit Guest(AppLiveTest& rig)
            : hub(rig.scheduler)
            , finder(rig.scheduler, &rig.dnsSd)
            , network(
                  rig.scheduler, hub, true, rig.transports(), finder, QHostAddress(QHostAddress::LocalHost))
            , client(
                  rig.scheduler,
                  [] {
                      // This id comes back as the source of the guest's changes when a client of
                      // the host's note hears them.
                      return Peer {u"guest"_s, u"Gita"_s, 0, std::nullopt};
                  },
                  [this](const Invite& invite, std::shared_ptr<StreamSink> sink,
                      LiveClient::DialCompletion done) {
                      network.dial(invite, std::move(sink), std::move(done));
                  })
        {
            // Checked with EXPECT because a constructor cannot hold a fatal assertion.
            EXPECT_EQ(network.start(QByteArray(32, 'g')), std::nullopt);
            client.textFor = [](const Invite&) { return test::noteText(); };
        }
        LiveSession* join(const Invite& invite, AppLiveTest& rig)
        {
            // The local pointer goes at return, so the session lives on through the guest's client
            // and is good for no longer than the Guest. A null result means that the dial or the
            // welcome did not succeed.
            const LiveClient::LinkPtr link = client.add(invite, std::nullopt, QString());
            rig.settle();
            return link->session();
        }
        // Built in this order and destroyed in reverse: the network works on the hub and the
        // finder, and the client dials through the network.
        LiveHub hub;
        PeerFinder finder;
        PeerNetwork network;
        LiveClient client;
    };

    ~AppLiveTest() override
    {
        // The network holds the finder and the in-memory network below.
        app.reset();
        // Opened however the test ended, so that a write still blocked on its thread can finish.
        // Tests without a hung keyring have no gate.
        if (gate)
            gate->letGo();
    }

    PeerNetwork::Transport transports()
    {
        return [this](QByteArrayView secret) -> std::unique_ptr<PeerTransport> {
            // Read each time a transport is made, not when this factory is, and a null transport
            // stands for a failed bind. Guests use the same factory, so the flag would stop them
            // too.
            if (bindFails)
                return nullptr;
            return InMemoryPeerTransport::create(net, secret);
        };
    }

    // Starts the application object with the live side over the in-memory network.
    AppLive& startLive(std::unique_ptr<SecretBackend> backend = nullptr)
    {
        Application::Setup setup;
        setup.switches = switches;
        // The backend is captured by reference and moved from, so this must run once and before
        // startLive returns. It does: the Application is constructed below, and appLive is used
        // right after.
        setup.live = [this, &backend](Application& starting) -> std::unique_ptr<LiveSharing> {
            LiveServices services;
            // The environment is read once per start; a change to it takes effect with the next
            // startLive or restart.
            services.switches = RunSwitches::from(environment);
            // Without a backend of its own a test gets files under the secrets directory. They
            // outlast the application, which is what lets restart find them and stored() read
            // them.
            secrets = std::make_shared<SecretStore>(
                backend ? std::move(backend) : std::make_unique<FileSecretBackend>(dir.file(u"secrets"_s)));
            services.secrets = secrets;
            services.network = [this](LiveHub& hub, bool useRelays) {
                relays = useRelays;
                return std::make_unique<PeerNetwork>(
                    scheduler, hub, useRelays, transports(), *finder, QHostAddress(QHostAddress::LocalHost));
            };
            services.inhibitor = std::make_unique<FakeInhibitor>(log);
            services.watchNetwork = false;
            // Left unset, the live side keeps its own way of deferring work. With holdBack the
            // work piles up here until the test runs it.
            if (holdBack)
                services.later = [this](std::function<void()> work) { heldBack.push_back(std::move(work)); };
            services.quitWait = quitWait;
            services.nearby = [this](const QString& deviceID, const QString& name, bool advertise) {
                return std::make_unique<NearbyService>(
                    deviceID, name, advertise, dnsSd, scheduler, QHostAddress(QHostAddress::LocalHost));
            };
            auto made = std::make_unique<AppLive>(starting, std::move(services));
            // Ownership goes to the application, so this pointer is good until app is reset.
            appLive = made.get();
            return made;
        };
        // Whether there is a clock is settled at start, but its value is read on each call, so a
        // test that set it beforehand can move it on while the application runs.
        if (now)
            setup.now = [this] { return *now; };
        app = std::make_unique<Application>(prefs(), scheduler, dnsSd, std::move(setup));
        settle();
        return *appLive;
    }

    // The secrets read, and everything that follows on the network.
    void settle()
    {
        // A finished keyring read can post work to the scheduler, and that work can send messages
        // or ask the keyring again, so the two take turns. Thirty rounds are a fixed allowance
        // rather than a test for idleness. The clock stays put, which the tests of save delays
        // rely on.
        for (int i = 0; i < 30; ++i) {
            if (secrets)
                secrets->flush();
            scheduler.runPending();
        }
    }

    void restart()
    {
        // The application goes before the store and the raw pointer is cleared, since it would
        // dangle. The next start uses the file keyring, whatever backend the first one was given.
        app.reset();
        secrets.reset();
        appLive = nullptr;
        startLive();
    }

    QString capture(const QString& text) { return captureNote(*app, text); }

    QString storedText(const QString& id) { return test::storedText(*app, id); }

    QByteArray stored(const QString& item)
    {
        QFile file(dir.file(u"secrets/"_s + item));
        // A missing item and an empty one both come back empty. This reads the file keyring, so it
        // tells nothing about a backend passed to startLive.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    InMemoryPeerTransport::Network net {scheduler};
    std::unique_ptr<PeerFinder> finder = std::make_unique<PeerFinder>(scheduler, &dnsSd);
    QProcessEnvironment environment;
    std::shared_ptr<SecretStore> secrets;
    std::shared_ptr<HungBackend::Gate> gate;
    // The real live side; the base fixture's `live` is the stand-in, unused here.
    AppLive* appLive = nullptr;
    // Empty until a network is made, then whether that network was asked to use relays.
    std::optional<bool> relays;
    bool bindFails = false;
    // Passed on at start, so a test has to change it before startLive.
    double quitWait = 0.6;
    // Work the live side leaves until the first window is out.
    bool holdBack = false;
    std::vector<std::function<void()>> heldBack;
};

TEST(AppLiveModes, NetworkIsUsedUnlessTheEnvironmentSaysOtherwise)
{
    struct Case {
        QStringList set;
        bool networked;
    };
    // The live role brings the network back for a scenario, but the no-network switch overrides
    // both. Local-only still counts as networked, since it just does without relays.
    const Case cases[] = {
        {{}, true},
        {{u"VELTO_SCENARIO"_s, u"VELTO_LIVE_ROLE"_s}, true},
        {{u"VELTO_SCENARIO"_s}, false},
        {{u"VELTO_SHOTS"_s}, false},
        {{u"VELTO_NO_NETWORK"_s, u"VELTO_SCENARIO"_s, u"VELTO_LIVE_ROLE"_s}, false},
        {{u"VELTO_LOCAL_ONLY"_s}, true},
    };
    for (const Case& c : cases) {
        QProcessEnvironment environment;
        for (const QString& name : c.set)
            environment.insert(name, QString()); // presence alone counts
        EXPECT_EQ(RunSwitches::from(environment).usesNetwork(), c.networked)
            << c.set.join(u' ').toStdString();
    }
}

TEST_F(AppLiveTest, StartsOfflineOrNetworkedAsTheEnvironmentSays)
{
    // The value "0" does not switch it off: as in the table above, being set is enough.
    environment.insert(u"VELTO_NO_NETWORK"_s, u"0"_s);
    AppLive& offline = startLive();
    // Ready means that starting has finished, available that notes can be shared, so offline is
    // the first without the second.
    EXPECT_TRUE(offline.isReady());
    EXPECT_EQ(offline.network(), nullptr);
    EXPECT_FALSE(offline.isAvailable());
    // Joined links never connect: the dial fails at once.
    const LiveClient::LinkPtr link
        = offline.client()->add(Invite(QByteArray(32, 'x'), secretOf('s')), std::nullopt, QString());
    settle();
    EXPECT_EQ(link->session(), nullptr);

    environment = QProcessEnvironment();
    environment.insert(u"VELTO_LOCAL_ONLY"_s, QString());
    restart();
    ASSERT_NE(appLive->network(), nullptr);
    EXPECT_EQ(relays, false);
    EXPECT_TRUE(appLive->isAvailable());
    // The endpoint key is kept, so the endpoint id stays across launches.
    const QByteArray id = appLive->endpointID();
    EXPECT_EQ(stored(u"endpointKey"_s).size(), 32);

    // Joined links are joined again; one that is no invite is dropped.
    const Invite joined(QByteArray(32, 'j'), secretOf('j'));
    // Both are let go before the file is edited, so no late write can replace it and the next
    // start has to read it from disk.
    app.reset();
    secrets.reset();
    QFile file(dir.file(u"secrets/joined"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Two entries, one with a valid code and one without. The good one must come back with its
    // owner's name.
    file.write(R"([{"code":")" + joined.code().toUtf8()
        + R"(","owner":"Ola","title":"Plans"},{"code":"nonsense","title":""}])");
    file.close();
    startLive();
    EXPECT_EQ(appLive->endpointID(), id);
    ASSERT_EQ(appLive->client()->links().size(), 1);
    EXPECT_EQ(appLive->client()->links()[0]->invite(), joined);
    EXPECT_EQ(appLive->client()->links()[0]->ownerName(), u"Ola"_s);
    // The bad entry is gone from the stored item as well, not merely skipped in memory.
    EXPECT_EQ(SecretItems::decodeJoined(stored(u"joined"_s))->size(), 1);
}

TEST_F(AppLiveTest, TheEndpointStartsOnlyOnceTheFirstWindowIsOut)
{
    const Invite joined(QByteArray(32, 'j'), secretOf('j'));
    // Nothing has started yet, so the directory may not exist, and opening a file for writing does
    // not create it.
    QDir().mkpath(dir.file(u"secrets"_s));
    QFile file(dir.file(u"secrets/joined"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"([{"code":")" + joined.code().toUtf8() + R"(","owner":"Ola","title":"Plans"}])");
    file.close();

    holdBack = true;
    startLive();
    // Started in order, nearby devices announced, but nothing bound or joined yet.
    ASSERT_NE(appLive->network(), nullptr);
    EXPECT_NE(appLive->nearby(), nullptr);
    EXPECT_FALSE(appLive->isReady());
    EXPECT_FALSE(appLive->isAvailable());
    EXPECT_TRUE(appLive->client()->links().isEmpty());
    ASSERT_FALSE(heldBack.empty());

    while (!heldBack.empty()) {
        // The batch is taken out before it runs, because work may add more to heldBack and growing
        // a vector during the loop would invalidate its iterators. The outer loop picks up what
        // was added, and settle lets keyring answers arrive in between.
        for (auto& work : std::exchange(heldBack, {}))
            work();
        settle();
    }
    EXPECT_TRUE(appLive->isReady());
    EXPECT_TRUE(appLive->isAvailable());
    ASSERT_EQ(appLive->client()->links().size(), 1);
    EXPECT_EQ(appLive->client()->links()[0]->invite(), joined);
}

TEST_F(AppLiveTest, TheNearbyDeviceIDIsKeptAndShotsAndScenariosStayHidden)
{
    startLive();
    ASSERT_NE(appLive->nearby(), nullptr);
    const QString id = appLive->nearby()->deviceID();
    EXPECT_EQ(id.size(), 8);
    // The id lives in the preferences rather than the keyring, and those survive restart, so the
    // same id is expected after each one below.
    EXPECT_EQ(prefs().settings().value(AppLive::nearbyDeviceIDKey).toString(), id);
    EXPECT_TRUE(appLive->nearby()->advertises());
    // Each switch gets a fresh environment, so it is tested alone. Both also turn the network off,
    // yet the nearby service is still made and just does not advertise.
    for (const QString& hiding : {u"VELTO_SHOTS"_s, u"VELTO_SCENARIO"_s}) {
        environment = QProcessEnvironment();
        environment.insert(hiding, QString());
        restart();
        EXPECT_EQ(appLive->nearby()->deviceID(), id);
        EXPECT_FALSE(appLive->nearby()->advertises()) << hiding.toStdString();
    }
}

TEST_F(AppLiveTest, AFailedBindIsLoggedAndHandsOutNoInvite)
{
    // Set before the start, which is when the transport is asked for.
    bindFails = true;
    startLive();
    const QString id = capture(u"Shared\nbody"_s);
    appLive->host(id, Invite(appLive->endpointID(), secretOf('a')));
    EXPECT_FALSE(appLive->isAvailable());
    // With nothing bound the id is still of full length, one byte repeated, so it cannot be told
    // from a usable one by being empty. The missing invite below is what keeps it from being
    // handed out.
    EXPECT_EQ(appLive->endpointID(), QByteArray(Invite::endpointBytes, '\x07'));
    EXPECT_EQ(appLive->invite(id), std::nullopt);
    // Hosting itself went through: the note counts as shared even though there is no link to give.
    EXPECT_TRUE(app->index().sharedIDs().contains(id));
}

TEST_F(AppLiveTest, HostedNotesAreHostedAgainUnderTheBoundEndpoint)
{
    startLive();
    const QString kept = capture(u"Kept\nbody"_s);
    const QString trashed = capture(u"Trashed\nbody"_s);
    const QString gone = u"no-such-note"_s;
    for (const QString& id : {kept, trashed}) {
        appLive->host(id, Invite(appLive->endpointID(), secretOf(id == kept ? 'k' : 't')));
        ASSERT_TRUE(appLive->invite(id));
    }
    appLive->persistShared();
    // Trashed after the shared item was queued for writing, so the item still lists a note that
    // the next start must refuse.
    app->store().setDeleted(trashed, app->now());
    // Waits for the write, since the file is read straight from disk next.
    secrets->flush();
    // A hand-made entry for a note that is not there and a bad secret.
    QByteArray shared = stored(u"shared"_s);
    shared.replace("{", "{\"" + gone.toUtf8() + "\":{\"secret\":\"0011\"},");
    QFile file(dir.file(u"secrets/shared"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(shared);
    file.close();

    restart();
    EXPECT_EQ(app->index().sharedIDs(), QSet<QString> {kept});
    const auto invite = appLive->invite(kept);
    ASSERT_TRUE(invite);
    EXPECT_EQ(invite->secret(), secretOf('k'));
    // The secret comes from the stored item and the endpoint from the one now bound, and the two
    // together make the same link as before.
    EXPECT_EQ(invite->endpoint(), appLive->endpointID());
    EXPECT_EQ(appLive->hosts().value(kept)->invite(), *invite);
    // The entries that could not be hosted are also removed from the item.
    EXPECT_EQ(SecretItems::decodeShared(stored(u"shared"_s))->keys(), QStringList {kept});

    // A damaged item hosts nothing and is left as it was.
    app.reset();
    secrets.reset();
    QFile damaged(dir.file(u"secrets/shared"_s));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("{not json");
    damaged.close();
    startLive();
    EXPECT_TRUE(app->index().sharedIDs().isEmpty());
    // An empty set of shares is stored as {}, so the damaged bytes still being there show that
    // nothing was written over them.
    EXPECT_EQ(stored(u"shared"_s), "{not json");
}

TEST_F(AppLiveTest, GuestEditsReachTheStoreOfEachHostedNoteAfterTheDelay)
{
    startLive();
    const QString first = capture(u"First\nbody"_s);
    const QString second = capture(u"Second\nbody"_s);
    Guest guest(*this);
    QHash<QString, LiveSession*> sessions;
    for (const QString& id : {first, second}) {
        appLive->host(id, Invite(appLive->endpointID(), secretOf(id == first ? 'f' : 's')));
        sessions.insert(id, guest.join(*appLive->invite(id), *this));
        ASSERT_NE(sessions[id], nullptr);
    }
    // The participant is bound to the endpoint the transport proved.
    EXPECT_EQ(app->index().peerLists().value(first).size(), 2);

    QList<QStringList> redraw;
    QObject::connect(
        &app->index(), &NoteIndex::notesChangedElsewhere, [&](const QStringList& ids) { redraw << ids; });
    // With no retain before it, the insert goes to the start of the note.
    test::edit(*sessions[first], Delta().insert(u"One "_s));
    settle();
    // The card's thumbnail is drawn again at once, before the save.
    ASSERT_EQ(redraw.size(), 1);
    EXPECT_EQ(redraw[0], QStringList {first});
    scheduler.advance(0.3);
    // A change to the other note must not put the first one's save off.
    test::edit(*sessions[second], Delta().insert(u"Two "_s));
    settle();
    // The first edit was made at 0 and the second at 0.3, so this stops 0.01 short of the first
    // note's save. The next 0.02 passes it, while the second note is not due until saveDelay +
    // 0.3.
    scheduler.advance(AppLive::saveDelay - 0.3 - 0.01);
    EXPECT_EQ(storedText(first), u"First\nbody"_s);
    scheduler.advance(0.02);
    EXPECT_EQ(storedText(first), u"One First\nbody"_s);
    EXPECT_EQ(storedText(second), u"Second\nbody"_s);
    // This reaches saveDelay + 0.51, past the second note's time.
    scheduler.advance(0.5);
    EXPECT_EQ(storedText(second), u"Two Second\nbody"_s);
    EXPECT_EQ(app->index().notes().value(second).title, u"Two Second"_s);
}

// A hosted note has one pending write at a time: the live side's while no
// editor shows it, the editor's while one does. A window that opens the note
// after a guest's change shows that change unedited, and it is still stored.
TEST_F(AppLiveTest, AHostedNoteIsWrittenOncePerPauseWhateverShowsIt)
{
    startLive();
    const QString id = capture(u"Plan\nbody"_s);
    Guest guest(*this);
    appLive->host(id, Invite(appLive->endpointID(), secretOf('p')));
    LiveSession* session = guest.join(*appLive->invite(id), *this);
    ASSERT_NE(session, nullptr);
    int writes = 0;
    // Heard while the test runs, not while the application goes.
    QObject counting;
    // Tied to counting, which is destroyed before writes, so a save made while the application
    // shuts down cannot reach a counter that is gone.
    QObject::connect(
        app.get(), &Application::textSaved, &counting, [&](const QString& saved) { writes += saved == id; });

    test::edit(*session, Delta().insert(u"A "_s));
    settle();
    constexpr double editorPause = NotePause::quiet;
    WindowModel window(*app, WindowSeed {}, std::make_unique<RecordingEditor>(log));
    // Opened while the guest's change is still unsaved, so the pending write has to survive the
    // change of who is in charge of it.
    window.open(id);
    settle();
    scheduler.advance(AppLive::saveDelay);
    EXPECT_EQ(storedText(id), u"A Plan\nbody"_s);
    EXPECT_EQ(writes, 1);

    // Taken with the note saved, so it counts just the standing tasks. A second timer left to
    // write the note would show as a higher number.
    const std::size_t idle = scheduler.pendingCount();
    // Each piece goes in at the start, so the later one ends up in front and the text reads "C B
    // A".
    for (const QString& typed : {u"B "_s, u"C "_s}) {
        test::edit(*session, Delta().insert(typed));
        settle();
        scheduler.advance(editorPause);
        // Written, and nothing else waits to write it again.
        EXPECT_EQ(scheduler.pendingCount(), idle) << typed.toStdString();
    }
    EXPECT_EQ(storedText(id), u"C B A Plan\nbody"_s);
    EXPECT_EQ(writes, 3);
    // A timer of the live side's own would fire within this time and make a fourth write.
    scheduler.advance(AppLive::saveDelay);
    EXPECT_EQ(writes, 3);
}

// A guest's change goes through the note's one object to every client of it,
// a window's editor included, and what the editor types goes out through it
// to the guest and the other clients. The note is written by one timer: its
// own while no editor shows it, the editor's pause while one does.
TEST_F(AppLiveTest, AGuestsEditReachesTheEditorThroughTheOpenNote)
{
    startLive();
    const QString id = capture(u"Plan\nbody"_s);
    Guest guest(*this);
    appLive->host(id, Invite(appLive->endpointID(), secretOf('p')));
    LiveSession* session = guest.join(*appLive->invite(id), *this);
    ASSERT_NE(session, nullptr);
    // Hosting has opened the note although no window shows it. The pointer does not own it, so the
    // note must stay open for as long as the test uses this.
    OpenNote* note = app->openNotes().find(id);
    ASSERT_NE(note, nullptr);
    struct Listener final : TextStorage::Client {
        QList<std::pair<QString, Delta>> heard;
        void editsProcessed(const TextStorage& text) override
        {
            // The source is the peer's id for a guest's change and empty for what the window's
            // editor types. The cast holds because the listener is registered on a note's text and
            // on nothing else.
            heard.append({text.change().from, static_cast<const NoteTextStorage&>(text).delta()});
        }
    } listener;
    note->text().registerClient(listener);
    int writes = 0;
    // Heard while the test runs, not while the application goes.
    QObject counting;
    QObject::connect(
        app.get(), &Application::textSaved, &counting, [&](const QString& saved) { writes += saved == id; });

    test::edit(*session, Delta().insert(u"A "_s));
    settle();
    ASSERT_EQ(listener.heard.size(), 1);
    EXPECT_EQ(listener.heard[0].first, u"guest"_s);
    // As the text holds it: typed into the title, it is the title's.
    const AttrMap title {{u"k"_s, AttrValue::string(u"title"_s)}};
    EXPECT_EQ(listener.heard[0].second.ops(), Delta().insert(u"A "_s, title).ops());
    // The version goes up by one per change, wherever it comes from: three edits later in this
    // test make it 3.
    EXPECT_EQ(note->version(), 1u);
    EXPECT_TRUE(note->unsaved());
    scheduler.advance(AppLive::saveDelay);
    EXPECT_FALSE(note->unsaved());
    EXPECT_EQ(storedText(id), u"A Plan\nbody"_s);
    EXPECT_EQ(writes, 1);

    constexpr double editorPause = NotePause::quiet;
    auto made = std::make_unique<RecordingEditor>(log);
    // Taken before the editor is moved into the window, and good while the window lives.
    RecordingEditor& editor = *made;
    WindowModel window(*app, WindowSeed {}, std::move(made));
    window.open(id);
    settle();
    // The window has taken up the same object, not a second copy of the note, and so both clients
    // hear each change.
    ASSERT_EQ(window.editorClient().note(), note);
    test::edit(*session, Delta().insert(u"B "_s));
    settle();
    EXPECT_EQ(editor.plainText(), u"B A Plan\nbody\n"_s);
    // An editor shows the text: it is written after the pause typing has.
    EXPECT_TRUE(note->unsaved());
    scheduler.advance(editorPause);
    EXPECT_EQ(storedText(id), u"B A Plan\nbody"_s);
    EXPECT_EQ(writes, 2);

    editor.type(Delta().insert(u"C "_s));
    settle();
    EXPECT_EQ(listener.heard.last().first, QString());
    EXPECT_EQ(listener.heard.last().second.ops(), Delta().insert(u"C "_s, title).ops());
    EXPECT_EQ(session->text()->string(), u"C B A Plan\nbody\n"_s);
    EXPECT_EQ(note->version(), 3u);
    scheduler.advance(editorPause);
    EXPECT_EQ(storedText(id), u"C B A Plan\nbody"_s);
    // The live side's delay passes too, and the count stays at one write each for A, B and C.
    scheduler.advance(AppLive::saveDelay);
    EXPECT_EQ(writes, 3);

    // Leaving the note, the editor hears no more of it.
    window.closeNote();
    EXPECT_EQ(window.editorClient().note(), nullptr);
    // The note is still hosted and takes this change, while the editor, emptied on closing, must
    // stay empty.
    test::edit(*session, Delta().insert(u"D "_s));
    settle();
    EXPECT_EQ(editor.plainText(), QString());
    // The note outlives this function and the listener does not, so it has to be taken off before
    // the test ends.
    note->text().unregisterClient(listener);
}

// When sharing stops, the window showing the note keeps it open, and what it
// types next is saved after the note's pause.
TEST_F(AppLiveTest, AWindowKeepsTheNoteAndItsPauseWhenSharingStops)
{
    startLive();
    const QString id = capture(u"Plan\nbody"_s);
    auto made = std::make_unique<RecordingEditor>(log);
    RecordingEditor& editor = *made;
    WindowModel window(*app, WindowSeed {}, std::move(made));
    window.open(id);
    settle();
    // Hosted after the window opened it, so the session joins a note already in use instead of
    // opening it.
    appLive->host(id, Invite(appLive->endpointID(), secretOf('s')));
    settle();
    OpenNote* note = app->openNotes().find(id);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(window.editorClient().note(), note);

    appLive->stopSharing(id, false);
    settle();
    // The session's hold is gone and the window's alone keeps the note. It has to be the same
    // object, or the editor would go on typing into a text that no one saves.
    EXPECT_EQ(app->openNotes().find(id), note);
    EXPECT_EQ(window.editorClient().note(), note);
    editor.type(Delta().insert(u"After "_s));
    // Stops 0.01 short of the pause counted from the typing, and the next step passes it by 0.01.
    scheduler.advance(NotePause::quiet - 0.01);
    EXPECT_EQ(storedText(id), u"Plan\nbody"_s);
    scheduler.advance(0.02);
    EXPECT_EQ(storedText(id), u"After Plan\nbody"_s);
}

TEST_F(AppLiveTest, StoppingSavesEndsTheSessionAndForgetsTheSecret)
{
    startLive();
    const QString id = capture(u"Note\nbody"_s);
    // The local name hides the fixture's function of the same name, hence this->.
    auto window = this->window(u"w"_s);
    // Registered so that toasts reach this window, and taken off again before it is destroyed.
    app->windowRegistry().registerModel(*window);
    Guest guest(*this);
    appLive->host(id, Invite(appLive->endpointID(), secretOf('n')));
    appLive->persistShared();
    LiveSession* session = guest.join(*appLive->invite(id), *this);
    ASSERT_NE(session, nullptr);
    test::edit(*session, Delta().insert(u"Late "_s));
    settle();
    EXPECT_TRUE(appLive->isKeepingAwake());

    appLive->stopSharing(id, true);
    settle();
    // The clock has not moved since the edit, so it was stopping that saved it, not the delay.
    EXPECT_EQ(storedText(id), u"Late Note\nbody"_s);
    EXPECT_FALSE(appLive->hosts().contains(id));
    EXPECT_FALSE(app->index().sharedIDs().contains(id));
    EXPECT_EQ(appLive->invite(id), std::nullopt);
    EXPECT_EQ(appLive->hub().all().size(), 0);
    // The item is written back empty rather than removed.
    EXPECT_EQ(stored(u"shared"_s), "{}");
    EXPECT_FALSE(appLive->isKeepingAwake());
    ASSERT_EQ(window->toasts.size(), 1);
    EXPECT_EQ(window->toasts[0].message, u"Stopped sharing"_s);
    EXPECT_TRUE(log->contains(u"hold Velto is sharing live notes"_s));
    EXPECT_EQ(log->filter(u"release"_s).size(), 1);
    app->windowRegistry().unregisterModel(*window);
}

TEST_F(AppLiveTest, HostingAgainReplacesTheOldSessionEverywhere)
{
    startLive();
    const QString id = capture(u"Note\nbody"_s);
    appLive->host(id, Invite(appLive->endpointID(), secretOf('a')));
    appLive->host(id, Invite(appLive->endpointID(), secretOf('b')));
    // One session is left in the hub, and it is the one the host list holds, so the first link's
    // secret no longer opens anything.
    ASSERT_EQ(appLive->hub().all().size(), 1);
    EXPECT_EQ(appLive->hub().all()[0], appLive->hosts().value(id).get());
    EXPECT_EQ(appLive->invite(id)->secret(), secretOf('b'));
}

TEST_F(AppLiveTest, KeepingAwakeFollowsThePreferenceAndHostedNotes)
{
    startLive();
    const QString id = capture(u"Note\nbody"_s);
    // Off before hosting starts, so hosting alone must not take a hold.
    prefs().setStayAwakeWhileSharing(false);
    appLive->host(id, Invite(appLive->endpointID(), secretOf('a')));
    appLive->persistShared();
    EXPECT_FALSE(appLive->isKeepingAwake());
    prefs().setStayAwakeWhileSharing(true);
    EXPECT_TRUE(appLive->isKeepingAwake());
    prefs().setStayAwakeWhileSharing(false);
    EXPECT_FALSE(appLive->isKeepingAwake());
    prefs().setStayAwakeWhileSharing(true);
    app->quitSequence().leave(QuitSequence::Leaving::terminate);
    EXPECT_FALSE(appLive->isKeepingAwake());
    // Two holds, one for each time the preference was turned on while hosting. The first ends with
    // the preference and the second with the quit, which makes two releases.
    EXPECT_EQ(log->filter(u"hold"_s).size(), 2);
    EXPECT_EQ(log->filter(u"release"_s).size(), 2);
}

TEST_F(AppLiveTest, QuittingSavesEveryPendingChangeFirstAndKeepsTheNotesHosted)
{
    startLive();
    const QString first = capture(u"First\nbody"_s);
    const QString second = capture(u"Second\nbody"_s);
    Guest guest(*this);
    for (const QString& id : {first, second}) {
        appLive->host(id, Invite(appLive->endpointID(), secretOf(id == first ? 'f' : 's')));
        LiveSession* session = guest.join(*appLive->invite(id), *this);
        ASSERT_NE(session, nullptr);
        test::edit(*session, Delta().insert(u"Edit "_s));
    }
    appLive->persistShared();
    // Brings both edits to the host without moving the clock, so both are still unsaved when the
    // quit begins.
    settle();
    app->quitSequence().leave(QuitSequence::Leaving::terminate);
    EXPECT_EQ(storedText(first), u"Edit First\nbody"_s);
    EXPECT_EQ(storedText(second), u"Edit Second\nbody"_s);
    EXPECT_FALSE(appLive->network()->isBound());
    // Quitting closes the endpoint but forgets no share: both secrets stay stored, and the next
    // start can host the notes again.
    EXPECT_EQ(SecretItems::decodeShared(stored(u"shared"_s))->size(), 2);
    EXPECT_EQ(appLive->hosts().size(), 2);
}

TEST_F(AppLiveTest, ASecretTheKeyringRefusesIsLoggedAndToldOncePerNote)
{
    startLive(std::make_unique<RefusingBackend>());
    auto window = this->window(u"w"_s);
    app->windowRegistry().registerModel(*window);
    const QString plans = capture(u"Plans\nbody"_s);
    const QString trip = capture(u"Trip\nbody"_s);
    // Installed after the start, so failed writes during start-up are not among the warnings.
    Warnings warnings;
    // startSharing makes the link and stores it itself, unlike host, which the other tests follow
    // with persistShared.
    appLive->startSharing(plans);
    settle();
    EXPECT_TRUE(
        warnings.taken().contains(u"Velto: could not save “shared” to the keyring: the keyring is locked"_s));
    // Every later write of the item fails again; the note is named once.
    appLive->newLink(plans);
    settle();
    appLive->startSharing(trip);
    settle();
    // The first warnings were already taken, so these come from the later writes: logging goes on
    // although the toast does not repeat.
    EXPECT_FALSE(warnings.taken().isEmpty());
    QStringList told;
    for (const Toast& toast : window->toasts)
        told << toast.message;
    const QString text
        = u"Couldn’t save the sharing details of “%1” to the keyring. It won’t be shared after Velto restarts."_s;
    // Comparing the whole list also catches a second toast for Plans, whose details failed to save
    // at least twice.
    EXPECT_EQ(told, QStringList({text.arg(u"Plans"_s), text.arg(u"Trip"_s)}));
    app->windowRegistry().unregisterModel(*window);
}

TEST_F(AppLiveTest, AHostedNoteNobodyEditedKeepsItsDateAtQuitAndWhenSharingStops)
{
    // Set before the start, because the application takes the test's clock just then.
    now = QDateTime(QDate(2026, 3, 10), QTime(9, 0), Qt::UTC);
    startLive();
    const QString untouched = capture(u"Untouched\nbody"_s);
    const QString stopped = capture(u"Stopped\nbody"_s);
    const QString edited = capture(u"Edited\nbody"_s);
    const std::pair<QString, char> hosted[] = {{untouched, 'u'}, {stopped, 's'}, {edited, 'e'}};
    for (const auto& [id, seed] : hosted)
        appLive->host(id, Invite(appLive->endpointID(), secretOf(seed)));
    appLive->persistShared();
    Guest guest(*this);
    LiveSession* session = guest.join(*appLive->invite(edited), *this);
    ASSERT_NE(session, nullptr);
    test::edit(*session, Delta().insert(u"More "_s));
    settle();
    const QDateTime written = *now;
    // The edit was typed at 9:00 and is still unsaved; the stop and the quit below happen at
    // 10:00.
    now = now->addSecs(3600);

    appLive->stopSharing(stopped, false);
    app->quitSequence().leave(QuitSequence::Leaving::terminate);
    // The quit's writes are queued, so they are let through before the stored dates are read.
    app->store().flush();
    for (const QString& id : {untouched, stopped}) {
        EXPECT_EQ(app->index().notes().value(id).modified, written);
        // Checked in the index and in the store, because either could be touched by a save that
        // changed no text.
        EXPECT_EQ(app->store().meta(id)->modified, written);
    }
    EXPECT_EQ(storedText(edited), u"More Edited\nbody"_s);
    // A note is dated by when its change is saved, so the edited one gets 10:00.
    EXPECT_EQ(app->index().notes().value(edited).modified, *now);
}

TEST_F(AppLiveTest, QuittingDoesNotWaitForAHungKeyring)
{
    gate = std::make_shared<HungBackend::Gate>();
    quitWait = 0.05;
    startLive(std::make_unique<HungBackend>(gate));
    const QString id = capture(u"Note\nbody"_s);
    appLive->host(id, Invite(appLive->endpointID(), secretOf('a')));
    // Armed after the start, because startLive waits for the keyring to finish and would never
    // return with the gate shut. For the same reason nothing below calls settle or flush.
    gate->arm();
    appLive->persistShared();
    app->quitSequence().leave(QuitSequence::Leaving::terminate);
    secrets.reset();
    // Here only because the quit let the store go; the writes finish on their own thread.
    app.reset();
    SUCCEED();
}

// A guest whose app floods a hosted note is first slowed, then let go when it
// no longer waits for its changes to be taken; or let go at once for a change
// too large to take. The host is told each time, not only that it left.
TEST_F(AppLiveTest, TheHostIsToldWhyAGuestWasSlowedOrLetGo)
{
    startLive();
    auto window = this->window(u"w"_s);
    app->windowRegistry().registerModel(*window);
    const QString id = capture(u"Plans\nbody"_s);
    appLive->startSharing(id);
    settle();
    // The host list owns the session, so this reference holds as long as the note stays hosted
    // under this link.
    LiveSession& session = *appLive->hosts().value(id);

    // A guest's app played by hand, on a stream the hub would have routed.
    struct Raw {
        // Declared first and so destroyed last, since the host's handle and the guest's channel
        // both work on these streams.
        MemoryStreamPair streams;
        std::optional<StreamHandle> host;
        std::unique_ptr<Channel> channel;
        QList<WireMessage> heard;
    };
    const auto connect = [&] {
        auto raw = std::make_shared<Raw>();
        raw->host.emplace(session.accept(raw->streams.fromHost));
        raw->channel
            = std::make_unique<Channel>(raw->streams.fromGuest, Channel::Role::guest, session.invite().key());
        // The handler keeps a plain pointer. A shared one would make the object own itself through
        // its channel, and it would never be freed.
        raw->channel->onMessage = [raw = raw.get()](const WireMessage& m) { raw->heard.append(m); };
        raw->channel->start();
        return raw;
    };
    const auto pump = [&](Raw& raw) {
        // Either side may answer what it was just given, so bytes are carried both ways until
        // neither has more to send. The clock does not move, so the whole flood below arrives at
        // one moment.
        while (raw.streams.fromGuest->hasPending() || raw.streams.fromHost->hasPending()) {
            if (raw.streams.fromGuest->hasPending())
                raw.host->data(raw.streams.fromGuest->take());
            if (raw.streams.fromHost->hasPending())
                raw.channel->receive(raw.streams.fromHost->take());
            scheduler.runPending();
        }
    };

    const auto flood = connect();
    // Lets the channels finish their opening exchange before the first message is sent.
    pump(*flood);
    flood->channel->send(WireMessage::Hello {Peer {u"f"_s, u"Fritz"_s, 0, std::nullopt}, 3});
    pump(*flood);
    // Fatal, because the next line takes the first message of the list.
    ASSERT_FALSE(flood->heard.isEmpty());
    const qint64 welcomed = flood->heard.first().as<WireMessage::Welcome>()->revision;
    // Each on the revision the one before made, without waiting to be told.
    for (qint64 i = 0; i <= qint64(LiveBudget::changeBurst) + 1; ++i)
        flood->channel->send(WireMessage::Op {welcomed + i, Delta().insert(u"x"_s)});
    pump(*flood);

    const auto large = connect();
    pump(*large);
    large->channel->send(WireMessage::Hello {Peer {u"l"_s, u"Lars"_s, 0, std::nullopt}, 3});
    pump(*large);
    // Sent on the server's current revision, which the flood has moved on, so this guest is in
    // step and the size is the one ground for refusing it.
    large->channel->send(WireMessage::Op {
        session.server()->revision(), Delta().insert(QString(LiveBudget::maxChangeSize, u'x'))});
    pump(*large);

    QStringList told;
    for (const Toast& toast : window->toasts)
        told << toast.message;
    // The whole list is compared, so a further toast saying merely that a guest left would fail
    // here.
    EXPECT_EQ(told,
        QStringList({u"Fritz is sending changes faster than anyone can type, so they are slowed down."_s,
            u"Fritz fell out of step and was disconnected."_s,
            u"Lars sent a change too large to share and was disconnected."_s}));
    app->windowRegistry().unregisterModel(*window);
}

} // namespace

namespace {

// MARK: A hosted note no window shows

// Its guest types without a pause: the note is still written at least every
// two seconds, as one a window shows, so a quit or a crash loses at most that.
TEST_F(AppLiveTest, AHiddenHostedNoteIsWrittenEveryTwoSecondsWhileAGuestTypes)
{
    startLive();
    const QString id = capture(u"Minutes\n"_s);
    Guest guest(*this);
    appLive->host(id, Invite(appLive->endpointID(), secretOf('m')));
    LiveSession* session = guest.join(*appLive->invite(id), *this);
    ASSERT_NE(session, nullptr);
    QList<double> writes;
    QObject counting;
    QObject::connect(app.get(), &Application::textSaved, &counting, [&](const QString& saved) {
        if (saved == id)
            writes << scheduler.now();
    });

    const double start = scheduler.now();
    QString typed;
    for (int i = 0; i < 100; ++i) {
        // "Minutes" and its line break are 8 characters, so the first insert goes in at 8 and the
        // next at 10: each follows the text typed so far.
        test::edit(*session, Delta().retain(8 + typed.size()).insert(u"w "_s));
        typed += u"w "_s;
        settle();
        // A hundred steps make ten seconds of typing with no gap longer than 0.1 s.
        scheduler.advance(0.1);
    }
    ASSERT_FALSE(writes.isEmpty());
    // Counting from the start makes the wait for the first write subject to the same limit as the
    // others.
    double last = start;
    for (const double at : writes) {
        // The small allowance covers the rounding of many added tenths.
        EXPECT_LE(at - last, NotePause::longest + 1e-6);
        last = at;
    }
    // Covers the stretch after the last write, so a note that stopped being saved halfway would
    // fail.
    EXPECT_LE(scheduler.now() - last, NotePause::longest + 1e-6);
    // Now the guest pauses, and what was typed since the last write is saved too.
    scheduler.advance(NotePause::quiet);
    EXPECT_EQ(storedText(id), u"Minutes\n"_s + typed);
}

// A version another program wrote into the library folder is merged on the
// store's queue and taken in by the note a live session alone holds: its
// guest sees it.
TEST_F(AppLiveTest, AVersionMergedElsewhereReachesTheGuestOfAHiddenNote)
{
    startLive();
    const QString id = capture(u"Shopping\nmilk"_s);
    Guest guest(*this);
    appLive->host(id, Invite(appLive->endpointID(), secretOf('v')));
    LiveSession* session = guest.join(*appLive->invite(id), *this);
    ASSERT_NE(session, nullptr);
    ASSERT_EQ(session->text()->string(), u"Shopping\nmilk\n"_s);

    // The store's own version must be on disk first, or a late write could replace the text put
    // there by hand.
    app->store().flush();
    QFile file(libraryPath() + u"/Notes/"_s + id + u".md"_s);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    // Without this, a file that lacks the word would be written back unchanged and the failure
    // would show much later.
    ASSERT_TRUE(bytes.contains("milk"));
    bytes.replace("milk", "milk and bread");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    // A time of its own, so the sync cannot take it for the store's.
    ASSERT_TRUE(file.setFileTime(
        QDateTime::fromSecsSinceEpoch(1'900'000'000, Qt::UTC), QFileDevice::FileModificationTime));
    file.close();
    app->library().syncLibrary(nullptr);
    // The sync runs in the background, hands the merge to the store's queue, and that passes the
    // result to the open note and its session. Each stage can start the next, so they are drained
    // in turn, four times over.
    for (int round = 0; round < 4; ++round) {
        ASSERT_TRUE(app->background().waitForDone(test::patienceMs));
        app->store().flush();
        settle();
    }

    ASSERT_EQ(storedText(id), u"Shopping\nmilk and bread"_s);
    // An open text ends with a line break that the stored text leaves off.
    EXPECT_EQ(app->openNotes().find(id)->text().string(), u"Shopping\nmilk and bread\n"_s);
    EXPECT_EQ(session->text()->string(), u"Shopping\nmilk and bread\n"_s);
}

// A theme change restyles every open note, one only its live session holds too.
TEST_F(AppLiveTest, AThemeChangeRestylesANoteOnlyItsSessionHolds)
{
    startLive();
    const QString id = capture(u"Colours\nbody"_s);
    appLive->host(id, Invite(appLive->endpointID(), secretOf('c')));
    const NoteTextStorage* text = &app->openNotes().find(id)->text();
    // "Colours" and its line break take up 0 to 7, so 9 lies inside the word "body".
    const QVariant before = text->attributes(9).value(Keys::foregroundColor);
    ASSERT_TRUE(before.isValid());
    // Picks a palette other than the current one, since setting the same one again would change no
    // colour.
    prefs().setPalette(prefs().palette() == PaletteName::rose ? PaletteName::sage : PaletteName::rose);
    settle();
    EXPECT_NE(text->attributes(9).value(Keys::foregroundColor), before);
    EXPECT_FALSE(app->openNotes().find(id)->unsaved()) << "a restyle is no edit";
}

} // namespace
