/*
 * Keeps the machine awake by asking D-Bus services for an inhibitor, logind first and the
 * session's screen saver second. StayAwake is the switch: set() passes only changes of state on to
 * the inhibitor it owns and remembers whether the hold was really taken. DBusSleepInhibitor keeps
 * in m_held what undoes the hold, an open descriptor or a cookie, and release() tells from it
 * which service must be told.
 */
#include "platform/StayAwake.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>

namespace velto {

using namespace Qt::StringLiterals;

namespace {

// A hung bus must not freeze the window that started sharing.
constexpr int callTimeout = 500;

} // namespace

const QString StayAwake::reason = u"Velto is sharing live notes"_s;

struct DBusSleepInhibitor::Held {
    // logind keeps the hold while this descriptor is open.
    QDBusUnixFileDescriptor logind;
    // Else the screen saver's cookie.
    std::optional<uint> cookie;
};

DBusSleepInhibitor::DBusSleepInhibitor() = default;

DBusSleepInhibitor::~DBusSleepInhibitor()
{
    release();
}

bool DBusSleepInhibitor::hold(const QString& why)
{
    // A new hold replaces the old one, so at most one exists at a time and no cookie is
    // overwritten before it is given back.
    release();
    if (QDBusConnection system = QDBusConnection::systemBus(); system.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(u"org.freedesktop.login1"_s,
            u"/org/freedesktop/login1"_s, u"org.freedesktop.login1.Manager"_s, u"Inhibit"_s);
        call << u"idle:sleep"_s << u"Velto"_s << why << u"block"_s;
        const QDBusMessage reply = system.call(call, QDBus::Block, callTimeout);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            const auto fd = qvariant_cast<QDBusUnixFileDescriptor>(reply.arguments().constFirst());
            // A reply without a usable descriptor holds nothing, so the screen saver is tried
            // next.
            if (fd.isValid()) {
                m_held = std::make_unique<Held>(Held {fd, std::nullopt});
                return true;
            }
        }
    }
    if (QDBusConnection session = QDBusConnection::sessionBus(); session.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(u"org.freedesktop.ScreenSaver"_s,
            u"/org/freedesktop/ScreenSaver"_s, u"org.freedesktop.ScreenSaver"_s, u"Inhibit"_s);
        call << u"Velto"_s << why;
        const QDBusMessage reply = session.call(call, QDBus::Block, callTimeout);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            m_held = std::make_unique<Held>(Held {{}, reply.arguments().constFirst().toUInt()});
            return true;
        }
    }
    return false;
}

void DBusSleepInhibitor::release()
{
    if (!m_held)
        return;
    if (m_held->cookie) {
        QDBusMessage call = QDBusMessage::createMethodCall(u"org.freedesktop.ScreenSaver"_s,
            u"/org/freedesktop/ScreenSaver"_s, u"org.freedesktop.ScreenSaver"_s, u"UnInhibit"_s);
        call << *m_held->cookie;
        // No answer is waited for, so the destructor does not stall on a slow bus.
        QDBusConnection::sessionBus().call(call, QDBus::NoBlock);
    }
    // Closing the descriptor ends logind's hold.
    m_held.reset();
}

StayAwake::StayAwake(std::unique_ptr<SleepInhibitor> inhibitor) : m_inhibitor(std::move(inhibitor)) { }

StayAwake::~StayAwake()
{
    set(false);
}

void StayAwake::set(bool on)
{
    if (on == m_active || !m_inhibitor)
        return;
    if (on) {
        // A refusal leaves m_active false, so the next set(true) gets past the check above and
        // asks again.
        m_active = m_inhibitor->hold(reason);
        return;
    }
    m_inhibitor->release();
    m_active = false;
}

} // namespace velto
