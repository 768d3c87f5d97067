// The default message-box handler on Windows is MessageBoxA.
#include <gtest/gtest.h>

TEST(PlatHooks, MessageBoxDefaults)
{
    GTEST_SKIP() << "the default handler shows MessageBoxA, which a test run has nobody to answer";
}
