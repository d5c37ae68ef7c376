#pragma once

#include "platform/DnsSd.h"

#include <memory>

namespace velto {

// DNS-SD through the Avahi daemon on the system bus, driven by the Qt event
// loop of the thread that makes it. Without a daemon nothing is announced or
// found; announcements and browses start, and start again, whenever the
// daemon (re)appears.
class AvahiDnsSd final : public DnsSd {
public:
    AvahiDnsSd();
    ~AvahiDnsSd() override;
    AvahiDnsSd(const AvahiDnsSd&) = delete;
    AvahiDnsSd& operator=(const AvahiDnsSd&) = delete;

    // Whether the daemon currently answers.
    bool isRunning() const;

    // Announcements and browsers must not outlive this object's event loop;
    // they may outlive the object itself and then do nothing.
    std::unique_ptr<Announcement> announce(
        const QString& name, const QString& type, quint16 port, const Txt& txt) override;
    std::unique_ptr<Browser> browse(const QString& type, ResultsHandler onResults) override;

private:
    struct Private;
    class Registration;
    class Watcher;
    std::shared_ptr<Private> d;
};

} // namespace velto
