// ProfileData.h: a profile data file read whole for vantprof's reports.
//
// Milliseconds per frame mean one thing in every report: a node's time divided
// by the frames the host counted (the frame counters of the saved frames, a
// saved frame with a counter of 0 or less counting as one frame). A host that
// never counts frames therefore gets milliseconds per saved frame.
//
// A file that ends inside a frame (a run cut short while saving) is read up to
// its last whole frame and reported as damaged (Damage()); the commands report
// what they can and then fail.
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
    std::string name;           // as in the file, control characters replaced
    int parent = -1;            // index, -1 for the root
    std::vector<int> children;  // by total time, largest first
    int64_t calls = 0;          // over all frames
    int64_t ticks = 0;          // over all frames
    int64_t self = 0;           // ticks less the children's ticks
};

class ProfileData {
public:
    // Reads the file's tree and every whole frame; throws Error.
    explicit ProfileData(const std::string& file);

    const std::string& File() const { return m_file; }
    int Frames() const { return m_frames; }                 // whole frames saved
    int64_t CountedFrames() const { return m_counted; }     // sum of FrameWeight over the frames
    int64_t FrameWeight(int frame) const;                   // the frames one saved frame counted, at least 1
    int64_t TickRate() const { return m_tickRate; }
    const std::vector<NodeInfo>& Nodes() const { return m_nodes; }  // [0] is the root
    const std::vector<std::string>& UserNames() const { return m_userNames; }
    // Empty for a whole file, else what is wrong ("a partial last frame ...").
    const std::string& Damage() const { return m_damage; }

    int Counter(int frame) const { return m_counter[static_cast<size_t>(frame)]; }
    int64_t Ticks(int node, int frame) const { return m_ticks[Cell(node, frame)]; }
    int Calls(int node, int frame) const { return m_calls[Cell(node, frame)]; }
    int User(int index, int frame) const
    {
        return m_user[static_cast<size_t>(frame) * m_userNames.size() + static_cast<size_t>(index)];
    }
    // Top-level nodes' ticks of one frame: the frame's profiled time.
    int64_t RootTicks(int frame) const;

    double Ms(int64_t ticks) const { return static_cast<double>(ticks) * 1000.0 / static_cast<double>(m_tickRate); }
    // Milliseconds per counted frame of a total over the whole file.
    double MsPerFrame(int64_t ticks) const { return Ms(ticks) / static_cast<double>(m_counted > 0 ? m_counted : 1); }
    // Milliseconds per counted frame within one saved frame.
    double MsPerFrame(int node, int frame) const
    {
        return Ms(Ticks(node, frame)) / static_cast<double>(FrameWeight(frame));
    }

    // A node by index, by a path of names from the root ("Frame/Update"), or
    // by a name that only one node has; throws Error naming the closest names.
    int Find(const std::string& which) const;
    // A node by its name alone, whatever characters it holds; throws Error.
    int FindName(const std::string& name) const;
    // A user data column by name or position (0-based); throws Error.
    int FindUser(const std::string& name) const;
    std::string PathOf(int node) const;

private:
    size_t Cell(int node, int frame) const
    {
        return static_cast<size_t>(frame) * m_nodes.size() + static_cast<size_t>(node);
    }
    [[noreturn]] void NotFound(const std::string& what, const std::string& which) const;

    std::string m_file;
    int m_frames = 0;
    int64_t m_counted = 0;
    int64_t m_tickRate = 0;
    std::string m_damage;
    std::vector<NodeInfo> m_nodes;
    std::vector<std::string> m_userNames;
    std::vector<int> m_counter;      // per frame
    std::vector<int64_t> m_ticks;    // per frame, per node
    std::vector<int> m_calls;        // per frame, per node
    std::vector<int> m_user;         // per frame, per user column
};

// Control characters and DEL of a name from a file become '?'.
std::string Printable(const char* text);

}  // namespace vantprof
