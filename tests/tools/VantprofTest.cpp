// vantprof, run as a program: its commands over a demo profile and over
// files with hostile names and tables, its help and its one-line errors.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/VantTestFaults.h"
#include "support/VantTestSupport.h"
#include "tools/JsonCheck.h"
#include "tools/ToolTestHost.h"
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

// A profile data file built byte by byte, so that every number a report
// shows is known: nodes (index 1 on, parent 0 for the root's children), user
// data names, and frames of (calls, ticks) for nodes 1 on.
struct Frame {
    int counter;
    std::vector<int> user;
    std::vector<std::pair<int, int64_t>> nodes;
};
struct Node {
    std::string name;
    int parent;
};

void Put(std::string& out, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(v >> (8 * i) & 0xFF);
}

std::string Pfl(const std::vector<Node>& nodes, const std::vector<std::string>& users,
                const std::vector<Frame>& frames, int64_t tickRate = 1000000)
{
    const size_t n = nodes.size() + 1;
    std::string out = "FREP0001";
    Put(out, static_cast<uint64_t>(tickRate), 8);
    Put(out, n, 4);
    Put(out, users.size(), 4);
    out += std::string(16, '\0');
    auto parentOf = [&](size_t i) { return i == 0 ? -1 : nodes[i - 1].parent; };
    for (size_t i = 0; i < n; ++i) {
        std::string name = i == 0 ? "Root" : nodes[i - 1].name;
        name.resize(64, '\0');
        out += name;
        int sibling = -1, child = -1;
        for (size_t j = n - 1; j >= 1; --j) {  // lowest index first in each list
            if (parentOf(j) == static_cast<int>(i)) child = static_cast<int>(j);
            if (i > 0 && j > i && parentOf(j) == parentOf(i)) sibling = static_cast<int>(j);
        }
        Put(out, static_cast<uint32_t>(parentOf(i)), 4);
        Put(out, static_cast<uint32_t>(sibling), 4);
        Put(out, static_cast<uint32_t>(child), 4);
    }
    for (std::string name : users) {
        name.resize(64, '\0');
        out += name;
    }
    for (const Frame& f : frames) {
        for (int v : f.user) Put(out, static_cast<uint32_t>(v), 4);
        Put(out, static_cast<uint32_t>(f.counter), 4);
        Put(out, 0, 8);
        out += std::string(12, '\0');  // the root's record
        for (const auto& [calls, ticks] : f.nodes) {
            Put(out, static_cast<uint32_t>(calls), 4);
            Put(out, static_cast<uint64_t>(ticks), 8);
        }
    }
    return out;
}

// One tick a microsecond. Frames count 1, 3 and 0 (taken as 1) game frames:
// 5 counted. Totals: Frame 55 ms (self 10), Update 20 (self 5), Render 25,
// Physics 15; per counted frame 11, 4, 5 and 3 ms.
const std::vector<Node> kGameNodes = {{"Frame", 0}, {"Update", 1}, {"Render", 1}, {"Physics", 2}};
std::string GamePfl()
{
    return Pfl(kGameNodes, {"objects"},
               {{1, {100}, {{1, 10000}, {1, 4000}, {1, 5000}, {2, 3000}}},
                {3, {300}, {{3, 30000}, {3, 12000}, {3, 15000}, {6, 9000}}},
                {0, {50}, {{1, 15000}, {1, 4000}, {1, 5000}, {2, 3000}}}});
}

// The line of out that begins with prefix (after leading blanks), or "".
std::string LineWith(const std::string& out, const std::string& prefix)
{
    for (size_t at = 0; at < out.size();) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        const std::string line = out.substr(at, end - at);
        const size_t first = line.find_first_not_of(' ');
        if (first != std::string::npos && line.compare(first, prefix.size(), prefix) == 0) return line;
        at = end + 1;
    }
    return "";
}

// Blank-separated words of a line.
std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> words;
    for (size_t at = line.find_first_not_of(' '); at != std::string::npos; at = line.find_first_not_of(' ', at)) {
        const size_t end = line.find(' ', at);
        words.push_back(line.substr(at, end - at));
        at = end;
    }
    return words;
}

// Word i of a line ("" when it has fewer), counted from the end when last.
std::string WordAt(const std::string& line, size_t i, bool last = false)
{
    const std::vector<std::string> w = Words(line);
    return i < w.size() ? w[last ? w.size() - 1 - i : i] : "";
}

// A trace file read with a strict JSON reader: every event, a line each
// ("X <frame> <path> <ts> <dur> <calls>", "C <name> <ts> <value>"), after a
// line for each complete event that lies outside its parent or overlaps a
// sibling in its frame. Empty, with a note, when it is no JSON.
std::string TraceEvents(const std::string& path)
{
    using vant_tool_test::JsonValue;
    JsonValue doc;
    std::string why;
    if (!vant_tool_test::ParseJson(ReadFile(path), doc, why)) {
        ADD_FAILURE() << path << " is no JSON: " << why;
        return "";
    }
    const JsonValue none;
    const auto field = [&none](const JsonValue& v, const char* name) -> const JsonValue& {
        const JsonValue* f = v.Get(name);
        return f ? *f : none;
    };
    const auto parentOf = [](const std::string& p) {
        const size_t at = p.rfind('/');
        return at == std::string::npos ? std::string() : p.substr(0, at);
    };
    const JsonValue& events = field(doc, "traceEvents");
    std::vector<const JsonValue*> xs;
    for (const JsonValue& e : events.items)
        if (field(e, "ph").text == "X") xs.push_back(&e);
    const auto frame = [&](const JsonValue* e) { return field(field(*e, "args"), "frame").number; };
    const auto pathOf = [&](const JsonValue* e) { return field(field(*e, "args"), "path").text; };
    const auto ts = [&](const JsonValue* e) { return field(*e, "ts").number; };
    const auto dur = [&](const JsonValue* e) { return field(*e, "dur").number; };
    std::string out;
    char line[512];
    for (const JsonValue* e : xs) {
        std::vector<const JsonValue*> par, sib;
        for (const JsonValue* q : xs) {
            if (frame(q) != frame(e)) continue;
            if (pathOf(q) == parentOf(pathOf(e))) par.push_back(q);
            if (q != e && parentOf(pathOf(q)) == parentOf(pathOf(e))) sib.push_back(q);
        }
        const std::string p = pathOf(e);
        std::snprintf(line, sizeof line, "%s %d\n", p.c_str(), static_cast<int>(frame(e)));
        if (p.find('/') != std::string::npos &&
            (par.size() != 1 || ts(e) < ts(par[0]) || ts(e) + dur(e) > ts(par[0]) + dur(par[0])))
            out += std::string("outside its parent: ") + line;
        for (const JsonValue* q : sib)
            if (ts(q) < ts(e) + dur(e) && ts(e) < ts(q) + dur(q)) out += std::string("overlaps a sibling: ") + line;
    }
    for (const JsonValue& e : events.items) {
        const JsonValue& args = field(e, "args");
        if (field(e, "ph").text == "X") {
            std::snprintf(line, sizeof line, "X %d %s %g %g %d\n", static_cast<int>(field(args, "frame").number),
                          field(args, "path").text.c_str(), field(e, "ts").number, field(e, "dur").number,
                          static_cast<int>(field(args, "calls").number));
            out += line;
        } else if (field(e, "ph").text == "C") {
            std::snprintf(line, sizeof line, "C %s %g %d\n", field(e, "name").text.c_str(), field(e, "ts").number,
                          static_cast<int>(field(args, "value").number));
            out += line;
        }
    }
    return out;
}

}  // namespace

TEST(Vantprof, HelpAndUsageErrors)
{
    TempDir dir;
    Result help = Vantprof(dir, "--help");
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.out.rfind("usage: vantprof", 0), 0u);
    for (const char* cmd : {"summary FILE", "frames FILE (NODE", "chart FILE OUT.svg", "export FILE OUT",
                            "compare A.pfl B.pfl", "demo FILE"})
        EXPECT_NE(help.out.find(cmd), std::string::npos) << cmd;
    EXPECT_TRUE(help.err.empty());
    Result version = Vantprof(dir, "--version");
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out.rfind("vantprof ", 0), 0u) << version.out;
    Result bare = Vantprof(dir, "");
    EXPECT_EQ(bare.code, 2);
    EXPECT_EQ(bare.err.rfind("usage: vantprof", 0), 0u) << bare.err;

    // Each command's own help, wherever --help stands.
    struct HelpCase {
        const char* args;
        const char* first;
    } helps[] = {{"chart --help", "usage: vantprof chart FILE OUT.svg"},
                 {"summary run.pfl --help", "usage: vantprof summary FILE"},
                 {"frames -h", "usage: vantprof frames FILE (NODE | --name NAME | --user NAME)"},
                 {"export x.pfl --help", "usage: vantprof export FILE OUT"},
                 {"compare --help a b", "usage: vantprof compare"}};
    for (const HelpCase& c : helps) {
        SCOPED_TRACE(c.args);
        Result r = Vantprof(dir, c.args);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out.rfind(c.first, 0), 0u) << r.out;
        EXPECT_TRUE(r.err.empty());
    }

    struct Case {
        const char* args;
        const char* part;
    } cases[] = {{"bogus", "unknown command 'bogus'"},
                 {"summary", "summary: FILE is required"},
                 {"summary x.pfl --bogus", "summary: unknown option '--bogus'"},
                 {"frames x.pfl", "'frames' takes one of NODE, --name NAME and --user NAME"},
                 {"frames x.pfl 1 --name Frame", "one of NODE"},
                 {"frames x.pfl --user", "--user: 1 required NAME missing"},
                 {"chart x.pfl y.svg --top 0", "--top: '0' is not a number from 1 to 10"},
                 {"chart x.pfl y.svg --top 11", "--top: '11' is not"},
                 {"chart x.pfl y.svg --top=3x", "--top: '3x' is not"},
                 {"chart x.pfl y.svg --budget fast", "--budget: 'fast' is not a number of milliseconds per frame"},
                 {"chart x.pfl y.svg --budget -5", "--budget: '-5' is not"},
                 {"export x.pfl y.json --format xml", "--format: xml not in {chrome,csv}"},
                 {"compare a.pfl", "compare: B.pfl is required"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        ExpectOneLineError(Vantprof(dir, c.args), 2, c.part);
    }
    // "--" ends the options: what follows is a file name.
    ExpectOneLineError(Vantprof(dir, "summary -- --odd.pfl"), 1, "cannot open '--odd.pfl'");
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
    EXPECT_NE(LineWith(sum.out, "1  draw calls "), "") << sum.out;
    EXPECT_NE(sum.out.find("% parent"), std::string::npos);
    // Each node with its index and its depth in the tree.
    for (const char* node : {"1  Frame ", "2    Update ", "6    Render ", "3      Physics ", "5        PathFind ",
                             "10      Scripts "})
        EXPECT_NE(LineWith(sum.out, node), "") << node;
    // Recursion counts every entry: depth 4 to 8 on every fourth frame.
    EXPECT_EQ(WordAt(LineWith(sum.out, "5        PathFind "), 2), "450");
    // Frame is the only top-level node: all of the root's time.
    EXPECT_EQ(WordAt(LineWith(sum.out, "1  Frame "), 0, true), "100.0");

    Result frames = Vantprof(dir, "frames " + Quote(pfl) + " Frame/Update/Scripts");
    ASSERT_EQ(frames.code, 0) << frames.err;
    EXPECT_EQ(frames.out.rfind("node 10: Frame/Update/Scripts\n", 0), 0u) << frames.out.substr(0, 80);
    EXPECT_NE(frames.out.find("\n     299 "), std::string::npos);
    EXPECT_NE(frames.out.find("minimum: 0.0000 ms/frame at frame 0"), std::string::npos);  // before it first ran
    EXPECT_NE(frames.out.find("maximum: "), std::string::npos);
    EXPECT_EQ(Vantprof(dir, "frames " + Quote(pfl) + " Physics").code, 0);
    EXPECT_EQ(Vantprof(dir, "frames " + Quote(pfl) + " 3").code, 0);
    ExpectOneLineError(Vantprof(dir, "frames " + Quote(pfl) + " 11"), 1, "no node 11");
    ExpectOneLineError(Vantprof(dir, "frames " + Quote(pfl) + " Frame/Nothing"), 1, "no node");

    Result chart = Vantprof(dir, "chart " + Quote(pfl) + " " + Quote(svg) + " --top 4");
    ASSERT_EQ(chart.code, 0) << chart.err;
    const std::string text = ReadFile(svg);
    EXPECT_EQ(text.rfind("<?xml", 0), 0u);
    EXPECT_NE(text.find("<svg xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos);
    EXPECT_EQ(Count(text, "<polyline"), 4u);
    EXPECT_EQ(Count(text, " points=\""), 4u);
    EXPECT_NE(text.find("ms per counted frame"), std::string::npos);
    EXPECT_NE(text.find("ms/frame (node 3)</text>"), std::string::npos);  // the legend: Physics, a busy leaf
    EXPECT_EQ(text.substr(text.size() - 7), "</svg>\n");
    if (HaveXmllint()) {
        EXPECT_EQ(std::system(("xmllint --noout " + Quote(svg)).c_str()), 0);
    }
    Result quiet = Vantprof(dir, "-q --yes chart " + Quote(pfl) + " " + Quote(svg));
    EXPECT_EQ(quiet.code, 0) << quiet.err;
    EXPECT_EQ(quiet.out, "");  // no "wrote" line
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
    Result chart = Vantprof(dir, "chart " + Quote(pfl) + " " + Quote(svg) + " --top 10");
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

    // The trace stays valid UTF-8 JSON: a byte that is not UTF-8 reads as Latin-1.
    const std::string json = dir / "names.json";
    ASSERT_EQ(Vantprof(dir, "export " + Quote(pfl) + " " + Quote(json)).code, 0);
    vant_tool_test::JsonValue doc;
    std::string why;
    ASSERT_TRUE(vant_tool_test::ParseJson(ReadFile(json), doc, why)) << why;
    std::set<std::string> names;
    const vant_tool_test::JsonValue* events = doc.Get("traceEvents");
    ASSERT_TRUE(events != nullptr);
    for (const vant_tool_test::JsonValue& e : events->items) {
        const vant_tool_test::JsonValue *ph = e.Get("ph"), *name = e.Get("name");
        if (ph && ph->text == "X" && name) names.insert(name->text);
    }
    EXPECT_EQ(names, (std::set<std::string>{"<a&b>\"q'", "Twin", "bell??[2J", "caf\xC3\xA9"}));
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
    WriteFile(dir / "ok.pfl", GamePfl());
    struct Case {
        std::string args;
        std::string part;
    } cases[] = {
        {"summary " + Quote(dir / "missing.pfl"), "cannot open '" + dir / "missing.pfl" + "': no such file"},
        {"summary " + Quote(dir.Path()), "cannot open '" + dir.Path() + "': it is a folder"},
        {"chart " + Quote(dir / "ok.pfl") + " " + Quote(dir / "no/such.svg"),
         "cannot write '" + dir / "no/such.svg" + "': No such file or directory"},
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

    // A report is never written over the profile it is made from.
    const std::string game = dir / "game.pfl";
    WriteFile(game, GamePfl());
    for (const std::string& args : std::vector<std::string>{
             "chart " + Quote(game) + " " + Quote(game),
             "export " + Quote(game) + " " + Quote(dir / "./game.pfl") + " --format csv"}) {
        SCOPED_TRACE(args);
        ExpectOneLineError(Vantprof(dir, args), 1, "over the profile data file it is made from");
    }
    EXPECT_EQ(ReadFile(game), GamePfl());
}

TEST(Vantprof, FailedDemoKeepsTheOlderFile)
{
    TempDir dir;
    const std::string pfl = dir / "ro/kept.pfl";
    std::filesystem::create_directories(dir / "ro");
    WriteFile(pfl, "older run");
    // (this system's way of making such a folder, or why it has none)
    std::filesystem::create_directories(dir / "probe");
    VANT_SKIP_UNLESS(vant_test::MakeReadOnlyFolder(dir / "probe"));
    ASSERT_EQ(vant_test::MakeWritableFolder(dir / "probe"), "");
    std::filesystem::remove(dir / "probe");
    // No scratch file can be made beside it, in a folder the user may not
    // write (and a planted name no longer stops a run).
    VANT_EXPECT_UNPRIVILEGED(dir, [&] {
        ASSERT_EQ(vant_test::MakeReadOnlyFolder(dir / "ro"), "");
        ExpectOneLineError(Vantprof(dir, "--yes demo " + Quote(pfl)), 1, "cannot save frame 0");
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
    VANT_SKIP_UNLESS(vant_test::MakeSymlink(victim, pfl + ".tmp"));
    VANT_SKIP_UNLESS(vant_test::MakeSymlink(victim, svg + ".tmp"));
    Result demo = Vantprof(dir, "demo " + Quote(pfl));
    ASSERT_EQ(demo.code, 0) << demo.err;
    WriteFile(dir / "real.svg", "old chart");
    VANT_SKIP_UNLESS(vant_test::SetMode(dir / "real.svg", 0600));
    VANT_SKIP_UNLESS(vant_test::MakeSymlink("real.svg", svg));
    Result chart = Vantprof(dir, "chart --yes " + Quote(pfl) + " " + Quote(svg));
    ASSERT_EQ(chart.code, 0) << chart.err;
    EXPECT_EQ(ReadFile(victim), "victim");
    namespace fs = std::filesystem;
    EXPECT_TRUE(fs::is_symlink(svg));
    EXPECT_EQ(fs::status(svg).permissions() & fs::perms::mask, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ReadFile(dir / "real.svg").rfind("<?xml", 0), 0u);
    EXPECT_EQ(vant_test::ListDir(dir.Path()),
              (std::vector<std::string>{"c.svg", "c.svg.tmp", "real.svg", "run.pfl", "run.pfl.tmp", "victim"}));

    VANT_SKIP_UNLESS(vant_test::MakeFifo(dir / "pipe.pfl"));
    ExpectOneLineError(Vantprof(dir, "summary " + Quote(dir / "pipe.pfl")), 1, "cannot open");
}

// ms/frame is one figure in summary, frames and the chart legend: time per
// counted frame, a saved frame that counted none taken as one.
TEST(Vantprof, SummaryFramesAndChartAgreeOnMsPerFrame)
{
    TempDir dir;
    const std::string pfl = dir / "game.pfl";
    WriteFile(pfl, GamePfl());
    Result sum = Vantprof(dir, "summary " + Quote(pfl));
    ASSERT_EQ(sum.code, 0) << sum.err;
    EXPECT_NE(sum.out.find("frames:     3 saved, 5 counted\n"), std::string::npos) << sum.out;
    EXPECT_NE(sum.out.find("ms/frame:   milliseconds per counted frame"), std::string::npos);
    // # node calls total self ms/frame self/frame %parent
    struct Row {
        const char* prefix;
        std::vector<std::string> words;
    } rows[] = {
        {"1  Frame ", {"1", "Frame", "5", "55.000", "10.000", "11.0000", "2.0000", "100.0"}},
        {"2    Update ", {"2", "Update", "5", "20.000", "5.000", "4.0000", "1.0000", "36.4"}},
        {"4      Physics ", {"4", "Physics", "10", "15.000", "15.000", "3.0000", "3.0000", "75.0"}},
        {"3    Render ", {"3", "Render", "5", "25.000", "25.000", "5.0000", "5.0000", "45.5"}},
        // user data: # name total per-frame min frame max frame
        {"0  objects ", {"0", "objects", "450", "90.000", "50", "2", "300", "1"}},
    };
    for (const Row& r : rows) EXPECT_EQ(Words(LineWith(sum.out, r.prefix)), r.words) << r.prefix;
    // Render (busiest) is listed before Update under Frame.
    EXPECT_LT(sum.out.find("    Render "), sum.out.find("    Update "));

    Result frames = Vantprof(dir, "frames " + Quote(pfl) + " Frame");
    ASSERT_EQ(frames.code, 0) << frames.err;
    EXPECT_NE(frames.out.find("average: 11.0000 ms/frame\n"), std::string::npos) << frames.out;
    EXPECT_NE(frames.out.find("maximum: 15.0000 ms/frame at frame 2\n"), std::string::npos);
    EXPECT_NE(frames.out.find("minimum: 10.0000 ms/frame at frame 0\n"), std::string::npos);
    // frame, counted, calls, time ms, ms/frame
    EXPECT_EQ(Words(LineWith(frames.out, "1 ")), (std::vector<std::string>{"1", "3", "3", "30.0000", "10.0000"}));

    const std::string svg = dir / "game.svg";
    ASSERT_EQ(Vantprof(dir, "chart " + Quote(pfl) + " " + Quote(svg) + " --nodes 1").code, 0);
    EXPECT_NE(ReadFile(svg).find(">11.000 ms/frame (node 1)</text>"), std::string::npos);
}

TEST(Vantprof, UserDataColumnsFrameByFrame)
{
    TempDir dir;
    const std::string pfl = dir / "game.pfl";
    WriteFile(pfl, GamePfl());
    Result r = Vantprof(dir, "frames " + Quote(pfl) + " --user objects");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.rfind("user data 0: objects\n", 0), 0u) << r.out;
    for (const std::vector<std::string>& row : {std::vector<std::string>{"0", "1", "100"}, {"1", "3", "300"},
                                                {"2", "1", "50"}})
        EXPECT_EQ(Words(LineWith(r.out, row[0] + " ")), row);
    EXPECT_NE(r.out.find("total:   450\naverage: 90.000 per frame\nmaximum: 300 at frame 1\nminimum: 50 at frame 2\n"),
              std::string::npos)
        << r.out;
    ExpectOneLineError(Vantprof(dir, "frames " + Quote(pfl) + " --user Objekte"), 1, "it has: 'objects'");
}

TEST(Vantprof, NodesByIndexPathOrName)
{
    TempDir dir;
    const std::string pfl = dir / "names.pfl";
    const std::vector<Node> nodes = {{"Frame", 0}, {"a/b", 1}, {"42", 1}, {"Update", 1}, {"Update", 0}};
    WriteFile(pfl, Pfl(nodes, {}, {{1, {}, {{1, 10}, {1, 1}, {1, 2}, {1, 3}, {1, 4}}}}));
    struct Case {
        std::string which;
        int code;
        std::string part;  // the first line of the output, or a piece of the error
    } cases[] = {
        {"1", 0, "node 1: Frame\n"},
        {"Frame/Update", 0, "node 4: Frame/Update\n"},
        {"Frame/42", 0, "node 3: Frame/42\n"},
        {"a/b", 0, "node 2: Frame/a/b\n"},  // a name holding '/'
        {"--name a/b", 0, "node 2: Frame/a/b\n"},
        {"--name 42", 0, "node 3: Frame/42\n"},
        {"42", 1, "no node 42 (the file has nodes 1 to 5; --name 42 chooses a node by that name)"},
        {"Update", 1, "is on 2 call paths; give its index: 4 Frame/Update, 5 Update"},
        {"--name Update", 1, "is on 2 call paths"},
        {"Updaet", 1, "no node 'Updaet' in '" + pfl + "'; closest: 4 Frame/Update, 5 Update, "},
        {"frame/update", 1, "closest: 4 Frame/Update, "},
        {"--name Fram", 1, "closest: 1 Frame, "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.which);
        Result r = Vantprof(dir, "frames " + Quote(pfl) + " " + c.which);
        if (c.code == 0) {
            EXPECT_EQ(r.code, 0) << r.err;
            EXPECT_EQ(r.out.rfind(c.part, 0), 0u) << r.out;
        } else {
            ExpectOneLineError(r, c.code, c.part);
        }
    }
}

TEST(Vantprof, DamagedFilesAreReportedAfterWhatCanBeRead)
{
    TempDir dir;
    const std::string whole = GamePfl();
    const std::string cut = dir / "cut.pfl", tables = dir / "tables.pfl";
    WriteFile(cut, whole.substr(0, whole.size() - 5));  // inside the last frame
    WriteFile(tables, whole.substr(0, 40 + 76 * 5 + 10));  // inside the user data names
    const std::string partial = "'" + cut + "' is damaged: a partial last frame (71 of 76 bytes) after 2 whole frames";
    struct Case {
        std::string args;
        const char* out;  // what is still shown
    } cases[] = {
        {"summary " + Quote(cut), "frames:     2 saved, 4 counted\n"},
        {"frames " + Quote(cut) + " Frame/Render", "average: 5.0000 ms/frame\n"},
        {"frames " + Quote(cut) + " --user objects", "total:   400\n"},
        {"compare " + Quote(cut) + " " + Quote(cut), "Frame/Render "},
        {"export " + Quote(cut) + " " + Quote(dir / "cut.json"), "wrote "},
        {"chart " + Quote(cut) + " " + Quote(dir / "cut.svg"), "wrote "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Result r = Vantprof(dir, c.args);
        ExpectOneLineError(r, 1, partial);
        EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    }
    ExpectOneLineError(Vantprof(dir, "summary " + Quote(tables)), 1,
                       "'" + tables + "' is damaged: it ends inside its name tables (430 of 484 bytes)");
}

// The trace is loaded with a strict JSON reader, which lists every event and
// checks that each lies inside its parent and after its earlier siblings.
TEST(Vantprof, ExportChromeTraceNestsEventsAndLaysFramesEndToEnd)
{
    TempDir dir;
    const std::string pfl = dir / "game.pfl", json = dir / "game.json";
    WriteFile(pfl, GamePfl());
    Result r = Vantprof(dir, "export " + Quote(pfl) + " --format chrome " + Quote(json));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(TraceEvents(json),
              "C objects 0 100\n"
              "X 0 Frame 0 10000 1\n"
              "X 0 Frame/Update 0 4000 1\n"
              "X 0 Frame/Update/Physics 0 3000 2\n"
              "X 0 Frame/Render 4000 5000 1\n"
              "C objects 10000 300\n"
              "X 1 Frame 10000 30000 3\n"
              "X 1 Frame/Update 10000 12000 3\n"
              "X 1 Frame/Update/Physics 10000 9000 6\n"
              "X 1 Frame/Render 22000 15000 3\n"
              "C objects 40000 50\n"
              "X 2 Frame 40000 15000 1\n"
              "X 2 Frame/Update 40000 4000 1\n"
              "X 2 Frame/Update/Physics 40000 3000 2\n"
              "X 2 Frame/Render 44000 5000 1\n");

    // A sample left open across a save: the children's time is more than the
    // parent's in that frame, and the parent's event still holds them.
    const std::string open = dir / "open.pfl", openJson = dir / "open.json";
    WriteFile(open, Pfl({{"Frame", 0}, {"Update", 1}}, {}, {{1, {}, {{0, 0}, {1, 4000}}}, {1, {}, {{1, 3000}, {1, 5000}}}}));
    ASSERT_EQ(Vantprof(dir, "export " + Quote(open) + " " + Quote(openJson)).code, 0);
    EXPECT_EQ(TraceEvents(openJson),
              "X 0 Frame 0 4000 0\n"
              "X 0 Frame/Update 0 4000 1\n"
              "X 1 Frame 4000 5000 1\n"
              "X 1 Frame/Update 4000 5000 1\n");
}

TEST(Vantprof, ExportCsvHasARowPerFrameAndAColumnPerNode)
{
    TempDir dir;
    const std::string pfl = dir / "game.pfl";
    WriteFile(pfl, GamePfl());
    Result r = Vantprof(dir, "export " + Quote(pfl) + " - --format=csv");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out,
              "frame,frame counter,objects,Frame,Frame/Update,Frame/Render,Frame/Update/Physics\r\n"
              "0,1,100,10.000000,4.000000,5.000000,3.000000\r\n"
              "1,3,300,30.000000,12.000000,15.000000,9.000000\r\n"
              "2,0,50,15.000000,4.000000,5.000000,3.000000\r\n");

    // Names that need quoting in CSV.
    const std::string odd = dir / "odd.pfl";
    WriteFile(odd, Pfl({{"say \"hi\", ok", 0}}, {"a,b"}, {{1, {7}, {{1, 1000}}}}));
    Result q = Vantprof(dir, "export " + Quote(odd) + " --format csv -");
    ASSERT_EQ(q.code, 0) << q.err;
    EXPECT_EQ(q.out, "frame,frame counter,\"a,b\",\"say \"\"hi\"\", ok\"\r\n0,1,7,1.000000\r\n");
}

TEST(Vantprof, CompareMatchesNodesByPath)
{
    TempDir dir;
    const std::string a = dir / "a.pfl", b = dir / "b.pfl";
    WriteFile(a, GamePfl());
    // Another run met its nodes in another order, lost Physics and gained AI.
    WriteFile(b, Pfl({{"Frame", 0}, {"Render", 1}, {"Update", 1}, {"AI", 3}}, {},
                     {{2, {}, {{2, 22000}, {2, 20000}, {2, 4000}, {2, 1000}}}}));
    Result r = Vantprof(dir, "compare " + Quote(a) + " " + Quote(b));
    ASSERT_EQ(r.code, 0) << r.err;
    struct Row {
        const char* path;
        std::vector<std::string> words;
    } rows[] = {
        {"Frame ", {"Frame", "11.0000", "11.0000", "0.0%"}},
        {"Frame/Render ", {"Frame/Render", "5.0000", "10.0000", "+100.0%"}},
        {"Frame/Update ", {"Frame/Update", "4.0000", "2.0000", "-50.0%"}},
        {"Frame/Update/Physics ", {"Frame/Update/Physics", "3.0000", "-", "only", "in", "a"}},
        {"Frame/Update/AI ", {"Frame/Update/AI", "-", "0.5000", "only", "in", "b"}},
    };
    for (const Row& row : rows) EXPECT_EQ(Words(LineWith(r.out, row.path)), row.words) << row.path;
}

TEST(Vantprof, ChartShowsLeavesSpikesBudgetAndWholeLegend)
{
    TempDir dir;
    const std::string pfl = dir / "spiky.pfl", svg = dir / "spiky.svg";
    std::string longName;
    for (int i = 0; i < 6; ++i) longName += "Gr\xC3\xB6\xC3\x9F" "e_";
    longName += "Ende";
    std::vector<Frame> frames;
    for (int k = 0; k < 200; ++k) frames.push_back({1, {}, {{1, 6000}, {1, 2100}, {1, 3000}, {1, 2500}, {1, k == 150 ? 50000 : 100}}});
    WriteFile(pfl, Pfl({{"Frame", 0}, {"Update", 1}, {"Render", 1}, {longName, 3}, {"Spike", 2}}, {}, frames));

    Result r = Vantprof(dir, "chart " + Quote(pfl) + " " + Quote(svg));
    ASSERT_EQ(r.code, 0) << r.err;
    std::string text = ReadFile(svg);
    // The two leaves only: their parents would overlap them.
    EXPECT_EQ(Count(text, "<polyline"), 2u);
    EXPECT_NE(text.find("ms/frame (node 4)</text>"), std::string::npos);
    EXPECT_NE(text.find("ms/frame (node 5)</text>"), std::string::npos);
    // The axis stops near what most frames show; the spike is marked and listed.
    EXPECT_NE(text.find(">above 3 ms (marked at the top edge):</text>"), std::string::npos) << text;
    EXPECT_NE(text.find(">frame 150: 50.000 ms Frame/Update/Spike</text>"), std::string::npos);
    EXPECT_NE(text.find("<title>Frame/Update/Spike, frame 150: 50.000 ms/frame (above the axis)</title>"),
              std::string::npos);
    // The long path is shortened in the middle in the legend, whole in its
    // hover text, and its UTF-8 is written as it is.
    const std::string path = "Frame/Render/" + longName;
    EXPECT_NE(text.find("<title>" + path + " (node 4): 2.500 ms/frame</title>"), std::string::npos);
    EXPECT_NE(text.find(">Frame/Render/Gr\xC3\xB6\xC3\x9F" "e_"), std::string::npos);
    EXPECT_NE(text.find("\xE2\x80\xA6"), std::string::npos);
    EXPECT_EQ(text.find(">" + path + "</text>"), std::string::npos);
    EXPECT_EQ(text.find("&#xC3;"), std::string::npos);

    // Chosen nodes, a budget line that the axis makes room for, and stdout.
    r = Vantprof(dir, "chart " + Quote(pfl) + " - --nodes 1,Frame/Update --budget 16.7 --nodes Frame");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.rfind("<?xml", 0), 0u);
    EXPECT_EQ(Count(r.out, "<polyline"), 2u);
    EXPECT_NE(r.out.find("ms/frame (node 1)</text>"), std::string::npos);
    EXPECT_NE(r.out.find("ms/frame (node 2)</text>"), std::string::npos);
    EXPECT_NE(r.out.find("<title>frame budget 16.7 ms</title>"), std::string::npos);
    EXPECT_NE(r.out.find(">20</text>"), std::string::npos);  // the axis reaches past the budget
    EXPECT_EQ(r.out.find(">above "), std::string::npos);
    ExpectOneLineError(Vantprof(dir, "chart " + Quote(pfl) + " - --nodes Spik"), 1, "closest: 5 Frame/Update/Spike");

    // One frame: dots, since a line needs two points.
    const std::string one = dir / "one.pfl";
    WriteFile(one, Pfl({{"Frame", 0}}, {}, {{1, {}, {{1, 5000}}}}));
    r = Vantprof(dir, "chart " + Quote(one) + " -");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Count(r.out, "<polyline"), 0u);
    EXPECT_EQ(Count(r.out, "<circle"), 1u);
    EXPECT_NE(r.out.find("<title>Frame, frame 0: 5.000 ms/frame</title></circle>"), std::string::npos);
    if (HaveXmllint()) {
        WriteFile(dir / "one.svg", r.out);
        EXPECT_EQ(std::system(("xmllint --noout " + Quote(svg) + " " + Quote(dir / "one.svg")).c_str()), 0);
    }
}

// Output that cannot be written is a failure, whatever the command.
TEST(Vantprof, FailedWritesToStdoutFail)
{
    TempDir dir;
    WriteFile(dir / "game.pfl", GamePfl());
    for (const char* args : {"summary game.pfl", "frames game.pfl 1", "frames game.pfl --user objects",
                             "compare game.pfl game.pfl", "export game.pfl -", "export game.pfl - --format csv",
                             "chart game.pfl -", "--help"}) {
        SCOPED_TRACE(args);
        const vant_tool_test::Stream failing = vant_tool_test::FailingStream();
        const Result r = vant_tool_test::RunToolWith("vantprof", vant_tool_test::Words(args), dir, dir.Path(),
                                                     vant_tool_test::NullStream(), &failing);
        EXPECT_EQ(r.code, 1);
        const std::string& line = r.err;
        EXPECT_EQ(line.rfind("vantprof: cannot write standard output: ", 0), 0u) << line;
        EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
    }
}

// A file that is there is replaced only on a Yes: without a terminal to ask
// on, and with --no, it is kept and the command fails naming it.
TEST(Vantprof, ReplacingAFileTakesAYes)
{
    TempDir dir;
    const std::string pfl = dir / "game.pfl";
    WriteFile(pfl, GamePfl());
    const std::string mine = dir / "mine";
    struct Case {
        std::string command;  // before the output file
        std::string after;    // after it
        std::string begins;   // what the written file begins with
    };
    const std::vector<Case> cases = {
        {"chart " + Quote(pfl), "", "<?xml"},
        {"export " + Quote(pfl), " --format csv", "frame,"},
        {"export " + Quote(pfl), "", "{"},
        {"demo", "", "FREP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command + c.after);
        for (const char* answer : {"", "--no "}) {
            WriteFile(mine, "my own file");
            ExpectOneLineError(Vantprof(dir, answer + c.command + " " + Quote(mine) + c.after), 1,
                               "cannot write '" + mine + "': it exists and was kept (--yes replaces it)");
            EXPECT_EQ(ReadFile(mine), "my own file");
        }
        Result r = Vantprof(dir, "--yes " + c.command + " " + Quote(mine) + c.after);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(ReadFile(mine).rfind(c.begins, 0), 0u);
    }
    EXPECT_EQ(vant_test::ListDir(dir.Path()), (std::vector<std::string>{"game.pfl", "mine"}));
}

// SIGINT and SIGTERM during a demo leave nothing behind (the older file as
// it was), and a later demo removes a work folder a killed run left, but
// never one a live run holds.
TEST(Vantprof, InterruptedDemoLeavesNothingBehind)
{
    TempDir dir;
    const std::string pfl = dir / "run.pfl";
    // The clock's calibration (half a second) comes first; the frames
    // follow. Whenever the signal lands, the run ends whole or leaves
    // nothing. Delays count from the note that calibration begins (the tool
    // has taken over its interruptions by then, however slow its start); a
    // delay of 0 waits until the run's work folder holds saved frames.
    // (an interruption: SIGINT or Ctrl-C; a request to end: SIGTERM or Ctrl-Break)
    struct Case {
        bool interrupt;
        int code;
        int delayMs;
    };
    const std::string note = "vantprof: measuring the clock's rate (half a second)\n";
    const auto saving = [&dir] {
        for (const std::string& name : vant_test::ListDir(dir.Path()))
            if (name.rfind(".run.pfl.vanttmp-", 0) == 0 && !vant_test::ListDir(dir / name).empty()) return true;
        return false;
    };
    std::string cannotSend;
    for (const Case& c : std::vector<Case>{
             {true, 130, 200}, {false, 143, 450}, {true, 130, 500}, {false, 143, 550}, {true, 130, 0}, {false, 143, 0}}) {
        SCOPED_TRACE(std::string(c.interrupt ? "interrupted" : "ended") +
                     (c.delayMs > 0 ? " " + std::to_string(c.delayMs) + " ms into the calibration" : " while saving frames"));
        WriteFile(pfl, "older run");
        vant_tool_test::ToolProcess demo;
        vant_tool_test::Launch launch;
        launch.args = vant_tool_test::Words("-v --yes demo run.pfl");
        launch.cwd = dir.Path();
        launch.err = vant_tool_test::PipeStream();  // (read as it comes, never left in a folder)
        launch.interruptible = true;
        ASSERT_TRUE(demo.Start("vantprof", launch));
        std::string err = demo.ReadLine();
        ASSERT_EQ(err, note);
        std::this_thread::sleep_for(std::chrono::milliseconds(c.delayMs));
        while (c.delayMs == 0 && demo.Running() && !saving())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (!(c.interrupt ? demo.Interrupt() : demo.Stop()) && demo.Running()) {
            cannotSend = demo.Why();  // (the demo then runs to its end)
            if (!c.interrupt) {
                demo.ReadRest();
                demo.Wait();
                continue;
            }
            ADD_FAILURE() << cannotSend;
        }
        err += demo.ReadRest();
        const int status = demo.Wait();
        ASSERT_GE(status, 0);
        if (status == 0) {
            EXPECT_EQ(ReadFile(pfl).rfind("FREP", 0), 0u);
        } else {
            EXPECT_EQ(status, c.code);
            EXPECT_EQ(err, note + "vantprof: interrupted\n");
            EXPECT_EQ(ReadFile(pfl), "older run");
        }
        EXPECT_EQ(vant_test::ListDir(dir.Path()), (std::vector<std::string>{"run.pfl"}));
    }
    if (!cannotSend.empty()) GTEST_SKIP() << "a demo could not be asked to end: " << cannotSend;
}

// A demo removes a work folder a killed run left, but never one a live run
// holds.
TEST(Vantprof, DemoRemovesOnlyUnclaimedWorkFolders)
{
    TempDir dir;
    const std::string pfl = dir / "run.pfl";
    WriteFile(pfl, "older run");
    // Left by a run killed outright (nobody holds it), and one in use.
    const std::string stale = dir / ".run.pfl.vanttmp-0a1b2c", live = dir / ".run.pfl.vanttmp-3d4e5f";
    ASSERT_TRUE(std::filesystem::create_directory(stale));
    ASSERT_TRUE(std::filesystem::create_directory(live));
    WriteFile(stale + "/run.pfl", "half a run");
    auto held = std::make_unique<vant_tool_test::HeldClaim>(live);
    ASSERT_TRUE(held->Held());
    Result r = Vantprof(dir, "--yes demo " + Quote(pfl));
    ASSERT_EQ(r.code, 0) << r.err;
    held.reset();
    EXPECT_EQ(vant_test::ListDir(dir.Path()), (std::vector<std::string>{".run.pfl.vanttmp-3d4e5f", "run.pfl"}));
}
