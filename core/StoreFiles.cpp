/*
 * Works on files and folders by byte path: listing, telling kinds apart, reading, copying,
 * removing, and asking whether a file is open for writing. Reads and copies open without blocking,
 * then check the kind on the descriptor before touching the bytes. copyTree and isCurrentCopy
 * belong together: the first makes a copy, the second walks source and copy side by side to tell
 * whether it still matches, and both pass over kinds other than files, links and folders. The
 * copying code carries its failure reason in errno until fail turns it into text, so errno is
 * saved around clean-up calls.
 */
#include "core/StoreFiles.h"
#include "platform/FileIO.h"

#include <QFile>
#include <QScopeGuard>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace velto::StoreFiles {

namespace {

// Reads errno, so it must run before another call can overwrite it. It returns false so that
// callers can report and leave in one statement; a null error drops the text.
bool fail(QString* error)
{
    if (error)
        *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

bool copyBytes(int in, int out)
{
    // Within one file system the kernel moves the bytes without a trip through user space.
    for (;;) {
        // Null offsets make the kernel advance both descriptors' own positions. If it gives up
        // partway, the loop below therefore carries on from the byte reached instead of starting
        // again. One call may move less than the 1 GiB asked for, hence the loop.
        const ssize_t copied = ::copy_file_range(in, nullptr, out, nullptr, size_t(1) << 30, 0);
        if (copied > 0)
            continue;
        if (copied == 0)
            return true;
        if (errno == EINTR)
            continue;
        // These codes mean that the kernel cannot do this kind of copy here, so plain reads and
        // writes take over. Others, such as a full disk, would fail there too and end the copy.
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
            return false;
        break;
    }
    char buffer[1 << 16];
    for (;;) {
        const ssize_t count = ::read(in, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return count == 0;
        if (!FileIO::writeAll(out, buffer, count))
            return false;
    }
}

// Follows a link at the source, but needs the target to be absent. On failure the partial target
// is removed and errno still holds the cause, also when error is null.
bool copyFile(const QByteArray& from, const QByteArray& to, QString* error)
{
    const int in = ::open(from.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0)
        return fail(error);
    struct stat info;
    const bool statted = ::fstat(in, &info) == 0;
    if (!statted || !S_ISREG(info.st_mode)) {
        // A successful fstat leaves no error behind for a wrong kind, so EINVAL is supplied.
        const int saved = statted ? EINVAL : errno;
        ::close(in);
        errno = saved;
        return fail(error);
    }
    // O_EXCL refuses an existing target. The unlink further down is thus reached only for a file
    // created by this call.
    const int out = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, FileIO::privateFileMode);
    if (out < 0) {
        const int saved = errno;
        ::close(in);
        errno = saved;
        return fail(error);
    }
    ::fchmod(out, FileIO::privateFileMode);
    bool copied = copyBytes(in, out);
    int saved = errno;
    // A delayed write error may first show up at close, so a failed close spoils the copy. An
    // earlier error from copyBytes is kept in preference to it.
    if (::close(out) != 0 && copied) {
        copied = false;
        saved = errno;
    }
    ::close(in);
    if (copied)
        return true;
    ::unlink(to.constData());
    errno = saved;
    return fail(error);
}

} // namespace

double modificationTime(const struct stat& info)
{
    // For comparing or showing seconds, not for exact ties: around 1.5e9 seconds, neighbouring
    // doubles lie about 0.24 microseconds apart. isCurrentCopy compares whole nanoseconds instead.
    return double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) / 1e9;
}

// Gives bare names, sorted, without "." and "..". With links given, symbolic links are appended
// there and left out of the result; with null they stay among the names. Nothing is returned if
// the folder cannot be opened, unlike an empty folder, which gives an empty list.
std::optional<std::vector<QByteArray>> list(const QByteArray& folder, std::vector<QByteArray>* links)
{
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return std::nullopt;
    std::vector<QByteArray> names;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        // Some file systems do not say the kind in the listing.
        struct stat info;
        const bool isLink = links
            && (entry->d_type == DT_LNK
                || (entry->d_type == DT_UNKNOWN
                    && ::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0
                    && S_ISLNK(info.st_mode)));
        (isLink ? *links : names).emplace_back(entry->d_name);
    }
    ::closedir(dir);
    // isCurrentCopy runs a binary search over this result, so the order must stay.
    std::sort(names.begin(), names.end());
    if (links)
        std::sort(links->begin(), links->end());
    return names;
}

bool exists(const QByteArray& path)
{
    struct stat info;
    // lstat looks at the link itself, so a link whose target is gone still exists here, and a link
    // to a file is not regular below.
    return ::lstat(path.constData(), &info) == 0;
}

bool isRegular(const QByteArray& path)
{
    struct stat info;
    return ::lstat(path.constData(), &info) == 0 && S_ISREG(info.st_mode);
}

bool isDirectory(const QByteArray& path)
{
    struct stat info;
    return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isLink(const QByteArray& path)
{
    struct stat info;
    return ::lstat(path.constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Opened without blocking and checked on the open descriptor, so a pipe
// given a note's name cannot stall the store.
std::optional<Contents> readRegular(
    const QByteArray& path, int at, qint64 limit, Links links, Writers writers)
{
    // O_NOFOLLOW concerns only the last part of the path; links among its parent folders are still
    // followed.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (links == Links::refuse ? O_NOFOLLOW : 0);
    const int fd = ::openat(at, path.constData(), flags);
    if (fd < 0)
        return std::nullopt;
    std::optional<Contents> contents = readOpen(fd, limit, writers);
    ::close(fd);
    return contents;
}

// Leaves the descriptor open for the caller, and pread leaves its position alone. A negative limit
// means no limit; a file of exactly limit bytes is still read. Beyond it the result has no bytes
// but is marked as over, which differs from the empty optional given for failures.
std::optional<Contents> readOpen(int fd, qint64 limit, Writers writers)
{
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    // Asked before reading: a writer that opens it after the read began is
    // for the caller to ask about once it is read.
    const bool held = writers == Writers::ask && heldForWriting(fd);
    const auto over = [&](qint64 size) { return limit >= 0 && size > limit; };
    QByteArray bytes(over(info.st_size) ? 0 : qsizetype(info.st_size), Qt::Uninitialized);
    qsizetype size = 0;
    for (;;) {
        // Also a file that grows while it is read.
        if (over(info.st_size) || over(size))
            return Contents {{}, modificationTime(info), true, held};
        // Room is needed even when the expected size has been read, since only a read of zero
        // bytes proves the end. A 10-byte file fills its buffer, grows it to 4106, reads 0 at
        // offset 10 and is cut back to 10.
        if (size == bytes.size())
            bytes.resize(size + 4096);
        const ssize_t count = ::pread(fd, bytes.data() + size, size_t(bytes.size() - size), off_t(size));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return std::nullopt;
        if (count == 0) {
            bytes.truncate(size);
            return Contents {bytes, modificationTime(info), false, held};
        }
        size += count;
    }
}

std::optional<QByteArray> readHead(const QByteArray& path, int at, qint64 size)
{
    const int fd = ::openat(at, path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return std::nullopt;
    const auto close = qScopeGuard([fd] { ::close(fd); });
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    // Asks for no more than the file held at fstat: a size of 512 on a 100-byte file reads 100.
    return FileIO::readAt(fd, 0, std::min<qint64>(size, info.st_size));
}

bool makeFolders(const QByteArray& path, QString* error)
{
    FileIO::Failure failure;
    if (FileIO::makeFolders(QFile::decodeName(path), &failure))
        return true;
    if (error)
        *error = failure.message;
    return false;
}

bool removeAll(const QByteArray& path)
{
    std::error_code code;
    std::filesystem::remove_all(std::filesystem::path(path.toStdString()), code);
    // A path that is already missing is no error, so it counts as removed.
    return !code;
}

bool copyFileAtomically(const QByteArray& from, const QByteArray& to, QString* error)
{
    const QByteArray temporary = FileIO::copyTemporaryFor(to);
    ::unlink(temporary.constData()); // left by an interrupted copy
    if (!copyFile(from, temporary, error))
        return false;
    // rename replaces an existing target in one step, so a reader opening that path finds the old
    // file or the complete new one, never a part.
    if (::rename(temporary.constData(), to.constData()) == 0)
        return true;
    const int saved = errno;
    ::unlink(temporary.constData());
    errno = saved;
    return fail(error);
}

// Existing folders are merged into, but an existing file or link at the target makes that entry
// fail. Pipes, sockets and devices are skipped and count as success.
bool copyTree(const QByteArray& from, const QByteArray& to)
{
    struct stat info;
    if (::lstat(from.constData(), &info) != 0)
        return false;
    if (S_ISREG(info.st_mode))
        return copyFile(from, to, nullptr);
    if (S_ISLNK(info.st_mode)) {
        char target[PATH_MAX];
        const ssize_t length = ::readlink(from.constData(), target, sizeof target);
        // readlink cuts long targets silently, so a completely filled buffer is treated as a
        // failure.
        return length >= 0 && size_t(length) < sizeof target
            && ::symlink(QByteArray(target, length).constData(), to.constData()) == 0;
    }
    if (!S_ISDIR(info.st_mode))
        return true;
    if (::mkdir(to.constData(), FileIO::privateFolderMode) != 0 && errno != EEXIST)
        return false;
    const std::optional<std::vector<QByteArray>> names = list(from);
    if (!names)
        return false;
    bool whole = true;
    // The call stands before "&& whole" so that one failed entry does not keep the remaining ones
    // from being copied.
    for (const QByteArray& name : *names)
        whole = copyTree(from + '/' + name, to + '/' + name) && whole;
    return whole;
}

namespace {

qint64 nanoseconds(const timespec& t)
{
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

bool sameLink(const QByteArray& a, const QByteArray& b)
{
    char first[PATH_MAX];
    char second[PATH_MAX];
    const ssize_t n = ::readlink(a.constData(), first, sizeof first);
    const ssize_t m = ::readlink(b.constData(), second, sizeof second);
    // readlink adds no terminator, so the lengths are compared first and then just that many
    // bytes.
    return n >= 0 && n == m && std::memcmp(first, second, size_t(n)) == 0;
}

bool isCopied(mode_t mode)
{
    return S_ISREG(mode) || S_ISLNK(mode) || S_ISDIR(mode);
}

} // namespace

bool isCurrentCopy(const QByteArray& from, const QByteArray& copy)
{
    struct stat source;
    struct stat copied;
    const bool hasSource = ::lstat(from.constData(), &source) == 0 && isCopied(source.st_mode);
    const bool hasCopy = ::lstat(copy.constData(), &copied) == 0;
    // With neither side present the copy is current. A source of a kind copyTree skips counts as
    // absent, so a pipe without a copy does not make its folder look outdated.
    if (!hasSource || !hasCopy)
        return hasSource == hasCopy;
    if ((source.st_mode & S_IFMT) != (copied.st_mode & S_IFMT))
        return false;
    if (S_ISREG(source.st_mode)) {
        // The change time cannot be set back, so a file rewritten after it
        // was copied is always found; one changed within the copy's clock
        // tick counts as changed.
        const qint64 changed = std::max(nanoseconds(source.st_ctim), nanoseconds(source.st_mtim));
        // Strictly earlier: a source changed at 5,000,000,000 ns with a copy stamped the same is
        // outdated, while a copy stamped 5,000,000,001 is current. This relies on the copy keeping
        // the time it was written.
        return source.st_size == copied.st_size && changed < nanoseconds(copied.st_mtim);
    }
    if (S_ISLNK(source.st_mode))
        return sameLink(from, copy);
    const std::optional<std::vector<QByteArray>> names = list(from);
    const std::optional<std::vector<QByteArray>> copies = list(copy);
    if (!names || !copies)
        return false;
    size_t found = 0;
    for (const QByteArray& name : *names) {
        if (!isCurrentCopy(from + '/' + name, copy + '/' + name))
            return false;
        // Skipped kinds pass the check above without being in the copy, so only names really
        // present there are counted. Source a, b and a pipe against copy a, b gives 2 of 2; an
        // extra c in the copy gives 2 of 3.
        found += std::binary_search(copies->begin(), copies->end(), name);
    }
    // Anything the copy holds beyond that was removed from the library since.
    return found == copies->size();
}

// A read lease is refused with EAGAIN while the file is open for writing. Other refusals, such as
// a file system without leases, also give false, so false does not prove that there is no writer.
// The descriptor must be open for reading only.
bool heldForWriting(int fd)
{
    // A lease that another process breaks while it is held is told by a
    // signal, by default one that ends the process: this one is ignored by
    // default. The lease lasts two calls.
    if (::fcntl(fd, F_SETSIG, SIGURG) != 0)
        return false;
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
        return false;
    }
    return errno == EAGAIN;
}

bool heldForWriting(const QByteArray& path, int at)
{
    const int fd = ::openat(at, path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct stat info;
    const bool held = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && heldForWriting(fd);
    ::close(fd);
    return held;
}

} // namespace velto::StoreFiles
