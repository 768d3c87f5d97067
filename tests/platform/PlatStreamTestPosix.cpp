// Streams the layer opens on POSIX: the descriptor opened without waiting
// is blocking again once the file is known to be a regular one.
#include <gtest/gtest.h>
#include <fcntl.h>

#include <cstdio>

#include "platform/PlatFile.h"
#include "support/VantTestSupport.h"

using namespace vant_test;

TEST(PlatFile, StreamsOfRegularFilesAreBlocking)
{
    TempDir dir;
    WriteFile(dir / "f", "old text");
    FILE* fp = Plat_fopen((dir / "f").c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(fcntl(fileno(fp), F_GETFL) & O_NONBLOCK, 0);
    std::fclose(fp);
}
