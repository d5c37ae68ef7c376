/*
 * Checks that a module's entry point is found once and shared between threads, and that a module
 * that cannot be found yields null with a single warning. Warnings are caught by a Qt message
 * handler that fills a global list.
 */
#include "platform/DaemonDnsSd.h"
#include "platform/Modules.h"

#include <QtCore/QByteArrayView>
#include <gtest/gtest.h>

#include <future>
#include <vector>

using namespace velto;

namespace {

QStringList g_warnings;

// Other categories and levels are dropped, so unrelated Qt messages cannot upset the count of
// warnings.
void keepWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && QByteArrayView(context.category) == "velto.modules")
        g_warnings << message;
}

} // namespace

TEST(Modules, AModuleLoadsOnceAndEveryThreadGetsTheSameObject)
{
    std::vector<std::future<const void*>> loads;
    for (int i = 0; i < 4; ++i)
        loads.push_back(std::async(std::launch::async, [] { return Modules::entry("discovery"); }));
    // The test's own thread asks too while the four others may still be loading, so five callers
    // must agree on one pointer.
    const void* first = Modules::entry("discovery");
    ASSERT_NE(first, nullptr);
    for (auto& load : loads)
        EXPECT_EQ(load.get(), first);
    EXPECT_TRUE(DaemonDnsSd::make());
}

TEST(Modules, AMissingModuleIsNoneAndSaidOnce)
{
    // A name of its own each time: the process remembers every module it tried.
    static int round = 0;
    const QByteArray name = "nowhere" + QByteArray::number(++round);
    g_warnings.clear();
    const QtMessageHandler before = qInstallMessageHandler(keepWarnings);
    EXPECT_EQ(Modules::entry(name.constData()), nullptr);
    EXPECT_EQ(Modules::entry(name.constData()), nullptr);
    // The earlier handler goes back before the assertions, which may leave the test early.
    qInstallMessageHandler(before);
    ASSERT_EQ(g_warnings.size(), 1);
    EXPECT_TRUE(g_warnings[0].contains(QString::fromLatin1("libvelto_" + name + ".so"))) << g_warnings[0].toStdString();
}
