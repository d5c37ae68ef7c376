// The race detector sees one thread's work as done before another's only
// through the locks it sees into. A QThreadPool hands tasks to its threads
// and hears they are done inside Qt, which is not built for the detector, so
// a task would seem to read what it was given with nothing ordering the two.
// In this program alone, the pool's start and wait are wrapped to say so:
// what a thread did before it started a task is seen before the task, and a
// task's work before whoever waited for the pool to be done. One point of
// hand-over serves every pool, which orders a little more than each pool
// does: work of two tasks that ran at the same time is still told apart.
#include <QThreadPool>

#include <sanitizer/tsan_interface.h>

#include <dlfcn.h>

#include <cstdlib>
#include <functional>

namespace {

char handOff;

// The task as the pool's threads see it: made here, read after the hand-over.
class HandedTask final : public QRunnable {
public:
    explicit HandedTask(std::function<void()> task)
        : m_task(std::move(task))
    {
        setAutoDelete(true);
    }

    void run() override
    {
        __tsan_acquire(&handOff);
        m_task();
        // What it holds goes here, before the hand-over back.
        m_task = nullptr;
        __tsan_release(&handOff);
    }

private:
    std::function<void()> m_task;
};

} // namespace

void QThreadPool::start(std::function<void()> functionToRun, int priority)
{
    auto* task = new HandedTask(std::move(functionToRun));
    __tsan_release(&handOff);
    start(task, priority);
}

bool QThreadPool::waitForDone(int msecs)
{
    using Wait = bool (*)(QThreadPool*, int);
    static const Wait wait = reinterpret_cast<Wait>(dlsym(RTLD_NEXT, "_ZN11QThreadPool11waitForDoneEi"));
    if (!wait)
        std::abort();
    const bool done = wait(this, msecs);
    __tsan_acquire(&handOff);
    return done;
}
