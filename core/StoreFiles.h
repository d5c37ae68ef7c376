#pragma once

#include <QByteArray>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>

#include <optional>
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
    // Held open for writing as it was read (when that was asked): what it
    // holds may be a version still being written.
    bool held = false;
};

enum class Links { follow, refuse };
enum class Writers { ignore, ask };

// The bytes of a regular file; none for anything else, a link too unless
// `links` follows it. A relative path is taken from the open folder `at`. A
// file longer than `limit` bytes, when one is given, is not read.
std::optional<Contents> readRegular(const QByteArray& path, int at = AT_FDCWD, qint64 limit = -1,
    Links links = Links::follow, Writers writers = Writers::ignore);
// The same from an open file, from its start.
std::optional<Contents> readOpen(int fd, qint64 limit = -1, Writers writers = Writers::ignore);
// The first `size` bytes of a regular file (all of a shorter one), never
// through a link; none for anything else.
std::optional<QByteArray> readHead(const QByteArray& path, int at, qint64 size);

// Whether some process, this one included, holds the open file open for
// writing. Asked of the file itself (the read lease it is refused while one
// does), so it costs one call however many processes run. False where the
// file system cannot tell, or the file is another user's. `fd` must be open
// for reading only.
bool heldForWriting(int fd);
// The same by name, never through a link; false for no such file.
bool heldForWriting(const QByteArray& path, int at = AT_FDCWD);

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
