// ProfileData.h: a profile data file read whole for vantprof's reports.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <VantEngineTools.h>

namespace vantprof {

// A one-line failure, reported by main as "vantprof: <message>".
struct Error {
    std::string message;
};

struct NodeInfo {
    std::string name;        // printable: control characters replaced
    int parent = -1;         // index, -1 for the root
    std::vector<int> children;  // by total time, largest first
    int64_t calls = 0;       // over all frames
    int64_t ticks = 0;       // over all frames
};

class ProfileData {
public:
    // Reads the file's tree and sums every frame; throws Error.
    explicit ProfileData(const std::string& file);

    const std::string& File() const { return m_file; }
    int Frames() const { return m_frames; }
    int64_t CountedFrames() const { return m_counted; }  // sum of frame counters, at least Frames()
    int64_t TickRate() const { return m_tickRate; }
    const std::vector<NodeInfo>& Nodes() const { return m_nodes; }  // [0] is the root
    const std::vector<std::string>& UserNames() const { return m_userNames; }
    CPerfManager& Manager() { return m_manager; }

    double Ms(int64_t ticks) const { return static_cast<double>(ticks) * 1000.0 / static_cast<double>(m_tickRate); }
    // One node's ticks in every frame.
    std::vector<int64_t> Series(int node);
    // A node by index, by a path of names from the root ("Frame/Update"), or
    // by a name that only one node has; throws Error.
    int Find(const std::string& which) const;
    std::string PathOf(int node) const;

private:
    std::string m_file;
    CPerfManager m_manager;
    int m_frames = 0;
    int64_t m_counted = 0;
    int64_t m_tickRate = 0;
    std::vector<NodeInfo> m_nodes;
    std::vector<std::string> m_userNames;
};

// Control characters and DEL of a name from a file become '?'.
std::string Printable(const char* text);

}  // namespace vantprof
