#pragma once

#include <QByteArray>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>

#include <optional>
#include <set>
#include <utility>
#include <vector>

// File-system steps of the library sync, switch and backups. Paths are the
// file system's own bytes, so a name that is not valid UTF-8 still opens.
namespace velto::StoreFiles {

double modificationTime(const struct stat& info);

// The names in a folder without "." and "..", sorted by their bytes; none when it cannot be listed.
// Given `links`, the names of symbolic links go there, sorted, instead.
std::optional<std::vector<QByteArray>> list(
    const QByteArray& folder, std::vector<QByteArray>* links = nullptr);

// Nothing is followed: a link is neither a regular file nor a folder.
bool exists(const QByteArray& path);
bool isRegular(const QByteArray& path);
bool isDirectory(const QByteArray& path);
bool isLink(const QByteArray& path);

struct Contents {
    QByteArray bytes;
    // Of the file that was read, even if the name was replaced meanwhile.
    double modified = 0;
    // Longer than the limit asked for: no bytes were kept.
    bool tooLarge = false;
};

enum class Links { follow, refuse };

// The bytes of a regular file; none for anything else, a link too unless
// `links` follows it. A relative path is taken from the open folder `at`. A
// file longer than `limit` bytes, when one is given, is not read.
std::optional<Contents> readRegular(
    const QByteArray& path, int at = AT_FDCWD, qint64 limit = -1, Links links = Links::follow);
// The same from an open file, from its start.
std::optional<Contents> readOpen(int fd, qint64 limit = -1);
// The first `size` bytes of a regular file (all of a shorter one), never
// through a link; none for anything else.
std::optional<QByteArray> readHead(const QByteArray& path, int at, qint64 size);

// The files (device, inode) that other processes hold open for writing, as
// far as /proc shows them: one look at every descriptor of every process we
// may see, a few milliseconds on a desktop.
using FileKeys = std::set<std::pair<dev_t, ino_t>>;
FileKeys openForWritingElsewhere();

// That look, taken the first time it is asked of and kept after, so the
// steps of one write share it.
class OpenForWriting {
public:
    bool holds(const struct stat& file);

private:
    std::optional<FileKeys> m_keys;
};

bool makeFolders(const QByteArray& path, QString* error = nullptr);
bool removeAll(const QByteArray& path);

// Copies into a hidden file beside `to` and renames it into place once whole,
// so `to` never holds part of a file.
bool copyFileAtomically(const QByteArray& from, const QByteArray& to, QString* error = nullptr);

// A folder with everything in it, or a single file. Links are copied as links and
// never followed; pipes, sockets and devices are left out. False when anything
// that should have been copied was not.
bool copyTree(const QByteArray& from, const QByteArray& to);

// True when `copy` holds what copyTree would copy from `from` now: the same
// names, kinds, sizes and link targets, each file written after its source
// last changed. Missing on both sides counts as the same.
bool isCurrentCopy(const QByteArray& from, const QByteArray& copy);

} // namespace velto::StoreFiles
