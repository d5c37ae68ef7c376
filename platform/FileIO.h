#pragma once

#include <QByteArray>
#include <QString>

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

// What a copy made whole before it is renamed into place adds to its name.
inline constexpr char copyTemporarySuffix[] = ".velto-copy";

// Removes the temporary files that our own writes and copies cut short by a
// crash left in the folder, and nothing else; only safe while nothing else
// of ours writes there. Returns how many went.
int removeInterruptedWrites(const QString& folder);

// Creates the folder and its missing parents, each private; folders already
// there keep their modes.
bool makeFolders(const QString& path, Failure* failure = nullptr);

// Creates the file empty if it is missing and makes it private either way;
// writers that replace a file keep the mode of the one they replace.
bool makePrivateFile(const QString& path, Failure* failure = nullptr);

// Writes every byte to an open file, going on after interruptions; false
// with errno set when the disk takes no more.
bool writeAll(int fd, const char* data, qsizetype size);

// Renames over an existing file in one step; the target is never missing.
bool replace(const QString& from, const QString& to, QString* error = nullptr);

std::optional<QByteArray> readAll(const QString& path);

// The part after the last dot of the last path component; empty when there is none.
QStringView pathExtension(QStringView name);

} // namespace velto::FileIO
