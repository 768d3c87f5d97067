// vantstr interrupted (SIGINT, Ctrl-C) or asked to end (SIGTERM,
// Ctrl-Break) while it waits for a table's lock: nothing changed, nothing
// left behind.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/VantTestSupport.h"
#include "tools/ToolTestHost.h"

using vant_test::ListDir;
using vant_test::ReadFile;
using vant_test::TempDir;

TEST(VantstrInterrupt, InterruptedWhileWaitingForTheLockLeavesNothing)
{
    TempDir dir;
    ASSERT_EQ(vant_test::RunTool("vantstr", "add game alpha", dir, dir.Path()).code, 0);
    const std::string shf = ReadFile(dir / "game.shf"), sdf = ReadFile(dir / "game.sdf");
    vant_tool_test::HeldLock held(dir / "game.shf.lock", true);
    ASSERT_TRUE(held.Held());
    for (const auto& [interrupt, code] : {std::pair<bool, int>{true, 130}, std::pair<bool, int>{false, 143}}) {
        SCOPED_TRACE(interrupt ? "interrupted" : "ended");
        vant_tool_test::ToolProcess p;
        vant_tool_test::Launch launch;
        launch.args = {"-v", "add", "game", "waiting"};
        launch.cwd = dir.Path();
        launch.err = vant_tool_test::PipeStream();
        launch.interruptible = true;
        ASSERT_TRUE(p.Start("vantstr", launch));
        // Under -v the tool says when it starts to wait; only then is it
        // told to end.
        std::string said = p.ReadLine();
        EXPECT_EQ(said, "vantstr: waiting for another program to finish with game.shf\n");
        if (!(interrupt ? p.Interrupt() : p.Stop())) {
            if (!interrupt) GTEST_SKIP() << "a run could not be asked to end while it waits: " << p.Why();
            FAIL() << p.Why();
        }
        said += p.ReadRest();
        EXPECT_EQ(p.Wait(), code);
        EXPECT_NE(said.find("vantstr: interrupted\n"), std::string::npos) << said;
        EXPECT_EQ(ReadFile(dir / "game.shf"), shf);
        EXPECT_EQ(ReadFile(dir / "game.sdf"), sdf);
        EXPECT_EQ(ListDir(dir.Path()), (std::vector<std::string>{"game.sdf", "game.shf", "game.shf.lock"}));
    }
}
