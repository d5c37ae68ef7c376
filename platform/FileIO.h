#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace velto::FileIO {

// Why a file operation failed: the errno value and its text.
struct Failure {
    int code = 0;
    QString message;
};

// Notes are private: what the application creates is readable by its owner
// only, whatever the umask.
constexpr unsigned privateFileMode = 0600;
constexpr unsigned privateFolderMode = 0700;

// Writes through a temporary file in the same folder and renames it over the
// target once every byte is written and synced, so readers see the old bytes
// or the new ones, never a mix and never less. The file is private.
bool writeAtomically(const QString& path, QByteArrayView data, Failure* failure = nullptr);

// For a file other programs write too. The new file takes the old one's
// place in one exchange, so what the old file held at that very moment (a
// write that landed while ours was being made included) can be looked at:
// `replaced` is handed the path where it lies now, and may move it away to
// keep it; whatever is left there is removed afterwards. Where the file
// system cannot exchange, the old file is linked aside just before the
// rename. `modified` receives the time of the file we wrote, read from it
// before anyone else could write there.
bool writeReplacing(const QString& path, QByteArrayView data, const std::function<void(const QString& old)>& replaced,
    double* modified = nullptr, Failure* failure = nullptr);

// For a file another program holds open for writing: the bytes go into the
// file where it is, which stays the same file, so what that program writes
// later lands in it rather than in one nobody can find. `readSize` is how
// long it was when it was read: while it is longer (the program wrote on
// meanwhile) nothing is written and false is given with EAGAIN, for the
// caller to read it again. What the program appends while ours goes in is
// kept after ours. `modified` receives the time of the file as written.
bool writeInPlace(const QString& path, QByteArrayView data, qint64 readSize, double* modified = nullptr,
    Failure* failure = nullptr);

// What a copy made whole before it is renamed into place adds to its name.
inline constexpr char copyTemporarySuffix[] = ".velto-copy";
// The hidden name such a copy of `target` is made under; a name too long to
// take the suffix gives a short one of its own.
QByteArray copyTemporaryFor(const QByteArray& target);

// Removes the temporary files that our own writes and copies cut short by a
// crash left in the folder, and nothing else; only safe while nothing else
// of ours writes there. Returns how many went.
int removeInterruptedWrites(const QString& folder);
// Their names, sorted.
QStringList interruptedWrites(const QString& folder);
// The name of the file in `folder` a write's temporary file was made for: a
// crash after writeReplacing put its file in place leaves the one it
// replaced there. None for other names, and for a file of a name too long
// to be part of its temporary's that is no longer there.
std::optional<QString> replacedFileTarget(const QString& folder, QStringView name);

// Creates the folder and its missing parents, each private; folders already
// there keep their modes.
bool makeFolders(const QString& path, Failure* failure = nullptr);

// Creates the file empty if it is missing and makes it private either way;
// writers that replace a file keep the mode of the one they replace.
bool makePrivateFile(const QString& path, Failure* failure = nullptr);

// Writes every byte to an open file, going on after interruptions; false
// with errno set when the disk takes no more.
bool writeAll(int fd, const char* data, qsizetype size);

// Up to `size` bytes of an open file from `offset`, going on after
// interruptions; fewer where the file ends first, none on an error.
std::optional<QByteArray> readAt(int fd, qint64 offset, qint64 size);

// Renames over an existing file in one step; the target is never missing.
bool replace(const QString& from, const QString& to, QString* error = nullptr);
// Puts `from` in place of `to` and, where the file system can exchange the
// two, what `to` held at `from` (true), so a write into it just before is
// not lost unseen; otherwise renames over it (false). None when neither worked.
std::optional<bool> exchange(const QString& from, const QString& to, QString* error = nullptr);

std::optional<QByteArray> readAll(const QString& path);

// The part after the last dot of the last path component; empty when there is none.
QStringView pathExtension(QStringView name);

} // namespace velto::FileIO
