// Lines and patterns of open streams, and line count, length and load of
// whole files, with the debugger reports of the failures.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/VantCommon.h"
#include "platform/PlatFile.h"
#include "support/VantTestFaults.h"
#include "support/VantTestSupport.h"

using namespace vant_test;

namespace {

// A stream over the given bytes, in binary or text mode.
struct Stream {
    // The destructor body closes fp before the members are destroyed, so the folder is still there
    // while the stream is open.
    TempDir dir;
    FILE* fp = nullptr;
    // Binary mode is the default so that CR LF and other bytes reach the helper unchanged on each
    // system.
    Stream(const std::string& bytes, const char* mode = "rb")
    {
        WriteFile(dir / "s.txt", bytes);
        fp = Plat_fopen((dir / "s.txt").c_str(), mode);
    }
    ~Stream()
    {
        if (fp) std::fclose(fp);
    }
    std::string Rest()
    {
        // Reads from the current position to the end, so it shows what the helper left unread and
        // also uses it up. The int c keeps byte 0xff distinct from EOF.
        std::string out;
        for (int c; (c = std::getc(fp)) != EOF;) out += static_cast<char>(c);
        return out;
    }
};

TEST(FileReadLine, ReadsLineByLine)
{
    // Each size includes the terminator: size 4 stores "abc" of "abcdef", and the next call starts
    // at "xy" because the cut remainder is consumed. After a lone CR one more character is taken
    // as if it were the LF, so "ab\rXcd" gives "ab" and then "cd".
    struct Case {
        const char* what;
        std::string bytes;
        const char* mode;
        int size;
        std::vector<std::string> lines;  // successive calls
        bool eofAfter;
    } cases[] = {
        {"LF", "abc\ndef", "rb", 64, {"abc", "def"}, true},
        {"CR LF in binary mode", "abc\r\ndef\r\n", "rb", 64, {"abc", "def"}, true},
        {"CR LF in text mode", "abc\r\ndef\r\n", "r", 64, {"abc", "def"}, true},
        {"a lone CR swallows the next character", "ab\rXcd\n", "rb", 64, {"ab", "cd"}, true},
        {"long line cut, rest of the line dropped", "abcdef\nxy\n", "rb", 4, {"abc", "xy"}, true},
        {"size 1 gives empty lines", "abc\nd\n", "rb", 1, {"", ""}, true},
        {"end of file gives an empty string", "", "rb", 64, {"", ""}, true},
        {"empty lines", "\n\nz", "rb", 64, {"", "", "z"}, true},
        {"bytes above 0x7f and zero bytes are stored", std::string("\xff\x80q\0r\n", 6), "rb", 64,
         {std::string("\xff\x80q", 3)}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Stream s(c.bytes, c.mode);
        ASSERT_NE(s.fp, nullptr);
        for (const std::string& expected : c.lines) {
            char buf[80];
            // The filler makes a write past the given size visible at buf[c.size]; the largest
            // size, 64, stays inside the 80 bytes.
            std::memset(buf, '#', sizeof buf);
            FileReadLine(s.fp, buf, c.size);
            // Expected text is cut at its first zero because building a string from buf stops
            // there too.
            EXPECT_EQ(std::string(buf), expected.substr(0, expected.find('\0')));
            EXPECT_EQ(buf[c.size], '#') << "written past the size";
        }
        EXPECT_EQ(s.Rest(), "");
    }
}

TEST(FileReadLine, SizeZeroOrNullWritesNothing)
{
    Stream s("abc\ndef\n");
    char buf[4] = "xyz";
    // Size 0 leaves buf alone but still consumes "abc". The null-buffer call then takes "def",
    // which is why nothing remains at the end.
    FileReadLine(s.fp, buf, 0);
    EXPECT_STREQ(buf, "xyz");
    FileReadLine(s.fp, nullptr, 10);  // the line is still consumed
    // With no stream, a usable buffer is still set to the empty string, so callers do not read old
    // contents.
    FileReadLine(nullptr, buf, 4);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(s.Rest(), "");
}

TEST(FileFindString, SearchesForwardAndStopsAfterTheMatch)
{
    // A mismatch may fall inside the start of the real match. For "ababc" in "abababc-", the fifth
    // character fails after "abab", yet the last "ab" read must still count as a beginning. The
    // literals with 0xff are split because a following b would be read as part of the hex escape.
    struct Case {
        const char* what;
        std::string bytes;
        const char* pattern;
        int found;
        std::string rest;  // what the stream holds after the call
    } cases[] = {
        {"found in the middle", "xxabcyy", "abc", 1, "yy"},
        {"at the start", "abc", "abc", 1, ""},
        {"not found", "xxabyy", "abc", 0, ""},
        {"broken partial match", "aab", "ab", 1, ""},
        {"overlapping borders", "aaab!", "aab", 1, "!"},
        {"repeated prefix", "abababc-", "ababc", 1, "-"},
        {"a zero byte stops the search", std::string("xx\0abc", 6), "abc", 0, "abc"},
        {"a zero byte first is read over", std::string("\0abc.", 5), "abc", 1, "."},
        {"empty pattern finds nothing", "abc", "", 0, "abc"},
        {"empty stream", "", "a", 0, ""},
        {"byte 0xff is no end of file", "a\xff\xff" "b", "\xff" "b", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Stream s(c.bytes);
        EXPECT_EQ(FileFindString(s.fp, c.pattern), c.found);
        // The position matters as much as the result: a caller goes on reading right behind the
        // match, so no byte may be read ahead and lost.
        EXPECT_EQ(s.Rest(), c.rest);
    }
    EXPECT_EQ(FileFindString(nullptr, "a"), 0);
}

TEST(FileFindString, LongPatterns)
{
    // The match begins only at the 701st 'a'. Each surplus 'a' must drop one character from the
    // partial match instead of starting over, with a pattern of 301 characters.
    std::string pattern(300, 'a');
    pattern += 'b';
    Stream s(std::string(1000, 'a') + "b+");
    EXPECT_EQ(FileFindString(s.fp, pattern.c_str()), 1);
    EXPECT_EQ(s.Rest(), "+");
}

TEST(FileGetLineCount, CountsLineFeedsPlusOne)
{
    // Only line feeds count, so "a\rb" is one line, and text ending in a line feed counts the
    // empty line after it: "a\nb\n" gives 3.
    struct Case {
        std::string bytes;
        int lines;
    } cases[] = {{"", 1}, {"a\nb", 2}, {"a\nb\n", 3}, {"a\r\nb\r\n", 3}, {"a\rb", 1}, {std::string(40000, '\n'), 40001}};
    for (const Case& c : cases) {
        TempDir dir;
        WriteFile(dir / "f.txt", c.bytes);
        EXPECT_EQ(FileGetLineCount((dir / "f.txt").c_str()), c.lines);
    }
}

// A pipe no one writes and a link to an endless device are no files to
// count or measure: refused at once, never waited for or read for ever.
TEST(FileHelpers, PipesAndDevicesAreRefusedAtOnce)
{
    TempDir dir;
    // Where the system cannot make such a pipe or link, the test is skipped instead of failing.
    VANT_SKIP_UNLESS(MakeFifo(dir / "pipe"));
    VANT_SKIP_UNLESS(MakeDeviceLink(dir / "zero"));
    DebugCapture debug;
    for (const char* name : {"pipe", "zero"}) {
        const std::string path = dir / name;
        // A failed count is -1, which no real file gives since even an empty one has 1 line. The
        // length functions return 0 both for failure and for an empty file.
        EXPECT_EQ(FileGetLineCount(path.c_str()), -1) << name;
        EXPECT_EQ(FileGetLength(path.c_str()), 0) << name;
        EXPECT_EQ(OU_GetFileLength(path.c_str()), 0u) << name;
        char buf[16];
        EXPECT_EQ(OU_SafeLoadFileToBuffer(path.c_str(), buf, sizeof buf), 0) << name;
    }
}

TEST(FileHelpers, FailuresReportToTheDebugger)
{
    TempDir dir;
    const std::string missing = dir / "missing.txt";
    DebugCapture debug;
    EXPECT_EQ(FileGetLineCount(missing.c_str()), -1);
    EXPECT_EQ(FileGetLength(missing.c_str()), 0);
    EXPECT_EQ(FileGetLineCount(dir.Path().c_str()), -1) << "a folder is no file";
    // The capture gathers the reports of all three calls, in call order.
    EXPECT_EQ(debug.Text(), "FileGetLineCount() Error (0) : Cannot Open File named <" + missing + ">\n" +
                                "FileGetLength() Error (0) : Cannot Open File named <" + missing + ">\n" +
                                "FileGetLineCount() Error (0) : Cannot Open File named <" + dir.Path() + ">\n");
}

TEST(FileHelpers, LongPathsInReportsAreCutTo127Characters)
{
    // The fixed text before the path takes 52 characters, so 75 characters of the path remain:
    // "/nonexistent/" and 62 of the 300 p's. The closing bracket and the newline are cut off as
    // well.
    const std::string path = "/nonexistent/" + std::string(300, 'p');
    DebugCapture debug;
    EXPECT_EQ(FileGetLength(path.c_str()), 0);
    const std::string full = "FileGetLength() Error (0) : Cannot Open File named <" + path + ">\n";
    EXPECT_EQ(debug.Text(), full.substr(0, 127));
}

TEST(FileHelpers, LengthAndLoad)
{
    TempDir dir;
    WriteFile(dir / "ten.bin", "0123456789");
    WriteFile(dir / "empty.bin", "");
    const std::string ten = dir / "ten.bin", empty = dir / "empty.bin", missing = dir / "none";

    EXPECT_EQ(FileGetLength(ten.c_str()), 10);
    EXPECT_EQ(OU_GetFileLength(ten.c_str()), 10u);
    EXPECT_EQ(OU_GetFileLength(empty.c_str()), 0u);
    EXPECT_EQ(OU_GetFileLength(missing.c_str()), 0u);
    EXPECT_EQ(OU_GetFileLength(nullptr), 0u);
    EXPECT_EQ(OU_GetFileLength(dir.Path().c_str()), 0u) << "a folder is no file";
    {
        // An empty file has length 0 like a missing one, but without a report, which is the only
        // way to tell the two apart.
        DebugCapture debug;
        EXPECT_EQ(FileGetLength(empty.c_str()), 0);
        EXPECT_EQ(debug.Text(), "");
    }

    // Loading is all or nothing: 10 bytes fit a size of 10, while a size of 9 leaves the buffer
    // untouched. The '#' right after the digits shows that no terminator is added, so callers must
    // keep the length themselves.
    struct Case {
        const char* what;
        std::string path;
        DWORD size;
        int result;
        std::string buffer;
    } cases[] = {
        {"buffer exactly as large", ten, 10, 1, "0123456789######"},
        {"larger buffer", ten, 16, 1, "0123456789######"},
        {"one byte smaller reads nothing", ten, 9, 0, "################"},
        {"empty file is never loaded", empty, 16, 0, "################"},
        {"missing file", missing, 16, 0, "################"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char buf[16];
        std::memset(buf, '#', sizeof buf);
        EXPECT_EQ(OU_SafeLoadFileToBuffer(c.path.c_str(), buf, c.size), c.result);
        EXPECT_EQ(std::string(buf, sizeof buf), c.buffer);
    }
    char buf[4];
    EXPECT_EQ(OU_SafeLoadFileToBuffer(nullptr, buf, 4), 0);
    EXPECT_EQ(OU_SafeLoadFileToBuffer(ten.c_str(), nullptr, 4), 0);
}

TEST(FileHelpers, HostPathsMayUseEitherSeparator)
{
    TempDir dir;
    WriteFile(dir / "a.txt", "x\ny\n");
    // The same file is reached through the form of the path given by Internal(). Its 4 bytes hold
    // two line feeds, hence 3 lines.
    const std::string internal = dir.Internal() + "a.txt";
    EXPECT_EQ(OU_GetFileLength(internal.c_str()), 4u);
    EXPECT_EQ(FileGetLength(internal.c_str()), 4);
    EXPECT_EQ(FileGetLineCount(internal.c_str()), 3);
}

}  // namespace
