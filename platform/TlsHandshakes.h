#pragma once

#include "platform/Scheduler.h"
#include "platform/Threading.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

typedef struct ssl_st SSL;

namespace velto {

// TLS handshakes on a thread of their own. Each costs key agreement and
// signatures on both sides; however many sockets shake hands at once (a
// crowd of strangers among them), the main thread only hands each over and
// takes it back once its handshake is done. One thread serves every
// endpoint of the process and runs while any of them holds it.
class TlsHandshakes {
public:
    // What a handshake runs on: a non-blocking socket and the TLS object on
    // it, with whatever its checks keep. The handshake owns it while it runs;
    // dropping it closes both.
    class Socket {
    public:
        virtual ~Socket() = default;
        virtual int fd() const = 0;
        virtual SSL* ssl() const = 0;
    };
    // The socket back, and why the handshake failed when it did.
    using Done = std::function<void(std::unique_ptr<Socket> socket, std::optional<QString> failure)>;

    class Job;

    // What the TLS library queued on the calling thread, in order; empties the queue.
    static QString queuedErrors();

    // The process's handshake thread, started when none runs.
    static std::shared_ptr<TlsHandshakes> acquire();
    // Waits for the thread; whatever has not finished is closed.
    ~TlsHandshakes();
    TlsHandshakes(const TlsHandshakes&) = delete;
    TlsHandshakes& operator=(const TlsHandshakes&) = delete;

    // Runs the handshake; `done` then runs on the main thread through the
    // scheduler while the context lives, unless cancelled first.
    std::shared_ptr<Job> start(
        std::unique_ptr<Socket> socket, Scheduler& scheduler, Scheduler::Context context, Done done);
    // The socket is closed on the handshake thread and `done` never runs.
    void cancel(const std::shared_ptr<Job>& job);
    // Whether the peer has sent anything yet: a real peer's first flight
    // follows its connection at once. A running handshake's socket may be
    // asked from any thread whether bytes wait on it.
    static bool hasHeard(const Job& job);
    static bool bytesWaiting(int fd);

private:
    TlsHandshakes();
    void run();
    void take();
    void step(Job& job);
    void finish(Job& job, std::optional<QString> failure);
    void wake();

    int m_poll = -1;
    int m_wake = -1;
    Mutex m_lock;
    std::vector<std::shared_ptr<Job>> m_arriving VELTO_GUARDED_BY(m_lock);
    bool m_stopping VELTO_GUARDED_BY(m_lock) = false;
    // Touched only on the handshake thread.
    std::unordered_map<Job*, std::shared_ptr<Job>> m_running;
    std::thread m_thread;
};

} // namespace velto
