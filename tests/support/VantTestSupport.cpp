#include "support/VantTestSupport.h"

#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/VantPlatform.h"

namespace vant_test {

namespace {
void RemoveTree(const std::string& path)
{
    chmod(path.c_str(), 0700);  // a test may have left a folder read-only
    if (DIR* d = opendir(path.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n == "." || n == "..") continue;
            std::string full = path + "/" + n;
            struct stat st;
            if (lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                RemoveTree(full);
            else
                unlink(full.c_str());
        }
        closedir(d);
    }
    rmdir(path.c_str());
}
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
    const int nPartsBefore = result->total_part_count();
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
        if (geteuid() != 0 ||
            (setgroups(0, nullptr) == 0 && setresgid(gid, gid, gid) == 0 && setresuid(uid, uid, uid) == 0)) {
            if (access(dir.Path().c_str(), W_OK | X_OK) != 0) {
                verdict = 'R';
            } else {
                body();
                verdict = 'P';
                for (int i = nPartsBefore; i < result->total_part_count(); ++i)
                    if (result->GetTestPartResult(i).failed()) verdict = 'F';
            }
        }
        std::fflush(stdout);
        std::fflush(stderr);
        if (write(fds[1], &verdict, 1) != 1) _exit(1);
        _exit(0);
    }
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

TempDir::TempDir()
{
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/vant_test_XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data())) std::abort();
    m_path = std::string(buf.data()) + "/";
}

TempDir::~TempDir() { RemoveTree(m_path.substr(0, m_path.size() - 1)); }

std::string TempDir::Internal() const
{
    std::string s = m_path;
    std::replace(s.begin(), s.end(), '/', '\\');
    return s;
}

void InTempDir::SetUp()
{
    char buf[4096];
    m_oldCwd = getcwd(buf, sizeof buf) ? buf : "/";
    ASSERT_EQ(chdir(m_dir.Path().c_str()), 0);
}

void InTempDir::TearDown()
{
    if (chdir(m_oldCwd.c_str()) != 0) std::abort();
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) ADD_FAILURE() << "cannot write " << path;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool FileExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::vector<std::string> ListDir(const std::string& path)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(path.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string ShellQuote(const std::string& arg)
{
    std::string q = "'";
    for (char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

ToolRun RunTool(const std::string& tool, const std::string& shellArgs, const TempDir& scratch,
                const std::string& cwd)
{
    const std::string toolsDir = VANT_BINARY_DIR;  // the tools sit at the top of the build
    const std::string out = scratch / ".tool-stdout", err = scratch / ".tool-stderr";
    std::string cmd;
    if (!cwd.empty()) cmd = "cd " + ShellQuote(cwd) + " && ";
    cmd += ShellQuote(toolsDir + "/" + tool) + " " + shellArgs + " < /dev/null > " + ShellQuote(out) +
           " 2> " + ShellQuote(err);
    int status = std::system(cmd.c_str());
    ToolRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(out), ReadFile(err)};
    unlink(out.c_str());
    unlink(err.c_str());
    return run;
}

MessageBoxCapture::MessageBoxCapture(int answer) : m_answer(answer)
{
    Vant_SetMessageBoxHandler(&MessageBoxCapture::Handler, this);
}

MessageBoxCapture::~MessageBoxCapture() { Vant_SetMessageBoxHandler(nullptr, nullptr); }

int MessageBoxCapture::Handler(void* user, const char* text, const char* caption, unsigned int style)
{
    auto* self = static_cast<MessageBoxCapture*>(user);
    self->m_boxes.push_back({text ? text : "", caption ? caption : "", style});
    return self->m_answer;
}

ManualClock::ManualClock(double start) : m_now(start)
{
    Vant_SetAbsoluteTimeSource(&ManualClock::Source, this);
}

ManualClock::~ManualClock() { Vant_SetAbsoluteTimeSource(nullptr, nullptr); }

double ManualClock::Source(void* user) { return static_cast<ManualClock*>(user)->m_now; }

namespace {
VantLocalDate FixedDateSource(void* user)
{
    const uint16_t* ymd = static_cast<const uint16_t*>(user);
    return VantLocalDate{ymd[0], ymd[1], ymd[2]};
}
}  // namespace

FixedDate::FixedDate(uint16_t year, uint16_t month, uint16_t day) : m_date{year, month, day}
{
    Vant_SetLocalDateSource(&FixedDateSource, m_date);
}

FixedDate::~FixedDate() { Vant_SetLocalDateSource(nullptr, nullptr); }

void FixedDate::Set(uint16_t year, uint16_t month, uint16_t day)
{
    m_date[0] = year;
    m_date[1] = month;
    m_date[2] = day;
}

namespace {
void CollectDebug(void* user, const char* text) { static_cast<std::string*>(user)->append(text); }
}  // namespace

DebugCapture::DebugCapture() { Vant_SetDebugOutputHandler(&CollectDebug, &m_text); }

DebugCapture::~DebugCapture() { Vant_SetDebugOutputHandler(nullptr, nullptr); }

}  // namespace vant_test
