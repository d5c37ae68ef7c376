#pragma once

#include <QString>

namespace velto {

// An advisory lock on a folder, held while the object lives. It keeps two
// processes of ours from working in one folder at once; other programs do
// not take it. Where the folder cannot be opened, or its file system keeps
// no such locks, nothing is held and nothing waits.
class FolderLock final {
public:
    enum class Kind { shared, exclusive };

    // Waits until the lock is free of the other kind (of any kind, for an
    // exclusive one). Each lock is its own: a second exclusive one taken in
    // the same process waits for the first.
    FolderLock(const QString& folder, Kind kind);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool isHeld() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

} // namespace velto
