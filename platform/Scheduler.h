#pragma once

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace velto {

// Runs work on the main thread now or later. Everything timed takes a
// Scheduler so that tests can drive time by hand.
class Scheduler {
public:
    using Task = std::function<void()>;

    // Cancels a timer. Copies share the timer; dropping a handle does not cancel it.
    class Handle {
    public:
        Handle() = default;
        void cancel();
        bool isCancelled() const;
        explicit operator bool() const { return m_cancelled != nullptr; }

    private:
        friend class Scheduler;
        std::shared_ptr<std::atomic<bool>> m_cancelled;
    };

    virtual ~Scheduler() = default;

    // Safe from any thread: the task runs on the main thread, in posting order.
    virtual void post(Task task) = 0;
    // Main thread only. Delays below zero count as zero.
    virtual Handle after(double seconds, Task task) = 0;
    virtual Handle every(double seconds, Task task) = 0;
    // Seconds on a monotonic clock.
    virtual double now() const = 0;

protected:
    static Handle makeHandle();
    static const std::shared_ptr<std::atomic<bool>>& flag(const Handle& handle) { return handle.m_cancelled; }
};

// The application's scheduler, on the Qt event loop of the thread that made it.
class QtScheduler final : public Scheduler {
public:
    QtScheduler();
    ~QtScheduler() override;

    void post(Task task) override;
    Handle after(double seconds, Task task) override;
    Handle every(double seconds, Task task) override;
    double now() const override;

private:
    Handle start(double seconds, bool repeating, Task task);

    std::unique_ptr<QObject> m_context;
};

// A virtual clock for tests: nothing runs until advance() is called.
class ManualScheduler final : public Scheduler {
public:
    void post(Task task) override;
    Handle after(double seconds, Task task) override;
    Handle every(double seconds, Task task) override;
    double now() const override { return m_now; }

    // Moves the clock forward, running what falls due in time order; among
    // tasks due at the same moment the one scheduled first runs first.
    void advance(double seconds);
    // Runs posted tasks and whatever is already due, without moving the clock.
    void runPending() { advance(0); }
    // Timers still waiting (cancelled ones not counted).
    std::size_t pendingCount() const;

private:
    struct Entry {
        double due;
        quint64 sequence;
        double interval; // 0 for one-shot
        Task task;
        std::shared_ptr<std::atomic<bool>> cancelled;
    };
    Handle schedule(double seconds, double interval, Task task);
    void takePosted();

    double m_now = 0;
    quint64 m_sequence = 0;
    std::vector<Entry> m_entries;
    mutable std::mutex m_postedLock;
    std::vector<Task> m_posted;
};

} // namespace velto
