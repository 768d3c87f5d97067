// vantprof: reads profile data files (".pfl") written by CPerfManager.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "vantprof/Reports.h"

namespace {

const char kUsage[] =
    "usage: vantprof COMMAND ARGS   (vantprof COMMAND --help for one command)\n"
    "\n"
    "Reads profile data files written by CPerfManager::SaveDataFrame.\n"
    "\n"
    "commands:\n"
    "  summary FILE                 the node tree: index, calls, total and self\n"
    "                               milliseconds, ms/frame, share of the parent;\n"
    "                               then the user data columns' totals\n"
    "  frames FILE NODE             one node's time in every frame, its average,\n"
    "                               maximum and minimum (also --name NAME, or\n"
    "                               --user NAME for a user data column)\n"
    "  chart FILE OUT.svg           an SVG line chart of the busiest leaves\n"
    "                               (--top N, --nodes LIST, --budget MS)\n"
    "  export FILE OUT              the run as a trace for Perfetto or\n"
    "                               chrome://tracing (--format chrome) or as CSV\n"
    "                               (--format csv)\n"
    "  compare A.pfl B.pfl          both runs' ms/frame per node and the change\n"
    "  demo FILE                    profiles a small synthetic game loop for 300\n"
    "                               frames and saves it to FILE (replacing it\n"
    "                               once the run is complete)\n"
    "  --help                       this text\n"
    "  --version                    the version of vantprof\n"
    "  --version                    the version of vantprof\n"
    "\n"
    "NODE is an index (as summary shows it), a path of names from the root such\n"
    "as Frame/Update, or a name only one node has. ms/frame is milliseconds per\n"
    "counted frame (the frame counters of the saved frames; a saved frame that\n"
    "counted none counts as one). OUT - is stdout. A file cut short inside a\n"
    "frame is reported as damaged after the output for its whole frames.\n"
    "Exit status 0 on success, 1 on an error, 2 on a usage error.\n";

struct Usage {
    std::string message;
};

struct CommandDef {
    const char* name;
    size_t minArgs, maxArgs;
    std::vector<const char*> options;  // each takes a value
    const char* help;
};

const CommandDef kCommands[] = {
    {"summary", 1, 1, {},
     "usage: vantprof summary FILE\n"
     "\n"
     "The node tree of FILE: each node's index (the handle frames and chart take),\n"
     "calls, total and self milliseconds (self: less its children's), ms/frame of\n"
     "both, and its share of its parent; then each user data column's total, its\n"
     "value per frame and its extremes. ms/frame is per counted frame.\n"},
    {"frames", 1, 2, {"--name", "--user"},
     "usage: vantprof frames FILE NODE\n"
     "       vantprof frames FILE --name NAME\n"
     "       vantprof frames FILE --user NAME\n"
     "\n"
     "One node's time in every saved frame: frames counted, calls, milliseconds\n"
     "and ms/frame, then the average, maximum and minimum ms/frame. NODE is an\n"
     "index, a path of names from the root (Frame/Update) or a name only one node\n"
     "has; --name NAME takes NAME as a name whatever it holds (a '/', digits).\n"
     "--user NAME lists a user data column's value in every frame instead.\n"},
    {"chart", 2, 2, {"--nodes", "--top", "--budget"},
     "usage: vantprof chart FILE OUT.svg [--top N] [--nodes LIST] [--budget MS]\n"
     "\n"
     "An SVG line chart of ms/frame in every saved frame. By default the N busiest\n"
     "leaves (--top, 1 to 10, default 5), so that no line is the sum of others;\n"
     "--nodes chooses the nodes instead: a comma-separated list of indices, paths\n"
     "or names (may be given more than once, at most 10 nodes). The y axis covers\n"
     "the 99th percentile when a few frames stand far above it; those are marked\n"
     "at the top edge and listed. --budget draws the frame budget as a line.\n"
     "OUT.svg - writes the chart to stdout.\n"},
    {"export", 2, 2, {"--format"},
     "usage: vantprof export FILE OUT [--format chrome|csv]\n"
     "\n"
     "--format chrome (the default): a Trace Event Format file that Perfetto and\n"
     "chrome://tracing open: one complete event per node per frame, children\n"
     "nested in their parent, frames laid end to end, user data as counters.\n"
     "--format csv: one row per saved frame (frame, frame counter, the user data\n"
     "columns, then each node's milliseconds in that frame, one column per node\n"
     "headed by its path). OUT - writes to stdout.\n"},
    {"compare", 2, 2, {},
     "usage: vantprof compare A.pfl B.pfl\n"
     "\n"
     "For every node of either run, matched by path: ms/frame in A and in B and\n"
     "the change in percent (each run's time per its own counted frames).\n"},
    {"demo", 1, 1, {},
     "usage: vantprof demo FILE\n"
     "\n"
     "Profiles a small synthetic game loop for 300 frames with CPerfManager and\n"
     "saves it to FILE, replacing FILE once the run is complete.\n"},
};

struct Parsed {
    std::vector<std::string> args;
    std::map<std::string, std::vector<std::string>> options;
    const std::string* Option(const char* name) const
    {
        const auto it = options.find(name);
        return it == options.end() ? nullptr : &it->second.back();
    }
};

// Options before or after the arguments, "--opt VALUE" or "--opt=VALUE";
// "--" ends the options.
Parsed Parse(const CommandDef& def, const std::vector<std::string>& argv, bool& help)
{
    Parsed out;
    bool options = true;
    for (size_t i = 1; i < argv.size(); ++i) {
        const std::string& a = argv[i];
        if (options && a == "--") {
            options = false;
        } else if (options && (a == "--help" || a == "-h")) {
            help = true;
        } else if (options && a.size() > 1 && a[0] == '-') {
            const size_t eq = a.find('=');
            const std::string name = a.substr(0, eq);
            bool known = false;
            for (const char* o : def.options) known = known || name == o;
            if (!known) throw Usage{"'" + std::string(def.name) + "' has no option '" + name + "'"};
            if (eq != std::string::npos) {
                out.options[name].push_back(a.substr(eq + 1));
            } else {
                if (i + 1 >= argv.size()) throw Usage{name + " takes a value"};
                out.options[name].push_back(argv[++i]);
            }
        } else {
            out.args.push_back(a);
        }
    }
    if (help) return out;
    if (out.args.size() < def.minArgs || out.args.size() > def.maxArgs)
        throw Usage{"'" + std::string(def.name) + "' takes " +
                    (def.minArgs == def.maxArgs ? std::to_string(def.minArgs)
                                                  : std::to_string(def.minArgs) + " or " + std::to_string(def.maxArgs)) +
                    " argument" + (def.maxArgs == 1 ? "" : "s")};
    return out;
}

long Number(const std::string& option, const std::string& text, long low, long high)
{
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || errno || n < low || n > high)
        throw Usage{option + " takes a number from " + std::to_string(low) + " to " + std::to_string(high)};
    return n;
}

// What a damaged file still gave is out; now the failure.
int Finish(const vantprof::ProfileData& p)
{
    if (!p.Damage().empty())
        throw vantprof::Error{"'" + p.File() + "' is damaged: " + p.Damage() + "; only its whole frames were read"};
    return 0;
}

int Run(const std::vector<std::string>& argv)
{
    using namespace vantprof;
    if (argv.empty()) throw Usage{"no command"};
    const std::string& cmd = argv[0];
    if (cmd == "--help" || cmd == "-h" || cmd == "help") {
        for (const CommandDef& c : kCommands)
            if (argv.size() == 2 && argv[1] == c.name) {
                std::fputs(c.help, stdout);
                return 0;
            }
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (cmd == "--version") {
        std::printf("vantprof %s\n", VANT_VERSION);
        return 0;
    }
    const CommandDef* def = nullptr;
    for (const CommandDef& c : kCommands)
        if (cmd == c.name) def = &c;
    if (!def) throw Usage{"unknown command '" + cmd + "'"};
    bool help = false;
    const Parsed a = Parse(*def, argv, help);
    if (help) {
        std::fputs(def->help, stdout);
        return 0;
    }

    if (cmd == "summary") {
        ProfileData p(a.args[0]);
        Summary(p);
        return Finish(p);
    }
    if (cmd == "frames") {
        const std::string* name = a.Option("--name");
        const std::string* user = a.Option("--user");
        if ((a.args.size() == 2) + (name != nullptr) + (user != nullptr) != 1)
            throw Usage{"'frames' takes one of NODE, --name NAME and --user NAME"};
        ProfileData p(a.args[0]);
        if (user)
            UserFrames(p, p.FindUser(*user));
        else
            Frames(p, name ? p.FindName(*name) : p.Find(a.args[1]));
        return Finish(p);
    }
    if (cmd == "chart") {
        ChartOptions options;
        if (const std::string* top = a.Option("--top")) options.top = static_cast<int>(Number("--top", *top, 1, 10));
        if (const std::string* budget = a.Option("--budget")) {
            char* end = nullptr;
            options.budget = std::strtod(budget->c_str(), &end);
            if (budget->empty() || *end || !(options.budget > 0) || options.budget > 1e9)
                throw Usage{"--budget takes milliseconds per frame, such as 16.7"};
        }
        ProfileData p(a.args[0]);
        const auto nodes = a.options.find("--nodes");
        if (nodes != a.options.end())
            for (const std::string& list : nodes->second)
                for (size_t start = 0;;) {
                    const size_t comma = list.find(',', start);
                    const std::string which = list.substr(start, comma - start);
                    if (!which.empty()) options.nodes.push_back(p.Find(which));
                    if (comma == std::string::npos) break;
                    start = comma + 1;
                }
        if (options.nodes.size() > 10) throw Usage{"--nodes takes at most 10 nodes"};
        if (nodes != a.options.end() && options.nodes.empty()) throw Usage{"--nodes takes a list of nodes"};
        Chart(p, a.args[1], options);
        if (a.args[1] != "-") std::printf("wrote %s\n", a.args[1].c_str());
        return Finish(p);
    }
    if (cmd == "export") {
        ExportFormat format = ExportFormat::Chrome;
        if (const std::string* f = a.Option("--format")) {
            if (*f == "csv")
                format = ExportFormat::Csv;
            else if (*f != "chrome")
                throw Usage{"--format takes chrome or csv"};
        }
        ProfileData p(a.args[0]);
        Export(p, format, a.args[1]);
        if (a.args[1] != "-") std::printf("wrote %s\n", a.args[1].c_str());
        return Finish(p);
    }
    if (cmd == "compare") {
        ProfileData first(a.args[0]), second(a.args[1]);
        Compare(first, second);
        Finish(first);
        return Finish(second);
    }
    Demo(a.args[0], 300);
    std::printf("wrote 300 frames to %s\n", a.args[0].c_str());
    return 0;
}

// Errors stay on one line whatever names they quote.
std::string OneLine(std::string s)
{
    for (char& c : s)
        if (c == '\n' || c == '\r') c = ' ';
    return s;
}

// Output that never reached stdout is a failure, not a success.
int CheckStdout(int status)
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "vantprof: cannot write to stdout: %s\n", std::strerror(errno));
        return 1;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        return CheckStdout(Run(args));
    } catch (const Usage& u) {
        std::fprintf(stderr, "vantprof: %s (try 'vantprof --help')\n", OneLine(u.message).c_str());
        return 2;
    } catch (const vantprof::Error& e) {
        std::fprintf(stderr, "vantprof: %s\n", OneLine(e.message).c_str());
        if (e.message.rfind("cannot write to stdout", 0) != 0) CheckStdout(1);
        return 1;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "vantprof: out of memory\n");
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vantprof: %s\n", e.what());
        return 1;
    }
}
