#pragma once

#include <QProcessEnvironment>
#include <QString>

#include <optional>

namespace velto {

// How this run was started by a developer, the screenshot runs or a
// scenario: read from the environment once at start and handed to the parts
// that behave differently for them. Empty for a user's own run.
struct RunSwitches {
    // VELTO_DATA: the folder of the database, settings, secrets and previews
    // in place of the user's. Set but empty, it still counts as set.
    std::optional<QString> data;
    // VELTO_SHOTS: screenshots, with fresh settings and nothing on the network.
    bool shots = false;
    // VELTO_SCENARIO: a scripted run, offline unless it has a live role.
    bool scenario = false;
    // VELTO_LIVE_ROLE: a scenario that shares live.
    bool liveRole = false;
    // VELTO_NO_NETWORK
    bool noNetwork = false;
    // VELTO_LOCAL_ONLY: the peer network uses no relays.
    bool localOnly = false;
    // VELTO_PEERS: peer addresses to try besides those found.
    QString peers;
    // VELTO_CLOUD_FOLDER: the cloud library's folder in place of the chosen one.
    std::optional<QString> cloudFolder;
    // VELTO_REPORT_FIRST_FRAME: a line on standard error once the first window is out.
    bool reportFirstFrame = false;
    // VELTO_FORCE_UPDATER=1: the updater runs in a development run too.
    bool forceUpdater = false;

    static RunSwitches from(const QProcessEnvironment& environment);

    // Offline for screenshots, VELTO_NO_NETWORK, and a scenario without a
    // live role: only presence counts.
    bool usesNetwork() const { return !shots && !noNetwork && (!scenario || liveRole); }
    // Screenshots and scenarios stay hidden from devices nearby.
    bool advertisesNearby() const { return !shots && !scenario; }
    // A run on data of its own or from a script, not the user's.
    bool isTestRun() const { return data || shots || scenario; }
};

} // namespace velto
