// Reports.h: the commands of vantprof.
#pragma once

#include <string>
#include <vector>

#include "vantprof/ProfileData.h"

namespace vantprof {

// The node tree with each node's index, calls, total and self milliseconds,
// milliseconds per counted frame and share of its parent, then the user data
// columns' totals.
void Summary(const ProfileData& p);
// One node's time in every frame, the average, and where the extremes are.
void Frames(const ProfileData& p, int node);
// One user data column's value in every frame, with its extremes.
void UserFrames(const ProfileData& p, int column);
// Both runs' milliseconds per counted frame for every node, matched by path,
// and the change in percent.
void Compare(const ProfileData& a, const ProfileData& b);

enum class ExportFormat { Chrome, Csv };
// The run as a Trace Event Format file (one complete event per node per
// frame, frames end to end, user data as counters) or as CSV (one row per
// frame, one column per node); out "-" is stdout; throws Error.
void Export(const ProfileData& p, ExportFormat format, const std::string& out);

struct ChartOptions {
    std::vector<int> nodes;  // empty: the busiest leaves
    int top = 5;             // how many busiest leaves
    double budget = 0;       // milliseconds per frame; 0: no budget line
};
// An SVG line chart of node times per frame; out "-" is stdout; throws Error.
void Chart(const ProfileData& p, const std::string& out, const ChartOptions& options);

// Profiles a small synthetic workload and saves it frame by frame; throws Error.
void Demo(const std::string& file, int frames);

}  // namespace vantprof
