// ProfileData.cpp: reading a profile data file for the reports.
#include "vantprof/ProfileData.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace vantprof {

namespace {
// Sums of values from a file wrap instead of overflowing.
void Add(int64_t& total, int64_t v)
{
    total = static_cast<int64_t>(static_cast<uint64_t>(total) + static_cast<uint64_t>(v));
}
}  // namespace

std::string Printable(const char* text)
{
    std::string s = text ? text : "";
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return s;
}

ProfileData::ProfileData(const std::string& file) : m_file(file)
{
    if (!Vant_IsReadableFile(file.c_str())) throw Error{"cannot open '" + file + "'"};
    int users = 0;
    if (!m_manager.OpenDataFile(file.c_str(), &m_frames, &users))
        throw Error{"'" + file + "' is not a readable profile data file"};
    m_tickRate = PerfGetTickRate();
    if (m_tickRate <= 0) throw Error{"'" + file + "' has no usable tick rate (" + std::to_string(m_tickRate) + ")"};

    // Index the tree: the root first, then GetNode(1) … GetNode(N - 1).
    CPerfIterator* it = m_manager.GetIterator();
    if (!it) throw Error{"out of memory"};
    CPerfNode* root = it->Parent();
    m_manager.ReleaseIterator(it);
    std::vector<CPerfNode*> nodes{root};
    while (CPerfNode* n = m_manager.GetNode(static_cast<int>(nodes.size()))) nodes.push_back(n);
    m_nodes.resize(nodes.size());
    m_nodes[0].name = "Root";
    for (size_t i = 1; i < nodes.size(); ++i) {
        m_nodes[i].name = Printable(nodes[i]->GetName());
        CPerfNode* p = nodes[i]->GetParent();
        m_nodes[i].parent = p == root ? 0 : p->GetIndex();
    }

    if (users > 0) {
        std::vector<char> names(static_cast<size_t>(users) * 64);
        if (m_manager.GetUserDataName(file.c_str(), names.data()))
            for (int u = 0; u < users; ++u) m_userNames.push_back(Printable(names.data() + 64 * u));
        m_userNames.resize(static_cast<size_t>(users));
    }

    std::vector<int> user(static_cast<size_t>(users) + 1);
    for (int k = 0; k < m_frames; ++k) {
        if (!m_manager.LoadDataFrame(file.c_str(), k, user.data(), nullptr))
            throw Error{"cannot read frame " + std::to_string(k) + " of '" + file + "'"};
        m_counted += m_manager.GetFrameCountSinceReset() > 0 ? m_manager.GetFrameCountSinceReset() : 0;
        for (size_t i = 1; i < nodes.size(); ++i) {
            Add(m_nodes[i].calls, nodes[i]->GetTotalCalls());
            Add(m_nodes[i].ticks, nodes[i]->GetTotalTime());
        }
    }
    if (m_counted < m_frames) m_counted = m_frames;
    for (size_t i = 1; i < m_nodes.size(); ++i) {
        m_nodes[m_nodes[i].parent].children.push_back(static_cast<int>(i));
        if (m_nodes[i].parent == 0) Add(m_nodes[0].ticks, m_nodes[i].ticks);
    }
    for (NodeInfo& n : m_nodes)
        std::stable_sort(n.children.begin(), n.children.end(),
                         [&](int a, int b) { return m_nodes[a].ticks > m_nodes[b].ticks; });
}

std::vector<int64_t> ProfileData::Series(int node)
{
    std::vector<int64_t> times(static_cast<size_t>(m_frames)), averages(static_cast<size_t>(m_frames));
    int64_t maxTime, minTime, maxAverage;
    int maxFrame, minFrame;
    if (m_frames > 0 && !m_manager.GetNodeTimeArr(m_file.c_str(), node, times.data(), averages.data(), maxTime,
                                                  minTime, maxFrame, minFrame, maxAverage))
        throw Error{"cannot read the frames of node " + std::to_string(node)};
    return times;
}

int ProfileData::Find(const std::string& which) const
{
    if (!which.empty() && which.find_first_not_of("0123456789") == std::string::npos) {
        const long index = std::strtol(which.c_str(), nullptr, 10);
        if (index < 1 || static_cast<size_t>(index) >= m_nodes.size() || which.size() > 9)
            throw Error{"no node " + which + " (the file has nodes 1 to " + std::to_string(m_nodes.size() - 1) + ")"};
        return static_cast<int>(index);
    }
    if (which.find('/') != std::string::npos) {
        int at = 0;
        size_t start = 0;
        for (;;) {
            const size_t cut = which.find('/', start);
            const std::string part = which.substr(start, cut - start);
            int next = -1;
            for (int c : m_nodes[at].children)
                if (m_nodes[c].name == part) next = next == -1 || c < next ? c : next;
            if (next == -1) throw Error{"no node '" + which + "'"};
            at = next;
            if (cut == std::string::npos) return at;
            start = cut + 1;
        }
    }
    std::vector<int> found;
    for (size_t i = 1; i < m_nodes.size(); ++i)
        if (m_nodes[i].name == which) found.push_back(static_cast<int>(i));
    if (found.empty()) throw Error{"no node '" + which + "'"};
    if (found.size() > 1)
        throw Error{"node name '" + which + "' is on " + std::to_string(found.size()) +
                    " call paths; give its index or path (e.g. " + PathOf(found[0]) + ")"};
    return found[0];
}

std::string ProfileData::PathOf(int node) const
{
    std::string path;
    for (int n = node; n > 0; n = m_nodes[n].parent) path = m_nodes[n].name + (path.empty() ? "" : "/") + path;
    return path;
}

}  // namespace vantprof
