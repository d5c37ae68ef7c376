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
    auto second = dnsSd.add(type, {u"two"_s, std::nullopt, {QHostAddress(QHostAddress::LocalHost), 3000}});
    first->setTxt({{u"k"_s, "w"}});
    EXPECT_TRUE(deliveries.isEmpty());

    scheduler.runPending();
    const DnsSd::Result one {u"one"_s, DnsSd::Txt {{u"k"_s, "w"}}, {QHostAddress(u"192.0.2.1"_s), 1000}};
    const DnsSd::Result two {u"two"_s, std::nullopt, {QHostAddress(QHostAddress::LocalHost), 3000}};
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
