#pragma once

#include "platform/DnsSd.h"

#include <functional>
#include <memory>

namespace velto {

// A DnsSd whose real one is made later: announcements and browses asked for
// before start() are held and handed to it then, with their latest TXT
// records. Until then nothing is announced or found, as while a daemon is
// still starting. A real one that cannot be made leaves them without effect.
// Handles may outlive this object and then do nothing.
class DeferredDnsSd final : public DnsSd {
public:
    using Make = std::function<std::unique_ptr<DnsSd>()>;

    explicit DeferredDnsSd(Make make);
    ~DeferredDnsSd() override;
    DeferredDnsSd(const DeferredDnsSd&) = delete;
    DeferredDnsSd& operator=(const DeferredDnsSd&) = delete;

    // Makes the real one, once, and hands it what is held.
    void start();

    std::unique_ptr<Announcement> announce(
        const QString& name, const QString& type, quint16 port, const Txt& txt) override;
    std::unique_ptr<Browser> browse(const QString& type, ResultsHandler onResults) override;

private:
    struct State;
    class HeldAnnouncement;
    class HeldBrowser;
    std::shared_ptr<State> m_state;
};

} // namespace velto
