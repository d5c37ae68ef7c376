/*
 * Queues announcements and browses until a DNS-SD implementation can be made, then replays them on
 * it. Each request returns a handle the caller owns; before start() a raw pointer to it also sits
 * in the shared State. start() runs the factory and starts the queued handles, while later
 * requests go straight to the result. Handles hold State weakly and take themselves out of its
 * lists when destroyed.
 */
#include "platform/DeferredDnsSd.h"

#include "platform/DaemonDnsSd.h"
#include "platform/Modules.h"

#include <algorithm>
#include <vector>

namespace velto {

std::unique_ptr<DaemonDnsSd> DaemonDnsSd::make()
{
    const auto* module = Modules::load<DiscoveryModule>("discovery");
    return module ? module->make() : nullptr;
}

struct DeferredDnsSd::State {
    Make make;
    bool started = false;
    std::unique_ptr<DnsSd> real;
    // Not owned: each handle erases its own pointer in its destructor, so start() meets no
    // dangling one.
    std::vector<HeldAnnouncement*> announcements;
    std::vector<HeldBrowser*> browsers;
};

class DeferredDnsSd::HeldAnnouncement final : public Announcement {
public:
    HeldAnnouncement(std::weak_ptr<State> state, QString name, QString type, quint16 port, Txt txt)
        : m_state(std::move(state))
        , m_name(std::move(name))
        , m_type(std::move(type))
        , m_port(port)
        , m_txt(std::move(txt))
    {
    }
    ~HeldAnnouncement() override
    {
        if (const auto state = m_state.lock())
            std::erase(state->announcements, this);
    }

    void setTxt(const Txt& txt) override
    {
        // Kept even before a real announcement exists, since start() announces with m_txt: set
        // a=1, then a=2 before start(), and only a=2 goes out.
        m_txt = txt;
        if (m_real)
            m_real->setTxt(txt);
    }

    void start(DnsSd& real) { m_real = real.announce(m_name, m_type, m_port, m_txt); }

private:
    std::weak_ptr<State> m_state;
    QString m_name;
    QString m_type;
    quint16 m_port;
    Txt m_txt;
    // Null until start(); owned here, so destroying the handle withdraws the real announcement
    // too.
    std::unique_ptr<Announcement> m_real;
};

class DeferredDnsSd::HeldBrowser final : public Browser {
public:
    HeldBrowser(std::weak_ptr<State> state, QString type, ResultsHandler onResults)
        : m_state(std::move(state))
        , m_type(std::move(type))
        , m_onResults(std::move(onResults))
    {
    }
    ~HeldBrowser() override
    {
        if (const auto state = m_state.lock())
            std::erase(state->browsers, this);
    }

    void start(DnsSd& real) { m_real = real.browse(m_type, m_onResults); }

private:
    std::weak_ptr<State> m_state;
    QString m_type;
    ResultsHandler m_onResults;
    std::unique_ptr<Browser> m_real;
};

DeferredDnsSd::DeferredDnsSd(Make make)
    : m_state(std::make_shared<State>())
{
    m_state->make = std::move(make);
}

DeferredDnsSd::~DeferredDnsSd() = default;

void DeferredDnsSd::start()
{
    State& state = *m_state;
    if (state.started)
        return;
    // Set whether or not make yields anything: a second call returns above, and a failed make is
    // not retried.
    state.started = true;
    if (state.make)
        state.real = state.make();
    if (!state.real)
        return;
    for (HeldAnnouncement* announcement : state.announcements)
        announcement->start(*state.real);
    for (HeldBrowser* browser : state.browsers)
        browser->start(*state.real);
}

std::unique_ptr<DnsSd::Announcement> DeferredDnsSd::announce(
    const QString& name, const QString& type, quint16 port, const Txt& txt)
{
    // With a real one the handle starts at once; before start() it is queued; after a start() that
    // made nothing it is neither, and stays inert.
    auto held = std::make_unique<HeldAnnouncement>(m_state, name, type, port, txt);
    if (m_state->real)
        held->start(*m_state->real);
    else if (!m_state->started)
        m_state->announcements.push_back(held.get());
    return held;
}

std::unique_ptr<DnsSd::Browser> DeferredDnsSd::browse(const QString& type, ResultsHandler onResults)
{
    auto held = std::make_unique<HeldBrowser>(m_state, type, std::move(onResults));
    if (m_state->real)
        held->start(*m_state->real);
    else if (!m_state->started)
        m_state->browsers.push_back(held.get());
    return held;
}

} // namespace velto
