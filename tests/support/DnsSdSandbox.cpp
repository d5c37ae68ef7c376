/*
 * Runs the current test a second time inside private namespaces and manages the D-Bus and Avahi
 * daemons that this copy talks to. Outside, runInSandbox() starts the test binary under unshare,
 * passes the outer namespace ids in an environment variable, and judges the run by its output and
 * exit code. Inside, prepare() has to succeed before start(), because it checks the isolation and
 * mounts the tmpfs that takes the configuration files and the bus socket. Avahi starts after the
 * bus, whose address it inherits through the environment.
 */
#include "support/DnsSdSandbox.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

using namespace Qt::StringLiterals;

namespace velto::test {

namespace {

// The inode numbers behind the two /proc entries identify the namespaces, giving text such as
// "4026531840:4026531841". A failed stat gives an empty array, which splits into one part and so
// fails the test for two in inPrivateNamespaces().
QByteArray namespaceIDs()
{
    struct stat net { };
    struct stat mnt { };
    if (stat("/proc/self/ns/net", &net) != 0 || stat("/proc/self/ns/mnt", &mnt) != 0)
        return {};
    return QByteArray::number(quint64(net.st_ino)) + ':' + QByteArray::number(quint64(mnt.st_ino));
}

// Looks in fixed folders instead of PATH, which often lacks the sbin ones. The result is empty
// when nothing is found.
QString tool(const QString& name)
{
    return QStandardPaths::findExecutable(name, {u"/usr/sbin"_s, u"/usr/bin"_s, u"/sbin"_s, u"/bin"_s});
}

// The first process of a new process namespace, in network and mount
// namespaces other than the ones the outer test was started in, with no
// network interface but loopback.
bool inPrivateNamespaces()
{
    const QList<QByteArray> outside = qgetenv(sandboxVariable).split(':');
    const QList<QByteArray> inside = namespaceIDs().split(':');
    bool valid = outside.size() == 2 && inside.size() == 2;
    // Both ids must be nonzero numbers that differ from the outer ones: outside "10:20" with
    // inside "11:20" is refused, since the mount namespace is still shared.
    for (int i = 0; valid && i < 2; ++i) {
        bool ok = false;
        valid = outside[i].toULongLong(&ok) != 0 && ok && inside[i] != outside[i];
    }
    if (!valid || getpid() != 1)
        return false;
    struct if_nameindex* interfaces = if_nameindex();
    if (!interfaces)
        return false;
    bool loopbackOnly = true;
    for (struct if_nameindex* i = interfaces; i->if_index != 0; ++i)
        loopbackOnly = loopbackOnly && std::strcmp(i->if_name, "lo") == 0;
    if_freenameindex(interfaces);
    return loopbackOnly;
}

bool loopbackUp()
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    ifreq request {};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool done = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    // Linux loopback does not carry the multicast flag by default, and multicast DNS needs it. The
    // flags are read first so that the others stay as they were.
    request.ifr_flags |= IFF_UP | IFF_MULTICAST;
    done = done && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    close(fd);
    return done;
}

// The open policy lets Avahi claim its bus name without a policy file from the system. The socket
// lies under /run, so prepare() must have mounted the tmpfs first.
const char* busConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=/run/dbus/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="method_call"/>
    <allow send_type="method_return"/>
    <allow send_type="signal"/>
    <allow send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="method_return"/>
    <allow receive_type="signal"/>
    <allow receive_type="error"/>
  </policy>
</busconfig>
)";

const char* avahiConfig = R"([server]
host-name=velto-test
use-ipv4=yes
use-ipv6=no
allow-interfaces=lo
enable-dbus=yes
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
)";

void writeFile(const QString& path, const char* text)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text);
}

} // namespace

Outcome runInSandbox()
{
    if (geteuid() != 0)
        return {Outcome::skipped, u"needs root for private network and mount namespaces"_s};
    const QString unshare = tool(u"unshare"_s);
    if (unshare.isEmpty() || tool(u"avahi-daemon"_s).isEmpty() || tool(u"dbus-daemon"_s).isEmpty())
        return {
            Outcome::skipped, u"needs unshare, avahi-daemon and dbus-daemon (scripts/setup installs them)"_s};

    // The test info is null when no test is running, so this belongs inside a test body. The
    // filter limits the copy to that one test.
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString filter = u"--gtest_filter=%1.%2"_s.arg(
        QString::fromUtf8(test->test_suite_name()), QString::fromUtf8(test->name()));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(sandboxVariable), QString::fromLatin1(namespaceIDs()));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // In its own process namespace the copy is the first process: however it
    // ends, the kernel ends the daemons it started.
    child.start(unshare,
        {u"--net"_s, u"--mount"_s, u"--pid"_s, u"--fork"_s, u"--kill-child"_s, u"--"_s,
            QCoreApplication::applicationFilePath(), filter});
    if (!child.waitForFinished(patienceMs)) {
        child.kill();
        // With --kill-child the copy dies together with unshare, so killing unshare is enough.
        child.waitForFinished(5000);
        return {Outcome::failed, u"the sandboxed test did not finish in time:\n"_s + child.readAll()};
    }
    const QString output = QString::fromUtf8(child.readAll());
    // GoogleTest prints this banner before it runs tests. Without it the copy never got that far,
    // which counts as a skip and not as a failure.
    if (!output.contains("[==========] Running"_L1))
        return {Outcome::skipped, u"cannot make namespaces here: "_s + output.trimmed()};
    QStringList reasons;
    for (const QString& line : output.split(u'\n')) {
        if (line.startsWith(skipMark))
            reasons.append(line.sliced(skipMark.size()));
    }
    // A skipped test exits with code 0, so the marks must be examined before the exit code, or a
    // skip would be reported as passed.
    if (!reasons.isEmpty())
        return {Outcome::skipped, reasons.join(u"; ")};
    if (child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0)
        return {Outcome::passed, {}};
    return {Outcome::failed, output};
}

Daemons::~Daemons()
{
    // Avahi is a client of the bus, so it is stopped while the bus still runs.
    for (QProcess* daemon : {&m_avahi, &m_bus}) {
        if (daemon->state() == QProcess::NotRunning)
            continue;
        daemon->terminate();
        if (!daemon->waitForFinished(5000))
            daemon->kill();
        daemon->waitForFinished(5000);
    }
}

QString Daemons::prepare()
{
    // Everything below changes the machine unless this really is the
    // copy started under unshare, so each namespace is checked.
    if (!inPrivateNamespaces())
        return u"not inside the private namespaces this test makes"_s;
    if (!loopbackUp())
        return u"cannot bring up loopback: "_s + QString::fromLocal8Bit(std::strerror(errno));
    if (mount("tmpfs", "/run", "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0)
        return u"cannot mount a tmpfs on /run: "_s + QString::fromLocal8Bit(std::strerror(errno));
    QDir().mkpath(u"/run/dbus"_s);
    QDir().mkpath(u"/run/avahi-daemon"_s);
    return {};
}

bool Daemons::start()
{
    writeFile(u"/run/velto-bus.conf"_s, busConfig);
    writeFile(u"/run/velto-avahi.conf"_s, avahiConfig);
    m_bus.start(tool(u"dbus-daemon"_s),
        {u"--nofork"_s, u"--nopidfile"_s, u"--config-file=/run/velto-bus.conf"_s, u"--print-address"_s});
    // The bus prints its address once it listens.
    if (!m_bus.waitForReadyRead(patienceMs)) {
        m_log = u"dbus-daemon did not start: "_s + m_bus.readAllStandardError();
        return false;
    }
    // Set before Avahi starts, because a child takes its environment at launch. System bus clients
    // in this process find the private bus the same way.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_bus.readLine().trimmed());
    return startAvahi();
}

bool Daemons::restartAvahi()
{
    m_log += QString::fromUtf8(m_avahi.readAllStandardError());
    m_avahi.terminate();
    if (!m_avahi.waitForFinished(patienceMs)) {
        m_log += u"avahi-daemon did not stop"_s;
        return false;
    }
    return startAvahi();
}

QString Daemons::log()
{
    // Reading drains the process buffer, so the text is appended to m_log and repeated calls still
    // return all of it.
    m_log += QString::fromUtf8(m_avahi.readAllStandardError());
    return m_log;
}

bool Daemons::startAvahi()
{
    m_avahi.start(tool(u"avahi-daemon"_s),
        {u"--no-drop-root"_s, u"--no-chroot"_s, u"--no-rlimits"_s, u"--no-proc-title"_s,
            u"--file=/run/velto-avahi.conf"_s});
    // This only waits for the process to launch. Avahi may not be on the bus yet when true is
    // returned, so callers wait for its services themselves.
    if (!m_avahi.waitForStarted(patienceMs)) {
        m_log += u"avahi-daemon did not start: "_s + m_avahi.errorString();
        return false;
    }
    return true;
}

} // namespace velto::test
