// Reports.h: the commands of vantprof.
#pragma once

#include <string>

#include "vantprof/ProfileData.h"

namespace vantprof {

// The node tree with calls, total and average milliseconds per frame, and
// each node's share of its parent.
void Summary(ProfileData& p);
// One node's time in every frame, the average, and where the extremes are.
void Frames(ProfileData& p, const std::string& which);
// An SVG line chart of the top nodes' time per frame; throws Error.
void Chart(ProfileData& p, const std::string& out, int topNodes);
// Profiles a small synthetic workload and saves it frame by frame; throws Error.
void Demo(const std::string& file, int frames);

}  // namespace vantprof
