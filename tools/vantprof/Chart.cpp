// Chart.cpp: vantprof chart, an SVG line chart of node times per frame.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "vantprof/Output.h"
#include "vantprof/Reports.h"

namespace vantprof {

namespace {

// Pixel layout: the plot covers x 80 to 680 and y 50 to 470, and the legend starts at x 710,
// leaving 390 pixels up to the right edge.
constexpr int kWidth = 1100, kHeight = 580;
constexpr int kLeft = 80, kTop = 50, kPlotW = 600, kPlotH = 420;
constexpr int kLegendX = kLeft + kPlotW + 30;
constexpr size_t kLegendWidth = 100;  // DisplayWidth that fits beside a swatch
constexpr size_t kMaxPoints = 1000;  // longer runs are averaged into buckets
constexpr size_t kMarkedPoints = 60; // up to this many points each get a dot
constexpr size_t kListedSpikes = 8;
// Ten entries. The spike markers pick theirs modulo a literal 10, so the two must change together
// or a marker's colour stops matching its line.
const char* const kColors[] = {"#1f77b4", "#d62728", "#2ca02c", "#ff7f0e", "#9467bd", "#8c564b", "#e377c2",
                               "#7f7f7f", "#bcbd22", "#17becf"};

// A round step for about `count` intervals over [0, range].
double NiceStep(double range, int count)
{
    // Written as a negation so that NaN is caught along with zero and negative ranges; the
    // logarithm below needs a positive number.
    if (!(range > 0)) return 1;
    const double raw = range / count;
    // The power of ten at or below the raw step. A range of 23 in 5 intervals gives raw 4.6 and
    // mag 1, so the step is 5; a range of 40 gives raw 8, which passes 5 and ends at 10.
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0})
        if (raw <= m * mag) return m * mag;
    return 10 * mag;
}

std::string Num(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

std::string Ms(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    return buf;
}

// One drawn curve; its place in the list of lines also decides its colour and legend row.
struct Line {
    int node;
    std::vector<double> ms;  // ms per counted frame, one point per bucket
};

// The nodes drawn when none are asked for: the busiest leaves, so that no
// line is the sum of others.
std::vector<int> BusiestLeaves(const ProfileData& p, int top)
{
    std::vector<int> order;
    // Starts at 1 because node 0 is the root, which stands for the whole tree and is no stretch of
    // its own.
    for (size_t i = 1; i < p.Nodes().size(); ++i)
        if (p.Nodes()[i].children.empty()) order.push_back(static_cast<int>(i));
    // Stable, so leaves with equal ticks stay in node order and the same file gives the same
    // chart.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return p.Nodes()[a].ticks > p.Nodes()[b].ticks; });
    // Only ever shrinks: growing the list would fill it with zeros, which name the root.
    if (order.size() > static_cast<size_t>(top)) order.resize(static_cast<size_t>(top));
    return order;
}

}  // namespace

void Chart(const ProfileData& p, const std::string& out, const ChartOptions& options)
{
    RefuseOverwritingInput(out, p.File());
    // With no frames there would be no points, and the bucket arithmetic below would divide by
    // zero.
    if (p.Frames() == 0) throw Error{"'" + p.File() + "' holds no frames to chart"};
    // Nodes asked for by the caller are drawn as given, in that order; the limit on their number
    // applies just to the automatic choice.
    const std::vector<int> order = options.nodes.empty() ? BusiestLeaves(p, options.top) : options.nodes;
    if (order.empty()) throw Error{"'" + p.File() + "' holds no nodes to chart"};

    const size_t frames = static_cast<size_t>(p.Frames());
    const size_t points = std::min(frames, kMaxPoints);
    // First frame of bucket b, in integer arithmetic, so buckets meet without gaps or overlaps.
    // With 2500 frames and 1000 points, bucket 0 holds frames 0-1 and bucket 1 holds 2-4. Points
    // never exceed frames, so each bucket has at least one frame to divide by.
    auto bucketFrom = [&](size_t b) { return b * frames / points; };
    std::vector<Line> lines;
    std::vector<double> all;
    for (int node : order) {
        Line line{node, std::vector<double>(points, 0.0)};
        for (size_t b = 0; b < points; ++b) {
            double sum = 0;
            for (size_t k = bucketFrom(b); k < bucketFrom(b + 1); ++k) sum += p.MsPerFrame(node, static_cast<int>(k));
            line.ms[b] = sum / static_cast<double>(bucketFrom(b + 1) - bucketFrom(b));
            all.push_back(line.ms[b]);
        }
        lines.push_back(std::move(line));
    }

    // The y axis covers what most frames show: up to the 99th percentile
    // when a few spikes stand far above it; they are drawn at the top edge.
    std::sort(all.begin(), all.end());
    const double highest = all.back();
    // Nearest rank: of 150 values, ceil(148.5) - 1 picks index 148. A single value gives index 0.
    const double p99 = all[static_cast<size_t>(std::ceil(0.99 * static_cast<double>(all.size()))) - 1];
    // With p99 at 10, a highest value of 14 sets the top itself, while 40 is cut to 11. When p99
    // is zero the lines are mostly idle, and the highest value is the only usable scale.
    double top = highest <= p99 * 1.5 || p99 <= 0 ? highest : p99 * 1.1;
    // A budget above the data still has to fall inside the plot, with a tenth to spare.
    if (options.budget > 0) top = std::max(top, options.budget * 1.1);
    const double yStep = NiceStep(top, 5);
    // Rounded up to a whole step so the last grid line meets the plot's top: 11 with step 5 gives
    // 15. If all times are zero, the step of 1 keeps yMax positive for the division in Y.
    const double yMax = std::max(yStep, std::ceil(top / yStep) * yStep);
    const double xMax = static_cast<double>(frames > 1 ? frames - 1 : 1);
    const double xStep = std::max(1.0, NiceStep(xMax, 8));
    // A lone frame sits in the middle of the plot instead of on its left edge.
    auto X = [&](double frame) { return frames == 1 ? kLeft + kPlotW / 2.0 : kLeft + frame / xMax * kPlotW; };
    // SVG's y grows downwards, hence the subtraction. The clamp is what puts spikes on the top
    // edge.
    auto Y = [&](double ms) { return kTop + kPlotH - std::clamp(ms, 0.0, yMax) / yMax * kPlotH; };
    auto frameOf = [&](size_t b) {  // a bucket's place on the frame axis
        // The middle of the bucket's first and last frame: frames 2-4 are placed at 3.
        return points == frames ? static_cast<double>(b)
                                : (static_cast<double>(bucketFrom(b)) + static_cast<double>(bucketFrom(b + 1) - 1)) / 2;
    };
    auto framesOf = [&](size_t b) {
        return points == frames || bucketFrom(b + 1) - bucketFrom(b) == 1
                   ? "frame " + std::to_string(bucketFrom(b))
                   : "frames " + std::to_string(bucketFrom(b)) + "-" + std::to_string(bucketFrom(b + 1) - 1);
    };

    std::string svg;
    char buf[256];
    // Each call formats into the shared 256-byte buffer, and longer text is cut off. Paths and
    // file names have no fixed length, so they are appended to svg directly instead.
    auto add = [&](const char* fmt, auto... args) {
        std::snprintf(buf, sizeof buf, fmt, args...);
        svg += buf;
    };
    svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    add("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\" "
        "font-family=\"sans-serif\" font-size=\"12\">\n",
        kWidth, kHeight, kWidth, kHeight);
    svg += "<title>" + Xml(p.File()) + ": milliseconds per frame</title>\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    svg += "<text x=\"" + std::to_string(kLeft) + "\" y=\"28\" font-size=\"16\">Time per frame: " +
           Xml(ShortenMiddle(p.File(), 210)) + "</text>\n";

    // Grid and axes.
    for (double v = 0; v <= yMax + yStep / 2; v += yStep) {
        // The half step of slack in the loop's bound keeps the top line even when repeated
        // addition lands slightly above yMax.
        add("<line x1=\"%d\" y1=\"%.1f\" x2=\"%d\" y2=\"%.1f\" stroke=\"#ddd\"/>\n", kLeft, Y(v), kLeft + kPlotW, Y(v));
        add("<text x=\"%d\" y=\"%.1f\" text-anchor=\"end\">", kLeft - 6, Y(v) + 4);
        svg += Num(v) + "</text>\n";
    }
    // A single frame gets just the label 0, under its centred point.
    for (double f = 0; f <= (frames == 1 ? 0 : xMax); f += xStep) {
        add("<line x1=\"%.1f\" y1=\"%d\" x2=\"%.1f\" y2=\"%d\" stroke=\"#999\"/>\n", X(f), kTop + kPlotH, X(f),
            kTop + kPlotH + 5);
        add("<text x=\"%.1f\" y=\"%d\" text-anchor=\"middle\">", X(f), kTop + kPlotH + 18);
        svg += Num(f) + "</text>\n";
    }
    add("<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"none\" stroke=\"#333\"/>\n", kLeft, kTop, kPlotW,
        kPlotH);
    add("<text x=\"%d\" y=\"%d\" text-anchor=\"middle\">saved frame</text>\n", kLeft + kPlotW / 2, kTop + kPlotH + 40);
    add("<text transform=\"translate(%d %d) rotate(-90)\" text-anchor=\"middle\">ms per counted frame</text>\n", 24,
        kTop + kPlotH / 2);

    if (options.budget > 0) {
        add("<g><title>frame budget %s ms</title>", Num(options.budget).c_str());
        add("<line x1=\"%d\" y1=\"%.1f\" x2=\"%d\" y2=\"%.1f\" stroke=\"#c00\" stroke-dasharray=\"6 4\"/>", kLeft,
            Y(options.budget), kLeft + kPlotW, Y(options.budget));
        add("<text x=\"%d\" y=\"%.1f\" text-anchor=\"end\" fill=\"#c00\">budget %s ms</text></g>\n", kLeft + kPlotW - 4,
            Y(options.budget) - 4, Num(options.budget).c_str());
    }

    // The legend's texts are shortened to fit; the clip keeps even a
    // misjudged one inside the image.
    add("<clipPath id=\"legend\"><rect x=\"%d\" y=\"0\" width=\"%d\" height=\"%d\"/></clipPath>\n", kLegendX,
        kWidth - kLegendX - 4, kHeight);

    // One line per node, the legend, and the points above the axis.
    struct Spike {
        double ms;
        // `line` is an index into `lines`, not a node number; the node is looked up through it.
        size_t line, bucket;
    };
    std::vector<Spike> spikes;
    for (size_t i = 0; i < lines.size(); ++i) {
        const char* color = kColors[i % (sizeof kColors / sizeof kColors[0])];
        const NodeInfo& node = p.Nodes()[static_cast<size_t>(lines[i].node)];
        const std::string path = Xml(p.PathOf(lines[i].node));
        const std::string perFrame = Ms(p.MsPerFrame(node.ticks)) + " ms/frame";
        svg += "<g><title>" + path + " (node " + std::to_string(lines[i].node) + "): " + perFrame + "</title>";
        // A line needs two points; a single frame shows as a dot alone.
        if (points > 1) {
            add("<polyline fill=\"none\" stroke=\"%s\" stroke-width=\"1.5\" points=\"", color);
            for (size_t b = 0; b < points; ++b) add("%s%.1f,%.1f", b ? " " : "", X(frameOf(b)), Y(lines[i].ms[b]));
            svg += "\"/>";
        }
        if (points <= kMarkedPoints)
            for (size_t b = 0; b < points; ++b) {
                add("<circle cx=\"%.1f\" cy=\"%.1f\" r=\"3\" fill=\"%s\">", X(frameOf(b)), Y(lines[i].ms[b]), color);
                svg += "<title>" + path + ", " + framesOf(b) + ": " + Ms(lines[i].ms[b]) + " ms/frame</title></circle>";
            }
        svg += "</g>\n";
        // Compared with yMax, the rounded axis end, so a value above the percentile that still
        // fits is not a spike. With buckets it is the average that counts, not a single frame.
        for (size_t b = 0; b < points; ++b)
            if (lines[i].ms[b] > yMax) spikes.push_back({lines[i].ms[b], i, b});

        // Rows are 32 pixels apart to hold two lines of text: the first at y 60, the next at 92.
        const int y = kTop + 10 + static_cast<int>(i) * 32;
        svg += "<g clip-path=\"url(#legend)\"><title>" + path + " (node " + std::to_string(lines[i].node) + "): " +
               perFrame + "</title>";
        add("<line x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\" stroke=\"%s\" stroke-width=\"3\"/>", kLegendX, y,
            kLegendX + 20, y, color);
        add("<text x=\"%d\" y=\"%d\">", kLegendX + 26, y + 4);
        // Shortened before escaping, so that the cut can't fall inside an XML entity.
        svg += Xml(ShortenMiddle(p.PathOf(lines[i].node), kLegendWidth)) + "</text>";
        add("<text x=\"%d\" y=\"%d\" fill=\"#555\">", kLegendX + 26, y + 18);
        svg += perFrame + " (node " + std::to_string(lines[i].node) + ")</text></g>\n";
    }

    if (!spikes.empty()) {
        for (const Spike& s : spikes) {
            const double x = X(frameOf(s.bucket));
            // A small triangle standing on the plot's top edge, its tip pointing down at the
            // spike's frame.
            add("<path d=\"M%.1f %d l-5 -9 h10 z\" fill=\"%s\">", x, kTop, kColors[s.line % 10]);
            svg += "<title>" + Xml(p.PathOf(lines[s.line].node)) + ", " + framesOf(s.bucket) + ": " + Ms(s.ms) +
                   " ms/frame (above the axis)</title></path>\n";
        }
        // Largest first for the list below; ties stay in line order, then frame order.
        std::stable_sort(spikes.begin(), spikes.end(), [](const Spike& a, const Spike& b) { return a.ms > b.ms; });
        svg += "<g clip-path=\"url(#legend)\">\n";
        // Starts below the last legend row: with 5 lines, at y 228.
        int y = kTop + 10 + static_cast<int>(lines.size()) * 32 + 8;
        add("<text x=\"%d\" y=\"%d\" font-weight=\"bold\">above %s ms (marked at the top edge):</text>\n", kLegendX, y,
            Num(yMax).c_str());
        for (size_t s = 0; s < spikes.size() && s < kListedSpikes; ++s) {
            y += 16;
            add("<text x=\"%d\" y=\"%d\">", kLegendX, y);
            const std::string what = framesOf(spikes[s].bucket) + ": " + Ms(spikes[s].ms) + " ms ";
            // The path gets what the prefix leaves of 108 columns. At most 50 are taken off, so a
            // long prefix still leaves the path 58.
            svg += Xml(what + ShortenMiddle(p.PathOf(lines[spikes[s].line].node), kLegendWidth + 8 - std::min(DisplayWidth(what), kLegendWidth / 2))) +
                   "</text>\n";
        }
        if (spikes.size() > kListedSpikes) {
            add("<text x=\"%d\" y=\"%d\">and %zu more</text>\n", kLegendX, y + 16, spikes.size() - kListedSpikes);
        }
        svg += "</g>\n";
    }
    svg += "</svg>\n";
    // Nothing is written until the whole picture has been built.
    WriteOutput(out, svg);
}

}  // namespace vantprof
