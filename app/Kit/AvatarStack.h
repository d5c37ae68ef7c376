#pragma once

#include "app/Kit/Motion.h"
#include "core/LiveMessages.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

namespace velto {

// One participant as a coloured rounded square with initials.
class Avatar final : public QWidget {
public:
    Avatar(Peer peer, qreal size, QWidget* parent = nullptr);
    const Peer& peer() const { return m_peer; }
    // The peer's colour as an opaque 0xRRGGBB value: the low 24 bits.
    static QColor color(qint64 value);
    // Coming or going: scaled from 0.6 and faded with the amount.
    void setPresence(qreal presence);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Peer m_peer;
    qreal m_size;
    qreal m_presence = 1;
};

// The first few participants as a row of overlapping avatars.
class AvatarStack final : public QWidget {
public:
    explicit AvatarStack(QList<Peer> peers = {}, QWidget* parent = nullptr);
    void setPeers(const QList<Peer>& peers);
    // The peers shown, in order: at most five, nothing counts the rest.
    static QList<Peer> shown(const QList<Peer>& peers);
    QList<Avatar*> avatars() const;
    QSize sizeHint() const override;

    static constexpr int maxShown = 5;
    static constexpr qreal avatarSize = 22;
    static constexpr qreal overlap = 6;

private:
    struct Slot {
        QPointer<Avatar> avatar;
        std::unique_ptr<Tween> appear;
        bool leaving = false;
    };
    void place();
    std::vector<Slot> m_slots;
};

} // namespace velto
