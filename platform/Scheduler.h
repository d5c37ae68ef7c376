#pragma once

#include "platform/Lifetime.h"
#include "platform/Threading.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace velto {

// Runs work on the main thread now or later. Everything timed takes a
// Scheduler so that tests can drive time by hand.
class Scheduler {
public:
    using Task = std::function<void()>;

    // What a call belongs to: the call is dropped once its context is gone.
    // Every call names one, so that a task reaching an object dies with it.
    class Context {
    public:
        // A null object counts as gone.
        Context(const QObject* object)
            : m_object(object)
            , m_kind(Kind::object)
        {
        }
        Context(std::nullptr_t) = delete;
        Context(const Lifetime& lifetime) : Context(lifetime.token()) {}
        template <typename T>
        Context(std::weak_ptr<T> owner) : m_owner(std::move(owner)), m_kind(Kind::owner)
        {
        }
        template <typename T>
        Context(const std::shared_ptr<T>& owner) : Context(std::weak_ptr<T>(owner))
        {
        }
        // For a task that reaches nothing that can go before it runs: it owns
        // all it captures, or checks what it borrows itself. Never goes.
        static Context unowned() { return Context(); }

        bool isGone() const;

    private:
        Context() = default;

        enum class Kind : quint8 { none, object, owner };
        QPointer<const QObject> m_object;
        std::weak_ptr<const void> m_owner;
        Kind m_kind = Kind::none;
    };

    // Cancels a timer. Copies share the timer; dropping a handle does not cancel it.
    class Handle {
    public:
        Handle() = default;
        // On the main thread the scheduler lets go of the timer at once;
        // from another thread it does so when the timer would have fired.
        void cancel();
        bool isCancelled() const;
        explicit operator bool() const { return m_state != nullptr; }

    private:
        friend class Scheduler;
        struct State {
            std::atomic<bool> cancelled {false};
            // Set and run on the main thread only.
            std::function<void()> release;
        };
        std::shared_ptr<State> m_state;
    };

    virtual ~Scheduler() = default;

    // Safe from any thread: the task runs on the main thread, in posting order.
    // A QObject context must then live on the main thread.
    virtual void post(Context context, Task task) = 0;
    // Main thread only. Delays below zero count as zero.
    virtual Handle after(double seconds, Context context, Task task) = 0;
    virtual Handle every(double seconds, Context context, Task task) = 0;
    // Seconds on a monotonic clock.
    virtual double now() const = 0;

protected:
    static Handle makeHandle();
    using HandleState = Handle::State;
    static const std::shared_ptr<HandleState>& state(const Handle& handle) { return handle.m_state; }
};

// The application's scheduler, on the Qt event loop of the thread that made it.
class QtScheduler final : public Scheduler {
public:
    QtScheduler();
    ~QtScheduler() override;

    void post(Context context, Task task) override;
    Handle after(double seconds, Context context, Task task) override;
    Handle every(double seconds, Context context, Task task) override;
    double now() const override;

private:
    Handle start(double seconds, bool repeating, Context context, Task task);

    std::unique_ptr<QObject> m_context;
};

// A virtual clock for tests: nothing runs until advance() is called.
class ManualScheduler final : public Scheduler {
public:
    void post(Context context, Task task) override;
    Handle after(double seconds, Context context, Task task) override;
    Handle every(double seconds, Context context, Task task) override;
    double now() const override { return m_now; }

    // Moves the clock forward, running what falls due in time order; among
    // tasks due at the same moment the one scheduled first runs first.
    void advance(double seconds);
    // Runs posted tasks and whatever is already due, without moving the clock.
    void runPending() { advance(0); }
    // Timers still waiting (cancelled ones and those whose context is gone not counted).
    std::size_t pendingCount() const;

private:
    struct Entry {
        double due;
        quint64 sequence;
        double interval; // 0 for one-shot
        Task task;
        std::shared_ptr<HandleState> handle;
        Context context;

        bool isDropped() const { return (handle && handle->cancelled.load()) || context.isGone(); }
    };
    Handle schedule(double seconds, double interval, Context context, Task task);
    void takePosted(bool arrived);

    double m_now = 0;
    quint64 m_sequence = 0;
    std::vector<Entry> m_entries;
    Mutex m_postedLock;
    std::vector<std::pair<Context, Task>> m_posted VELTO_GUARDED_BY(m_postedLock);
    // Sent from other threads: taken when an advance begins, never midway, so
    // whether a worker finishes during one cannot change what that advance runs.
    std::vector<std::pair<Context, Task>> m_arrived VELTO_GUARDED_BY(m_postedLock);
    const std::thread::id m_owner = std::this_thread::get_id();
};

} // namespace velto
