#pragma once

#include "platform/DnsSd.h"

#include <memory>

namespace velto {

// DNS-SD through the desktop's daemon (Avahi on the system bus), driven by
// the Qt event loop of the thread that makes it. Without a daemon nothing is
// announced or found; announcements and browses start, and start again,
// whenever the daemon (re)appears. Announcements and browsers must not
// outlive its event loop; they may outlive the object itself and then do
// nothing. It lives in the discovery module.
class DaemonDnsSd : public DnsSd {
public:
    // Whether the daemon currently answers.
    virtual bool isRunning() const = 0;

    // Loads the discovery module; none when it cannot be loaded (logged).
    static std::unique_ptr<DaemonDnsSd> make();
};

// The discovery module's interface object.
class DiscoveryModule {
public:
    virtual std::unique_ptr<DaemonDnsSd> make() const = 0;

protected:
    ~DiscoveryModule() = default;
};

} // namespace velto
