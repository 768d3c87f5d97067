// Export.cpp: vantprof export, a run as a trace for timeline viewers or as CSV.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "vantprof/Output.h"
#include "vantprof/Reports.h"

namespace vantprof {

namespace {

// Nanoseconds from the start of the run; every boundary is rounded alike,
// so a child's event never ends after its parent's.
int64_t Nanoseconds(const ProfileData& p, int64_t ticks)
{
    const long double ns = static_cast<long double>(ticks) * 1e9L / p.TickRate();
    constexpr long double kMost = 4e18L;  // far beyond any run; keeps end - start in range
    return static_cast<int64_t>(std::llround(std::clamp(ns, -kMost, kMost)));
}

// Sums of spans from a file stop at the largest value instead of overflowing.
int64_t Plus(int64_t a, int64_t b)
{
    return a > std::numeric_limits<int64_t>::max() - b ? std::numeric_limits<int64_t>::max() : a + b;
}

// Microseconds with three decimals, the unit of the trace format.
std::string Micro(int64_t ns)
{
    char buf[48];
    const char* sign = ns < 0 ? "-" : "";
    const uint64_t v = ns < 0 ? 0 - static_cast<uint64_t>(ns) : static_cast<uint64_t>(ns);
    std::snprintf(buf, sizeof buf, "%s%" PRIu64 ".%03" PRIu64, sign, v / 1000, v % 1000);
    return buf;
}

std::string Chrome(const ProfileData& p)
{
    const auto& nodes = p.Nodes();
    // Children in the order the run first met them, as on a timeline.
    std::vector<std::vector<int>> kids(nodes.size());
    for (size_t i = 1; i < nodes.size(); ++i) kids[static_cast<size_t>(nodes[i].parent)].push_back(static_cast<int>(i));

    std::string json = "{\"displayTimeUnit\":\"ms\",\"otherData\":{\"file\":" + JsonString(p.File()) +
                       ",\"tickRate\":" + std::to_string(p.TickRate()) + "},\"traceEvents\":[\n";
    json += "{\"name\":\"process_name\",\"ph\":\"M\",\"pid\":1,\"tid\":1,\"args\":{\"name\":" + JsonString(p.File()) +
            "}}";
    // The tree in depth-first order: a node's span (below) needs its children's first.
    std::vector<int> order;
    for (std::vector<int> todo(kids[0].rbegin(), kids[0].rend()); !todo.empty();) {
        const int n = todo.back();
        todo.pop_back();
        order.push_back(n);
        todo.insert(todo.end(), kids[static_cast<size_t>(n)].rbegin(), kids[static_cast<size_t>(n)].rend());
    }
    std::vector<int64_t> span(nodes.size()), start(nodes.size());
    int64_t frameStart = 0;  // ticks
    for (int k = 0; k < p.Frames(); ++k) {
        for (size_t u = 0; u < p.UserNames().size(); ++u)
            json += ",\n{\"name\":" + JsonString(p.UserNames()[u]) + ",\"ph\":\"C\",\"ts\":" +
                    Micro(Nanoseconds(p, frameStart)) + ",\"pid\":1,\"tid\":1,\"args\":{\"value\":" +
                    std::to_string(p.User(static_cast<int>(u), k)) + "}}";
        // A node's event spans its time, or its children's when they add up
        // to more (a sample left open across a save), so that they nest.
        for (auto n = order.rbegin(); n != order.rend(); ++n) {
            int64_t children = 0;
            for (int c : kids[static_cast<size_t>(*n)]) children = Plus(children, span[static_cast<size_t>(c)]);
            span[static_cast<size_t>(*n)] = std::max(std::max<int64_t>(p.Ticks(*n, k), 0), children);
        }
        // Children laid end to end from their parent's start, in the order met.
        int64_t at = frameStart;
        for (int c : kids[0]) {
            start[static_cast<size_t>(c)] = at;
            at = Plus(at, span[static_cast<size_t>(c)]);
        }
        for (int n : order) {
            const size_t i = static_cast<size_t>(n);
            int64_t child = start[i];
            for (int c : kids[i]) {
                start[static_cast<size_t>(c)] = child;
                child = Plus(child, span[static_cast<size_t>(c)]);
            }
            if (p.Calls(n, k) == 0 && span[i] == 0) continue;  // not entered in this frame
            const int64_t from = Nanoseconds(p, start[i]), to = Nanoseconds(p, Plus(start[i], span[i]));
            json += ",\n{\"name\":" + JsonString(nodes[i].name) + ",\"cat\":\"vantprof\",\"ph\":\"X\",\"ts\":" +
                    Micro(from) + ",\"dur\":" + Micro(to - from) + ",\"pid\":1,\"tid\":1,\"args\":{\"frame\":" +
                    std::to_string(k) + ",\"node\":" + std::to_string(n) + ",\"calls\":" +
                    std::to_string(p.Calls(n, k)) + ",\"ticks\":" + std::to_string(p.Ticks(n, k)) +
                    ",\"path\":" + JsonString(p.PathOf(n)) + "}}";
        }
        frameStart = at;
    }
    return json + "\n]}\n";
}

std::string Csv(const ProfileData& p)
{
    std::string csv = "frame,frame counter";
    for (const std::string& name : p.UserNames()) csv += "," + CsvField(name);
    for (size_t i = 1; i < p.Nodes().size(); ++i) csv += "," + CsvField(p.PathOf(static_cast<int>(i)));
    csv += "\r\n";
    char buf[48];
    for (int k = 0; k < p.Frames(); ++k) {
        csv += std::to_string(k) + "," + std::to_string(p.Counter(k));
        for (size_t u = 0; u < p.UserNames().size(); ++u) csv += "," + std::to_string(p.User(static_cast<int>(u), k));
        for (size_t i = 1; i < p.Nodes().size(); ++i) {
            std::snprintf(buf, sizeof buf, ",%.6f", p.Ms(p.Ticks(static_cast<int>(i), k)));
            csv += buf;
        }
        csv += "\r\n";
    }
    return csv;
}

}  // namespace

void Export(const ProfileData& p, ExportFormat format, const std::string& out)
{
    RefuseOverwritingInput(out, p.File());
    WriteOutput(out, format == ExportFormat::Chrome ? Chrome(p) : Csv(p));
}

}  // namespace vantprof
