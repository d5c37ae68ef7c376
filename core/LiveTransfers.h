#pragma once

#include "core/Channel.h"
#include "core/LiveFileStore.h"
#include "core/NoteTextStorage.h"
#include "platform/Lifetime.h"
#include "platform/Scheduler.h"
#include "platform/SerialQueue.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace velto {

// The attachment files a live session asks its peers for, serves them and
// takes from them, one chunk at a time, and the file queue that reads and
// writes them. Work on the file queue touches nothing but the receiver; it
// hands back a step to run on the main thread. Main thread only otherwise.
class LiveTransfers final {
public:
    // What it sees of its session, which outlives it.
    struct Session {
        Scheduler& scheduler;
        // The session's: what it hands out is not called once the session goes.
        const Lifetime& lifetime;
        bool host;
        const NoteTextStorage& text;
        // The session's listed channels; on a guest the one to the host.
        const std::vector<std::shared_ptr<Channel>>& channels;
        // Told of each file that finished arriving in the store.
        const std::function<void(const QString& name)>& arrived;
    };

    explicit LiveTransfers(Session session);
    // Gives up the files half received; what is queued still runs.
    ~LiveTransfers();
    LiveTransfers(const LiveTransfers&) = delete;
    LiveTransfers& operator=(const LiveTransfers&) = delete;

    const std::shared_ptr<LiveFileStore>& files() const { return m_files; }
    void setFiles(std::shared_ptr<LiveFileStore> files) { m_files = std::move(files); }
    // See LiveSession::waitForFiles.
    bool waitForFiles();

    // Runs `work` on the file queue, then the step it gives on the main
    // thread while the session lives; files and welcomes share the queue.
    using MainStep = std::function<void()>;
    void onFileQueue(std::function<MainStep()> work);

    // Asks `via` for the names not in the store nor asked for yet.
    void wantMissing(const QStringList& names, Channel* via);
    // A peer's request.
    void answerWant(Channel& channel, const QStringList& names);
    // A guest's own new files that the change names, sent unasked.
    void sendOwn(const QStringList& names, Channel& to);
    void receiveChunk(Channel& from, const WireMessage::File& file);
    // The other side has not got the file.
    void fileUnavailable(const QString& name);
    // The channel left the session: what it left half sent to us is given up.
    void forgetSender(const std::shared_ptr<Channel>& channel);

private:
    struct FileReceiver;
    using Unavailable = std::function<void(const QString& name)>;
    // One request to send files to one channel, sent one chunk at a time.
    struct Outgoing {
        std::weak_ptr<Channel> to;
        QStringList names;
        Unavailable unavailable;
        qsizetype current = 0;
        qint64 chunk = 0;
        qint64 count = 0;
    };

    std::shared_ptr<Channel> listed(const Channel& channel) const;
    void serve(const QStringList& names, Channel& to, Unavailable unavailable = {});
    bool isServing(const Channel& to, const QString& name) const;
    qsizetype queuedNames(const Channel& to) const;
    void pump();
    void sendChunk(quint64 generation, qint64 count, const QByteArray& json);
    void fileMissing(quint64 generation, const QString& name);
    void chunkDone(quint64 generation, bool skipFile);
    bool isWanted(const Channel& from, const WireMessage::File& file);
    void fileArrived(const QString& name);

    Session m_session;
    std::shared_ptr<LiveFileStore> m_files;
    // Names asked for and not yet arrived or refused.
    QSet<QString> m_requested;
    // Sends to any channel, in the order asked; the front one is under way.
    std::deque<Outgoing> m_outgoing;
    // A step of the front transfer is on the file queue or being written.
    bool m_sending = false;
    // Tells a late write completion or time-out from the current one.
    quint64 m_chunkGeneration = 0;
    Scheduler::Handle m_chunkTimer;
    // File queue tasks whose results have not come back yet.
    int m_fileTasks = 0;
    // Touched only on the file queue.
    std::shared_ptr<FileReceiver> m_receiver;
    // Declared last: it finishes the work already queued before the rest goes away.
    SerialQueue m_fileQueue {QStringLiteral("app.velto.live.files")};
};

} // namespace velto
