/*
 * Draws and lays out the small pieces of the share views: link and status texts, tiles for nearby
 * devices, and rows for participants. A caller hands in plain values and callbacks; the widgets
 * keep copies and report clicks through those callbacks, so nothing here changes a session itself.
 * The strip makes one tile per device and starts it in the state found for that device's id. In a
 * tile, the ask state decides whether it is enabled, spins or is dimmed, and these have to change
 * together. In a person row the badge, the removal button and the context menu lead to the same
 * two callbacks, called with the peer's id.
 */
#include "app/Views/Share/ShareViews.h"

#include "app/Kit/ContextMenu.h"
#include "app/Kit/DuoIcon.h"
#include "app/Kit/EdgeFades.h"
#include "app/Kit/ElidedLabel.h"
#include "app/Kit/IconButton.h"
#include "app/Kit/Paint.h"
#include "app/Kit/Pressable.h"
#include "app/Kit/Spinner.h"
#include "app/Kit/TipController.h"
#include "app/Kit/VeltoButtonStyle.h"
#include "app/Kit/VeltoScroller.h"
#include "core/Theme.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace velto {


namespace {

// The theme may have no text colour of this name; the button style's red then stands in.
QColor red()
{
    return Theme::textColor(u"red").value_or(VeltoButtonStyle::red());
}

} // namespace

// For the code "ABCDEFGHIJKLMNOP" the part after the slash is "ABCDEFGH…MNOP", 13 characters, and
// it stays that long for longer codes.
QString shortLink(const Invite& invite)
{
    const QString code = invite.code();
    return Invite::linkHost + u'/' + code.left(8) + QChar(0x2026) + code.right(4);
}

// The metrics must be those of the font the link is drawn in, or the fit is judged wrongly. A
// short link exactly as wide as the room still counts as fitting.
QString shownLink(const Invite& invite, const QFontMetricsF& metrics, qreal width)
{
    const QString shortened = shortLink(invite);
    if (metrics.horizontalAdvance(shortened) <= width)
        return shortened;
    // Eliding the short link would cut it a second time.
    return metrics.elidedText(Invite::linkHost + u'/' + invite.code(), Qt::ElideMiddle, width);
}

// The host flag matters only while the session is live. No session and an ended one give the same
// text, the latter by leaving the switch for the last return.
QString ShareTexts::status(const std::optional<LiveSession::State>& state, bool host)
{
    if (!state)
        return ShareText::tr("Not sharing");
    switch (state->kind()) {
    case LiveSession::State::Kind::connecting:
        return ShareText::tr("Connecting…");
    case LiveSession::State::Kind::live:
        return host ? ShareText::tr("Sharing live") : ShareText::tr("Connected");
    case LiveSession::State::Kind::ended:
        break;
    }
    return ShareText::tr("Not sharing");
}

// An empty optional equals neither role compared here, so a peer without a role gets "Editor",
// just as an editor does.
QString ShareTexts::badge(std::optional<PeerRole> role)
{
    if (role == PeerRole::host)
        return ShareText::tr("Host");
    if (role == PeerRole::viewer)
        return ShareText::tr("Viewer");
    return ShareText::tr("Editor");
}

// MARK: NearbyAvatar

namespace {

QFont captionFont()
{
    return Paint::systemFont(11.5);
}

// Shared by the size hint and the painting; if the two used different gaps, the caption would be
// cut or float.
constexpr qreal captionGap = 5;

} // namespace

NearbyAvatar::NearbyAvatar(NearbyDevice device, std::optional<NearbyState> state, std::function<void()> action,
    QWidget* parent)
    : QAbstractButton(parent)
    , m_device(std::move(device))
{
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(m_device.name);
    new PressableStyle(this, 0.94, 9);
    auto* spinner = new VeltoSpinner(14, this);
    // Centred on the 40 point tile, not on the whole widget: 13 + 14 / 2 = 20 is the tile's
    // middle. With a caption 78 wide the left edge is (78 - 14) / 2 = 32. The size hint already
    // needs the device name, which the initialiser list has set.
    spinner->setGeometry(QRect(QPoint(int((sizeHint().width() - 14) / 2), 13), QSize(14, 14)));
    m_spinner = spinner;
    m_dim.onChange = [this] { update(); };
    setFixedSize(sizeHint());
    // Calling an empty std::function throws, so a tile without an action is left unconnected.
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    connect(&Theme::notifier(), &ThemeNotifier::themeDidChange, this, qOverload<>(&QWidget::update));
    // Set directly and not through setState(), which would return early for an unchanged state and
    // would animate the dimming. A tile made for a declined device is dim from its first frame.
    m_state = state;
    // A disabled button sends no clicks, so a device cannot be asked again while an ask is
    // pending.
    setEnabled(state != NearbyState::asking);
    m_spinner->setVisible(state == NearbyState::asking);
    m_dim.jumpTo(state == NearbyState::declined ? 0.4 : 1);
}

// The size test keeps a name that is just one lone surrogate at length 1. Upper-casing can
// lengthen the result: "ß" becomes "SS".
QString NearbyAvatar::letter(const QString& name)
{
    if (name.isEmpty())
        return u"?"_s;
    // A letter outside the basic plane is two UTF-16 units.
    const qsizetype length = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
    return name.left(length).toUpper();
}

// Returning early for an equal state keeps a repeated call from restarting a running fade.
void NearbyAvatar::setState(std::optional<NearbyState> state)
{
    if (state == m_state)
        return;
    m_state = state;
    setEnabled(state != NearbyState::asking);
    m_spinner->setVisible(state == NearbyState::asking);
    m_dim.animateTo(state == NearbyState::declined ? 0.4 : 1, Motion::unlessReduced(this, Motion::fast));
    update();
}

// The caption widens the tile only between 40 and 78: a name 20 wide gives 40, one 60.3 wide gives
// 61, one 200 wide gives 78 and is elided when painted. Rounding up keeps the last pixel of text.
QSize NearbyAvatar::sizeHint() const
{
    const QFontMetricsF metrics(captionFont());
    const qreal caption = std::min(captionWidth, metrics.horizontalAdvance(m_device.name));
    return {int(std::ceil(std::max(tile, caption))), int(std::ceil(tile + captionGap + metrics.height()))};
}

void NearbyAvatar::enterEvent(QEnterEvent* event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void NearbyAvatar::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void NearbyAvatar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The widget may be wider than its tile; at a width of 78 the tile starts at 19.
    const QRectF box((width() - tile) / 2, 0, tile, tile);
    const qreal radius = Theme::radius(tile);
    painter.save();
    painter.setOpacity(m_dim.value());
    painter.fillPath(Paint::continuousRect(box, radius), Theme::fill());
    // While asking, neither mark nor letter is drawn, because the spinner child occupies that
    // place. A declined device keeps its letter and is told apart by the dimming.
    if (m_state == NearbyState::joined) {
        DuoIcon::paint(painter, box.center(), 14, u"checkmark", Theme::ink(), Theme::isDark(), QFont::DemiBold);
    } else if (m_state != NearbyState::asking) {
        painter.setFont(Paint::systemFont(15, QFont::DemiBold));
        painter.setPen(Theme::ink());
        painter.drawText(box, Qt::AlignCenter, letter(m_device.name));
    }
    Paint::innerBorder(painter, box, radius, m_hover ? Paint::faded(Theme::ink(), 0.5) : Theme::stroke(), 1);
    // Ends the dimmed opacity before the caption, so the name of a declined device stays fully
    // readable.
    painter.restore();

    const QFontMetricsF metrics(captionFont());
    painter.setFont(captionFont());
    painter.setPen(Theme::inkSecondary());
    const QRectF caption(0, tile + captionGap, width(), metrics.height());
    painter.drawText(caption, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
        metrics.elidedText(m_device.name, Qt::ElideRight, captionWidth));
}

// The returned widget has no parent, so the caller takes it over. The states are read once here; a
// later change needs setState() on the tile or a new strip.
QWidget* nearbyStrip(const QList<NearbyDevice>& devices, const QHash<QString, NearbyState>& asks,
    const std::function<void(const NearbyDevice&)>& action)
{
    auto* widget = new QWidget;
    widget->setObjectName(u"nearby"_s);
    auto* stack = new QVBoxLayout(widget);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    stack->addWidget(
        new ElidedLabel(ShareText::tr("Nearby"), Paint::systemFont(11.5, QFont::DemiBold), Tint(&Theme::inkSecondary)));
    auto* area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidgetResizable(true);
    area->setStyleSheet(u"background: transparent"_s);
    auto* content = new QWidget;
    auto* line = new QHBoxLayout(content);
    line->setContentsMargins(0, 2, 0, 2);
    line->setSpacing(12);
    int height = 0;
    for (const NearbyDevice& device : devices) {
        // A device without an entry must get no state at all, not the enum's first value, so the
        // lookup tests for the end.
        const auto ask = asks.constFind(device.id);
        auto* tile = new NearbyAvatar(device, ask == asks.constEnd() ? std::nullopt : std::optional(*ask),
            [action, device] {
                if (action)
                    action(device);
            });
        // The scroll area gets a fixed height from the tallest tile. The 4 added below are the
        // line's margins, 2 above and 2 under: tiles 59 high need an area of 63.
        height = std::max(height, tile->height());
        line->addWidget(tile, 0, Qt::AlignTop);
    }
    line->addStretch(1);
    area->setWidget(content);
    area->setFixedHeight(height + 4);
    VeltoScrollers::install(area, Qt::Horizontal);
    edgeFades(area, Qt::Horizontal, 28);
    stack->addWidget(area);
    return widget;
}

// MARK: PersonRow

namespace {

// The role badge: a pill that switches the role when the row can manage.
class RoleBadge final : public QAbstractButton {
public:
    // A badge that cannot be clicked lets the mouse through to the row beneath it and stays out of
    // the Tab order.
    RoleBadge(const QString& text, bool clickable, QWidget* parent)
        : QAbstractButton(parent)
    {
        setText(text);
        setAccessibleName(text);
        if (clickable) {
            new PressableStyle(this, 0.92, 8);
            tip(this, QT_TRANSLATE_NOOP("Tip", "Switch between editor and viewer"));
        } else {
            setFocusPolicy(Qt::NoFocus);
            setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        setFixedSize(sizeHint());
        connect(&Theme::notifier(), &ThemeNotifier::themeDidChange, this, qOverload<>(&QWidget::update));
    }

    QSize sizeHint() const override
    {
        // Uses the same font as the painting and leaves 9 on each side: text 31.2 wide gives 49.2,
        // rounded up to 50.
        const qreal text = QFontMetricsF(Paint::systemFont(11, QFont::DemiBold)).horizontalAdvance(this->text());
        return {int(std::ceil(text + 18)), 22};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = rect();
        painter.fillPath(Paint::continuousRect(box, 6), Paint::faded(Theme::fill(), 1.8));
        painter.setFont(Paint::systemFont(11, QFont::DemiBold));
        painter.setPen(Paint::faded(Theme::ink(), 0.85));
        painter.drawText(box, Qt::AlignCenter, text());
    }
};

} // namespace

PersonRow::PersonRow(Peer peer, bool isMe, bool canManage, Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_peer(std::move(peer))
{
    setAttribute(Qt::WA_Hover);
    // The row carries the person's menu as actions, so it is named by them too.
    setAccessibleName(m_peer.name);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(9);
    row->addWidget(new Avatar(m_peer, 24));
    auto* name = new ElidedLabel(m_peer.name, Paint::systemFont(13), Tint(&Theme::ink));
    name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    row->addWidget(name, 0);
    if (isMe)
        row->addWidget(new ElidedLabel(ShareText::tr("you"), Paint::systemFont(11), Tint(&Theme::inkTertiary)));
    row->addSpacing(6 - row->spacing());
    row->addStretch(1);
    auto* badge = new RoleBadge(ShareTexts::badge(m_peer.role), canManage, this);
    m_badgeButton = badge;
    row->addWidget(badge);
    // The callbacks hold their own copy of the id and do not reach into the row for it.
    const QString id = m_peer.id;
    if (canManage) {
        connect(badge, &QAbstractButton::clicked, this, [toggle = actions.toggleRole, id] {
            if (toggle)
                toggle(id);
        });
        IconChip chip {32, IconShape::standard(), Tint(), Tint(&Theme::fill)};
        // The colour is looked up at each paint from the row's hover, so the glyph turns red while
        // the pointer is anywhere on the row, not just on the button.
        IconGlyph glyph = [this](QPainter& painter, const QRectF& box, bool) {
            DuoIcon::paint(painter, box.center(), 14, u"person.badge.minus", m_hover ? red() : Theme::inkSecondary(),
                Theme::isDark());
        };
        auto* remove = new IconButton(
            chip,
            [remove = actions.remove, id] {
                if (remove)
                    remove(id);
            },
            glyph, this);
        tip(remove, QT_TRANSLATE_NOOP("Tip", "Remove"));
        remove->setAccessibleName(ShareText::tr("Remove"));
        m_remove = remove;
        row->addWidget(remove);
    }
    new ContextMenuHook(this, [peer = m_peer, canManage, actions] { return entries(peer, canManage, actions); });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The title names what a click will do while the badge shows what holds now: a viewer is offered
// "Let Edit", an editor "View Only". The separator keeps removal apart from the harmless switch.
std::vector<MenuEntry> PersonRow::entries(const Peer& peer, bool canManage, const Actions& actions)
{
    if (!canManage)
        return {};
    const QString id = peer.id;
    const bool viewer = peer.role == PeerRole::viewer;
    MenuRow role;
    role.title = viewer ? ShareText::tr("Let Edit") : ShareText::tr("View Only");
    role.icon = viewer ? u"pencil"_s : u"eye"_s;
    role.action = [toggle = actions.toggleRole, id] {
        if (toggle)
            toggle(id);
    };
    MenuRow remove;
    remove.title = ShareText::tr("Remove");
    remove.icon = u"person.badge.minus"_s;
    remove.destructive = true;
    remove.action = [drop = actions.remove, id] {
        if (drop)
            drop(id);
    };
    return {MenuEntry::makeRow(std::move(role)), MenuEntry::separator(), MenuEntry::makeRow(std::move(remove))};
}

void PersonRow::enterEvent(QEnterEvent* event)
{
    m_hover = true;
    // The button paints by the row's hover flag and so needs its own repaint. Rows that cannot
    // manage have no button.
    if (m_remove)
        m_remove->update();
    QWidget::enterEvent(event);
}

void PersonRow::leaveEvent(QEvent* event)
{
    // Qt sends a parent no leave event when the pointer moves onto its child, so the flag survives
    // the way to the removal button.
    m_hover = false;
    if (m_remove)
        m_remove->update();
    QWidget::leaveEvent(event);
}

} // namespace velto
