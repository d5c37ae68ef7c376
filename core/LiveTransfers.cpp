#include "core/LiveTransfers.h"
#include "core/Attachments.h"
#include "core/Codec.h"
#include "core/LiveSession.h"
#include "platform/Base64.h"

#include <QHash>

#include <algorithm>

namespace velto {

namespace {

constexpr qint64 chunkBytes = LiveSession::chunkBytes;
constexpr qint64 maxChunkBytes = LiveSession::maxChunkBytes;
constexpr qsizetype maxWantNames = LiveSession::maxWantNames;
constexpr double chunkTimeout = LiveSession::chunkTimeout;
constexpr qint64 maxFileBytes = LiveSession::maxFileBytes;
constexpr qint64 maxChunkCount = LiveSession::maxChunkCount;

// Base64 text of the largest chunk a receiver takes; anything longer is
// refused before it is decoded.
constexpr qsizetype maxEncodedChunk = (maxChunkBytes + 2) / 3 * 4;

// Names waiting to be sent to one channel: a peer that floods requests gets
// "no file" for the rest rather than an ever longer queue.
constexpr qsizetype maxQueuedNames = 5 * maxWantNames;

bool sameSender(const std::weak_ptr<Channel>& a, const std::weak_ptr<Channel>& b)
{
    return !a.owner_before(b) && !b.owner_before(a);
}

} // namespace

// The files being received, by name: each comes in order from one sender
// into one store.
struct LiveTransfers::FileReceiver {
    struct Partial {
        qint64 count = 0;
        qint64 next = 0;
        qint64 bytes = 0;
        std::weak_ptr<Channel> from;
        std::shared_ptr<LiveFileStore> store;
    };

    // Whether the chunk completed its file.
    bool take(
        const std::shared_ptr<LiveFileStore>& store, const std::weak_ptr<Channel>& from, const WireMessage::File& file);
    // Gives up what the sender, or a sender already gone, left half done.
    void forget(const std::weak_ptr<Channel>& from);
    void forgetAll();

    QHash<QString, Partial> partials;
    // Each chunk is decoded into the same bytes.
    QByteArray decoded;
};

bool LiveTransfers::FileReceiver::take(
    const std::shared_ptr<LiveFileStore>& store, const std::weak_ptr<Channel>& from, const WireMessage::File& file)
{
    const QString& name = file.name;
    if (!Base64::decode(file.data, decoded) || decoded.size() > maxChunkBytes)
        return false;

    auto it = partials.find(name);
    if (file.index == 0) {
        if (it != partials.end()) {
            // Two senders never splice one file: the first keeps it until it leaves.
            if (!sameSender(it->from, from) && !it->from.expired())
                return false;
            it->store->abandon(name);
            partials.erase(it);
        }
        // A peer may fill in what is missing, never replace what is there.
        if (store->has(name) || !store->begin(name))
            return false;
        it = partials.insert(name, Partial {file.count, 0, 0, from, store});
    } else if (it == partials.end() || !sameSender(it->from, from) || it->store != store || it->count != file.count
        || it->next != file.index) {
        return false;
    }

    it->bytes += decoded.size();
    if (it->bytes > maxFileBytes || !store->append(name, decoded)) {
        store->abandon(name);
        partials.erase(it);
        return false;
    }
    if (file.index + 1 < file.count) {
        it->next = file.index + 1;
        return false;
    }
    partials.erase(it);
    if (store->finish(name))
        return true;
    store->abandon(name);
    return false;
}

void LiveTransfers::FileReceiver::forget(const std::weak_ptr<Channel>& from)
{
    for (auto it = partials.begin(); it != partials.end();) {
        if (sameSender(it->from, from) || it->from.expired()) {
            it->store->abandon(it.key());
            it = partials.erase(it);
        } else {
            ++it;
        }
    }
}

void LiveTransfers::FileReceiver::forgetAll()
{
    for (auto it = partials.cbegin(); it != partials.cend(); ++it)
        it->store->abandon(it.key());
    partials.clear();
}

LiveTransfers::LiveTransfers(Session session)
    : m_session(session)
    , m_receiver(std::make_shared<FileReceiver>())
{
}

LiveTransfers::~LiveTransfers()
{
    m_chunkTimer.cancel();
    m_fileQueue.async([receiver = m_receiver] { receiver->forgetAll(); });
}

bool LiveTransfers::waitForFiles()
{
    const bool pending = m_fileTasks > 0;
    m_fileQueue.sync([] {});
    return pending;
}

std::shared_ptr<Channel> LiveTransfers::listed(const Channel& channel) const
{
    const auto it = std::find_if(
        m_session.channels.cbegin(), m_session.channels.cend(), [&](const auto& c) { return c.get() == &channel; });
    return it == m_session.channels.cend() ? nullptr : *it;
}

void LiveTransfers::onFileQueue(std::function<MainStep()> work)
{
    ++m_fileTasks;
    m_fileQueue.async([this, context = Scheduler::Context(m_session.lifetime), &scheduler = m_session.scheduler,
                          work = std::move(work)] {
        MainStep step = work();
        scheduler.post(context, [this, step = std::move(step)] {
            --m_fileTasks;
            if (step)
                step();
        });
    });
}

void LiveTransfers::wantMissing(const QStringList& names, Channel* via)
{
    if (!m_files || !via)
        return;
    QStringList missing;
    for (const QString& name : names) {
        if (AttachmentFiles::isSafe(name) && !m_requested.contains(name) && !m_files->has(name)) {
            m_requested.insert(name);
            missing.append(name);
        }
    }
    // The other side serves only so many names of one request.
    for (qsizetype i = 0; i < missing.size(); i += maxWantNames)
        via->send(WireMessage::Want {missing.mid(i, maxWantNames)});
}

void LiveTransfers::answerWant(Channel& channel, const QStringList& names)
{
    const std::weak_ptr<Channel> asker = listed(channel);
    serve(names.first(std::min(names.size(), maxWantNames)), channel, [this, asker](const QString& name) {
        const std::shared_ptr<Channel> to = asker.lock();
        if (!to)
            return;
        // The host is waiting for it too, and passes it on when it arrives.
        if (m_session.host && m_requested.contains(name))
            to->waiting.insert(name);
        else
            to->send(WireMessage::NoFile {name});
    });
}

void LiveTransfers::sendOwn(const QStringList& names, Channel& to)
{
    if (!m_files)
        return;
    QStringList own;
    for (const QString& name : names) {
        if (m_files->has(name))
            own.append(name);
    }
    if (!own.isEmpty())
        serve(own, to);
}

// Names a file to one channel at a time, so a channel asking for a name
// another is being sent still gets it.
void LiveTransfers::serve(const QStringList& names, Channel& to, Unavailable unavailable)
{
    const std::shared_ptr<Channel> channel = listed(to);
    if (!channel)
        return;
    Outgoing out {channel, {}, std::move(unavailable)};
    QStringList refused;
    qsizetype queued = queuedNames(*channel);
    for (const QString& name : names) {
        // Names come from peers and documents; an unsafe one never reaches the store.
        if (!AttachmentFiles::isSafe(name) || out.names.contains(name) || isServing(*channel, name))
            continue;
        if (!m_files || queued >= maxQueuedNames) {
            refused.append(name);
            continue;
        }
        out.names.append(name);
        ++queued;
    }
    if (out.unavailable) {
        for (const QString& name : refused)
            out.unavailable(name);
    }
    if (out.names.isEmpty())
        return;
    m_outgoing.push_back(std::move(out));
    pump();
}

bool LiveTransfers::isServing(const Channel& to, const QString& name) const
{
    for (const Outgoing& out : m_outgoing) {
        if (out.to.lock().get() == &to && out.names.indexOf(name, out.current) >= 0)
            return true;
    }
    return false;
}

qsizetype LiveTransfers::queuedNames(const Channel& to) const
{
    qsizetype count = 0;
    for (const Outgoing& out : m_outgoing) {
        if (out.to.lock().get() == &to)
            count += out.names.size() - out.current;
    }
    return count;
}

// Starts the next chunk unless one is under way: read and encoded on the
// file queue, written on the main thread, and only then the next.
void LiveTransfers::pump()
{
    while (!m_sending && !m_outgoing.empty()) {
        Outgoing& out = m_outgoing.front();
        const std::shared_ptr<Channel> to = out.to.lock();
        if (!m_files || !to || to->isClosed() || out.current >= out.names.size()) {
            m_outgoing.pop_front();
            continue;
        }
        m_sending = true;
        const quint64 generation = ++m_chunkGeneration;
        onFileQueue([this, files = m_files, name = out.names[out.current], index = out.chunk, count = out.count,
                        generation]() -> MainStep {
            qint64 total = count;
            if (index == 0) {
                const std::optional<qint64> size = files->size(name);
                // The receiver would refuse a larger one.
                if (!size || *size < 0 || *size > maxFileBytes)
                    return [this, generation, name] { fileMissing(generation, name); };
                total = std::max<qint64>(1, *size / chunkBytes + (*size % chunkBytes != 0));
            }
            const std::optional<QByteArray> bytes = files->read(name, index * chunkBytes, chunkBytes);
            if (!bytes)
                return [this, generation] { chunkDone(generation, true); };
            QByteArray json = WireMessage::encodedFile(name, index, total, *bytes);
            return [this, generation, total, json = std::move(json)] { sendChunk(generation, total, json); };
        });
    }
}

void LiveTransfers::sendChunk(quint64 generation, qint64 count, const QByteArray& json)
{
    if (generation != m_chunkGeneration || !m_sending)
        return;
    Outgoing& out = m_outgoing.front();
    out.count = count;
    const std::shared_ptr<Channel> to = out.to.lock();
    if (!to) {
        chunkDone(generation, true);
        return;
    }
    // A chunk whose write never finishes gives up its file, not the whole queue.
    m_chunkTimer = m_session.scheduler.after(
        chunkTimeout, m_session.lifetime, [this, generation] { chunkDone(generation, true); });
    to->sendEncoded(json, m_session.lifetime.bind([this, generation] { chunkDone(generation, false); }));
}

void LiveTransfers::fileMissing(quint64 generation, const QString& name)
{
    if (generation != m_chunkGeneration || !m_sending)
        return;
    // Reported at once, in step with files arriving on the same queue, so a
    // host never tells a guest "no file" for one it has just received.
    if (const Unavailable unavailable = m_outgoing.front().unavailable)
        unavailable(name);
    chunkDone(generation, true);
}

void LiveTransfers::chunkDone(quint64 generation, bool skipFile)
{
    if (generation != m_chunkGeneration || !m_sending)
        return;
    m_sending = false;
    m_chunkTimer.cancel();
    Outgoing& out = m_outgoing.front();
    if (skipFile || ++out.chunk >= out.count) {
        ++out.current;
        out.chunk = 0;
        out.count = 0;
    }
    pump();
}

// A peer may send only what this side asked for, and, to the host, an
// editor's own new file that the note names and the store still lacks.
bool LiveTransfers::isWanted(const Channel& from, const WireMessage::File& file)
{
    if (m_requested.contains(file.name))
        return true;
    if (!m_session.host || file.index != 0 || !from.peer || from.peer->role != PeerRole::editor
        || m_files->has(file.name))
        return false;
    // A change held back for the guest's budget names its files before the note does.
    if (!LiveSession::attachmentNames(m_session.text.attributedString()).contains(file.name)
        && !(from.held && LiveSession::attachmentNames(from.held->delta).contains(file.name)))
        return false;
    m_requested.insert(file.name);
    return true;
}

void LiveTransfers::receiveChunk(Channel& from, const WireMessage::File& file)
{
    if (!m_files || (m_session.host && !from.peer))
        return;
    if (!AttachmentFiles::isSafe(file.name) || file.count < 1 || file.count > maxChunkCount || file.index < 0
        || file.index >= file.count || file.data.size() > maxEncodedChunk || !isWanted(from, file))
        return;
    onFileQueue(
        [this, files = m_files, receiver = m_receiver, sender = std::weak_ptr(listed(from)), file]() -> MainStep {
            if (!receiver->take(files, sender, file))
                return {};
            return [this, name = file.name] { fileArrived(name); };
        });
}

void LiveTransfers::fileArrived(const QString& name)
{
    m_requested.remove(name);
    if (m_session.arrived)
        m_session.arrived(name);
    // Guests that asked while the host was still waiting for the file.
    for (const std::shared_ptr<Channel>& channel : std::vector(m_session.channels)) {
        if (channel->waiting.remove(name))
            serve({name}, *channel);
    }
}

void LiveTransfers::fileUnavailable(const QString& name)
{
    if (!m_requested.remove(name))
        return;
    // Guests that asked while the host was still waiting would wait for ever.
    for (const std::shared_ptr<Channel>& channel : std::vector(m_session.channels)) {
        if (channel->waiting.remove(name))
            channel->send(WireMessage::NoFile {name});
    }
}

void LiveTransfers::forgetSender(const std::shared_ptr<Channel>& channel)
{
    m_fileQueue.async([receiver = m_receiver, from = std::weak_ptr(channel)] { receiver->forget(from); });
}

} // namespace velto
