// The default message-box handler on POSIX: the box goes to stderr, and an
// unattended run answers No (never overwrite) or OK.
#include <gtest/gtest.h>

#include "platform/PlatUi.h"
#include "platform/VantPlatform.h"

TEST(PlatHooks, MessageBoxDefaults)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(Plat_MessageBox("overwrite?", "?", VANT_MB_YESNO), VANT_IDNO);
    EXPECT_EQ(Plat_MessageBox("failed", "ERROR", VANT_MB_OK | VANT_MB_ICONERROR), VANT_IDOK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "?: overwrite?\nERROR: failed\n");
}
