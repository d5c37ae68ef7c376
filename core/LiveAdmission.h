#pragma once

#include "core/Channel.h"
#include "core/LiveHoldOff.h"
#include "platform/Lifetime.h"
#include "platform/Scheduler.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace velto {

// Who a hosting session keeps out: guests removed until the next link,
// guests let go for what they sent until their hold-off ends, and the
// streams from those remote ends that wait unanswered meanwhile. A
// participant id is only a claim: the remote end the transport proved
// counts first. Main thread only.
class LiveAdmission final {
public:
    // Streams from remote ends that are held off wait, up to this many at a time.
    static constexpr qsizetype maxHeldBack = 8;

    // The session's scheduler and lifetime, both outliving this.
    LiveAdmission(Scheduler& scheduler, const Lifetime& lifetime);
    LiveAdmission(const LiveAdmission&) = delete;
    LiveAdmission& operator=(const LiveAdmission&) = delete;

    // Ignores everything: the handle of a stream the session refused.
    static StreamHandle ignoring();

    // When the hold-off of the remote end, or without one of the id, ends, if it has not yet.
    std::optional<double> heldOffUntil(const std::optional<QByteArray>& remoteID, const QString& id) const;
    bool isHeldOff(const std::optional<QByteArray>& remoteID, const QString& id) const
    {
        return heldOffUntil(remoteID, id).has_value();
    }
    // The joined guest on the channel was let go for what it sent.
    void holdOff(const Channel& channel);
    // The same for a guest known by its remote end, or else its id.
    void holdOff(const std::optional<QByteArray>& remoteID, const QString& id);
    void forgetStale();
    // Whether another stream from a held-off remote end may wait.
    bool canHoldBack() const { return qsizetype(m_heldBack.size()) < maxHeldBack; }
    // Keeps a stream from a held-off remote end waiting until `until`;
    // only when canHoldBack().
    StreamHandle holdBack(std::shared_ptr<ByteStream> stream, double until);
    void closeHeldBack();

    // Kept out until forgetRemoved(): the id, and the remote end it came from.
    void remove(const QString& id, const std::optional<QByteArray>& remoteID);
    bool isRemoved(const QString& id, const std::optional<QByteArray>& remoteID) const;
    void forgetRemoved();

private:
    Scheduler& m_scheduler;
    const Lifetime& m_lifetime;
    QSet<QString> m_removed;
    QSet<QByteArray> m_removedRemotes;
    LiveHoldOff m_heldOff;
    std::vector<std::shared_ptr<ByteStream>> m_heldBack;
};

} // namespace velto
