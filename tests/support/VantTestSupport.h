// VantTestSupport.h: fixtures shared by every test folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vant_test {

// The system's own path separator: '/' on POSIX, a backslash on Windows.
char NativeSeparator();

// A fresh temporary folder for one test, removed with everything in it.
// Path() is in the system's form, with a trailing separator.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + name; }
    // The same folder in the library's internal form (backslashes).
    std::string Internal() const;

private:
    std::string m_path;
};

// A test whose current directory is a fresh temporary folder, restored after.
class InTempDir : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    TempDir m_dir;
    std::string m_oldCwd;
};

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);  // empty when missing
bool FileExists(const std::string& path);
std::vector<std::string> ListDir(const std::string& path);  // sorted names

// Quotes one argument for a tool's command line: single quotes for the
// POSIX shell, the C run-time's double-quote rules on Windows.
std::string ShellQuote(const std::string& arg);

// What a command-line tool did: its exit code (-1 when it did not exit
// normally), its standard output and its standard error.
struct ToolRun {
    int code;
    std::string out, err;
};
// Runs a built tool (a name in the tools folder of the build, without
// ".exe") with arguments already quoted by ShellQuote, from the folder cwd
// (empty: this process's), with standard input from the null device. Output
// goes through files in scratch.
ToolRun RunTool(const std::string& tool, const std::string& shellArgs, const TempDir& scratch,
                const std::string& cwd = "");

// Runs body in a child process as a user without privileges, so that the
// permission bits of files hold: this process's own user, or "nobody" when
// it runs as root (the folder dir is then given to that user first). On
// Windows, whose read-only attribute holds for every user, body runs in
// this process. The
// child's failed expectations are printed as usual and make the result
// "failed"; an empty result means the body passed. When no such user can be
// had, the result begins with "skip: " and gives the reason.
std::string RunUnprivileged(const TempDir& dir, const std::function<void()>& body);
// The test's verdict on such a run: passes, fails, or skips with the reason.
#define VANT_EXPECT_UNPRIVILEGED(dir, body)                                                    \
    do {                                                                                       \
        const std::string vant_run_ = ::vant_test::RunUnprivileged(dir, body);               \
        if (vant_run_.rfind("skip: ", 0) == 0) GTEST_SKIP() << vant_run_.substr(6);           \
        EXPECT_EQ(vant_run_, "") << "in the unprivileged child";                              \
    } while (0)

// Answers the library's message boxes and records them while in scope.
struct BoxRecord {
    std::string text, caption;
    unsigned int style;
};
class MessageBoxCapture {
public:
    explicit MessageBoxCapture(int answer = 1);  // 1 OK, 6 Yes, 7 No
    ~MessageBoxCapture();
    void Answer(int answer) { m_answer = answer; }
    const std::vector<BoxRecord>& Boxes() const { return m_boxes; }
    void Clear() { m_boxes.clear(); }

private:
    static int Handler(void* user, const char* text, const char* caption, unsigned int style);
    int m_answer;
    std::vector<BoxRecord> m_boxes;
};

// A manual absolute time source while in scope.
class ManualClock {
public:
    explicit ManualClock(double start = 0.0);
    ~ManualClock();
    void Set(double seconds) { m_now = seconds; }
    void Advance(double seconds) { m_now += seconds; }
    double Now() const { return m_now; }

private:
    static double Source(void* user);
    double m_now;
};

// A fixed local date while in scope.
class FixedDate {
public:
    FixedDate(uint16_t year, uint16_t month, uint16_t day);
    ~FixedDate();
    void Set(uint16_t year, uint16_t month, uint16_t day);

private:
    uint16_t m_date[3];
};

// Debugger output collected while in scope.
class DebugCapture {
public:
    DebugCapture();
    ~DebugCapture();
    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
};

}  // namespace vant_test
