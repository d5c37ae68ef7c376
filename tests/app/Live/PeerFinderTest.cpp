/*
 * Exercises PeerFinder's instance names, its parsing of hints and its search for a peer's
 * addresses. The search tests run on a manual scheduler and an in-memory DNS-SD: one finder
 * announces an id, another looks it up, and answers come when the test runs pending work or
 * advances the clock. Each test thus fixes for itself the order in which hints, announcements and
 * timeouts take effect.
 */
#include "app/Live/PeerFinder.h"

#include <gtest/gtest.h>

using namespace velto;
using namespace Qt::StringLiterals;

namespace {

using Address = PeerTransport::Address;

const QByteArray id(32, '\x5c');
const QByteArray other(32, '\x01');

Address at(const char* host, quint16 port)
{
    return {QHostAddress(QString::fromLatin1(host)), port};
}

TEST(PeerFinder, InstanceNamesAreOneLabelAndReadBackOnlyInTheirOwnSpelling)
{
    const QString name = PeerFinder::instanceName(id);
    // An id of 32 bytes is 256 bits. At five bits a character that takes 52 characters, which
    // carry 260, so the last one has four spare bits. A DNS label may hold at most 63 bytes.
    EXPECT_EQ(name.size(), 52);
    EXPECT_LE(name.toUtf8().size(), 63);
    EXPECT_EQ(name, name.toLower());
    EXPECT_EQ(PeerFinder::idFromInstanceName(name), id);
    EXPECT_EQ(PeerFinder::idFromInstanceName(name.toUpper()), id);

    // The last three cases keep the length at 52, so it is the character that gets them refused.
    // Spare bits that are not zero must be refused too, or one id would have several spellings.
    const struct {
        const char* what;
        QString name;
    } refused[] = {
        {"too short", name.chopped(1)},
        {"too long", name + u'a'},
        {"a hyphen", name.first(10) + u'-' + name.sliced(11)},
        {"outside the alphabet", name.first(51) + u'1'},
        {"stray bits in the last character", name.first(51) + u'z'},
    };
    for (const auto& c : refused)
        EXPECT_EQ(PeerFinder::idFromInstanceName(c.name), std::nullopt) << c.what;
}

TEST(PeerFinder, HintsReadIdsAsHexOrInstanceNamesAndSkipWhatDoesNotRead)
{
    const QString hex = QString::fromLatin1(id.toHex());
    const QString name = PeerFinder::instanceName(other);
    const PeerFinder::Hints hints = PeerFinder::parseHints(hex + u"=127.0.0.1:4000, "_s + name
        + u"=[::1]:4001;\n"_s + hex.toUpper() + u"=10.0.0.2:4002 "_s + u"nonsense "_s + hex + u"=127.0.0.1 "_s
        + hex + u"=127.0.0.1:0 "_s + hex + u"=127.0.0.1:70000 "_s + hex.chopped(2) + u"=127.0.0.1:4003 "_s
        + hex + u"=::1:4004 "_s + hex + u"=127.0.0.1:4000"_s);
    EXPECT_EQ(hints.size(), 2);
    EXPECT_EQ(hints.value(id), QList<Address>({at("127.0.0.1", 4000), at("10.0.0.2", 4002)}));
    EXPECT_EQ(hints.value(other), QList<Address> {at("::1", 4001)});
}

class Finding : public ::testing::Test {
protected:
    // A null optional means no answer yet; an empty list is the answer that nothing was found. The
    // callback shares ownership of the result, so a caller may drop the returned pointer while the
    // search is pending.
    std::shared_ptr<std::optional<QList<Address>>> find(PeerFinder& finder, const QByteArray& peer)
    {
        auto found = std::make_shared<std::optional<QList<Address>>>();
        finder.find(peer, [found](QList<Address> addresses) {
            EXPECT_FALSE(found->has_value()) << "found once";
            *found = std::move(addresses);
        });
        return found;
    }

    ManualScheduler scheduler;
    InMemoryDnsSd dnsSd {scheduler, QHostAddress(u"192.168.1.7"_s)};
};

TEST_F(Finding, HintsComeFirstThenWhatTheNetworkAnnounces)
{
    PeerFinder announcer(scheduler, &dnsSd);
    announcer.announce(id, 5000);
    PeerFinder finder(scheduler, &dnsSd, {{id, {at("127.0.0.1", 4000)}}});
    find(finder, other); // starts the browse
    scheduler.runPending();

    const auto found = find(finder, id);
    EXPECT_FALSE(found->has_value()) << "never from inside the call";
    scheduler.runPending();
    EXPECT_EQ(*found, QList<Address>({at("127.0.0.1", 4000), at("192.168.1.7", 5000)}));
}

TEST_F(Finding, WithoutAHintTheSearchWaitsForTheAnnouncementOrGivesUp)
{
    PeerFinder finder(scheduler, &dnsSd);
    const auto waiting = find(finder, id);
    const auto never = find(finder, other);
    scheduler.advance(3);
    EXPECT_FALSE(waiting->has_value());

    PeerFinder announcer(scheduler, &dnsSd);
    announcer.announce(id, 5000);
    scheduler.runPending();
    EXPECT_EQ(*waiting, QList<Address> {at("192.168.1.7", 5000)});

    // Three seconds have already passed, so this takes the search for other beyond its limit.
    scheduler.advance(PeerFinder::findSeconds);
    EXPECT_EQ(*never, QList<Address>());
}

TEST_F(Finding, WithoutDnsSdOnlyHintsFindPeers)
{
    PeerFinder finder(scheduler, nullptr, {{id, {at("127.0.0.1", 4000)}}});
    finder.announce(other, 5000);
    const auto hinted = find(finder, id);
    const auto unhinted = find(finder, other);
    const auto malformed = find(finder, "short");
    scheduler.runPending();
    EXPECT_EQ(*hinted, QList<Address> {at("127.0.0.1", 4000)});
    // Five bytes cannot be an id, and the empty answer comes without the clock having to advance.
    EXPECT_EQ(*malformed, QList<Address>());
    scheduler.advance(PeerFinder::findSeconds);
    EXPECT_EQ(*unhinted, QList<Address>());
}

} // namespace
