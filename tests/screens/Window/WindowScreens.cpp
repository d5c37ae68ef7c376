/*
 * Draws whole windows with the real editor and side panels, some while a note is shared, and the
 * app icon. A network holds the scheduler and the in-memory connections, a device puts an
 * application with its own folder on that network, and a window puts the model and views on a
 * device. Nothing waits for real traffic: a screen acts on a model, then settles the devices so
 * that queued work runs, and only then goes on. Each window screen turns reduced motion on itself,
 * and the window's grab turns it off.
 */
#include "Screens.h"

#include "app/Editor/EditorController.h"
#include "app/Editor/ObjectCell.h"
#include "app/Editor/SpellChecker.h"
#include "app/Kit/KitServices.h"
#include "app/Kit/Motion.h"
#include "app/Live/AppLive.h"
#include "app/Live/PeerFinder.h"
#include "app/Live/PeerNetwork.h"
#include "app/Live/SecretStore.h"
#include "app/Model/Application.h"
#include "app/Model/Preferences.h"
#include "app/Model/WindowModel.h"
#include "app/Shell/NotePanels.h"
#include "app/Views/Share/ShareSheets.h"
#include "app/Views/Window/DetailView.h"
#include "app/Views/Window/RootView.h"
#include "platform/DnsSd.h"
#include "platform/Scheduler.h"
#include "support/InMemoryPeerTransport.h"

#include <QPainter>
#include <QSettings>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include <memory>
#include <random>

using namespace Qt::StringLiterals;

namespace velto::screens {
namespace {

// Two machines on one in-memory network, each with its own data folder,
// settings, secrets and live side.
struct Network {
    // Comes first because the two members below are built with it and are destroyed before it.
    ManualScheduler scheduler;
    InMemoryDnsSd dnsSd {scheduler};
    InMemoryPeerTransport::Network net {scheduler};
};

// Keys and link secrets drawn the same on every run, so links and their
// codes read the same in every picture; each device draws its own.
Crypto::RandomSource fixedRandom(const QString& device)
{
    // The code points of the name are the seed: "Hana Host" gives nine numbers. Two devices of the
    // same name would draw the same bytes.
    const QList<uint> letters = device.toUcs4();
    std::seed_seq seed(letters.begin(), letters.end());
    // Shared, so that copies of the returned function carry on one stream instead of each
    // repeating it from the start.
    auto engine = std::make_shared<std::mt19937>(seed);
    return [engine](qsizetype count) {
        QByteArray bytes(count, Qt::Uninitialized);
        for (char& byte : bytes)
            byte = char((*engine)() & 0xff);
        return bytes;
    };
}

// The callbacks set up in the constructor keep `this`, so a device must stay where it was made,
// and the network must outlive it.
struct Device {
    Device(Network& network, const QString& name, const QStringList& notes)
        : network(network)
    {
        prefs = std::make_unique<Preferences>(
            std::make_unique<QSettings>(folder.filePath(u"settings.conf"_s), QSettings::IniFormat),
            folder.filePath(u"autostart"_s));
        finder = std::make_unique<PeerFinder>(network.scheduler, &network.dnsSd);
        Application::Setup setup;
        setup.switches.data = folder.filePath(u"data"_s);
        // Reads the member at each call, so moving `clock` moves the application's time.
        setup.now = [this] { return clock; };
        // Fills in `secrets` and `live` when the application calls it; until then both are null.
        setup.live = [this, name](Application& starting) -> std::unique_ptr<LiveSharing> {
            LiveServices services;
            secrets = std::make_shared<SecretStore>(
                std::make_unique<FileSecretBackend>(folder.filePath(u"secrets"_s)));
            services.secrets = secrets;
            // Goes through `this->network`, since the constructor's parameter of the same name is
            // not captured.
            services.network = [this](LiveHub& hub, bool useRelays) {
                return std::make_unique<PeerNetwork>(
                    this->network.scheduler, hub, useRelays,
                    [this](QByteArrayView secret) -> std::unique_ptr<PeerTransport> {
                        return InMemoryPeerTransport::create(this->network.net, secret);
                    },
                    *finder, QHostAddress(QHostAddress::LocalHost));
            };
            services.watchNetwork = false;
            services.name = name;
            services.random = fixedRandom(name);
            auto made = std::make_unique<AppLive>(starting, std::move(services));
            // A borrowed pointer, taken before ownership is handed over; it must not be used once
            // the application is gone.
            live = made.get();
            return made;
        };
        app = std::make_unique<Application>(*prefs, network.scheduler, network.dnsSd, std::move(setup));
        // The notes are captured an hour apart to give them a clear order. With two, the first is
        // captured a day before screensNow() and the second 23 hours before, which leaves the
        // clock at 22 hours before.
        for (const QString& text : notes) {
            app->quickCapture(text);
            clock = clock.addSecs(3600);
        }
    }

    void settle()
    {
        // One step can queue work for another: background work may leave tasks for the scheduler,
        // and these may start more background work. The rounds are a fixed number and do not stop
        // early when nothing is left.
        for (int round = 0; round < 30; ++round) {
            if (secrets)
                secrets->flush();
            app->background().waitForDone(10'000);
            network.scheduler.runPending();
        }
    }

    // Needs at least one note, so it is not for a device that was given none and has joined none.
    QString newest() const { return app->index().recentNotes().first().id; }

    Network& network;
    // Declared before everything that keeps files in it, so it is removed after the application,
    // the secrets and the preferences are gone.
    QTemporaryDir folder;
    QDateTime clock = screensNow().addDays(-1);
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<PeerFinder> finder;
    std::shared_ptr<SecretStore> secrets;
    std::unique_ptr<Application> app;
    AppLive* live = nullptr;
};

// A whole window's content with the note editor and the real side panels.
struct Window {
    explicit Window(Device& device)
    {
        auto controller = std::make_unique<EditorController>(
            device.network.scheduler, spelling, ObjectCell::factory(screens::pictures()));
        kit = std::make_unique<KitServices>(device.network.scheduler);
        // Kept because the controller is moved into the model below. The pointer, also held by the
        // panel callback, is good until the model is reset.
        EditorController* editor = controller.get();
        model = std::make_unique<WindowModel>(*device.app, WindowSeed(), std::move(controller));
        DetailView::Parts parts;
        parts.editor = editor->host();
        parts.panel = [editor, live = device.live](WindowModel& window, NotePanel panel) {
            return NotePanels::make(window, live, editor, panel);
        };
        root = std::make_unique<RootView>(*model, RootView::OpenFiles(), new DetailView(*model, parts), *kit);
        screens::stillMotion().attach(root.get());
        auto* shares = new ShareSheets(*model, device.live, *root, NotePanels::join, root.get());
        QObject::connect(root.get(), &RootView::inviteOpened, shares, &ShareSheets::openInvite);
        root->resize(1040, 720);
    }
    ~Window()
    {
        // The editor's text view lies in the window: the model owning it goes first.
        model.reset();
        root.reset();
    }

    // Ends a screen: the caller has turned reduced motion on, and it is off again afterwards, so a
    // second grab would not have it.
    QImage grab()
    {
        // Shown, so that panels and sheets come in (at once: motion is reduced).
        root->show();
        QImage image = screens::grab(*root, root->size());
        screens::reduceMotion(false);
        return image;
    }

    // The editor is built with this and the root with `kit`. Both are declared ahead of the model
    // and the root, and so outlive them.
    SpellChecker spelling;
    std::unique_ptr<KitServices> kit;
    std::unique_ptr<WindowModel> model;
    std::unique_ptr<RootView> root;
};

const QStringList sampleNotes {
    u"Ideas for the garden\nA bed of lavender by the gate, and beans along the fence."_s,
    u"Trip to Lisbon\nTrams, tiles and pastéis. Book the train to Sintra for Tuesday."_s};

// The newest sample note open with one of its side panels.
QImage noteWithPanel(NotePanel panel)
{
    Network network;
    Device device(network, u"Hana Host"_s, sampleNotes);
    Window window(device);
    screens::reduceMotion(true);
    window.model->open(device.newest());
    // Lets the work started by opening the note finish before the panel is added.
    device.settle();
    window.model->togglePanel(panel);
    return window.grab();
}

} // namespace

VELTO_SCREEN(window_format_panel)
{
    return noteWithPanel(NotePanel::format);
}

VELTO_SCREEN(arabic_window_format_panel)
{
    // The same call as in window_format_panel, so any difference between the two pictures comes
    // from outside this body.
    return noteWithPanel(NotePanel::format);
}

VELTO_SCREEN(window_share_panel_intro)
{
    return noteWithPanel(NotePanel::share);
}

VELTO_SCREEN(window_share_panel_hosting)
{
    // Both devices take this one network, which is what lets the guest reach the host.
    Network network;
    Device host(network, u"Hana Host"_s, sampleNotes);
    Device guest(network, u"Gita Guest"_s, {});
    host.settle();
    guest.settle();
    Window hostWindow(host);
    Window guestWindow(guest);
    screens::reduceMotion(true);
    hostWindow.model->open(host.newest());
    hostWindow.model->startSharing();
    // The invite is asked for only after sharing has had a chance to start. Without one the guest
    // does not join, and the picture is still drawn.
    host.settle();
    if (const std::optional<Invite> invite = hostWindow.model->liveInvite()) {
        guestWindow.model->setJoinSheetShown(true);
        guestWindow.model->setJoinPendingCode(invite->code());
        guest.live->join(invite->link());
    }
    // Settling a device runs the shared scheduler but flushes only its own secrets and waits only
    // for its own background work. Taking turns lets an answer from one side be handled by the
    // other, and back again.
    for (int round = 0; round < 3; ++round) {
        host.settle();
        guest.settle();
    }
    // Clears any toast left from sharing or joining, so that the picture shows the panel without
    // it.
    hostWindow.model->dismissToast();
    hostWindow.model->togglePanel(NotePanel::share);
    return hostWindow.grab();
}

VELTO_SCREEN(window_join_refused)
{
    Network network;
    Device device(network, u"Hana Host"_s, sampleNotes);
    Window window(device);
    screens::reduceMotion(true);
    window.model->open(device.newest());
    window.model->startSharing();
    device.settle();
    // Copied while the note is open, for use after it is closed. The window then opens the link it
    // made itself.
    const std::optional<Invite> invite = window.model->liveInvite();
    window.model->closeNote();
    window.model->dismissToast();
    if (invite)
        window.root->openLink(QUrl(invite->appLink()));
    return window.grab();
}

VELTO_SCREEN(app_icon)
{
    // 512 by 512 pixels at a ratio of 2, so the painter works in units of 256 by 256, the size the
    // icon is drawn at.
    QImage image(QSize(256, 256) * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    // A new QImage holds undefined pixels, so it is cleared before the icon is drawn over it.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QSvgRenderer(QStringLiteral(":/velto.svg")).render(&painter, QRectF(0, 0, 256, 256));
    return image;
}

} // namespace velto::screens
