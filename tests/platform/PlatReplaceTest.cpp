// Replacing a file keeps what the user had, and files the layer reads are
// opened only when they are regular files, without waiting.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "platform/PlatFile.h"
#include "platform/PlatNewFile.h"
#include "platform/PlatReadInto.h"
#include "support/VantTestFaults.h"
#include "support/VantTestSupport.h"

using namespace vant_test;
namespace fs = std::filesystem;

namespace {

unsigned ModeOf(const std::string& path)
{
    std::error_code ec;
    return static_cast<unsigned>(fs::status(path, ec).permissions() & fs::perms::mask);
}

bool IsLink(const std::string& path)
{
    std::error_code ec;
    return fs::is_symlink(fs::symlink_status(path, ec));
}

std::string MakeHardLink(const std::string& target, const std::string& link)
{
    std::error_code ec;
    fs::create_hard_link(target, link, ec);
    return ec ? "no hard link " + link + ": " + ec.message() : "";
}

bool Replace(const std::string& path, const std::string& bytes, bool bCommit = true)
{
    PlatAtomicFile f;
    if (!f.Open(path.c_str())) return false;
    EXPECT_TRUE(f.Write(bytes.data(), bytes.size()));
    if (!bCommit) return true;  // abandoned by the destructor
    return f.Commit();
}

// Why a replacement may not begin.
enum class Refusal { None, Denied, Folder, Pipe };

bool LastErrorIs(Refusal why)
{
    const std::error_code err(Plat_LastError(), std::system_category());
    switch (why) {
    case Refusal::None: return true;
    case Refusal::Denied: return Plat_LastErrorIsDenied();
    // Windows refuses a folder as it refuses any open of one: access denied.
    case Refusal::Folder: return err == std::errc::is_a_directory || Plat_LastErrorIsDenied();
    case Refusal::Pipe: return err == std::errc::no_such_device_or_address;
    }
    return false;
}

struct ReplaceCase {
    const char* name;  // of the test
    // Makes the fixture in the folder d (with a trailing separator): name
    // gets what is handed to the replacement; the result is "" or why this
    // system cannot make it.
    std::function<std::string(const std::string& d, std::string& name)> setup;
    bool bOpens;        // whether the replacement may begin
    Refusal why;        // when it may not
    bool bCommit;       // committed, or abandoned
    std::function<void(const std::string& d)> check;
    bool bHeldOpen = false;  // the name is held open, sharing nothing, meanwhile
};

void PrintTo(const ReplaceCase& c, std::ostream* os) { *os << c.name; }

const std::string kLongName(250, 'n');

// "" when the layer opens the file at path (made by the test's own means),
// else why not: Windows' ANSI file calls take at most MAX_PATH characters,
// which a temporary folder and a name of 250 overrun.
std::string LayerOpens(const std::string& path)
{
    PlatFile f;
    if (f.OpenRead(path.c_str())) return "";
    return "the system's file calls take no path of " + std::to_string(path.size()) + " characters";
}

const std::vector<ReplaceCase> kReplaceCases = {
    {"APrivateFileKeepsItsMode",
     [](const std::string& d, std::string& name) {
         WriteFile(name = d + "f", "old");
         return SetMode(name, 0600);
     },
     true, Refusal::None, true,
     [](const std::string& d) {
         EXPECT_EQ(ReadFile(d + "f"), "new");
         EXPECT_EQ(ModeOf(d + "f"), 0600u);
         EXPECT_EQ(ListDir(d), std::vector<std::string>{"f"});
     }},
    {"AGroupWritableFileKeepsItsMode",
     [](const std::string& d, std::string& name) {
         WriteFile(name = d + "f", "old");
         return SetMode(name, 0664);
     },
     true, Refusal::None, true, [](const std::string& d) { EXPECT_EQ(ModeOf(d + "f"), 0664u); }},
    {"ASymbolicLinkIsKeptAndItsTargetReplaced",
     [](const std::string& d, std::string& name) {
         fs::create_directory(d + "real");
         WriteFile(d + "real/f", "old");
         return MakeSymlink("real/f", name = d + "link");
     },
     true, Refusal::None, true,
     [](const std::string& d) {
         EXPECT_TRUE(IsLink(d + "link"));
         EXPECT_EQ(ReadFile(d + "real/f"), "new");
         EXPECT_EQ(ListDir(d + "real"), std::vector<std::string>{"f"});
     }},
    {"ALinkToAFileNotThereYetMakesTheFile",
     [](const std::string& d, std::string& name) { return MakeSymlink("made", name = d + "link"); }, true,
     Refusal::None, true,
     [](const std::string& d) {
         EXPECT_TRUE(IsLink(d + "link"));
         EXPECT_EQ(ReadFile(d + "made"), "new");
     }},
    {"AFileOfTwoNamesIsWrittenInPlace",
     [](const std::string& d, std::string& name) {
         WriteFile(name = d + "f", "old old old");
         return MakeHardLink(name, d + "g");
     },
     true, Refusal::None, true,
     [](const std::string& d) {
         EXPECT_EQ(ReadFile(d + "f"), "new");
         EXPECT_EQ(ReadFile(d + "g"), "new");
         EXPECT_TRUE(fs::equivalent(d + "f", d + "g"));
     }},
    {"AFileInAReadOnlyFolderIsWrittenInPlace",
     [](const std::string& d, std::string& name) {
         WriteFile(name = d + "f", "old old old");
         return MakeReadOnlyFolder(d);
     },
     true, Refusal::None, true,
     [](const std::string& d) {
         EXPECT_EQ(ReadFile(d + "f"), "new");
         EXPECT_EQ(ListDir(d), std::vector<std::string>{"f"});
     }},
    {"AnAbandonedWriteInPlaceThatWroteNothingChangesNothing",
     [](const std::string& d, std::string& name) {
         WriteFile(name = d + "f", "old old old");
         return MakeReadOnlyFolder(d);
     },
     true, Refusal::None, false, [](const std::string& d) { EXPECT_EQ(ReadFile(d + "f"), "old old old"); }},
    {"ANameOf250Characters",
     [](const std::string& d, std::string& name) {
         WriteFile(name = d + kLongName, "old");
         return LayerOpens(name);
     },
     true, Refusal::None, true,
     [](const std::string& d) {
         EXPECT_EQ(ReadFile(d + kLongName), "new");
         EXPECT_EQ(ListDir(d), std::vector<std::string>{kLongName});
     }},
    {"ANewFileOf250Characters",
     [](const std::string& d, std::string& name) {
         WriteFile(name = d + kLongName, "");
         const std::string why = LayerOpens(name);
         fs::remove(name);
         return why;
     },
     true, Refusal::None, true,
     [](const std::string& d) { EXPECT_EQ(ListDir(d), std::vector<std::string>{kLongName}); }},
    {"AFileTheUserMayNotWriteIsRefused",
     [](const std::string& d, std::string& name) {
         WriteFile(name = d + "f", "old");
         return MakeReadOnly(name);
     },
     false, Refusal::Denied, true,
     [](const std::string& d) {
         EXPECT_EQ(ReadFile(d + "f"), "old");
         EXPECT_EQ(ListDir(d), std::vector<std::string>{"f"});
     }},
    {"ALinkToAFileTheUserMayNotWriteIsRefused",
     [](const std::string& d, std::string& name) {
         WriteFile(d + "f", "old");
         const std::string why = MakeReadOnly(d + "f");
         return why.empty() ? MakeSymlink("f", name = d + "link") : why;
     },
     false, Refusal::Denied, true,
     [](const std::string& d) {
         EXPECT_EQ(ReadFile(d + "f"), "old");
         EXPECT_TRUE(IsLink(d + "link"));
     }},
    {"AFileHeldOpenByAnotherIsRefused",
     [](const std::string& d, std::string& name) {
         WriteFile(name = d + "f", "old");
         return "";
     },
     false, Refusal::Denied, true,
     [](const std::string& d) {
         EXPECT_EQ(ReadFile(d + "f"), "old");
         EXPECT_EQ(ListDir(d), std::vector<std::string>{"f"});
     },
     true},
    {"ANewFileInAReadOnlyFolderIsRefused",
     [](const std::string& d, std::string& name) {
         name = d + "f";
         return MakeReadOnlyFolder(d);
     },
     false, Refusal::Denied, true, [](const std::string& d) { EXPECT_TRUE(ListDir(d).empty()); }},
    {"AFolderIsRefused",
     [](const std::string& d, std::string& name) {
         fs::create_directory(name = d + "f");
         return "";
     },
     false, Refusal::Folder, true,
     [](const std::string& d) { EXPECT_EQ(ListDir(d + "f"), std::vector<std::string>{}); }},
    {"APipeIsRefusedAtOnce",
     [](const std::string& d, std::string& name) { return MakeFifo(name = d + "f"); }, false, Refusal::Pipe,
     true, [](const std::string& d) { EXPECT_TRUE(fs::is_fifo(fs::symlink_status(d + "f"))); }},
};

class Replacement : public ::testing::TestWithParam<ReplaceCase> {};

}  // namespace

// Every case runs as a user without privileges, so that permission bits hold
// as they do for the users of the library.
TEST_P(Replacement, KeepsWhatTheUserHad)
{
    const ReplaceCase& c = GetParam();
    TempDir dir;
    const std::string d = dir / "d" + NativeSeparator();
    ASSERT_TRUE(fs::create_directory(d));
    std::string name;
    VANT_SKIP_UNLESS(c.setup(d, name));
    std::unique_ptr<HeldOpen> held;
    if (c.bHeldOpen) {
        held = std::make_unique<HeldOpen>(name);
        VANT_SKIP_UNLESS(held->Reason());
    }
    VANT_EXPECT_UNPRIVILEGED(dir, [&] {
        EXPECT_EQ(Replace(name, "new", c.bCommit), c.bOpens);
        if (!c.bOpens) {
            EXPECT_TRUE(LastErrorIs(c.why)) << "error " << Plat_LastError();
        }
        held.reset();
        c.check(d);
    });
    MakeWritableFolder(d);
}

INSTANTIATE_TEST_SUITE_P(PlatAtomicFile, Replacement, ::testing::ValuesIn(kReplaceCases),
                         [](const ::testing::TestParamInfo<ReplaceCase>& info) { return info.param.name; });

// Temporary names are short and of one length, whatever the destination's
// name is; a failed replacement leaves none behind.
TEST(PlatAtomicFile, TemporaryNamesAreShortAndFixed)
{
    const std::string first = Plat_TempName(0);
    EXPECT_EQ(first.size(), 13u);
    EXPECT_EQ(first.rfind(".vant", 0), 0u);
    for (uint32_t n : {1u, 99u, 0xFFFFFFFFu}) {
        EXPECT_EQ(Plat_TempName(n).size(), first.size());
        EXPECT_NE(Plat_TempName(n), first);
    }
    EXPECT_EQ(Plat_TempName(7), Plat_TempName(7));

    TempDir dir;
    PlatAtomicFile f;
    ASSERT_TRUE(f.Open((dir / "lib.dat").c_str()));
    ASSERT_TRUE(f.Write("x", 1));
    f.Abandon();
    EXPECT_TRUE(ListDir(dir.Path()).empty());
}

namespace {

// What the layer does with a file it means to read.
struct ReadCall {
    const char* what;
    std::function<bool(const std::string& path)> refuses;
};

// Whether the stream was refused; one that opened is closed.
bool Refused(FILE* fp)
{
    if (fp) std::fclose(fp);
    return fp == nullptr;
}

void* Allocate(void* ctx, uint64_t size)
{
    static_cast<std::vector<char>*>(ctx)->resize(size);
    return static_cast<std::vector<char>*>(ctx)->data();
}

}  // namespace

// A pipe (no writer ever comes), an endless device behind a link and a
// folder are refused by every way of opening a file, at once. Where no link
// can name a device, the system's reserved name of its null device does
// (NUL names it in every folder on Windows).
TEST(PlatFile, OnlyRegularFilesAreOpenedAndNeverWaitedFor)
{
    const std::vector<ReadCall> calls = {
        {"Plat_fopen r", [](const std::string& p) { return Refused(Plat_fopen(p.c_str(), "r")); }},
        {"Plat_fopen rb", [](const std::string& p) { return Refused(Plat_fopen(p.c_str(), "rb")); }},
        {"Plat_fopen ab", [](const std::string& p) { return Refused(Plat_fopen(p.c_str(), "ab")); }},
        {"Plat_fopen a", [](const std::string& p) { return Refused(Plat_fopen(p.c_str(), "a")); }},
        {"Plat_fopen r+b", [](const std::string& p) { return Refused(Plat_fopen(p.c_str(), "r+b")); }},
        {"PlatFile::OpenRead", [](const std::string& p) { return !PlatFile().OpenRead(p.c_str()); }},
        {"Plat_ReadWholeFile",
         [](const std::string& p) {
             std::vector<uint8_t> bytes;
             return !Plat_ReadWholeFile(p.c_str(), bytes);
         }},
        {"Plat_FileLength", [](const std::string& p) { return Plat_FileLength(p.c_str()) == -1; }},
        {"Plat_ReadFileInto",
         [](const std::string& p) {
             std::vector<char> bytes;
             return Plat_ReadFileInto(p.c_str(), Allocate, &bytes) == -1;
         }},
        {"Plat_ReadFileUpTo",
         [](const std::string& p) {
             char buf[64];
             return Plat_ReadFileUpTo(p.c_str(), buf, sizeof buf) == -1;
         }},
        {"PlatCopySource::Open", [](const std::string& p) { return !PlatCopySource().Open(p.c_str()); }},
        {"Plat_CopyToNewFile",
         [](const std::string& p) {
             int64_t n = 0;
             return Plat_CopyToNewFile(p.c_str(), (p + ".copy").c_str(), &n) == PlatCreate::Failed;
         }},
    };
    TempDir dir;
    std::vector<std::string> names = {"folder"};
    ASSERT_TRUE(fs::create_directory(dir / "folder"));
    if (MakeFifo(dir / "pipe").empty()) names.push_back("pipe");
    names.push_back(MakeDeviceLink(dir / "zero").empty() ? "zero" : "NUL");
    WriteFile(dir / "file", "abc");
    for (const std::string& name : names)
        for (const ReadCall& c : calls) EXPECT_TRUE(c.refuses(dir / name)) << c.what << " on " << name;
    for (const ReadCall& c : calls) EXPECT_FALSE(c.refuses(dir / "file")) << c.what << " on a file";
    EXPECT_FALSE(FileExists(dir / "pipe.copy"));
}

// Streams of regular files read and write as ever: "w" truncates, "a"
// appends.
TEST(PlatFile, StreamsOfRegularFilesAreOrdinary)
{
    TempDir dir;
    WriteFile(dir / "f", "old text");
    FILE* fp = Plat_fopen((dir / "f").c_str(), "w");
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(std::fputs("new", fp) >= 0, true);
    std::fclose(fp);
    EXPECT_EQ(ReadFile(dir / "f"), "new");
    fp = Plat_fopen((dir / "f").c_str(), "a");
    ASSERT_NE(fp, nullptr);
    std::fputs("+", fp);
    std::fclose(fp);
    EXPECT_EQ(ReadFile(dir / "f"), "new+");
    EXPECT_EQ(Plat_fopen((dir / "f").c_str(), "x"), nullptr);
}
