#include "platform/OpenFiles.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

using namespace velto;

TEST(OpenFiles, TheLimitIsRaisedToTheMostAllowed)
{
    rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    // As a session that starts programs with a low soft limit leaves it.
    const rlimit low {std::min<rlim_t>(before.rlim_max, 256), before.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    ASSERT_EQ(OpenFiles::limit(), low.rlim_cur);

    EXPECT_EQ(OpenFiles::raiseLimit(), before.rlim_max);
    EXPECT_EQ(OpenFiles::limit(), before.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &before);
}
