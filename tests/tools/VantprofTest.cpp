// vantprof, run as a program: its commands over a demo profile and over
// files with hostile names and tables, its help and its one-line errors.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/VantTestSupport.h"
#include "timing/VantTiming.h"

using vant_test::ReadFile;
using vant_test::TempDir;
using vant_test::WriteFile;

namespace {

using Result = vant_test::ToolRun;

std::string Quote(const std::string& s) { return vant_test::ShellQuote(s); }

Result Vantprof(const TempDir& dir, const std::string& args) { return vant_test::RunTool("vantprof", args, dir); }

void ExpectOneLineError(const Result& r, int status, const std::string& part)
{
    EXPECT_EQ(r.code, status);
    EXPECT_EQ(r.err.rfind("vantprof: ", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_NE(r.err.find(part), std::string::npos) << r.err;
}

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

bool HaveXmllint() { return std::system("command -v xmllint >/dev/null 2>&1") == 0; }

}  // namespace

TEST(Vantprof, HelpAndUsageErrors)
{
    TempDir dir;
    Result help = Vantprof(dir, "--help");
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.out.rfind("usage: vantprof", 0), 0u);
    for (const char* cmd : {"summary FILE", "frames FILE NODE", "chart FILE OUT.svg", "demo FILE"})
        EXPECT_NE(help.out.find(cmd), std::string::npos) << cmd;
    EXPECT_TRUE(help.err.empty());

    struct Case {
        const char* args;
        const char* part;
    } cases[] = {{"", "no command"},
                 {"bogus", "unknown command 'bogus'"},
                 {"summary", "takes 1 argument"},
                 {"frames x.pfl", "takes 2 arguments"},
                 {"chart x.pfl y.svg --nodes 0", "--nodes"},
                 {"chart x.pfl y.svg --nodes 11", "--nodes"},
                 {"chart x.pfl y.svg --nodes 3x", "--nodes"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        ExpectOneLineError(Vantprof(dir, c.args), 2, c.part);
    }
}

TEST(Vantprof, DemoThenSummaryFramesAndChart)
{
    TempDir dir;
    const std::string pfl = dir / "demo.pfl", svg = dir / "demo.svg";
    Result demo = Vantprof(dir, "demo " + Quote(pfl));
    ASSERT_EQ(demo.code, 0) << demo.err;

    Result sum = Vantprof(dir, "summary " + Quote(pfl));
    ASSERT_EQ(sum.code, 0) << sum.err;
    EXPECT_NE(sum.out.find("frames:     300 saved, 300 counted"), std::string::npos) << sum.out;
    EXPECT_NE(sum.out.find("user data:  draw calls"), std::string::npos);
    EXPECT_NE(sum.out.find("% parent"), std::string::npos);
    for (const char* node : {"\nFrame ", "\n  Update ", "\n  Render ", "\n    Physics ", "\n      PathFind ",
                             "\n    Scripts "})
        EXPECT_NE(sum.out.find(node), std::string::npos) << node;
    // Recursion counts every entry: depth 4 to 8 on every fourth frame.
    const size_t path = sum.out.find("PathFind");
    EXPECT_NE(sum.out.substr(path, 60).find(" 450 "), std::string::npos) << sum.out.substr(path, 60);
    // Frame is the only top-level node: all of the root's time.
    const size_t frame = sum.out.find("\nFrame ");
    EXPECT_NE(sum.out.substr(frame, sum.out.find('\n', frame + 1) - frame).find("100.0"), std::string::npos);

    Result frames = Vantprof(dir, "frames " + Quote(pfl) + " Frame/Update/Scripts");
    ASSERT_EQ(frames.code, 0) << frames.err;
    EXPECT_EQ(frames.out.rfind("node 10: Frame/Update/Scripts\n", 0), 0u) << frames.out.substr(0, 80);
    EXPECT_NE(frames.out.find("\n     299 "), std::string::npos);
    EXPECT_NE(frames.out.find("minimum: 0.0000 ms at frame 0"), std::string::npos);  // before it first ran
    EXPECT_NE(frames.out.find("maximum: "), std::string::npos);
    EXPECT_EQ(Vantprof(dir, "frames " + Quote(pfl) + " Physics").code, 0);
    EXPECT_EQ(Vantprof(dir, "frames " + Quote(pfl) + " 3").code, 0);
    ExpectOneLineError(Vantprof(dir, "frames " + Quote(pfl) + " 11"), 1, "no node 11");
    ExpectOneLineError(Vantprof(dir, "frames " + Quote(pfl) + " Frame/Nothing"), 1, "no node");

    Result chart = Vantprof(dir, "chart " + Quote(pfl) + " " + Quote(svg) + " --nodes 4");
    ASSERT_EQ(chart.code, 0) << chart.err;
    const std::string text = ReadFile(svg);
    EXPECT_EQ(text.rfind("<?xml", 0), 0u);
    EXPECT_NE(text.find("<svg xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos);
    EXPECT_EQ(Count(text, "<polyline"), 4u);
    EXPECT_EQ(Count(text, " points=\""), 4u);
    EXPECT_NE(text.find("time per frame (ms)"), std::string::npos);
    EXPECT_NE(text.find("ms/frame Frame</text>"), std::string::npos);  // the legend
    EXPECT_EQ(text.substr(text.size() - 7), "</svg>\n");
    if (HaveXmllint()) {
        EXPECT_EQ(std::system(("xmllint --noout " + Quote(svg)).c_str()), 0);
    }
    EXPECT_EQ(Vantprof(dir, "chart " + Quote(pfl) + " " + Quote(svg)).code, 0);
    EXPECT_EQ(Count(ReadFile(svg), "<polyline"), 5u);
}

TEST(Vantprof, NamesFromTheFileCannotBreakTheOutput)
{
    TempDir dir;
    const std::string pfl = dir / "names.pfl", svg = dir / "names.svg";
    static const char markup[] = "<a&b>\"q'";
    static const char latin[] = "caf\xE9";
    static const char control[] = "bell\a\x1b[2J";
    static const char twin1[] = "Twin";
    static const char twin2[] = "Twin";
    CPerfManager m;
    for (int f = 0; f < 3; ++f) {
        m.Reset();
        for (const char* n : {markup, latin, control}) {
            m.StartProfile(n);
            m.StopProfile();
        }
        m.StartProfile(markup);
        m.StartProfile(twin1);
        m.StopProfile();
        m.StopProfile();
        m.StartProfile(twin2);
        m.StopProfile();
        m.IncrementFrameCounter();
        ASSERT_TRUE(m.SaveDataFrame(pfl.c_str(), nullptr, nullptr, 0));
    }
    Result chart = Vantprof(dir, "chart " + Quote(pfl) + " " + Quote(svg) + " --nodes 10");
    ASSERT_EQ(chart.code, 0) << chart.err;
    const std::string text = ReadFile(svg);
    EXPECT_NE(text.find("&lt;a&amp;b&gt;&quot;q&apos;"), std::string::npos);
    EXPECT_NE(text.find("caf&#xE9;"), std::string::npos);
    EXPECT_EQ(text.find("<a&"), std::string::npos);
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
    if (HaveXmllint()) {
        EXPECT_EQ(std::system(("xmllint --noout " + Quote(svg)).c_str()), 0);
    }

    Result sum = Vantprof(dir, "summary " + Quote(pfl));
    ASSERT_EQ(sum.code, 0) << sum.err;
    EXPECT_EQ(sum.out.find('\x1b'), std::string::npos);
    EXPECT_NE(sum.out.find("bell??[2J"), std::string::npos);
    ExpectOneLineError(Vantprof(dir, "frames " + Quote(pfl) + " Twin"), 1, "on 2 call paths");
}

TEST(Vantprof, UnreadableFilesGiveOneLineErrors)
{
    TempDir dir;
    WriteFile(dir / "garbage.pfl", std::string(200, 'z'));
    std::string cycle = "FREP0001";
    cycle += std::string(8, '\x01');                   // tick rate
    cycle += std::string("\x02\0\0\0\0\0\0\0", 8);    // N = 2, U = 0
    cycle += std::string(16, '\0');
    for (int r = 0; r < 2; ++r) {
        std::string rec(64, '\0');
        rec += r == 0 ? std::string("\xff\xff\xff\xff\xff\xff\xff\xff\x01\0\0\0", 12)
                      : std::string("\0\0\0\0\x01\0\0\0\x01\0\0\0", 12);  // its own sibling and child
        cycle += rec;
    }
    WriteFile(dir / "cycle.pfl", cycle);
    WriteFile(dir / "empty.pfl", "");
    struct Case {
        std::string args;
        const char* part;
    } cases[] = {
        {"summary " + Quote(dir / "missing.pfl"), "cannot open"},
        {"summary " + Quote(dir / "garbage.pfl"), "not a readable profile data file"},
        {"summary " + Quote(dir / "empty.pfl"), "not a readable profile data file"},
        {"frames " + Quote(dir / "cycle.pfl") + " 1", "not a readable profile data file"},
        {"chart " + Quote(dir / "cycle.pfl") + " " + Quote(dir / "c.svg"), "not a readable"},
        {"summary " + Quote(dir / "line\nbreak.pfl"), "cannot open"},
        {"demo " + Quote(dir / "no-such-folder/x.pfl"), "cannot save frame 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        ExpectOneLineError(Vantprof(dir, c.args), 1, c.part);
    }
    EXPECT_FALSE(vant_test::FileExists(dir / "c.svg"));
}

TEST(Vantprof, FailedDemoKeepsTheOlderFile)
{
    TempDir dir;
    const std::string pfl = dir / "ro/kept.pfl";
    ASSERT_EQ(mkdir((dir / "ro").c_str(), 0755), 0);
    WriteFile(pfl, "older run");
    // No scratch file can be made beside it, in a folder the user may not
    // write (and a planted name no longer stops a run).
    VANT_EXPECT_UNPRIVILEGED(dir, [&] {
        ASSERT_EQ(chmod((dir / "ro").c_str(), 0555), 0);
        ExpectOneLineError(Vantprof(dir, "demo " + Quote(pfl)), 1, "cannot save frame 0");
        EXPECT_TRUE(ReadFile(pfl) == "older run");
    });
}

// The files vantprof writes replace the user's by the library's rules: no
// name lying beside them is written through, a link is kept, the mode
// stays; and a pipe given as a profile is refused at once.
TEST(Vantprof, WrittenFilesKeepWhatTheUserHad)
{
    TempDir dir;
    const std::string pfl = dir / "run.pfl", svg = dir / "c.svg", victim = dir / "victim";
    WriteFile(victim, "victim");
    ASSERT_EQ(symlink(victim.c_str(), (pfl + ".tmp").c_str()), 0);
    ASSERT_EQ(symlink(victim.c_str(), (svg + ".tmp").c_str()), 0);
    Result demo = Vantprof(dir, "demo " + Quote(pfl));
    ASSERT_EQ(demo.code, 0) << demo.err;
    WriteFile(dir / "real.svg", "old chart");
    ASSERT_EQ(chmod((dir / "real.svg").c_str(), 0600), 0);
    ASSERT_EQ(symlink("real.svg", svg.c_str()), 0);
    Result chart = Vantprof(dir, "chart " + Quote(pfl) + " " + Quote(svg));
    ASSERT_EQ(chart.code, 0) << chart.err;
    EXPECT_EQ(ReadFile(victim), "victim");
    struct stat st;
    ASSERT_EQ(lstat(svg.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(svg.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(ReadFile(dir / "real.svg").rfind("<?xml", 0), 0u);
    EXPECT_EQ(vant_test::ListDir(dir.Path()),
              (std::vector<std::string>{"c.svg", "c.svg.tmp", "real.svg", "run.pfl", "run.pfl.tmp", "victim"}));

    ASSERT_EQ(mkfifo((dir / "pipe.pfl").c_str(), 0600), 0);
    ExpectOneLineError(Vantprof(dir, "summary " + Quote(dir / "pipe.pfl")), 1, "cannot open");
}
