#include "ModelFixture.h"

#include "app/Editor/EditorController.h"
#include "app/Editor/EditorTextView.h"
#include "app/Editor/ObjectCell.h"
#include "app/Engine/EditingEngine.h"
#include "app/Kit/KitServices.h"
#include "app/Kit/VeltoTextField.h"
#include "app/Live/AppLive.h"
#include "app/Live/PeerFinder.h"
#include "app/Live/PeerNetwork.h"
#include "app/Live/SecretStore.h"
#include "app/Model/NotePause.h"
#include "app/Shell/NotePanels.h"
#include "app/Views/Share/PromptCard.h"
#include "app/Views/Share/ShareSheets.h"
#include "app/Views/Window/RootView.h"
#include "core/DocumentJson.h"
#include "core/LiveSession.h"
#include "support/EventWait.h"
#include "support/InMemoryPeerTransport.h"
#include "support/MotionClock.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>

using namespace velto;
using namespace velto::test;
using namespace Qt::StringLiterals;

namespace {

// One machine: its own data folder, settings (and so peer id), secrets,
// application object and windows, on the shared in-memory network.
struct Device {
    TempDir dir;
    Log log = std::make_shared<QStringList>();
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<PeerFinder> finder;
    std::shared_ptr<SecretStore> secrets;
    std::unique_ptr<Application> app;
    AppLive* live = nullptr;
    Scheduler* clock = nullptr;
    std::vector<std::unique_ptr<WindowModel>> windows;

    ~Device()
    {
        windows.clear();
        app.reset();
    }

    WindowModel& window() { return window(std::make_unique<RecordingEditor>(log)); }
    WindowModel& window(std::unique_ptr<WindowEditor> editor)
    {
        windows.push_back(std::make_unique<WindowModel>(*app, WindowSeed {}, std::move(editor)));
        return *windows.back();
    }
    static RecordingEditor& editorOf(WindowModel& window)
    {
        return static_cast<RecordingEditor&>(window.editor());
    }

    QString capture(const QString& text) { return captureNote(*app, text); }

    QString storedText(const QString& id) { return test::storedText(*app, id); }
};

class LiveWindows : public ::testing::Test, public ModelFixture {
protected:
    LiveWindows()
    {
        host = device(u"Hana Host"_s);
        guest = device(u"Gita Guest"_s);
        settle();
        // Every toast a window shows, in order.
        toasts = std::make_shared<QStringList>();
    }
    ~LiveWindows() override
    {
        guest.reset();
        host.reset();
    }

    std::unique_ptr<Device> device(const QString& name)
    {
        auto made = std::make_unique<Device>();
        const QString data = made->dir.file(u"data"_s);
        QDir().mkpath(data);
        made->prefs = std::make_unique<Preferences>(
            std::make_unique<QSettings>(made->dir.file(u"settings.conf"_s), QSettings::IniFormat),
            made->dir.file(u"autostart"_s));
        made->finder = std::make_unique<PeerFinder>(scheduler, &dnsSd);
        Device* raw = made.get();
        raw->clock = &scheduler;
        Application::Setup setup;
        // Each device keeps its database in a data folder of its own.
        setup.switches.data = data;
        setup.live = [this, raw, name](Application& starting) -> std::unique_ptr<LiveSharing> {
            LiveServices services;
            raw->secrets = std::make_shared<SecretStore>(
                std::make_unique<FileSecretBackend>(raw->dir.file(u"secrets"_s)));
            services.secrets = raw->secrets;
            services.network = [this, raw](LiveHub& hub, bool useRelays) {
                return std::make_unique<PeerNetwork>(
                    scheduler, hub, useRelays,
                    [this](QByteArrayView secret) -> std::unique_ptr<PeerTransport> {
                        return InMemoryPeerTransport::create(net, secret);
                    },
                    *raw->finder, QHostAddress(QHostAddress::LocalHost));
            };
            services.watchNetwork = false;
            services.name = name;
            services.nearby = [this](const QString& deviceID, const QString& shownName, bool advertise) {
                return std::make_unique<NearbyService>(
                    deviceID, shownName, advertise, dnsSd, scheduler, QHostAddress(QHostAddress::LocalHost));
            };
            auto live = std::make_unique<AppLive>(starting, std::move(services));
            raw->live = live.get();
            return live;
        };
        made->app = std::make_unique<Application>(*made->prefs, scheduler, dnsSd, std::move(setup));
        return made;
    }

    void settle()
    {
        for (int round = 0; round < 30; ++round) {
            for (Device* each : {host.get(), guest.get()}) {
                if (!each)
                    continue;
                if (each->secrets)
                    each->secrets->flush();
                ASSERT_TRUE(each->app->background().waitForDone(test::patienceMs));
            }
            scheduler.runPending();
        }
    }

    void passFrame()
    {
        scheduler.advance(LiveSession::cursorFrame);
        settle();
    }

    void record(WindowModel& window, const QString& who)
    {
        QObject::connect(&window, &WindowModel::toastChanged, [this, &window, who] {
            if (window.toast())
                *toasts << who + u": "_s + window.toast()->message;
        });
    }

    // A hosted note open in a host window, joined from a guest window whose
    // join sheet asked for it; either window has the real editor when asked.
    struct Shared {
        QString id;
        QString key;
        WindowModel* hostWindow;
        WindowModel* guestWindow;
    };
    Shared share(const QString& text, bool realGuestEditor = false, bool realHostEditor = false)
    {
        Shared shared;
        shared.id = host->capture(text);
        shared.hostWindow = realHostEditor
            ? &host->window(std::make_unique<EditorController>(scheduler, spelling, ObjectCell::factory()))
            : &host->window();
        record(*shared.hostWindow, u"host"_s);
        shared.hostWindow->open(shared.id);
        shared.hostWindow->startSharing();
        settle();
        const auto invite = shared.hostWindow->liveInvite();
        EXPECT_TRUE(invite);
        shared.guestWindow = realGuestEditor
            ? &guest->window(std::make_unique<EditorController>(scheduler, spelling, ObjectCell::factory()))
            : &guest->window();
        record(*shared.guestWindow, u"guest"_s);
        shared.guestWindow->setJoinSheetShown(true);
        shared.guestWindow->setJoinPendingCode(invite->code());
        const JoinResult joined = guest->live->join(invite->link());
        EXPECT_EQ(joined, JoinResult::started(invite->code()));
        shared.key = Application::guestPrefix + invite->code();
        settle();
        // The host passes carets on once a frame.
        passFrame();
        return shared;
    }

    InMemoryPeerTransport::Network net {scheduler};
    SpellChecker spelling;
    KitServices kit {scheduler};
    std::unique_ptr<Device> host;
    std::unique_ptr<Device> guest;
    std::shared_ptr<QStringList> toasts;
};

TEST_F(LiveWindows, AHostAndAGuestEditTheSameNoteUntilBothAgree)
{
    const Shared note = share(u"Plans\nbody"_s);
    WindowModel& hostWindow = *note.hostWindow;
    WindowModel& guestWindow = *note.guestWindow;
    RecordingEditor& hostEditor = Device::editorOf(hostWindow);
    RecordingEditor& guestEditor = Device::editorOf(guestWindow);

    // The window that asked opens the note at once; a host hears of every
    // newcomer, a guest of nobody already there.
    EXPECT_EQ(guestWindow.openID(), note.key);
    EXPECT_FALSE(guestWindow.joinSheetShown());
    EXPECT_EQ(guestWindow.list().sidebar(), SidebarItem::live());
    EXPECT_EQ(guestEditor.plainText(), u"Plans\nbody\n"_s);
    EXPECT_EQ(guest->app->index().guestNotes().value(note.key).title, u"Plans"_s);
    EXPECT_EQ(guestWindow.liveRole(), PeerRole::editor);
    EXPECT_EQ(hostWindow.liveRole(), PeerRole::host);
    EXPECT_EQ(*toasts, QStringList {u"host: Gita Guest joined"_s});

    hostEditor.type(Delta().insert(u"Our "_s));
    guestEditor.type(Delta().retain(10).insert(u" today"_s));
    settle();
    EXPECT_EQ(hostEditor.plainText(), u"Our Plans\nbody today\n"_s);
    EXPECT_EQ(guestEditor.plainText(), hostEditor.plainText());
    // The guest's card follows the text at the note's pause; the host's
    // store follows its editor.
    scheduler.advance(AppLive::saveDelay);
    EXPECT_EQ(guest->app->index().guestNotes().value(note.key).title, u"Our Plans"_s);
    EXPECT_EQ(host->storedText(note.id), u"Our Plans\nbody today"_s);
    EXPECT_EQ(host->app->index().notes().value(note.id).title, u"Our Plans"_s);

    // Carets: the guest's selection reaches the host's editor in the guest's colour.
    guestEditor.select(TextRange {4, 5});
    settle();
    passFrame();
    ASSERT_EQ(hostEditor.carets.size(), 1);
    EXPECT_EQ(hostEditor.carets[0].name, u"Gita Guest"_s);
    EXPECT_EQ(hostEditor.carets[0].location, 4);
    EXPECT_EQ(hostEditor.carets[0].length, 5);
    EXPECT_EQ(hostEditor.carets[0].color, LiveSession::palette[1]);
    // The guest's own typing before the selection carries it along on the host.
    guestEditor.type(Delta().insert(u"All "_s));
    settle();
    EXPECT_EQ(hostEditor.carets[0].location, 8);

    // Roles: a viewer cannot type, and nothing of it reaches the note.
    const QString guestID = guest->app->myPeerID();
    hostWindow.togglePersonRole(guestID);
    settle();
    EXPECT_EQ(guestWindow.liveRole(), PeerRole::viewer);
    EXPECT_FALSE(guestEditor.editable);
    EXPECT_EQ(toasts->last(), u"guest: You can only view this note now"_s);
    const QString agreed = hostEditor.plainText();
    guestEditor.type(Delta().insert(u"sneaky "_s));
    settle();
    EXPECT_EQ(guestEditor.plainText(), agreed);
    EXPECT_EQ(hostEditor.plainText(), agreed);
    hostWindow.togglePersonRole(guestID);
    settle();
    EXPECT_TRUE(guestEditor.editable);
    EXPECT_EQ(toasts->last(), u"guest: You can edit again"_s);
    // The host's own entry is no one's to change.
    hostWindow.togglePersonRole(host->app->myPeerID());
    settle();
    EXPECT_EQ(host->app->index().peerLists().value(note.id)[0].role, PeerRole::host);

    // Removal: the guest's note closes with the reason; the host is offered a new link.
    hostWindow.removePerson(guestID);
    settle();
    EXPECT_EQ(toasts->filter(u"host: Removed Gita Guest"_s).size(), 1);
    ASSERT_TRUE(hostWindow.toast());
    EXPECT_EQ(hostWindow.toast()->actionTitle, u"New Link"_s);
    EXPECT_EQ(guestWindow.openID(), std::nullopt);
    EXPECT_FALSE(guest->app->index().guestNotes().contains(note.key));
    EXPECT_TRUE(guest->live->client()->links().isEmpty());
    EXPECT_TRUE(toasts->contains(u"guest: Hana Host removed you from this note."_s));
    EXPECT_TRUE(guestEditor.carets.isEmpty());
    const Invite old = *hostWindow.liveInvite();
    hostWindow.toast()->action();
    EXPECT_NE(*hostWindow.liveInvite(), old);
    EXPECT_EQ(hostWindow.liveInvite()->endpoint(), old.endpoint());
    EXPECT_EQ(toasts->last(), u"host: New link ready. The old one no longer works."_s);
    scheduler.advance(AppLive::saveDelay);
    EXPECT_EQ(host->storedText(note.id), u"All Our Plans\nbody today"_s);
}

TEST_F(LiveWindows, AGuestNoteGoesOfflineComesBackAndIsLeft)
{
    const Shared first = share(u"First\nbody"_s);
    const Shared second = share(u"Second\nbody"_s);
    WindowModel& guestWindow = *second.guestWindow;
    ASSERT_EQ(guestWindow.openID(), second.key);
    ASSERT_EQ(guest->app->index().guestNotes().size(), 2);

    // The owner goes away with both notes: the note closes, the window shows
    // the Live list, and one toast comes for the one owner, a little later.
    for (const std::shared_ptr<LiveSession>& session : host->live->hosts())
        session->goOffline();
    settle();
    EXPECT_EQ(guestWindow.openID(), std::nullopt);
    EXPECT_EQ(guestWindow.list().sidebar(), SidebarItem::live());
    EXPECT_TRUE(guest->app->index().guestNotes().isEmpty());
    EXPECT_EQ(guest->live->waitingJoins().size(), 2);
    EXPECT_FALSE(QDir(guest->app->attachmentFiles(second.key)->directory()).exists());
    const qsizetype before = toasts->size();
    scheduler.advance(AppLive::offlineDelay - 0.01);
    EXPECT_EQ(toasts->size(), before);
    scheduler.advance(0.01);
    EXPECT_EQ(toasts->mid(before), QStringList {u"guest: Hana Host’s notes went offline"_s});

    // Back: the links dial again and the notes are listed once more.
    guest->live->client()->retryNow();
    settle();
    EXPECT_EQ(guest->app->index().guestNotes().size(), 2);
    EXPECT_TRUE(guest->live->waitingJoins().isEmpty());
    // Joining an online note again opens it rather than adding a link.
    const QString code = first.key.sliced(Application::guestPrefix.size());
    EXPECT_EQ(guest->live->join(code), JoinResult::started(code, first.key));
    EXPECT_EQ(guest->live->client()->links().size(), 2);

    // Leaving says so on both sides and forgets the link for good.
    guestWindow.openGuestNote(first.key);
    const qsizetype beforeLeaving = toasts->size();
    guestWindow.stopLive(true);
    settle();
    EXPECT_EQ(guestWindow.openID(), std::nullopt);
    EXPECT_EQ(guest->live->client()->links().size(), 1);
    EXPECT_FALSE(guest->app->index().guestNotes().contains(first.key));
    EXPECT_EQ(
        toasts->mid(beforeLeaving), QStringList({u"guest: Left the note"_s, u"host: Gita Guest left"_s}));
    const auto joined = SecretItems::decodeJoined([&] {
        guest->secrets->flush();
        QFile file(guest->dir.file(u"secrets/joined"_s));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }());
    ASSERT_TRUE(joined);
    ASSERT_EQ(joined->size(), 1);
    EXPECT_EQ(Application::guestPrefix + joined->first().code, second.key);
    // A key that is not a guest note's is not left.
    guestWindow.leaveNote(second.key.sliced(Application::guestPrefix.size()));
    EXPECT_EQ(guest->live->client()->links().size(), 1);
}

// The host goes (quits, or is killed) a moment after the guest typed: the
// host may never have written those words, and the guest's note goes with
// the host. They are kept in a note of the guest's own, which the toast
// opens; words typed longer ago than a host waits before writing are the
// host's to keep, and make no note.
TEST_F(LiveWindows, AGuestsLastWordsAreKeptWhenTheHostGoesBeforeWritingThem)
{
    for (const bool lately : {true, false}) {
        SCOPED_TRACE(lately ? "typed a moment before" : "typed long before");
        const Shared shared = share(u"Plans\nbody"_s);
        WindowModel& guestWindow = *shared.guestWindow;
        const QString words = lately ? u"LASTWORDS"_s : u"EARLYWORDS"_s;
        Device::editorOf(guestWindow).type(Delta().retain(5).insert(u" "_s + words));
        settle();
        if (!lately)
            scheduler.advance(LiveSession::hostWriteWindow);
        const QStringList before = guest->app->index().notes().keys();
        for (const std::shared_ptr<LiveSession>& session : host->live->hosts())
            session->goOffline();
        settle();
        scheduler.advance(AppLive::offlineDelay);

        QStringList kept;
        for (const QString& id : guest->app->index().notes().keys()) {
            if (!before.contains(id))
                kept << id;
        }
        if (!lately) {
            EXPECT_TRUE(kept.isEmpty());
            EXPECT_FALSE(guestWindow.toast() && guestWindow.toast()->actionTitle);
            continue;
        }
        ASSERT_EQ(kept.size(), 1);
        EXPECT_TRUE(guest->storedText(kept.first()).contains(words)) << guest->storedText(kept.first()).toStdString();
        ASSERT_TRUE(guestWindow.toast());
        EXPECT_EQ(guestWindow.toast()->message,
            u"Hana Host’s notes went offline "_s + AppLive::keptWordsText());
        ASSERT_TRUE(guestWindow.toast()->action);
        guestWindow.toast()->action();
        EXPECT_EQ(guestWindow.openID(), kept.first());
    }
}

TEST_F(LiveWindows, JoiningRefusesWhatIsNoInviteAndTheUsersOwnNotes)
{
    const QString id = host->capture(u"Mine\nbody"_s);
    WindowModel& window = host->window();
    window.open(id);
    window.startSharing();
    const Invite invite = *window.liveInvite();
    struct Case {
        QString text;
        QString failure;
    };
    const Case cases[] = {
        {u"https://example.com/not-an-invite"_s, u"That doesn’t look like a Velto invite link."_s},
        {invite.link(), u"That’s one of your own notes."_s},
        {invite.appLink(), u"That’s one of your own notes."_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host->live->join(c.text), JoinResult::failed(c.failure)) << c.text.toStdString();
    EXPECT_TRUE(host->live->client()->links().isEmpty());
    // A link, an app link and a bare code of one note are one joined link.
    for (const QString& text : {invite.link(), invite.appLink(), invite.code()})
        EXPECT_EQ(guest->live->join(text), JoinResult::started(invite.code()));
    EXPECT_EQ(guest->live->client()->links().size(), 1);
}

TEST_F(LiveWindows, CaretsShiftOverEditsAndGoOutAtMostEveryInterval)
{
    const Shared note = share(u"Hello world\n"_s);
    WindowModel& hostWindow = *note.hostWindow;
    RecordingEditor& hostEditor = Device::editorOf(hostWindow);
    const double t = scheduler.now();
    for (const QString& peer : {u"b"_s, u"a"_s, u"c"_s})
        hostWindow.remoteCursorMoved(RemoteCursor {peer, peer, 0, 5, 0, t});
    // Handed over in peer id order, whatever the table's (the guest's id is
    // upper-case hexadecimal).
    QStringList order;
    for (const RemoteCursor& caret : hostEditor.carets)
        order << caret.peerID;
    EXPECT_EQ(order, QStringList({guest->app->myPeerID(), u"a"_s, u"b"_s, u"c"_s}));

    // Text inserted at a caret by its own author goes before it; by anyone
    // else, after it.
    hostWindow.editorClient().note()->sessionText().applyRemote(Delta().retain(5).insert(u"!!"_s), u"a"_s);
    EXPECT_EQ(hostWindow.carets().cursors().value(u"a"_s).location, 7);
    EXPECT_EQ(hostWindow.carets().cursors().value(u"b"_s).location, 5);
    hostEditor.type(Delta().retain(5).insert(u"?"_s));
    EXPECT_EQ(hostWindow.carets().cursors().value(u"b"_s).location, 5);
    EXPECT_EQ(hostWindow.carets().cursors().value(u"a"_s).location, 8);
    hostWindow.remoteCursorMoved(RemoteCursor {u"c"_s, u"c"_s, 0, 3, 4, t});
    hostEditor.type(Delta().retain(2).remove(8));
    EXPECT_EQ(hostWindow.carets().cursors().value(u"c"_s).location, 2);
    EXPECT_EQ(hostWindow.carets().cursors().value(u"c"_s).length, 0);

    // A burst of selections goes out once, with the last one, an interval
    // after the previous send.
    RecordingEditor& guestEditor = Device::editorOf(*note.guestWindow);
    const QString hostID = host->app->myPeerID();
    // After a quiet spell a selection goes out on the next turn.
    scheduler.advance(1);
    hostEditor.select(TextRange {1, 0});
    settle();
    ASSERT_TRUE(note.guestWindow->carets().cursors().contains(hostID));
    EXPECT_EQ(note.guestWindow->carets().cursors().value(hostID).location, 1);
    const double sent = scheduler.now();
    // The text is "Held\n" by now.
    for (int i = 0; i < 9; ++i)
        hostEditor.select(TextRange {i % 4, 0});
    hostEditor.select(TextRange {3, 1});
    scheduler.advance(LiveCarets::interval - 0.001);
    EXPECT_EQ(note.guestWindow->carets().cursors().value(hostID).location, 1);
    scheduler.advance(0.002);
    settle();
    EXPECT_EQ(note.guestWindow->carets().cursors().value(hostID).location, 3);
    EXPECT_EQ(note.guestWindow->carets().cursors().value(hostID).length, 1);
    EXPECT_NEAR(
        note.guestWindow->carets().cursors().value(hostID).movedAt, sent + LiveCarets::interval, 0.002);
    EXPECT_EQ(guestEditor.carets.size(), 1);

    // Stopping clears the carets and unbinds the editor.
    hostWindow.stopLive(true);
    EXPECT_TRUE(hostEditor.carets.isEmpty());
    EXPECT_TRUE(hostWindow.carets().cursors().isEmpty());
    EXPECT_EQ(hostWindow.toast()->message, u"Stopped sharing"_s);
}

TEST_F(LiveWindows, TheEditorShowsOthersCaretsWhereTheWindowPutsThem)
{
    const Shared note = share(u"Hello world\n"_s, true);
    WindowModel& guestWindow = *note.guestWindow;
    EditorTextView& guestView = static_cast<EditorController&>(guestWindow.editor()).textView();
    RecordingEditor& hostEditor = Device::editorOf(*note.hostWindow);
    const QString hostID = host->app->myPeerID();
    const auto shownCaret = [&] {
        const QList<RemoteCursor>& shown = guestView.remoteCarets().cursors();
        return shown.size() == 1 ? shown[0].location : -1;
    };
    scheduler.advance(1);
    hostEditor.select(TextRange {5, 0});
    settle();
    ASSERT_EQ(guestWindow.carets().cursors().value(hostID).location, 5);
    EXPECT_EQ(shownCaret(), 5);

    // Typed at the host's own caret: the caret goes behind the text, once.
    hostEditor.type(Delta().retain(5).insert(u"abc"_s));
    settle();
    EXPECT_EQ(guestView.engine().textStorage().string(), u"Helloabc world\n"_s);
    EXPECT_EQ(guestWindow.carets().cursors().value(hostID).location, 8);
    EXPECT_EQ(shownCaret(), 8);

    // A viewer's editor refuses typing, pasting and formatting, so the
    // carets stay where the unchanged text has them.
    note.hostWindow->togglePersonRole(guest->app->myPeerID());
    settle();
    ASSERT_EQ(guestWindow.liveRole(), PeerRole::viewer);
    guestView.engine().setSelectedRange({0, 5});
    guestView.engine().insertTyped(u"sneaky "_s);
    guestView.engine().toggleBlock(BlockKind::bullet);
    QGuiApplication::clipboard()->setText(u"pasted"_s);
    guestView.clipboard().paste();
    settle();
    EXPECT_EQ(guestView.engine().textStorage().string(), u"Helloabc world\n"_s);
    EXPECT_EQ(guestWindow.carets().cursors().value(hostID).location, 8);
    EXPECT_EQ(shownCaret(), 8);
}

// Each side's session carries the very text its window's editor edits: an
// edit from the other side is applied to it once, moves the caret over it,
// and is saved from it; an edit typed here goes out from it.
TEST_F(LiveWindows, EachSidesSessionCarriesTheTextItsWindowEdits)
{
    const Shared note = share(u"Plans\nbody"_s, true, true);
    EditingEngine& hostEngine = static_cast<EditorController&>(note.hostWindow->editor()).textView().engine();
    EditingEngine& guestEngine
        = static_cast<EditorController&>(note.guestWindow->editor()).textView().engine();
    const std::shared_ptr<LiveSession> hosted = host->live->hosts().value(note.id);
    const std::shared_ptr<LiveSession> joined = guest->live->guestSessions().value(note.key);
    ASSERT_TRUE(hosted && joined);
    EXPECT_EQ(&hostEngine.textStorage(), hosted->text().get());
    EXPECT_EQ(&host->app->openNotes().find(note.id)->text(), hosted->text().get());
    EXPECT_EQ(&guestEngine.textStorage(), joined->text().get());
    EXPECT_EQ(&guest->app->openNotes().find(note.key)->text(), joined->text().get());

    hostEngine.setSelectedRange({8, 0});
    guestEngine.setSelectedRange({0, 0});
    guestEngine.insertTyped(u"Our "_s);
    settle();
    EXPECT_EQ(hostEngine.textStorage().string(), u"Our Plans\nbody\n"_s);
    EXPECT_EQ(hostEngine.selectedRange(), (TextRange {12, 0}));
    // Undo has nothing of the other side's to take back, nor anything from before it.
    EXPECT_FALSE(hostEngine.undoManager().canUndo());
    scheduler.advance(NotePause::quiet);
    settle();
    EXPECT_EQ(host->storedText(note.id), u"Our Plans\nbody"_s);

    hostEngine.insertTyped(u"s"_s);
    settle();
    EXPECT_EQ(guestEngine.textStorage().string(), u"Our Plans\nbosdy\n"_s);
    EXPECT_EQ(hosted->text()->string(), u"Our Plans\nbosdy\n"_s);
    scheduler.advance(NotePause::quiet);
    settle();
    EXPECT_EQ(host->storedText(note.id), u"Our Plans\nbosdy"_s);
}

// A long note a window is still putting in, slice by slice, is whole in the
// session's text once sharing starts, before anyone can join.
TEST_F(LiveWindows, ALongNoteStillComingInIsWholeWhenSharingStarts)
{
    QString body;
    while (body.size() < OpenNotes::readAsideBytes)
        body += u"A line of the long note, long enough to be read aside.\n"_s;
    const QString id = host->capture(u"Long\n"_s + body);
    WindowModel& window
        = host->window(std::make_unique<EditorController>(scheduler, spelling, ObjectCell::factory()));
    window.open(id);
    ASSERT_EQ(host->app->openNotes().find(id)->textState(), OpenNote::TextState::arriving);

    host->live->startSharing(id);
    const std::shared_ptr<LiveSession> hosted = host->live->hosts().value(id);
    ASSERT_TRUE(hosted);
    EXPECT_EQ(hosted->text()->string(), u"Long\n"_s + body);
    EXPECT_EQ(host->app->openNotes().find(id)->textState(), OpenNote::TextState::in);
}

// MARK: The window's share panel and join sheet

TEST_F(LiveWindows, TheSharePanelFollowsAShareItsPeopleAndItsEnd)
{
    const QString id = host->capture(u"Plans\nbody"_s);
    WindowModel& hostWindow = host->window();
    hostWindow.open(id);
    std::unique_ptr<QWidget> content(NotePanels::make(hostWindow, host->live, nullptr, NotePanel::share));
    auto* panel = qobject_cast<SharePopover*>(content.get());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->state().session, std::nullopt);
    ASSERT_NE(panel->piece(u"intro"_s), nullptr);

    panel->piece<QAbstractButton>(u"startSharing"_s)->click();
    settle();
    ASSERT_TRUE(panel->state().session);
    EXPECT_EQ(panel->state().session->state, LiveSession::State::live());
    EXPECT_EQ(panel->state().session->me, host->app->myPeerID());
    EXPECT_TRUE(panel->state().isHost());
    EXPECT_EQ(panel->state().invite, hostWindow.liveInvite());
    ASSERT_NE(panel->piece(u"link"_s), nullptr);

    // A guest joins through the window's join: both panels list both people.
    const Invite invite = *hostWindow.liveInvite();
    WindowModel& guestWindow = guest->window();
    const JoinSheet::Outcome outcome = NotePanels::join(guestWindow, guest->live, invite.link());
    EXPECT_EQ(outcome.code, invite.code());
    EXPECT_TRUE(outcome.error.isEmpty());
    settle();
    const QString key = Application::guestPrefix + invite.code();
    guestWindow.openGuestNote(key);
    std::unique_ptr<SharePopover> guestPanel(NotePanels::sharePanel(guestWindow, guest->live));
    const auto names = [](const ShareState& state) {
        QStringList names;
        for (const Peer& person : state.peers)
            names << person.name;
        return names;
    };
    EXPECT_EQ(names(panel->state()), QStringList({u"Hana Host"_s, u"Gita Guest"_s}));
    EXPECT_EQ(names(guestPanel->state()), names(panel->state()));
    EXPECT_EQ(guestPanel->state().role, PeerRole::editor);
    EXPECT_FALSE(guestPanel->state().isHost());
    EXPECT_EQ(guestPanel->state().invite, std::nullopt);

    // The host's controls act on the live side and come back into the panel.
    const ShareActions actions = NotePanels::shareActions(hostWindow, host->live);
    actions.setNewcomerRole(PeerRole::viewer);
    EXPECT_EQ(host->live->newcomerRole(), PeerRole::viewer);
    EXPECT_EQ(host->live->hosts().value(id)->newcomerRole, PeerRole::viewer);
    EXPECT_EQ(panel->state().newcomerRole, PeerRole::viewer);
    actions.setStayAwake(false);
    EXPECT_FALSE(host->prefs->stayAwakeWhileSharing());
    EXPECT_FALSE(panel->state().stayAwake);
    actions.people.toggleRole(guest->app->myPeerID());
    settle();
    EXPECT_EQ(guestPanel->state().role, PeerRole::viewer);
    actions.showQR(invite.link());
    EXPECT_EQ(hostWindow.qrLink(), invite.link());

    // Stopping ends the session: the host is back at the start, the guest's note closes.
    panel->piece<QAbstractButton>(u"stop"_s)->click();
    settle();
    EXPECT_EQ(panel->state().session, std::nullopt);
    EXPECT_NE(panel->piece(u"intro"_s), nullptr);
    EXPECT_EQ(guestWindow.openID(), std::nullopt);
    EXPECT_EQ(guestPanel->state().session, std::nullopt);
}

TEST_F(LiveWindows, TheJoinSheetOpensAGoodLinkAndShowsWhyAnotherIsRefused)
{
    const QString id = host->capture(u"Plans\nbody"_s);
    WindowModel& hostWindow = host->window();
    hostWindow.open(id);
    hostWindow.startSharing();
    settle();
    const Invite invite = *hostWindow.liveInvite();
    const QString key = Application::guestPrefix + invite.code();

    struct Window {
        WindowModel& model;
        RootView root;
        ShareSheets shares;
        Window(WindowModel& model, AppLive* live, KitServices& kit)
            : model(model)
            , root(model, {}, nullptr, kit)
            , shares(model, live, root, NotePanels::join)
        {
            QObject::connect(&root, &RootView::inviteOpened, &shares, &ShareSheets::openInvite);
        }
        JoinSheet* sheet() const
        {
            return qobject_cast<JoinSheet*>(root.overlay(RootView::Layer::joinSheet));
        }
        void join(const QString& text)
        {
            model.setJoinSheetShown(true);
            sheet()->field()->setText(text);
            sheet()->join();
        }
    };

    // Refused: the sheet stays with the live side's reason, the field empty.
    Window own(hostWindow, host->live, kit);
    const struct {
        QString text;
        QString error;
    } refused[] = {
        {u"hello"_s, u"That doesn’t look like a Velto invite link."_s},
        {invite.link(), u"That’s one of your own notes."_s},
    };
    for (const auto& c : refused) {
        own.join(c.text);
        ASSERT_NE(own.sheet(), nullptr);
        EXPECT_EQ(own.sheet()->error(), c.error) << c.text.toStdString();
        ASSERT_NE(own.sheet()->piece<QLabel>(u"error"_s), nullptr);
        EXPECT_EQ(own.sheet()->piece<QLabel>(u"error"_s)->text(), c.error);
        EXPECT_TRUE(own.sheet()->field()->text().isEmpty());
        EXPECT_EQ(hostWindow.openID(), id);
    }

    // A good link: the sheet waits for the note, which opens in this window.
    Window joining(guest->window(), guest->live, kit);
    joining.join(invite.link());
    EXPECT_EQ(joining.model.joinPendingCode(), invite.code());
    settle();
    EXPECT_EQ(joining.model.openID(), key);
    EXPECT_FALSE(joining.model.joinSheetShown());
    EXPECT_EQ(joining.sheet(), nullptr);
    EXPECT_EQ(Device::editorOf(joining.model).plainText(), u"Plans\nbody\n"_s);

    // The same link opened from outside, or clicked in a note, in another
    // window: the note is online, so it opens at once (a note shows in one
    // window at a time).
    joining.model.closeNote();
    Window second(guest->window(), guest->live, kit);
    second.root.openLink(QUrl(invite.appLink()));
    EXPECT_EQ(second.model.openID(), key);
    EXPECT_FALSE(second.model.joinSheetShown());
    // An opened link that is refused keeps the sheet open with the reason.
    Window third(host->window(), host->live, kit);
    third.root.openLink(QUrl(invite.appLink()));
    ASSERT_NE(third.sheet(), nullptr);
    EXPECT_EQ(third.sheet()->error(), u"That’s one of your own notes."_s);
}

TEST_F(LiveWindows, TheJoinSheetListsWaitingJoinsAndLeavesThem)
{
    const Shared note = share(u"Plans\nbody"_s);
    for (const std::shared_ptr<LiveSession>& session : host->live->hosts())
        session->goOffline();
    settle();
    ASSERT_EQ(guest->live->waitingJoins().size(), 1);
    RootView root(*note.guestWindow, {}, nullptr, kit);
    ShareSheets shares(*note.guestWindow, guest->live, root, {});
    note.guestWindow->setJoinSheetShown(true);
    auto* sheet = qobject_cast<JoinSheet*>(root.overlay(RootView::Layer::joinSheet));
    ASSERT_NE(sheet, nullptr);
    const QString code = note.key.sliced(Application::guestPrefix.size());
    auto* leave = sheet->piece<QAbstractButton>(u"leave:"_s + code);
    ASSERT_NE(leave, nullptr);
    leave->click();
    settle();
    EXPECT_TRUE(guest->live->waitingJoins().isEmpty());
    EXPECT_EQ(sheet->piece(u"waiting"_s), nullptr);
}

TEST(LiveMessages, EndSentencesNameThePersonAsTheyAreCalled)
{
    struct Case {
        EndReason reason;
        std::optional<QString> by;
        QString sentence;
    };
    const Case cases[] = {
        {EndReason::stopped, u"Ola"_s, u"Ola stopped sharing this note."_s},
        {EndReason::stopped, std::nullopt, u"Your friend stopped sharing this note."_s},
        // A name is put in once and never read as a placeholder.
        {EndReason::removed, u"50%2 %1 off"_s, u"50%2 %1 off removed you from this note."_s},
        {EndReason::left, u"Ola"_s, u"You left the note."_s},
        {EndReason::notFound, u"Ola"_s, u"Ola is offline. It will show up when they’re back."_s},
        {EndReason::mismatch, std::nullopt, u"That link didn’t match. Ask for a new one."_s},
        {EndReason::tooLarge, u"Ola"_s, u"This note is too large to share live."_s},
        {EndReason::full, u"Ola"_s, u"This note has as many people as it can take."_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppLive::endMessage(c.reason, c.by), c.sentence);
}

// Lets real socket events and what they set off on the scheduler arrive
// until the condition holds; false after five seconds.
template <typename Condition> bool waitFor(ManualScheduler& scheduler, Condition condition)
{
    return test::waitForEvents(condition, test::patienceMs, &scheduler);
}

// A device that asks but runs no application: an offer or a knock from
// someone nobody here knows.
struct Stranger {
    explicit Stranger(DnsSd& dnsSd, Scheduler& scheduler)
        : service(u"STRANGER"_s, u"Sam"_s, false, dnsSd, scheduler, QHostAddress(QHostAddress::LocalHost))
    {
        service.start();
    }
    // What the device answered; none inside while it has not.
    void ask(const NearbyMessage& message, const Device& to)
    {
        reply.reset();
        const DnsSd::Endpoint endpoint {QHostAddress(QHostAddress::LocalHost), *to.live->nearby()->port()};
        service.ask(
            message, endpoint, [this](std::optional<NearbyMessage> answer) { reply = std::move(answer); });
    }
    // A tile for this device as the application lists it.
    NearbyDevice device() const
    {
        return {service.deviceID(), service.name(), true,
            {QHostAddress(QHostAddress::LocalHost), *service.port()}};
    }

    NearbyService service;
    std::optional<std::optional<NearbyMessage>> reply;
};

TEST_F(LiveWindows, PromptsAreAnsweredOnceReplaceEachOtherAndLapse)
{
    WindowModel& window = guest->window();
    QStringList answers;
    const auto prompt = [&](const QString& name) {
        LivePrompt made;
        made.name = name;
        made.answer
            = [&answers, name](bool accepted) { answers << name + (accepted ? u" yes"_s : u" no"_s); };
        return made;
    };
    guest->live->present(prompt(u"first"_s));
    EXPECT_EQ(guest->live->promptWindow(), &window);
    const auto firstAnswer = guest->live->prompt()->answer;
    guest->live->present(prompt(u"second"_s));
    // The shown one was declined, exactly once, however often it is answered later.
    firstAnswer(true);
    firstAnswer(false);
    EXPECT_EQ(answers, QStringList {u"first no"_s});
    const auto secondAnswer = guest->live->prompt()->answer;
    secondAnswer(true);
    secondAnswer(true);
    EXPECT_EQ(guest->live->prompt(), std::nullopt);
    EXPECT_EQ(answers, QStringList({u"first no"_s, u"second yes"_s}));

    guest->live->present(prompt(u"third"_s));
    scheduler.advance(NearbyService::timeout - 0.01);
    EXPECT_TRUE(guest->live->prompt());
    scheduler.advance(0.01);
    EXPECT_EQ(guest->live->prompt(), std::nullopt);
    EXPECT_EQ(answers.last(), u"third no"_s);
    // An earlier prompt's lapse never takes a later one down.
    guest->live->present(prompt(u"fourth"_s));
    scheduler.advance(NearbyService::timeout / 2);
    guest->live->prompt()->answer(false);
    guest->live->present(prompt(u"fifth"_s));
    scheduler.advance(NearbyService::timeout / 2 + 1);
    EXPECT_TRUE(guest->live->prompt());
    EXPECT_EQ(answers, QStringList({u"first no"_s, u"second yes"_s, u"third no"_s, u"fourth no"_s}));
}

TEST_F(LiveWindows, NearbyOffersAndKnocksJoinWhenAccepted)
{
    const QString id = host->capture(u"Plans\nbody"_s);
    WindowModel& hostWindow = host->window();
    hostWindow.open(id);
    hostWindow.startSharing();
    WindowModel& guestWindow = guest->window();
    ASSERT_TRUE(waitFor(scheduler, [&] {
        return host->live->nearbyDevices().size() == 1 && guest->live->nearbyDevices().size() == 1
            && guest->live->nearbyDevices().first().sharing;
    }));
    const NearbyDevice guestDevice = host->live->nearbyDevices().first();
    const NearbyDevice hostDevice = guest->live->nearbyDevices().first();
    EXPECT_EQ(hostDevice.name, u"Hana Host"_s);
    // The share panel lists the device and offers the note from its tile.
    std::unique_ptr<SharePopover> panel(NotePanels::sharePanel(hostWindow, host->live));
    EXPECT_EQ(panel->state().nearby, host->live->nearbyDevices());
    const auto tile = [](QWidget& view, const NearbyDevice& device) -> NearbyAvatar* {
        for (NearbyAvatar* each : view.findChildren<NearbyAvatar*>()) {
            if (each->device().id == device.id)
                return each;
        }
        return nullptr;
    };

    // An offer declined shows so for a moment, then nothing.
    ASSERT_TRUE(tile(*panel, guestDevice));
    tile(*panel, guestDevice)->click();
    EXPECT_EQ(host->live->nearbyAsk().value(guestDevice.id), NearbyState::asking);
    EXPECT_EQ(panel->state().nearbyAsk, host->live->nearbyAsk());
    ASSERT_TRUE(waitFor(scheduler, [&] { return guest->live->prompt().has_value(); }));
    EXPECT_EQ(PromptCard::text(*guest->live->prompt()), u"Hana Host wants to write Plans with you"_s);
    guest->live->prompt()->answer(false);
    ASSERT_TRUE(waitFor(
        scheduler, [&] { return host->live->nearbyAsk().value(guestDevice.id) == NearbyState::declined; }));
    scheduler.advance(AppLive::declinedDelay - 0.01);
    EXPECT_EQ(host->live->nearbyAsk().value(guestDevice.id), NearbyState::declined);
    scheduler.advance(0.01);
    EXPECT_FALSE(host->live->nearbyAsk().contains(guestDevice.id));
    EXPECT_TRUE(guest->app->index().guestNotes().isEmpty());

    // Accepted, it is joined in the front window and stays "joined" on the host.
    hostWindow.offer(guestDevice);
    ASSERT_TRUE(waitFor(scheduler, [&] { return guest->live->prompt().has_value(); }));
    guest->live->prompt()->answer(true);
    ASSERT_TRUE(waitFor(
        scheduler, [&] { return host->live->nearbyAsk().value(guestDevice.id) == NearbyState::joined; }));
    ASSERT_TRUE(waitFor(scheduler, [&] { return guest->app->index().guestNotes().size() == 1; }));
    EXPECT_EQ(guestWindow.joinPendingCode(), host->live->invite(id)->code());
    scheduler.advance(AppLive::declinedDelay);
    EXPECT_EQ(host->live->nearbyAsk().value(guestDevice.id), NearbyState::joined);

    // A knock from the join sheet's tile names the note it would hand over
    // and joins it when let in; knocking again while it runs sends nothing.
    const QString joined = guest->app->index().guestNotes().cbegin().key();
    guest->live->leave(joined);
    int prompts = 0;
    QObject::connect(host->live, &AppLive::promptChanged, [&] { prompts += host->live->prompt() ? 1 : 0; });
    RootView guestRoot(guestWindow, {}, nullptr, kit);
    ShareSheets guestShares(guestWindow, guest->live, guestRoot, {});
    guestWindow.setJoinSheetShown(true);
    QWidget* sheet = guestRoot.overlay(RootView::Layer::joinSheet);
    ASSERT_TRUE(sheet && tile(*sheet, hostDevice));
    tile(*sheet, hostDevice)->click();
    EXPECT_EQ(guest->live->nearbyAsk().value(hostDevice.id), NearbyState::asking);
    guest->live->knock(hostDevice, &guestWindow);
    ASSERT_TRUE(waitFor(scheduler, [&] { return host->live->prompt().has_value(); }));
    EXPECT_EQ(PromptCard::text(*host->live->prompt()), u"Gita Guest would like to join “Plans”"_s);
    host->live->prompt()->answer(true);
    ASSERT_TRUE(waitFor(scheduler, [&] { return guest->app->index().guestNotes().size() == 1; }));
    EXPECT_EQ(prompts, 1);
    EXPECT_FALSE(guest->live->nearbyAsk().contains(hostDevice.id));
    EXPECT_EQ(guest->live->client()->links().size(), 1);

    // Offering a guest note, or with no note open, sends nothing.
    const QString again = guest->app->index().guestNotes().cbegin().key();
    guestWindow.openGuestNote(again);
    guestWindow.offer(hostDevice);
    hostWindow.closeNote();
    hostWindow.offer(guestDevice);
    EXPECT_FALSE(guest->live->nearbyAsk().contains(hostDevice.id));
    EXPECT_EQ(host->live->nearbyAsk().value(guestDevice.id), NearbyState::joined);
}

TEST_F(LiveWindows, ANearbyRequestThatCannotBeJoinedIsDeclinedAndTheUserToldWhy)
{
    WindowModel& window = guest->window();
    record(window, u"guest"_s);
    Stranger stranger(dnsSd, scheduler);
    const QString reason = u"That doesn’t look like a Velto invite link."_s;

    // An accepted offer whose code is no invite: the other device hears no.
    stranger.ask(NearbyMessage::Offer {u"STRANGER"_s, u"Sam"_s, u"Trap"_s, u"not a code"_s}, *guest);
    ASSERT_TRUE(waitFor(scheduler, [&] { return guest->live->prompt().has_value(); }));
    guest->live->prompt()->answer(true);
    ASSERT_TRUE(waitFor(scheduler, [&] { return stranger.reply.has_value(); }));
    ASSERT_TRUE(*stranger.reply);
    EXPECT_TRUE((*stranger.reply)->as<NearbyMessage::Decline>());

    // A knock let in with a code that cannot be joined.
    stranger.service.onKnock = [](const QString&, const NearbyService::KnockAnswer& answer) {
        answer(u"not a code"_s, u"Trap"_s);
    };
    guest->live->knock(stranger.device(), &window);
    ASSERT_TRUE(waitFor(scheduler, [&] { return toasts->size() == 2; }));
    EXPECT_EQ(*toasts,
        QStringList(
            {u"guest: Couldn’t join the note. "_s + reason, u"guest: Couldn’t join the note. "_s + reason}));
    EXPECT_TRUE(guest->app->index().guestNotes().isEmpty());
    EXPECT_FALSE(guest->live->nearbyAsk().contains(stranger.service.deviceID()));
}

TEST_F(LiveWindows, AnUnansweredOfferIsDeclinedAfterAMinute)
{
    guest->window();
    Stranger stranger(dnsSd, scheduler);
    stranger.ask(NearbyMessage::Offer {u"STRANGER"_s, u"Sam"_s, QString(), u"CODE"_s}, *guest);
    ASSERT_TRUE(waitFor(scheduler, [&] { return guest->live->prompt().has_value(); }));
    EXPECT_EQ(PromptCard::text(*guest->live->prompt()), u"Sam wants to write a note with you"_s);
    scheduler.advance(NearbyService::timeout - 0.01);
    EXPECT_TRUE(guest->live->prompt());
    EXPECT_FALSE(stranger.reply);
    scheduler.advance(0.01);
    EXPECT_FALSE(guest->live->prompt());
    ASSERT_TRUE(waitFor(scheduler, [&] { return stranger.reply.has_value(); }));
    ASSERT_TRUE(*stranger.reply);
    EXPECT_TRUE((*stranger.reply)->as<NearbyMessage::Decline>());
}

TEST_F(LiveWindows, AKnockHandsOverOnlyTheNoteInFrontOrTheOnlyOneHosted)
{
    WindowModel& window = host->window();
    const QHash<QString, QString> ids {
        {u"One"_s, host->capture(u"One\nbody"_s)},
        {u"Two"_s, host->capture(u"Two\nbody"_s)},
        {u"Other"_s, host->capture(u"Other\nbody"_s)},
    };
    struct Case {
        QStringList hosted;
        QString open; // none when empty
        QString handedOver; // declined without a prompt when empty
    };
    const Case cases[] = {
        {{u"One"_s, u"Two"_s}, u"Two"_s, u"Two"_s},
        {{u"One"_s, u"Two"_s}, u"One"_s, u"One"_s},
        {{u"One"_s}, QString(), u"One"_s},
        {{u"One"_s}, u"Other"_s, u"One"_s},
        {{u"One"_s, u"Two"_s}, u"Other"_s, QString()},
        {{u"One"_s, u"Two"_s}, QString(), QString()},
        {{}, QString(), QString()},
    };
    Stranger stranger(dnsSd, scheduler);
    int prompts = 0;
    QObject::connect(host->live, &AppLive::promptChanged, [&] { prompts += host->live->prompt() ? 1 : 0; });
    for (const Case& c : cases) {
        SCOPED_TRACE((c.hosted.join(u',') + u" open: "_s + c.open).toStdString());
        for (const QString& id : host->live->hosts().keys())
            host->live->stopSharing(id, false);
        for (const QString& title : c.hosted) {
            window.open(ids[title]);
            window.startSharing();
        }
        if (c.open.isEmpty())
            window.closeNote();
        else
            window.open(ids[c.open]);
        prompts = 0;
        stranger.ask(NearbyMessage::Knock {u"STRANGER"_s, u"Sam"_s}, *host);
        if (c.handedOver.isEmpty()) {
            ASSERT_TRUE(waitFor(scheduler, [&] { return stranger.reply.has_value(); }));
            EXPECT_EQ(prompts, 0);
            ASSERT_TRUE(*stranger.reply);
            EXPECT_TRUE((*stranger.reply)->as<NearbyMessage::Decline>());
            continue;
        }
        ASSERT_TRUE(waitFor(scheduler, [&] { return host->live->prompt().has_value(); }));
        EXPECT_EQ(
            PromptCard::text(*host->live->prompt()), u"Sam would like to join “"_s + c.handedOver + u"”"_s);
        host->live->prompt()->answer(true);
        ASSERT_TRUE(waitFor(scheduler, [&] { return stranger.reply.has_value(); }));
        ASSERT_TRUE(*stranger.reply);
        const auto* accept = (*stranger.reply)->as<NearbyMessage::Accept>();
        ASSERT_TRUE(accept);
        EXPECT_EQ(accept->code, host->live->invite(ids[c.handedOver])->code());
        EXPECT_EQ(accept->title, c.handedOver);
    }
}

TEST_F(LiveWindows, OnlyTheChosenWindowShowsThePromptCardAndItsButtonsAnswer)
{
    test::MotionClock motion(scheduler);
    WindowModel& first = host->window();
    WindowModel& second = host->window();
    RootView firstRoot(first, {}, nullptr, kit);
    RootView secondRoot(second, {}, nullptr, kit);
    ShareSheets firstShares(first, host->live, firstRoot, {});
    ShareSheets secondShares(second, host->live, secondRoot, {});
    QList<bool> answers;
    LivePrompt prompt;
    prompt.name = u"Sam"_s;
    prompt.answer = [&](bool accepted) { answers << accepted; };
    for (const bool accept : {false, true}) {
        prompt.id = QUuid::createUuid();
        host->live->present(prompt);
        RootView& chosen = host->live->promptWindow() == &first ? firstRoot : secondRoot;
        RootView& other = &chosen == &firstRoot ? secondRoot : firstRoot;
        auto* card = qobject_cast<PromptCard*>(chosen.overlay(RootView::Layer::promptCard));
        ASSERT_TRUE(card);
        EXPECT_FALSE(other.overlay(RootView::Layer::promptCard));
        QPointer<PromptCard> leaving(card);
        QAbstractButton* button = accept ? card->answerButton() : card->notNowButton();
        button->click();
        button->click();
        EXPECT_FALSE(chosen.overlay(RootView::Layer::promptCard));
        scheduler.advance(1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(leaving);
    }
    EXPECT_EQ(answers, QList<bool>({false, true}));
}

} // namespace

namespace {

// A guest's own edit of the title shows on its note card, as anyone's does.
TEST_F(LiveWindows, AGuestsOwnTitleEditShowsOnItsCard)
{
    const Shared note = share(u"Plans\nbody\n"_s);
    RecordingEditor& guestEditor = Device::editorOf(*note.guestWindow);
    guestEditor.type(Delta().insert(u"My "_s));
    settle();
    scheduler.advance(AppLive::saveDelay);
    settle();
    EXPECT_EQ(guest->app->index().guestNotes().value(note.key).title, u"My Plans"_s);
}

// A move is one change: a second editor on the same note keeps its selection
// on the words it sat on, moved ones included, and a guest's caret shown at
// the host and the guest's own selection stay on theirs.
TEST_F(LiveWindows, AMoveKeepsEveryOtherCaretOnItsWord)
{
    const Shared note = share(u"Plan\nalpha beta gamma delta\n"_s, true, true);
    // A second editor on the note, as a second window showing it has.
    OpenNote& open = *host->app->openNotes().find(note.id);
    EditorController other(scheduler, spelling, ObjectCell::factory());
    other.show(open, false);
    auto& first = static_cast<EditorController&>(note.hostWindow->editor());
    auto& guestEditor = static_cast<EditorController&>(note.guestWindow->editor());
    const auto at = [](EditorController& editor, const QString& word) {
        return editor.textView().engine().textStorage().string().indexOf(word);
    };
    ASSERT_EQ(&first.textView().engine().textStorage(), &open.text());
    ASSERT_EQ(&other.textView().engine().textStorage(), &open.text());
    other.textView().engine().setSelectedRange({at(other, u"alpha"_s) + 1, 3});
    guestEditor.textView().engine().setSelectedRange({at(guestEditor, u"gamma"_s) + 2, 0});
    scheduler.advance(LiveCarets::interval);
    settle();
    passFrame();
    const QString guestID = guest->app->myPeerID();
    ASSERT_EQ(note.hostWindow->carets().cursors().value(guestID).location, at(first, u"gamma"_s) + 2);

    // "alpha " goes to just before "delta".
    first.textView().engine().moveText({at(first, u"alpha"_s), 6}, at(first, u"delta"_s));
    settle();
    ASSERT_EQ(first.textView().engine().textStorage().string(), u"Plan\nbeta gamma alpha delta\n"_s);
    EXPECT_EQ(other.textView().engine().selectedRange(), TextRange(at(other, u"alpha"_s) + 1, 3));
    EXPECT_EQ(note.hostWindow->carets().cursors().value(guestID).location, at(first, u"gamma"_s) + 2);
    EXPECT_EQ(guestEditor.textView().engine().textStorage().string(), u"Plan\nbeta gamma alpha delta\n"_s);
    EXPECT_EQ(guestEditor.textView().engine().selectedRange(), TextRange(at(guestEditor, u"gamma"_s) + 2, 0));
    other.unload();
}

} // namespace
