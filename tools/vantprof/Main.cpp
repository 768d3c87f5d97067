// vantprof: reads profile data files (".pfl") written by CPerfManager.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "vantprof/Reports.h"

namespace {

const char kUsage[] =
    "usage: vantprof COMMAND ARGS\n"
    "\n"
    "Reads profile data files written by CPerfManager::SaveDataFrame.\n"
    "\n"
    "commands:\n"
    "  summary FILE                 the node tree: calls, total and average\n"
    "                               milliseconds per frame, share of the parent\n"
    "  frames FILE NODE             one node's time in every frame, its average,\n"
    "                               maximum and minimum; NODE is an index, a\n"
    "                               path such as Frame/Update, or a unique name\n"
    "  chart FILE OUT.svg [--nodes N]\n"
    "                               an SVG line chart of the N nodes with the\n"
    "                               most time (default 5, at most 10)\n"
    "  demo FILE                    profiles a small synthetic game loop for 300\n"
    "                               frames and saves it to FILE (replacing it\n"
    "                               once the run is complete)\n"
    "  --help                       this text\n"
    "  --version                    the version of vantprof\n"
    "\n"
    "Times are milliseconds from the file's tick rate. Exit status 0 on\n"
    "success, 1 on an error, 2 on a usage error.\n";

struct Usage {
    std::string message;
};

// Errors stay on one line whatever names they quote.
std::string OneLine(std::string s)
{
    for (char& c : s)
        if (c == '\n' || c == '\r') c = ' ';
    return s;
}

int Run(const std::vector<std::string>& args)
{
    using namespace vantprof;
    if (args.empty()) throw Usage{"no command"};
    const std::string& cmd = args[0];
    auto need = [&](size_t count) {
        if (args.size() != count + 1) throw Usage{"'" + cmd + "' takes " + std::to_string(count) + " argument" +
                                                  (count == 1 ? "" : "s")};
    };
    if (cmd == "--help" || cmd == "-h" || cmd == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (cmd == "--version") {
        std::printf("vantprof %s\n", VANT_VERSION);
        return 0;
    }
    if (cmd == "summary") {
        need(1);
        ProfileData p(args[1]);
        Summary(p);
        return 0;
    }
    if (cmd == "frames") {
        need(2);
        ProfileData p(args[1]);
        Frames(p, args[2]);
        return 0;
    }
    if (cmd == "chart") {
        int nodes = 5;
        if (args.size() == 5 && args[3] == "--nodes") {
            char* end = nullptr;
            const long n = std::strtol(args[4].c_str(), &end, 10);
            if (args[4].empty() || *end || n < 1 || n > 10) throw Usage{"--nodes takes a number from 1 to 10"};
            nodes = static_cast<int>(n);
        } else {
            need(2);
        }
        ProfileData p(args[1]);
        Chart(p, args[2], nodes);
        std::printf("wrote %s\n", args[2].c_str());
        return 0;
    }
    if (cmd == "demo") {
        need(1);
        Demo(args[1], 300);
        std::printf("wrote 300 frames to %s\n", args[1].c_str());
        return 0;
    }
    throw Usage{"unknown command '" + cmd + "'"};
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        return Run(args);
    } catch (const Usage& u) {
        std::fprintf(stderr, "vantprof: %s (try 'vantprof --help')\n", OneLine(u.message).c_str());
        return 2;
    } catch (const vantprof::Error& e) {
        std::fprintf(stderr, "vantprof: %s\n", OneLine(e.message).c_str());
        return 1;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "vantprof: out of memory\n");
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vantprof: %s\n", e.what());
        return 1;
    }
}
