#include "app/AppCore.h"

// The library's sync, backups, cloud refresh and opened files are the
// library members of the application object; start-up calls them in this
// order. Until they watch and sync, the library is read once at start.

namespace velto {

void AppCore::startWatching() { }

void AppCore::syncLibrary(std::function<void()> then)
{
    if (then)
        then();
}

void AppCore::backupInBackground(bool) { }

void AppCore::refreshICloud() { }

void AppCore::connectOpenedFiles() { }

} // namespace velto
