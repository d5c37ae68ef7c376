/*
 * Drives an in-memory network and a wrapper that holds requests back until it is started.
 * Deliveries wait in a hand-run scheduler, so each runPending marks a point where the captured
 * lists can be compared. Announcements and browsers are owned handles, and destroying one
 * withdraws it. The wrapper gets its real network from a factory, which may also return null.
 */
#include "platform/DeferredDnsSd.h"
#include "platform/DnsSd.h"

#include <gtest/gtest.h>

using namespace velto;
using namespace Qt::StringLiterals;

namespace {
using Results = QList<DnsSd::Result>;
const QString type = u"_test._tcp"_s;
} // namespace

TEST(InMemoryDnsSd, BrowsersSeeTheirTypeFromTheEventLoopOneDeliveryPerTurn)
{
    ManualScheduler scheduler;
    InMemoryDnsSd dnsSd(scheduler, QHostAddress(u"192.0.2.1"_s));
    QList<Results> deliveries;
    auto browser = dnsSd.browse(type, [&](const Results& results) { deliveries.append(results); });
    auto first = dnsSd.announce(u"one"_s, type, 1000, {{u"k"_s, "v"}});
    auto other = dnsSd.announce(u"other"_s, u"_other._tcp"_s, 2000, {});
    // Unlike announce, which takes the address given to the constructor, add supplies a whole
    // result with its own address. Its TXT record is absent, which is not the same as empty.
    auto second = dnsSd.add(type, {u"two"_s, std::nullopt, {QHostAddress(QHostAddress::LocalHost), 3000}});
    first->setTxt({{u"k"_s, "w"}});
    // No handler runs from inside browse, announce, add or setTxt.
    EXPECT_TRUE(deliveries.isEmpty());

    scheduler.runPending();
    const DnsSd::Result one {u"one"_s, DnsSd::Txt {{u"k"_s, "w"}}, {QHostAddress(u"192.0.2.1"_s), 1000}};
    const DnsSd::Result two {u"two"_s, std::nullopt, {QHostAddress(QHostAddress::LocalHost), 3000}};
    // Everything asked so far folds into one delivery: it holds the later value w, not v, and
    // leaves out the instance of the other type.
    ASSERT_EQ(deliveries.size(), 1);
    EXPECT_EQ(deliveries[0], Results({one, two}));

    // Withdrawn by destruction; an unchanged record is no change.
    first->setTxt({{u"k"_s, "w"}});
    first.reset();
    scheduler.runPending();
    ASSERT_EQ(deliveries.size(), 2);
    EXPECT_EQ(deliveries[1], Results({two}));

    // A browser destroyed with a delivery on its way hears nothing.
    second.reset();
    browser.reset();
    scheduler.runPending();
    EXPECT_EQ(deliveries.size(), 2);
}

TEST(DeferredDnsSd, WhatIsAskedBeforeStartIsHandedOverWithItsLatestRecord)
{
    ManualScheduler scheduler;
    auto network = std::make_shared<InMemoryDnsSd>(scheduler, QHostAddress(u"192.0.2.1"_s));
    int made = 0;
    DeferredDnsSd deferred([&]() -> std::unique_ptr<DnsSd> {
        ++made;
        // The real one shares the network a bystander watches.
        struct Shared final : DnsSd {
            std::shared_ptr<InMemoryDnsSd> to;
            std::unique_ptr<Announcement> announce(const QString& n, const QString& t, quint16 p, const Txt& x) override
            {
                return to->announce(n, t, p, x);
            }
            std::unique_ptr<Browser> browse(const QString& t, ResultsHandler h) override { return to->browse(t, h); }
        };
        auto shared = std::make_unique<Shared>();
        shared->to = network;
        return shared;
    });
    Results seen;
    auto bystander = network->browse(type, [&](const Results& results) { seen = results; });
    Results found;
    auto browser = deferred.browse(type, [&](const Results& results) { found = results; });
    auto kept = deferred.announce(u"kept"_s, type, 1000, {{u"s"_s, "0"}});
    kept->setTxt({{u"s"_s, "1"}});
    auto withdrawn = deferred.announce(u"withdrawn"_s, type, 2000, {});
    // Withdrawn before the start, so it must not turn up in either list later.
    withdrawn.reset();
    scheduler.runPending();
    // Running the scheduler does not start the wrapper; the factory is still uncalled.
    EXPECT_EQ(made, 0);
    EXPECT_TRUE(seen.isEmpty());

    deferred.start();
    // A repeated start must neither call the factory again nor announce kept twice.
    deferred.start();
    scheduler.runPending();
    EXPECT_EQ(made, 1);
    const DnsSd::Result one {u"kept"_s, DnsSd::Txt {{u"s"_s, "1"}}, {QHostAddress(u"192.0.2.1"_s), 1000}};
    EXPECT_EQ(seen, Results({one}));
    EXPECT_EQ(found, Results({one}));

    // Once started, it passes straight through.
    kept->setTxt({{u"s"_s, "2"}});
    auto late = deferred.announce(u"late"_s, type, 3000, {});
    scheduler.runPending();
    EXPECT_EQ(seen.size(), 2);
    EXPECT_EQ(found.size(), 2);
    // The changed record keeps its place ahead of the later announcement.
    EXPECT_EQ(seen[0].txt, (DnsSd::Txt {{u"s"_s, "2"}}));
    kept.reset();
    late.reset();
    scheduler.runPending();
    EXPECT_TRUE(seen.isEmpty());
}

TEST(DeferredDnsSd, WithoutARealOneNothingIsAnnouncedAndNothingBreaks)
{
    DeferredDnsSd deferred([] { return std::unique_ptr<DnsSd>(); });
    auto announcement = deferred.announce(u"a"_s, type, 1, {});
    // The handler fails the test if it is called at all, even with an empty list.
    auto browser = deferred.browse(type, [](const Results&) { FAIL() << "nothing can be found"; });
    deferred.start();
    // The factory gave null, yet a handle from before the start and an announcement made after it
    // must both still work.
    announcement->setTxt({{u"k"_s, "v"}});
    auto after = deferred.announce(u"b"_s, type, 2, {});
    // Handles outlive the object.
    std::unique_ptr<DnsSd::Announcement> outliving;
    {
        DeferredDnsSd gone([] { return std::unique_ptr<DnsSd>(); });
        outliving = gone.announce(u"c"_s, type, 3, {});
    }
    // The wrapper was destroyed without being started, so neither this call nor the handle's own
    // destruction may reach into it.
    outliving->setTxt({});
    outliving.reset();
}
