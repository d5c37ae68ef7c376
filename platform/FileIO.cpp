#include "platform/FileIO.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace velto::FileIO {

namespace {

bool fail(Failure* failure, int code)
{
    if (failure)
        *failure = {code, QString::fromLocal8Bit(std::strerror(code))};
    return false;
}

// Every step is checked: a write cut short by a full disk, a sync or a close
// that fails, or a file that ends up shorter than the data all leave the
// target as it was.
bool writeTemporary(int fd, QByteArrayView data, struct stat& info)
{
    if (::fchmod(fd, privateFileMode) != 0 || !writeAll(fd, data.data(), data.size()) || ::fdatasync(fd) != 0)
        return false;
    if (::fstat(fd, &info) != 0)
        return false;
    if (info.st_size != data.size()) {
        errno = EIO;
        return false;
    }
    return true;
}

// The rename lives in the folder: without this a power cut can bring back
// the old file, or none. Some file systems cannot sync a folder; the rename
// still stands there, so that is not a failure.
void syncFolder(const QByteArray& folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Temporaries carry a mark of our own, so clearing them never takes a
// person's hidden file: the library can be any folder, and ".draft.md.backup"
// is as much a name as ours used to be.
constexpr QLatin1StringView temporaryMark(".velto-tmp-");
constexpr QLatin1StringView copyMark(copyTemporarySuffix, sizeof copyTemporarySuffix - 1);

// What a temporary is called after: its file's name, so that what a crash
// leaves tells whose it was, unless that would pass the file system's limit
// on a name with our marks added; then a digest of the name, marked by "~".
QByteArray stemFor(const QByteArray& name, qsizetype added)
{
    if (name.size() + added <= NAME_MAX)
        return name;
    return '~' + QCryptographicHash::hash(name, QCryptographicHash::Sha256).toHex().left(16);
}

bool isDigestStem(QStringView stem)
{
    return stem.size() == 17 && stem.front() == u'~'
        && std::all_of(
            stem.begin() + 1, stem.end(), [](QChar c) { return c.isDigit() || (c >= u'a' && c <= u'f'); });
}

// The dot, the mark and the six characters mkstemp fills in.
constexpr qsizetype temporaryAdded = 1 + temporaryMark.size() + 6;

QByteArray temporaryFor(const QByteArray& target)
{
    const qsizetype slash = target.lastIndexOf('/');
    return target.left(slash + 1) + '.' + stemFor(target.mid(slash + 1), temporaryAdded)
        + temporaryMark.data() + "XXXXXX";
}

QByteArray folderOf(const QByteArray& target)
{
    const qsizetype slash = target.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : target.left(std::max<qsizetype>(slash, 1));
}

std::atomic<bool> exchangeRefused = false;

enum class Placed { failed, replaced, created };

// Without an exchange: the file in place is linked under a name of ours just
// before the rename, so the link keeps what the rename replaced; only a rename
// by someone else in between goes unseen. Where there are no hard links either,
// nothing of the old file can be kept to look at.
Placed placeAside(const QByteArray& from, const QByteArray& to, QByteArray& old)
{
    QByteArray aside = temporaryFor(to);
    const int fd = ::mkostemp(aside.data(), O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        ::unlink(aside.constData());
        if (::link(to.constData(), aside.constData()) == 0) {
            if (::rename(from.constData(), to.constData()) == 0) {
                old = aside;
                return Placed::replaced;
            }
            const int code = errno;
            ::unlink(aside.constData());
            errno = code;
            return Placed::failed;
        }
    }
    const bool existed = errno != ENOENT;
    if (::rename(from.constData(), to.constData()) != 0)
        return Placed::failed;
    return existed ? Placed::replaced : Placed::created;
}

// Puts `from` where `to` is; `old` is where the file it replaced lies now.
Placed place(const QByteArray& from, const QByteArray& to, QByteArray& old)
{
    // A file made at `to` between two attempts is exchanged with on the next.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const bool exchanged = !exchangeRefused
            && ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0;
        if (exchanged) {
            old = from;
            return Placed::replaced;
        }
        const int code = exchangeRefused ? EINVAL : errno;
        if (code == ENOENT) {
            if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
                return Placed::created;
            if (errno == EEXIST)
                continue;
            if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
                return Placed::failed;
            if (::link(from.constData(), to.constData()) == 0) {
                ::unlink(from.constData());
                return Placed::created;
            }
            if (errno == EEXIST)
                continue;
            return placeAside(from, to, old);
        }
        if (code != EINVAL && code != ENOSYS && code != EOPNOTSUPP) {
            errno = code;
            return Placed::failed;
        }
        return placeAside(from, to, old);
    }
    errno = EBUSY;
    return Placed::failed;
}

bool isInterruptedWrite(QStringView name)
{
    if (!name.startsWith(u'.'))
        return false;
    if (name.endsWith(copyMark))
        return name.size() > copyMark.size() + 1;
    const qsizetype mark = name.size() - 6 - temporaryMark.size();
    if (mark < 2 || name.sliced(mark, temporaryMark.size()) != temporaryMark)
        return false;
    return std::all_of(name.end() - 6, name.end(),
        [](QChar c) { return c.isDigit() || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); });
}

} // namespace

QStringList interruptedWrites(const QString& folder)
{
    // A library folder holds a file per note: only names that match are looked at closer.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return {};
    DIR* entries = ::fdopendir(fd);
    if (!entries) {
        ::close(fd);
        return {};
    }
    QStringList names;
    while (const dirent* entry = ::readdir(entries)) {
        if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN)
            continue;
        // Every such name starts with a dot; a note's never does, and is not decoded.
        if (entry->d_name[0] != '.' || !isInterruptedWrite(QFile::decodeName(entry->d_name)))
            continue;
        // Regular files only: never a link, never what it points to.
        struct stat info;
        if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
            names.append(QFile::decodeName(entry->d_name));
    }
    ::closedir(entries);
    names.sort();
    return names;
}

int removeInterruptedWrites(const QString& folder)
{
    int removed = 0;
    for (const QString& name : interruptedWrites(folder)) {
        if (::unlink(QFile::encodeName(folder + u'/' + name).constData()) == 0)
            ++removed;
    }
    return removed;
}

std::optional<QString> replacedFileTarget(const QString& folder, QStringView name)
{
    if (!isInterruptedWrite(name) || name.endsWith(copyMark) || name.size() <= temporaryAdded)
        return std::nullopt;
    const QStringView stem = name.sliced(1, name.size() - temporaryAdded);
    if (!isDigestStem(stem))
        return stem.toString();
    DIR* entries = ::opendir(QFile::encodeName(folder).constData());
    if (!entries)
        return std::nullopt;
    std::optional<QString> target;
    while (const dirent* entry = ::readdir(entries)) {
        const QByteArray candidate(entry->d_name);
        if (candidate.size() + temporaryAdded > NAME_MAX
            && stemFor(candidate, temporaryAdded) == stem.toLatin1()) {
            target = QFile::decodeName(candidate);
            break;
        }
    }
    ::closedir(entries);
    // A file may really be named like a digest.
    return target ? target : stem.toString();
}

QByteArray copyTemporaryFor(const QByteArray& target)
{
    const qsizetype slash = target.lastIndexOf('/');
    return target.left(slash + 1) + '.' + stemFor(target.mid(slash + 1), 1 + copyMark.size())
        + copyMark.data();
}

bool writeAll(int fd, const char* data, qsizetype size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = ENOSPC;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

std::optional<QByteArray> readAt(int fd, qint64 offset, qint64 size)
{
    QByteArray bytes(qsizetype(std::max<qint64>(size, 0)), Qt::Uninitialized);
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t count = ::pread(fd, bytes.data() + got, size_t(bytes.size() - got), off_t(offset + got));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return std::nullopt;
        if (count == 0)
            break;
        got += count;
    }
    bytes.truncate(got);
    return bytes;
}

namespace {

// The data in a synced temporary beside the target, or none with the failure
// said; nothing is left behind on failure.
std::optional<QByteArray> writtenBeside(const QByteArray& target, QByteArrayView data, struct stat& info,
    Failure* failure)
{
    QByteArray temporary = temporaryFor(target);
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        fail(failure, errno);
        return std::nullopt;
    }
    bool written = writeTemporary(fd, data, info);
    int code = errno;
    if (::close(fd) != 0 && written) {
        written = false;
        code = errno;
    }
    if (written)
        return temporary;
    ::unlink(temporary.constData());
    fail(failure, code);
    return std::nullopt;
}

bool givenUp(const QByteArray& temporary, Failure* failure)
{
    const int code = errno;
    ::unlink(temporary.constData());
    return fail(failure, code);
}

} // namespace

bool writeAtomically(const QString& path, QByteArrayView data, Failure* failure)
{
    const QByteArray target = QFile::encodeName(path);
    struct stat info;
    const auto temporary = writtenBeside(target, data, info, failure);
    if (!temporary)
        return false;
    if (::rename(temporary->constData(), target.constData()) != 0)
        return givenUp(*temporary, failure);
    syncFolder(folderOf(target));
    return true;
}

bool writeReplacing(const QString& path, QByteArrayView data, const std::function<void(const QString& old)>& replaced,
    double* modified, Failure* failure)
{
    const QByteArray target = QFile::encodeName(path);
    struct stat info;
    const auto temporary = writtenBeside(target, data, info, failure);
    if (!temporary)
        return false;
    QByteArray old;
    if (place(*temporary, target, old) == Placed::failed)
        return givenUp(*temporary, failure);
    syncFolder(folderOf(target));
    if (modified)
        *modified = double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) / 1e9;
    if (!old.isEmpty()) {
        if (replaced)
            replaced(QFile::decodeName(old));
        ::unlink(old.constData());
    }
    return true;
}

bool writeInPlace(
    const QString& path, QByteArrayView data, qint64 readSize, double* modified, Failure* failure)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail(failure, errno);
    const auto closed = qScopeGuard([fd] { ::close(fd); });
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return fail(failure, errno);
    if (!S_ISREG(info.st_mode))
        return fail(failure, EINVAL);
    if (info.st_size != readSize)
        return fail(failure, EAGAIN);
    QByteArray bytes = data.toByteArray();
    qint64 seen = readSize;
    // The program appends at the end of the file whatever ours did to it:
    // what it wrote while ours went in is moved after ours before the end is cut.
    for (int attempt = 0;; ++attempt) {
        for (qsizetype done = 0; done < bytes.size();) {
            const ssize_t count
                = ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), off_t(done));
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                return fail(failure, count < 0 ? errno : EIO);
            done += count;
        }
        if (::fstat(fd, &info) != 0)
            return fail(failure, errno);
        const qint64 end = std::max<qint64>(seen, bytes.size());
        if (info.st_size <= end || attempt == 8)
            break;
        const std::optional<QByteArray> added = readAt(fd, end, info.st_size - end);
        if (!added)
            return fail(failure, errno ? errno : EIO);
        bytes += *added;
        seen = info.st_size;
    }
    if (::ftruncate(fd, off_t(bytes.size())) != 0 || ::fdatasync(fd) != 0 || ::fstat(fd, &info) != 0)
        return fail(failure, errno);
    if (modified)
        *modified = double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) / 1e9;
    return true;
}

void refuseExchangeForTesting(bool refuse)
{
    exchangeRefused = refuse;
}

bool makeFolders(const QString& path, Failure* failure)
{
    const QByteArray full = QFile::encodeName(path);
    // Walks down from the root; folders already there keep their modes.
    for (qsizetype end = full.indexOf('/', 1); ; end = full.indexOf('/', end + 1)) {
        const QByteArray part = end < 0 ? full : full.left(end);
        if (!part.isEmpty() && ::mkdir(part.constData(), privateFolderMode) == 0) {
            ::chmod(part.constData(), privateFolderMode); // the umask may have taken bits away
        } else if (!part.isEmpty() && errno != EEXIST) {
            return fail(failure, errno);
        }
        if (end < 0)
            break;
    }
    struct stat info;
    if (::stat(full.constData(), &info) != 0)
        return fail(failure, errno);
    if (!S_ISDIR(info.st_mode))
        return fail(failure, ENOTDIR);
    return true;
}

bool makePrivateFile(const QString& path, Failure* failure)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, privateFileMode);
    if (fd < 0)
        return fail(failure, errno);
    const bool changed = ::fchmod(fd, privateFileMode) == 0;
    const int code = errno;
    ::close(fd);
    return changed || fail(failure, code);
}

bool replace(const QString& from, const QString& to, QString* error)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    if (error)
        *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

std::optional<bool> exchange(const QString& from, const QString& to, QString* error)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (!exchangeRefused && ::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE) == 0)
        return true;
    // Also where `to` went meanwhile: the file is put back as a rename would.
    if (replace(from, to, error))
        return false;
    return std::nullopt;
}

std::optional<QByteArray> readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

QStringView pathExtension(QStringView name)
{
    const QStringView last = name.sliced(name.lastIndexOf(u'/') + 1);
    const qsizetype dot = last.lastIndexOf(u'.');
    return dot < 0 ? QStringView() : last.sliced(dot + 1);
}

} // namespace velto::FileIO
