// Export.cpp: vantprof export, a run as a trace for timeline viewers or as CSV.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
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
    return static_cast<int64_t>(std::llround(static_cast<long double>(ticks) * 1e9L / p.TickRate()));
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
    int64_t frameStart = 0;  // ticks
    struct Open {
        int node;
        int64_t start;  // ticks
    };
    for (int k = 0; k < p.Frames(); ++k) {
        for (size_t u = 0; u < p.UserNames().size(); ++u)
            json += ",\n{\"name\":" + JsonString(p.UserNames()[u]) + ",\"ph\":\"C\",\"ts\":" +
                    Micro(Nanoseconds(p, frameStart)) + ",\"pid\":1,\"tid\":1,\"args\":{\"value\":" +
                    std::to_string(p.User(static_cast<int>(u), k)) + "}}";
        // Depth-first; each node's children are laid end to end from its start.
        std::vector<Open> todo;
        int64_t at = frameStart;
        for (int c : kids[0]) {
            todo.push_back({c, at});
            at += p.Ticks(c, k) > 0 ? p.Ticks(c, k) : 0;
        }
        std::reverse(todo.begin(), todo.end());
        while (!todo.empty()) {
            const Open o = todo.back();
            todo.pop_back();
            const int64_t ticks = p.Ticks(o.node, k) > 0 ? p.Ticks(o.node, k) : 0;
            if (p.Calls(o.node, k) == 0 && ticks == 0) continue;  // not entered in this frame
            const int64_t start = Nanoseconds(p, o.start), end = Nanoseconds(p, o.start + ticks);
            json += ",\n{\"name\":" + JsonString(nodes[static_cast<size_t>(o.node)].name) +
                    ",\"cat\":\"vantprof\",\"ph\":\"X\",\"ts\":" + Micro(start) + ",\"dur\":" + Micro(end - start) +
                    ",\"pid\":1,\"tid\":1,\"args\":{\"frame\":" + std::to_string(k) +
                    ",\"node\":" + std::to_string(o.node) + ",\"calls\":" + std::to_string(p.Calls(o.node, k)) +
                    ",\"path\":" + JsonString(p.PathOf(o.node)) + "}}";
            std::vector<Open> children;
            int64_t child = o.start;
            for (int c : kids[static_cast<size_t>(o.node)]) {
                children.push_back({c, child});
                child += p.Ticks(c, k) > 0 ? p.Ticks(c, k) : 0;
            }
            todo.insert(todo.end(), children.rbegin(), children.rend());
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
    WriteOutput(out, format == ExportFormat::Chrome ? Chrome(p) : Csv(p));
}

}  // namespace vantprof
