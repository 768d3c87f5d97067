// vantstr, run as a user runs it: each command over real table files, exit
// codes and one-line errors, and files the tool must not overwrite.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "stringtable/VantStringTable.h"
#include "support/VantTestSupport.h"

namespace {

using vant_test::FileExists;
using vant_test::ReadFile;
using vant_test::TempDir;
using vant_test::WriteFile;

using StrRun = vant_test::ToolRun;

class Vantstr : public ::testing::Test {
protected:
    StrRun Do(std::initializer_list<std::string> args)
    {
        std::string quoted;
        for (const std::string& a : args) quoted += " " + vant_test::ShellQuote(a);
        return vant_test::RunTool("vantstr", quoted, m_dir, m_dir.Path());
    }
    std::string P(const std::string& rel) const { return m_dir / rel; }
    TempDir m_dir;
};

// A failure: the given exit code, nothing on stdout, one line on stderr.
void ExpectError(const StrRun& r, int code, const std::string& part)
{
    EXPECT_EQ(r.code, code) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("vantstr: ", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_NE(r.err.find(part), std::string::npos) << r.err;
}

}  // namespace

TEST_F(Vantstr, AddGetListRemove)
{
    StrRun r = Do({"add", "game", "hello world"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "10000\n");
    EXPECT_EQ(Do({"add", "game", "second", "--id", "20000"}).out, "20000\n");
    EXPECT_EQ(Do({"add", "game.shf", "tab\there\\", "--id", "0x10"}).out, "16\n");
    EXPECT_EQ(Do({"add", "game.sdf", "next"}).out, "20001\n");

    r = Do({"list", "game"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "16\t9\ttab\\x09here\\\\\n10000\t11\thello world\n20000\t6\tsecond\n20001\t4\tnext\n");
    r = Do({"get", "game", "20000"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "second\n");

    EXPECT_EQ(Do({"rm", "game", "10000"}).code, 0);
    ExpectError(Do({"get", "game", "10000"}), 1, "no string with ID 10000");
    ExpectError(Do({"rm", "game", "10000"}), 1, "no string with ID 10000");

    // The files are an ordinary table pair.
    CStringTableMng t;
    t.Build();
    ASSERT_EQ(t.LoadHeader(P("game").c_str()), 1);
    EXPECT_EQ(t.GetStringCount(), 3u);
    EXPECT_STREQ(t.GetString(20001), "next");
    EXPECT_EQ(t.AddString("more", 4, VANT_NONE), 20002u);
}

TEST_F(Vantstr, WrongArgumentsGiveOneLine)
{
    ASSERT_EQ(Do({"add", "game", "x"}).code, 0);
    struct Case {
        std::initializer_list<std::string> args;
        int code;
        const char* part;
    } cases[] = {
        {{"frobnicate"}, 2, "unknown command 'frobnicate'"},
        {{"add", "game"}, 2, "add needs"},
        {{"add", "game", "x", "--name", "5"}, 2, "unknown option '--name'"},
        {{"add", "game", "x", "--id", "12abc"}, 2, "'12abc' is not an ID"},
        {{"add", "game", "x", "--id", "4294967295"}, 2, "is not an ID"},
        {{"add", "game", "x", "--id", "-1"}, 2, "is not an ID"},
        {{"get", "game"}, 2, "get needs"},
        {{"get", "game", "ten"}, 2, "'ten' is not an ID"},
        {{"list"}, 2, "list needs"},
        {{"rm", "game"}, 2, "rm needs"},
        {{"add", "game", "x", "--id", "10000"}, 1, "ID 10000 is taken"},
        {{"add", "game", ""}, 1, "the text is empty"},
        {{"add", "game", std::string(511, 'a')}, 1, "511 bytes; at most 510"},
        {{"list", "absent"}, 1, "no string table absent.shf"},
        {{"get", "absent", "1"}, 1, "no string table absent.shf"},
    };
    for (const Case& c : cases) ExpectError(Do(c.args), c.code, c.part);
    EXPECT_EQ(Do({"add", "game", std::string(510, 'a')}).code, 0);

    StrRun help = Do({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("usage: vantstr add BASE TEXT [--id N]"), std::string::npos);
    StrRun none = Do({});
    EXPECT_EQ(none.code, 2);
    EXPECT_NE(none.err.find("usage:"), std::string::npos);
}

TEST_F(Vantstr, DamagedOrStrayFilesAreLeftAlone)
{
    // A damaged header is refused, never overwritten.
    WriteFile(P("bad.shf"), "not a table header at all, but long enough to look like one");
    WriteFile(P("bad.sdf"), "data");
    ExpectError(Do({"add", "bad", "x"}), 1, "bad.shf is not a string table header");
    ExpectError(Do({"list", "bad"}), 1, "bad.shf is not a string table header");
    EXPECT_EQ(ReadFile(P("bad.shf")), "not a table header at all, but long enough to look like one");

    // A data file without its header is not replaced by a new table.
    WriteFile(P("stray.sdf"), "precious");
    ExpectError(Do({"add", "stray", "x"}), 1, "stray.sdf exists without stray.shf");
    EXPECT_EQ(ReadFile(P("stray.sdf")), "precious");
    EXPECT_FALSE(FileExists(P("stray.shf")));

    // A header whose data file is gone: get reports it; add keeps the pair.
    ASSERT_EQ(Do({"add", "lost", "text"}).code, 0);
    const std::string header = ReadFile(P("lost.shf"));
    std::remove(P("lost.sdf").c_str());
    ExpectError(Do({"get", "lost", "10000"}), 1, "cannot read the text of ID 10000 from lost.sdf");
    ExpectError(Do({"add", "lost", "more"}), 1, "cannot save lost.shf and lost.sdf");
    EXPECT_EQ(ReadFile(P("lost.shf")), header);
    EXPECT_FALSE(FileExists(P("lost.sdf")));
}

// A pipe in the place of a table's file is refused at once.
TEST_F(Vantstr, PipesAreRefusedWithoutWaiting)
{
    ASSERT_EQ(mkfifo(P("pipe.shf").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(P("pipe.sdf").c_str(), 0600), 0);
    ExpectError(Do({"list", "pipe"}), 1, "pipe.shf");
    ExpectError(Do({"get", "pipe", "1"}), 1, "pipe.shf");
}
