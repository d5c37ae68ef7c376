/*
 * Sends joining guests the host's long note, written once as JSON parts and shared by every guest
 * welcomed at that revision. welcome() holds the channel and either queues the parts already made
 * or has make() write them on the file queue; made() then queues the guests that waited. turn()
 * takes one guest off the list at a time, and sendNext() sends its next message and requeues it
 * once that is written. Callers need canWelcome() to be true before welcome(), which does not
 * check it. State changes on the main thread; file queue tasks work on captured copies.
 */
#include "core/LiveWelcome.h"

#include "core/LiveSession.h"
#include "core/SemanticAttrs.h"
#include "platform/JsonWriter.h"

#include <algorithm>
#include <utility>

namespace velto {

namespace {

// The note's changes as Part messages: one insert per run, or per piece of
// a long run.
QList<QByteArray> writeParts(const QString& text, const QList<AttributedString::Run>& runs)
{
    QList<QByteArray> parts;
    JsonWriter out;
    out.beginArray();
    bool empty = true;
    const auto endPart = [&] {
        // What follows the array's opening bracket.
        parts.append(WireMessage::encodedPart(out.take().sliced(1)));
        // A fresh writer starts the next array, so the operations of each part have no separator
        // left over from the part before.
        out = JsonWriter();
        out.beginArray();
        empty = true;
    };
    for (const AttributedString::Run& run : runs) {
        const std::optional<AttrMap> attrs = SemanticAttrs::compact(run.attributes);
        qsizetype at = run.range.location;
        const qsizetype end = std::min<qsizetype>(text.size(), at + run.range.length);
        while (at < end) {
            // A run of 70000 units becomes inserts of 32768, 32768 and 4464, each with the run's
            // attributes. A cut after a high surrogate moves back one unit, so the pair goes whole
            // into the next piece.
            qsizetype count = std::min(end - at, LiveWelcome::partUnits);
            if (at + count < end && count > 1 && text[at + count - 1].isHighSurrogate())
                --count;
            DeltaOp::insert(text.mid(at, count), attrs).write(out);
            empty = false;
            at += count;
            // Checked after each insert, so a part may pass partBytes by one piece: at six bytes a
            // unit the first piece gives some 196608 bytes, below the limit, and the second ends
            // the part near 393216.
            if (out.bytes().size() >= LiveWelcome::partBytes)
                endPart();
        }
    }
    if (!empty)
        endPart();
    return parts;
}

// The operations a Part message carries, as written.
QByteArrayView opsOf(const QByteArray& part)
{
    // An empty part shows how many bytes the message puts before and after its operations; cutting
    // by those lengths avoids parsing, but needs them to be the same in every part.
    static const QByteArray none = WireMessage::encodedPart({});
    static const qsizetype head = none.indexOf('[') + 1;
    static const qsizetype tail = none.size() - head;
    return QByteArrayView(part).sliced(head, part.size() - head - tail);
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
    // A guest may join the welcome being made only at the same revision, since made() gives
    // everyone waiting the same parts.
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
        queue({std::move(waiting), m_made->parts, std::nullopt});
        return;
    }
    m_waiting.push_back(std::move(waiting));
    if (!m_making)
        make(now);
}

void LiveWelcome::forgetStale()
{
    // Guests still being sent these parts share ownership of them, so dropping them here cuts no
    // welcome short.
    if (m_made
        && (m_made->revision != m_host.revision()
            || m_host.scheduler.now() - m_made->lastUsed >= keepSeconds))
        m_made.reset();
}

void LiveWelcome::stop()
{
    // Tasks already on the file queue still come back; roomPrepared() and made() see this flag and
    // drop their results.
    m_stopped = true;
    m_waiting.clear();
    m_ready.clear();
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
    // With 800 runs this makes room for 900; below eight runs the division adds nothing.
    const qsizetype room = text.runCount() + text.runCount() / 8;
    m_host.transfers.onFileQueue([room, this]() -> LiveTransfers::MainStep {
        // Constructing the runs touches the memory here, and clear() keeps the capacity for
        // copyRuns() to fill.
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
    // While a welcome is being made, made() tells the host instead.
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
            Parts parts = std::make_shared<const QList<QByteArray>>(writeParts(string, runs));
            return [this, revision, parts = std::move(parts)] { made(revision, parts); };
        });
    // make() has just used up the room, so the next is prepared now, behind the writing task on
    // the same queue.
    prepareRoom();
}

void LiveWelcome::made(qint64 revision, Parts parts)
{
    // Cleared before ready() is told, so that canWelcome() no longer answers for the finished
    // task.
    m_making.reset();
    if (m_stopped)
        return;
    ++m_madeCount;
    m_made = Made {revision, parts, m_host.scheduler.now()};
    for (Waiting& waiting : std::exchange(m_waiting, {}))
        queue({std::move(waiting), parts, std::nullopt});
    if (m_host.ready)
        m_host.ready();
}

void LiveWelcome::queue(Sending sending)
{
    m_ready.push_back(std::move(sending));
    // One posted turn serves the whole list, as turn() posts another while guests remain.
    if (std::exchange(m_turnPosted, true))
        return;
    m_host.scheduler.post(m_host.lifetime, [this] {
        m_turnPosted = false;
        turn();
    });
}

// One message a turn: a turn posted meanwhile runs in the next.
void LiveWelcome::turn()
{
    if (m_ready.empty())
        return;
    Sending sending = std::move(m_ready.front());
    m_ready.pop_front();
    // Posted before sending, so a guest queued again during the send adds no second turn. With two
    // guests waiting, their parts alternate.
    if (!m_ready.empty()) {
        m_turnPosted = true;
        m_host.scheduler.post(m_host.lifetime, [this] {
            m_turnPosted = false;
            turn();
        });
    }
    sendNext(std::move(sending));
}

// The next part goes once the last has been written, so that at most one
// part of each welcome waits in the stream's queue.
void LiveWelcome::sendNext(Sending sending)
{
    const std::shared_ptr<Channel> channel = sending.to.channel.lock();
    // Let go meanwhile: what it held was dropped with its farewell.
    if (m_stopped || !channel || !channel->isHeld() || !channel->canSend())
        return;
    if (!sending.to.inParts) {
        sendWhole(sending, *channel);
        return;
    }
    const QList<QByteArray>& parts = *sending.parts;
    // The head and the first part go in the same turn: three parts take three turns, the last of
    // which also finishes the welcome.
    if (!sending.next) {
        WireMessage::Welcome head = sending.to.welcome;
        head.parts = parts.size();
        channel->sendAhead(WireMessage(std::move(head)));
        sending.next = 0;
    }
    const qsizetype index = *sending.next;
    // Reached only when the note gave no parts; the head alone is then the whole welcome.
    if (index >= parts.size()) {
        finish(*channel);
        return;
    }
    sending.next = index + 1;
    const bool last = index + 1 == parts.size();
    ByteStream::Done done;
    // The last part needs no callback, since nothing of the welcome follows it.
    if (!last)
        done = m_host.lifetime.bind([this, sending] { queue(sending); });
    channel->sendAhead(parts[index], std::move(done));
    if (last)
        finish(*channel);
}

void LiveWelcome::sendWhole(const Sending& sending, Channel& channel)
{
    QList<QByteArrayView> ops;
    qsizetype bytes = 0;
    for (const QByteArray& part : *sending.parts) {
        ops.append(opsOf(part));
        bytes += ops.last().size();
    }
    // Operations over the limit are never joined into one message. This path does not release the
    // channel, unlike finish().
    const std::optional<QByteArray> json
        = bytes <= wholeBytes ? WireMessage::encodedWelcome(sending.to.welcome, ops) : std::nullopt;
    if (!json) {
        m_host.tooLong(channel);
        return;
    }
    channel.sendAhead(*json);
    finish(channel);
}

void LiveWelcome::finish(Channel& channel)
{
    channel.release();
    m_host.sent(channel);
}

} // namespace velto
