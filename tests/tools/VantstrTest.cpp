// vantstr, run as a user runs it: each command over real table files, exit
// codes and one-line errors, and files the tool must not overwrite.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "stringtable/VantStringTable.h"
#include "support/VantTestFaults.h"
#include "support/VantTestSupport.h"
#include "tools/ToolTestHost.h"

namespace {

using vant_test::FileExists;
using vant_test::ListDir;
using vant_test::ReadFile;
using vant_test::ShellQuote;
using vant_test::TempDir;
using vant_test::WriteFile;

using StrRun = vant_test::ToolRun;
using Texts = std::map<DWORD, std::string>;

// Each test gets its own fresh pair of folders. The tool runs with m_dir as its current folder, so
// the bare name "game" on a command line and P("game.shf") in the test lead to the same file.
// Tests can therefore mix runs of the tool with direct reads and writes of its files.
class Vantstr : public ::testing::Test {
protected:
    StrRun Do(std::initializer_list<std::string> args)
    {
        // Every argument is quoted by itself, so a text with spaces, tabs or quotes arrives as one
        // argument, and an empty string still arrives as an empty argument rather than vanishing.
        std::string quoted;
        for (const std::string& a : args) quoted += " " + vant_test::ShellQuote(a);
        return vant_test::RunTool("vantstr", quoted, m_dir, m_dir.Path());
    }
    // Runs vantstr in the test's folder with stdin and stdout as given.
    StrRun DoWith(const std::vector<std::string>& args, const vant_tool_test::Stream& in,
                  const vant_tool_test::Stream& out)
    {
        // The arguments go over as a list, with no quoting step. When out is a file, the caller
        // reads that file to see what was printed; r.err is filled in either way. The scratch
        // folder is m_scratch, which keeps m_dir free for listing.
        return vant_tool_test::RunToolWith("vantstr", args, m_scratch, m_dir.Path(), in, &out);
    }
    // Starts vantstr in the test's folder, stdin the null device.
    bool Start(vant_tool_test::ToolProcess& p, const std::vector<std::string>& args, const vant_tool_test::Stream& out,
               const vant_tool_test::Stream& err)
    {
        vant_tool_test::Launch launch;
        launch.args = args;
        launch.cwd = m_dir.Path();
        launch.out = out;
        launch.err = err;
        // Returns as soon as the launch is done, not when the tool ends. The caller has to call
        // Wait on p before it reads the files behind out and err.
        return p.Start("vantstr", launch);
    }
    std::string P(const std::string& rel) const { return m_dir / rel; }

    // A table written by the library itself, texts of any bytes.
    void MakeTable(const std::string& base, const Texts& texts)
    {
        // An assertion that fails in here leaves only this helper, not the calling test. An empty
        // text is passed with length 1, which takes in the terminating zero of c_str(); list
        // accordingly shows length 1 for such an entry.
        CStringTableMng t;
        t.Build();
        for (const auto& [id, text] : texts)
            ASSERT_EQ(t.AddString(text.c_str(), text.empty() ? 1 : static_cast<DWORD>(text.size()), id), id);
        ASSERT_EQ(t.SaveData(P(base).c_str()), 1);
    }
    // Every text of a table, read by the library.
    Texts ReadTable(const std::string& base)
    {
        // A header that cannot be loaded gives an empty map, so a comparison with expected texts
        // fails instead of the test crashing. LoadHeader brings in the entries alone; each text
        // has to be fetched with LoadStringA before szString is read.
        Texts out;
        CStringTableMng t;
        t.Build();
        if (t.LoadHeader(P(base).c_str()) != 1) return out;
        for (const auto& entry : *t.GetDataList()) {
            EXPECT_EQ(t.LoadStringA(entry.first), 1) << entry.first;
            out[entry.first] = entry.second->szString;
        }
        return out;
    }
    TempDir m_dir;
    TempDir m_scratch;  // what the test keeps outside the tool's folder
};

// A failure: the given exit code, nothing on stdout, one line on stderr.
void ExpectError(const StrRun& r, int code, const std::string& part)
{
    EXPECT_EQ(r.code, code) << r.err;
    EXPECT_EQ(r.out, "");
    // rfind with position 0 can match only at the start, so this is a "begins with" test.
    EXPECT_EQ(r.err.rfind("vantstr: ", 0), 0u) << r.err;
    // The first line end must also be the last character, which means exactly one line. For an
    // empty string both sides come out as npos and the check would pass, so it relies on the
    // prefix check before it to catch an empty stderr.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_NE(r.err.find(part), std::string::npos) << r.err;
}

// Reverses the escapes of list and get: \\ and \xHH.
std::string Unescaped(const std::string& s)
{
    // One pass from left to right, because the order of decoding matters: the text \x41 is written
    // as \\x41 and must come back as those four characters, not as the letter A.
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // The doubled backslash is tried first and both characters are used up, so the second one
        // can't start a \xHH escape.
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '\\') {
            out += '\\';
            ++i;
        } else if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x') {
            // For \x09 the two digits give 9, the tab character. Adding 3 here and 1 in the loop
            // head steps over the four characters. The bound i + 3 < size makes sure that both
            // digits are there.
            out += static_cast<char>(std::stoi(s.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Texts that test every way a byte can be written down.
Texts AwkwardTexts()
{
    // Fifteen entries; the export and import test spells out that number in the messages it
    // expects, so a new entry means changing it there too. 510 bytes is the longest text accepted
    // and 0xFFFFFFFE the highest ID. \x65 and \x31 stand for a plain e and 1, since a hex escape
    // would swallow a following hex digit. No text holds a zero byte, which import refuses.
    return {
        {1, "plain"},
        {2, ""},
        {3, "say \"hi\", then \"\"bye\"\""},
        {4, "tab\there, comma, semicolon;"},
        {5, "line one\nline two\n"},
        {6, "windows\r\nline\r"},
        {7, "back\\slash \\x41 \\n \\\""},
        {8, "Gr\xC3\xBC\xC3\x9F\x65 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xAE"},
        {9, "\x01\x02\x1F\x7F bell\a esc\x1B\x31"},
        {10, "  leading and trailing  "},
        {11, "\n"},
        {12, "#. ID 99\nmsgctxt \"12\"\nmsgstr \"x\""},
        {13, "\xFF\xFE not UTF-8 \x80"},
        {14, std::string(510, 'z')},
        {0xFFFFFFFE, "last"},
    };
}

}  // namespace

// Later lines build on the IDs given out by earlier ones, so the steps can't be reordered. A new
// table starts at 10000. The add after 20000 and 16 gets 20001: the next ID follows the highest
// one, not the one added last. BASE may be given as game, game.shf or game.sdf.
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
    // Rows come in order of ID, not in the order of the adds. The second column counts the bytes
    // of the text itself: tab, a real tab, here and one backslash make 9, though the escaped form
    // is longer.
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
    // Four texts were added and one removed. The library then carries on with 20002, the same
    // numbering the tool uses.
    EXPECT_EQ(t.GetStringCount(), 3u);
    EXPECT_STREQ(t.GetString(20001), "next");
    EXPECT_EQ(t.AddString("more", 4, VANT_NONE), 20002u);
}

TEST_F(Vantstr, WrongArgumentsGiveOneLine)
{
    // Puts ID 10000 in the table, which the "ID 10000 is taken" case below needs.
    ASSERT_EQ(Do({"add", "game", "x"}).code, 0);
    struct Case {
        std::initializer_list<std::string> args;
        int code;
        const char* part;
    } cases[] = {
        {{"frobnicate"}, 2, "unknown command 'frobnicate'"},
        {{"add", "game"}, 2, "add: TEXT is required"},
        {{"add", "game", "x", "--name", "5"}, 2, "unknown option '--name'"},
        {{"add", "game", "x", "--id", "12abc"}, 2, "'12abc' is not an ID"},
        {{"add", "game", "x", "--id", "4294967295"}, 2, "is not an ID"},
        {{"add", "game", "x", "--id", "-1"}, 2, "is not an ID"},
        {{"get", "game"}, 2, "get: ID is required"},
        {{"get", "game", "ten"}, 2, "'ten' is not an ID"},
        {{"list"}, 2, "list: BASE is required"},
        {{"rm", "game"}, 2, "rm: ID is required"},
        {{"add", "game", "x", "--id", "10000"}, 1, "ID 10000 is taken"},
        {{"add", "game", std::string(511, 'a')}, 1, "511 bytes; at most 510"},
        {{"list", "absent"}, 1, "cannot read absent.shf: no such file"},
        {{"get", "absent", "1"}, 1, "cannot read absent.shf: no such file"},
        {{"list", "no/such/folder"}, 1, "cannot read no/such/folder.shf: no such file"},
        {{"add", "no/such/folder", "x"}, 1, "cannot make no/such/folder.shf.lock: No such file"},
    };
    // Exit code 2 means the command line itself is wrong; 1 means that it was understood but the
    // work failed. A taken ID, a text of 511 bytes and an absent table therefore give 1, while
    // 12abc as an ID gives 2.
    for (const Case& c : cases) ExpectError(Do(c.args), c.code, c.part);
    // The other side of the limit: 510 bytes fit, where 511 were refused above.
    EXPECT_EQ(Do({"add", "game", std::string(510, 'a')}).code, 0);

    StrRun help = Do({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("vantstr add BASE TEXT [--id ID]"), std::string::npos);
    // Running without a command is a usage mistake with code 2, while asking for --help succeeds
    // with 0 and prints to stdout.
    StrRun none = Do({});
    EXPECT_EQ(none.code, 2);
    EXPECT_NE(none.err.find("usage:"), std::string::npos);
}

TEST_F(Vantstr, DamagedOrStrayFilesAreLeftAlone)
{
    // A damaged header is refused, never overwritten.
    WriteFile(P("bad.shf"), "not a table header at all, but long enough to look like one");
    // With a data file beside it the pair is complete, so the refusal comes from the header's
    // contents and not from a missing file.
    WriteFile(P("bad.sdf"), "data");
    ExpectError(Do({"add", "bad", "x"}), 1, "cannot read bad.shf: not a string table header");
    ExpectError(Do({"list", "bad"}), 1, "cannot read bad.shf: not a string table header");
    EXPECT_EQ(ReadFile(P("bad.shf")), "not a table header at all, but long enough to look like one");

    // A data file without its header is not replaced by a new table.
    WriteFile(P("stray.sdf"), "precious");
    ExpectError(Do({"add", "stray", "x"}), 1, "stray.sdf exists without stray.shf");
    EXPECT_EQ(ReadFile(P("stray.sdf")), "precious");
    EXPECT_FALSE(FileExists(P("stray.shf")));

    // A header whose data file is gone: get reports it; add keeps the pair.
    ASSERT_EQ(Do({"add", "lost", "text"}).code, 0);
    // Kept to compare after the failed add. The texts live in lost.sdf, so without it a save could
    // only write a new pair that has lost the old text; the header must stay as it was and no new
    // lost.sdf may appear.
    const std::string header = ReadFile(P("lost.shf"));
    std::remove(P("lost.sdf").c_str());
    ExpectError(Do({"get", "lost", "10000"}), 1, "cannot get a text from lost: lost.sdf is missing");
    ExpectError(Do({"add", "lost", "more"}), 1, "cannot save lost.shf and lost.sdf");
    EXPECT_EQ(ReadFile(P("lost.shf")), header);
    EXPECT_FALSE(FileExists(P("lost.sdf")));
}

// A pipe in the place of a table's file is refused at once.
TEST_F(Vantstr, PipesAreRefusedWithoutWaiting)
{
    // Opening a pipe for reading normally blocks until someone opens it for writing, and nobody
    // does so here. A tool that simply opened the file would hang this test rather than fail it.
    VANT_SKIP_UNLESS(vant_test::MakeFifo(P("pipe.shf")));
    VANT_SKIP_UNLESS(vant_test::MakeFifo(P("pipe.sdf")));
    ExpectError(Do({"list", "pipe"}), 1, "pipe.shf");
    ExpectError(Do({"get", "pipe", "1"}), 1, "pipe.shf");
}

TEST_F(Vantstr, CommandLineWorksTheSameEverywhere)
{
    // Options before or after the arguments, "--" before a text that looks
    // like an option, -q and -v anywhere; IDs are never octal.
    struct Step {
        std::initializer_list<std::string> args;
        const char* out;
    } steps[] = {
        {{"add", "game", "first", "--id", "010"}, "10\n"},
        {{"add", "--id", "0x1F", "game", "second"}, "31\n"},
        {{"-q", "add", "game", "third"}, "10000\n"},
        {{"add", "game", "--", "-dash"}, "10001\n"},
        {{"add", "game", "fourth", "-v"}, "10002\n"},
        {{"get", "game", "0010"}, "first\n"},
        {{"get", "game", "0x0a"}, "first\n"},
        {{"get", "game", "0X1f"}, "second\n"},
        {{"get", "--raw", "game", "10001"}, "-dash"},
        {{"--lock-wait", "5", "get", "game", "10002"}, "fourth\n"},
    };
    // The steps share one table and run in order: five adds make IDs 10, 31, 10000, 10001 and
    // 10002, and the gets read them back. 010 is ten, not octal eight. Automatic IDs start at
    // 10000 even though 31 is the highest so far.
    for (const Step& s : steps) {
        StrRun r = Do(s.args);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, s.out) << *s.args.begin();
    }

    // One ID rule for every command that takes an ID.
    const char* notIds[] = {"0xFFFFFFFF", "4294967295", "0x100000000", "99999999999", "-1", "+1", "0x",
                            "1e3",        " 7",         "7 ",          "0x1g",        "ten", ""};
    // 4294967295 is refused in decimal and in hex, as are larger numbers, signs, blanks, exponents
    // and an empty string. Even -1 in the place of an ID must be reported as a bad ID and not as
    // an unknown option.
    for (const char* bad : notIds) {
        const std::initializer_list<std::string> uses[] = {
            {"add", "game", "x", "--id", bad}, {"get", "game", bad}, {"set", "game", bad, "x"}, {"rm", "game", bad}};
        for (const auto& args : uses) {
            StrRun r = Do(args);
            EXPECT_EQ(r.code, 2) << bad << " " << *args.begin();
            EXPECT_NE(r.err.find("is not an ID"), std::string::npos) << r.err;
        }
    }
    // Only the five adds from the steps are there: no refused add left a text, and no refused rm
    // took one away.
    EXPECT_EQ(ReadTable("game").size(), 5u);

    StrRun version = Do({"--version"});
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, "vantstr " VANT_TOOLS_VERSION "\n");

    // Every command has its own help, also after its arguments.
    for (const char* c : {"add", "set", "get", "list", "rm", "export", "import"}) {
        // The second form leaves out arguments that most of these commands require, such as TEXT
        // for add. --help must win over that mistake and still give 0.
        for (const std::initializer_list<std::string>& args :
             {std::initializer_list<std::string>{c, "--help"}, std::initializer_list<std::string>{c, "game", "--help"}}) {
            StrRun help = Do(args);
            EXPECT_EQ(help.code, 0) << c << help.err;
            EXPECT_EQ(help.out.rfind(std::string("usage: vantstr ") + c + " ", 0), 0u) << help.out;
        }
    }

    // Usage mistakes of every kind give 2.
    const std::initializer_list<std::string> mistakes[] = {
        {"-q", "-v", "list", "game"},
        {"list", "game", "extra"},
        {"export", "game", "--format", "xml"},
        {"export", "game"},
        {"import", "game", "-"},
        {"--lock-wait", "-1", "list", "game"},
        {"get", "game", "1", "--bogus"},
    };
    // A file name such as texts.csv tells the format, but a standard stream has no name. That is
    // why export without a file and import from - count as mistakes here when --format is not
    // given.
    for (const auto& args : mistakes) {
        StrRun r = Do(args);
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_EQ(r.err.rfind("vantstr: ", 0), 0u) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    }
}

TEST_F(Vantstr, SetReplacesATextAndEmptyTextsAreTexts)
{
    // An empty text is a real entry that takes an ID. list shows it with length 1 and nothing
    // after the last tab, and get prints just the line end.
    EXPECT_EQ(Do({"add", "game", ""}).out, "10000\n");
    EXPECT_EQ(Do({"add", "game", "kept"}).out, "10001\n");
    EXPECT_EQ(Do({"list", "game"}).out, "10000\t1\t\n10001\t4\tkept\n");
    EXPECT_EQ(Do({"get", "game", "10000"}).out, "\n");

    struct Case {
        std::string id, text;
    } cases[] = {{"10000", "filled"}, {"10000", ""}, {"10001", std::string(510, 'q')}, {"0x2711", "hex"}};
    // The cases run in order on the same two entries: 10000 is filled and emptied again, 10001
    // gets the longest text and then "hex", since 0x2711 is 10001. --raw adds no line end, so the
    // output can be compared with the text directly.
    for (const Case& c : cases) {
        StrRun r = Do({"set", "game", c.id, c.text});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(Do({"get", "--raw", "game", c.id}).out, c.text);
    }
    EXPECT_EQ(ReadTable("game"), (Texts{{10000, ""}, {10001, "hex"}}));
    // set gives out no IDs, so the next add continues at 10002.
    EXPECT_EQ(Do({"add", "game", "next"}).out, "10002\n");

    // Taken after the good changes, to show that neither an unknown ID nor a text that is too long
    // touches the data file.
    const std::string before = ReadFile(P("game.sdf"));
    ExpectError(Do({"set", "game", "20000", "x"}), 1, "no string with ID 20000");
    ExpectError(Do({"set", "game", "10000", std::string(511, 'a')}), 1, "511 bytes; at most 510");
    EXPECT_EQ(ReadFile(P("game.sdf")), before);
}

TEST_F(Vantstr, ListAndGetEscapesReadBackExactly)
{
    const Texts texts = AwkwardTexts();
    MakeTable("game", texts);
    StrRun list = Do({"list", "game"});
    ASSERT_EQ(list.code, 0) << list.err;
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = list.out.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(list.out.substr(start, end - start));
    // One line per text holds only if line ends inside texts are escaped. A raw one from entry 5,
    // 6, 11 or 12 would split its row and raise the count.
    ASSERT_EQ(lines.size(), texts.size());
    // The map and the listing both go up by ID, so one iterator can walk the lines in step with
    // the map.
    auto line = lines.begin();
    for (const auto& [id, text] : texts) {
        // A row is ID, tab, length, tab, text. Tabs within a text are escaped, so a third raw tab
        // would mean that a text leaked into the columns.
        const size_t tab1 = line->find('\t'), tab2 = line->find('\t', tab1 + 1);
        ASSERT_NE(tab2, std::string::npos) << *line;
        EXPECT_EQ(line->substr(0, tab1), std::to_string(id));
        EXPECT_EQ(line->find('\t', tab2 + 1), std::string::npos) << *line;
        EXPECT_EQ(Unescaped(line->substr(tab2 + 1)), text) << id;
        ++line;

        StrRun get = Do({"get", "game", std::to_string(id)});
        ASSERT_EQ(get.code, 0) << get.err;
        ASSERT_EQ(get.out.find('\n'), get.out.size() - 1) << id;
        EXPECT_EQ(Unescaped(get.out.substr(0, get.out.size() - 1)), text) << id;
        // --raw is the exact text: no escapes and no line end added. This is the one form that is
        // not passed through Unescaped.
        EXPECT_EQ(Do({"get", "game", std::to_string(id), "--raw"}).out, text) << id;
    }
}

TEST_F(Vantstr, ExportAndImportKeepEveryByte)
{
    const Texts texts = AwkwardTexts();
    MakeTable("game", texts);
    for (const char* format : {"csv", "po"}) {
        SCOPED_TRACE(format);
        const std::string file = std::string("texts.") + format;
        StrRun r = Do({"export", "game", file});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, "exported 15 texts to " + file + "\n");
        // Here --format has to be given because - has no extension. The bytes must match the file
        // export exactly.
        StrRun toStdout = Do({"export", "game", "-", "--format", format});
        ASSERT_EQ(toStdout.code, 0) << toStdout.err;
        EXPECT_EQ(toStdout.out, ReadFile(P(file)));

        // Each format fills a table of its own, so the csv round cannot hide a loss in the po
        // round.
        const std::string copy = std::string("copy-") + format;
        r = Do({"import", copy, file});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, "imported 15 texts into " + copy + ": 15 added, 0 replaced, 0 unchanged\n");
        EXPECT_EQ(ReadTable(copy), texts);

        // From stdin, over the same table: nothing changes.
        {
            // Stored outside m_dir, because the listing at the end of the test names every file
            // that may be in there.
            const std::string shown = m_scratch / "out";
            r = DoWith({"import", copy, "-", "--format", format}, vant_tool_test::FileStream(P(file)),
                       vant_tool_test::FileStream(shown));
            // DoWith sent stdout into a file, so the text is put into r.out here for the checks
            // that follow.
            r.out = ReadFile(shown);
            ASSERT_EQ(r.code, 0) << r.err;
            EXPECT_EQ(r.out, "imported 15 texts into " + copy + ": 0 added, 0 replaced, 15 unchanged\n");
            EXPECT_EQ(ReadTable(copy), texts);
        }
    }
    // Nothing but the tables and the exports is left in the folder.
    EXPECT_EQ(ListDir(m_dir.Path()), (std::vector<std::string>{"copy-csv.sdf", "copy-csv.shf", "copy-po.sdf",
                                                               "copy-po.shf", "game.sdf", "game.shf", "texts.csv",
                                                               "texts.po"}));
}

TEST_F(Vantstr, ImportReadsWhatOtherProgramsWrite)
{
    // The expected texts show the rules. In csv a byte order mark, a first row ID,text and blank
    // lines are skipped, and a line end inside quotes is kept. In po the ID comes from a comment
    // or msgctxt, a filled msgstr wins over msgid (12 gives Hallo), and an empty one falls back to
    // msgid (13). The header entry and the #~ entry add nothing, and \101 and \x42 are A and B.
    struct Case {
        const char* name;
        const char* format;
        std::string bytes;
        Texts texts;
    } cases[] = {
        {"spreadsheet csv", "csv", "\xEF\xBB\xBFID,text\r\n7,plain\r\n0x10,\"two\r\nlines\"\r\n010,\" spaced \"\r\n",
         {{7, "plain"}, {16, "two\r\nlines"}, {10, " spaced "}}},
        {"csv without header or final line end", "csv", "5,a\n\n6,\"\"", {{5, "a"}, {6, ""}}},
        {"po with translations and comment IDs", "po",
         "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
         "#. ID 12\nmsgid \"Hello\"\nmsgstr \"Hallo\"\n\n"
         "#: 13\nmsgid \"untranslated\"\nmsgstr \"\"\n\n"
         "# translator's note\nmsgctxt \"0x0E\"\nmsgid \"\"\n\"multi\\n\"\n\"line \\\"q\\\" \\t\\101\\x42\"\nmsgstr \"\"\n"
         "#~ msgctxt \"15\"\n#~ msgid \"obsolete\"\n#~ msgstr \"\"\n",
         {{12, "Hallo"}, {13, "untranslated"}, {14, "multi\nline \"q\" \tAB"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = std::string("in.") + c.format;
        WriteFile(P(file), c.bytes);
        // Without this the import would merge into the table of the case before, and the
        // comparison with c.texts would find its entries as well.
        std::remove(P("t.shf").c_str());
        std::remove(P("t.sdf").c_str());
        StrRun r = Do({"import", "t", file});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(ReadTable("t"), c.texts);
    }

    // Mistakes in a file leave the table as it was.
    MakeTable("game", {{5, "old"}});
    const std::string shf = ReadFile(P("game.shf")), sdf = ReadFile(P("game.sdf"));
    struct Bad {
        const char* format;
        std::string bytes;
        const char* part;
    } bads[] = {
        {"csv", "5,a\n6,b\n5,c\n", "line 3: ID 5 is given twice (also on line 1)"},
        {"csv", "x,a\n", "line 1: 'x' is not an ID"},
        {"csv", "6,b\n0xFFFFFFFF,a\n", "line 2: '0xFFFFFFFF' is not an ID"},
        {"csv", "6,\"open\n7,b\n", "line 1: a quoted field is not closed"},
        {"csv", "6,a,b\n", "line 1: a row has 3 fields"},
        {"csv", "6,a\"b\n", "line 1: a quote inside a field"},
        {"csv", "6,\"a\"b\n", "line 1: text after the closing quote"},
        {"csv", "6," + std::string(511, 'a') + "\n", "line 1: ID 6: the text has 511 bytes; at most 510 fit"},
        {"csv", std::string("6,a\0b\n", 6), "line 1: the text of ID 6 holds a zero byte"},
        {"po", "msgid \"a\"\nmsgstr \"\"\n", "line 1: an entry without an ID"},
        {"po", "msgctxt \"6\"\nmsgid \"a\"\nmsgid_plural \"as\"\n", "line 3: plural forms"},
        {"po", "msgctxt \"6\"\nmsgid \"a\\q\"\n", "line 2: unknown escape \\q"},
        {"po", "#. ID 7\nmsgctxt \"6\"\nmsgid \"a\"\nmsgstr \"\"\n", "line 1: the comment's ID 7 differs from msgctxt 6"},
        {"po", "msgctxt \"6\"\nmsgid \"a\\000b\"\nmsgstr \"\"\n", "line 1: the text of ID 6 holds a zero byte"},
    };
    for (const Bad& b : bads) {
        const std::string file = std::string("bad.") + b.format;
        WriteFile(P(file), b.bytes);
        ExpectError(Do({"import", "game", file}), 1, std::string("cannot import ") + file + ": " + b.part);
        EXPECT_EQ(ReadFile(P("game.shf")), shf);
        EXPECT_EQ(ReadFile(P("game.sdf")), sdf);
    }
    ExpectError(Do({"import", "game", "absent.csv"}), 1, "cannot read absent.csv: No such file");

    // A good file replaces and adds.
    WriteFile(P("good.csv"), "5,new\n6,added\n");
    StrRun r = Do({"import", "game.shf", "good.csv"});
    ASSERT_EQ(r.code, 0) << r.err;
    // ID 5 existed with another text and counts as replaced; 6 is new. The message repeats the
    // name as it was typed, game.shf, while the table is the same as game.
    EXPECT_EQ(r.out, "imported 2 texts into game.shf: 1 added, 1 replaced, 0 unchanged\n");
    EXPECT_EQ(ReadTable("game"), (Texts{{5, "new"}, {6, "added"}}));
}

TEST_F(Vantstr, DamagedDataFileIsReportedAndTheRestListed)
{
    MakeTable("game", {{10000, "alpha"}, {10001, "beta"}, {10002, "gamma"}});
    const std::string sdf = ReadFile(P("game.sdf"));
    // Cut inside the last text.
    WriteFile(P("game.sdf"), sdf.substr(0, 36 + 5 + 4 + 2));
    StrRun r = Do({"list", "game"});
    EXPECT_EQ(r.code, 1);
    // The cut keeps alpha (5 bytes) and beta (4 bytes) whole and 2 of the 5 bytes of gamma.
    // Readable rows are still printed although the run fails, so ExpectError, which wants an empty
    // stdout, doesn't fit here.
    EXPECT_EQ(r.out, "10000\t5\talpha\n10001\t4\tbeta\n");
    EXPECT_EQ(r.err,
              "vantstr: cannot list game: game.sdf is damaged: texts unreadable for 1 of 3 entries (ID 10002); the "
              "others are listed\n");
    // Unlike list, export is all or nothing: one unreadable text stops it, and no partial file may
    // appear.
    ExpectError(Do({"export", "game", "out.csv"}), 1, "cannot export game: game.sdf is damaged");
    EXPECT_FALSE(FileExists(P("out.csv")));

    // Texts from a data file of another kind are unreadable as well.
    WriteFile(P("game.sdf"), std::string(100, 'x'));
    ExpectError(Do({"list", "game"}), 1, "texts unreadable for 3 of 3 entries (IDs 10000, 10001, 10002)");

    std::remove(P("game.sdf").c_str());
    ExpectError(Do({"list", "game"}), 1,
                "cannot list game: game.sdf is missing: texts unreadable for 3 of 3 entries (IDs 10000, 10001, "
                "10002); nothing could be listed");
    // get needs a single text, so it counts only the entry asked for as unreadable, 1 of 3, where
    // list reports all three.
    ExpectError(Do({"get", "game", "10001"}), 1, "game.sdf is missing: texts unreadable for 1 of 3 entries (ID 10001)");
}

TEST_F(Vantstr, TenAddsAtOnceKeepEveryEntry)
{
    // First on a table none of them finds, then on one they all find while
    // others list it: a list never meets a pair half replaced.
    for (int round = 0; round < 2; ++round) {
        // Held by pointer, so that a process object stays at its address while the vector grows.
        std::vector<std::unique_ptr<vant_tool_test::ToolProcess>> adds, lists;
        for (int i = 0; i < 10; ++i) {
            // Runs from 0 to 9 in the first round and from 10 to 19 in the second, so every text
            // and output file has its own number.
            const std::string n = std::to_string(round * 10 + i);
            adds.emplace_back(new vant_tool_test::ToolProcess);
            ASSERT_TRUE(Start(*adds.back(), {"add", "game", "text " + n}, vant_tool_test::FileStream(P("id." + n)),
                              vant_tool_test::FileStream(P("err." + n))));
            // The second round starts a list beside every other add, five in total, at i = 0, 2,
            // 4, 6 and 8. Their errors go to list.10, list.12 and so on up to list.18.
            if (round == 1 && i % 2 == 0) {
                lists.emplace_back(new vant_tool_test::ToolProcess);
                ASSERT_TRUE(Start(*lists.back(), {"list", "game"}, vant_tool_test::NullStream(),
                                  vant_tool_test::FileStream(m_scratch / ("list." + n))));
            }
        }
        for (size_t i = 0; i < adds.size(); ++i) EXPECT_EQ(adds[i]->Wait(), 0) << i;
        // Turns the position in lists back into the file number: lists[3] was started at i = 6,
        // and 10 + 2 * 3 = 16 is its file.
        for (size_t i = 0; i < lists.size(); ++i)
            EXPECT_EQ(lists[i]->Wait(), 0) << "list " << i << ": " << ReadFile(m_scratch / ("list." + std::to_string(10 + 2 * i)));
        const Texts texts = ReadTable("game");
        // 10 after the first round and 20 after the second. Two adds that overwrote each other's
        // save, or took the same ID, would leave fewer.
        ASSERT_EQ(texts.size(), static_cast<size_t>(10 * (round + 1)));
        std::set<std::string> printed;
        for (int i = 0; i < 10; ++i) {
            const std::string n = std::to_string(round * 10 + i);
            const std::string out = ReadFile(P("id." + n));
            ASSERT_FALSE(out.empty()) << n;
            const DWORD id = static_cast<DWORD>(std::stoul(out));
            EXPECT_TRUE(printed.insert(out).second) << "ID handed out twice: " << out;
            ASSERT_EQ(texts.count(id), 1u) << out;
            // The count alone would not show an add that printed another one's ID, so each printed
            // ID is followed to the text of that very run.
            EXPECT_EQ(texts.at(id), "text " + n);
            EXPECT_EQ(ReadFile(P("err." + n)), "") << n;
            // These files were written into the tool's folder and have to go before the final
            // listing, which allows the table pair alone and no lock file.
            std::filesystem::remove(P("id." + n));
            std::filesystem::remove(P("err." + n));
        }
    }
    EXPECT_EQ(ListDir(m_dir.Path()), (std::vector<std::string>{"game.sdf", "game.shf"}));
}

TEST_F(Vantstr, WaitsForTheLock)
{
    MakeTable("game", {{10000, "alpha"}});
    const std::string shf = ReadFile(P("game.shf")), sdf = ReadFile(P("game.sdf"));
    // Another program holds the table's lock.
    auto held = std::make_unique<vant_tool_test::HeldLock>(P("game.shf.lock"), true);
    // If the lock were not really held, the runs below would succeed and prove nothing about
    // waiting.
    ASSERT_TRUE(held->Held());

    ExpectError(Do({"--lock-wait", "0.2", "add", "game", "x"}), 1,
                "cannot lock game.shf: still in use by another program after 0.2 s");
    // A wait of 0 gives up at once. list needs the lock too, although it only reads.
    ExpectError(Do({"list", "game", "--lock-wait", "0"}), 1, "cannot lock game.shf");
    // (an interruption while waiting: VantstrInterruptTest.cpp)
    EXPECT_EQ(ReadFile(P("game.shf")), shf);
    EXPECT_EQ(ReadFile(P("game.sdf")), sdf);

    // Once the lock is free, the next run takes it and, as its last
    // holder, removes the lock file.
    held.reset();
    // 10001 also shows that the add which timed out used up no ID.
    EXPECT_EQ(Do({"add", "game", "x"}).out, "10001\n");
    EXPECT_EQ(ListDir(m_dir.Path()), (std::vector<std::string>{"game.sdf", "game.shf"}));
}

TEST_F(Vantstr, LostWritesAreFailures)
{
    MakeTable("game", {{10000, "alpha"}, {10001, "beta"}});
    const char* lines[] = {
        "list game",           "get game 10000", "get game 10000 --raw", "export game --format po",
        "export game - --format csv", "--help", "--version",      "add game more",
    };
    for (const char* line : lines) {
        // Stdout is a stream on which writing fails. Even --help and --version must then end with
        // 1, as must an add that cannot print its new ID.
        StrRun r = DoWith(vant_tool_test::Words(line), vant_tool_test::NullStream(), vant_tool_test::FailingStream());
        EXPECT_EQ(r.code, 1) << line;
        const std::string reason = vant_tool_test::FailingWriteReason();
        // The exact reason is not known everywhere. Where it is empty, only the start of the
        // message and its single line are checked.
        if (!reason.empty()) {
            EXPECT_EQ(r.err, "vantstr: cannot write standard output: " + reason + "\n") << line;
        } else {
            EXPECT_EQ(r.err.rfind("vantstr: cannot write standard output: ", 0), 0u) << line << r.err;
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << line << r.err;
        }
    }

    // Files are written whole or not at all, and no temporary stays.
    std::filesystem::create_directory(P("folder.csv"));
    // The target is a directory, so the finished export cannot take its place.
    ExpectError(Do({"export", "game", "folder.csv"}), 1, "cannot write folder.csv: ");
    ExpectError(Do({"export", "game", "missing/out.csv"}), 1, "cannot write missing/out.csv: No such file");
    // An existing file is replaced only on a Yes; kept, it is a failure.
    WriteFile(P("old.po"), "old");
    for (const char* answer : {"--no", ""}) {
        // The empty answer stands for a run without either option. It must not be passed on, since
        // Do would hand the tool a real empty argument. Both ways keep the old file and fail with
        // 1.
        StrRun kept = *answer ? Do({answer, "export", "game", "old.po"}) : Do({"export", "game", "old.po"});
        EXPECT_EQ(kept.code, 1) << answer;
        EXPECT_EQ(kept.err, "vantstr: cannot write old.po: it exists and was kept (--yes replaces it)\n") << answer;
        EXPECT_EQ(ReadFile(P("old.po")), "old") << answer;
    }
    ASSERT_EQ(Do({"-q", "--yes", "export", "game", "old.po"}).code, 0);
    EXPECT_NE(ReadFile(P("old.po")).find("msgid \"beta\""), std::string::npos);
    // Through a link the file it leads to is replaced, and the link stays.
    std::filesystem::create_directory(P("real"));
    WriteFile(P("real/texts.csv"), "old");
    // MakeSymlink returns an empty string on success. The relative target is resolved from the
    // folder of the link, so it leads to real/texts.csv within m_dir.
    if (vant_test::MakeSymlink("real/texts.csv", P("link.csv")).empty()) {  // (where links can be made)
        ASSERT_EQ(Do({"-q", "--yes", "export", "game", "link.csv"}).code, 0);
        EXPECT_TRUE(std::filesystem::is_symlink(P("link.csv")));
        // Starting with the csv header row shows that the new export reached the file behind the
        // link in place of "old".
        EXPECT_EQ(ReadFile(P("real/texts.csv")).rfind("ID,text", 0), 0u);
        std::filesystem::remove(P("link.csv"));
    }
    std::filesystem::remove_all(P("real"));
    // folder.csv is the directory made above, still there after the refused export. Any temporary
    // file from the failed or finished exports would show up as an extra name.
    EXPECT_EQ(ListDir(m_dir.Path()), (std::vector<std::string>{"folder.csv", "game.sdf", "game.shf", "old.po"}));
}
