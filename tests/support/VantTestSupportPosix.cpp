// VantTestSupportPosix.cpp: the fixtures that differ by system, on POSIX:
// tools run through the shell, an unprivileged child made with fork.
#include "support/VantTestSupport.h"

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <dirent.h>

namespace vant_test {

// Runs tools through the shell, and test bodies in a forked child that lacks root's rights.
// RunTool quotes the paths it adds, sends both outputs to files in the scratch folder, reads them
// back and deletes them. RunUnprivileged picks a user, gives him the test folder if it runs as
// root, and forks. The child sends one letter through a pipe, which the parent turns into an empty
// result, a failure or a skip with its reason.
char NativeSeparator() { return '/'; }

namespace {
void ChownTree(const std::string& path, uid_t uid, gid_t gid)
{
    if (lchown(path.c_str(), uid, gid) != 0) return;
    if (DIR* d = opendir(path.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") ChownTree(path + "/" + n, uid, gid);
        }
        closedir(d);
    }
}
}  // namespace

std::string RunUnprivileged(const TempDir& dir, const std::function<void()>& body)
{
    uid_t uid = geteuid();
    gid_t gid = getegid();
    if (uid == 0) {
        const passwd* pw = getpwnam("nobody");
        if (!pw || pw->pw_uid == 0) return "skip: running as root, and there is no user nobody to drop to";
        uid = pw->pw_uid;
        gid = pw->pw_gid;
        ChownTree(dir.Path().substr(0, dir.Path().size() - 1), uid, gid);
    }
    const testing::TestResult* result = testing::UnitTest::GetInstance()->current_test_info()->result();
    // The child inherits the results the test already has. Counting them first lets it judge the
    // body alone: with 2 parts before, it looks from index 2 on.
    const int nPartsBefore = result->total_part_count();
    // Text still buffered at the fork would be printed twice, once by each process.
    std::fflush(stdout);
    std::fflush(stderr);
    int fds[2];
    if (pipe(fds) != 0) return "skip: no pipe for the child's verdict";
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return "skip: cannot fork";
    }
    if (pid == 0) {
        close(fds[0]);
        char verdict = 'S';  // could not become the user
        // The order matters: once the user id is no longer 0, the process may not change its
        // groups. Setting the real, effective and saved ids together leaves no way back to root. A
        // process that is not root skips all this and keeps its own user.
        if (geteuid() != 0 ||
            (setgroups(0, nullptr) == 0 && setresgid(gid, gid, gid) == 0 && setresuid(uid, uid, uid) == 0)) {
            // Owning the folder is not enough if a folder above it denies search, so this is tried
            // as the new user.
            if (access(dir.Path().c_str(), W_OK | X_OK) != 0) {
                verdict = 'R';
            } else {
                body();
                verdict = 'P';
                for (int i = nPartsBefore; i < result->total_part_count(); ++i)
                    if (result->GetTestPartResult(i).failed()) verdict = 'F';
            }
        }
        // _exit does not flush stdio, so the child's failure messages would be lost without this.
        // It also skips destructors and exit handlers, which would remove the parent's temporary
        // folder.
        std::fflush(stdout);
        std::fflush(stderr);
        if (write(fds[1], &verdict, 1) != 1) _exit(1);
        _exit(0);
    }
    // With its own write end open, the parent would wait forever in read if the child died without
    // a verdict.
    close(fds[1]);
    char verdict = 0;
    const bool got = read(fds[0], &verdict, 1) == 1;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!got) return "the child ended without a verdict";
    switch (verdict) {
    case 'P': return "";
    case 'S': return "skip: cannot drop privileges to the user nobody";
    case 'R': return "skip: the unprivileged user cannot reach the test folder " + dir.Path();
    default: return "failed";
    }
}

std::string ShellQuote(const std::string& arg)
{
    std::string q = "'";
    // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one added
    // and a new one opened: it's becomes 'it'\''s'.
    for (char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

ToolRun RunTool(const std::string& tool, const std::string& shellArgs, const TempDir& scratch,
                const std::string& cwd)
{
    const std::string toolsDir = VANT_BINARY_DIR;  // the tools sit at the top of the build
    const std::string out = scratch / ".tool-stdout", err = scratch / ".tool-stderr";
    std::string cmd;
    // The cd happens in the shell, so this process stays where it is; if it fails, the tool is not
    // run and the shell's failure code is returned.
    if (!cwd.empty()) cmd = "cd " + ShellQuote(cwd) + " && ";
    cmd += ShellQuote(toolsDir + "/" + tool) + " " + shellArgs + " < /dev/null > " + ShellQuote(out) +
           " 2> " + ShellQuote(err);
    int status = std::system(cmd.c_str());
    ToolRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(out), ReadFile(err)};
    unlink(out.c_str());
    unlink(err.c_str());
    return run;
}

}  // namespace vant_test
