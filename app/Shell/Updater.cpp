#include "app/Shell/Updater.h"

namespace velto {

Updater::Updater(bool available)
    : m_available(available)
{
}

Updater& Updater::shared()
{
    static Updater instance(decideAvailable(hasFeed, QProcessEnvironment::systemEnvironment()));
    return instance;
}

bool Updater::decideAvailable(bool feed, const QProcessEnvironment& environment)
{
    if (!feed)
        return false;
    const bool testRun = environment.contains(QStringLiteral("VELTO_SCENARIO"))
        || environment.contains(QStringLiteral("VELTO_DATA"));
    if (!testRun)
        return true;
    return environment.value(QStringLiteral("VELTO_FORCE_UPDATER")) == u"1";
}

void Updater::start()
{
    // Without a feed there is no updater to start; canCheck stays false.
}

void Updater::setAutomaticallyChecks(bool on)
{
    if (on || !m_pendingVersion)
        return;
    m_pendingVersion.reset();
    Q_EMIT pendingVersionChanged();
}

void Updater::checkForUpdates()
{
}

} // namespace velto
