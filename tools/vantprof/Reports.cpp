// Reports.cpp: vantprof summary and frames.
#include "vantprof/Reports.h"

#include "vantprof/Output.h"

#include <cinttypes>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace vantprof {

namespace {

// Deeper levels are still listed, at the deepest indentation.
constexpr int kMaxIndent = 24;

// The percentage comes without a percent sign, which the column heading carries: 1 of 4 gives
// "25.0". A parent with no measured ticks would mean dividing by zero, so it gives "-" instead.
std::string Share(int64_t part, int64_t whole)
{
    if (whole <= 0) return "-";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", 100.0 * static_cast<double>(part) / static_cast<double>(whole));
    return buf;
}

// Summary, Frames and UserFrames print this head first, because their per-frame averages divide by
// counted frames, and one saved frame can stand for several of those.
void FrameCounts(const ProfileData& p)
{
    std::printf("frames:     %d saved, %" PRId64 " counted\n", p.Frames(), p.CountedFrames());
    std::printf("ms/frame:   milliseconds per counted frame (a saved frame counting none counts as one)\n");
}

}  // namespace

// Needs at least the root in Nodes(), since nodes[0] is read without a check.
void Summary(const ProfileData& p)
{
    const auto& nodes = p.Nodes();
    std::printf("file:       %s\n", p.File().c_str());
    std::printf("tick rate:  %" PRId64 " ticks/s\n", p.TickRate());
    std::printf("nodes:      %zu (root included)\n", nodes.size());
    FrameCounts(p);
    std::printf("\n%5s  %-40s %10s %12s %12s %10s %10s %8s\n", "#", "node", "calls", "total ms", "self ms", "ms/frame",
                "self/frame", "% parent");

    // Depth-first over the tree without recursion: (node, depth) pairs.
    std::vector<std::pair<int, int>> todo;
    // The root itself gets no row; its children start at depth 0. They are pushed in reverse
    // because the stack hands back the last one first: children 1 and 4 go in as 4, 1 and are
    // printed as 1, 4.
    for (auto c = nodes[0].children.rbegin(); c != nodes[0].children.rend(); ++c) todo.emplace_back(*c, 0);
    while (!todo.empty()) {
        // A copy, not a reference: pop_back ends the element's life, and the pushes below may move
        // the whole vector.
        const auto [n, depth] = todo.back();
        todo.pop_back();
        const NodeInfo& node = nodes[static_cast<size_t>(n)];
        const std::string label =
            std::string(2 * static_cast<size_t>(depth < kMaxIndent ? depth : kMaxIndent), ' ') + node.name;
        std::printf("%5d  %s %10" PRId64 " %12.3f %12.3f %10.4f %10.4f %8s\n", n, PadRight(label, 40).c_str(), node.calls,
                    p.Ms(node.ticks), p.Ms(node.self), p.MsPerFrame(node.ticks), p.MsPerFrame(node.self),
                    Share(node.ticks, nodes[static_cast<size_t>(node.parent)].ticks).c_str());
        // Pushed on top of the remaining siblings, so a node's whole subtree is printed before its
        // next sibling.
        for (auto c = node.children.rbegin(); c != node.children.rend(); ++c) todo.emplace_back(*c, depth + 1);
    }

    if (p.UserNames().empty()) return;
    std::printf("\n%5s  %-40s %14s %14s %12s %8s %12s %8s\n", "#", "user data", "total", "per frame", "minimum",
                "frame", "maximum", "frame");
    for (size_t u = 0; u < p.UserNames().size(); ++u) {
        int64_t total = 0;
        // Frame indexes are kept rather than values, so that the row can name the frame. The
        // strict comparisons below keep the earliest frame on a tie: values 3, 7, 7 give maxAt 1.
        int minAt = 0, maxAt = 0;
        for (int k = 0; k < p.Frames(); ++k) {
            const int v = p.User(static_cast<int>(u), k);
            total += v;
            if (v < p.User(static_cast<int>(u), minAt)) minAt = k;
            if (v > p.User(static_cast<int>(u), maxAt)) maxAt = k;
        }
        // Without frames, index 0 names no frame to read, so the row is printed with dashes and
        // the lookups further down are not reached.
        if (p.Frames() == 0) {
            std::printf("%5zu  %s %14d %14s %12s %8s %12s %8s\n", u, PadRight(p.UserNames()[u], 40).c_str(), 0, "-", "-", "-",
                        "-", "-");
            continue;
        }
        std::printf("%5zu  %s %14" PRId64 " %14.3f %12d %8d %12d %8d\n", u, PadRight(p.UserNames()[u], 40).c_str(), total,
                    static_cast<double>(total) / static_cast<double>(p.CountedFrames()),
                    p.User(static_cast<int>(u), minAt), minAt, p.User(static_cast<int>(u), maxAt), maxAt);
    }
}

// node must be a valid index into Nodes(); it is used here without a check.
void Frames(const ProfileData& p, int node)
{
    std::printf("node %d: %s\n", node, p.PathOf(node).c_str());
    FrameCounts(p);
    if (p.Frames() == 0) {
        std::printf("no frames\n");
        return;
    }
    std::printf("%8s %8s %8s %12s %10s\n", "frame", "counted", "calls", "time ms", "ms/frame");
    int maxAt = 0, minAt = 0;
    for (int k = 0; k < p.Frames(); ++k) {
        // The extremes are chosen by time per counted frame, not by the saved frame's whole time:
        // 12 ms over 4 counted frames is 3 ms/frame and ranks below 5 ms over one.
        const double perFrame = p.MsPerFrame(node, k);
        std::printf("%8d %8" PRId64 " %8d %12.4f %10.4f\n", k, p.FrameWeight(k), p.Calls(node, k), p.Ms(p.Ticks(node, k)),
                    perFrame);
        if (perFrame > p.MsPerFrame(node, maxAt)) maxAt = k;
        if (perFrame < p.MsPerFrame(node, minAt)) minAt = k;
    }
    // Taken from the node's total ticks, not as the mean of the rows. With 12 ms over 4 counted
    // frames and 5 ms over one, it is 17 / 5 = 3.4, where the rows' mean would be 4.
    std::printf("average: %.4f ms/frame\n", p.MsPerFrame(p.Nodes()[static_cast<size_t>(node)].ticks));
    std::printf("maximum: %.4f ms/frame at frame %d\n", p.MsPerFrame(node, maxAt), maxAt);
    std::printf("minimum: %.4f ms/frame at frame %d\n", p.MsPerFrame(node, minAt), minAt);
}

void UserFrames(const ProfileData& p, int column)
{
    std::printf("user data %d: %s\n", column, p.UserNames()[static_cast<size_t>(column)].c_str());
    FrameCounts(p);
    if (p.Frames() == 0) {
        std::printf("no frames\n");
        return;
    }
    std::printf("%8s %8s %12s\n", "frame", "counted", "value");
    int64_t total = 0;
    int maxAt = 0, minAt = 0;
    for (int k = 0; k < p.Frames(); ++k) {
        // Values are listed and compared as saved, without dividing by the frame's weight.
        const int v = p.User(column, k);
        std::printf("%8d %8" PRId64 " %12d\n", k, p.FrameWeight(k), v);
        total += v;
        if (v > p.User(column, maxAt)) maxAt = k;
        if (v < p.User(column, minAt)) minAt = k;
    }
    std::printf("total:   %" PRId64 "\n", total);
    // Divides by counted frames, unlike the rows, so the average can lie below the minimum: two
    // saved frames of value 10 that count 4 each give 20 / 8 = 2.5.
    std::printf("average: %.3f per frame\n", static_cast<double>(total) / static_cast<double>(p.CountedFrames()));
    std::printf("maximum: %d at frame %d\n", p.User(column, maxAt), maxAt);
    std::printf("minimum: %d at frame %d\n", p.User(column, minAt), minAt);
}

}  // namespace vantprof
