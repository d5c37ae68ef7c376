/*
 * Defines the logging categories with info as their default threshold, so debug messages stay off
 * until a logging rule turns them on.
 */
#include "platform/Logging.h"

namespace velto {

Q_LOGGING_CATEGORY(lcStore, "velto.store", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMirror, "velto.mirror", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSync, "velto.sync", QtInfoMsg)
Q_LOGGING_CATEGORY(lcImport, "velto.import", QtInfoMsg)
Q_LOGGING_CATEGORY(lcLive, "velto.live", QtInfoMsg)
Q_LOGGING_CATEGORY(lcNearby, "velto.nearby", QtInfoMsg)
Q_LOGGING_CATEGORY(lcFonts, "velto.fonts", QtInfoMsg)
Q_LOGGING_CATEGORY(lcModules, "velto.modules", QtInfoMsg)

} // namespace velto
