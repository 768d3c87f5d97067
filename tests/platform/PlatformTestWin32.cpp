// The platform layer on Windows: drive-letter and UNC paths, names that
// would reach a device or another stream, text files with CR LF line ends,
// case-blind names, share modes and the read-only attribute, what the safe
// replace keeps, and mapped views at the allocation granularity.
#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/VantCommon.h"
#include "indexlib/IndexLibInternal.h"
#include "indexlib/VantIndexLib.h"
#include "platform/PlatFile.h"
#include "platform/PlatNewFile.h"
#include "platform/PlatPath.h"
#include "platform/PlatTextStream.h"
#include "platform/VantPlatform.h"
#include "support/VantTestFaults.h"
#include "support/VantTestSupport.h"
#include "textdefs/VantTextDefs.h"

using namespace vant_test;

namespace {

// A folder of a TempDir in the internal form (backslashes, trailing one).
std::string Folder(const TempDir& dir)
{
    std::string s = dir.Internal();
    if (s.empty() || s.back() != '\\') s += '\\';
    return s;
}

// The host's '/' form of a path.
std::string Slashed(std::string s)
{
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

// Text with each LF as CR LF: what the run-time's text mode writes.
std::string CrLf(const std::string& lf)
{
    std::string out;
    for (char c : lf) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Every LF of the bytes comes after a CR.
bool OnlyCrLf(const std::string& bytes)
{
    for (size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) return false;
    return true;
}

// Holds a file open as another program would, with the given access and
// share mode, while in scope.
class HeldFile {
public:
    HeldFile(const std::string& path, DWORD dwAccess, DWORD dwShare)
        : m_h(CreateFileA(path.c_str(), dwAccess, dwShare, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr))
    {
    }
    ~HeldFile()
    {
        if (m_h != INVALID_HANDLE_VALUE) CloseHandle(m_h);
    }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    bool IsOpen() const { return m_h != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_h;
};

// A test run in a fresh current folder.
class PlatWin32InCwd : public InTempDir {};

// A library whose paths the test may read.
struct PathsLib : CVantIndexLib {
    using CVantIndexLib::m_szLibPath;
    using CVantIndexLib::m_szLibPathname;
};

}  // namespace

// ---------------------------------------------------------------- paths
TEST(PlatWin32Path, DriveLetterAndUncFormsThroughTheNameAndFolderHelpers)
{
    struct Case {
        const char* host;    // as a host may give it
        const char* system;  // what reaches the system and the helpers
        const char* folder;  // OU_GetPathFromPathname
        const char* name;    // OU_GetNameFromPathname
    } cases[] = {
        {"C:\\game\\items.lib", "C:\\game\\items.lib", "C:\\game\\", "items.lib"},
        {"C:/game/items.lib", "C:\\game\\items.lib", "C:\\game\\", "items.lib"},
        {"C:/items.lib", "C:\\items.lib", "C:\\", "items.lib"},
        {"\\\\server\\share\\x\\items.lib", "\\\\server\\share\\x\\items.lib", "\\\\server\\share\\x\\", "items.lib"},
        {"//server/share/x/items.lib", "\\\\server\\share\\x\\items.lib", "\\\\server\\share\\x\\", "items.lib"},
        {"C:/game/", "C:\\game\\", "C:\\game\\", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Plat_OsPath(c.host), c.system) << c.host;
        char internal[260];
        ASSERT_TRUE(IdxLib_HostPath(c.host, internal, sizeof internal)) << c.host;
        EXPECT_STREQ(internal, c.system) << c.host;
        char folder[260] = {};
        EXPECT_EQ(OU_GetPathFromPathname(folder, sizeof folder, internal), 1) << c.host;
        EXPECT_STREQ(folder, c.folder) << c.host;
        EXPECT_STREQ(OU_GetNameFromPathname(internal), c.name) << c.host;
    }
}

// A library given by a drive-letter path in the host's '/' form keeps the
// '\' form, and its folder and item files land beside it.
TEST(PlatWin32Path, ALibraryNamedWithDriveLetterAndSlashes)
{
    TempDir dir;
    const std::string base = Folder(dir);
    ASSERT_EQ(base.size() > 2 && base[1] == ':', true) << base;
    MessageBoxCapture boxes;
    WriteFile(base + "Sword.dds", "0123456789");
    {
        PathsLib lib;
        ASSERT_EQ(lib.New(Slashed(base + "items.lib").c_str()), S_OK);
        ASSERT_EQ(lib.Import(7, Slashed(base + "Sword.dds").c_str()), S_OK);
        ASSERT_EQ(lib.Save(nullptr, nullptr, 0, 0, nullptr, 1), S_OK);
        EXPECT_STREQ(lib.m_szLibPath, base.c_str());
        EXPECT_STREQ(lib.m_szLibPathname, (base + "items.lib").c_str());
    }
    EXPECT_EQ(ReadFile(base + "items\\Sword.dds"), "0123456789");
    // The file helpers take the same form.
    EXPECT_EQ(OU_GetFileLength(Slashed(base + "items/Sword.dds").c_str()), 10u);
    EXPECT_EQ(FileGetLineCount(Slashed(base + "items/Sword.dds").c_str()), 1);
    CVantIndexLib back;
    ASSERT_EQ(back.Load((base + "items.lib").c_str(), 1), S_OK);
    ASSERT_EQ(back.GetNumber(), 1u);
    EXPECT_EQ(back.GetItemID(0), 7u);
    EXPECT_TRUE(boxes.Boxes().empty());
}

// A drive-relative name is the file in that drive's current folder: the
// library, its folder and its ID header are named after "x.lib", not "C:x".
TEST_F(PlatWin32InCwd, ALibraryNamedRelativeToADrive)
{
    const std::string base = Folder(m_dir);
    ASSERT_EQ(base.size() > 2 && base[1] == ':', true) << base;
    const std::string drive = base.substr(0, 2);
    MessageBoxCapture boxes;
    WriteFile(base + "Sword.dds", "0123");
    ASSERT_TRUE(CreateDirectoryA((base + "hdr").c_str(), nullptr));
    CVantIndexLib lib;
    ASSERT_EQ(lib.New((drive + "x.lib").c_str()), S_OK);
    ASSERT_EQ(lib.Import(3, (drive + "Sword.dds").c_str()), S_OK);
    EXPECT_STREQ(lib.GetItemNameByIndex(0), "Sword.dds");
    ASSERT_EQ(lib.Save(nullptr, (drive + "hdr").c_str(), 0, 0, nullptr, 1), S_OK);
    EXPECT_EQ(ReadFile(base + "x\\Sword.dds"), "0123");
    EXPECT_NE(ReadFile(base + "hdr\\x.lib.h").find(" 3//Sword.dds\r\n"), std::string::npos);
    std::vector<std::string> names;
    for (const PlatFindEntry& e : Plat_FindFiles((base + "hdr\\*").c_str())) names.push_back(e.name);
    EXPECT_EQ(names, std::vector<std::string>{"x.lib.h"});
    names.clear();
    for (const PlatFindEntry& e : Plat_FindFiles((drive + "*.lib").c_str())) names.push_back(e.name);
    EXPECT_EQ(names, std::vector<std::string>{"x.lib"});
    EXPECT_TRUE(boxes.Boxes().empty());
}

// Names taken from files never reach a device, another stream of a file, or
// another file under a name the system shortens.
TEST(PlatWin32Path, DeviceNamesStreamsAndTrailingDotsAreNoFileNames)
{
    struct Case {
        const char* name;
        bool safe;
    } cases[] = {
        {"sword.dds", true},    {"CONSOLE.txt", true}, {"COM0", true},         {"LPT10.x", true},
        {"nul_x.dds", true},    {"a b.c", true},       {".hidden", true},      {"CON", false},
        {"con.txt", false},     {"Aux.tar.gz", false}, {"NUL .txt", false},    {"PRN. .log", false},
        {"cOm1.dds", false},    {"lpt9", false},       {"CON..txt", false},    {"a:b", false},
        {"x.dds:stream", false}, {"C:x.dds", false},   {"name.", false},       {"name ", false},
        {"name. ", false},      {"aux ", false},
    };
    for (const Case& c : cases) EXPECT_EQ(Plat_IsSafeFileName(c.name), c.safe) << c.name;

    // An item of such a name has no file in the resource folder.
    char path[260];
    for (const char* name : {"aux.dds", "x.dds:s", "x.dds."})
        EXPECT_FALSE(IdxLib_ItemPath("C:\\res\\", name, path, sizeof path)) << name;
    EXPECT_TRUE(IdxLib_ItemPath("C:\\res\\", "x.dds", path, sizeof path));
    EXPECT_STREQ(path, "C:\\res\\x.dds");

    // Nor does a library's folder name lead to another drive, a stream or a
    // device.
    struct Folder {
        const char* folder;
        bool safe;
    } folders[] = {{"items\\", true},  {".\\", true},     {"a\\b\\", true}, {"C:\\", false}, {"C:items\\", false},
                   {"a:b\\", false},   {"CON\\", false},  {"a\\aux.x\\", false}, {"x.\\", false},
                   {"\\\\server\\share\\", false}};
    for (const Folder& f : folders) EXPECT_EQ(IdxLib_IsSafeFolderName(f.folder), f.safe) << f.folder;
}

// ---------------------------------------------------------------- text files
TEST(PlatWin32Text, WholeTextFilesAndStreamsUseCrLf)
{
    TempDir dir;
    const std::string file = Folder(dir) + "t.txt";
    ASSERT_TRUE(Plat_WriteTextFile(file.c_str(), "a\nb\n\nc", 6));
    EXPECT_EQ(ReadFile(file), "a\r\nb\r\n\r\nc");

    FILE* fp = Plat_fopen(file.c_str(), "r");
    ASSERT_NE(fp, nullptr);
    std::string got;
    for (int c; (c = std::fgetc(fp)) != EOF;) got += static_cast<char>(c);
    std::fclose(fp);
    EXPECT_EQ(got, "a\nb\n\nc");

    // The log's text-mode stream writes the same line ends.
    Vant_SetLogPath(Folder(dir).c_str());
    Vant_SaveLogEx("win.log", 1, "one\ntwo");
    Vant_SaveLogEx("win.log", 0, "three");
    Vant_SetLogPath("");
    EXPECT_EQ(ReadFile(Folder(dir) + "win.log"), "one\r\ntwo\r\nthree\r\n");
}

TEST_F(PlatWin32InCwd, SettingsFilesAreWrittenWithCrLfAndReadBack)
{
    {
        CLocalFile f;
        f.SetFileName("Save", "player.ini");  // creates the folders and the file
        f.AttrBegin("Hero");
        f.SetValue("Level", "12");
        f.SetValue("Name", "Arwen");
        f.SetValue("Level", "13");
        EXPECT_EQ(f.m_nError, 0);
    }
    const std::string text = ReadFile(Folder(m_dir) + "Local\\Save\\player.ini");
    EXPECT_EQ(text, "[LocalInfo]\r\nHero_Level=13\r\nHero_Name=Arwen\r\n");
    CLocalFile g;
    ASSERT_EQ(g.SetFileName("Save", "player.ini"), 1);
    g.AttrBegin("hero");
    EXPECT_STREQ(g.GetValue("Level"), "13");
    EXPECT_STREQ(g.GetValue("name"), "Arwen");
}

TEST(PlatWin32Text, DefinitionFilesAreWrittenWithCrLfAndReadBack)
{
    TempDir dir;
    const std::string in = Folder(dir) + "ids.h", out = Folder(dir) + "out.h";
    WriteFile(in, CrLf("#pragma once\n\nenum ITEM_ID\n{\n\tIDI_SWORD = 0x0100, // sword\n\tIDI_AXE, // axe\n"
                       "\tIDI_BOW\n};\n"));
    COtherSetFile f;
    ASSERT_EQ(f.LoadResIDBySectionName(in.c_str(), "ITEM_ID"), 1);
    f.SaveDataOfFile(out.c_str());
    EXPECT_EQ(ReadFile(out), CrLf("#pragma once\n\n\n"
                                  "enum ITEM_ID\n{\n\t"
                                  "IDI_SWORD=0x0100,\t\t//sword\n\n\n\t"
                                  "IDI_AXE,\t\t//axe\n\n\n\t"
                                  "IDI_BOW\n\n};\n\n"));
    COtherSetFile g;
    ASSERT_EQ(g.LoadResIDBySectionName(out.c_str(), "ITEM_ID"), 1);
    for (const char* name : {"IDI_SWORD", "IDI_AXE", "IDI_BOW"})
        EXPECT_EQ(g.GetIDNumByIDName(name), f.GetIDNumByIDName(name)) << name;
    EXPECT_EQ(g.GetIDNumByIDName("IDI_BOW"), 0x0102u);
}

TEST(PlatWin32Text, ScriptsAreWrittenWithCrLfAndReadBack)
{
    const std::string script =
        "Flag<OnTalk>\nStatement<Say>\nParam<Hello,1>\nStatement<Close>\nParam<>\n\n\n"
        "Flag<OnLeave>\nStatement<Wait>\nParam<5>\n";
    TempDir dir;
    const std::string file = Folder(dir) + "Guard.txt";
    WriteFile(file, CrLf(script));
    ScriptReader r;
    ASSERT_EQ(r.LoadScriptFile(file.c_str(), 3), 1);
    WriteFile(file, "old");
    ASSERT_EQ(r.SaveNpcScript(file.c_str()), 1);
    const std::string written = ReadFile(file);
    EXPECT_EQ(written, CrLf(script));
    EXPECT_TRUE(OnlyCrLf(written));

    ScriptReader back;
    ASSERT_EQ(back.LoadScriptFile(file.c_str(), 3), 1);
    _Npc_Script* npc = back.GetNpcPointer("Guard.txt");
    ASSERT_NE(npc, nullptr);
    ASSERT_NE(back.GetFlagPointer(3, "OnLeave"), nullptr);
    EXPECT_NE(back.GetFlagPointer(3, "OnTalk"), nullptr);
}

// ---------------------------------------------------------------- files
TEST(PlatWin32File, NamesAreCaseBlindOnTheSystemsOwnFileSystem)
{
    TempDir dir;
    const std::string base = Folder(dir);
    for (const char* n : {"Sword.DDS", "b.TXT", "a.txt", "A2.txt"}) WriteFile(base + n, "12345");
    EXPECT_TRUE(Plat_FileExists((base + "sword.dds").c_str()));
    EXPECT_EQ(Plat_FindExistingName((base + "SWORD.dds").c_str()), "Sword.DDS");
    EXPECT_EQ(OU_GetFileLength((base + "sWoRd.DdS").c_str()), 5u);
    std::vector<std::string> names;
    for (const PlatFindEntry& e : Plat_FindFiles((base + "*.TXT").c_str())) names.push_back(e.name);
    // The same order as on any other system.
    EXPECT_EQ(names, (std::vector<std::string>{"A2.txt", "a.txt", "b.TXT"}));
}

TEST(PlatWin32File, AFileHeldOpenByAnotherHandleIsRefusedByWhatItDoesNotShare)
{
    TempDir dir;
    const std::string file = Folder(dir) + "held.lib";
    WriteFile(file, "old");
    {
        // Held without sharing: neither written nor read.
        HeldOpen held(file);
        VANT_SKIP_UNLESS(held.Reason());
        EXPECT_EQ(Vant_WriteWholeFile(file.c_str(), "new", 3), 0);
        EXPECT_TRUE(Plat_LastErrorIsDenied());
        EXPECT_FALSE(Plat_WriteTextFile(file.c_str(), "new", 3));
        EXPECT_EQ(Vant_IsReadableFile(file.c_str()), 0);
        EXPECT_EQ(OU_GetFileLength(file.c_str()), 0u);
    }
    {
        // Held by a reader that shares reading only: read, not written; the
        // length and load helpers, which hold a file alone, are refused.
        HeldFile held(file, GENERIC_READ, FILE_SHARE_READ);
        ASSERT_TRUE(held.IsOpen());
        EXPECT_EQ(Vant_IsReadableFile(file.c_str()), 1);
        EXPECT_EQ(Vant_WriteWholeFile(file.c_str(), "new", 3), 0);
        EXPECT_EQ(Plat_FileLength(file.c_str()), 3);
        EXPECT_EQ(OU_GetFileLength(file.c_str()), 0u);
        EXPECT_EQ(FileGetLength(file.c_str()), 0);
        char buf[8];
        EXPECT_EQ(OU_SafeLoadFileToBuffer(file.c_str(), buf, sizeof buf), 0);
    }
    EXPECT_EQ(ReadFile(file), "old");
    EXPECT_EQ(OU_GetFileLength(file.c_str()), 3u);
    EXPECT_EQ(Vant_WriteWholeFile(file.c_str(), "new", 3), 1);
    EXPECT_EQ(ReadFile(file), "new");
}

// A file open in a reader that shares reading and writing, as the run-time's
// streams do, is written as the system's writers wrote it: in place, when it
// cannot be renamed over.
TEST(PlatWin32File, AFileOpenInAReaderThatSharesWritingIsStillSaved)
{
    TempDir dir;
    const std::string file = Folder(dir) + "open.ini";
    WriteFile(file, "old old");
    {
        HeldFile held(file, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
        ASSERT_TRUE(held.IsOpen());
        EXPECT_EQ(Vant_WriteWholeFile(file.c_str(), "new", 3), 1);
        EXPECT_TRUE(Plat_WriteTextFile(file.c_str(), "a\nb", 3));
    }
    EXPECT_EQ(ReadFile(file), "a\r\nb");

    // A library saved while a stream of the library's file is open, as
    // the library holds its packed file.
    MessageBoxCapture boxes;
    const std::string lib = Folder(dir) + "items.lib";
    WriteFile(Folder(dir) + "a.dds", "0123456789");
    CVantIndexLib one;
    ASSERT_EQ(one.New(lib.c_str()), S_OK);
    ASSERT_EQ(one.Save(nullptr, nullptr, 0, 0, nullptr, 1), S_OK);
    FILE* fp = Plat_fopen(lib.c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    ASSERT_EQ(one.Import(1, (Folder(dir) + "a.dds").c_str()), S_OK);
    EXPECT_EQ(one.Save(nullptr, nullptr, 0, 0, nullptr, 1), S_OK);
    std::fclose(fp);
    CVantIndexLib back;
    ASSERT_EQ(back.Load(lib.c_str(), 1), S_OK);
    EXPECT_EQ(back.GetNumber(), 1u);
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST(PlatWin32File, AReadOnlyFileIsRefusedAsAWriteWouldBe)
{
    TempDir dir;
    const std::string base = Folder(dir);
    const std::string file = base + "ro.lib";
    WriteFile(file, "old");
    WriteFile(base + "src.lib", "new");
    // Set as any program sets it: the library refuses the attribute itself,
    // whoever runs it (an emulator run by a POSIX superuser passes it).
    ASSERT_TRUE(SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(Vant_WriteWholeFile(file.c_str(), "new", 3), 0);
    EXPECT_TRUE(Plat_LastErrorIsDenied());
    EXPECT_FALSE(Plat_WriteTextFile(file.c_str(), "new", 3));
    EXPECT_FALSE(Plat_CopyFile((base + "src.lib").c_str(), file.c_str(), false));
    EXPECT_FALSE(Plat_ReplaceFile((base + "src.lib").c_str(), file.c_str()));
    EXPECT_EQ(ReadFile(file), "old");
    EXPECT_EQ(ReadFile(base + "src.lib"), "new");
    // Still readable, and still read-only.
    EXPECT_EQ(Vant_IsReadableFile(file.c_str()), 1);
    EXPECT_TRUE(GetFileAttributesA(file.c_str()) & FILE_ATTRIBUTE_READONLY);
    // No file is left beside it.
    std::vector<std::string> names;
    for (const PlatFindEntry& e : Plat_FindFiles((base + "*").c_str())) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"ro.lib", "src.lib"}));
    EXPECT_EQ(MakeWritable(file), "");
}

TEST(PlatWin32File, TheSafeReplaceKeepsAttributesAndLinks)
{
    TempDir dir;
    const std::string base = Folder(dir);
    const std::string hidden = base + "hidden.ini";
    WriteFile(hidden, "old");
    ASSERT_TRUE(SetFileAttributesA(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_EQ(Vant_WriteWholeFile(hidden.c_str(), "new", 3), 1);
    EXPECT_EQ(ReadFile(hidden), "new");
    EXPECT_TRUE(GetFileAttributesA(hidden.c_str()) & FILE_ATTRIBUTE_HIDDEN);

    const std::string target = base + "target.lib", link = base + "link.lib";
    WriteFile(target, "old");
    // Making one may need a privilege; an emulator may make none at all.
    if (!CreateSymbolicLinkA(link.c_str(), target.c_str(), 0) ||
        !(GetFileAttributesA(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) ||
        GetFileAttributesA(link.c_str()) == INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "this system makes no symbolic link here";
    ASSERT_EQ(Vant_WriteWholeFile(link.c_str(), "new", 3), 1);
    EXPECT_EQ(ReadFile(target), "new");
    EXPECT_TRUE(GetFileAttributesA(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) << "the link was replaced";
}

TEST(PlatWin32File, MappedViewsStartAtTheAllocationGranularity)
{
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    EXPECT_EQ(Plat_MapGranularity(), static_cast<int64_t>(si.dwAllocationGranularity));

    TempDir dir;
    const std::string file = Folder(dir) + "big.bin";
    std::string bytes(200000, 0);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
    WriteFile(file, bytes);
    PlatCopySource src;
    ASSERT_TRUE(src.Open(file.c_str()));
    for (int64_t from : {int64_t{0}, int64_t{4096}, int64_t{70001}, int64_t{199990}}) {
        PlatMappedStretch map;
        ASSERT_TRUE(src.Map(from, 1000, map)) << from;
        const int64_t want = std::min<int64_t>(1000, static_cast<int64_t>(bytes.size()) - from);
        ASSERT_EQ(map.Size(), want) << from;
        EXPECT_EQ(std::string(map.Data(), static_cast<size_t>(want)), bytes.substr(static_cast<size_t>(from), want))
            << from;
    }
}
