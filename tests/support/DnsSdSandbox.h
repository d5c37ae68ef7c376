#pragma once

#include "support/EventWait.h"

#include <QCoreApplication>
#include <QLatin1StringView>
#include <QProcess>
#include <QString>

#include <cstdio>

namespace velto::test {

// Multicast DNS must never leave this machine, so the daemons and the test
// that talks to them run in network, mount and process namespaces of their
// own: the test starts itself again under unshare, and that copy brings up
// loopback alone, lays a tmpfs over /run and starts a private D-Bus and Avahi
// daemon whose only interface is lo.

// Set in the copy that runs inside: the outer network and mount namespaces.
constexpr const char* sandboxVariable = "VELTO_DNSSD_SANDBOX";
// The copy inside reports why it skipped on lines of its own.
constexpr QLatin1StringView skipMark("sandbox skipped: ");

template <typename Condition> bool waitFor(Condition condition, int milliseconds)
{
    return waitForEvents(condition, milliseconds);
}

struct Outcome {
    enum Kind { passed, skipped, failed } kind;
    QString detail;
};

// Runs the current test again in the sandbox and tells how it went.
Outcome runInSandbox();

// The daemons of the sandbox, stopped (by their own process ids) when it goes.
class Daemons {
public:
    ~Daemons();
    // Why the sandbox cannot be laid out here, if it cannot.
    QString prepare();
    // Starts both daemons; false with the reason in log() when one does not come up.
    bool start();
    bool restartAvahi();
    QString log();

private:
    bool startAvahi();

    QProcess m_bus;
    QProcess m_avahi;
    QString m_log;
};

} // namespace velto::test

// The start of a test that runs in the sandbox: outside, it runs the test's
// copy inside and reports its outcome; inside, it brings up the daemons.
#define VELTO_DNSSD_SANDBOX(daemons)                                                                         \
    if (!qEnvironmentVariableIsSet(::velto::test::sandboxVariable)) {                                        \
        const ::velto::test::Outcome outcome = ::velto::test::runInSandbox();                                \
        if (outcome.kind == ::velto::test::Outcome::skipped)                                                 \
            GTEST_SKIP() << outcome.detail.toStdString();                                                    \
        EXPECT_EQ(outcome.kind, ::velto::test::Outcome::passed) << outcome.detail.toStdString();             \
        return;                                                                                              \
    }                                                                                                        \
    ::velto::test::Daemons daemons;                                                                          \
    if (const QString why = daemons.prepare(); !why.isEmpty()) {                                             \
        std::printf("%s%s\n", ::velto::test::skipMark.data(), qPrintable(why));                              \
        GTEST_SKIP() << why.toStdString();                                                                   \
    }                                                                                                        \
    ASSERT_TRUE(daemons.start()) << daemons.log().toStdString()
