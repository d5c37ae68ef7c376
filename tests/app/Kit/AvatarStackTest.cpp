/*
 * Checks how a peer's colour reaches the painted avatar, and which avatars the stack shows and
 * where it puts them. The stack gets its peers in the constructor and again through setPeers, and
 * the tests read the result back from avatars() and from its child widgets. An avatar that leaves
 * stays a child until its fade is over, so the test steps the fixture's clock by hand.
 */
#include "app/Kit/AvatarStack.h"

#include "KitTestSupport.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace velto {
namespace {

using test::KitTest;

Peer peer(const QString& id, const QString& name, std::optional<PeerRole> role, qint64 color = 0x3366CC)
{
    return Peer {id, name, color, role};
}

TEST_F(KitTest, AvatarPaintsThePeersColourWithItsTopByteIgnored)
{
    EXPECT_EQ(Avatar::color(0x3366CC), QColor(0x33, 0x66, 0xCC));
    EXPECT_EQ(Avatar::color(0x7F3366CC), QColor(0x33, 0x66, 0xCC));
    // With all bits set, dropping the top byte leaves 0xFFFFFF, so a negative value still gives a
    // colour: white.
    EXPECT_EQ(Avatar::color(-1), QColor(0xFF, 0xFF, 0xFF));
    Avatar avatar(peer(u"a"_s, u"Ada Lovelace King"_s, PeerRole::editor, 0x3366CC), 24);
    EXPECT_EQ(avatar.size(), QSize(24, 24));
    const QImage image = render(avatar);
    // Inside the paper border, away from the letters.
    EXPECT_TRUE(test::near(test::pixel(image, 3, 12), QColor(0x33, 0x66, 0xCC)));
}

TEST_F(KitTest, AvatarStackShowsTheFirstFiveAndTheSixthComesInWhenOneLeaves)
{
    QList<Peer> peers;
    for (int i = 0; i < 7; ++i)
        peers << peer(QString::number(i), u"Person %1"_s.arg(i), PeerRole::editor);
    AvatarStack stack(peers);
    auto ids = [&] {
        QStringList list;
        for (Avatar* avatar : stack.avatars())
            list << avatar->peer().id;
        return list;
    };
    EXPECT_EQ(ids(), QStringList({u"0"_s, u"1"_s, u"2"_s, u"3"_s, u"4"_s}));
    // The first avatar takes 22 and each of the other four adds 16: 22 + 64 = 86.
    EXPECT_EQ(stack.width(), 22 + 4 * 16);

    peers.removeAt(2);
    stack.setPeers(peers);
    EXPECT_EQ(ids(), QStringList({u"0"_s, u"1"_s, u"3"_s, u"4"_s, u"5"_s}));
    EXPECT_EQ(stack.avatars()[2]->pos().x(), 2 * 16);
    // The one leaving is still drawn while it fades, then goes.
    EXPECT_EQ(stack.findChildren<Avatar*>().size(), 6);
    clock.advance(3);
    // Deferred deletes are posted events and no event loop runs here, so they are delivered by
    // hand before the children are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(stack.findChildren<Avatar*>().size(), 5);
}

} // namespace
} // namespace velto
