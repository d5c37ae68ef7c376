// The discovery module: DNS-SD through the Avahi daemon.
#include "platform/DaemonDnsSd.h"
#include "platform/Lifetime.h"
#include "platform/Threading.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>
#include <avahi-common/timeval.h>
#include <avahi-common/watch.h>

#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/time.h>

#include <algorithm>
#include <cmath>
#include <vector>

// Avahi's poll interface names its opaque types in the global namespace.
struct AvahiWatch {
    // One watch per descriptor Avahi asks for. A null read or write pointer means that direction
    // is not being watched.
    int fd;
    // Set just before the callback runs, so that watchGetEvents answers with the event being
    // delivered.
    AvahiWatchEvent happened;
    AvahiWatchCallback callback;
    void* userdata;
    QPointer<QSocketNotifier> read;
    QPointer<QSocketNotifier> write;
};

struct AvahiTimeout {
    QPointer<QTimer> timer;
    AvahiTimeoutCallback callback;
    void* userdata;
};

namespace velto {

class AvahiDnsSd final : public DaemonDnsSd {
public:
    AvahiDnsSd();
    ~AvahiDnsSd() override;
    AvahiDnsSd(const AvahiDnsSd&) = delete;
    AvahiDnsSd& operator=(const AvahiDnsSd&) = delete;

    bool isRunning() const override;
    std::unique_ptr<Announcement> announce(
        const QString& name, const QString& type, quint16 port, const Txt& txt) override;
    std::unique_ptr<Browser> browse(const QString& type, ResultsHandler onResults) override;

private:
    struct Private;
    class Registration;
    class Watcher;
    std::shared_ptr<Private> d;
};

namespace {

Q_LOGGING_CATEGORY(lcDnsSd, "velto.dnssd", QtInfoMsg)

// Avahi may free a watch or timeout from inside its own callback, so Qt
// objects go through deleteLater and are disabled first.
void retire(QObject* object)
{
    if (object)
        object->deleteLater();
}

// The notifier has no parent, so watchUpdate has to retire it. Its lambda holds a bare w, which is
// why it must be disabled before w is deleted.
QSocketNotifier* notifier(AvahiWatch* w, QSocketNotifier::Type type, AvahiWatchEvent event)
{
    auto* n = new QSocketNotifier(w->fd, type);
    QObject::connect(n, &QSocketNotifier::activated, n, [w, event] {
        w->happened = event;
        // The callback may free w; nothing touches it afterwards.
        w->callback(w, w->fd, event, w->userdata);
    });
    return n;
}

// Brings the two notifiers in line with the wanted events, creating or retiring only what differs.
// Calling it again with the same events changes nothing.
void watchUpdate(AvahiWatch* w, AvahiWatchEvent events)
{
    // Errors and hang-ups show as readability, which is when Avahi reads and finds them.
    const bool wantRead = events & (AVAHI_WATCH_IN | AVAHI_WATCH_ERR | AVAHI_WATCH_HUP);
    const bool wantWrite = events & AVAHI_WATCH_OUT;
    if (wantRead && !w->read)
        w->read = notifier(w, QSocketNotifier::Read, AVAHI_WATCH_IN);
    if (!wantRead && w->read) {
        // deleteLater acts only once the event loop gets to it. Disabling stops the signal at
        // once, so the lambda cannot run in between with a w that has been freed.
        w->read->setEnabled(false);
        retire(w->read);
        w->read = nullptr;
    }
    if (wantWrite && !w->write)
        w->write = notifier(w, QSocketNotifier::Write, AVAHI_WATCH_OUT);
    if (!wantWrite && w->write) {
        w->write->setEnabled(false);
        retire(w->write);
        w->write = nullptr;
    }
}

AvahiWatch* watchNew(
    const AvahiPoll*, int fd, AvahiWatchEvent events, AvahiWatchCallback callback, void* userdata)
{
    auto* w = new AvahiWatch {fd, AvahiWatchEvent(0), callback, userdata, nullptr, nullptr};
    watchUpdate(w, events);
    return w;
}

AvahiWatchEvent watchGetEvents(AvahiWatch* w)
{
    return w->happened;
}

void watchFree(AvahiWatch* w)
{
    // Asking for no events retires both notifiers, which leaves nothing pointing at w when it is
    // deleted.
    watchUpdate(w, AvahiWatchEvent(0));
    delete w;
}

// Avahi's times are absolute, on the clock gettimeofday reads.
void timeoutUpdate(AvahiTimeout* t, const struct timeval* tv)
{
    // No time means disarmed, not freed: Avahi may arm the same timeout again with a later update.
    if (!tv) {
        t->timer->stop();
        return;
    }
    struct timeval now;
    gettimeofday(&now, nullptr);
    const AvahiUsec micros = avahi_timeval_diff(tv, &now);
    // Rounded up so the timer does not fire before the time asked for: 1500 microseconds become 2
    // ms, not 1. A time already past gives a negative difference, clamped to 0, and fires on the
    // next pass of the event loop. The upper bound is the largest int, which is what start takes.
    const double ms = std::clamp(std::ceil(double(micros) / 1000.0), 0.0, 2147483647.0);
    t->timer->start(int(ms));
}

AvahiTimeout* timeoutNew(
    const AvahiPoll*, const struct timeval* tv, AvahiTimeoutCallback callback, void* userdata)
{
    auto* t = new AvahiTimeout {new QTimer, callback, userdata};
    // Avahi's timeouts fire once and are armed again through timeoutUpdate, so the timer must not
    // repeat.
    t->timer->setSingleShot(true);
    t->timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(t->timer, &QTimer::timeout, t->timer, [t] { t->callback(t, t->userdata); });
    timeoutUpdate(t, tv);
    return t;
}

void timeoutFree(AvahiTimeout* t)
{
    // Stopped before t goes, since the timer itself lives on until deleteLater takes effect and
    // its lambda still holds t.
    t->timer->stop();
    retire(t->timer);
    delete t;
}

// The entries are positional and must follow the order of AvahiPoll's members. The first is its
// userdata, null because each watch and timeout carries all it needs. Avahi keeps the pointer
// given to avahi_client_new, so the table has to outlive every client.
const AvahiPoll qtPoll {
    nullptr,
    watchNew,
    watchUpdate,
    watchGetEvents,
    watchFree,
    timeoutNew,
    timeoutUpdate,
    timeoutFree,
};

// The caller owns the list and frees it with avahi_string_list_free. An empty map gives a null
// list, which Avahi takes as an empty one.
AvahiStringList* toStringList(const DnsSd::Txt& txt)
{
    AvahiStringList* list = nullptr;
    for (auto it = txt.cbegin(); it != txt.cend(); ++it) {
        // The value goes in with its size, so it may hold any bytes, zeros included. The temporary
        // key lives until the call returns, and Avahi copies both.
        list = avahi_string_list_add_pair_arbitrary(list, it.key().toUtf8().constData(),
            reinterpret_cast<const uint8_t*>(it.value().constData()), size_t(it.value().size()));
    }
    // Adding prepends; the record keeps the map's order.
    return avahi_string_list_reverse(list);
}

// Reads the list without taking it over. Entries that cannot be split into a pair are skipped, and
// a key without "=" gets a null value.
DnsSd::Txt fromStringList(AvahiStringList* list)
{
    DnsSd::Txt txt;
    for (AvahiStringList* l = list; l; l = avahi_string_list_get_next(l)) {
        char* key = nullptr;
        char* value = nullptr;
        size_t size = 0;
        if (avahi_string_list_get_pair(l, &key, &value, &size) != 0)
            continue;
        const QString name = QString::fromUtf8(key);
        // The first of repeated keys counts.
        if (!txt.contains(name))
            txt.insert(name, value ? QByteArray(value, qsizetype(size)) : QByteArray());
        // Avahi allocated both strings for this pair, so they are freed with its own function. A
        // null value is accepted.
        avahi_free(key);
        avahi_free(value);
    }
    return txt;
}

// Goes through the address's text form, which serves IPv4 and IPv6 alike. For example, fe80::1
// seen on interface 2 becomes fe80::1%2, while a routable address gets no scope.
DnsSd::Endpoint toEndpoint(const AvahiAddress* address, AvahiIfIndex interface, uint16_t port)
{
    char text[AVAHI_ADDRESS_STR_MAX];
    avahi_address_snprint(text, sizeof text, address);
    QHostAddress host(QString::fromLatin1(text));
    // A link-local IPv6 address only means something with its interface.
    if (host.protocol() == QAbstractSocket::IPv6Protocol && host.isLinkLocal())
        host.setScopeId(QString::number(interface));
    return {host, port};
}

} // namespace

// The state shared by the client's callbacks and the announcements and browsers handed out.
// AvahiDnsSd holds the one lasting reference; the others hold weak ones, so they may outlive it.
struct AvahiDnsSd::Private : std::enable_shared_from_this<Private> {
    ~Private();

    void connect();
    void restartLater();
    static void clientCallback(AvahiClient* client, AvahiClientState state, void* userdata);

    AvahiClient* client = nullptr;
    AvahiClientState state = AVAHI_CLIENT_CONNECTING;
    // Receiver of the queued calls. Qt drops those still pending when it is destroyed with this
    // struct.
    QObject context;
    // Not owned. Registrations and watchers belong to the callers and take themselves out of these
    // lists in their destructors.
    std::vector<Registration*> registrations;
    std::vector<Watcher*> watchers;
};

// One announced service. It keeps what is needed to publish the record again, because the entry
// group is lost with each client and emptied when the host name changes.
class AvahiDnsSd::Registration final : public Announcement {
public:
    Registration(std::weak_ptr<Private> owner, QString name, QString type, quint16 port, Txt txt)
        : m_owner(std::move(owner))
        , m_name(name.toUtf8())
        , m_type(type.toUtf8())
        , m_port(port)
        , m_txt(std::move(txt))
    {
    }

    ~Registration() override
    {
        // The owner may already be gone. Its destructor has then called forget, so m_group is null
        // and is not freed a second time.
        if (const auto owner = m_owner.lock())
            std::erase(owner->registrations, this);
        if (m_group)
            avahi_entry_group_free(m_group);
    }

    void setTxt(const Txt& txt) override
    {
        if (txt == m_txt)
            return;
        // Stored before the group is looked at: with no daemon, or while the group is empty,
        // nothing is sent and the next start publishes the new value.
        m_txt = txt;
        if (!m_group || avahi_entry_group_is_empty(m_group))
            return;
        AvahiStringList* list = toStringList(m_txt);
        const int error = avahi_entry_group_update_service_txt_strlst(m_group, AVAHI_IF_UNSPEC,
            AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0), m_name, m_type, nullptr, list);
        avahi_string_list_free(list);
        if (error < 0)
            qCWarning(lcDnsSd) << "Cannot update the announcement of" << m_name << avahi_strerror(error);
    }

    // Runs each time the client reaches the running state, and from announce if it is running
    // already. A group that still has its record is left alone; one that is new or was reset is
    // filled and committed.
    void start(AvahiClient* client)
    {
        if (!m_group)
            m_group = avahi_entry_group_new(client, groupCallback, this);
        if (!m_group) {
            qCWarning(lcDnsSd) << "Cannot announce" << m_name << avahi_strerror(avahi_client_errno(client));
            return;
        }
        if (!avahi_entry_group_is_empty(m_group))
            return;
        AvahiStringList* list = toStringList(m_txt);
        int error = avahi_entry_group_add_service_strlst(m_group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
            AvahiPublishFlags(0), m_name, m_type, nullptr, nullptr, m_port, list);
        avahi_string_list_free(list);
        // Nothing reaches the network before the commit, which is skipped if the service could not
        // be added.
        if (error >= 0)
            error = avahi_entry_group_commit(m_group);
        if (error < 0)
            qCWarning(lcDnsSd) << "Cannot announce" << m_name << avahi_strerror(error);
    }

    // The daemon renames the host; the record is made again once it runs.
    void reset()
    {
        if (m_group)
            avahi_entry_group_reset(m_group);
    }

    // The client and everything made with it are gone.
    void forget() { m_group = nullptr; }

private:
    static void groupCallback(AvahiEntryGroup* group, AvahiEntryGroupState state, void* userdata)
    {
        const auto* self = static_cast<Registration*>(userdata);
        // The name is the caller's identity and is never changed to dodge
        // another announcer; that one keeps it.
        if (state == AVAHI_ENTRY_GROUP_COLLISION)
            qCWarning(lcDnsSd) << "Another service announces" << self->m_name;
        else if (state == AVAHI_ENTRY_GROUP_FAILURE)
            qCWarning(lcDnsSd) << "Announcement of" << self->m_name << "failed"
                               << avahi_strerror(avahi_client_errno(avahi_entry_group_get_client(group)));
    }

    std::weak_ptr<Private> m_owner;
    QByteArray m_name;
    QByteArray m_type;
    quint16 m_port;
    Txt m_txt;
    AvahiEntryGroup* m_group = nullptr;
};

// One browse for a type. The browser reports names, each name gets a resolver, and the resolvers'
// answers make up the list given to the handler. Without a client it waits in the owner's list
// until start is called.
class AvahiDnsSd::Watcher final : public Browser {
public:
    Watcher(std::weak_ptr<Private> owner, QString type, ResultsHandler onResults)
        : m_owner(std::move(owner))
        , m_type(type.toUtf8())
        , m_onResults(std::move(onResults))
    {
    }

    ~Watcher() override
    {
        // Leaves the list first so the client's callbacks no longer reach this object, then frees
        // what it made.
        if (const auto owner = m_owner.lock())
            std::erase(owner->watchers, this);
        stop();
    }

    void start(AvahiClient* client)
    {
        // Running may be reported again, as after a change of host name. The browser survives
        // that, so a second one is not made.
        if (m_browser)
            return;
        m_browser = avahi_service_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, m_type, nullptr,
            AvahiLookupFlags(0), browserCallback, this);
        if (!m_browser)
            qCWarning(lcDnsSd) << "Cannot browse" << m_type << avahi_strerror(avahi_client_errno(client));
    }

    // Frees what was made with the client, while it still exists.
    void stop()
    {
        // Each resolver holds a pointer to its Found, so all are freed before forget clears the
        // entries. If the client went first, forget has already run and there is nothing left to
        // free here.
        for (const auto& found : m_found) {
            if (found->resolver)
                avahi_service_resolver_free(found->resolver);
        }
        if (m_browser)
            avahi_service_browser_free(m_browser);
        forget();
    }

    // The client is gone, and so is everything found through it.
    void forget()
    {
        m_browser = nullptr;
        // Looked at before clearing: the handler hears of the loss, as an empty list, only if it
        // could have had something to lose.
        const bool hadResults = std::any_of(
            m_found.begin(), m_found.end(), [](const auto& f) { return f->result.has_value(); });
        m_found.clear();
        if (hadResults)
            changed();
    }

private:
    // One sighting of a service, keyed by interface, protocol, name, type and domain. A service
    // seen over both IPv4 and IPv6 on one interface has two entries and can give two results of
    // the same name.
    struct Found {
        Watcher* watcher;
        AvahiIfIndex interface;
        AvahiProtocol protocol;
        QByteArray name;
        QByteArray type;
        QByteArray domain;
        AvahiServiceResolver* resolver = nullptr;
        // Empty until the resolver first answers; such an entry is left out of the results.
        std::optional<Result> result;
    };

    static void browserCallback(AvahiServiceBrowser* browser, AvahiIfIndex interface, AvahiProtocol protocol,
        AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
        AvahiLookupResultFlags, void* userdata)
    {
        auto* self = static_cast<Watcher*>(userdata);
        switch (event) {
        case AVAHI_BROWSER_NEW:
            self->add(avahi_service_browser_get_client(browser), interface, protocol, name, type, domain);
            break;
        case AVAHI_BROWSER_REMOVE:
            self->remove(interface, protocol, name, type, domain);
            break;
        case AVAHI_BROWSER_FAILURE:
            qCWarning(lcDnsSd) << "Browsing" << self->m_type << "failed"
                               << avahi_strerror(
                                      avahi_client_errno(avahi_service_browser_get_client(browser)));
            break;
        case AVAHI_BROWSER_ALL_FOR_NOW:
        case AVAHI_BROWSER_CACHE_EXHAUSTED:
            break;
        }
    }

    // A resolver kept open reports again whenever the TXT or address changes.
    static void resolverCallback(AvahiServiceResolver*, AvahiIfIndex interface, AvahiProtocol,
        AvahiResolverEvent event, const char* name, const char*, const char*, const char*,
        const AvahiAddress* address, uint16_t port, AvahiStringList* txt, AvahiLookupResultFlags,
        void* userdata)
    {
        auto* found = static_cast<Found*>(userdata);
        // A failed resolve leaves the last known result in place. Only the browser's remove event
        // takes an entry away.
        if (event != AVAHI_RESOLVER_FOUND || !address)
            return;
        Result result {QString::fromUtf8(name), fromStringList(txt), toEndpoint(address, interface, port)};
        // Repeated answers with nothing new stop here, so the handler is not called for them. An
        // empty result equals no answer, so the first one gets through.
        if (found->result == result)
            return;
        found->result = std::move(result);
        found->watcher->changed();
    }

    auto find(AvahiIfIndex interface, AvahiProtocol protocol, const char* name, const char* type,
        const char* domain)
    {
        return std::find_if(m_found.begin(), m_found.end(), [&](const auto& f) {
            return f->interface == interface && f->protocol == protocol && f->name == name && f->type == type
                && f->domain == domain;
        });
    }

    void add(AvahiClient* client, AvahiIfIndex interface, AvahiProtocol protocol, const char* name,
        const char* type, const char* domain)
    {
        if (find(interface, protocol, name, type, domain) != m_found.end())
            return;
        // The resolver gets the entry's address as its userdata. Entries are therefore held by
        // pointer, so that growth of m_found does not move them.
        auto found = std::make_unique<Found>(Found {this, interface, protocol, name, type, domain});
        // The protocol is passed twice: the service is looked up over it, and the address asked
        // for is of the same family.
        found->resolver = avahi_service_resolver_new(client, interface, protocol, name, type, domain,
            protocol, AvahiLookupFlags(0), resolverCallback, found.get());
        if (!found->resolver)
            qCWarning(lcDnsSd) << "Cannot resolve" << name << avahi_strerror(avahi_client_errno(client));
        m_found.push_back(std::move(found));
    }

    void remove(AvahiIfIndex interface, AvahiProtocol protocol, const char* name, const char* type,
        const char* domain)
    {
        const auto it = find(interface, protocol, name, type, domain);
        if (it == m_found.end())
            return;
        // Read before the entry is erased. A service that vanishes before it was resolved was
        // never in the results, so its removal is not reported.
        const bool hadResult = (*it)->result.has_value();
        // Freed before the entry its callback points to.
        if ((*it)->resolver)
            avahi_service_resolver_free((*it)->resolver);
        m_found.erase(it);
        if (hadResult)
            changed();
    }

    // Handlers run from the event loop, never inside an Avahi callback, so
    // they may stop this browser or the whole client.
    void changed()
    {
        // With the owner expired there is no context to post to. This is the case when Private's
        // destructor calls forget, so tearing down the client delivers nothing.
        const auto owner = m_owner.lock();
        if (m_deliveryPosted || !owner)
            return;
        // Changes are gathered: if three services resolve before the event loop gets to the posted
        // call, the handler runs once, with all three.
        m_deliveryPosted = true;
        QMetaObject::invokeMethod(
            &owner->context,
            m_lifetime.bind([this] {
                // Cleared before the handler runs, so a change made while it runs posts another
                // delivery.
                m_deliveryPosted = false;
                // A copy, because the handler may destroy this watcher and m_onResults with it.
                // The results are collected before the call, and no member is touched after it.
                const ResultsHandler handler = m_onResults;
                handler(results());
            }),
            Qt::QueuedConnection);
    }

    QList<Result> results() const
    {
        QList<Result> out;
        for (const auto& found : m_found) {
            if (found->result)
                out.append(*found->result);
        }
        return out;
    }

    std::weak_ptr<Private> m_owner;
    QByteArray m_type;
    ResultsHandler m_onResults;
    AvahiServiceBrowser* m_browser = nullptr;
    std::vector<std::unique_ptr<Found>> m_found;
    bool m_deliveryPosted = false;
    Lifetime m_lifetime;
};

// Freeing the client also frees its groups, browsers and resolvers. Those who hold pointers to
// them must forget them first, or their destructors would free them again.
AvahiDnsSd::Private::~Private()
{
    for (Registration* registration : registrations)
        registration->forget();
    for (Watcher* watcher : watchers)
        watcher->forget();
    if (client)
        avahi_client_free(client);
}

// The callback normally sets client and state, so the returned pointer is used only to notice
// failure.
void AvahiDnsSd::Private::connect()
{
    int error = 0;
    // Without a daemon the client waits for one rather than failing.
    if (!avahi_client_new(&qtPoll, AVAHI_CLIENT_NO_FAIL, clientCallback, this, &error))
        qCWarning(lcDnsSd) << "No DNS-SD client:" << avahi_strerror(error);
}

void AvahiDnsSd::Private::restartLater()
{
    // The queued call holds a weak reference, so it does not keep the state alive. It also
    // remembers which client failed: if that one has been replaced by the time the call runs, as
    // when failure was reported twice, it does nothing.
    QMetaObject::invokeMethod(
        &context,
        [weak = weak_from_this(), failed = client] {
            const auto self = weak.lock();
            if (!self || self->client != failed)
                return;
            // Same order as in the destructor: forget, then free. The lists themselves stay, so
            // whatever is still in them starts again once the new client runs.
            for (Registration* registration : self->registrations)
                registration->forget();
            for (Watcher* watcher : self->watchers)
                watcher->forget();
            avahi_client_free(failed);
            self->client = nullptr;
            // Reset before connect, whose callback may already set a newer state.
            self->state = AVAHI_CLIENT_CONNECTING;
            self->connect();
        },
        Qt::QueuedConnection);
}

void AvahiDnsSd::Private::clientCallback(AvahiClient* client, AvahiClientState state, void* userdata)
{
    auto* self = static_cast<Private*>(userdata);
    // The first call comes from inside avahi_client_new, before it returns.
    self->client = client;
    // Set before the switch, so isRunning agrees with what the registrations and watchers are
    // being told.
    self->state = state;
    switch (state) {
    case AVAHI_CLIENT_S_RUNNING:
        for (Registration* registration : self->registrations)
            registration->start(client);
        for (Watcher* watcher : self->watchers)
            watcher->start(client);
        break;
    case AVAHI_CLIENT_S_COLLISION:
    // The host's own name is not settled in either state. Records are withdrawn, leaving the
    // groups empty, which lets start fill them again on the next running state. Browsers do not
    // depend on that name and go on.
    case AVAHI_CLIENT_S_REGISTERING:
        for (Registration* registration : self->registrations)
            registration->reset();
        break;
    case AVAHI_CLIENT_FAILURE:
        // Typically the daemon went away. The client is not freed from inside
        // its own callback; a new one waits for the daemon to come back.
        qCWarning(lcDnsSd) << "DNS-SD daemon lost:" << avahi_strerror(avahi_client_errno(client));
        self->restartLater();
        break;
    case AVAHI_CLIENT_CONNECTING:
        break;
    }
}

AvahiDnsSd::AvahiDnsSd()
    : d(std::make_shared<Private>())
{
    // Nothing here is locked. Notifiers, timers and queued calls all run on the event loop of the
    // thread that made them.
    assertMainThread();
    // Called here and not in Private's constructor: a failure reported during connect needs
    // weak_from_this, which works only once the shared pointer exists.
    d->connect();
}

AvahiDnsSd::~AvahiDnsSd() = default;

bool AvahiDnsSd::isRunning() const
{
    return d->client && d->state == AVAHI_CLIENT_S_RUNNING;
}

std::unique_ptr<DnsSd::Announcement> AvahiDnsSd::announce(
    const QString& name, const QString& type, quint16 port, const Txt& txt)
{
    auto registration = std::make_unique<Registration>(d, name, type, port, txt);
    // Listed even if the daemon is not running, in which case the running state starts it later.
    // The caller must keep the returned object, since destroying it withdraws the announcement.
    d->registrations.push_back(registration.get());
    if (isRunning())
        registration->start(d->client);
    return registration;
}

std::unique_ptr<DnsSd::Browser> AvahiDnsSd::browse(const QString& type, ResultsHandler onResults)
{
    auto watcher = std::make_unique<Watcher>(d, type, std::move(onResults));
    d->watchers.push_back(watcher.get());
    // As in announce: started now if possible, otherwise by clientCallback.
    if (isRunning())
        watcher->start(d->client);
    return watcher;
}

namespace {

class Module final : public DiscoveryModule {
public:
    std::unique_ptr<DaemonDnsSd> make() const override { return std::make_unique<AvahiDnsSd>(); }
};

} // namespace

} // namespace velto

// Unmangled, so the module can be looked up by this name. The other modules export the same name,
// so each has to be a library of its own.
extern "C" Q_DECL_EXPORT const void* velto_module()
{
    static const velto::Module module;
    // Converted to the base before it becomes a void pointer: whoever receives it must cast it
    // back to exactly DiscoveryModule.
    return static_cast<const velto::DiscoveryModule*>(&module);
}
