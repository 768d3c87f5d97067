// The run log, the named log and the dated logs: file names, record format,
// limits and concurrent callers.
//
// The run log and the named log keep process-wide state from their first call
// on, so each of them is exercised by exactly one test. Logs are text files:
// their lines end as the system's text mode ends them (CR LF on Windows).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/CommonTestSupport.h"

using namespace vant_test;
using vant_common_test::LogFolder;

namespace {

typedef void (*DatedFn)(const char*, const char*, ...);

struct DatedVariant {
    const char* name;
    DatedFn fn;
};
const DatedVariant kDated[] = {
    {"Vant_SaveLogByDate", &Vant_SaveLogByDate},
    {"Vant_SaveLogByDate_ADO_Thread", &Vant_SaveLogByDate_ADO_Thread},
    {"Vant_SaveLogByDate_DB_Thread", &Vant_SaveLogByDate_DB_Thread},
    {"Vant_SaveLogByDate_MsvcrtFuction", &Vant_SaveLogByDate_MsvcrtFuction},
};

TEST(DatedLog, FileNamesFollowTheLocalDateOfEachCall)
{
    struct Case {
        uint16_t y, m, d;
        const char* file;
    } cases[] = {
        {2027, 3, 5, "trade_2027_03_05.log"},  {2026, 12, 31, "trade_2026_12_31.log"},
        {2027, 1, 1, "trade_2027_01_01.log"},  {999, 10, 9, "trade_999_10_09.log"},
        {65535, 12, 1, "trade_65535_12_01.log"},
    };
    for (const DatedVariant& v : kDated) {
        SCOPED_TRACE(v.name);
        LogFolder log;
        std::vector<std::string> expected;
        for (const Case& c : cases) {
            log.Date().Set(c.y, c.m, c.d);
            v.fn("trade", "gold %d", c.d);
            expected.push_back(c.file);
            EXPECT_EQ(ReadFile(log.Dir() / c.file), TextModeBytes("gold " + std::to_string(c.d) + "\n")) << c.file;
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(log.Files(), expected);
    }
}

TEST(DatedLog, RecordIsTheTextAndOneNewline)
{
    struct Case {
        const char* what;
        std::vector<std::string> texts;
        std::string file;
    } cases[] = {
        {"records append", {"one", "two"}, "one\ntwo\n"},
        {"an empty text is an empty line", {""}, "\n"},
        {"a text ending in a newline leaves an empty line", {"a\n"}, "a\n\n"},
        {"embedded newlines are several lines", {"a\nb"}, "a\nb\n"},
        {"no timestamp or prefix, percent is formatted", {"100%% sure"}, "100% sure\n"},
        {"over-long text is cut to 1022 characters", {std::string(5000, 'x')}, std::string(1022, 'x') + "\n"},
        {"1022 characters fit", {std::string(1022, 'y')}, std::string(1022, 'y') + "\n"},
    };
    for (const DatedVariant& v : kDated) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(v.name) + ": " + c.what);
            LogFolder log;
            for (const std::string& t : c.texts) {
                if (t.find('%') == std::string::npos)
                    v.fn("x", "%s", t.c_str());
                else
                    v.fn("x", t.c_str());
            }
            EXPECT_EQ(log.Dated("x"), TextModeBytes(c.file));
        }
    }
}

TEST(DatedLog, NullNameOrFormatTouchesNoFile)
{
    for (const DatedVariant& v : kDated) {
        SCOPED_TRACE(v.name);
        LogFolder log;
        v.fn(nullptr, "text");
        v.fn("x", nullptr);
        EXPECT_TRUE(log.Files().empty());
    }
}

TEST(DatedLog, DirectoryIsAPlainPrefix)
{
    TempDir dir;
    FixedDate date(2027, 3, 5);
    // No separator is inserted: "<dir>Logs" + "x_..." is a file beside Logs.
    Vant_SetLogPath((dir.Path() + "Logs").c_str());
    Vant_SaveLogByDate("x", "glued");
    // A null directory keeps the one set before.
    Vant_SetLogPath(nullptr);
    Vant_SaveLogByDate("y", "kept");
    Vant_SetLogPath("");
    EXPECT_EQ(ReadFile(dir / "Logsx_2027_03_05.log"), TextModeBytes("glued\n"));
    EXPECT_EQ(ReadFile(dir / "Logsy_2027_03_05.log"), TextModeBytes("kept\n"));
}

TEST(DatedLog, MissingDirectoryDropsTheRecord)
{
    TempDir dir;
    FixedDate date(2027, 3, 5);
    Vant_SetLogPath((dir.Path() + "absent/").c_str());
    Vant_SaveLogByDate("x", "lost");
    Vant_SetLogPath("");
    EXPECT_TRUE(ListDir(dir.Path()).empty());
}

TEST(DatedLog, PathsLongerThan259CharactersAreDroppedNotCut)
{
    TempDir dir;
    FixedDate date(2027, 3, 5);
    Vant_SetLogPath(dir.Path().c_str());
    const std::string suffix = "_2027_03_05.log";
    const size_t room = 259 - dir.Path().size() - suffix.size();
    const std::string fits(room, 'n'), tooLong(room + 1, 'n');
    Vant_SaveLogByDate(fits.c_str(), "fits");
    Vant_SaveLogByDate(tooLong.c_str(), "dropped");
    Vant_SetLogPath("");
    EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{fits + suffix});
    EXPECT_EQ(ReadFile(dir / (fits + suffix)), TextModeBytes("fits\n"));
}

TEST(DatedLog, DirectoryLongerThan259CharactersIsCut)
{
    // The cut directory leaves no room for a name: every record is dropped,
    // and nothing is written outside the buffers (checked under ASan).
    TempDir dir;
    FixedDate date(2027, 3, 5);
    Vant_SetLogPath((dir.Path() + std::string(400, 'd') + "/").c_str());
    Vant_SaveLogByDate("x", "%s", "dropped");
    Vant_SetLogPath("");
    EXPECT_TRUE(ListDir(dir.Path()).empty());
}

// Several threads refusing at once all log through one function: every line
// arrives whole, none is lost or mixed with another.
TEST(DatedLog, ConcurrentRefusalsKeepEveryLineIntact)
{
    LogFolder log;
    constexpr int kThreads = 8, kPerThread = 150;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            char dst[8] = "keep";
            for (int i = 0; i < kPerThread; ++i) {
                char src[200];
                std::snprintf(src, sizeof src, "thread-%d-line-%d-%0120d", t, i, i);
                EXPECT_EQ(strcpy_ss(dst, sizeof dst, src), 22);
                // The host's own dated log in the same moment, apart.
                Vant_SaveLogByDate("host", "t%d i%d", t, i);
            }
        });
    }
    for (std::thread& th : threads) th.join();

    std::set<std::string> expected, hostExpected;
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kPerThread; ++i) {
            char src[200];
            std::snprintf(src, sizeof src, "thread-%d-line-%d-%0120d", t, i, i);
            expected.insert("_DstSize[8] is too small for _SrcSize[" + std::to_string(std::strlen(src)) +
                            "], pSrc[" + src + "]");
            hostExpected.insert("t" + std::to_string(t) + " i" + std::to_string(i));
        }
    }
    auto lines = [](const std::string& text) {
        std::multiset<std::string> out;
        std::istringstream in(text);
        const bool bCrLf = TextModeBytes("\n") == "\r\n";
        for (std::string line; std::getline(in, line);) {
            if (bCrLf && !line.empty() && line.back() == '\r') line.pop_back();
            out.insert(line);
        }
        return out;
    };
    std::multiset<std::string> got = lines(log.Dated("strcpy_ss"));
    std::multiset<std::string> hostGot = lines(log.Dated("host"));
    EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), expected);
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_EQ(std::set<std::string>(hostGot.begin(), hostGot.end()), hostExpected);
    EXPECT_EQ(hostGot.size(), hostExpected.size());
}

// The only test of Vant_SaveLog: the first call of the process deletes the old
// run log and fixes its path.
TEST(RunLog, FirstCallDeletesTheOldLogAndFixesThePath)
{
    LogFolder log;
    WriteFile(log.Dir() / "Run.log", "from the last run\n");
    Vant_SaveLog("start %d", 1);
    Vant_SaveLog("%s", "");
    Vant_SaveLog("%s", std::string(3000, 'r').c_str());
    Vant_SaveLog(nullptr);

    // A later directory moves the dated logs but not the run log.
    TempDir other;
    Vant_SetLogPath(other.Path().c_str());
    Vant_SaveLog("still here");
    Vant_SaveLogByDate("moved", "to the new directory");
    Vant_SetLogPath(log.Dir().Path().c_str());

    EXPECT_EQ(ReadFile(log.Dir() / "Run.log"), TextModeBytes("start 1\n\n" + std::string(1023, 'r') + "\nstill here\n"));
    EXPECT_EQ(ListDir(other.Path()), std::vector<std::string>{"moved_2027_03_05.log"});
}

// The only test of Vant_SaveLogEx: records with restart 0 go to the path of
// the latest restart call.
TEST(NamedLog, RestartComposesThePathLaterCallsAppendTo)
{
    LogFolder log;
    // Before any restart there is no path: nothing is written.
    Vant_SaveLogEx("early.txt", 0, "dropped");
    EXPECT_TRUE(log.Files().empty());

    WriteFile(log.Dir() / "A.txt", "old content\n");
    Vant_SaveLogEx("A.txt", 1, "first %d", 1);
    Vant_SaveLogEx("B.txt", 0, "second");
    Vant_SaveLogEx(nullptr, 0, "null name: nothing");
    Vant_SaveLogEx("A.txt", 0, nullptr);
    Vant_SaveLogEx("A.txt", 0, "%s", std::string(2000, 'e').c_str());
    EXPECT_EQ(ReadFile(log.Dir() / "A.txt"), TextModeBytes("first 1\nsecond\n" + std::string(1022, 'e') + "\n"));
    EXPECT_FALSE(FileExists(log.Dir() / "B.txt"));

    // A new restart truncates and moves on.
    Vant_SaveLogEx("A.txt", 1, "fresh");
    EXPECT_EQ(ReadFile(log.Dir() / "A.txt"), TextModeBytes("fresh\n"));

    // A restart whose path does not fit leaves no path: records are dropped
    // until the next restart.
    Vant_SaveLogEx(std::string(300, 'L').c_str(), 1, "dropped");
    Vant_SaveLogEx("A.txt", 0, "dropped too");
    EXPECT_EQ(ReadFile(log.Dir() / "A.txt"), TextModeBytes("fresh\n"));
    EXPECT_EQ(log.Files(), std::vector<std::string>{"A.txt"});
}

}  // namespace
