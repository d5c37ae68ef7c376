#pragma once

#include <QString>

#include <functional>

namespace velto::test {

// A disk that takes its time to make a file safe: while one lives, each
// fdatasync of a file in `folder` (every atomic write syncs its temporary file
// before renaming it into place) first runs `meanwhile` on the writing thread,
// handed the file's path. The write is held at its most exposed moment, after
// it looked at the file it replaces and before it replaces it, for exactly as
// long as `meanwhile` takes: another program's write made there lands in that
// window every time. `placed`, where given, runs when the folder itself is
// synced: just after a write put its file in place, before it looks at the
// file it replaced.
class SlowDisk {
public:
    SlowDisk(const QString& folder, std::function<void(const QString& file)> meanwhile,
        std::function<void()> placed = {});
    ~SlowDisk();
    SlowDisk(const SlowDisk&) = delete;
    SlowDisk& operator=(const SlowDisk&) = delete;
};

// Every fdatasync in this process waits up to `microseconds`, at random, as on
// a slow or busy disk; 0 turns it off.
void slowEverySync(int microseconds);

} // namespace velto::test
