/*
 * Reads the process's soft descriptor limit and lifts it to the hard one.
 */
#include "platform/OpenFiles.h"

#include <sys/resource.h>

namespace velto::OpenFiles {

quint64 limit()
{
    rlimit files {};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0)
        return 0;
    return files.rlim_cur;
}

quint64 raiseLimit()
{
    rlimit files {};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    // Read afresh, so a refused raise reports the old limit.
    return limit();
}

} // namespace velto::OpenFiles
