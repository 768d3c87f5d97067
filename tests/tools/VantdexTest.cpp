// vantdex, the packer, run as a user runs it: exit codes, one-line errors,
// the answers to overwrite questions, and every command over real files.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/VantTestSupport.h"

namespace {

namespace fs = std::filesystem;
using vant_test::FileExists;
using vant_test::ReadFile;
using vant_test::TempDir;
using vant_test::WriteFile;

using vant_test::ToolRun;

// Runs vantdex with stdin from /dev/null (no terminal: questions are
// answered No unless --yes says otherwise).
class Vantdex : public ::testing::Test {
protected:
    ToolRun Do(const std::string& args) { return vant_test::RunTool("vantdex", args, m_dir, m_dir.Path()); }
    void Put(const std::string& rel, const std::string& bytes)
    {
        fs::create_directories(fs::path(m_dir / rel).parent_path());
        WriteFile(m_dir / rel, bytes);
    }
    std::string P(const std::string& rel) const { return m_dir / rel; }

    // A library game.lib made of the files of res/.
    void MakeGame()
    {
        Put("res/Sword.dds", std::string(5000, 's'));
        Put("res/shield.dds", "shield");
        Put("res/empty.dat", "");
        Put("res/notes.txt", "line 1\r\nline 2\n");
        ASSERT_EQ(Do("new game.lib").code, 0);
        ToolRun r = Do("add game.lib res");
        ASSERT_EQ(r.code, 0) << r.err;
    }

    TempDir m_dir;
};

// Exactly one line on stderr, beginning with the command's prefix.
void ExpectOneErrorLine(const ToolRun& r, const std::string& prefix)
{
    EXPECT_NE(r.code, 0);
    ASSERT_FALSE(r.err.empty());
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_EQ(r.err.rfind(prefix, 0), 0u) << r.err;
}

TEST_F(Vantdex, HelpForTheToolAndEveryCommand)
{
    ToolRun all = Do("--help");
    ASSERT_EQ(all.code, 0);
    const char* commands[] = {"new", "add", "list", "cat", "extract", "extract-all", "rm",
                              "rename", "pack", "unpack", "header", "verify"};
    for (const char* c : commands) {
        EXPECT_NE(all.out.find(std::string("vantdex ") + c + " "), std::string::npos) << c;
        ToolRun one = Do(std::string(c) + " --help");
        EXPECT_EQ(one.code, 0) << c;
        EXPECT_EQ(one.out.rfind(std::string("usage: vantdex ") + c, 0), 0u) << one.out;
    }
    EXPECT_NE(Do("").code, 0);
}

TEST_F(Vantdex, MistakesGiveOneLineAndAnExitCode)
{
    MakeGame();
    struct Case {
        const char* args;
        const char* prefix;
    } cases[] = {
        {"frobnicate", "vantdex: unknown command"},
        {"list", "vantdex: list: usage"},
        {"list a b", "vantdex: list: usage"},
        {"list game.lib --in-memory", "vantdex: list: unknown option"},
        {"list missing.lib", "vantdex: list: cannot load missing.lib"},
        {"cat game.lib 99", "vantdex: cat: no item with ID 99"},
        {"cat game.lib -1", "vantdex: cat: bad ID"},
        {"cat game.lib 0x100000000", "vantdex: cat: bad ID"},
        {"rm game.lib 42", "vantdex: rm: no item"},
        {"rename game.lib 0 ../x", "vantdex: rename: '../x' is not a file name"},
        {"add game.lib nothing-here", "vantdex: add: no such file or folder"},
        {"unpack game.lib out.lib", "vantdex: unpack: cannot unpack"},
        {"add --id", "vantdex: --id needs a value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        ExpectOneErrorLine(Do(c.args), c.prefix);
    }
}

TEST_F(Vantdex, AddListCatAndExtract)
{
    MakeGame();
    ToolRun list = Do("list game.lib");
    ASSERT_EQ(list.code, 0);
    EXPECT_TRUE(list.err.empty()) << list.err;  // no progress bar without a terminal
    EXPECT_NE(list.out.find("4 items, flags 0x2 (sorted)"), std::string::npos) << list.out;
    // Folder files come in name order, with IDs from 0.
    EXPECT_NE(list.out.find("      0          0       5000       1944  Sword.dds\n"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("  shield.dds\n"), std::string::npos);

    ToolRun json = Do("list game.lib --json");
    ASSERT_EQ(json.code, 0);
    EXPECT_NE(json.out.find("\"count\": 4"), std::string::npos);
    EXPECT_NE(json.out.find("{\"index\": 3, \"id\": 3, \"name\": \"shield.dds\", \"size\": 6, \"offset\": 6959}"),
              std::string::npos)
        << json.out;

    EXPECT_EQ(Do("cat game.lib 2").out, "line 1\r\nline 2\n");
    EXPECT_EQ(Do("cat game.lib 1").out, "");  // the empty file
    ASSERT_EQ(Do("extract game.lib 3 out/shield.copy").code, 1);  // the folder is missing
    fs::create_directories(P("out"));
    ASSERT_EQ(Do("extract game.lib 3 out/shield.copy").code, 0);
    EXPECT_EQ(ReadFile(P("out/shield.copy")), "shield");
    ASSERT_EQ(Do("extract-all game.lib all").code, 0);
    for (const char* n : {"Sword.dds", "shield.dds", "empty.dat", "notes.txt"})
        EXPECT_EQ(ReadFile(P(std::string("all/") + n)), ReadFile(P(std::string("res/") + n))) << n;
}

// Files put into the resource folder by hand are added without a copy or
// a question.
TEST_F(Vantdex, AddFromTheResourceFolderItself)
{
    MakeGame();
    Put("game/loose.txt", "put here by hand");
    ToolRun r = Do("add game.lib game");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    EXPECT_EQ(Do("cat game.lib 4").out, "put here by hand");
    EXPECT_NE(Do("list game.lib").out.find("5 items"), std::string::npos);
    EXPECT_EQ(Do("verify game.lib").code, 0);
}

TEST_F(Vantdex, GivenIdsAndIdsInUse)
{
    Put("a/one.txt", "1");
    Put("a/two.txt", "2");
    Put("b/three.txt", "3");
    ASSERT_EQ(Do("new lib.vdx").code, 0);
    ASSERT_EQ(Do("add lib.vdx a --id 100").code, 0);
    EXPECT_EQ(Do("cat lib.vdx 100").out, "1");
    EXPECT_EQ(Do("cat lib.vdx 0x65").out, "2");
    ToolRun clash = Do("add lib.vdx b/three.txt --id 101");
    EXPECT_EQ(clash.code, 1);
    EXPECT_NE(clash.err.find("ID 101 is in use"), std::string::npos) << clash.err;
    EXPECT_FALSE(FileExists(P("lib/three.txt")));  // a refused file leaves no copy behind
    ASSERT_EQ(Do("add lib.vdx b/three.txt").code, 0);
    EXPECT_EQ(Do("cat lib.vdx 0").out, "3");
}

// Questions are answered No unless --yes says otherwise; only Yes replaces.
TEST_F(Vantdex, OverwriteQuestionsFollowYesAndNo)
{
    MakeGame();
    Put("keep.txt", "mine");
    struct Case {
        const char* flag;
        const char* expect;
    } cases[] = {{"", "mine"}, {"--no", "mine"}, {"--yes", "shield"}};
    for (const Case& c : cases) {
        WriteFile(P("keep.txt"), "mine");
        ToolRun r = Do(std::string(c.flag) + " extract game.lib 3 keep.txt");
        EXPECT_EQ(r.code, 0) << c.flag;
        EXPECT_EQ(ReadFile(P("keep.txt")), c.expect) << c.flag;
    }
    // The same for a packed library, whose data the packer writes itself.
    ASSERT_EQ(Do("pack game.lib game.pak").code, 0);
    for (const Case& c : cases) {
        WriteFile(P("keep.txt"), "mine");
        EXPECT_EQ(Do(std::string(c.flag) + " extract game.pak 3 keep.txt").code, 0);
        EXPECT_EQ(ReadFile(P("keep.txt")), c.expect) << c.flag;
    }
    // Adding a file of an item's name in other letter case replaces the
    // item's own file, after the question.
    Put("upper/SHIELD.DDS", "SHIELD!");
    ASSERT_EQ(Do("add game.lib upper/SHIELD.DDS").code, 0);
    EXPECT_EQ(Do("cat game.lib 3").out, "shield");
    ASSERT_EQ(Do("--yes add game.lib upper/SHIELD.DDS").code, 0);
    EXPECT_EQ(Do("cat game.lib 3").out, "SHIELD!");
    EXPECT_FALSE(FileExists(P("game/SHIELD.DDS")));
}

TEST_F(Vantdex, RemoveAndRename)
{
    MakeGame();
    ASSERT_EQ(Do("rename game.lib 2 readme.txt --rename-file").code, 0);
    EXPECT_EQ(Do("cat game.lib 2").out, "line 1\r\nline 2\n");
    EXPECT_TRUE(FileExists(P("game/readme.txt")));
    ASSERT_EQ(Do("rename game.lib 3 Shield.dds").code, 0);  // same name in other case: nothing to do
    ExpectOneErrorLine(Do("rename game.lib 3 readme.txt"), "vantdex: rename: another item is named readme.txt");
    ASSERT_EQ(Do("rm game.lib 0 --delete-file").code, 0);
    EXPECT_FALSE(FileExists(P("game/Sword.dds")));
    ASSERT_EQ(Do("rm game.lib 1").code, 0);
    EXPECT_TRUE(FileExists(P("game/empty.dat")));
    ToolRun list = Do("list game.lib");
    EXPECT_NE(list.out.find("2 items"), std::string::npos) << list.out;
    EXPECT_EQ(Do("verify game.lib").code, 0);
}

// pack and unpack in both modes give back every item's bytes.
TEST_F(Vantdex, PackUnpackVerifyAndHeader)
{
    MakeGame();
    for (const char* mode : {"", "--in-memory"}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(Do(std::string("pack game.lib out.pak ") + mode).code, 0);
        ToolRun v = Do("verify out.pak");
        EXPECT_EQ(v.code, 0) << v.out << v.err;
        ASSERT_EQ(Do(std::string("unpack out.pak back.lib ") + mode).code, 0);
        EXPECT_EQ(Do("verify back.lib").code, 0);
        const std::string folder = *mode ? "game/" : "back/";  // in memory: the packed file keeps the folder name
        for (const char* n : {"Sword.dds", "shield.dds", "empty.dat", "notes.txt"})
            EXPECT_EQ(ReadFile(P(folder + n)), ReadFile(P(std::string("res/") + n))) << n;
        fs::remove_all(P("out"));
        fs::remove_all(P("back"));
    }
    ASSERT_EQ(Do("header game.lib game.lib.h").code, 0);
    std::string h = ReadFile(P("game.lib.h"));
    EXPECT_NE(h.find("#define IDI_GAME_SWORD_DDS 0//Sword.dds\r\n"), std::string::npos) << h;
    EXPECT_NE(h.find("#define IDI_GAME_LIB_H_GAME_END   3//the end ID"), std::string::npos);
    ExpectOneErrorLine(Do("header game.lib no/such/dir/x.h"), "vantdex: header: cannot write");
}

// Names from a library never reach the terminal as control bytes.
TEST_F(Vantdex, ControlBytesInNamesAreShownEscaped)
{
    MakeGame();
    ASSERT_EQ(Do("rename game.lib 2 'ab\033[2Jcd'").code, 0);
    for (const char* cmd : {"list game.lib", "verify game.lib", "list game.lib --json"}) {
        ToolRun r = Do(cmd);
        EXPECT_EQ((r.out + r.err).find('\033'), std::string::npos) << cmd;
    }
    EXPECT_NE(Do("list game.lib").out.find("ab\\x1B[2Jcd"), std::string::npos);
    EXPECT_NE(Do("list game.lib --json").out.find("ab\\u001B[2Jcd"), std::string::npos);
}

// verify names every item that cannot be read as recorded.
TEST_F(Vantdex, VerifyFindsDamage)
{
    MakeGame();
    ASSERT_EQ(Do("pack game.lib game.pak").code, 0);
    WriteFile(P("game/notes.txt"), "short");
    fs::remove(P("game/shield.dds"));
    ToolRun lib = Do("verify game.lib");
    EXPECT_EQ(lib.code, 1);
    EXPECT_NE(lib.out.find("notes.txt): file has 5 bytes, the library records 15"), std::string::npos) << lib.out;
    EXPECT_NE(lib.out.find("shield.dds): file "), std::string::npos) << lib.out;
    ExpectOneErrorLine(lib, "vantdex: verify: 2 of 4 items are damaged");

    // A packed file cut short: the last items lie outside it.
    std::string packed = ReadFile(P("game.pak"));
    WriteFile(P("cut.pak"), packed.substr(0, packed.size() - 3));
    ToolRun cut = Do("verify cut.pak");
    EXPECT_EQ(cut.code, 1);
    EXPECT_NE(cut.out.find("lies outside the packed file"), std::string::npos) << cut.out;
    // and unpacking it writes nothing.
    EXPECT_EQ(Do("unpack cut.pak cut.lib").code, 1);
    EXPECT_FALSE(FileExists(P("cut.lib")));
    EXPECT_FALSE(fs::exists(P("cut")));
}

// A folder of many files, of every size class, arrives byte for byte, in
// name order, with the copies made in turn or by one or several threads;
// packed and unpacked again with as many threads, the files are the same.
TEST_F(Vantdex, AddManyFilesKeepsEveryByteAndTheNameOrder)
{
    const size_t sizes[] = {0, 1, 4095, 4096, 4097, 65536, 65537, 300000};
    for (int i = 0; i < 240; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "f%03d.bin", (i * 7) % 240);  // written out of order
        std::string bytes(sizes[i % 8], '\0');
        for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<char>((k * 31 + i) & 0xFF);
        Put(std::string("many/") + name, bytes);
    }
    std::vector<std::string> packs;
    for (const char* threads : {"0", "1", "3"}) {
        SCOPED_TRACE(std::string("VANTDEX_THREADS=") + threads);
        setenv("VANTDEX_THREADS", threads, 1);
        ASSERT_EQ(Do("new lib.vdx").code, 0);
        ToolRun r = Do("add lib.vdx many");
        const int packed = Do("pack lib.vdx lib.pak").code, unpacked = Do("unpack lib.pak back.vdx").code;
        unsetenv("VANTDEX_THREADS");
        ASSERT_EQ(packed, 0);
        ASSERT_EQ(unpacked, 0);
        packs.push_back(ReadFile(P("lib.pak")));
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out.find("added 240 items"), 0u) << r.out;
        const std::string list = Do("list lib.vdx --json").out;
        ASSERT_EQ(Do("extract-all lib.vdx out").code, 0);
        for (int id = 0; id < 240; ++id) {
            char name[32], item[64];
            std::snprintf(name, sizeof name, "f%03d.bin", id);
            std::snprintf(item, sizeof item, "\"id\": %d, \"name\": \"%s\"", id, name);
            EXPECT_NE(list.find(item), std::string::npos) << item;
            EXPECT_EQ(ReadFile(P(std::string("out/") + name)), ReadFile(P(std::string("many/") + name))) << name;
            EXPECT_EQ(ReadFile(P(std::string("back/") + name)), ReadFile(P(std::string("many/") + name))) << name;
        }
        EXPECT_EQ(Do("verify lib.vdx").code, 0);
        EXPECT_EQ(packs.back(), packs.front());
        for (const char* made : {"lib", "lib.vdx", "out", "lib.pak", "back", "back.vdx"}) fs::remove_all(P(made));
    }
}

// Only a file new to the library is copied without a question: a file
// already lying in the resource folder, or a name that an earlier file of
// the same run took in other letter case, asks first, and No keeps what
// was there.
TEST_F(Vantdex, AddAsksBeforeReplacingWhatIsThere)
{
    ASSERT_EQ(Do("new lib.vdx").code, 0);
    Put("lib/stray.txt", "was here");
    Put("a/stray.txt", "new");
    Put("a/dup.txt", "first");
    Put("b/DUP.TXT", "second");
    ToolRun r = Do("add lib.vdx a b");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(ReadFile(P("lib/stray.txt")), "was here");
    EXPECT_EQ(ReadFile(P("lib/dup.txt")), "first");
    EXPECT_FALSE(FileExists(P("lib/DUP.TXT")));
    ToolRun list = Do("list lib.vdx --json");
    EXPECT_NE(list.out.find("\"count\": 2"), std::string::npos) << list.out;

    ASSERT_EQ(Do("--yes add lib.vdx a/stray.txt b/DUP.TXT").code, 0);
    EXPECT_EQ(ReadFile(P("lib/stray.txt")), "new");
    EXPECT_EQ(ReadFile(P("lib/dup.txt")), "second");
}

// A pipe given as a file, or lying in a folder, never blocks the packer.
TEST_F(Vantdex, PipesAreRefusedWithoutWaiting)
{
    ASSERT_EQ(Do("new lib.vdx").code, 0);
    Put("in/real.txt", "real");
    ASSERT_EQ(mkfifo(P("in/pipe").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(P("pipe.vdx").c_str(), 0600), 0);

    ToolRun one = Do("add lib.vdx in/pipe");
    EXPECT_EQ(one.code, 1);
    EXPECT_NE(one.err.find("skipped"), std::string::npos) << one.err;
    EXPECT_FALSE(fs::exists(P("lib/pipe")));
    ToolRun folder = Do("add lib.vdx in");
    EXPECT_EQ(folder.code, 0) << folder.err;
    EXPECT_EQ(folder.out.find("added 1 item"), 0u) << folder.out;
    EXPECT_NE(folder.out.find("(1 in all)"), std::string::npos) << folder.out;  // the pipe's item was taken out
    EXPECT_NE(Do("new pipe.vdx").code, 0);
    EXPECT_NE(Do("list pipe.vdx").code, 0);
}

}  // namespace

// An extracted file replaces the user's by the library's rules: a name lying
// beside it is not written through, and a link to the file is kept.
TEST_F(Vantdex, ExtractKeepsWhatTheUserHad)
{
    MakeGame();
    Put("victim", "victim");
    Put("real.copy", "old");
    ASSERT_EQ(symlink("real.copy", P("link.copy").c_str()), 0);
    ASSERT_EQ(symlink(P("victim").c_str(), P("link.copy.vantdex-tmp").c_str()), 0);
    ASSERT_EQ(Do("--yes extract game.lib 3 link.copy").code, 0);
    EXPECT_EQ(ReadFile(P("real.copy")), "shield");
    EXPECT_EQ(ReadFile(P("victim")), "victim");
    EXPECT_TRUE(fs::is_symlink(P("link.copy")));
}
