/*
 * Checks the sharing interface from its small text helpers up to the whole share panel and the
 * join sheet. The plain tests compare link texts, menu entries and QR pixels computed from one
 * repeatable invite. The two fixtures replace the outside world with callbacks that append a line
 * to a list of calls, so a test pushes a state in, finds a control by its piece name, clicks it
 * and compares the recorded lines, order included. The callbacks must be filled in before the
 * widget is built, since it takes them in its constructor. Tests that depend on time move the
 * fixture's clock forward instead of waiting.
 */
#include "app/Views/Share/ShareViews.h"
#include "app/Kit/ElidedLabel.h"
#include "app/Kit/KitServices.h"
#include "app/Kit/MenuHost.h"
#include "app/Kit/Paint.h"
#include "app/Kit/Panels.h"
#include "app/Kit/SegmentedControl.h"
#include "app/Kit/TipController.h"
#include "app/Kit/VeltoButtonStyle.h"
#include "app/Kit/VeltoTextField.h"

#include "Kit/KitTestSupport.h"
#include "support/EventWait.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace velto {
namespace {

using test::KitTest;

// The same fill gives the same bytes, so a test can call this again and compare links instead of
// keeping the invite around. The secret is filled with the next value, 7 and 8 by default, so that
// swapping the two halves would change the result.
Invite sampleInvite(char fill = 7)
{
    return Invite(QByteArray(Invite::endpointBytes, fill), QByteArray(Invite::secretBytes, char(fill + 1)));
}

Peer peer(const QString& id, const QString& name, std::optional<PeerRole> role, qint64 color = 0x3366CC)
{
    return Peer {id, name, color, role};
}

TEST(ShortLink, IsHostSlashEightCharactersEllipsisLastFourAndNoInvite)
{
    // With these fills the secret's bytes are 1, 8 and 0x80, so the code is built from low,
    // ordinary and high-bit bytes.
    for (const char fill : {char(0), char(7), char(0x7F)}) {
        const Invite invite = sampleInvite(fill);
        const QString code = invite.code();
        const QString link = shortLink(invite);
        EXPECT_EQ(link, Invite::linkHost + u'/' + code.left(8) + QChar(0x2026) + code.right(4));
        // The slash is 1 character and the shortened code is 8 + 1 + 4 = 13.
        EXPECT_EQ(link.size(), Invite::linkHost.size() + 1 + 13);
        // The shortened text must not parse as an invite: it is for reading, and a person who
        // copies it by eye has no working link.
        EXPECT_FALSE(Invite::parse(link).has_value());
        EXPECT_EQ(QRSheet::caption(invite.link()), link);
    }
    // Text that is no invite has no code to shorten, so the caption hands it back unchanged.
    EXPECT_EQ(QRSheet::caption(u"https://example.org/not-an-invite"_s), u"https://example.org/not-an-invite"_s);
}

TEST(ShortLink, TheShownLinkIsElidedOnceFromTheFullLink)
{
    const Invite invite = sampleInvite();
    const QString code = invite.code();
    // The width is measured in a real font, so the cases below are set relative to the short
    // link's own width and don't depend on which font is installed.
    const QFontMetricsF metrics(Paint::systemFont(12.5, QFont::Medium));
    const qreal fits = metrics.horizontalAdvance(shortLink(invite));
    EXPECT_EQ(shownLink(invite, metrics, fits), shortLink(invite));
    EXPECT_EQ(shownLink(invite, metrics, fits + 40), shortLink(invite));
    // Just one unit too narrow is already enough to force a cut. Shortening the short link again
    // could leave two ellipses, one from each pass, which is why the count below must be exactly
    // 1.
    for (const qreal width : {fits - 1, fits * 0.8, fits * 0.5}) {
        const QString shown = shownLink(invite, metrics, width);
        EXPECT_EQ(shown.count(QChar(0x2026)), 1) << shown.toStdString();
        EXPECT_LE(metrics.horizontalAdvance(shown), width) << shown.toStdString();
        EXPECT_TRUE(shown.startsWith(Invite::linkHost.left(4))) << shown.toStdString();
        // What follows the ellipsis is the end of the code itself.
        const QString tail = shown.sliced(shown.indexOf(QChar(0x2026)) + 1);
        EXPECT_TRUE(code.endsWith(tail)) << shown.toStdString();
    }
}

TEST(ShareTexts, StatusFollowsTheSessionAndTheRole)
{
    using State = LiveSession::State;
    // The host flag matters here for a live session, which reads differently on the two sides. An
    // ended session reads like no session at all, whatever the reason and whoever is named in it.
    const struct {
        std::optional<State> state;
        bool host;
        QString text;
    } cases[] = {
        {std::nullopt, true, u"Not sharing"_s},
        {State::connecting(), false, u"Connecting…"_s},
        {State::live(), true, u"Sharing live"_s},
        {State::live(), false, u"Connected"_s},
        {State::ended(EndReason::stopped), false, u"Not sharing"_s},
        {State::ended(EndReason::removed, u"Ada"_s), true, u"Not sharing"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShareTexts::status(c.state, c.host), c.text) << c.text.toStdString();
}

TEST(ShareTexts, BadgeNamesTheRoleAndAPersonWithoutOneIsAnEditor)
{
    EXPECT_EQ(ShareTexts::badge(PeerRole::host), u"Host"_s);
    EXPECT_EQ(ShareTexts::badge(PeerRole::viewer), u"Viewer"_s);
    EXPECT_EQ(ShareTexts::badge(PeerRole::editor), u"Editor"_s);
    EXPECT_EQ(ShareTexts::badge(std::nullopt), u"Editor"_s);
}

TEST(PersonRowMenu, OffersTheOtherRoleThenRemoveOnlyWhenManaging)
{
    QStringList toggled, removed;
    const PersonRow::Actions actions {[&](const QString& id) { toggled << id; }, [&](const QString& id) { removed << id; }};
    // Without the right to manage the list is empty, not filled with disabled rows.
    EXPECT_TRUE(PersonRow::entries(peer(u"g"_s, u"Guest"_s, PeerRole::viewer), false, actions).empty());

    const struct {
        std::optional<PeerRole> role;
        QString title;
        QString icon;
    } cases[] = {
        {PeerRole::viewer, u"Let Edit"_s, u"pencil"_s},
        {PeerRole::editor, u"View Only"_s, u"eye"_s},
        {std::nullopt, u"View Only"_s, u"eye"_s},
    };
    for (const auto& c : cases) {
        const auto entries = PersonRow::entries(peer(u"p1"_s, u"Ada"_s, c.role), true, actions);
        // The three entries are the role switch, a divider that is not a row, and Remove. The
        // switch names the role the person would get, so a viewer is offered editing, and someone
        // without a role is treated as an editor.
        ASSERT_EQ(entries.size(), 3u);
        EXPECT_EQ(entries[0].row.title, c.title);
        EXPECT_EQ(entries[0].row.icon, c.icon);
        EXPECT_FALSE(entries[0].row.destructive);
        EXPECT_FALSE(entries[1].isRow());
        EXPECT_EQ(entries[2].row.title, u"Remove"_s);
        EXPECT_EQ(entries[2].row.icon, u"person.badge.minus"_s);
        EXPECT_TRUE(entries[2].row.destructive);
        EXPECT_TRUE(entries[2].row.enabled);
        // Running the actions proves that they carry the person's id. Three cases run each action
        // once, which gives the three "p1" entries expected after the loop.
        entries[0].row.action();
        entries[2].row.action();
    }
    EXPECT_EQ(toggled, QStringList({u"p1"_s, u"p1"_s, u"p1"_s}));
    EXPECT_EQ(removed, toggled);
}

TEST(QRImage, CodeIsOnePixelPerModuleAndFailsForTooMuchText)
{
    const auto image = QRImage::make(sampleInvite().link());
    ASSERT_TRUE(image);
    // Symbols are 21, 25, ... 177 modules wide.
    EXPECT_EQ(image->width(), image->height());
    EXPECT_EQ((image->width() - 21) % 4, 0);
    // A module is told by its alpha alone, fully opaque or fully clear. Later tests rely on this
    // when they read a pixel as dark if its alpha is 255.
    for (int y = 0; y < image->height(); ++y)
        for (int x = 0; x < image->width(); ++x) {
            const int alpha = qAlpha(image->pixel(x, y));
            ASSERT_TRUE(alpha == 0 || alpha == 255) << x << "," << y;
        }
    // Lowercase letters need the byte mode of a QR code, which holds at most 2953 bytes, so 4000
    // can't fit at any size. The view must survive the same text and report that it has no code.
    EXPECT_FALSE(QRImage::make(QString(4000, u'x')).has_value());
    QRView empty(QString(4000, u'x'), 240);
    EXPECT_FALSE(empty.hasCode());
}

// A code of side S is exactly S wide in whole device pixels and stands on
// white S × 0.08 wide all round it; its modules are hard-edged runs of whole
// pixels, at one and at two pixels per point.
TEST(QRImage, DrawnCodeIsItsSizeWithTheMarginOutsideAndSharpModules)
{
    const QString link = sampleInvite(42).link();
    const QImage modules = *QRImage::make(link);
    const int count = modules.width();
    // The expected pixels are size times ratio, for example 240 × 2 = 480.
    const struct {
        qreal size, ratio;
        int pixels;
    } cases[] = {{240, 2, 480}, {240, 1, 240}, {68, 2, 136}, {68, 1, 68}};
    for (const auto& c : cases) {
        SCOPED_TRACE(QString(u"%1 pt at %2x"_s).arg(c.size).arg(c.ratio).toStdString());
        QRView view(link, c.size);
        // The margin of 0.08 on both sides makes the view 1.16 times the code, rounded up to whole
        // points: 240 gives 278.4 and so 279, and 68 gives 78.88 and so 79.
        EXPECT_EQ(view.size(), QSize(int(std::ceil(c.size * 1.16)), int(std::ceil(c.size * 1.16))));
        const QRectF code = view.codeRect(c.ratio);
        EXPECT_EQ(code.width() * c.ratio, c.pixels);
        // The exact centre is half of 1.16 times the size. Putting the left edge on a whole device
        // pixel can move it by up to half a pixel: at 240 and ratio 2 the edge would fall at 38.4
        // pixels, and at 38 the centre is 139.0 instead of 139.2.
        EXPECT_NEAR(code.center().x(), c.size * 0.58, 0.5 / c.ratio + 0.01);
        EXPECT_DOUBLE_EQ(code.left() * c.ratio, std::round(code.left() * c.ratio));
        // The image is allocated in device pixels and then told its ratio, so the view still
        // paints in points. It starts transparent, so a pixel the view leaves unpainted fails the
        // black-or-white check below.
        QImage image(view.size() * c.ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(c.ratio);
        image.fill(Qt::transparent);
        view.render(&image);
        const QRect pixels((code.topLeft() * c.ratio).toPoint(), QSize(c.pixels, c.pixels));
        // Every pixel of the code is black or white: nothing is blurred.
        for (int y = pixels.top(); y <= pixels.bottom(); ++y)
            for (int x = pixels.left(); x <= pixels.right(); ++x) {
                const QRgb p = image.pixel(x, y);
                ASSERT_TRUE(p == qRgba(0, 0, 0, 255) || p == qRgba(255, 255, 255, 255)) << x << "," << y;
            }
        // The middle of each module's cell shows that module.
        const qreal cell = qreal(c.pixels) / count;
        for (int j = 0; j < count; ++j)
            for (int i = 0; i < count; ++i) {
                const bool dark = qAlpha(modules.pixel(i, j)) == 255;
                const QPoint middle = pixels.topLeft() + QPoint(int((i + 0.5) * cell), int((j + 0.5) * cell));
                ASSERT_EQ(image.pixel(middle) == qRgba(0, 0, 0, 255), dark) << i << "," << j;
            }
        // The finder's dark edge, 7 modules, is 7 cells long to a pixel.
        int run = 0;
        // The finder pattern is followed by a light module, which ends this loop inside the code.
        while (image.pixel(pixels.left() + run, pixels.top()) == qRgba(0, 0, 0, 255))
            ++run;
        EXPECT_NEAR(run, 7 * cell, 1);
        // The margin around the code is white.
        const int middle = int(c.size * 0.58 * c.ratio);
        // 0.04 of the size is the middle of the 0.08 margin. For 240 at ratio 2 this reads pixel
        // 19 across and 278 down, left of the code at half its height.
        EXPECT_EQ(image.pixel(int(c.size * 0.04 * c.ratio), middle), qRgba(255, 255, 255, 255));
    }
}

// The sheet's 240 pt code with its margin is wider than the card's column:
// it stands centred on the card, inside the card's edges.
TEST(QRImage, TheSheetsCodeStandsCentredOnTheCard)
{
    // The window is declared before the sheet that is built on it, so the sheet is destroyed
    // first. The other way round, the window would delete a child that lives on the stack.
    QWidget window;
    window.resize(800, 600);
    QRSheet sheet(
        sampleInvite().link(), [] {}, &window);
    window.show();
    // The card's geometry includes room for its shadow, which has to come off before the visible
    // edges can be compared.
    const QRect surface = sheet.card()->geometry().marginsRemoved(Panels::shadowMargins());
    // The code's geometry is relative to the card, so it is moved by the card's corner to share
    // the surface's coordinates.
    const QRect code = sheet.code()->geometry().translated(sheet.card()->geometry().topLeft());
    EXPECT_EQ(surface.width(), 300);
    // One pixel of difference is allowed because the spare width can be odd: a view 279 wide on a
    // surface of 300 leaves 21, so 10 on one side and 11 on the other.
    EXPECT_LE(std::abs((code.left() - surface.left()) - (surface.right() - code.right())), 1);
    EXPECT_GT(code.left(), surface.left());
    EXPECT_LT(code.right(), surface.right());
}

#ifdef VELTO_ZBARIMG
// Built where the build supplies a zbarimg program. The pixel checks above compare the drawing
// with our own modules, while this one has an independent reader decode the saved picture.
TEST(QRImage, DrawnCodesReadBackAsTheInviteLink)
{
    const QString link = sampleInvite(42).link();
    const struct {
        qreal size, ratio;
    } cases[] = {{240, 2}, {68, 2}, {68, 1}};
    for (const auto& c : cases) {
        QRView view(link, c.size);
        // The extra 40 points leave a dark band of 20 on each side, matched by the offset passed
        // to render below.
        QImage image((view.size() + QSize(40, 40)) * c.ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(c.ratio);
        // On a dark panel: the white margin alone sets the code apart.
        image.fill(QColor(0x22, 0x22, 0x22));
        view.render(&image, QPoint(20, 20));
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString file = dir.filePath(u"code.png"_s);
        ASSERT_TRUE(image.save(file));
        QProcess zbar;
        // The raw option prints the decoded text without the name of the code type in front, so
        // the output can be compared with the link once its line end is trimmed.
        zbar.start(QStringLiteral(VELTO_ZBARIMG), {u"--raw"_s, u"-q"_s, file});
        ASSERT_TRUE(zbar.waitForFinished(test::patienceMs));
        EXPECT_EQ(zbar.exitCode(), 0) << c.size << " at " << c.ratio;
        EXPECT_EQ(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(), link)
            << c.size << " at " << c.ratio;
    }
}
#endif

TEST_F(KitTest, NearbyAvatarFollowsItsState)
{
    EXPECT_EQ(NearbyAvatar::letter(u"émile's laptop"_s), u"É"_s);
    EXPECT_EQ(NearbyAvatar::letter(QString()), u"?"_s);
    int clicks = 0;
    NearbyAvatar tile(NearbyDevice {u"d1"_s, QString(), true, {}}, NearbyState::asking, [&] { ++clicks; });
    // A device that is being asked can't be asked again: the tile is disabled, and click() does
    // nothing on a disabled button. A declined request enables it again.
    EXPECT_FALSE(tile.isEnabled());
    tile.click();
    EXPECT_EQ(clicks, 0);
    tile.setState(NearbyState::declined);
    EXPECT_TRUE(tile.isEnabled());
    tile.click();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(tile.width(), 40);

    // The tile's width follows the name between two limits: an empty name gives 40, and sixty wide
    // letters stop at 78.
    NearbyAvatar longName(NearbyDevice {u"d2"_s, QString(60, u'W'), true, {}}, std::nullopt, {});
    EXPECT_EQ(longName.width(), 78);
}

TEST_F(KitTest, PersonRowManagesOnlyWhenAllowed)
{
    QStringList toggled, removed;
    const PersonRow::Actions actions {[&](const QString& id) { toggled << id; }, [&](const QString& id) { removed << id; }};
    PersonRow own(peer(u"me"_s, u"Me"_s, PeerRole::host), true, false, actions);
    EXPECT_EQ(own.removeButton(), nullptr);
    // With this attribute the mouse passes through the badge to what lies behind it, so it shows
    // the role without acting as a button.
    EXPECT_TRUE(own.badgeButton()->testAttribute(Qt::WA_TransparentForMouseEvents));

    PersonRow guest(peer(u"g"_s, u"Guest"_s, PeerRole::viewer), false, true, actions);
    ASSERT_NE(guest.removeButton(), nullptr);
    guest.badgeButton()->click();
    guest.removeButton()->click();
    EXPECT_EQ(toggled, QStringList {u"g"_s});
    EXPECT_EQ(removed, QStringList {u"g"_s});
}

// The panel over recorded actions.
class SharePopoverTest : public KitTest {
protected:
    // The base class goes first because the motion object used at the end comes from it. Each
    // callback writes a distinct line, including which way a flag went, so that one comparison of
    // the list shows the call, its argument and its order.
    void SetUp() override
    {
        KitTest::SetUp();
        actions.startSharing = [this] { calls << u"start"_s; };
        actions.stopLive = [this](bool announce) { calls << (announce ? u"stop announce"_s : u"stop"_s); };
        actions.makeNewLink = [this] { calls << u"new link"_s; };
        actions.showQR = [this](const QString& link) { calls << u"qr "_s + link; };
        actions.offer = [this](const NearbyDevice& device) { calls << u"offer "_s + device.id; };
        actions.setNewcomerRole = [this](PeerRole role) { calls << u"newcomers "_s + PeerRoles::toString(role); };
        actions.setStayAwake = [this](bool on) { calls << (on ? u"awake on"_s : u"awake off"_s); };
        popover = std::make_unique<SharePopover>(actions);
        motion->attach(popover.get());
    }

    // The number of people includes the host, so hosting(1) is a host alone and hosting(3) adds
    // the guests g1 and g2, both editors.
    static ShareState hosting(int people)
    {
        ShareState state;
        state.session = ShareState::Session {LiveSession::State::live(), u"me"_s};
        state.role = PeerRole::host;
        state.invite = sampleInvite();
        state.peers << peer(u"me"_s, u"Me"_s, PeerRole::host);
        for (int i = 1; i < people; ++i)
            state.peers << peer(u"g%1"_s.arg(i), u"Guest %1"_s.arg(i), PeerRole::editor);
        return state;
    }

    // The label is used without a null check, so this may be called only while the header is
    // shown. has() is the one to use when a piece may be absent.
    QString status() const { return popover->piece<ElidedLabel>(u"status"_s)->text(); }
    bool has(const QString& name) const { return popover->piece(name) != nullptr; }

    ShareActions actions;
    std::unique_ptr<SharePopover> popover;
    QStringList calls;
};

TEST_F(SharePopoverTest, WithoutASessionOnlyTheIntroStartsSharing)
{
    EXPECT_TRUE(has(u"intro"_s));
    EXPECT_FALSE(has(u"header"_s));
    EXPECT_FALSE(has(u"stop"_s));
    popover->piece<QAbstractButton>(u"startSharing"_s)->click();
    EXPECT_EQ(calls, QStringList {u"start"_s});

    // The live status dot belongs to a session's header only.
    const auto showsLiveDot = [this] {
        // The panel takes its full preferred size first, so that the picture covers all of its
        // content. The scan looks for an exact match with the theme's green.
        popover->resize(popover->sizeHint());
        const QImage image = popover->grab().toImage();
        const QRgb green = Theme::textColor(u"green"_s).value_or(Theme::accent()).rgb();
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixel(x, y) == green)
                    return true;
            }
        }
        return false;
    };
    EXPECT_FALSE(showsLiveDot());

    popover->setState(hosting(1));
    EXPECT_FALSE(has(u"intro"_s));
    EXPECT_EQ(status(), u"Sharing live"_s);
    // This positive result also backs the negative one above: it shows that the scan does find the
    // dot when it is there.
    EXPECT_TRUE(showsLiveDot());
}

TEST_F(SharePopoverTest, HostAndGuestSeeTheirOwnControls)
{
    // One list serves both halves of the test, so a control added here must be present for the
    // host and absent for the guest.
    const QStringList hostOnly {u"link"_s, u"copy"_s, u"share"_s, u"qr"_s, u"newLink"_s, u"newcomers"_s, u"stayAwake"_s};
    popover->setState(hosting(1));
    for (const QString& name : hostOnly)
        EXPECT_TRUE(has(name)) << name.toStdString();
    EXPECT_FALSE(has(u"nearby"_s));
    EXPECT_TRUE(has(u"waiting"_s));
    EXPECT_EQ(popover->piece<VeltoButton>(u"stop"_s)->title(), u"Stop Sharing"_s);
    EXPECT_EQ(popover->piece<QWidget>(u"link"_s)->accessibleName(), sampleInvite().link());

    ShareState guest;
    guest.session = ShareState::Session {LiveSession::State::connecting(), u"me"_s};
    guest.role = PeerRole::editor;
    guest.peers = {peer(u"h"_s, u"Host"_s, PeerRole::host), peer(u"me"_s, u"Me"_s, PeerRole::editor)};
    // The guest is given a nearby device on purpose. Its missing section below is then due to the
    // role, whereas the host's was missing because the list was empty.
    guest.nearby = {NearbyDevice {u"d"_s, u"Desk"_s, true, {}}};
    popover->setState(guest);
    EXPECT_EQ(status(), u"Connecting…"_s);
    for (const QString& name : hostOnly + QStringList {u"nearby"_s, u"waiting"_s})
        EXPECT_FALSE(has(name)) << name.toStdString();
    EXPECT_EQ(popover->findChildren<PersonRow*>().size(), 2);
    for (PersonRow* row : popover->findChildren<PersonRow*>())
        EXPECT_EQ(row->removeButton(), nullptr);
    popover->piece<QAbstractButton>(u"stop"_s)->click();
    EXPECT_EQ(calls, QStringList {u"stop announce"_s});

    // An ended session is still a session: the header and the button stay, unlike the state
    // without any session, which shows the intro.
    guest.session->state = LiveSession::State::ended(EndReason::stopped);
    popover->setState(guest);
    EXPECT_EQ(status(), u"Not sharing"_s);
    EXPECT_EQ(popover->piece<VeltoButton>(u"stop"_s)->title(), u"Leave"_s);
}

TEST_F(SharePopoverTest, PeopleRowsManageGuestsAndTheWaitingLineGoesWithASecondPerson)
{
    ShareState state = hosting(3);
    state.peers[2].role = PeerRole::viewer;
    state.nearby = {NearbyDevice {u"d1"_s, u"Desk"_s, false, {}}, NearbyDevice {u"d2"_s, u"Phone"_s, true, {}}};
    // Requests are kept by device id. The first device has no entry, so its tile can be clicked,
    // and it is offered the note even though its flag is false; the join sheet leaves such devices
    // out.
    state.nearbyAsk[u"d2"_s] = NearbyState::asking;
    popover->setState(state);
    EXPECT_FALSE(has(u"waiting"_s));
    const auto rows = popover->findChildren<PersonRow*>();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0]->removeButton(), nullptr);
    EXPECT_NE(rows[1]->removeButton(), nullptr);
    EXPECT_NE(rows[2]->removeButton(), nullptr);

    const auto tiles = popover->findChildren<NearbyAvatar*>();
    ASSERT_EQ(tiles.size(), 2);
    EXPECT_EQ(tiles[1]->state(), NearbyState::asking);
    tiles[0]->click();
    EXPECT_EQ(calls, QStringList {u"offer d1"_s});
}

TEST_F(SharePopoverTest, CopyPutsTheFullLinkOnTheClipboardAndEachCopyEndsItsOwnCopiedState)
{
    popover->setState(hosting(1));
    // The clipboard is emptied first, so the link found there must come from this click.
    QApplication::clipboard()->clear();
    popover->piece<QAbstractButton>(u"copy"_s)->click();
    EXPECT_EQ(QApplication::clipboard()->text(), sampleInvite().link());
    EXPECT_TRUE(popover->copied());
    EXPECT_EQ(popover->piece<QWidget>(u"copy"_s)->accessibleName(), u"Copied"_s);
    clock.advance(1.0);
    // A second copy does not prolong the first one's state. At 1.0 + 0.59 = 1.59 s the button
    // still reads Copied, and at 1.61 s the first copy's end clears it, although the second copy
    // is just 0.61 s old.
    popover->copyLink();
    clock.advance(0.59);
    EXPECT_TRUE(popover->copied());
    clock.advance(0.02); // 1.6 s after the first copy
    EXPECT_FALSE(popover->copied());
    EXPECT_EQ(popover->piece<QWidget>(u"copy"_s)->accessibleName(), u"Copy link"_s);
}

TEST_F(SharePopoverTest, TheCopiedTipStandsAtTheCopyButtonThatWasClicked)
{
    // The services run on the test's clock, so the tip's delay passes when the clock is advanced.
    // They are declared before the host that uses them and so outlive it.
    KitServices kit {clock};
    const auto host = std::make_unique<MenuHost>(popover.get(), kit);
    TipController& tips = kit.tips;
    clock.advance(10); // no tip was hidden a moment ago
    popover->setState(hosting(1));
    popover->resize(popover->sizeHint());
    popover->show();
    // Layout requests are posted, not carried out at once. Delivering them here settles the
    // button's place before it is measured.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    auto* copy = popover->piece<QAbstractButton>(u"copy"_s);
    ASSERT_NE(copy, nullptr);
    const QRectF button(copy->mapTo(popover.get(), QPointF(0, 0)), QSizeF(copy->size()));
    const QPointF inside = QRectF(copy->rect()).center();
    // No real pointer is involved, so the enter event is sent by hand, with the same point given
    // in the button's, the panel's and the screen's coordinates.
    QEnterEvent enter(inside, copy->mapTo(popover.get(), inside), copy->mapToGlobal(inside));
    QCoreApplication::sendEvent(copy, &enter);
    clock.advance(TipController::delay);
    ASSERT_TRUE(tips.current());
    EXPECT_EQ(tips.current()->label, u"Copy link"_s);

    // The buttons argument is the state after the event: the left button is down after a press and
    // none is down after a release.
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, inside, copy->mapToGlobal(inside), Qt::LeftButton,
            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(copy, &event);
    }
    EXPECT_TRUE(popover->copied());
    // The button must be the same object after the click. A replacement would not have received
    // the enter event, and the tip could not change its text in place.
    EXPECT_EQ(popover->piece<QAbstractButton>(u"copy"_s), copy)
        << "the button under the pointer was replaced";
    ASSERT_TRUE(tips.current()) << "no Copied tip";
    const TipController::Tip shown = *tips.current();
    EXPECT_EQ(shown.label, u"Copied"_s);
    EXPECT_DOUBLE_EQ(shown.origin.x() + shown.size.width() / 2, button.center().x());
    EXPECT_DOUBLE_EQ(shown.origin.y(), button.bottom() + TipController::gap);

    // When the copied state runs out the pointer is still over the button, so the tip stays and
    // goes back to its first label. It disappears with the leave event.
    clock.advance(SharePopover::copiedSeconds);
    ASSERT_TRUE(tips.current());
    EXPECT_EQ(tips.current()->label, u"Copy link"_s);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(copy, &leave);
    EXPECT_FALSE(tips.current());
}

TEST_F(SharePopoverTest, TheKeyboardStaysInThePanelWhenItsContentIsBuiltAgain)
{
    popover->resize(popover->sizeHint());
    popover->show();
    // Keyboard focus is reported only for the active window, so the panel has to be made active
    // before the focus checks mean anything.
    QApplication::setActiveWindow(popover.get());
    const auto inPanel = [this] {
        QWidget* focus = QApplication::focusWidget();
        return focus && (focus == popover.get() || popover->isAncestorOf(focus));
    };
    // Start Sharing had the keyboard; the intro it stood in goes.
    popover->piece<QWidget>(u"startSharing"_s)->setFocus();
    ASSERT_TRUE(inPanel());
    popover->setState(hosting(1));
    EXPECT_TRUE(inPanel()) << "the keyboard left the panel";
    // A control that is there again takes it back.
    popover->piece<QWidget>(u"stop"_s)->setFocus();
    popover->setState(hosting(2));
    // The piece is looked up again by name, because the new content may hold a different widget
    // from the one that was given the focus.
    EXPECT_EQ(QApplication::focusWidget(), popover->piece<QWidget>(u"stop"_s));
}

TEST_F(SharePopoverTest, NewLinkTurnsOncePerClickAndTheShareMenuMailsTheLink)
{
    popover->setState(hosting(1));
    popover->piece<QAbstractButton>(u"newLink"_s)->click();
    popover->piece<QAbstractButton>(u"newLink"_s)->click();
    EXPECT_EQ(popover->flips(), 2);
    EXPECT_EQ(calls, QStringList({u"new link"_s, u"new link"_s}));

    popover->piece<QAbstractButton>(u"qr"_s)->click();
    EXPECT_EQ(calls.last(), u"qr "_s + sampleInvite().link());

    const auto entries = popover->shareEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].row.title, u"Copy Link"_s);
    EXPECT_EQ(entries[1].row.title, u"Email Link"_s);
    const QUrl mail = SharePopover::mailLink(sampleInvite());
    EXPECT_EQ(mail.scheme(), u"mailto"_s);
    // The link is escaped inside the mail address's query, so it is fully decoded before the
    // comparison with the plain link.
    EXPECT_EQ(QUrlQuery(mail).queryItemValue(u"body"_s, QUrl::FullyDecoded), sampleInvite().link());
}

TEST_F(SharePopoverTest, NewcomerChoiceAndStayAwakeReachTheirSettings)
{
    ShareState state = hosting(1);
    // Staying awake starts switched on, so the single click below must report that it is off. The
    // newcomers' role is left at its default, which the control shows as editor.
    state.stayAwake = true;
    popover->setState(state);
    auto* segmented = popover->piece<VeltoSegmented>(u"newcomers"_s);
    EXPECT_EQ(segmented->selection().toString(), u"editor"_s);
    segmented->onSelect(u"viewer"_s);
    popover->piece<QAbstractButton>(u"stayAwake"_s)->click();
    EXPECT_EQ(calls, QStringList({u"newcomers viewer"_s, u"awake off"_s}));
}

// The join sheet over recorded actions and a scripted join answer.
class JoinSheetTest : public KitTest {
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        window.resize(600, 500);
        // The answer is read when join is called, so a test can script a different outcome before
        // each attempt.
        actions.join = [this](const QString& link) {
            calls << u"join "_s + link;
            return answer;
        };
        // A cleared code is recorded as a dash, which keeps forgetting a code apart from not
        // calling at all.
        actions.setPendingCode = [this](const std::optional<QString>& code) {
            calls << u"pending "_s + code.value_or(u"-"_s);
        };
        actions.openGuestNote = [this](const QString& key) { calls << u"open "_s + key; };
        actions.close = [this] { calls << u"close"_s; };
        actions.leaveNote = [this](const QString& key) { calls << u"leave "_s + key; };
        actions.knock = [this](const NearbyDevice& device) { calls << u"knock "_s + device.id; };
        // The sheet is created on the window and left for it to delete, so no test frees it.
        sheet = new JoinSheet(actions, &window);
    }

    // Replaces the whole text of the inner editor instead of adding to it, without sending key
    // events.
    void type(const QString& text)
    {
        sheet->field()->editor()->setText(text);
    }

    QWidget window;
    JoinSheet::Actions actions;
    JoinSheet* sheet = nullptr;
    JoinSheet::Outcome answer;
    QStringList calls;
};

TEST_F(JoinSheetTest, AFailedJoinShowsItsMessageUntilTheNextJoinAndEmptiesTheField)
{
    answer.error = u"This isn’t a Velto link."_s;
    type(u"  nonsense "_s);
    sheet->joinButton()->click();
    // The text is handed on with its spaces; trimming or judging it is left to the join callback.
    EXPECT_EQ(calls, QStringList {u"join   nonsense "_s});
    EXPECT_EQ(sheet->field()->text(), QString());
    ASSERT_NE(sheet->piece<QLabel>(u"error"_s), nullptr);
    EXPECT_EQ(sheet->piece<QLabel>(u"error"_s)->text(), answer.error);
    type(u"more"_s);
    // Typing doesn't clear the message. It goes when the next join succeeds.
    EXPECT_EQ(sheet->error(), answer.error);

    answer = {u"CODE"_s, std::nullopt, {}};
    sheet->join();
    EXPECT_FALSE(sheet->error());
    EXPECT_EQ(calls.mid(1), QStringList({u"join more"_s, u"pending CODE"_s}));
}

TEST_F(JoinSheetTest, JoinThatCanOpenNowOpensTheGuestNote)
{
    answer = {u"CODE"_s, u"live:CODE"_s, {}};
    type(u"velto://join/CODE"_s);
    sheet->join();
    // The order matters here: the code is stored as pending before the note is opened. In the
    // previous test the outcome had no key, so nothing was opened.
    EXPECT_EQ(calls, QStringList({u"join velto://join/CODE"_s, u"pending CODE"_s, u"open live:CODE"_s}));
}

TEST_F(JoinSheetTest, BlankFieldDisablesJoinButReturnStillJoins)
{
    type(u" \t "_s);
    EXPECT_FALSE(sheet->joinButton()->isEnabled());
    answer.error = u"No link"_s;
    // The key goes to the inner editor and so bypasses the disabled button. Return therefore
    // submits even blank text, and the person gets the error message instead of silence.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(sheet->field()->editor(), &press);
    EXPECT_EQ(calls, QStringList {u"join  \t "_s});
    type(u"x"_s);
    EXPECT_TRUE(sheet->joinButton()->isEnabled());
}

TEST_F(JoinSheetTest, PendingLineFollowsTheNetworkAndTheOwner)
{
    EXPECT_EQ(JoinSheet::statusLine({u"C"_s, u"Ada"_s}), u"Couldn’t reach Ada. Velto will keep trying."_s);
    EXPECT_EQ(JoinSheet::statusLine({u"C"_s, std::nullopt}), u"Looking for the owner…"_s);
    EXPECT_EQ(JoinSheet::waitingText({u"C"_s, u"Ada"_s}), u"Waiting for Ada…"_s);
    EXPECT_EQ(JoinSheet::waitingText({u"C"_s, std::nullopt}), u"Waiting for the owner…"_s);

    JoinSheet::State state;
    // The pending entry is placed second, behind one without a name, so the line can name Ada only
    // if the entry is found by its code and not by its position.
    state.waiting = {{u"OTHER"_s, std::nullopt}, {u"C"_s, u"Ada"_s}};
    state.pendingCode = u"C"_s;
    // Being offline takes precedence over the owner's line, which comes back once the network
    // does.
    state.networkReachable = false;
    sheet->setState(state);
    EXPECT_EQ(sheet->piece<ElidedLabel>(u"pendingText"_s)->text(), u"You’re offline"_s);
    state.networkReachable = true;
    sheet->setState(state);
    EXPECT_EQ(sheet->piece<ElidedLabel>(u"pendingText"_s)->text(), u"Couldn’t reach Ada. Velto will keep trying."_s);

    state.pendingCode.reset();
    sheet->setState(state);
    EXPECT_EQ(sheet->piece(u"pendingText"_s), nullptr);
    ASSERT_NE(sheet->piece(u"waiting"_s), nullptr);
    // The piece is named after the bare code, while the callback receives the note's key, which is
    // the code with "live:" in front.
    sheet->piece<QAbstractButton>(u"leave:C"_s)->click();
    EXPECT_EQ(calls, QStringList {u"leave live:C"_s});
}

TEST_F(JoinSheetTest, CancelForgetsThePendingCodeWhileTheBackdropOnlyCloses)
{
    sheet->piece<QAbstractButton>(u"cancel"_s)->click();
    EXPECT_EQ(calls, QStringList({u"pending -"_s, u"close"_s}));
    calls.clear();
    // The point lies close to the sheet's corner, away from the card. Closing this way leaves the
    // pending code alone, so no "pending" line may appear.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton, Qt::NoButton,
        Qt::NoModifier);
    QApplication::sendEvent(sheet, &release);
    EXPECT_EQ(calls, QStringList {u"close"_s});
}

TEST_F(JoinSheetTest, NearbyListsOnlyDevicesThatShareAndKnocksOnThem)
{
    JoinSheet::State state;
    sheet->setState(state);
    EXPECT_EQ(sheet->piece(u"nearby"_s), nullptr);
    // The third field decides here: the device with false is dropped, and a single tile is left
    // for the one with true.
    state.nearby = {NearbyDevice {u"a"_s, u"Desk"_s, false, {}}, NearbyDevice {u"b"_s, u"Phone"_s, true, {}}};
    sheet->setState(state);
    const auto tiles = sheet->findChildren<NearbyAvatar*>();
    ASSERT_EQ(tiles.size(), 1);
    EXPECT_EQ(tiles[0]->device().id, u"b"_s);
    tiles[0]->click();
    EXPECT_EQ(calls, QStringList {u"knock b"_s});
}

} // namespace
} // namespace velto
