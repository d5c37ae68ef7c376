#include "core/LiveWelcome.h"

#include "core/LiveSession.h"
#include "core/SemanticAttrs.h"
#include "platform/JsonWriter.h"

#include <algorithm>
#include <utility>

namespace velto {

namespace {

// The note's changes as parts, each the JSON of its operations: one insert
// per run, or per piece of a long run.
QList<QByteArray> writeParts(const QString& text, const QList<AttributedString::Run>& runs)
{
    QList<QByteArray> parts;
    JsonWriter out;
    out.beginArray();
    bool empty = true;
    const auto endPart = [&] {
        // What follows the array's opening bracket.
        parts.append(out.take().sliced(1));
        out = JsonWriter();
        out.beginArray();
        empty = true;
    };
    for (const AttributedString::Run& run : runs) {
        const std::optional<AttrMap> attrs = SemanticAttrs::compact(run.attributes);
        qsizetype at = run.range.location;
        const qsizetype end = std::min<qsizetype>(text.size(), at + run.range.length);
        while (at < end) {
            qsizetype count = std::min(end - at, LiveWelcome::partUnits);
            if (at + count < end && count > 1 && text[at + count - 1].isHighSurrogate())
                --count;
            DeltaOp::insert(text.mid(at, count), attrs).write(out);
            empty = false;
            at += count;
            if (out.bytes().size() >= LiveWelcome::partBytes)
                endPart();
        }
    }
    if (!empty)
        endPart();
    return parts;
}

} // namespace

LiveWelcome::LiveWelcome(Host host)
    : m_host(std::move(host))
{
    prepareRoom();
}

bool LiveWelcome::canWelcome() const
{
    const qint64 now = m_host.revision();
    if (m_made && m_made->revision == now)
        return true;
    if (m_making)
        return *m_making == now;
    return isRoomReady();
}

void LiveWelcome::welcome(const std::shared_ptr<Channel>& channel, WireMessage::Welcome welcome, bool inParts)
{
    channel->hold();
    const qint64 now = m_host.revision();
    welcome.revision = now;
    Waiting waiting {channel, std::move(welcome), inParts};
    if (m_made && m_made->revision == now) {
        m_made->lastUsed = m_host.scheduler.now();
        send(waiting, m_made->parts);
        return;
    }
    m_waiting.push_back(std::move(waiting));
    if (!m_making)
        make(now);
}

void LiveWelcome::forgetStale()
{
    if (m_made
        && (m_made->revision != m_host.revision()
            || m_host.scheduler.now() - m_made->lastUsed >= keepSeconds))
        m_made.reset();
}

void LiveWelcome::stop()
{
    m_stopped = true;
    m_waiting.clear();
    m_made.reset();
    m_runRoom = {};
}

bool LiveWelcome::isRoomReady() const
{
    const AttributedString& text = m_host.text.attributedString();
    return text.length() <= LiveSession::welcomeInlineUnits
        || (!m_preparingRoom && m_runRoom.capacity() >= text.runCount());
}

// Made for the runs there are now and some more, so that a note edited
// meanwhile still fits; a list too small is grown as any other.
void LiveWelcome::prepareRoom()
{
    const AttributedString& text = m_host.text.attributedString();
    if (m_stopped || m_preparingRoom || text.length() <= LiveSession::welcomeInlineUnits
        || m_runRoom.capacity() >= text.runCount())
        return;
    m_preparingRoom = true;
    const qsizetype room = text.runCount() + text.runCount() / 8;
    m_host.transfers.onFileQueue([room, this]() -> LiveTransfers::MainStep {
        QList<AttributedString::Run> runs(room);
        runs.clear();
        return [runs = std::move(runs), this]() mutable { roomPrepared(std::move(runs)); };
    });
}

void LiveWelcome::roomPrepared(QList<AttributedString::Run> runs)
{
    m_preparingRoom = false;
    if (m_stopped)
        return;
    m_runRoom = std::move(runs);
    if (!m_making && m_host.ready)
        m_host.ready();
}

// From the text as it is now: its string is shared, its runs copied into
// the room made ready, and the rest is done on the file queue.
void LiveWelcome::make(qint64 revision)
{
    m_making = revision;
    m_made.reset();
    const AttributedString& text = m_host.text.attributedString();
    QList<AttributedString::Run> runs = std::exchange(m_runRoom, {});
    text.copyRuns(runs);
    m_host.transfers.onFileQueue(
        [string = text.string(), runs = std::move(runs), revision, this]() -> LiveTransfers::MainStep {
            auto parts = std::make_shared<const QList<QByteArray>>(writeParts(string, runs));
            return [this, revision, parts = std::move(parts)] { made(revision, parts); };
        });
    prepareRoom();
}

void LiveWelcome::made(qint64 revision, std::shared_ptr<const QList<QByteArray>> parts)
{
    m_making.reset();
    if (m_stopped)
        return;
    ++m_madeCount;
    m_made = Made {revision, parts, m_host.scheduler.now()};
    for (const Waiting& waiting : std::exchange(m_waiting, {}))
        send(waiting, parts);
    if (m_host.ready)
        m_host.ready();
}

void LiveWelcome::send(const Waiting& to, const std::shared_ptr<const QList<QByteArray>>& parts)
{
    const std::shared_ptr<Channel> channel = to.channel.lock();
    if (!channel || !channel->isHeld() || !channel->canSend())
        return;
    if (!to.inParts) {
        const std::optional<QByteArray> json = WireMessage::encodedWelcome(to.welcome, *parts);
        if (!json || json->size() > SecureStream::maxMessageBytes) {
            m_host.tooLong(*channel);
            return;
        }
        channel->sendAhead(*json);
        finish(*channel);
        return;
    }
    WireMessage::Welcome head = to.welcome;
    head.parts = parts->size();
    channel->sendAhead(WireMessage(std::move(head)));
    if (parts->isEmpty())
        finish(*channel);
    else
        sendPart(channel, parts, 0);
}

// The next part goes once the last has been written, so that at most one
// part of each welcome waits in the stream's queue.
void LiveWelcome::sendPart(
    const std::weak_ptr<Channel>& to, const std::shared_ptr<const QList<QByteArray>>& parts, qsizetype index)
{
    const std::shared_ptr<Channel> channel = to.lock();
    // Let go meanwhile: what it held was dropped with its farewell.
    if (!channel || !channel->isHeld() || !channel->canSend())
        return;
    const bool last = index + 1 == parts->size();
    ByteStream::Done next;
    if (!last)
        next = m_host.lifetime.bind([this, to, parts, index] { sendPart(to, parts, index + 1); });
    channel->sendAhead(WireMessage::encodedPart(parts->at(index)), std::move(next));
    if (last)
        finish(*channel);
}

void LiveWelcome::finish(Channel& channel)
{
    channel.release();
    m_host.sent(channel);
}

} // namespace velto
