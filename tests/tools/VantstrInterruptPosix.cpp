// vantstr ended by SIGINT or SIGTERM while it waits for a table's lock:
// nothing changed, nothing left behind. (POSIX signals; Windows' console
// events reach the tools through a console, which a test run has none of.)
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "support/VantTestSupport.h"
#include "tools/ToolTestHost.h"

namespace {

using vant_test::ListDir;
using vant_test::ReadFile;
using vant_test::TempDir;

const std::string kTool = std::string(VANT_BINARY_DIR) + "/vantstr";

}  // namespace

TEST(VantstrPosix, InterruptedWhileWaitingForTheLockLeavesNothing)
{
    TempDir dir;
    ASSERT_EQ(vant_test::RunTool("vantstr", "add game alpha", dir, dir.Path()).code, 0);
    const std::string shf = ReadFile(dir / "game.shf"), sdf = ReadFile(dir / "game.sdf");
    vant_tool_test::HeldLock held(dir / "game.shf.lock", true);
    ASSERT_TRUE(held.Held());
    for (const auto& [sig, code] : {std::pair<int, int>{SIGINT, 130}, std::pair<int, int>{SIGTERM, 143}}) {
        int err[2];
        ASSERT_EQ(pipe(err), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            dup2(err[1], STDERR_FILENO);
            close(err[0]);
            close(err[1]);
            if (chdir(dir.Path().c_str()) != 0) _exit(99);
            execl(kTool.c_str(), "vantstr", "-v", "add", "game", "waiting", static_cast<char*>(nullptr));
            _exit(98);
        }
        close(err[1]);
        // Under -v the tool says when it starts to wait; only then is the
        // signal sent.
        std::string said;
        char buf[256];
        ssize_t n;
        while (said.find('\n') == std::string::npos && (n = read(err[0], buf, sizeof buf)) > 0) said.append(buf, n);
        EXPECT_EQ(said, "vantstr: waiting for another program to finish with game.shf\n");
        kill(pid, sig);
        while ((n = read(err[0], buf, sizeof buf)) > 0) said.append(buf, n);
        close(err[0]);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << sig;
        EXPECT_EQ(WEXITSTATUS(status), code);
        EXPECT_NE(said.find("vantstr: interrupted\n"), std::string::npos) << said;
        EXPECT_EQ(ReadFile(dir / "game.shf"), shf);
        EXPECT_EQ(ReadFile(dir / "game.sdf"), sdf);
        EXPECT_EQ(ListDir(dir.Path()), (std::vector<std::string>{"game.sdf", "game.shf", "game.shf.lock"}));
    }
}
