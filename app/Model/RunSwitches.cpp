/*
 * Turns the process environment handed in into one plain value of run switches, reading three
 * ways: by presence, by text, or by an exact match.
 */
#include "app/Model/RunSwitches.h"

namespace velto {

using namespace Qt::StringLiterals;

RunSwitches RunSwitches::from(const QProcessEnvironment& environment)
{
    const auto optional = [&](const QString& name) {
        return environment.contains(name) ? std::optional(environment.value(name)) : std::nullopt;
    };
    RunSwitches switches;
    switches.data = optional(u"VELTO_DATA"_s);
    // Presence alone decides here, so VELTO_SHOTS=0 still turns it on.
    switches.shots = environment.contains(u"VELTO_SHOTS"_s);
    switches.scenario = environment.contains(u"VELTO_SCENARIO"_s);
    switches.liveRole = environment.contains(u"VELTO_LIVE_ROLE"_s);
    switches.noNetwork = environment.contains(u"VELTO_NO_NETWORK"_s);
    switches.localOnly = environment.contains(u"VELTO_LOCAL_ONLY"_s);
    // Unset and empty both give an empty string.
    switches.peers = environment.value(u"VELTO_PEERS"_s);
    switches.cloudFolder = optional(u"VELTO_CLOUD_FOLDER"_s);
    switches.reportFirstFrame = environment.contains(u"VELTO_REPORT_FIRST_FRAME"_s);
    // Unlike the flags above, 0 or true leaves this off.
    switches.forceUpdater = environment.value(u"VELTO_FORCE_UPDATER"_s) == u"1";
    return switches;
}

} // namespace velto
