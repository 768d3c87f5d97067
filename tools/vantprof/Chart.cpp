// Chart.cpp: vantprof chart, an SVG line chart of node times per frame.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "vantprof/Reports.h"

namespace vantprof {

namespace {

constexpr int kWidth = 1100, kHeight = 540;
constexpr int kLeft = 80, kTop = 50, kPlotW = 600, kPlotH = 420;
constexpr int kLegendX = kLeft + kPlotW + 30;
constexpr size_t kMaxPoints = 1000;  // longer runs are averaged into buckets
constexpr size_t kMaxLegend = 44;    // characters of a legend entry's path
const char* const kColors[] = {"#1f77b4", "#d62728", "#2ca02c", "#ff7f0e", "#9467bd", "#8c564b", "#e377c2",
                               "#7f7f7f", "#bcbd22", "#17becf"};

// Text for XML: markup characters escaped, bytes above 0x7F taken as Latin-1.
std::string Xml(const std::string& s)
{
    std::string out;
    for (unsigned char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default:
            if (c >= 0x80) {
                char buf[16];
                std::snprintf(buf, sizeof buf, "&#x%X;", c);
                out += buf;
            } else {
                out += static_cast<char>(c < 0x20 ? '?' : c);
            }
        }
    }
    return out;
}

// A round step for about `count` intervals over [0, range].
double NiceStep(double range, int count)
{
    if (range <= 0) return 1;
    const double raw = range / count;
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

struct Line {
    int node;
    std::vector<double> ms;  // one point per bucket
};

}  // namespace

void Chart(ProfileData& p, const std::string& out, int topNodes)
{
    if (p.Frames() == 0) throw Error{"'" + p.File() + "' holds no frames to chart"};
    std::vector<int> order;
    for (size_t i = 1; i < p.Nodes().size(); ++i) order.push_back(static_cast<int>(i));
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return p.Nodes()[a].ticks > p.Nodes()[b].ticks; });
    if (order.size() > static_cast<size_t>(topNodes)) order.resize(static_cast<size_t>(topNodes));
    if (order.empty()) throw Error{"'" + p.File() + "' holds no nodes to chart"};

    const size_t frames = static_cast<size_t>(p.Frames());
    const size_t points = std::min(frames, kMaxPoints);
    std::vector<Line> lines;
    double maxMs = 0;
    for (int node : order) {
        const std::vector<int64_t> times = p.Series(node);
        Line line{node, std::vector<double>(points, 0.0)};
        for (size_t b = 0; b < points; ++b) {
            const size_t from = b * frames / points, to = (b + 1) * frames / points;
            double sum = 0;
            for (size_t k = from; k < to; ++k) sum += p.Ms(times[k]);
            line.ms[b] = sum / static_cast<double>(to - from);
            maxMs = std::max(maxMs, line.ms[b]);
        }
        lines.push_back(std::move(line));
    }

    const double yStep = NiceStep(maxMs, 5);
    const double yMax = std::max(yStep, std::ceil(maxMs / yStep) * yStep);
    const double xMax = static_cast<double>(frames > 1 ? frames - 1 : 1);
    const double xStep = std::max(1.0, NiceStep(xMax, 8));
    auto X = [&](double frame) { return kLeft + frame / xMax * kPlotW; };
    auto Y = [&](double ms) { return kTop + kPlotH - ms / yMax * kPlotH; };

    std::string svg;
    char buf[256];
    auto add = [&](const char* fmt, auto... args) {
        std::snprintf(buf, sizeof buf, fmt, args...);
        svg += buf;
    };
    svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    add("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\" "
        "font-family=\"sans-serif\" font-size=\"12\">\n",
        kWidth, kHeight, kWidth, kHeight);
    svg += "<title>" + Xml(p.File()) + ": time per frame</title>\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    svg += "<text x=\"" + std::to_string(kLeft) + "\" y=\"28\" font-size=\"16\">Time per frame: " + Xml(p.File()) +
           "</text>\n";

    // Grid and axes.
    for (double v = 0; v <= yMax + yStep / 2; v += yStep) {
        add("<line x1=\"%d\" y1=\"%.1f\" x2=\"%d\" y2=\"%.1f\" stroke=\"#ddd\"/>\n", kLeft, Y(v), kLeft + kPlotW, Y(v));
        add("<text x=\"%d\" y=\"%.1f\" text-anchor=\"end\">", kLeft - 6, Y(v) + 4);
        svg += Num(v) + "</text>\n";
    }
    for (double f = 0; f <= xMax; f += xStep) {
        add("<line x1=\"%.1f\" y1=\"%d\" x2=\"%.1f\" y2=\"%d\" stroke=\"#999\"/>\n", X(f), kTop + kPlotH, X(f),
            kTop + kPlotH + 5);
        add("<text x=\"%.1f\" y=\"%d\" text-anchor=\"middle\">", X(f), kTop + kPlotH + 18);
        svg += Num(f) + "</text>\n";
    }
    add("<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"none\" stroke=\"#333\"/>\n", kLeft, kTop, kPlotW,
        kPlotH);
    add("<text x=\"%d\" y=\"%d\" text-anchor=\"middle\">frame</text>\n", kLeft + kPlotW / 2, kTop + kPlotH + 40);
    add("<text transform=\"translate(%d %d) rotate(-90)\" text-anchor=\"middle\">time per frame (ms)</text>\n", 24,
        kTop + kPlotH / 2);

    // One line per node, and the legend.
    for (size_t i = 0; i < lines.size(); ++i) {
        const char* color = kColors[i % (sizeof kColors / sizeof kColors[0])];
        add("<polyline fill=\"none\" stroke=\"%s\" stroke-width=\"1.5\" points=\"", color);
        const double bucketFrames = static_cast<double>(frames) / static_cast<double>(points);
        for (size_t b = 0; b < lines[i].ms.size(); ++b) {
            const double frame = points == frames ? static_cast<double>(b) : (b + 0.5) * bucketFrames - 0.5;
            add("%s%.1f,%.1f", b ? " " : "", X(frame), Y(lines[i].ms[b]));
        }
        svg += "\"/>\n";
        const int y = kTop + 10 + static_cast<int>(i) * 22;
        add("<line x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\" stroke=\"%s\" stroke-width=\"3\"/>\n", kLegendX, y,
            kLegendX + 20, y, color);
        const NodeInfo& node = p.Nodes()[lines[i].node];
        add("<text x=\"%d\" y=\"%d\">", kLegendX + 26, y + 4);
        add("%.3f ms/frame ", p.Ms(node.ticks) / static_cast<double>(p.Frames()));
        const std::string path = p.PathOf(lines[i].node);
        svg += path.size() <= kMaxLegend ? Xml(path) : "&#x2026;" + Xml(path.substr(path.size() - kMaxLegend));
        svg += "</text>\n";
    }
    svg += "</svg>\n";

    // Replaced by the library's rules, so a failed write keeps an older chart.
    if (!Vant_WriteWholeFile(out.c_str(), svg.data(), svg.size())) throw Error{"cannot write '" + out + "'"};
}

}  // namespace vantprof
