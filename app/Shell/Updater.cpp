#include "app/Shell/Updater.h"

namespace velto {

Updater::Updater(const RunSwitches& switches)
    : m_available(decideAvailable(hasFeed, switches))
{
}

bool Updater::decideAvailable(bool feed, const RunSwitches& switches)
{
    if (!feed)
        return false;
    const bool testRun = switches.scenario || switches.data;
    if (!testRun)
        return true;
    return switches.forceUpdater;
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
