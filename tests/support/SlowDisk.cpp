/*
 * Puts hooks in front of the C library's fdatasync and fsync. A SlowDisk fills the hook variables
 * below and its destructor clears them; each sync copies what it needs, finds the descriptor's
 * path, runs the hook if the path fits, and then calls the library's function. The state is one
 * set for the whole process, so only one SlowDisk may live at a time.
 */
#include "support/SlowDisk.h"

#include <QByteArray>
#include <QFile>

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <thread>

// Linked into a test program, this definition takes the place of the C
// library's for the whole program (the library's own is still called to do
// the work), so the product's code is slowed without a seam of its own.
extern "C" int fdatasync(int fd);
extern "C" int fsync(int fd);

namespace velto::test {

namespace {

std::mutex lock;
QString slowFolder;
std::function<void(const QString&)> slowWork;
std::function<void()> placedWork;
std::atomic<int> randomDelay = 0;

QString pathOf(int fd)
{
    char target[4096];
    // readlink writes no terminating zero, so the name is cut by the returned length.
    const ssize_t length = ::readlink(("/proc/self/fd/" + QByteArray::number(fd)).constData(), target, sizeof target);
    return length > 0 ? QFile::decodeName(QByteArray(target, int(length))) : QString();
}

} // namespace

SlowDisk::SlowDisk(
    const QString& folder, std::function<void(const QString& file)> meanwhile, std::function<void()> placed)
{
    std::lock_guard guard(lock);
    // The closing slash keeps "/a/b" from matching "/a/bc/file" in the prefix test.
    slowFolder = folder.endsWith(u'/') ? folder : folder + u'/';
    slowWork = std::move(meanwhile);
    placedWork = std::move(placed);
}

SlowDisk::~SlowDisk()
{
    std::lock_guard guard(lock);
    slowFolder.clear();
    slowWork = nullptr;
    placedWork = nullptr;
}

void slowEverySync(int microseconds)
{
    randomDelay = microseconds;
}

} // namespace velto::test

extern "C" int fdatasync(int fd)
{
    using namespace velto::test;
    static const auto real = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fdatasync"));
    std::function<void(const QString&)> work;
    QString folder;
    {
        // Copied under the lock but run after it is released, so a hook may itself sync a file
        // without deadlocking.
        std::lock_guard guard(lock);
        work = slowWork;
        folder = slowFolder;
    }
    if (work) {
        const QString path = pathOf(fd);
        if (path.startsWith(folder))
            work(path);
    }
    if (const int most = randomDelay) {
        thread_local std::minstd_rand random(std::random_device {}());
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution(0, most)(random)));
    }
    return real(fd);
}

extern "C" int fsync(int fd)
{
    using namespace velto::test;
    static const auto real = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fsync"));
    std::function<void()> work;
    QString folder;
    {
        std::lock_guard guard(lock);
        work = placedWork;
        folder = slowFolder;
    }
    // The folder's own path has no closing slash, so one is added before comparing; files inside
    // it do not match.
    if (work && pathOf(fd) + u'/' == folder)
        work();
    return real(fd);
}
