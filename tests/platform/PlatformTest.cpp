// The platform layer: path forms, text-mode reads, the directory search,
// safe replacement of files and the timer utility.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/PlatFile.h"
#include "platform/PlatNewFile.h"
#include "platform/PlatPath.h"
#include "platform/PlatTime.h"
#include "platform/PlatUi.h"
#include "support/VantTestFaults.h"
#include "support/VantTestSupport.h"

using namespace vant_test;

TEST(PlatPath, ConvertsBetweenTheTwoForms)
{
    char path[] = "/data/game/items.lib";
    // The conversion rewrites the array in place and swaps separators one for one, so the path
    // needs no room to grow. A string literal passed directly could not be written to.
    Plat_ToInternalPath(path);
    EXPECT_STREQ(path, "\\data\\game\\items.lib");
    // The system's form uses its own separator.
    std::string os = "/data/game/items.lib";
    std::replace(os.begin(), os.end(), '/', NativeSeparator());
    EXPECT_EQ(Plat_OsPath(path), os);
    // In a mixed path only the slash changes; the backslash already there stays single.
    EXPECT_EQ(Plat_InternalPath("a/b\\c"), "a\\b\\c");
}

TEST(PlatPath, SafeFileNames)
{
    struct Case {
        const char* name;
        bool safe;
    } cases[] = {{"sword.dds", true}, {"a b", true}, {".hidden", true}, {"", false},
                 {".", false},        {"..", false}, {"a\\b", false},   {"../x", false},
                 {"x/", false}};
    // The name is streamed into the message because the loop would otherwise not tell which row
    // failed.
    for (const Case& c : cases) EXPECT_EQ(Plat_IsSafeFileName(c.name), c.safe) << c.name;
    EXPECT_FALSE(Plat_IsSafeFileName(nullptr));
}

// Names that Windows would turn into a device, another stream of a file, or
// another file's name; the Windows build refuses them as names from files.
TEST(PlatPath, WindowsFileNames)
{
    struct Case {
        const char* name;
        bool plain;
    } cases[] = {
        {"sword.dds", true},     {"CONSOLE.txt", true}, {"COM0", true},      {"LPT10.x", true},
        {"nulls", true},         {".hidden", true},     {"a b.c", true},     {"", false},
        {"CON", false},          {"con.txt", false},    {"Nul.tar.gz", false}, {"aux", false},
        {"PRN .log", false},     {"COM1", false},       {"lpt9.dds", false}, {"a:b", false},
        {"x.dds:stream", false}, {"C:", false},         {"name.", false},    {"name ", false},
    };
    // Reserved names match whole, whatever their case, and with any extension: "con.txt" and "PRN
    // .log" are refused, while "CONSOLE.txt" and "nulls" only begin like one and pass. COM0 and
    // LPT10 fall outside the digits 1 to 9.
    for (const Case& c : cases) EXPECT_EQ(Plat_IsWindowsFileName(c.name), c.plain) << c.name;
    EXPECT_FALSE(Plat_IsWindowsFileName(nullptr));
}

TEST(PlatFile, TextModeReadDropsTheCrOfCrLfOnly)
{
    TempDir dir;
    // The 14 bytes hold CR LF pairs, a blank line, a CR between two letters and a CR as the very
    // last byte. Text mode drops three CRs and gives 11 bytes; the last CR has no LF after it and
    // must not be lost at the end of the file.
    WriteFile(dir / "t.txt", "a\r\nb\rc\r\n\r\nend\r");
    FILE* fp = Plat_fopen((dir / "t.txt").c_str(), "r");
    ASSERT_NE(fp, nullptr);
    std::string got;
    // The result of fgetc stays an int until it is compared, since a char could not tell EOF from
    // a byte of value 0xFF.
    for (int c; (c = fgetc(fp)) != EOF;) got += static_cast<char>(c);
    fclose(fp);
    EXPECT_EQ(got, "a\nb\rc\n\nend\r");

    // Binary mode must hand back the same file untouched, which also shows that the text read
    // above did the dropping and not WriteFile.
    fp = Plat_fopen((dir / "t.txt").c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    char buf[64] = {};
    size_t n = fread(buf, 1, sizeof buf, fp);
    fclose(fp);
    EXPECT_EQ(std::string(buf, n), "a\r\nb\rc\r\n\r\nend\r");
}

TEST(PlatFile, FindFilesIsCaseBlindSortedAndSkipsDots)
{
    TempDir dir;
    for (const char* n : {"b.TXT", "a.txt", "c.dat", "A2.txt"}) WriteFile(dir / n, "x");
    // The pattern is appended without a separator, so Internal() has to end in one.
    std::string pattern = dir.Internal() + "*.txt";
    auto found = Plat_FindFiles(pattern.c_str());
    ASSERT_EQ(found.size(), 3u);
    // Matching ignores case but the order does not: 'A' sorts before 'a' by byte value. An order
    // blind to case would put "a.txt" first, because '.' comes before '2'.
    EXPECT_EQ(found[0].name, "A2.txt");
    EXPECT_EQ(found[1].name, "a.txt");
    EXPECT_EQ(found[2].name, "b.TXT");
    EXPECT_TRUE(Plat_FindFiles((dir.Internal() + "?.dat").c_str()).size() == 1);
    // The answer is the name as spelled on disk, without its folder; a name that matches nothing
    // gives an empty string.
    EXPECT_EQ(Plat_FindExistingName((dir.Internal() + "B.txt").c_str()), "b.TXT");
    EXPECT_EQ(Plat_FindExistingName((dir.Internal() + "none.txt").c_str()), "");
}

TEST(PlatFile, AtomicFileReplacesOnlyOnCommit)
{
    TempDir dir;
    std::string dst = dir / "lib.dat";
    WriteFile(dst, "old");
    {
        // The inner scope matters: the object is destroyed there without a Commit, which must drop
        // the written bytes and remove the temporary file.
        PlatAtomicFile f;
        ASSERT_TRUE(f.Open(dst.c_str()));
        ASSERT_TRUE(f.Write("new!", 4));
    }  // abandoned
    EXPECT_EQ(ReadFile(dst), "old");
    // A count of one means that only lib.dat is in the folder.
    EXPECT_EQ(ListDir(dir.Path()).size(), 1u);
    PlatAtomicFile f;
    ASSERT_TRUE(f.Open(dst.c_str()));
    ASSERT_TRUE(f.Write("new!", 4));
    ASSERT_TRUE(f.Commit());
    EXPECT_EQ(ReadFile(dst), "new!");
    EXPECT_EQ(ListDir(dir.Path()).size(), 1u);
    PlatAtomicFile missing;
    // Open itself fails when the folder does not exist, so a caller learns of it before writing
    // anything.
    EXPECT_FALSE(missing.Open((dir / "no/such/dir/x").c_str()));
}

// Temporary files are created exclusively under names no other writer of
// the process uses: a file or link lying at the next name is skipped, never
// written through, and two replacements of one file at once do not meet.
// Where no link can be made, a file lies at the next name too.
TEST(PlatFile, TemporaryNamesAreNeverShared)
{
    TempDir dir;
    const std::string dst = dir / "lib.dat", victim = dir / "victim";
    WriteFile(dst, "old");
    WriteFile(victim, "victim");
    // Taking a serial reveals which ones come next: if this one is 7, the files planted below lie
    // at the names for 8 and 9, and Open has to pass both. Nothing else may take a serial between
    // here and that Open.
    const uint32_t last = Plat_NextTempSerial();
    const std::string next = dir / Plat_TempName(last + 1), after = dir / Plat_TempName(last + 2);
    // MakeSymlink returns an empty string on success.
    const bool bLink = MakeSymlink(victim, next).empty();
    if (!bLink) WriteFile(next, "planted first");
    WriteFile(after, "planted");
    {
        PlatAtomicFile f;
        ASSERT_TRUE(f.Open(dst.c_str()));
        ASSERT_TRUE(f.Write("new!", 4));
        ASSERT_TRUE(f.Commit());
    }
    EXPECT_EQ(ReadFile(dst), "new!");
    EXPECT_EQ(ReadFile(victim), "victim");
    // Read through the link, this name shows the victim's text; without a link it shows the
    // planted file's own.
    EXPECT_EQ(ReadFile(next), bLink ? "victim" : "planted first");
    EXPECT_EQ(ReadFile(after), "planted");

    // Both are open before either commits, so each needs a temporary file of its own. The commit
    // that comes last decides the content.
    PlatAtomicFile first, second;
    ASSERT_TRUE(first.Open(dst.c_str()));
    ASSERT_TRUE(second.Open(dst.c_str()));
    ASSERT_TRUE(first.Write("first", 5));
    ASSERT_TRUE(second.Write("second", 6));
    ASSERT_TRUE(first.Commit());
    EXPECT_EQ(ReadFile(dst), "first");
    ASSERT_TRUE(second.Commit());
    EXPECT_EQ(ReadFile(dst), "second");
}

TEST(PlatFile, CopyMoveDeleteAndCreateDirectory)
{
    TempDir dir;
    WriteFile(dir / "a", "abc");
    EXPECT_TRUE(Plat_CopyFile((dir / "a").c_str(), (dir / "b").c_str(), true));
    // With true as the last argument an existing target makes the copy fail.
    EXPECT_FALSE(Plat_CopyFile((dir / "a").c_str(), (dir / "b").c_str(), true));
    EXPECT_EQ(ReadFile(dir / "b"), "abc");
    // A move never replaces the target here, and the refused move leaves "a" in place for the next
    // one.
    EXPECT_FALSE(Plat_MoveFile((dir / "a").c_str(), (dir / "b").c_str()));
    EXPECT_TRUE(Plat_MoveFile((dir / "a").c_str(), (dir / "c").c_str()));
    EXPECT_TRUE(Plat_DeleteFile((dir / "c").c_str()));
    EXPECT_FALSE(Plat_DeleteFile((dir / "c").c_str()));
    // A trailing separator is accepted; the second call fails because the folder is there by then.
    EXPECT_TRUE(Plat_CreateDirectory((dir.Internal() + "sub\\").c_str()));
    EXPECT_FALSE(Plat_CreateDirectory((dir / "sub").c_str()));
    EXPECT_TRUE(Plat_IsDirectory((dir / "sub").c_str()));
    EXPECT_EQ(Plat_FileLength((dir / "b").c_str()), 3);
    EXPECT_EQ(Plat_FileLength((dir / "none").c_str()), -1);
}

TEST(PlatFile, CurrentDirectoryInInternalForm)
{
    TempDir dir;
    char buf[1024];
    ASSERT_TRUE(Plat_GetCurrentDirectory(buf, sizeof buf));
    EXPECT_EQ(std::strchr(buf, '/'), nullptr);
    char tiny[4];
    // A buffer that is too small still counts as success: four bytes take the first three
    // characters and the closing zero.
    ASSERT_TRUE(Plat_GetCurrentDirectory(tiny, sizeof tiny));
    EXPECT_EQ(std::strlen(tiny), 3u);
}

// The default handler is the system's own (PlatHooksDefaults*.cpp).
TEST(PlatHooks, MessageBoxCapture)
{
    // While this object is in scope it answers the box with VANT_IDYES and records it, so the test
    // does not wait for a user.
    MessageBoxCapture capture(VANT_IDYES);
    EXPECT_EQ(Plat_MessageBox("text", "caption", VANT_MB_YESNO | VANT_MB_ICONWARNING), VANT_IDYES);
    ASSERT_EQ(capture.Boxes().size(), 1u);
    EXPECT_EQ(capture.Boxes()[0].caption, "caption");
}

TEST(PlatHooks, DateAndDebugOutputSources)
{
    FixedDate date(2027, 3, 5);
    VantLocalDate d = Plat_LocalDate();
    EXPECT_EQ(d.wYear, 2027);
    EXPECT_EQ(d.wMonth, 3);
    EXPECT_EQ(d.wDay, 5);
    DebugCapture debug;
    Plat_DebugOutput("line\n");
    EXPECT_EQ(debug.Text(), "line\n");
}

TEST(DXUtilTimer, FollowsTheAbsoluteTimeSource)
{
    ManualClock clock(100.0);
    // The reset at 100.0 makes application time 0, so the clock at 101.5 gives 1.5.
    DXUtil_Timer(TIMER_RESET);
    clock.Set(101.5);
    EXPECT_DOUBLE_EQ(Plat_Timer(TIMER_GETABSOLUTETIME), 101.5);
    EXPECT_DOUBLE_EQ(Plat_Timer(TIMER_GETAPPTIME), 1.5);
    DXUtil_Timer(TIMER_STOP);
    // The timer was stopped at 101.5, so these 3.5 seconds must not count.
    clock.Set(105.0);
    EXPECT_DOUBLE_EQ(Plat_Timer(TIMER_GETAPPTIME), 1.5);
    // Advancing a stopped timer adds a tenth of a second, 1.5 to 1.6. That step has no exact
    // binary form, hence the tolerance from here on.
    DXUtil_Timer(TIMER_ADVANCE);
    EXPECT_NEAR(Plat_Timer(TIMER_GETAPPTIME), 1.6, 1e-12);
    // Time runs on from 1.6 at clock 105.0, so 106.0 gives 2.6 and an elapsed time of 1.0.
    DXUtil_Timer(TIMER_START);
    clock.Set(106.0);
    EXPECT_NEAR(Plat_Timer(TIMER_GETAPPTIME), 2.6, 1e-12);
    EXPECT_NEAR(Plat_Timer(TIMER_GETELAPSEDTIME), 1.0, 1e-12);
    EXPECT_EQ(DXUtil_Timer(TIMER_RESET), 0.0f);
}

TEST(PlatTime, TimeStampCounterAdvances)
{
    uint64_t a = Plat_ReadTimeStamp();
    uint64_t b = Plat_ReadTimeStamp();
    // Two reads in a row may give the same value, so equality is allowed.
    EXPECT_GE(b, a);
    EXPECT_GT(Plat_Time64(), 1700000000);
}
