#include "app/AppCore.h"

#include "app/Preferences.h"


// The library members of the application object: watching and syncing the
// library folder, backups, the cloud folder and opened files. Start-up calls
// them in this order. Until they watch and sync, the library is read once at
// start and no backup is made.

namespace velto {

void AppCore::startWatching() { }

void AppCore::syncLibrary(std::function<void()> then)
{
    if (then)
        then();
}

void AppCore::backupInBackground(bool) { }

void AppCore::refreshICloud()
{
    const QString chosen = CloudLibrary::chosenFolder(m_preferences.settings());
    m_background.start([this, chosen, scheduler = &m_scheduler, alive = m_lifetime.token()] {
        const CloudLibrary::State state = CloudLibrary::resolve(chosen);
        scheduler->post(alive, [this, state] {
            CloudLibrary::remember(m_preferences.settings(), state);
            if (state == m_iCloudState)
                return;
            setICloudState(state);
            bumpStorageVersion();
        });
    });
}

void AppCore::connectOpenedFiles() { }

} // namespace velto
