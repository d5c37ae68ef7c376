/*
 * Turns an endpoint id into addresses to dial. Hints parsed from text form a fixed table, while a
 * DNS-SD browser keeps m_results current. A search that finds addresses in either is settled by a
 * posted task; otherwise it waits until results name its id or its timer runs out. All these paths
 * end in settle(), which removes the search before calling back.
 */
#include "app/Live/PeerFinder.h"

#include "core/Invite.h"

#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace velto {

namespace {

// Rounds up to whole base32 characters of five bits: 32 bytes are 256 bits, and (256 + 4) / 5
// gives 52.
constexpr qsizetype instanceNameLength = (PeerTransport::idBytes * 8 + 4) / 5;

std::optional<QByteArray> parseId(QStringView text)
{
    if (text.size() == PeerTransport::idBytes * 2) {
        const QByteArray latin = text.toLatin1();
        // The cast matters: isxdigit is undefined for a negative char, which a Latin-1 byte above
        // 127 can be.
        const bool hex
            = std::all_of(latin.begin(), latin.end(), [](char c) { return std::isxdigit(uchar(c)); });
        if (hex && QString::fromLatin1(latin) == text)
            return QByteArray::fromHex(latin);
        return std::nullopt;
    }
    return PeerFinder::idFromInstanceName(text);
}

std::optional<PeerTransport::Address> parseAddress(QStringView text)
{
    // An IPv6 host has colons of its own, so the last one splits off the port. A host that still
    // has a colon but no brackets is refused, as its last group could be mistaken for a port.
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon <= 0)
        return std::nullopt;
    QStringView host = text.first(colon);
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.sliced(1, host.size() - 2);
    else if (host.contains(u':'))
        return std::nullopt;
    bool ok = false;
    const uint port = text.sliced(colon + 1).toUInt(&ok);
    QHostAddress address;
    // The range is checked before the narrowing to quint16, which would turn 65537 into 1. Only
    // numeric addresses pass; setAddress looks up no host names.
    if (!ok || port == 0 || port > 65535 || !address.setAddress(host.toString()))
        return std::nullopt;
    return PeerTransport::Address {address, quint16(port)};
}

} // namespace

const QString PeerFinder::serviceType = u"_velto-live._tcp"_s;

PeerFinder::Hints PeerFinder::parseHints(QStringView text)
{
    static const QRegularExpression separators(u"[\\s,;]+"_s);
    Hints hints;
    for (const QStringView pair : text.toString().split(separators, Qt::SkipEmptyParts)) {
        const qsizetype equals = pair.indexOf(u'=');
        if (equals < 0)
            continue;
        const auto id = parseId(pair.first(equals));
        const auto address = parseAddress(pair.sliced(equals + 1));
        // Repeats are dropped and the order of the text is kept, which is the order PeerNetwork
        // tries them in.
        if (id && address && !hints[*id].contains(*address))
            hints[*id].append(*address);
    }
    return hints;
}

QString PeerFinder::instanceName(QByteArrayView id)
{
    return Invite::base32(id).toLower();
}

std::optional<QByteArray> PeerFinder::idFromInstanceName(QStringView name)
{
    if (name.size() != instanceNameLength)
        return std::nullopt;
    // 52 characters carry 260 bits for an id of 256, so the last has four spare bits. Encoding the
    // id again and comparing refuses names that set them; upper case still passes.
    const auto id = Invite::decodeBase32(name);
    // Only the one spelling this side would announce: no hyphens, no stray
    // bits in the last character.
    if (!id || id->size() != PeerTransport::idBytes || instanceName(*id) != name.toString().toLower())
        return std::nullopt;
    return id;
}

PeerFinder::PeerFinder(Scheduler& scheduler, DnsSd* dnsSd, Hints hints)
    : m_scheduler(scheduler)
    , m_dnsSd(dnsSd)
    , m_hints(std::move(hints))
{
}

PeerFinder::~PeerFinder() = default;

void PeerFinder::announce(QByteArrayView id, quint16 port)
{
    m_announcement.reset();
    if (m_dnsSd)
        m_announcement = m_dnsSd->announce(instanceName(id), serviceType, port, {});
}

void PeerFinder::withdraw()
{
    m_announcement.reset();
}

void PeerFinder::find(const QByteArray& id, Found found)
{
    if (id.size() != PeerTransport::idBytes) {
        m_scheduler.post(m_lifetime, [found = std::move(found)] { found({}); });
        return;
    }
    // Browsing starts with the first valid search and then goes on, so later searches can be
    // answered from m_results at once.
    if (m_dnsSd && !m_browser) {
        m_browser = m_dnsSd->browse(serviceType,
            m_lifetime.bind([this](const QList<DnsSd::Result>& results) { resultsChanged(results); }));
    }
    auto search = std::make_shared<Search>(Search {id, std::move(found), {}});
    m_searches.push_back(search);
    const QList<Address> now = m_hints.value(id) + announced(id);
    // m_searches owns the search. A strong pointer in the timer's closure would make the search,
    // which holds the timer, keep itself alive.
    const std::weak_ptr<Search> weak = search;
    if (!now.isEmpty()) {
        m_scheduler.post(m_lifetime, [this, weak, now] {
            if (const auto search = weak.lock())
                settle(search, now);
        });
        return;
    }
    search->timer = m_scheduler.after(findSeconds, m_lifetime, [this, weak] {
        if (const auto search = weak.lock())
            settle(search, {});
    });
}

QList<PeerFinder::Address> PeerFinder::announced(const QByteArray& id) const
{
    const QString name = instanceName(id);
    QList<Address> addresses;
    for (const DnsSd::Result& result : m_results) {
        const Address address {result.endpoint.address, result.endpoint.port};
        // The same peer may be reported more than once; equal addresses are merged.
        if (result.name.compare(name, Qt::CaseInsensitive) == 0 && !addresses.contains(address))
            addresses.append(address);
    }
    return addresses;
}

void PeerFinder::resultsChanged(const QList<DnsSd::Result>& results)
{
    m_results = results;
    // A copy, because settle() erases from m_searches and the callback may start another search.
    const auto waiting = m_searches;
    for (const auto& search : waiting) {
        // No timer means the answer is already posted by find(), and settling here would bring it
        // forward.
        if (!search->timer)
            continue;
        if (QList<Address> addresses = announced(search->id); !addresses.isEmpty())
            settle(search, std::move(addresses));
    }
}

// The pointer passed must not be the element inside m_searches, since the erase would destroy it
// while it is still in use.
void PeerFinder::settle(const std::shared_ptr<Search>& search, QList<Address> addresses)
{
    search->timer.cancel();
    std::erase(m_searches, search);
    const Found found = std::move(search->found);
    if (found)
        found(std::move(addresses));
}

} // namespace velto
