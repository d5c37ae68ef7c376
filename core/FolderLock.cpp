/*
 * Takes a blocking flock on a descriptor of the folder itself; any failure leaves m_fd at -1.
 */
#include "core/FolderLock.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace velto {

FolderLock::FolderLock(const QString& folder, Kind kind)
{
    // Close-on-exec matters here: a program started meanwhile would inherit the descriptor and
    // prolong the lock.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    int result;
    // A signal can end the wait with EINTR; without another try the folder would stay unlocked.
    do {
        result = ::flock(fd, kind == Kind::exclusive ? LOCK_EX : LOCK_SH);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        ::close(fd);
        return;
    }
    m_fd = fd;
}

FolderLock::~FolderLock()
{
    // Closing the folder lets go of the lock.
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace velto
