#pragma once

#include "app/Model/RunSwitches.h"

#include <QObject>
#include <QString>

#include <optional>

namespace velto {

// The software-update hook. No update feed is published for Linux builds, so
// the hook stays off: no check ever runs and the menu and settings show no
// update controls. Distribution packages update the application instead.
class Updater final : public QObject {
    Q_OBJECT

public:
    // On or off for good by the run's switches; the application shell owns the one of a run.
    explicit Updater(const RunSwitches& switches);

    // Whether an update feed is named at all; none is on Linux.
    static constexpr bool hasFeed = false;
    // On with a feed, except in development and scenario runs, where only
    // the forcing switch turns it on.
    static bool decideAvailable(bool feed, const RunSwitches& switches);

    bool isAvailable() const { return m_available; }
    bool canCheck() const { return m_canCheck; }
    const std::optional<QString>& pendingVersion() const { return m_pendingVersion; }

    // Called once after launching; does nothing while the hook is off.
    void start();
    bool automaticallyChecks() const { return false; }
    // Switching automatic checks off forgets a waiting reminder.
    void setAutomaticallyChecks(bool on);
    // A check the user asked for; nothing without a feed.
    void checkForUpdates();

Q_SIGNALS:
    void pendingVersionChanged();

private:
    bool m_available;
    bool m_canCheck = false;
    std::optional<QString> m_pendingVersion;
};

} // namespace velto
