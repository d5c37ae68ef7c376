/*
 * Takes one service instance through its whole life against the discovery daemons that the sandbox
 * runs: announced, found, given a new TXT record, lost and found again over a restart, and
 * withdrawn. The browse callback copies each delivery into local variables, which the test body
 * polls through waitFor. The steps build on one another, so their order matters.
 */
#include "platform/DaemonDnsSd.h"

#include "support/DnsSdSandbox.h"

#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;
using namespace Qt::StringLiterals;

namespace {

// The pointer leads into the given list and holds only while that list is unchanged; null means
// the name is absent.
const DnsSd::Result* find(const QList<DnsSd::Result>& results, const QString& name)
{
    for (const DnsSd::Result& result : results) {
        if (result.name == name)
            return &result;
    }
    return nullptr;
}

} // namespace

TEST(AvahiDnsSd, AnAnnouncedInstanceIsFoundByBrowsing)
{
    VELTO_DNSSD_SANDBOX(daemons);

    // The discovery module, loaded as the application loads it.
    const std::unique_ptr<DaemonDnsSd> daemon = DaemonDnsSd::make();
    ASSERT_TRUE(daemon);
    DaemonDnsSd& dnsSd = *daemon;
    ASSERT_TRUE(waitFor([&] { return dnsSd.isRunning(); }, test::patienceMs)) << daemons.log().toStdString();
    QList<DnsSd::Result> results;
    bool found = false;
    bool lostAfterFound = false;
    auto browser = dnsSd.browse(u"_velto-test._tcp"_s, [&](const QList<DnsSd::Result>& r) {
        results = r;
        const bool has = find(results, u"ABCD2345"_s);
        // Latches for good, so a disappearance that ends between two polls is still remembered.
        lostAfterFound = lostAfterFound || (found && !has);
        found = found || has;
    });
    auto announcement = dnsSd.announce(
        u"ABCD2345"_s, u"_velto-test._tcp"_s, 4242, {{u"n"_s, "Ann's laptop"}, {u"s"_s, "0"}, {u"v"_s, "3"}});

    ASSERT_TRUE(waitFor([&] { return find(results, u"ABCD2345"_s); }, test::patienceMs)) << daemons.log().toStdString();
    const DnsSd::Result* result = find(results, u"ABCD2345"_s);
    EXPECT_EQ(results.size(), 1);
    EXPECT_EQ(result->endpoint, (DnsSd::Endpoint {QHostAddress(QHostAddress::LocalHost), 4242}));
    EXPECT_EQ(result->txt, (DnsSd::Txt {{u"n"_s, "Ann's laptop"}, {u"s"_s, "0"}, {u"v"_s, "3"}}));

    // A new TXT record reaches the browser without the instance going away.
    announcement->setTxt({{u"n"_s, "Ann's laptop"}, {u"s"_s, "1"}, {u"v"_s, "3"}});
    EXPECT_TRUE(waitFor(
        [&] {
            // Looked up afresh on each poll, since a delivery replaces results and can leave an
            // earlier pointer dangling.
            const DnsSd::Result* now = find(results, u"ABCD2345"_s);
            return now && now->txt && now->txt->value(u"s"_s) == "1";
        },
        20'000))
        << daemons.log().toStdString();

    // A daemon that restarts takes the instance away; it comes back by itself.
    ASSERT_TRUE(daemons.restartAvahi()) << daemons.log().toStdString();
    // Without lostAfterFound, the sighting from before the restart could satisfy this at once.
    EXPECT_TRUE(waitFor([&] { return lostAfterFound && find(results, u"ABCD2345"_s); }, test::patienceMs))
        << daemons.log().toStdString();

    announcement.reset();
    EXPECT_TRUE(waitFor([&] { return results.isEmpty(); }, test::patienceMs)) << daemons.log().toStdString();
}
