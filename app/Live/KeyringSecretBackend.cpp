/*
 * Reads and writes secrets through a keyring backend made by a loadable module. Both calls first
 * ask the session bus whether a Secret Service is running, then get the module's backend, made on
 * first need and kept in m_keyring, and pass the call on to it. When either step fails, the caller
 * gets a fixed failure text.
 */
#include "app/Live/SecretStore.h"

#include "platform/Modules.h"

#include <QDBusConnection>
#include <QDBusMessage>

using namespace Qt::StringLiterals;

namespace velto {

namespace {

const QString unavailable = u"no Secret Service answers on the session bus"_s;
const QString noModule = u"the keyring module cannot be loaded"_s;

} // namespace

const QString KeyringSecretBackend::busName = u"org.freedesktop.secrets"_s;

bool KeyringSecretBackend::isAvailable(int timeoutMilliseconds)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    // The question goes to the bus daemon, not to the service, and does not start it: a name
    // without a running owner counts as unavailable.
    QDBusMessage ask = QDBusMessage::createMethodCall(
        u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s, u"org.freedesktop.DBus"_s, u"NameHasOwner"_s);
    ask << busName;
    const QDBusMessage reply = bus.call(ask, QDBus::Block, timeoutMilliseconds);
    // A timeout or bus error gives no ReplyMessage and so reads as unavailable.
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
        && reply.arguments().constFirst().toBool();
}

KeyringSecretBackend::KeyringSecretBackend() = default;
KeyringSecretBackend::~KeyringSecretBackend() = default;

SecretBackend* KeyringSecretBackend::keyring()
{
    // A failed load leaves m_keyring empty, so the next call asks for the module again.
    if (!m_keyring) {
        if (const auto* module = Modules::load<KeyringModule>("keyring"))
            m_keyring = module->make(SecretStore::service);
    }
    return m_keyring.get();
}

SecretRead KeyringSecretBackend::read(const QString& item)
{
    if (!isAvailable())
        return SecretRead::failed(unavailable);
    SecretBackend* backend = keyring();
    return backend ? backend->read(item) : SecretRead::failed(noModule);
}

std::optional<QString> KeyringSecretBackend::write(const QString& item, const std::optional<QByteArray>& bytes)
{
    if (!isAvailable())
        return unavailable;
    SecretBackend* backend = keyring();
    return backend ? backend->write(item, bytes) : std::optional(noModule);
}

} // namespace velto
