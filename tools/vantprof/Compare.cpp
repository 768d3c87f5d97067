// Compare.cpp: vantprof compare, two runs side by side, nodes matched by path.
#include <cinttypes>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "vantprof/Output.h"
#include "vantprof/Reports.h"

namespace vantprof {

namespace {

// Nodes in tree order (busiest child first), each keyed by its path and the
// number of earlier nodes of the same path: two call paths of equal names
// (two name pointers with one text) still pair up in order of creation.
std::vector<std::pair<std::string, int>> Keyed(const ProfileData& p)
{
    std::vector<std::pair<std::string, int>> out;
    std::map<std::string, int> seen;
    // Keys are settled in a first pass by node index, because numbering follows creation order
    // while the result follows tree order.
    std::vector<std::string> keyOf(p.Nodes().size());
    for (size_t i = 1; i < p.Nodes().size(); ++i) {
        const std::string path = p.PathOf(static_cast<int>(i));
        // The first node of a path keeps the plain path as its key; the second gets "#2", the
        // third "#3".
        const int n = seen[path]++;
        keyOf[i] = n ? path + "#" + std::to_string(n + 1) : path;
    }
    // A stack of nodes still to visit. Children go on in reverse so that the first child comes off
    // first, and a node's whole subtree is listed before its next sibling.
    std::vector<int> todo(p.Nodes()[0].children.rbegin(), p.Nodes()[0].children.rend());
    while (!todo.empty()) {
        const int n = todo.back();
        todo.pop_back();
        out.emplace_back(keyOf[static_cast<size_t>(n)], n);
        const auto& children = p.Nodes()[static_cast<size_t>(n)].children;
        todo.insert(todo.end(), children.rbegin(), children.rend());
    }
    return out;
}

std::string Cell(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4f", v);
    return buf;
}

std::string Change(double a, double b)
{
    // Tested before the zero case, so a node idle in both runs reads "0.0%" and not "new time".
    if (a == b) return "0.0%";
    if (a == 0) return "new time";
    char buf[32];
    // Relative to run a, with the sign always shown: 2 to 2.5 gives "+25.0%".
    std::snprintf(buf, sizeof buf, "%+.1f%%", 100.0 * (b - a) / a);
    return buf;
}

}  // namespace

void Compare(const ProfileData& a, const ProfileData& b)
{
    std::printf("a: %s (%d saved frames, %" PRId64 " counted)\n", a.File().c_str(), a.Frames(), a.CountedFrames());
    std::printf("b: %s (%d saved frames, %" PRId64 " counted)\n", b.File().c_str(), b.Frames(), b.CountedFrames());
    std::printf("ms/frame: milliseconds per counted frame of each run\n\n");
    std::printf("%-50s %12s %12s %10s\n", "node", "a ms/frame", "b ms/frame", "change");

    const auto inA = Keyed(a), inB = Keyed(b);
    // Finds b's node for a key of a; the list itself is kept for its order.
    std::map<std::string, int> bByKey;
    for (const auto& [key, n] : inB) bByKey[key] = n;
    std::map<std::string, bool> shown;
    for (const auto& [key, n] : inA) {
        // Time per counted frame, not total ticks, so that runs of different lengths can be
        // compared.
        const double ma = a.MsPerFrame(a.Nodes()[static_cast<size_t>(n)].ticks);
        const auto other = bByKey.find(key);
        // Remembers the keys of a, so that the last loop prints just the nodes a lacks.
        shown[key] = true;
        if (other == bByKey.end()) {
            std::printf("%s %12s %12s %10s\n", PadRight(key, 50).c_str(), Cell(ma).c_str(), "-", "only in a");
            continue;
        }
        const double mb = b.MsPerFrame(b.Nodes()[static_cast<size_t>(other->second)].ticks);
        std::printf("%s %12s %12s %10s\n", PadRight(key, 50).c_str(), Cell(ma).c_str(), Cell(mb).c_str(),
                    Change(ma, mb).c_str());
    }
    // What is left of b follows after all of a's rows, in b's own tree order.
    for (const auto& [key, n] : inB)
        if (!shown.count(key))
            std::printf("%s %12s %12s %10s\n", PadRight(key, 50).c_str(), "-",
                        Cell(b.MsPerFrame(b.Nodes()[static_cast<size_t>(n)].ticks)).c_str(), "only in b");
}

}  // namespace vantprof
