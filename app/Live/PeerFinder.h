#pragma once

#include "platform/DnsSd.h"
#include "platform/PeerTransport.h"
#include "platform/Scheduler.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace velto {

// Finds where a peer listens from its endpoint id alone. Address hints come
// first; then the local network, where every bound endpoint announces itself
// over DNS-SD under a name made from its id. There is no relay: a peer
// outside the local network is found only through a hint. Main thread only.
class PeerFinder {
public:
    using Address = PeerTransport::Address;
    using Hints = QHash<QByteArray, QList<Address>>;
    using Found = std::function<void(QList<Address> addresses)>;

    static const QString serviceType;
    // A search that turns up nothing gives up after this long.
    static constexpr double findSeconds = 15;

    // "id=host:port" pairs apart by white space, commas or semicolons, the id
    // as 64 hexadecimal digits or as its instance name, an IPv6 host in
    // brackets. Pairs that do not read are skipped.
    static Hints parseHints(QStringView text);

    // One DNS label: the id's 52 base32 characters, lower case.
    static QString instanceName(QByteArrayView id);
    // None for anything that is not the name of a 32-byte id.
    static std::optional<QByteArray> idFromInstanceName(QStringView name);

    // Without DNS-SD only hints find peers.
    PeerFinder(Scheduler& scheduler, DnsSd* dnsSd, Hints hints = {});
    ~PeerFinder();
    PeerFinder(const PeerFinder&) = delete;
    PeerFinder& operator=(const PeerFinder&) = delete;

    // Announces this endpoint until withdraw() or a new announcement.
    void announce(QByteArrayView id, quint16 port);
    void withdraw();

    // found is called once, never from inside this call: the hinted addresses
    // followed by those the local network announces, or, without a hint,
    // once the network announces the peer; empty when nothing turned up in
    // findSeconds. An id of the wrong length finds nothing.
    void find(const QByteArray& id, Found found);

private:
    struct Search {
        QByteArray id;
        Found found;
        Scheduler::Handle timer;
    };

    QList<Address> announced(const QByteArray& id) const;
    void resultsChanged(const QList<DnsSd::Result>& results);
    void settle(const std::shared_ptr<Search>& search, QList<Address> addresses);

    Scheduler& m_scheduler;
    DnsSd* m_dnsSd;
    Hints m_hints;
    std::unique_ptr<DnsSd::Announcement> m_announcement;
    std::unique_ptr<DnsSd::Browser> m_browser;
    QList<DnsSd::Result> m_results;
    std::vector<std::shared_ptr<Search>> m_searches;
    Lifetime m_lifetime;
};

} // namespace velto
