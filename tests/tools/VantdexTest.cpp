// vantdex, the packer, run as a user runs it: exit codes, one-line errors,
// the answers to overwrite questions, and every command over real files.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/VantTestFaults.h"
#include "support/VantTestSupport.h"
#include "common/ReferenceMd5.h"
#include "tools/JsonCheck.h"
#include "tools/ToolTestHost.h"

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
    // Runs vantdex (args: words without blanks) with stdout as given.
    ToolRun DoTo(const std::string& args, const vant_tool_test::Stream& out)
    {
        return vant_tool_test::RunToolWith("vantdex", vant_tool_test::Words(args), m_scratch, m_dir.Path(),
                                           vant_tool_test::NullStream(), &out);
    }
    // Starts vantdex in the test's folder, stdin and stdout the null device.
    bool Start(vant_tool_test::ToolProcess& p, const std::string& args, const vant_tool_test::Stream& err,
               bool interruptible)
    {
        vant_tool_test::Launch launch;
        launch.args = vant_tool_test::Words(args);
        launch.cwd = m_dir.Path();
        launch.err = err;
        launch.interruptible = interruptible;
        return p.Start("vantdex", launch);
    }
    // The names in a folder, sorted, dot files included.
    std::vector<std::string> Names(const std::string& rel)
    {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(P(rel))) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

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
    TempDir m_scratch;  // what the test keeps outside the tool's folder
};

// What md5sum -c in folder says of a list of sums: "<name>: OK" or
// "<name>: FAILED" a line, "<line>: not a sum line" for one of another form.
std::string Md5sumCheck(const std::string& sums, const std::string& folder)
{
    std::string said;
    size_t at = 0;
    while (at < sums.size()) {
        size_t end = sums.find('\n', at);
        if (end == std::string::npos) end = sums.size();
        const std::string line = sums.substr(at, end - at);
        at = end + 1;
        const bool hex = line.size() > 34 && line.compare(32, 2, "  ") == 0 &&
                         line.find_first_not_of("0123456789abcdef") == 32;
        if (!hex) {
            said += line + ": not a sum line\n";
            continue;
        }
        const std::string name = line.substr(34);
        const std::string path = folder + vant_test::NativeSeparator() + name;
        const bool ok = vant_test::FileExists(path) &&
                        vant_common_test::ReferenceMd5(ReadFile(path)) == line.substr(0, 32);
        said += name + (ok ? ": OK\n" : ": FAILED\n");
    }
    return said;
}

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
    fs::create_directories(P("afolder.lib"));
    Put("plain.lib", "not a library at all, just some text that is long enough to look like a header");
    struct Case {
        const char* args;
        int code;
        const char* line;  // the whole of stderr, without its line break
    } cases[] = {
        {"frobnicate", 2, "vantdex: unknown command 'frobnicate' (try 'vantdex --help')"},
        {"list", 2, "vantdex: list: LIB is required (try 'vantdex --help')"},
        {"list a b", 2, "vantdex: list: unexpected argument 'b' (try 'vantdex --help')"},
        {"list game.lib --in-memory", 2, "vantdex: list: unknown option '--in-memory' (try 'vantdex --help')"},
        {"cat game.lib -1", 2, "vantdex: cat: ID: '-1' is not an ID (decimal digits, or 0x and hexadecimal digits) (try 'vantdex --help')"},
        {"cat game.lib 0x100000000", 2, "vantdex: cat: ID: '0x100000000' is not an ID (above 0xFFFFFFFE) (try 'vantdex --help')"},
        {"--yes --no list game.lib", 2, "vantdex: list: --yes excludes --no (try 'vantdex --help')"},
        {"list missing.lib", 1, "vantdex: cannot list missing.lib: no such file"},
        {"list afolder.lib", 1, "vantdex: cannot list afolder.lib: it is a folder"},
        {"list plain.lib", 1, "vantdex: cannot list plain.lib: not an index library"},
        {"cat game.lib 99", 1, "vantdex: cannot read game.lib: no item with ID 99"},
        {"rm game.lib 42", 1, "vantdex: cannot remove from game.lib: no item with ID 42"},
        {"rename game.lib 0 ../x", 1, "vantdex: cannot rename in game.lib: '../x' is not a file name of at most 127 characters"},
        {"add game.lib nothing-here", 1, "vantdex: cannot add nothing-here: no such file or folder"},
        {"unpack game.lib out.lib", 1, "vantdex: cannot unpack game.lib: it is not packed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        ToolRun r = Do(c.args);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.err, std::string(c.line) + "\n");
        EXPECT_EQ(r.out, "");
    }
}

// The command line reads the same wherever the options stand, and IDs are
// decimal or 0x hexadecimal, never octal.
TEST_F(Vantdex, CommandLineForms)
{
    for (int i = 0; i < 12; ++i) Put("res/f" + std::to_string(100 + i) + ".txt", "item " + std::to_string(i));
    ASSERT_EQ(Do("-q new game.lib").out, "");
    ASSERT_EQ(Do("add game.lib res").code, 0);
    struct Case {
        const char* args;
        const char* out;
    } cases[] = {
        {"cat game.lib 010", "item 10"},
        {"cat game.lib 0x0A", "item 10"},
        {"cat game.lib 8", "item 8"},
        {"cat -- game.lib 3", "item 3"},
        {"extract game.lib 5 -", "item 5"},
        {"-q cat game.lib 1", "item 1"},
        {"cat game.lib 2 -v", "item 2"},
    };
    for (const Case& c : cases) {
        ToolRun r = Do(c.args);
        EXPECT_EQ(r.code, 0) << c.args << r.err;
        EXPECT_EQ(r.out, c.out) << c.args;
    }
    EXPECT_EQ(Do("--version").out.rfind("vantdex ", 0), 0u);
    ToolRun after = Do("list game.lib --json --no");  // options after the arguments
    EXPECT_EQ(after.code, 0) << after.err;
    ToolRun help = Do("pack --help");
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("--allow-missing"), std::string::npos) << help.out;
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

// Questions are answered No unless --yes says otherwise; only Yes replaces,
// and a file the user asked for that a No kept fails the command.
TEST_F(Vantdex, OverwriteQuestionsFollowYesAndNo)
{
    MakeGame();
    Put("keep.txt", "mine");
    struct Case {
        const char* flag;
        const char* expect;
        int code;
    } cases[] = {{"", "mine", 1}, {"--no", "mine", 1}, {"--yes", "shield", 0}};
    for (const Case& c : cases) {
        WriteFile(P("keep.txt"), "mine");
        ToolRun r = Do(std::string(c.flag) + " extract game.lib 3 keep.txt");
        EXPECT_EQ(r.code, c.code) << c.flag;
        EXPECT_EQ(ReadFile(P("keep.txt")), c.expect) << c.flag;
        if (c.code) {
            EXPECT_EQ(r.err, "vantdex: cannot write keep.txt: it exists and was kept (--yes replaces it)\n");
        }
    }
    // The same for a packed library, whose data the packer writes itself.
    ASSERT_EQ(Do("pack game.lib game.pak").code, 0);
    for (const Case& c : cases) {
        WriteFile(P("keep.txt"), "mine");
        EXPECT_EQ(Do(std::string(c.flag) + " extract game.pak 3 keep.txt").code, c.code);
        EXPECT_EQ(ReadFile(P("keep.txt")), c.expect) << c.flag;
    }
    // Adding a file of an item's name in other letter case replaces the
    // item's own file, after the question.
    Put("upper/SHIELD.DDS", "SHIELD!");
    ASSERT_EQ(Do("add game.lib upper/SHIELD.DDS").code, 0);
    EXPECT_EQ(Do("cat game.lib 3").out, "shield");
    ASSERT_EQ(Do("--yes add game.lib upper/SHIELD.DDS").code, 0);
    EXPECT_EQ(Do("cat game.lib 3").out, "SHIELD!");
    EXPECT_EQ(Names("game"), (std::vector<std::string>{"Sword.dds", "empty.dat", "notes.txt", "shield.dds"}));
}

TEST_F(Vantdex, RemoveAndRename)
{
    MakeGame();
    ASSERT_EQ(Do("rename game.lib 2 readme.txt --rename-file").code, 0);
    EXPECT_EQ(Do("cat game.lib 2").out, "line 1\r\nline 2\n");
    EXPECT_TRUE(FileExists(P("game/readme.txt")));
    ASSERT_EQ(Do("rename game.lib 3 Shield.dds").code, 0);  // same name in other case: nothing to do
    ExpectOneErrorLine(Do("rename game.lib 3 readme.txt"), "vantdex: cannot rename in game.lib: another item is named readme.txt");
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
        // In memory the packed file's own folder (game/) takes the items again.
        ASSERT_EQ(Do(std::string(*mode ? "--yes " : "") + "unpack out.pak back.lib " + mode).code, 0);
        EXPECT_EQ(Do("verify back.lib").code, 0);
        const std::string folder = *mode ? "game/" : "back/";  // in memory: the packed file keeps the folder name
        for (const char* n : {"Sword.dds", "shield.dds", "empty.dat", "notes.txt"})
            EXPECT_EQ(ReadFile(P(folder + n)), ReadFile(P(std::string("res/") + n))) << n;
        for (const char* made : {"out", "back", "out.pak", "back.lib"}) fs::remove_all(P(made));
    }
    ASSERT_EQ(Do("header game.lib game.lib.h").code, 0);
    std::string h = ReadFile(P("game.lib.h"));
    EXPECT_NE(h.find("#define IDI_GAME_SWORD_DDS 0//Sword.dds\r\n"), std::string::npos) << h;
    EXPECT_NE(h.find("#define IDI_GAME_LIB_H_GAME_END   3//the end ID"), std::string::npos);
    ExpectOneErrorLine(Do("header game.lib no/such/dir/x.h"), "vantdex: cannot write no/such/dir/x.h: ");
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
    ExpectOneErrorLine(lib, "vantdex: cannot verify game.lib: 2 of 4 items are damaged");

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
        vant_tool_test::SetEnv("VANTDEX_THREADS", threads);
        ASSERT_EQ(Do("new lib.vdx").code, 0);
        ToolRun r = Do("add lib.vdx many");
        const int packed = Do("pack lib.vdx lib.pak").code, unpacked = Do("unpack lib.pak back.vdx").code;
        vant_tool_test::SetEnv("VANTDEX_THREADS", nullptr);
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
// already lying in the resource folder asks first, and No keeps what was
// there. Two files of one run whose names differ only in letter case are
// refused: one would be stored under the other's name.
TEST_F(Vantdex, AddAsksBeforeReplacingWhatIsThere)
{
    ASSERT_EQ(Do("new lib.vdx").code, 0);
    Put("lib/stray.txt", "was here");
    Put("a/stray.txt", "new");
    Put("a/dup.txt", "first");
    Put("b/DUP.TXT", "second");
    ToolRun clash = Do("add lib.vdx a b");
    EXPECT_EQ(clash.code, 1);
    EXPECT_EQ(clash.err, "vantdex: cannot add them: two files of one name (letter case aside) cannot both be items: "
                         "a/dup.txt and b/DUP.TXT\n");
    EXPECT_EQ(Names("lib"), std::vector<std::string>{"stray.txt"});
    EXPECT_NE(Do("list lib.vdx --json").out.find("\"count\": 0"), std::string::npos);

    ToolRun r = Do("add lib.vdx a");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("kept the existing file of stray.txt"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(P("lib/stray.txt")), "was here");
    EXPECT_EQ(ReadFile(P("lib/dup.txt")), "first");
    ToolRun list = Do("list lib.vdx --json");
    EXPECT_NE(list.out.find("\"count\": 2"), std::string::npos) << list.out;

    // A later run replaces an item's file (kept under the item's name).
    ASSERT_EQ(Do("--yes add lib.vdx a/stray.txt b/DUP.TXT").code, 0);
    EXPECT_EQ(ReadFile(P("lib/stray.txt")), "new");
    EXPECT_EQ(ReadFile(P("lib/dup.txt")), "second");
}

// A pipe given as a file, or lying in a folder, never blocks the packer.
TEST_F(Vantdex, PipesAreRefusedWithoutWaiting)
{
    ASSERT_EQ(Do("new lib.vdx").code, 0);
    Put("in/real.txt", "real");
    VANT_SKIP_UNLESS(vant_test::MakeFifo(P("in/pipe")));
    VANT_SKIP_UNLESS(vant_test::MakeFifo(P("pipe.vdx")));

    ToolRun one = Do("add lib.vdx in/pipe");
    EXPECT_EQ(one.code, 1);
    EXPECT_NE(one.err.find("skipped"), std::string::npos) << one.err;
    EXPECT_FALSE(fs::exists(P("lib/pipe")));
    ToolRun folder = Do("add lib.vdx in");
    EXPECT_EQ(folder.code, 1);
    EXPECT_EQ(folder.err, "vantdex: warning: skipped in/pipe (a pipe)\nvantdex: 1 file not added\n");
    EXPECT_EQ(folder.out.find("added 1 item"), 0u) << folder.out;
    EXPECT_NE(folder.out.find("(1 in all)"), std::string::npos) << folder.out;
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
    VANT_SKIP_UNLESS(vant_test::MakeSymlink("real.copy", P("link.copy")));
    VANT_SKIP_UNLESS(vant_test::MakeSymlink(P("victim"), P("link.copy.vantdex-tmp")));
    ASSERT_EQ(Do("--yes extract game.lib 3 link.copy").code, 0);
    EXPECT_EQ(ReadFile(P("real.copy")), "shield");
    EXPECT_EQ(ReadFile(P("victim")), "victim");
    EXPECT_TRUE(fs::is_symlink(P("link.copy")));
}

// pack checks every item's file before it writes anything: a missing or
// unreadable one fails it, names the items (ten, then a count) and leaves
// the library file as it was; --allow-missing packs them empty.
TEST_F(Vantdex, PackRefusesMissingItemFiles)
{
    for (int i = 0; i < 13; ++i) Put("res/f" + std::to_string(10 + i) + ".txt", "data " + std::to_string(i));
    ASSERT_EQ(Do("new game.lib").code, 0);
    ASSERT_EQ(Do("add game.lib res").code, 0);
    const std::string before = ReadFile(P("game.lib"));
    struct Case {
        std::vector<int> gone;
        const char* err;
    } cases[] = {
        {{3}, "vantdex: cannot pack game.lib: 1 item file is missing or unreadable: f13.txt (ID 3) "
              "(--allow-missing packs them as empty items)\n"},
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
         "vantdex: cannot pack game.lib: 12 item files are missing or unreadable: f10.txt (ID 0), f11.txt (ID 1), "
         "f12.txt (ID 2), f13.txt (ID 3), f14.txt (ID 4), f15.txt (ID 5), f16.txt (ID 6), f17.txt (ID 7), "
         "f18.txt (ID 8), f19.txt (ID 9) and 2 more (--allow-missing packs them as empty items)\n"},
    };
    for (const Case& c : cases) {
        for (int i : c.gone) fs::rename(P("game/f" + std::to_string(10 + i) + ".txt"), P("f" + std::to_string(i)));
        ToolRun r = Do("pack game.lib game.pak");
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(ReadFile(P("game.lib")), before);
        EXPECT_FALSE(fs::exists(P("game.pak")));
        for (int i : c.gone) fs::rename(P("f" + std::to_string(i)), P("game/f" + std::to_string(10 + i) + ".txt"));
    }
    // The whole folder gone: nothing is packed either.
    fs::rename(P("game"), P("away"));
    EXPECT_EQ(Do("pack game.lib game.pak").code, 1);
    EXPECT_EQ(ReadFile(P("game.lib")), before);
    fs::rename(P("away"), P("game"));

    fs::remove(P("game/f12.txt"));
    ToolRun allowed = Do("pack game.lib game.pak --allow-missing");
    ASSERT_EQ(allowed.code, 0) << allowed.err;
    EXPECT_EQ(Do("cat game.pak 2").out, "");
    EXPECT_EQ(Do("cat game.pak 3").out, "data 3");
}

// new never empties a library it was not told to, and never claims a
// folder it could not make.
TEST_F(Vantdex, NewRefusesWhatWouldLoseOrMislead)
{
    MakeGame();
    const std::string before = ReadFile(P("game.lib"));
    Put("taken", "a file where the folder would go");
    struct Case {
        const char* args;
        const char* err;
    } cases[] = {
        {"new game.lib", "vantdex: cannot create game.lib: it exists (--force empties it: its items are lost)\n"},
        {"--no new game.lib", "vantdex: cannot create game.lib: it exists (--force empties it: its items are lost)\n"},
        {"--yes new game.lib", "vantdex: cannot create game.lib: it exists (--force empties it: its items are lost)\n"},
        {"new taken.lib", "vantdex: cannot create taken.lib: taken is there and is not a folder\n"},
        {"new noextension", "vantdex: cannot create noextension: the name needs an extension (game.lib), for the "
                            "resource folder is the name without it\n"},
    };
    for (const Case& c : cases) {
        ToolRun r = Do(c.args);
        EXPECT_EQ(r.code, 1) << c.args;
        EXPECT_EQ(r.err, c.err) << c.args;
    }
    EXPECT_EQ(ReadFile(P("game.lib")), before);
    EXPECT_FALSE(fs::exists(P("taken.lib")));
    EXPECT_FALSE(fs::exists(P("noextension")));
    ASSERT_EQ(Do("new game.lib --force").code, 0);
    EXPECT_NE(Do("list game.lib").out.find("0 items"), std::string::npos);
}

// --no holds for every command that would replace a file, and a file the
// user asked for that is kept fails the command; a folder or device in the
// destination's place fails it too.
TEST_F(Vantdex, KeptFilesAreFailures)
{
    MakeGame();
    ASSERT_EQ(Do("pack game.lib game.pak").code, 0);
    Put("edited.pak", "edited");
    Put("back.lib", "edited");
    Put("hand.h", "// written by hand");
    // The system's null device: a file name of its own, or a reserved name.
    const bool posix = vant_test::NativeSeparator() == '/';
    const char* kDevice = posix ? "extract game.pak 3 /dev/null" : "extract game.pak 3 NUL";
    const char* kDeviceError = posix ? "vantdex: cannot write /dev/null: it is not a regular file\n"
                                     : "vantdex: cannot write NUL: it is not a regular file\n";
    fs::create_directories(P("folder.bin"));
    struct Case {
        const char* args;
        const char* file;  // which must keep its content
        const char* err;
    } cases[] = {
        {"--no pack game.lib edited.pak", "edited.pak",
         "vantdex: cannot write edited.pak: it exists and was kept (--yes replaces it)\n"},
        {"--no unpack game.pak back.lib", "back.lib",
         "vantdex: cannot unpack game.pak: 1 existing file was kept: back.lib (--yes replaces them)\n"},
        {"--no header game.lib hand.h", "hand.h",
         "vantdex: cannot write hand.h: it exists and was kept (--yes replaces it)\n"},
        {"header game.lib hand.h", "hand.h", "vantdex: cannot write hand.h: it exists and was kept (--yes replaces it)\n"},
        {"extract game.lib 3 folder.bin", nullptr, "vantdex: cannot write folder.bin: a folder is in its place\n"},
        {kDevice, nullptr, kDeviceError},
    };
    for (const Case& c : cases) {
        const std::string before = c.file ? ReadFile(P(c.file)) : "";
        ToolRun r = Do(c.args);
        EXPECT_EQ(r.code, 1) << c.args;
        EXPECT_EQ(r.err, c.err) << c.args;
        if (c.file) {
            EXPECT_EQ(ReadFile(P(c.file)), before) << c.args;
        }
    }
    EXPECT_FALSE(fs::exists(P("back")));
    EXPECT_TRUE(fs::is_directory(P("folder.bin")));

    // extract-all names each kept file, then sums up on one line.
    fs::create_directories(P("all"));
    Put("all/Sword.dds", "mine");
    Put("all/notes.txt", "mine too");
    ToolRun all = Do("extract-all game.lib all");
    EXPECT_EQ(all.code, 1);
    EXPECT_EQ(all.err, "vantdex: kept all/Sword.dds\nvantdex: kept all/notes.txt\n"
                       "vantdex: 2 existing files were kept (--yes replaces them)\n");
    EXPECT_EQ(ReadFile(P("all/Sword.dds")), "mine");
    EXPECT_EQ(ReadFile(P("all/shield.dds")), "shield");
    ASSERT_EQ(Do("--yes extract-all game.lib all").code, 0);
    EXPECT_EQ(ReadFile(P("all/Sword.dds")), std::string(5000, 's'));
    // With --yes each of them is replaced.
    ASSERT_EQ(Do("--yes header game.lib hand.h").code, 0);
    EXPECT_NE(ReadFile(P("hand.h")).find("_SWORD_DDS 0//Sword.dds"), std::string::npos);
}

// A write to standard output that is lost fails the run.
TEST_F(Vantdex, LostWritesToStdoutAreFailures)
{
    MakeGame();
    for (const char* line : {"list game.lib --json", "list game.lib", "cat game.lib 0", "extract game.lib 0 -",
                             "header game.lib -", "verify game.lib"}) {
        ToolRun r = DoTo(line, vant_tool_test::FailingStream());
        EXPECT_EQ(r.code, 1) << line;
        EXPECT_NE(r.err.find("cannot write standard output"), std::string::npos) << line << r.err;
    }
    ToolRun h = Do("header game.lib -");
    EXPECT_EQ(h.code, 0);
    EXPECT_NE(h.out.find("#define IDI_GAME_SWORD_DDS 0//Sword.dds\r\n"), std::string::npos) << h.out;
    EXPECT_FALSE(fs::exists(P("game.lib.h")));
}

// Index libraries are flat: add of a tree refuses and names the subfolders,
// or with --flatten adds the whole tree under bare names, refusing two files
// of one name in any letter case; what is no file is reported.
TEST_F(Vantdex, AddOfATree)
{
    ASSERT_EQ(Do("new lib.vdx").code, 0);
    Put("tree/top.txt", "top");
    Put("tree/models/hero.mdl", "hero");
    Put("tree/models/deep/rock.mdl", "rock");
    Put("tree/sounds/boom.wav", "boom");
    Put("only/sub/a.txt", "a");
    struct Case {
        const char* args;
        int code;
        const char* err;
        std::vector<std::string> files;  // the resource folder afterwards
    } cases[] = {
        {"add lib.vdx tree", 1,
         "vantdex: cannot add tree: it holds subfolders (models, sounds); an index library is flat: "
         "--flatten adds the files of the whole tree under their bare names\n",
         {}},
        {"add lib.vdx only", 1,
         "vantdex: cannot add only: it holds subfolders (sub); an index library is flat: --flatten adds the files "
         "of the whole tree under their bare names\n",
         {}},
        {"add lib.vdx tree --flatten", 0, "", {"boom.wav", "hero.mdl", "rock.mdl", "top.txt"}},
    };
    for (const Case& c : cases) {
        ToolRun r = Do(c.args);
        EXPECT_EQ(r.code, c.code) << c.args;
        EXPECT_EQ(r.err, c.err) << c.args;
        EXPECT_EQ(Names("lib"), c.files) << c.args;
    }
    EXPECT_EQ(Do("cat lib.vdx 3").out, "rock");  // folder by folder, each in name order

    Put("clash/Hero.dds", "one");
    Put("clash/maps/hero.DDS", "two");
    // (a dangling link too, where the system lets us make one)
    const bool dangling = vant_test::MakeSymlink("nowhere", P("clash/dangling")).empty();
    ToolRun clash = Do("add lib.vdx clash --flatten");
    EXPECT_EQ(clash.code, 1);
    EXPECT_EQ(clash.err, std::string(dangling ? "vantdex: warning: skipped clash/dangling (a link to nothing)\n" : "") +
                             "vantdex: cannot add them: two files of one name (letter case aside) cannot both be "
                             "items: clash/Hero.dds and clash/maps/hero.DDS\n");
    EXPECT_EQ(Names("lib").size(), 4u);
}

// A packed file cut short says so, in list and unpack, and fails.
TEST_F(Vantdex, TruncatedPackedFilesAreDamaged)
{
    MakeGame();
    ASSERT_EQ(Do("pack game.lib game.pak").code, 0);
    const std::string packed = ReadFile(P("game.pak"));
    WriteFile(P("cut.pak"), packed.substr(0, packed.size() - 3));
    ToolRun list = Do("list cut.pak");
    EXPECT_EQ(list.code, 1);
    EXPECT_NE(list.out.find("shield.dds"), std::string::npos);  // what can be read is listed
    EXPECT_EQ(list.err, "vantdex: cannot list cut.pak: damaged: item 3 lies beyond the end of the file (truncated?); "
                        "the list shows the records as they are\n");
    ToolRun unpack = Do("unpack cut.pak cut.lib");
    EXPECT_EQ(unpack.code, 1);
    EXPECT_EQ(unpack.err, "vantdex: cannot unpack cut.pak: item 3 lies beyond the end of the file (truncated?)\n");
    EXPECT_EQ(Do("list cut.pak --json").code, 1);
    EXPECT_EQ(Do("list game.pak").code, 0);
}

// list --json is JSON a real parser reads, names in UTF-8 as they are and
// other bytes escaped.
TEST_F(Vantdex, ListJsonParses)
{
    Put("res/Gr\xC3\xB6\xC3\x9F" "e.txt", "1");
    Put("res/\xE6\x97\xA5\xE6\x9C\xAC.txt", "2");
    Put("res/latin\xE9.txt", "3");
    // (a name Windows refuses: '"' and control characters)
    const std::string odd = "quote\"tab\t.txt";
    const bool oddNames = std::ofstream(P("res/" + odd), std::ios::binary).write("4", 1).good();
    ASSERT_EQ(Do("new lib.vdx").code, 0);
    ASSERT_EQ(Do("add lib.vdx res").code, 0);
    ToolRun list = Do("list lib.vdx --json");
    ASSERT_EQ(list.code, 0) << list.err;
    vant_tool_test::JsonValue doc;
    std::string why;
    ASSERT_TRUE(vant_tool_test::ParseJson(list.out, doc, why)) << why << "\n" << list.out;
    const vant_tool_test::JsonValue* items = doc.Get("items");
    ASSERT_TRUE(items != nullptr && items->type == vant_tool_test::JsonValue::Type::Array) << list.out;
    std::vector<std::string> names;
    for (const vant_tool_test::JsonValue& item : items->items) {
        const vant_tool_test::JsonValue* name = item.Get("name");
        ASSERT_TRUE(name != nullptr && name->type == vant_tool_test::JsonValue::Type::String) << list.out;
        names.push_back(name->text);
    }
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected{"Gr\xC3\xB6\xC3\x9F" "e.txt", "latin\xC3\xA9.txt", "\xE6\x97\xA5\xE6\x9C\xAC.txt"};
    if (oddNames) expected.insert(expected.begin() + 2, odd);
    EXPECT_EQ(names, expected);
}

// Temporaries never become items, and stale ones are cleared by a later
// run that changes the library.
TEST_F(Vantdex, TemporariesAreNeverItems)
{
    MakeGame();
    Put("game/.Sword.dds.vanttmp-a1B2c3", "half a copy");
    Put("game/.vant0123abcd", "half a save");
    Put("more/.x.vanttmp-zzzzzz", "another");
    Put("more/real.txt", "real");
    ToolRun r = Do("add game.lib more");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.find("added 1 item"), 0u) << r.out;
    EXPECT_EQ(Names("game"), (std::vector<std::string>{"Sword.dds", "empty.dat", "notes.txt", "real.txt", "shield.dds"}));
}

// Runs at once on one library wait for each other: none loses an item.
TEST_F(Vantdex, ParallelAddsKeepEveryItem)
{
    ASSERT_EQ(Do("new lib.vdx").code, 0);
    for (int i = 0; i < 10; ++i) Put("in/f" + std::to_string(i) + ".txt", std::string(20000 + i, 'a' + i));
    vant_tool_test::ToolProcess runs[10];
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(Start(runs[i], "-q add lib.vdx in/f" + std::to_string(i) + ".txt",
                          vant_tool_test::FileStream(m_scratch / ("err." + std::to_string(i))), false));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(runs[i].Wait(), 0) << i << ": " << ReadFile(m_scratch / ("err." + std::to_string(i)));
    EXPECT_NE(Do("list lib.vdx").out.find("10 items"), std::string::npos);
    EXPECT_EQ(Do("verify lib.vdx").code, 0);
    EXPECT_FALSE(fs::exists(P("lib.vdx.lock")));
}

// sum writes md5sum's form (checked here as md5sum -c checks an extracted
// copy with it, with the system's own MD5);
// verify compares the items with a saved list, or with a folder, and names
// each item that differs.
TEST_F(Vantdex, SumAndVerifyAgainstSumsOrAFolder)
{
    MakeGame();
    ASSERT_EQ(Do("pack game.lib game.pak").code, 0);
    ASSERT_EQ(DoTo("sum game.pak", vant_tool_test::FileStream(P("game.md5"))).code, 0);
    ASSERT_EQ(DoTo("sum game.pak --crc32", vant_tool_test::FileStream(P("game.crc"))).code, 0);
    EXPECT_EQ(ReadFile(P("game.crc")).substr(0, 20), "8b45291e  Sword.dds\n");  // zlib.crc32 of 5000 s
    ASSERT_EQ(Do("extract-all game.pak copy").code, 0);
    EXPECT_EQ(Md5sumCheck(ReadFile(P("game.md5")), P("copy")),
              "Sword.dds: OK\nempty.dat: OK\nnotes.txt: OK\nshield.dds: OK\n");

    for (const char* ok : {"verify game.pak --sums game.md5", "verify game.lib --sums game.crc", "verify game.pak --against res"})
        EXPECT_EQ(Do(ok).code, 0) << ok;

    // The data of shield.dds overwritten in place: same size, other bytes.
    std::string packed = ReadFile(P("game.pak"));
    const size_t at = packed.rfind("shield");
    ASSERT_NE(at, std::string::npos);
    packed.replace(at, 6, "SHIELD");
    WriteFile(P("game.pak"), packed);
    Put("res/notes.txt", "changed");
    struct Case {
        const char* args;
        const char* out;
    } cases[] = {
        {"verify game.pak --sums game.md5", "item 3 (ID 3, shield.dds): its data differs from the saved sum (overwritten?)\n"},
        {"verify game.pak --sums game.crc", "item 3 (ID 3, shield.dds): its data differs from the saved sum (overwritten?)\n"},
        {"verify game.pak --against res",
         "item 2 (ID 2, notes.txt): differs from res/notes.txt\nitem 3 (ID 3, shield.dds): differs from res/shield.dds\n"},
    };
    for (const Case& c : cases) {
        ToolRun r = Do(c.args);
        EXPECT_EQ(r.code, 1) << c.args;
        EXPECT_EQ(r.out, c.out) << c.args;
    }
    Put("bad.md5", "not a sum line\n");
    ExpectOneErrorLine(Do("verify game.lib --sums bad.md5"), "vantdex: cannot read bad.md5: line 1 is not a sum line");
}

// header keeps the library's name rule but will not hand the game two
// items under one macro unless told to.
TEST_F(Vantdex, HeaderRefusesMacroClashes)
{
    Put("res/a b.txt", "1");
    Put("res/a-b.txt", "2");
    Put("res/a_b.txt", "3");
    Put("res/\xC3\xA8", "4");
    Put("res/\xC3\xA9", "5");
    Put("res/plain.txt", "6");
    ASSERT_EQ(Do("new lib.vdx").code, 0);
    ASSERT_EQ(Do("add lib.vdx res").code, 0);
    ToolRun r = Do("header lib.vdx ids.h");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "vantdex: warning: IDI__A_B_TXT stands for 3 items: a b.txt, a-b.txt and a_b.txt\n"
                     "vantdex: warning: IDI___ stands for 2 items: \xC3\xA8 and \xC3\xA9\n"
                     "vantdex: cannot write ids.h: 2 macro names would stand for several items; rename them, or "
                     "--allow-clashes\n");
    EXPECT_FALSE(fs::exists(P("ids.h")));
    ToolRun allowed = Do("header lib.vdx ids.h --allow-clashes");
    EXPECT_EQ(allowed.code, 0);
    EXPECT_NE(ReadFile(P("ids.h")).find("_PLAIN_TXT 3//plain.txt"), std::string::npos);
    EXPECT_EQ(Names("."), (std::vector<std::string>{"ids.h", "lib", "lib.vdx", "res"}));
}

// update re-imports what changed, adds what is new, says what it replaced,
// and with --prune removes items whose file is gone; a pack after it
// replaces the packed file only when its content changes.
TEST_F(Vantdex, UpdateAndPackOnlyWhatChanged)
{
    MakeGame();
    ASSERT_EQ(Do("pack game.lib game.pak").code, 0);
    const auto libTime = fs::last_write_time(P("game.lib"));
    const auto pakTime = fs::last_write_time(P("game.pak"));
    ToolRun same = Do("pack game.lib game.pak");
    EXPECT_EQ(same.code, 0) << same.err;
    EXPECT_EQ(same.out, "game.pak is up to date with game.lib (left as it was)\n");
    EXPECT_EQ(fs::last_write_time(P("game.lib")), libTime);
    EXPECT_EQ(fs::last_write_time(P("game.pak")), pakTime);

    ToolRun nothing = Do("update game.lib res");
    EXPECT_EQ(nothing.code, 0) << nothing.err;
    EXPECT_EQ(nothing.out, "updated game.lib: 0 replaced, 0 added, 0 removed\n");
    EXPECT_EQ(fs::last_write_time(P("game.lib")), libTime);

    Put("res/notes.txt", "new notes, longer than before");
    Put("res/new.txt", "brand new");
    fs::remove(P("res/empty.dat"));
    ToolRun r = Do("update game.lib res --prune");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "replaced notes.txt (ID 2)\nremoved empty.dat (ID 1)\nadded 1 item to game.lib (4 in all)\n"
                     "updated game.lib: 1 replaced, 1 added, 1 removed\n");
    EXPECT_EQ(Do("cat game.lib 2").out, "new notes, longer than before");
    EXPECT_EQ(Do("cat game.lib 1").out, "brand new");  // the smallest free ID
    EXPECT_FALSE(fs::exists(P("game/empty.dat")));
    EXPECT_EQ(Do("verify game.lib --against res").code, 0);
    ASSERT_EQ(Do("--yes pack game.lib game.pak").code, 0);
    EXPECT_EQ(Do("cat game.pak 2").out, "new notes, longer than before");
}

// A library in use by another run is waited for, up to --lock-wait; a run
// ended while it waits or works leaves no temporary behind and exits 143.
TEST_F(Vantdex, LockWaitAndInterruption)
{
    MakeGame();
    Put("in/new.txt", "new");
    std::string cannotStop;
    {
        vant_tool_test::HeldLock held(P("game.lib.lock"), true);
        ASSERT_TRUE(held.Held());
        ToolRun r = Do("add game.lib in/new.txt --lock-wait 0.2");
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err.rfind("vantdex: cannot add to game.lib: still in use by another program after 0.2 s", 0), 0u)
            << r.err;
        // Reading waits too, for a change in progress.
        EXPECT_EQ(Do("list game.lib --lock-wait 0").code, 1);
        // Ended while it waits (it says so under -v: only then is it told).
        vant_tool_test::ToolProcess waiting;
        ASSERT_TRUE(Start(waiting, "-v add game.lib in/new.txt", vant_tool_test::PipeStream(), true));
        std::string err;
        for (std::string line; err.find("waiting for another program") == std::string::npos;) {
            if ((line = waiting.ReadLine()).empty()) break;
            err += line;
        }
        EXPECT_NE(err.find("vantdex: waiting for another program to finish with game.lib"), std::string::npos) << err;
        if (waiting.Stop()) {
            err += waiting.ReadRest();
            EXPECT_EQ(waiting.Wait(), 143);
            EXPECT_NE(err.find("vantdex: interrupted"), std::string::npos) << err;
        } else {
            cannotStop = waiting.Why();  // (the run is ended outright when it goes)
        }
    }
    EXPECT_EQ(Names("game"), (std::vector<std::string>{"Sword.dds", "empty.dat", "notes.txt", "shield.dds"}));
    ASSERT_EQ(Do("add game.lib in/new.txt").code, 0);
    EXPECT_FALSE(fs::exists(P("game.lib.lock")));
    if (!cannotStop.empty()) GTEST_SKIP() << "a run could not be asked to end while it waits: " << cannotStop;
}

// Ctrl-C while add copies: whenever it lands, no temporary stays and every
// file in the resource folder is whole, so a later add may keep it.
TEST_F(Vantdex, InterruptedAddLeavesOnlyWholeFiles)
{
    ASSERT_EQ(Do("new lib.vdx").code, 0);
    for (int i = 0; i < 40; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "big/f%02d.bin", i);
        Put(name, std::string((2u << 20) + i, static_cast<char>('A' + i % 26)));
    }
    for (int delayMs : {50, 200}) {
        SCOPED_TRACE(delayMs);
        vant_tool_test::ToolProcess add;
        const std::string errFile = m_scratch / "err";
        // The delay counts from the first file the copy makes, so that the
        // interruption lands while it copies however long the start takes.
        const auto names = [this] {
            std::vector<std::string> out;
            std::error_code ec;
            for (fs::directory_iterator it(P("lib"), ec), end; !ec && it != end; it.increment(ec))
                out.push_back(it->path().filename().string());
            std::sort(out.begin(), out.end());
            return out;
        };
        const std::vector<std::string> before = names();
        const auto copying = [&] { return names() != before; };
        ASSERT_TRUE(Start(add, "add lib.vdx big", vant_tool_test::FileStream(errFile), true));
        const auto started = std::chrono::steady_clock::now();
        while (add.Running() && !copying() &&
               std::chrono::steady_clock::now() - started < std::chrono::seconds(20))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        EXPECT_TRUE(add.Interrupt() || !add.Running()) << add.Why();
        const int code = add.Wait();
        EXPECT_TRUE(code == 130 || code == 0) << code << ReadFile(errFile);
        for (const std::string& n : Names("lib")) {
            EXPECT_NE(n[0], '.') << n;
            EXPECT_EQ(ReadFile(P("lib/" + n)), ReadFile(P("big/" + n))) << n;
        }
        EXPECT_EQ(Names("."), (std::vector<std::string>{"big", "lib", "lib.vdx"}));
    }
    ToolRun again = Do("--yes add lib.vdx big");
    EXPECT_EQ(again.code, 0) << again.err;
    EXPECT_EQ(Do("verify lib.vdx --against big").code, 0);
}

// What runs killed outright left beside the files they were writing goes in
// a later run: pack's and header's work folders (unless a live run holds
// them), and the library's own temporaries beside a library held alone,
// once old enough not to be another file's save under way.
TEST_F(Vantdex, StaleTemporariesOfKilledRunsGo)
{
    MakeGame();
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    auto plantSave = [&](const std::string& rel, bool aged) {
        Put(rel, "half a save");
        if (aged) fs::last_write_time(P(rel), old);
    };
    Put(".out.pak.vanttmp-0a1b2c/out.pak", "half a pack");
    Put(".out.pak.vanttmp-dead00/.vant00000000", "the library's part of it");
    Put(".game.h.vanttmp-3d4e5f/game.h", "half a header");
    fs::create_directories(P(".out.pak.vanttmp-11ve00"));
    auto held = std::make_unique<vant_tool_test::HeldClaim>(P(".out.pak.vanttmp-11ve00"));
    ASSERT_TRUE(held->Held());
    plantSave(".vant0123abcd", true);
    plantSave(".vant89abcdef", false);  // someone's save right now
    Put(".other.txt.vanttmp-unused", "not ours");  // another name's kind

    ToolRun r = Do("pack game.lib out.pak");
    ASSERT_EQ(r.code, 0) << r.err;
    r = Do("header game.lib game.h");
    ASSERT_EQ(r.code, 0) << r.err;
    held.reset();
    EXPECT_EQ(Names("."), (std::vector<std::string>{".other.txt.vanttmp-unused", ".out.pak.vanttmp-11ve00",
                                                    ".vant89abcdef", "game", "game.h", "game.lib", "out.pak", "res"}));

    // Unpack holds its destination alone: the library's temporaries beside
    // it and in its folder go.
    fs::create_directories(P("un/back"));
    plantSave("un/.vantfedcba98", true);
    plantSave("un/back/.vant76543210", true);
    plantSave("un/back/.Sword.dds.vanttmp-a1B2c3", false);
    r = Do("unpack out.pak un/back.lib");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Names("un"), (std::vector<std::string>{"back", "back.lib"}));
    EXPECT_EQ(Names("un/back"), (std::vector<std::string>{"Sword.dds", "empty.dat", "notes.txt", "shield.dds"}));
}
