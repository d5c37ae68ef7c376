#pragma once

#include <QtGlobal>

namespace velto::OpenFiles {

// How many descriptors this process may have open.
quint64 limit();
// Raises that to the most the system allows this process, so that sockets
// peers hold never leave a save without a file; returns the limit in force.
// Called once, early at start-up.
quint64 raiseLimit();

} // namespace velto::OpenFiles
