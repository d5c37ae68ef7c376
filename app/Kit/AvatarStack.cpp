/*
 * Draws a row of overlapping avatars and animates people in and out of it. Each slot pairs an
 * Avatar with a Tween whose value becomes the avatar's presence, which drives both its opacity and
 * its scale. A new list of peers is matched to the slots by id: unchanged people keep their
 * widget, changed ones get a new one at once, and those gone fade out before their widget is
 * deleted. Slots that are leaving stay in m_slots but count neither for layout nor for size.
 */
#include "app/Kit/AvatarStack.h"

#include "app/Kit/Paint.h"
#include "app/Kit/TipController.h"
#include "core/Palette.h"
#include "core/Theme.h"

#include <QPainter>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace velto {

// MARK: Avatar

Avatar::Avatar(Peer peer, qreal size, QWidget* parent)
    : QWidget(parent)
    , m_peer(std::move(peer))
    , m_size(size)
{
    setFixedSize(sizeHint());
    setAccessibleName(m_peer.name);
    tipText(this, m_peer.name);
    connect(&Theme::notifier(), &ThemeNotifier::themeDidChange, this, qOverload<>(&QWidget::update));
}

QColor Avatar::color(qint64 value)
{
    // Only the low 24 bits count, so -1 gives 0xFFFFFF.
    return hexColor(quint32(value) & 0xFFFFFF);
}

void Avatar::setPresence(qreal presence)
{
    m_presence = presence;
    update();
}

QSize Avatar::sizeHint() const
{
    // Rounded up so a fractional size is not cut off: 22.5 gives a 23 pixel widget, while painting
    // still uses 22.5.
    const int side = int(std::ceil(m_size));
    return {side, side};
}

void Avatar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_presence);
    const QRectF box(0, 0, m_size, m_size);
    // Scales about the centre from 0.6 at presence 0 through 0.8 at 0.5 to full size at 1.
    const qreal grow = 0.6 + 0.4 * m_presence;
    painter.translate(box.center());
    painter.scale(grow, grow);
    painter.translate(-box.center());
    const qreal radius = Theme::radius(m_size);
    painter.fillPath(Paint::continuousRect(box, radius), color(m_peer.color));
    Paint::innerBorder(painter, box, radius, Theme::paper(), 1.5);
    painter.setFont(Paint::systemFont(m_size * 0.42, QFont::DemiBold));
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, m_peer.initials());
}

// MARK: AvatarStack

AvatarStack::AvatarStack(QList<Peer> peers, QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setPeers(peers);
    // The first set of people appears in full; only later changes are animated.
    for (Slot& slot : m_slots)
        slot.appear->jumpTo(1);
}

QList<Peer> AvatarStack::shown(const QList<Peer>& peers)
{
    return peers.mid(0, maxShown);
}

QList<Avatar*> AvatarStack::avatars() const
{
    QList<Avatar*> list;
    for (const Slot& slot : m_slots)
        if (slot.avatar && !slot.leaving)
            list.append(slot.avatar);
    return list;
}

void AvatarStack::setPeers(const QList<Peer>& peers)
{
    // Someone pushed past maxShown is treated as having left, and fades out like the rest.
    const QList<Peer> next = shown(peers);
    QSet<QString> ids;
    for (const Peer& peer : next)
        ids.insert(peer.id);
    const auto curve = Motion::unlessReduced(this, Motion::spring);
    for (Slot& slot : m_slots) {
        if (slot.leaving || !slot.avatar || ids.contains(slot.avatar->peer().id))
            continue;
        slot.leaving = true;
        slot.appear->animateTo(0, curve);
    }
    std::vector<Slot> ordered;
    for (const Peer& peer : next) {
        // Slots on their way out are passed over, so a person who returns during the fade gets a
        // new avatar while the old one finishes. A matched slot is taken out of m_slots, so it
        // serves one peer only.
        auto found = std::find_if(m_slots.begin(), m_slots.end(), [&](const Slot& slot) {
            return !slot.leaving && slot.avatar && slot.avatar->peer().id == peer.id;
        });
        if (found != m_slots.end() && found->avatar->peer() == peer) {
            ordered.push_back(std::move(*found));
            m_slots.erase(found);
            continue;
        }
        Slot slot;
        slot.appear = std::make_unique<Tween>(this, 0);
        if (found != m_slots.end()) {
            // The same person with a new name or colour: swap without a transition.
            slot.appear->jumpTo(1);
            delete found->avatar;
            m_slots.erase(found);
        } else {
            slot.appear->animateTo(1, curve);
        }
        slot.avatar = new Avatar(peer, avatarSize, this);
        slot.avatar->show();
        ordered.push_back(std::move(slot));
    }
    // What still leaves is drawn under the rest until its fade is done.
    for (Slot& slot : m_slots)
        if (slot.leaving)
            ordered.insert(ordered.begin(), std::move(slot));
    m_slots = std::move(ordered);
    for (Slot& slot : m_slots) {
        Tween* tween = slot.appear.get();
        QPointer<Avatar> avatar = slot.avatar;
        const bool leaving = slot.leaving;
        // Set anew on every call because the handler holds its own copy of leaving, which may have
        // just changed. The guarded pointer covers a tween that outlives its avatar.
        tween->onChange = [this, tween, avatar, leaving] {
            if (!avatar)
                return;
            avatar->setPresence(tween->value());
            if (leaving && !tween->isRunning())
                avatar->deleteLater();
        };
        // The tween may have been set going before its handler was in place, so its present value
        // is applied by hand.
        if (avatar)
            avatar->setPresence(tween->value());
        // A tween already at rest may not call the handler again, so the avatar is removed here.
        if (leaving && !tween->isRunning() && avatar)
            avatar->deleteLater();
    }
    place();
}

void AvatarStack::place()
{
    int index = 0;
    for (Slot& slot : m_slots) {
        if (!slot.avatar || slot.leaving)
            continue;
        slot.avatar->move(int(index * (avatarSize - overlap)), 0);
        // Raising in order lays each avatar over the one before it and all of them over those
        // leaving, which keep their old position.
        slot.avatar->raise();
        ++index;
    }
    updateGeometry();
    setFixedSize(sizeHint());
}

QSize AvatarStack::sizeHint() const
{
    const qsizetype count = avatars().size();
    // Without this case the formula below would give an empty stack the width of one overlap.
    // Three avatars take avatarSize plus two steps of avatarSize - overlap.
    if (count == 0)
        return {0, int(avatarSize)};
    return {int(avatarSize + (count - 1) * (avatarSize - overlap)), int(avatarSize)};
}

} // namespace velto
