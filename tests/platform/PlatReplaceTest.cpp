// Replacing a file keeps what the user had, and files the layer reads are
// opened only when they are regular files, without waiting.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/PlatFile.h"
#include "platform/PlatNewFile.h"
#include "platform/PlatReadInto.h"
#include "support/VantTestSupport.h"

using namespace vant_test;

namespace {

mode_t ModeOf(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

ino_t InodeOf(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

bool Replace(const std::string& path, const std::string& bytes, bool bCommit = true)
{
    PlatAtomicFile f;
    if (!f.Open(path.c_str())) return false;
    EXPECT_TRUE(f.Write(bytes.data(), bytes.size()));
    if (!bCommit) return true;  // abandoned by the destructor
    return f.Commit();
}

struct ReplaceCase {
    const char* what;
    // Makes the fixture in the folder d (with a trailing '/'); returns the
    // name handed to the replacement.
    std::function<std::string(const std::string& d)> setup;
    bool bOpens;                    // whether the replacement may begin
    int nError;                     // Plat_LastError when it may not
    bool bCommit;                   // committed, or abandoned
    std::function<void(const std::string& d)> check;
};

}  // namespace

// Every case runs as a user without privileges, so that permission bits hold
// as they do for the users of the library.
TEST(PlatAtomicFile, ReplacementKeepsWhatTheUserHad)
{
    const std::string longName(250, 'n');
    const std::vector<ReplaceCase> cases = {
        {"a private file keeps its mode",
         [](const std::string& d) {
             WriteFile(d + "f", "old");
             chmod((d + "f").c_str(), 0600);
             return d + "f";
         },
         true, 0, true,
         [](const std::string& d) {
             EXPECT_EQ(ReadFile(d + "f"), "new");
             EXPECT_EQ(ModeOf(d + "f") & 07777, 0600u);
             EXPECT_EQ(ListDir(d), std::vector<std::string>{"f"});
         }},
        {"a group-writable file keeps its mode",
         [](const std::string& d) {
             WriteFile(d + "f", "old");
             chmod((d + "f").c_str(), 0664);
             return d + "f";
         },
         true, 0, true, [](const std::string& d) { EXPECT_EQ(ModeOf(d + "f") & 07777, 0664u); }},
        {"a symbolic link is kept and its target replaced",
         [](const std::string& d) {
             mkdir((d + "real").c_str(), 0755);
             WriteFile(d + "real/f", "old");
             EXPECT_EQ(symlink("real/f", (d + "link").c_str()), 0);
             return d + "link";
         },
         true, 0, true,
         [](const std::string& d) {
             EXPECT_TRUE(S_ISLNK(ModeOf(d + "link")));
             EXPECT_EQ(ReadFile(d + "real/f"), "new");
             EXPECT_EQ(ListDir(d + "real"), std::vector<std::string>{"f"});
         }},
        {"a link to a file not there yet makes the file",
         [](const std::string& d) {
             EXPECT_EQ(symlink("made", (d + "link").c_str()), 0);
             return d + "link";
         },
         true, 0, true,
         [](const std::string& d) {
             EXPECT_TRUE(S_ISLNK(ModeOf(d + "link")));
             EXPECT_EQ(ReadFile(d + "made"), "new");
         }},
        {"a file of two names is written in place",
         [](const std::string& d) {
             WriteFile(d + "f", "old old old");
             EXPECT_EQ(link((d + "f").c_str(), (d + "g").c_str()), 0);
             return d + "f";
         },
         true, 0, true,
         [](const std::string& d) {
             EXPECT_EQ(ReadFile(d + "f"), "new");
             EXPECT_EQ(ReadFile(d + "g"), "new");
             EXPECT_EQ(InodeOf(d + "f"), InodeOf(d + "g"));
         }},
        {"a file in a read-only folder is written in place",
         [](const std::string& d) {
             WriteFile(d + "f", "old old old");
             chmod(d.c_str(), 0555);
             return d + "f";
         },
         true, 0, true,
         [](const std::string& d) {
             EXPECT_EQ(ReadFile(d + "f"), "new");
             EXPECT_EQ(ListDir(d), std::vector<std::string>{"f"});
         }},
        {"an abandoned write in place that wrote nothing changes nothing",
         [](const std::string& d) {
             WriteFile(d + "f", "old old old");
             chmod(d.c_str(), 0555);
             return d + "f";
         },
         true, 0, false, [](const std::string& d) { EXPECT_EQ(ReadFile(d + "f"), "old old old"); }},
        {"a name of 250 characters",
         [longName](const std::string& d) {
             WriteFile(d + longName, "old");
             return d + longName;
         },
         true, 0, true,
         [longName](const std::string& d) {
             EXPECT_EQ(ReadFile(d + longName), "new");
             EXPECT_EQ(ListDir(d), std::vector<std::string>{longName});
         }},
        {"a new file of 250 characters",
         [longName](const std::string& d) { return d + longName; }, true, 0, true,
         [longName](const std::string& d) { EXPECT_EQ(ListDir(d), std::vector<std::string>{longName}); }},
        {"a file the user may not write is refused",
         [](const std::string& d) {
             WriteFile(d + "f", "old");
             chmod((d + "f").c_str(), 0444);
             return d + "f";
         },
         false, EACCES, true,
         [](const std::string& d) {
             EXPECT_EQ(ReadFile(d + "f"), "old");
             EXPECT_EQ(ListDir(d), std::vector<std::string>{"f"});
         }},
        {"a link to a file the user may not write is refused",
         [](const std::string& d) {
             WriteFile(d + "f", "old");
             chmod((d + "f").c_str(), 0444);
             EXPECT_EQ(symlink("f", (d + "link").c_str()), 0);
             return d + "link";
         },
         false, EACCES, true,
         [](const std::string& d) {
             EXPECT_EQ(ReadFile(d + "f"), "old");
             EXPECT_TRUE(S_ISLNK(ModeOf(d + "link")));
         }},
        {"a new file in a read-only folder is refused",
         [](const std::string& d) {
             chmod(d.c_str(), 0555);
             return d + "f";
         },
         false, EACCES, true, [](const std::string& d) { EXPECT_TRUE(ListDir(d).empty()); }},
        {"a folder is refused",
         [](const std::string& d) {
             mkdir((d + "f").c_str(), 0755);
             return d + "f";
         },
         false, EISDIR, true, [](const std::string& d) { EXPECT_EQ(ListDir(d + "f"), std::vector<std::string>{}); }},
        {"a pipe is refused at once",
         [](const std::string& d) {
             EXPECT_EQ(mkfifo((d + "f").c_str(), 0600), 0);
             return d + "f";
         },
         false, ENXIO, true, [](const std::string& d) { EXPECT_TRUE(S_ISFIFO(ModeOf(d + "f"))); }},
    };
    TempDir dir;
    VANT_EXPECT_UNPRIVILEGED(dir, [&] {
        for (size_t i = 0; i < cases.size(); ++i) {
            const ReplaceCase& c = cases[i];
            SCOPED_TRACE(c.what);
            const std::string d = dir / std::to_string(i) + "/";
            ASSERT_EQ(mkdir(d.c_str(), 0755), 0);
            const std::string name = c.setup(d);
            EXPECT_EQ(Replace(name, "new", c.bCommit), c.bOpens);
            if (!c.bOpens) {
                EXPECT_EQ(Plat_LastError(), c.nError);
            }
            c.check(d);
            chmod(d.c_str(), 0755);
        }
    });
}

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
// folder are refused by every way of opening a file, at once.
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
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", (dir / "zero").c_str()), 0);
    ASSERT_EQ(mkdir((dir / "folder").c_str(), 0755), 0);
    WriteFile(dir / "file", "abc");
    for (const char* name : {"pipe", "zero", "folder"})
        for (const ReadCall& c : calls) EXPECT_TRUE(c.refuses(dir / name)) << c.what << " on " << name;
    for (const ReadCall& c : calls) EXPECT_FALSE(c.refuses(dir / "file")) << c.what << " on a file";
    EXPECT_FALSE(FileExists(dir / "pipe.copy"));
}

// Streams of regular files read and write as ever: "w" truncates, "a"
// appends, and the descriptor is blocking again.
TEST(PlatFile, StreamsOfRegularFilesAreOrdinary)
{
    TempDir dir;
    WriteFile(dir / "f", "old text");
    FILE* fp = Plat_fopen((dir / "f").c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(fcntl(fileno(fp), F_GETFL) & O_NONBLOCK, 0);
    std::fclose(fp);
    fp = Plat_fopen((dir / "f").c_str(), "w");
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
