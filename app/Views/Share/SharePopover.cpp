/*
 * Builds the panel for sharing a note: an invitation to start while there is no session, and
 * otherwise the status, the people and, for a host, the link, QR code and settings. Each
 * setState() throws the body away and builds a new one from the stored state, so what must outlast
 * that, such as the turn of the link and the "Copied" mark, is kept in SharePopover and read by
 * the new controls. Clicks leave through the callbacks in m_actions, and what they change in the
 * session shows with the next setState(). Some widgets are looked up by object name, so those
 * names are part of the logic.
 */
#include "app/Views/Share/ShareViews.h"

#include "app/Kit/Accessible.h"
#include "app/Kit/DuoIcon.h"
#include "app/Kit/EdgeFades.h"
#include "app/Kit/ElidedLabel.h"
#include "app/Kit/IconButton.h"
#include "app/Kit/MenuHost.h"
#include "app/Kit/Paint.h"
#include "app/Kit/Pressable.h"
#include "app/Kit/SegmentedControl.h"
#include "app/Kit/TipController.h"
#include "app/Kit/Toggle.h"
#include "app/Kit/VeltoButtonStyle.h"
#include "app/Kit/VeltoScroller.h"
#include "core/Theme.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace velto {


namespace {

// Falls back to the accent colour when the theme has no text colour under this name.
QColor green()
{
    return Theme::textColor(u"green").value_or(Theme::accent());
}

ElidedLabel* text(const QString& value, const QFont& font, Tint color)
{
    return new ElidedLabel(value, font, std::move(color));
}

// The header: room for the status dot, and the status text. The dot and its
// halo are painted by the panel, since the halo reaches past the header.
class StatusHeader final : public QWidget {
public:
    // The row starts with a spacer of ceil(2 * 9.6) + 8 = 28, which keeps the label clear of a dot
    // and halo that this widget does not draw itself.
    StatusHeader(const QString& status, bool live, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_live(live)
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        // The room of the dot with its halo, and the gap after it: a box layout
        // puts no spacing next to a spacer.
        row->addSpacing(int(std::ceil(2 * haloReach)) + 8);
        auto* label = text(status, Paint::systemFont(13, QFont::DemiBold), Tint(&Theme::ink));
        label->setObjectName(u"status"_s);
        row->addWidget(label);
        row->addStretch(1);
    }
    bool isLive() const { return m_live; }

    // Draws in the parent's coordinates, since geometry() is relative to the parent: the painter
    // has to be one opened on the widget that directly holds the header.
    void paintDot(QPainter& painter) const
    {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QRectF box = geometry();
        // The halo stays inside the panel's margin, clear of the text.
        const QPointF centre(rtl ? box.right() + 1 - haloReach : box.left() + haloReach, box.center().y());
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_live ? green() : Theme::inkTertiary());
        painter.drawEllipse(centre, 4, 4);
        // Only a live session gets the ring. Its middle line lies 6.4 from the centre and its
        // stroke is 6.4 wide, so it covers 3.2 to 9.6 and overlaps the outer edge of the dot,
        // whose radius is 4.
        if (m_live) {
            // An 8-point ring stroked 4 wide, at 1.6 times its size.
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(Paint::faded(green(), 0.3), 4 * 1.6));
            painter.drawEllipse(centre, 4 * 1.6, 4 * 1.6);
        }
        painter.restore();
    }

private:
    // How far the live halo reaches from the dot's centre: its ring and half its stroke.
    static constexpr qreal haloReach = 4 * 1.6 + 4 * 1.6 / 2;
    bool m_live;
};

// The panel's column; it paints the header's status dot.
class PanelBody final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // A parent paints before its children, so the dot lies under the header, which paints no
    // background and lets it show. The intro has no header, and then nothing is drawn.
    void paintEvent(QPaintEvent*) override
    {
        // The header has no meta-object of its own: found by name, checked by type.
        auto* header = dynamic_cast<StatusHeader*>(findChild<QWidget*>(u"header"_s, Qt::FindDirectChildrenOnly));
        if (header) {
            QPainter painter(this);
            header->paintDot(painter);
        }
    }
};

// The short link on its pill; a new link turns it over about the horizontal axis.
class LinkText final : public QWidget {
public:
    // The tween is kept by reference: it belongs to the panel, so a LinkText built in the middle
    // of a turn carries on from the same angle. It has to stay alive for as long as this widget
    // paints.
    LinkText(const Invite& invite, const Tween& turn, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_invite(invite)
        , m_turn(turn)
    {
        // Names the whole link, since the text on the pill is fitted to the width.
        setAccessibleName(invite.link());
        setMinimumHeight(38);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFont(Paint::systemFont(12.5, QFont::Medium));
        connect(&Theme::notifier(), &ThemeNotifier::themeDidChange, this, qOverload<>(&QWidget::update));
    }
    QSize sizeHint() const override { return {120, 38}; }
    QSize minimumSizeHint() const override { return {60, 38}; }
    // What shows at the current width.
    QString text() const { return shownLink(m_invite, QFontMetricsF(font()), textBox().width()); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = rect();
        // The pill is filled before the transform, so it stays still while the text turns.
        painter.fillPath(Paint::continuousRect(box, 9), Theme::fill());
        // One unit of the tween is a full turn. At 0.25 the cosine is 0 and the text is flat, at
        // 0.5 it is -1 and the text stands upside down, and at a whole number it is 1 again, so
        // the text comes to rest upright.
        const qreal angle = m_turn.value() * 2 * M_PI;
        // Scaling works from the origin, so the centre of the box is moved there first and back
        // afterwards. Without this the text would fold towards the top edge instead of its own
        // middle.
        painter.translate(box.center());
        painter.scale(1, std::cos(angle));
        painter.translate(-box.center());
        painter.setFont(font());
        painter.setPen(Theme::ink());
        painter.drawText(textBox(),
            int(QStyle::visualAlignment(layoutDirection(), Qt::AlignLeading | Qt::AlignVCenter)), text());
    }

private:
    // Both the fitting in text() and the drawing use this box: a pill 200 wide leaves 176 for the
    // link.
    QRectF textBox() const { return QRectF(rect()).adjusted(12, 0, -12, 0); }

    Invite m_invite;
    const Tween& m_turn;
};

// A code button: the small QR image that opens the large one.
class CodeButton final : public QAbstractButton {
public:
    CodeButton(const QString& link, QWidget* parent = nullptr)
        : QAbstractButton(parent)
    {
        // QRView gives itself a fixed size in its constructor, so code->size() is already right
        // below. The mouse passes through it, so that clicks land on the button.
        auto* code = new QRView(link, 68, this);
        code->setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(code->size());
        new PressableStyle(this, 0.96, 10);
        tip(this, QT_TRANSLATE_NOOP("Tip", "Show QR code"));
        setAccessibleName(ShareText::tr("Show QR code"));
    }

protected:
    // Needed because paintEvent() is pure virtual in QAbstractButton, and empty because the QRView
    // child draws the code.
    void paintEvent(QPaintEvent*) override { }
};

// "New Link": a small icon and label on a pill.
class NewLinkButton final : public QAbstractButton {
public:
    explicit NewLinkButton(QWidget* parent = nullptr)
        : QAbstractButton(parent)
    {
        setText(ShareText::tr("New Link"));
        setAccessibleName(text());
        new PressableStyle(this, 0.95, 8);
        // Measured once, so the text has to be set before this.
        setFixedSize(sizeHint());
        connect(&Theme::notifier(), &ThemeNotifier::themeDidChange, this, qOverload<>(&QWidget::update));
    }
    QSize sizeHint() const override
    {
        const qreal label = QFontMetricsF(Paint::systemFont(12, QFont::Medium)).horizontalAdvance(text());
        // Edge 10, icon 12, gap 5, the label, edge 10. paintEvent() uses the same numbers, so a
        // change here has to be made there too. A label 50.3 wide gives 87.3, rounded up to 88 so
        // that the text keeps its full room.
        return {int(std::ceil(10 + 12 + 5 + label + 10)), 28};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = rect();
        painter.fillPath(Paint::continuousRect(box, 8), Theme::fill());
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // The icon stays 10 from the leading edge: it spans 10 to 22 from left to right, and width
        // - 22 to width - 10 from right to left.
        const QRectF icon(rtl ? box.right() - 22 : 10, 0, 12, box.height());
        DuoIcon::paint(painter, icon.center(), 11, u"arrow.triangle.2.circlepath", Theme::inkSecondary(),
            Theme::isDark(), QFont::DemiBold);
        painter.setFont(Paint::systemFont(12, QFont::Medium));
        painter.setPen(Theme::inkSecondary());
        // The 37 is what the label has to leave: 10 + 12 + 5 on the icon's side and 10 on the
        // other. The width is the same in both directions and just the start moves.
        const QRectF label = rtl ? QRectF(10, 0, box.width() - 37, box.height())
                                 : QRectF(27, 0, box.width() - 37, box.height());
        painter.drawText(label, Qt::AlignVCenter | Paint::leadingEdge(rtl), text());
    }
};

IconChip circleChip()
{
    return {38, IconShape::standard(), Tint(&Theme::fill), Tint(&Theme::fill, 1.8)};
}

IconGlyph inkGlyph(const QString& symbol)
{
    return duoGlyph(symbol, 14, Tint(&Theme::ink), Tint(&Theme::ink));
}

// Gives the ids that newcomers() uses for its two segments. A role other than viewer reads as
// "editor".
QString roleName(PeerRole role)
{
    return role == PeerRole::viewer ? u"viewer"_s : u"editor"_s;
}

} // namespace

// Ends by building a body from the initial m_state, so the panel has content before the first
// setState().
SharePopover::SharePopover(ShareActions actions, QWidget* parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
{
    setFixedWidth(panelWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The link is looked up at each change rather than kept, since a rebuild replaces it, and the
    // intro and a guest's view have none.
    m_turn.onChange = [this] {
        if (auto* link = findChild<QWidget*>(u"link"_s))
            link->update();
    };
    rebuild();
}

// Rebuilds even when the new state equals the old one, so pointers to controls in the body must
// not be kept across this call.
void SharePopover::setState(const ShareState& state)
{
    m_state = state;
    rebuild();
}

// The order matters: the focus moves to the panel, the old body is detached, the new one is
// filled, and then the control of the same object name gets the focus. If "stop" had it, the new
// "stop" button has it afterwards; "startSharing" finds no match once a session runs, and the
// focus stays on the panel.
void SharePopover::rebuild()
{
    // A control of the old body may have the keyboard (the button just
    // clicked): it stays in the panel rather than moving on to the note.
    QWidget* focus = QApplication::focusWidget();
    const bool hadFocus = m_body && focus && m_body->isAncestorOf(focus);
    // Read now, because the widget goes away with the old body. A control without a name leaves
    // the focus on the panel.
    const QString focused = hadFocus ? focus->objectName() : QString();
    if (hadFocus)
        setFocus(Qt::OtherFocusReason);
    if (m_body) {
        // A control of the old body may be the one calling in.
        m_body->hide();
        // Detached before the new body is filled, so that a search for "link" cannot find the old
        // one. The deletion waits for the event loop, when a control that called in has finished
        // its signal.
        m_body->setParent(nullptr);
        m_body->deleteLater();
    }
    m_body = new PanelBody(this);
    // Only lays out: its controls stand in the panel itself.
    Accessible::setSeeThrough(m_body);
    // The status dot is painted by the body, so the body itself has to repaint when the theme's
    // colours change.
    connect(&Theme::notifier(), &ThemeNotifier::themeDidChange, m_body, qOverload<>(&QWidget::update));
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    // Read before the build, since buildLive() and buildIntro() both set a new name. The parent's
    // name is replaced if it matched the old one, and a different name given to it is kept.
    const QString was = accessibleName();
    if (m_state.session)
        buildLive(column);
    else
        buildIntro(column);
    // The panel around it speaks for it, by the same name.
    if (parentWidget() && parentWidget()->accessibleName() == was)
        parentWidget()->setAccessibleName(accessibleName());
    layout()->addWidget(m_body);
    m_body->show();
    if (QWidget* same = focused.isEmpty() ? nullptr : m_body->findChild<QWidget*>(focused);
        same && same->focusPolicy() != Qt::NoFocus)
        same->setFocus(Qt::OtherFocusReason);
}

void SharePopover::buildIntro(QVBoxLayout* column)
{
    auto* intro = new QWidget;
    intro->setObjectName(u"intro"_s);
    Accessible::setSeeThrough(intro);
    auto* stack = new QVBoxLayout(intro);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(14);
    auto* line = new QHBoxLayout;
    line->setSpacing(10);
    IconChip tile {34, IconShape::roundedSquare(9), Tint(&Theme::fill), Tint(&Theme::fill)};
    auto* icon = new IconCircle(tile, inkGlyph(u"person.2"_s));
    icon->setFixedSize(34, 34);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(icon);
    auto* heading = text(ShareText::tr("Write this note together"), Paint::systemFont(14, QFont::DemiBold), Tint(&Theme::ink));
    // The dialog is named as its heading reads.
    Accessible::setRole(heading, QAccessible::Heading);
    setAccessibleName(heading->text());
    line->addWidget(heading, 1);
    stack->addLayout(line);
    auto* start = new VeltoButton(ShareText::tr("Start Sharing"), {VeltoButtonStyle::Kind::primary, 34, true});
    start->setObjectName(u"startSharing"_s);
    connect(start, &QAbstractButton::clicked, this, [this] {
        // Callbacks are tested at the click, so an owner may leave out those it does not need.
        if (m_actions.startSharing)
            m_actions.startSharing();
    });
    stack->addWidget(start);
    column->addWidget(intro);
}

// The link, code, nearby devices, newcomers' role and awake toggle are for the host; a guest gets
// just the header, the people and the button to leave.
void SharePopover::buildLive(QVBoxLayout* column)
{
    column->addWidget(header());
    // isHost() has to imply that the invite is set, since both rows below dereference it without a
    // test of their own.
    if (m_state.isHost()) {
        column->addWidget(linkRow(*m_state.invite));
        column->addWidget(qrRow(*m_state.invite));
        // An empty list adds no widget at all, and so no extra 16 of column spacing.
        if (!m_state.nearby.isEmpty())
            column->addWidget(nearbyStrip(m_state.nearby, m_state.nearbyAsk, [this](const NearbyDevice& device) {
                if (m_actions.offer)
                    m_actions.offer(device);
            }));
        column->addWidget(newcomers());
        auto* awake = new VeltoToggle(ShareText::tr("Stay awake while sharing"), std::nullopt, m_state.stayAwake);
        awake->setObjectName(u"stayAwake"_s);
        awake->onToggle = [this](bool on) {
            if (m_actions.setStayAwake)
                m_actions.setStayAwake(on);
        };
        column->addWidget(awake);
    }
    column->addWidget(people());
    // The wording goes by the role alone, as the status in header() does, not by isHost().
    const bool host = m_state.role == PeerRole::host;
    auto* stop = new VeltoButton(host ? ShareText::tr("Stop Sharing") : ShareText::tr("Leave"), {VeltoButtonStyle::Kind::quiet, 34, true});
    stop->setObjectName(u"stop"_s);
    connect(stop, &QAbstractButton::clicked, this, [this] {
        if (m_actions.stopLive)
            m_actions.stopLive(true);
    });
    column->addWidget(stop);
}

QWidget* SharePopover::header()
{
    const std::optional<LiveSession::State> state = m_state.session ? std::optional(m_state.session->state)
                                                                     : std::nullopt;
    // A session of another kind than live gets the plain dot without the halo.
    const bool live = state && state->kind() == LiveSession::State::Kind::live;
    const QString status = ShareTexts::status(state, m_state.role == PeerRole::host);
    auto* widget = new StatusHeader(status, live);
    // PanelBody looks for exactly this name among its direct children, so the header has to be
    // added straight to the body's column.
    widget->setObjectName(u"header"_s);
    // The dialog is named as its heading, the status, reads.
    setAccessibleName(status);
    return widget;
}

QWidget* SharePopover::linkRow(const Invite& invite)
{
    auto* widget = new QWidget;
    auto* row = new QHBoxLayout(widget);
    row->setContentsMargins(0, 0, 0, 2);
    row->setSpacing(8);
    auto* link = new LinkText(invite, m_turn);
    link->setObjectName(u"link"_s);
    row->addWidget(link, 1);

    // The button stays while it shows "Copied": the pointer is still on it, and so is its tip.
    auto* copy = new IconButton(
        circleChip(), [this] { copyLink(); },
        [this](QPainter& painter, const QRectF& box, bool active) {
            // m_copied is read at each paint, so showCopied() needs just an update() to change the
            // glyph.
            inkGlyph(m_copied ? u"checkmark"_s : u"doc.on.doc"_s)(painter, box, active);
        });
    copy->setObjectName(u"copy"_s);
    // Set before showCopied(), which does nothing without it. That call gives the new button its
    // name and tip, and keeps "Copied" if a rebuild comes while it is showing.
    m_copy = copy;
    showCopied();
    row->addWidget(copy);

    auto* share = new MenuButton([this] { return shareEntries(); }, 38, IconShape::standard(), Tint(&Theme::fill),
        inkGlyph(u"square.and.arrow.up"_s));
    share->setObjectName(u"share"_s);
    share->setAccessibleName(ShareText::tr("Share"));
    tip(share, QT_TRANSLATE_NOOP("Tip", "Share"));
    row->addWidget(share);
    return widget;
}

// Reads the state at the time of the call, and gives no entries when there is no invite.
std::vector<MenuEntry> SharePopover::shareEntries()
{
    if (!m_state.invite)
        return {};
    // A copy, so that the mail action depends neither on the panel nor on later changes of its
    // state.
    const Invite invite = *m_state.invite;
    MenuRow copy;
    copy.title = ShareText::tr("Copy Link");
    copy.icon = u"doc.on.doc"_s;
    // The action may be run after the panel is gone, so it holds a guarded pointer, which is null
    // by then.
    copy.action = [self = QPointer(this)] {
        if (self)
            self->copyLink();
    };
    MenuRow mail;
    mail.title = ShareText::tr("Email Link");
    mail.icon = u"link"_s;
    mail.action = [invite] { QDesktopServices::openUrl(mailLink(invite)); };
    return {MenuEntry::makeRow(std::move(copy)), MenuEntry::makeRow(std::move(mail))};
}

// The address part of the URL stays empty, so the draft has the subject and the link but no
// recipient.
QUrl SharePopover::mailLink(const Invite& invite)
{
    QUrlQuery query;
    query.addQueryItem(u"subject"_s, ShareText::tr("Write this note together"));
    query.addQueryItem(u"body"_s, invite.link());
    QUrl url(u"mailto:"_s);
    url.setQuery(query);
    return url;
}

QWidget* SharePopover::qrRow(const Invite& invite)
{
    auto* widget = new QWidget;
    auto* row = new QHBoxLayout(widget);
    row->setContentsMargins(0, 0, 0, 0);
    auto* code = new CodeButton(invite.link());
    code->setObjectName(u"qr"_s);
    // The link is captured by value, so the large code matches the small one in this row: both
    // come from the invite the row was built with.
    connect(code, &QAbstractButton::clicked, this, [this, link = invite.link()] {
        if (m_actions.showQR)
            m_actions.showQR(link);
    });
    row->addWidget(code, 0, Qt::AlignVCenter);
    row->addStretch(1);
    auto* renew = new NewLinkButton;
    renew->setObjectName(u"newLink"_s);
    connect(renew, &QAbstractButton::clicked, this, [this] { newLink(); });
    row->addWidget(renew, 0, Qt::AlignVCenter);
    return widget;
}

QWidget* SharePopover::newcomers()
{
    auto* widget = new QWidget;
    auto* row = new QHBoxLayout(widget);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(text(ShareText::tr("New people can"), Paint::systemFont(12.5, QFont::Medium), Tint(&Theme::ink)), 1);
    auto* choice = new VeltoSegmented(
        {{u"editor"_s, ShareText::tr("Edit")}, {u"viewer"_s, ShareText::tr("View")}}, roleName(m_state.newcomerRole));
    choice->setObjectName(u"newcomers"_s);
    choice->setFixedWidth(140);
    // The inverse of roleName(): "viewer" becomes the viewer role, and another value becomes
    // editor.
    choice->onSelect = [this](const QVariant& value) {
        const PeerRole role = value.toString() == "viewer"_L1 ? PeerRole::viewer : PeerRole::editor;
        if (m_actions.setNewcomerRole)
            m_actions.setNewcomerRole(role);
    };
    row->addWidget(choice);
    return widget;
}

QWidget* SharePopover::people()
{
    auto* widget = new QWidget;
    widget->setObjectName(u"people"_s);
    auto* stack = new QVBoxLayout(widget);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    stack->addWidget(text(ShareText::tr("People"), Paint::systemFont(11.5, QFont::DemiBold), Tint(&Theme::inkSecondary)));
    // Without a session this is empty, so the loop tests the session again; a peer with an empty
    // id would otherwise be taken for the user.
    const QString me = m_state.session ? m_state.session->me : QString();
    for (const Peer& peer : m_state.peers) {
        auto* row = new PersonRow(peer, m_state.session && peer.id == me, m_state.canManage(peer), m_actions.people);
        stack->addWidget(row);
    }
    // A list of one still gets the waiting line under its row; it goes away with the second
    // person.
    if (m_state.peers.size() <= 1) {
        auto* waiting = text(ShareText::tr("Waiting for people to join…"), Paint::systemFont(12), Tint(&Theme::inkTertiary));
        waiting->setObjectName(u"waiting"_s);
        stack->addWidget(waiting);
    }
    return widget;
}

// Serves both the button and the menu's "Copy Link" row, so the button shows "Copied" after
// either.
void SharePopover::copyLink()
{
    if (!m_state.invite)
        return;
    QGuiApplication::clipboard()->setText(m_state.invite->link());
    setCopied(true);
    // Each copy ends its own "Copied"; a later copy does not extend an earlier one.
    if (const MotionContext* motion = MotionContext::of(this))
        motion->scheduler().after(copiedSeconds, this, [this] { setCopied(false); });
}

// Does nothing when the value stays the same. Two copies in quick succession thus show one
// "Copied": the first timer ends it, and the second finds it already off.
void SharePopover::setCopied(bool copied)
{
    if (copied == m_copied)
        return;
    m_copied = copied;
    showCopied();
}

// Called for a change of m_copied and for a new button, so that name, tip and glyph agree in both
// cases.
void SharePopover::showCopied()
{
    if (!m_copy)
        return;
    m_copy->setAccessibleName(m_copied ? ShareText::tr("Copied") : ShareText::tr("Copy link"));
    tip(m_copy, m_copied ? QT_TRANSLATE_NOOP("Tip", "Copied") : QT_TRANSLATE_NOOP("Tip", "Copy link"));
    m_copy->update();
}

// Each click asks for one more full turn: from 2 to 3 the angle goes from 4π to 6π. A second click
// during a turn moves the target on to the next whole number. The tween belongs to the panel, so
// the turn goes on in the new body if makeNewLink() leads to a rebuild.
void SharePopover::newLink()
{
    ++m_flips;
    m_turn.animateTo(m_flips, Motion::unlessReduced(this, flip));
    if (m_actions.makeNewLink)
        m_actions.makeNewLink();
}

} // namespace velto
