// vantprof: reads profile data files (".pfl") written by CPerfManager.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/ToolCli.h"
#include "vantprof/Reports.h"

namespace {

using vanttool::kExitFailed;
using vanttool::kExitOk;

// The NODE rules stated here are the ones ProfileData::Find applies, and the rule for a cut file
// is what Finish does, so a change to either needs this text changed with it.
const char kFooter[] =
    "NODE is an index (as summary shows it), a path of names from the root such\n"
    "as Frame/Update, or a name only one node has. ms/frame is milliseconds per\n"
    "counted frame (the frame counters of the saved frames; a saved frame that\n"
    "counted none counts as one). OUT - is stdout. A file cut short inside a\n"
    "frame is reported as damaged after the output for its whole frames.\n"
    "Exit status 0 on success, 1 on an error, 2 on a usage error.\n";

// One set of fields serves all the subcommands: main binds their arguments to it and file takes
// the first argument of each, including the file demo writes. The initial values of format, top
// and budget are what Run sees when the option is left out.
struct Options {
    std::string file, second, out, node, name, user, format = "chrome";
    std::vector<std::string> nodes;
    int top = 5;
    double budget = 0;
};

// A mistake on the command line found once the file is known.
struct Usage {
    // Kept apart from vantprof::Error so that main can answer it with a usage line and a different
    // exit status.
    std::string message;
};

// A number on the command line above low (or from low, when it may equal
// it) up to high, whole when asked.
bool IsNumber(const std::string& text, double low, bool lowAllowed, double high, bool whole)
{
    char* end = nullptr;
    // strtod sets errno on a range error but never clears it, so an older value would refuse a
    // good number.
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    // Empty text needs its own test because end then points at the terminator too. Trailing text
    // such as "16.7ms" fails on *end. The whole test looks at the text, not the value, so "5.0"
    // and "+5" are refused although both read as 5. A NaN fails both comparisons with low.
    return !text.empty() && *end == 0 && errno == 0 && (value > low || (lowAllowed && value == low)) &&
           value <= high && (!whole || text.find_first_not_of("0123456789") == std::string::npos);
}

// The checks of --top and --budget, with plain messages.
std::string CheckTop(std::string& text)
{
    // A CLI::Validator function accepts by returning an empty string and refuses by returning the
    // message. Here 1 passes through lowAllowed and 10 through value <= high.
    return IsNumber(text, 1, true, 10, true) ? std::string() : "'" + text + "' is not a number from 1 to 10";
}

std::string CheckBudget(std::string& text)
{
    // 0 itself is refused, so a budget of 0 in Run can only be the default, meaning that none was
    // given.
    return IsNumber(text, 0, false, 1e9, false)
               ? std::string()
               : "'" + text + "' is not a number of milliseconds per frame (such as 16.7)";
}

// What a damaged file still gave is out; now the failure.
int Finish(const vantprof::ProfileData& p)
{
    // The throw passes through Run to the handler in main, which prints the message and returns
    // kExitFailed. A command that reads a profile has to end through here, or a damaged file would
    // give status 0.
    if (!p.Damage().empty())
        throw vantprof::Error{"'" + p.File() + "' is damaged: " + p.Damage() + "; only its whole frames were read"};
    return kExitOk;
}

// Carries out one parsed command. The names compared here must match those registered in main, and
// whatever matches none of them falls through to the demo, which writes to the file. A new command
// therefore needs its branch above that point.
int Run(const std::string& command, CLI::App* app, const Options& o)
{
    using namespace vantprof;
    if (command == "summary") {
        ProfileData p(o.file);
        Summary(p);
        return Finish(p);
    }
    if (command == "frames") {
        // count tells whether the argument was given, not what it holds, so an empty name still
        // counts as a choice.
        const bool byNode = app->count("NODE") > 0, byName = app->count("--name") > 0, byUser = app->count("--user") > 0;
        // The flags add up as integers: none given makes 0, NODE together with --user makes 2, and
        // both are refused before the file is read.
        if (byNode + byName + byUser != 1) throw Usage{"'frames' takes one of NODE, --name NAME and --user NAME"};
        ProfileData p(o.file);
        if (byUser)
            UserFrames(p, p.FindUser(o.user));
        else
            Frames(p, byName ? p.FindName(o.name) : p.Find(o.node));
        return Finish(p);
    }
    if (command == "chart") {
        ChartOptions options;
        options.top = o.top;
        options.budget = o.budget;
        ProfileData p(o.file);
        // Each --nodes value is split at commas and every piece looked up by Find.
        // "3,,Frame/Update" gives two pieces, as the empty one is skipped. The order of first
        // mention is kept.
        for (const std::string& list : o.nodes)
            for (size_t start = 0;;) {
                const size_t comma = list.find(',', start);
                // Without a further comma, comma is npos and the length comes out larger than the
                // text, which substr cuts to the rest of the list.
                const std::string which = list.substr(start, comma - start);
                if (!which.empty()) {
                    const int node = p.Find(which);
                    // Compares indices after the lookup, so "3" and a path leading to node 3 count
                    // as the same node.
                    if (std::find(options.nodes.begin(), options.nodes.end(), node) == options.nodes.end())
                        options.nodes.push_back(node);  // a node named twice is drawn once
                }
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
        // Checked after doubles are dropped, so eleven entries that name ten nodes pass.
        if (options.nodes.size() > 10) throw Usage{"--nodes takes at most 10 nodes"};
        // A list such as "," holds no node at all. Without this check Chart would receive the same
        // empty list as when --nodes is absent.
        if (!o.nodes.empty() && options.nodes.empty()) throw Usage{"--nodes takes a list of nodes"};
        Chart(p, o.out, options);
        // With the chart itself going to stdout, no "wrote" line is given.
        if (!vanttool::IsStdStream(o.out)) vanttool::Say("wrote " + vanttool::ShownPath(o.out));
        return Finish(p);
    }
    if (command == "export") {
        ProfileData p(o.file);
        // The parser has already limited format to the two words, so whatever is not csv is
        // chrome.
        Export(p, o.format == "csv" ? ExportFormat::Csv : ExportFormat::Chrome, o.out);
        if (!vanttool::IsStdStream(o.out)) vanttool::Say("wrote " + vanttool::ShownPath(o.out));
        return Finish(p);
    }
    if (command == "compare") {
        // Both files are read before anything is printed, so an unreadable second one fails
        // without half a report.
        ProfileData first(o.file), second(o.second);
        Compare(first, second);
        // Throws if the first run is damaged, and the second run's damage is then not looked at.
        // The comparison is already out in either case.
        Finish(first);
        return Finish(second);
    }
    // Reached for demo, the one registered command without a branch above.
    Demo(o.file, 300);
    vanttool::Say("wrote 300 frames to " + vanttool::ShownPath(o.file));
    return kExitOk;
}

}  // namespace

int main(int argc, char** argv)
{
    vanttool::Cli cli("vantprof", "Reads profile data files written by CPerfManager::SaveDataFrame.");
    // The options below keep references to these fields, so o has to live until cli.Run returns.
    Options o;

    CLI::App* summary = cli.Command("summary", "FILE",
                                    "The node tree: each node's index (the handle frames and chart take),\n"
                                    "calls, total and self milliseconds (self: less its children's),\n"
                                    "ms/frame of both and the share of its parent; then each user data\n"
                                    "column's total, its value per frame and its extremes.");
    summary->add_option("FILE", o.file, "the profile data file")->required();

    CLI::App* frames = cli.Command("frames", "FILE (NODE | --name NAME | --user NAME)",
                                   "One node's time in every saved frame (frames counted, calls,\n"
                                   "milliseconds, ms/frame), then the average, maximum and minimum\n"
                                   "ms/frame; or one user data column's value in every frame.");
    frames->add_option("FILE", o.file, "the profile data file")->required();
    // Not marked required, because --name or --user can stand in for it; Run checks that exactly
    // one of the three is given.
    frames->add_option("NODE", o.node, "an index, a path of names from the root (Frame/Update) or a unique name");
    frames->add_option("--name", o.name, "a node by its name alone, whatever it holds (a '/', digits)")
        ->type_name("NAME");
    frames->add_option("--user", o.user, "a user data column instead of a node")->type_name("NAME");

    CLI::App* chart = cli.Command("chart", "FILE OUT.svg [--top N] [--nodes LIST] [--budget MS]",
                                  "An SVG line chart of ms/frame in every saved frame, of the busiest\n"
                                  "leaves (so that no line is the sum of others) or of the chosen nodes.\n"
                                  "The y axis covers the 99th percentile when a few frames stand far\n"
                                  "above it; those are marked at the top edge and listed.");
    chart->add_option("FILE", o.file, "the profile data file")->required();
    chart->add_option("OUT.svg", o.out, "the chart, '-' for stdout; replaced only when complete")->required();
    // The default in this text repeats the initial value of Options::top, and the range repeats
    // the one in CheckTop.
    chart->add_option("--top", o.top, "how many of the busiest leaves (1 to 10, default 5)")
        ->check(CLI::Validator(CheckTop, "", "N"))
        ->type_name("N");
    // TakeAll keeps the values of a repeated --nodes instead of refusing it; Run then goes through
    // all of them.
    chart->add_option("--nodes", o.nodes, "the nodes to draw: indices, paths or names, comma-separated (at most 10)")
        ->type_name("LIST")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    chart->add_option("--budget", o.budget, "draws the frame budget, in milliseconds, as a line")
        ->check(CLI::Validator(CheckBudget, "", "MS"))
        ->type_name("MS");

    CLI::App* exp = cli.Command("export", "FILE OUT [--format chrome|csv]",
                                "The run as a Trace Event Format file that Perfetto and chrome://tracing\n"
                                "open (one complete event per node per frame, children nested in their\n"
                                "parent, frames laid end to end, user data as counters), or as CSV (one\n"
                                "row per saved frame: frame, frame counter, the user data columns, then\n"
                                "each node's milliseconds, one column per node headed by its path).");
    exp->add_option("FILE", o.file, "the profile data file")->required();
    exp->add_option("OUT", o.out, "the file to write, '-' for stdout; replaced only when complete")->required();
    // The match is exact, so "CSV" is refused by the parser and never reaches Run.
    exp->add_option("--format", o.format, "chrome (the default) or csv")
        ->check(CLI::IsMember({"chrome", "csv"}))
        ->type_name("chrome|csv");

    CLI::App* compare = cli.Command("compare", "A.pfl B.pfl",
                                    "For every node of either run, matched by path: ms/frame in A and in B\n"
                                    "and the change in percent.");
    compare->add_option("A.pfl", o.file, "the first run")->required();
    compare->add_option("B.pfl", o.second, "the second run")->required();

    CLI::App* demo = cli.Command("demo", "FILE",
                                 "Profiles a small synthetic game loop for 300 frames with CPerfManager\n"
                                 "and saves it to FILE, replacing FILE once the run is complete.");
    demo->add_option("FILE", o.file, "the profile data file to write")->required();

    cli.Footer(kFooter);

    // The callback turns both kinds of exception into an exit status. Other exceptions are not
    // caught here.
    return cli.Run(argc, argv, [&](CLI::App* command) {
        try {
            return Run(command->get_name(), command, o);
        } catch (const Usage& u) {
            return vanttool::UsageLine(u.message);
        } catch (const vantprof::Error& e) {
            vanttool::ErrorLine(e.message);
            return kExitFailed;
        }
    });
}
