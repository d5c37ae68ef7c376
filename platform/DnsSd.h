#pragma once

#include "platform/Scheduler.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace velto {

// Service announcement and discovery on the local network (DNS-SD over
// multicast DNS). Main thread only; handlers are called from the event loop,
// never from inside a call into this interface.
class DnsSd {
public:
    // TXT record: key to value. A key given without "=" has an empty value.
    using Txt = QMap<QString, QByteArray>;

    // Where to connect to a found service.
    struct Endpoint {
        QHostAddress address;
        quint16 port = 0;
        bool operator==(const Endpoint&) const = default;
    };

    // One found instance. The same instance seen on two interfaces or over
    // two protocols is two results.
    struct Result {
        QString name;
        // None when the instance carries no TXT record.
        std::optional<Txt> txt;
        Endpoint endpoint;
        bool operator==(const Result&) const = default;
    };
    using ResultsHandler = std::function<void(const QList<Result>& results)>;

    // A service being announced; destroying it withdraws the announcement.
    class Announcement {
    public:
        virtual ~Announcement() = default;
        // Replaces the TXT record in place, without withdrawing the instance.
        virtual void setTxt(const Txt& txt) = 0;
    };

    // A running browse; destroying it stops the handler.
    class Browser {
    public:
        virtual ~Browser() = default;
    };

    virtual ~DnsSd() = default;

    // Announces the instance name of type ("_app._tcp") on port in the
    // default domain. A failure to announce is logged, not reported.
    virtual std::unique_ptr<Announcement> announce(
        const QString& name, const QString& type, quint16 port, const Txt& txt)
        = 0;
    // onResults gets the whole result set each time it changes.
    virtual std::unique_ptr<Browser> browse(const QString& type, ResultsHandler onResults) = 0;
};

// One shared in-process "network" for tests: every browser of an instance
// sees every announcement made on it. Results reach handlers through the
// scheduler, the way real ones arrive from the event loop.
class InMemoryDnsSd final : public DnsSd {
public:
    // Announced services are reached at this address.
    explicit InMemoryDnsSd(
        Scheduler& scheduler, QHostAddress address = QHostAddress(QHostAddress::LocalHost));
    ~InMemoryDnsSd() override;

    std::unique_ptr<Announcement> announce(
        const QString& name, const QString& type, quint16 port, const Txt& txt) override;
    std::unique_ptr<Browser> browse(const QString& type, ResultsHandler onResults) override;

    // A result exactly as given, for instances this process does not make
    // (one without TXT, one on another address). Destroying it removes it.
    std::unique_ptr<Announcement> add(const QString& type, const Result& result);

private:
    struct State;
    class Registration;
    class Watcher;
    std::shared_ptr<State> m_state;
};

} // namespace velto
