// BenchMain.cpp: runs every benchmark interleaved and prints the comparisons.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "VantBench.h"

namespace vant_bench {

namespace {

// Runs the registered benchmarks and follows the library's usual console output with one line per
// vant/peer pair. Goals arrive in the Limits map through Limit and Record, normally from static
// initializers before main starts. While benchmarks run, RatioReporter collects median times under
// the comparison and role that SplitName takes from each name. Finalize then joins the two roles,
// divides vant by peer and looks the goal up under the same comparison name.
std::map<std::string, double>& Limits()
{
    // Built on the first call, so a goal registered by another source file's static initializer
    // finds the map ready whatever the initialization order.
    static std::map<std::string, double> limits;
    return limits;
}

// Splits "a/vant/b" into the comparison "a/b" and the role "vant".
bool SplitName(const std::string& name, std::string& comparison, std::string& role)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t cut = name.find('/', start);
        // For the last part cut is npos, and substr cuts the oversized count back to the end of
        // the name.
        parts.push_back(name.substr(start, cut - start));
        if (cut == std::string::npos) break;
        start = cut + 1;
    }
    comparison.clear();
    role.clear();
    for (const std::string& p : parts) {
        // Only the first role segment counts; a later one stays in the comparison name.
        if (role.empty() && (p == "vant" || p == "peer")) {
            role = p;
            continue;
        }
        // Drops the settings the library may append, so the result still matches the name given to
        // Limit: "md5/64KiB/vant/repeats:7" gives "md5/64KiB" and "vant".
        if (p.rfind("repeats:", 0) == 0 || p.rfind("iterations:", 0) == 0 ||
            p.rfind("min_time:", 0) == 0 || p == "real_time" || p == "process_time")
            continue;
        if (!comparison.empty()) comparison += '/';
        comparison += p;
    }
    return !role.empty();
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Medians exist only when a benchmark is repeated, so a run with one repetition adds
            // nothing to the table.
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
            std::string comparison, role;
            if (!SplitName(run.run_name.str(), comparison, role)) continue;
            // The time is already scaled to the run's unit, and one unit is kept per comparison,
            // so both sides must register the same unit for the ratio to hold.
            m_medians[comparison][role] = run.GetAdjustedRealTime();
            m_units[comparison] = benchmark::GetTimeUnitString(run.time_unit);
        }
    }

    // Pairing waits until here because interleaved runs can deliver the two roles in either order.
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-44s %14s %14s %8s %6s %s\n", "comparison (median)", "vant", "peer", "ratio", "goal", "");
        int within = 0, over = 0;
        for (const auto& [comparison, roles] : m_medians) {
            auto v = roles.find("vant"), p = roles.find("peer");
            // Leaves out a comparison with one side missing, for instance after a filter, and
            // keeps a zero peer time out of the division.
            if (v == roles.end() || p == roles.end() || p->second <= 0) continue;
            const double ratio = v->second / p->second;
            char goal[16] = "-";
            const char* verdict = "record (no goal)";
            auto l = Limits().find(comparison);
            // A goal of 0 counts as no goal, and such a line enters neither total. With goal 1.2,
            // medians of 110 and 100 give 1.10, "within"; 130 and 100 give 1.30, "over".
            if (l != Limits().end() && l->second > 0) {
                std::snprintf(goal, sizeof goal, "%.2f", l->second);
                verdict = ratio <= l->second ? "within" : "over";
                ++(ratio <= l->second ? within : over);
            }
            const std::string& unit = m_units[comparison];
            std::printf("%-44s %11.1f %-2s %11.1f %-2s %8.2f %6s %s\n", comparison.c_str(), v->second,
                        unit.c_str(), p->second, unit.c_str(), ratio, goal, verdict);
        }
        std::printf("\n%d within their goals, %d over\n", within, over);
        std::fflush(stdout);
    }

private:
    std::map<std::string, std::map<std::string, double>> m_medians;
    std::map<std::string, std::string> m_units;
};

}  // namespace

bool Limit(const std::string& comparison, double maxRatio)
{
    // A second call for the same comparison replaces the first goal. The constant true result lets
    // the macros call this as the initializer of a static bool.
    Limits()[comparison] = maxRatio;
    return true;
}

bool Record(const std::string& comparison) { return Limit(comparison, 0); }

}  // namespace vant_bench

int main(int argc, char** argv)
{
    // Defaults for a comparison run: seven repetitions, interleaved, medians.
    std::vector<std::string> defaults = {"--benchmark_repetitions=7",
                                         "--benchmark_enable_random_interleaving=true",
                                         "--benchmark_report_aggregates_only=true"};
    // These pointers refer into argv and the strings in defaults, so defaults must stay alive and
    // unchanged while they are in use.
    std::vector<char*> args;
    args.push_back(argv[0]);
    for (std::string& d : defaults) args.push_back(d.data());
    // The user's arguments come after the defaults, so a repeated flag takes the user's value.
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    int n = static_cast<int>(args.size());
    // Initialize removes the flags it knows and lowers n, which leaves only unknown arguments for
    // the check that follows.
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;
    vant_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
