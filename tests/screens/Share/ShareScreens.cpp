/*
 * Draws the sharing views from made-up people, devices and invites, and registers each picture as
 * a screen. Small builders supply the sample data, a plain surface stands in for the window, and
 * shared helpers turn a state into an image for the popover, the join sheet and the prompt card.
 * The usual path is to build the views, give them their state, move the still clock on, then grab.
 * That clock and the Reduce Motion switch are shared by all screens, so a picture that turns
 * Reduce Motion on turns it off again before it returns.
 */
#include "Screens.h"

#include "app/Kit/KitServices.h"
#include "app/Kit/MenuHost.h"
#include "app/Kit/Motion.h"
#include "app/Kit/TipController.h"
#include "app/Views/Share/PromptCard.h"
#include "app/Views/Share/ShareViews.h"
#include "core/Theme.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include "app/Kit/VeltoTextField.h"

using namespace Qt::StringLiterals;

namespace velto {
namespace {

// The window's side panel surface the share views sit on.
class Surface : public QWidget {
public:
    explicit Surface(bool paper = false)
        : m_paper(paper)
    {
        // Attached before any view is put on the surface, so its motion runs on the clock the
        // screens move by hand and not on real time.
        screens::stillMotion().attach(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The texture is for views that lie on a window's paper; the plain panel colour is for the
        // popover and the person rows.
        p.fillRect(rect(), m_paper ? Theme::paperTexture() : QBrush(Theme::panel()));
    }

private:
    bool m_paper;
};

Invite invite()
{
    // Each part is one byte repeated to the length Invite asks for. Fixed bytes keep the link, and
    // the QR code drawn from it, the same in every run.
    return Invite(QByteArray(Invite::endpointBytes, char(21)), QByteArray(Invite::secretBytes, char(99)));
}

// No role is a valid case, passed as nullopt. Peer takes the colour before the role, the reverse
// of the order here.
Peer person(const QString& id, const QString& name, std::optional<PeerRole> role, qint64 color)
{
    return Peer {id, name, color, role};
}

// The order and the ids matter to the callers. The host comes first and is the "me" of hosting();
// "p1" comes second and is the session's id in the guest pictures, which take just these two with
// mid(0, 2). The rows pick people by index.
QList<Peer> samplePeople()
{
    return {person(u"me"_s, u"Maya Haddad"_s, PeerRole::host, 0xE0803C),
        person(u"p1"_s, u"Ada Lovelace King"_s, PeerRole::editor, 0x3F7FD8),
        person(u"p2"_s, u"Omar Farouk"_s, PeerRole::viewer, 0x4BA36B),
        person(u"p3"_s, u"Grace"_s, std::nullopt, 0xB45AC8)};
}

// Covers a short name, a very long one and an empty one. The states' nearbyAsk entries refer to
// these devices by id, so a changed id would leave its entry without a device.
QList<NearbyDevice> sampleDevices()
{
    return {NearbyDevice {u"d1"_s, u"Studio iMac"_s, false, {}}, NearbyDevice {u"d2"_s, u"Omar’s laptop"_s, true, {}},
        NearbyDevice {u"d3"_s, u"A device with a very long name indeed"_s, true, {}},
        NearbyDevice {u"d4"_s, QString(), false, {}}};
}

QImage popover(const ShareState& state, int height)
{
    screens::reduceMotion(true);
    Surface surface;
    auto* column = new QVBoxLayout(&surface);
    column->setContentsMargins(0, 0, 0, 0);
    auto* panel = new SharePopover({});
    panel->setState(state);
    column->addWidget(panel);
    // The stretch takes the height the panel does not need, so the panel stays at the top at its
    // own height and is not pulled to fill the picture.
    column->addStretch(1);
    screens::stillClock().advance(2);
    // No event loop runs here, so widgets released with deleteLater would still be on the surface
    // and could be painted. This deletes them before the grab.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QImage image = screens::grab(surface, QSize(SharePopover::panelWidth, height));
    screens::reduceMotion(false);
    return image;
}

// Holds no peers; each caller adds them. The session's id "me" has to match the host in
// samplePeople().
ShareState hosting()
{
    ShareState state;
    state.session = ShareState::Session {LiveSession::State::live(), u"me"_s};
    state.role = PeerRole::host;
    state.invite = invite();
    return state;
}

VELTO_SCREEN(share_popover_intro)
{
    return popover({}, 140);
}

VELTO_SCREEN(share_popover_host_alone)
{
    ShareState state = hosting();
    state.peers = {samplePeople().first()};
    return popover(state, 470);
}

VELTO_SCREEN(share_popover_host_with_people)
{
    ShareState state = hosting();
    state.peers = samplePeople();
    state.nearby = sampleDevices();
    // Only d2 and d3 have an entry, so one list shows devices not yet asked (d1, d4), one being
    // asked and one that declined.
    state.nearbyAsk[u"d2"_s] = NearbyState::asking;
    state.nearbyAsk[u"d3"_s] = NearbyState::declined;
    state.newcomerRole = PeerRole::viewer;
    return popover(state, 640);
}

VELTO_SCREEN(share_popover_guest_connecting)
{
    ShareState state;
    state.session = ShareState::Session {LiveSession::State::connecting(), u"p1"_s};
    state.role = PeerRole::editor;
    state.peers = samplePeople().mid(0, 2);
    return popover(state, 200);
}

VELTO_SCREEN(share_popover_guest_ended)
{
    ShareState state;
    state.session = ShareState::Session {LiveSession::State::ended(EndReason::stopped), u"p1"_s};
    state.role = PeerRole::editor;
    state.peers = samplePeople().mid(0, 2);
    return popover(state, 200);
}

VELTO_SCREEN(share_avatars)
{
    screens::reduceMotion(true);
    Surface surface(true);
    auto* column = new QVBoxLayout(&surface);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(18);
    auto* singles = new QHBoxLayout;
    singles->setSpacing(12);
    for (const Peer& peer : samplePeople())
        singles->addWidget(new Avatar(peer, 32));
    // A name of nothing but spaces: there is no letter an avatar could show.
    singles->addWidget(new Avatar(person(u"x"_s, u"   "_s, std::nullopt, 0x777777), 32));
    singles->addStretch(1);
    column->addLayout(singles);

    QList<Peer> seven = samplePeople();
    // Four sample people and these three make seven, so the second stack is drawn full while the
    // first holds just two.
    seven << person(u"p4"_s, u"Lina"_s, PeerRole::editor, 0xD04F5F) << person(u"p5"_s, u"Sam"_s, PeerRole::editor, 0x2AA3A3)
          << person(u"p6"_s, u"Noor"_s, PeerRole::editor, 0x8A6D3B);
    auto* stacks = new QHBoxLayout;
    stacks->setSpacing(24);
    stacks->addWidget(new AvatarStack(seven.mid(0, 2)));
    stacks->addWidget(new AvatarStack(seven));
    stacks->addStretch(1);
    column->addLayout(stacks);

    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(12);
    const QList<NearbyDevice> devices = sampleDevices();
    // Paired with the devices by index: d1 has no state, d2 is asking, d3 declined, d4 joined. The
    // loop runs over the devices, so a device added to sampleDevices() needs a state here too.
    const std::optional<NearbyState> states[] = {std::nullopt, NearbyState::asking, NearbyState::declined, NearbyState::joined};
    for (int i = 0; i < devices.size(); ++i)
        tiles->addWidget(new NearbyAvatar(devices[i], states[i], {}), 0, Qt::AlignTop);
    auto* hovered = new NearbyAvatar(NearbyDevice {u"d5"_s, u"Hovered"_s, true, {}}, std::nullopt, {});
    QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
    // No real pointer is over an offscreen widget, so the enter event is delivered by hand. It
    // goes out before the clock moves, which gives the hovered look time to settle.
    QCoreApplication::sendEvent(hovered, &enter);
    tiles->addWidget(hovered, 0, Qt::AlignTop);
    tiles->addStretch(1);
    column->addLayout(tiles);
    column->addStretch(1);
    screens::stillClock().advance(2);
    const QImage image = screens::grab(surface, QSize(460, 220));
    screens::reduceMotion(false);
    return image;
}

VELTO_SCREEN(share_person_rows)
{
    screens::reduceMotion(true);
    Surface surface;
    auto* column = new QVBoxLayout(&surface);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(6);
    const QList<Peer> people = samplePeople();
    column->addWidget(new PersonRow(people[0], true, false, {}));
    column->addWidget(new PersonRow(people[1], false, true, {}));
    auto* hovered = new PersonRow(people[2], false, true, {});
    column->addWidget(hovered);
    column->addWidget(new PersonRow(people[3], false, false, {}));
    column->addWidget(new PersonRow(
        person(u"p9"_s, u"Someone with a remarkably long name that cannot fit"_s, PeerRole::editor, 0x3F7FD8), false,
        true, {}));
    column->addStretch(1);
    QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
    QCoreApplication::sendEvent(hovered, &enter);
    screens::stillClock().advance(2);
    const QImage image = screens::grab(surface, QSize(SharePopover::panelWidth, 220));
    screens::reduceMotion(false);
    return image;
}

VELTO_SCREEN(share_qr_sheet)
{
    screens::reduceMotion(true);
    Surface window(true);
    window.resize(520, 480);
    auto* sheet = new QRSheet(invite().link(), {}, &window);
    sheet->show();
    screens::stillClock().advance(2);
    const QImage image = screens::grab(window, QSize(520, 480));
    screens::reduceMotion(false);
    return image;
}

// With an error, the sheet is taken through a failing join first; without one, it is drawn just as
// the state sets it.
QImage joinSheet(const JoinSheet::State& state, const std::optional<QString>& error)
{
    screens::reduceMotion(true);
    Surface window(true);
    window.resize(560, 440);
    JoinSheet::Actions actions;
    // The outcome carries only the message, its first two parts left empty. The error is captured
    // by value, so the action does not depend on the caller's string.
    actions.join = [error](const QString&) { return JoinSheet::Outcome {std::nullopt, std::nullopt, error.value_or(QString())}; };
    auto* sheet = new JoinSheet(actions, &window);
    sheet->setState(state);
    if (error) {
        sheet->field()->editor()->setText(u"velto://join/nothing"_s);
        // Join runs on the text just set, so the message reaches the sheet by its own path and is
        // not planted in it.
        sheet->join();
    }
    // Set after the failed join, so the field holds the same link in every picture of the sheet.
    sheet->field()->editor()->setText(u"velto://join/ABCD"_s);
    sheet->show();
    screens::stillClock().advance(2);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QImage image = screens::grab(window, QSize(560, 440));
    screens::reduceMotion(false);
    return image;
}

VELTO_SCREEN(share_join_sheet_error)
{
    return joinSheet({}, u"That link isn’t a Velto invite. Check that you copied all of it."_s);
}

VELTO_SCREEN(share_join_sheet_waiting)
{
    JoinSheet::State state;
    // One invite with a known name and one without; pendingCode marks the first as the one under
    // way.
    state.waiting = {{u"CODE1"_s, u"Maya Haddad"_s}, {u"CODE2"_s, std::nullopt}};
    state.pendingCode = u"CODE1"_s;
    state.nearby = sampleDevices();
    state.nearbyAsk[u"d3"_s] = NearbyState::asking;
    return joinSheet(state, std::nullopt);
}

VELTO_SCREEN(share_join_sheet_offline)
{
    JoinSheet::State state;
    state.waiting = {{u"CODE1"_s, u"Maya Haddad"_s}};
    state.pendingCode = u"CODE1"_s;
    state.networkReachable = false;
    return joinSheet(state, std::nullopt);
}

// The card at the top of a window's paper, as the window shows it.
QImage promptCard(LivePrompt::Kind kind, const QString& name, const QString& title)
{
    Surface surface(true);
    LivePrompt prompt;
    prompt.kind = kind;
    prompt.name = name;
    prompt.title = title;
    auto* card = new PromptCard(prompt, &surface);
    const QSize size(620, 96);
    // No layout holds the card, so it is centred by hand at the top edge: a card 420 wide would
    // start at (620 - 420) / 2 = 100.
    card->setGeometry(QRect(QPoint((size.width() - card->sizeHint().width()) / 2, 0), card->sizeHint()));
    // The card comes in when its window shows.
    surface.resize(size);
    surface.show();
    // Reduce Motion is not turned on here, so the clock has to move after the show for the card's
    // entrance to play before the grab.
    screens::stillClock().advance(2);
    return screens::grab(surface, size);
}

VELTO_SCREEN(share_prompt_card_offer)
{
    return promptCard(LivePrompt::Kind::offer, u"Maya Haddad"_s, u"Trip to Lisbon"_s);
}

VELTO_SCREEN(share_prompt_card_knock)
{
    return promptCard(LivePrompt::Kind::knock, u"Omar Farouk"_s, u"Reading list"_s);
}

} // namespace
} // namespace velto

namespace velto::screens {

// The host's menu on a guest's row, opened from the row's badge.
VELTO_SCREEN(share_person_row_menu)
{
    screens::reduceMotion(true);
    // Declared before the surface so that it is destroyed after it: the menu host, a child of the
    // surface, is built on these services.
    KitServices kit(stillClock());
    Surface surface;
    surface.resize(SharePopover::panelWidth, 240);
    auto* column = new QVBoxLayout(&surface);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(6);
    const QList<Peer> people = samplePeople();
    column->addWidget(new PersonRow(people[0], true, false, {}));
    auto* guest = new PersonRow(people[1], false, true, {});
    column->addWidget(guest);
    column->addStretch(1);
    MenuController& menus = kit.menus;
    auto* host = new MenuHost(&surface, kit);
    surface.show();
    menus.setRightToLeft(false);
    std::optional<QPointF> pointer;
    menus.setPointerSource([&pointer] { return pointer; });
    // The badge's place is read next, so the layout is applied now instead of waiting for an event
    // loop that does not run.
    surface.layout()->activate();
    QWidget* badge = guest->badgeButton();
    const QRectF anchor(badge->mapTo(&surface, QPointF(0, 0)), QSizeF(badge->size()));
    host->raise();
    menus.present(PersonRow::entries(people[1], true, {}), anchor, &surface);
    // The row's place is known only once the menu is open. The source reads this variable by
    // reference, so setting it moves the pointer onto the first entry.
    pointer = menus.levels()[0].rowRect(0).center();
    stillClock().advance(1);
    const QImage image = grab(surface, surface.size());
    menus.close();
    stillClock().advance(1);
    // The source refers to the local pointer, which is destroyed before the kit, so it is dropped
    // once the menu has closed.
    menus.setPointerSource({});
    screens::reduceMotion(false);
    return image;
}

} // namespace velto::screens
