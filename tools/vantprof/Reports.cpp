// Reports.cpp: vantprof summary and frames.
#include "vantprof/Reports.h"

#include <cinttypes>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace vantprof {

namespace {

// Deeper levels are still listed, at the deepest indentation.
constexpr int kMaxIndent = 24;

std::string Share(int64_t part, int64_t whole)
{
    if (whole <= 0) return "-";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", 100.0 * static_cast<double>(part) / static_cast<double>(whole));
    return buf;
}

}  // namespace

void Summary(ProfileData& p)
{
    const auto& nodes = p.Nodes();
    std::printf("file:       %s\n", p.File().c_str());
    std::printf("tick rate:  %" PRId64 " ticks/s\n", p.TickRate());
    std::printf("nodes:      %zu (root included)\n", nodes.size());
    std::printf("frames:     %d saved, %" PRId64 " counted\n", p.Frames(), p.CountedFrames());
    for (const std::string& name : p.UserNames()) std::printf("user data:  %s\n", name.c_str());
    std::printf("\n%-40s %10s %12s %10s %8s\n", "node", "calls", "total ms", "ms/frame", "% parent");

    const double frames = static_cast<double>(p.CountedFrames());
    // Depth-first over the tree without recursion: (node, depth) pairs.
    std::vector<std::pair<int, int>> todo;
    for (auto c = nodes[0].children.rbegin(); c != nodes[0].children.rend(); ++c) todo.emplace_back(*c, 0);
    while (!todo.empty()) {
        const auto [n, depth] = todo.back();
        todo.pop_back();
        const NodeInfo& node = nodes[n];
        const std::string label = std::string(2 * static_cast<size_t>(depth < kMaxIndent ? depth : kMaxIndent), ' ') + node.name;
        const double total = p.Ms(node.ticks);
        std::printf("%-40s %10" PRId64 " %12.3f %10.4f %8s\n", label.c_str(), node.calls, total,
                    frames > 0 ? total / frames : 0.0, Share(node.ticks, nodes[node.parent].ticks).c_str());
        for (auto c = node.children.rbegin(); c != node.children.rend(); ++c) todo.emplace_back(*c, depth + 1);
    }
}

void Frames(ProfileData& p, const std::string& which)
{
    const int node = p.Find(which);
    const std::vector<int64_t> times = p.Series(node);
    std::printf("node %d: %s\n", node, p.PathOf(node).c_str());
    if (times.empty()) {
        std::printf("no frames\n");
        return;
    }
    std::printf("%8s %12s\n", "frame", "time ms");
    size_t maxAt = 0, minAt = 0;
    double sum = 0;
    for (size_t k = 0; k < times.size(); ++k) {
        std::printf("%8zu %12.4f\n", k, p.Ms(times[k]));
        sum += p.Ms(times[k]);
        if (times[k] > times[maxAt]) maxAt = k;
        if (times[k] < times[minAt]) minAt = k;
    }
    std::printf("average: %.4f ms per frame\n", sum / static_cast<double>(times.size()));
    std::printf("maximum: %.4f ms at frame %zu\n", p.Ms(times[maxAt]), maxAt);
    std::printf("minimum: %.4f ms at frame %zu\n", p.Ms(times[minAt]), minAt);
}

}  // namespace vantprof
