// ProfileData.cpp: reading a profile data file for the reports.
#include "vantprof/ProfileData.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace vantprof {

namespace {

// Sums of values from a file wrap instead of overflowing.
void Add(int64_t& total, int64_t v)
{
    // Unsigned arithmetic wraps by definition, while signed overflow would be undefined behaviour.
    total = static_cast<int64_t>(static_cast<uint64_t>(total) + static_cast<uint64_t>(v));
}

int32_t Le32(const unsigned char* p)
{
    // Built byte by byte, so the result does not depend on the byte order of the machine. Each
    // byte is widened first because shifting a promoted int by 24 could reach the sign bit.
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// Size of the file and its node and user counts from its 40-byte header.
struct Layout {
    // Stays -1, with magic false, when the file cannot be opened or is shorter than its header;
    // the constructor then makes no claim about where it was cut.
    int64_t size = -1;
    int64_t nodes = 0, users = 0;
    bool magic = false;  // begins as a profile data file does
};

Layout ReadLayout(const std::string& file)
{
    Layout l;
    FILE* fp = std::fopen(file.c_str(), "rb");
    if (!fp) return l;
    unsigned char head[40];
    if (std::fread(head, 1, sizeof head, fp) == sizeof head && std::fseek(fp, 0, SEEK_END) == 0) {
        l.size = std::ftell(fp);
        // The counts are signed and unchecked here. The constructor tests their signs before it
        // calls a file cut in its tables.
        l.nodes = Le32(head + 16);
        l.users = Le32(head + 20);
        l.magic = std::memcmp(head, "FREP0001", 8) == 0;
    }
    std::fclose(fp);
    return l;
}

// Why a file that Vant_IsReadableFile refused cannot be read.
std::string WhyUnreadable(const std::string& file)
{
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::status(file, ec);
    if (ec || !std::filesystem::exists(st)) return "no such file";
    if (std::filesystem::is_directory(st)) return "it is a folder";
    if (!std::filesystem::is_regular_file(st)) return "not a regular file";
    // Cleared so that the reason given at the end comes from this fopen and not from an earlier
    // call.
    errno = 0;
    if (FILE* fp = std::fopen(file.c_str(), "rb")) {
        std::fclose(fp);
        return "it cannot be read";
    }
    return errno ? std::strerror(errno) : "it cannot be read";
}

std::string Lower(const std::string& s)
{
    std::string out = s;
    // tolower takes the value of an unsigned char; a plain char above 0x7F could be negative,
    // which is undefined.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Edits (insert, delete, replace) that turn a into b, letter case ignored.
size_t Distance(const std::string& a0, const std::string& b0)
{
    const std::string a = Lower(a0), b = Lower(b0);
    // One row of the edit distance table is kept and overwritten for each letter of a. It starts
    // as the cost of building the first j letters of b from nothing.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diag = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t up = row[j];
            // The three choices are deleting from a, inserting from b, and replacing or keeping.
            // diag holds the previous row's value at j - 1, which this row has already
            // overwritten, so up must be saved before the assignment. "updte" against "Update"
            // comes to 1.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diag = up;
        }
    }
    return row[b.size()];
}

}  // namespace

std::string Printable(const char* text)
{
    // A null text becomes an empty name.
    std::string s = text ? text : "";
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return s;
}

ProfileData::ProfileData(const std::string& file) : m_file(file)
{
    if (!Vant_IsReadableFile(file.c_str())) throw Error{"cannot open '" + file + "': " + WhyUnreadable(file)};
    // The file holds whole frames only when its size says so; the frames
    // before a partial one are still read.
    const Layout layout = ReadLayout(file);
    // With 3 nodes and 2 user columns the tables end at 40 + 228 + 128 = 396 and a frame takes 8 +
    // 12 + 36 = 56 bytes. The 64-bit counts keep these products from overflowing.
    const int64_t tables = 40 + 76 * layout.nodes + 64 * layout.users;
    const int64_t frameSize = 4 * layout.users + 12 + 12 * layout.nodes;
    const bool cutInTables = layout.magic && layout.nodes > 0 && layout.users >= 0 && layout.size < tables;
    if (cutInTables)
        m_damage = "it ends inside its name tables (" + std::to_string(layout.size) + " of " +
                   std::to_string(tables) + " bytes)";
    CPerfManager manager;
    int users = 0;
    // A file cut inside its tables may be refused here, and the more exact reason found above is
    // then given instead of the general one.
    if (!manager.OpenDataFile(file.c_str(), &m_frames, &users)) {
        if (cutInTables) throw Error{"'" + file + "' is damaged: " + m_damage};
        throw Error{"'" + file + "' is not a readable profile data file"};
    }
    m_tickRate = PerfGetTickRate();
    // Ms divides by this rate, so zero or less cannot be let through.
    if (m_tickRate <= 0) throw Error{"'" + file + "' has no usable tick rate (" + std::to_string(m_tickRate) + ")"};

    // Index the tree: the root first, then GetNode(1) … GetNode(N - 1).
    CPerfIterator* it = manager.GetIterator();
    if (!it) throw Error{"out of memory"};
    // The root is fetched through a fresh iterator because GetNode is used only from index 1 on.
    CPerfNode* root = it->Parent();
    manager.ReleaseIterator(it);
    // A node's position in this vector is its index in all of the class, so the loop must ask for
    // the nodes in order and without gaps.
    std::vector<CPerfNode*> nodes{root};
    while (CPerfNode* n = manager.GetNode(static_cast<int>(nodes.size()))) nodes.push_back(n);
    m_nodes.resize(nodes.size());
    m_nodes[0].name = "Root";
    for (size_t i = 1; i < nodes.size(); ++i) {
        m_nodes[i].name = Printable(nodes[i]->GetName());
        CPerfNode* p = nodes[i]->GetParent();
        // The root is recognised by its pointer and stored as 0, whatever index it would give
        // itself.
        m_nodes[i].parent = p == root ? 0 : p->GetIndex();
    }

    if (cutInTables) {
        m_frames = 0;
    } else if ((layout.size - tables) % frameSize != 0) {
        // Continuing the example, a file of 980 bytes has 584 after the tables: ten frames and 24
        // bytes over, reported as 24 of 56. m_frames is used here as OpenDataFile gave it.
        m_damage = "a partial last frame (" + std::to_string((layout.size - tables) % frameSize) + " of " +
                   std::to_string(frameSize) + " bytes) after " + std::to_string(m_frames) + " whole frame" +
                   (m_frames == 1 ? "" : "s");
    }
    // Has to come before the casts to size_t below, where a negative count would become a huge
    // one.
    if (m_frames < 0) m_frames = 0;

    if (users > 0) {
        std::vector<char> names(static_cast<size_t>(users) * 64);
        if (!cutInTables && manager.GetUserDataName(file.c_str(), names.data()))
            for (int u = 0; u < users; ++u) m_userNames.push_back(Printable(names.data() + 64 * u));
        // Columns whose names could not be read get empty ones. The size must equal users in any
        // case, because User() takes it as the row length of m_user.
        m_userNames.resize(static_cast<size_t>(users));
    }

    const size_t n = m_nodes.size(), frames = static_cast<size_t>(m_frames);
    m_counter.resize(frames);
    // Cell() multiplies by m_nodes.size(), so m_nodes must have its final size before these tables
    // are filled.
    m_ticks.resize(frames * n);
    m_calls.resize(frames * n);
    m_user.resize(frames * static_cast<size_t>(users));
    // The extra element keeps data() a real pointer when there are no user columns; the copy below
    // leaves it out.
    std::vector<int> user(static_cast<size_t>(users) + 1);
    for (int k = 0; k < m_frames; ++k) {
        if (!manager.LoadDataFrame(file.c_str(), k, user.data(), nullptr))
            throw Error{"cannot read frame " + std::to_string(k) + " of '" + file + "'"};
        // FrameWeight on the next line reads this entry, so it must be stored first.
        m_counter[static_cast<size_t>(k)] = manager.GetFrameCountSinceReset();
        Add(m_counted, FrameWeight(k));
        std::copy(user.begin(), user.begin() + users, m_user.begin() + static_cast<ptrdiff_t>(k) * users);
        for (size_t i = 1; i < n; ++i) {
            // Each LoadDataFrame puts the values of frame k into the manager's nodes, so they must
            // be copied out before the next one is loaded.
            m_ticks[Cell(static_cast<int>(i), k)] = nodes[i]->GetTotalTime();
            m_calls[Cell(static_cast<int>(i), k)] = nodes[i]->GetTotalCalls();
            Add(m_nodes[i].calls, nodes[i]->GetTotalCalls());
            Add(m_nodes[i].ticks, nodes[i]->GetTotalTime());
        }
    }
    for (size_t i = 1; i < n; ++i) {
        // The root has no time of its own in the file, so it gets the sum of its direct children.
        m_nodes[static_cast<size_t>(m_nodes[i].parent)].children.push_back(static_cast<int>(i));
        if (m_nodes[i].parent == 0) Add(m_nodes[0].ticks, m_nodes[i].ticks);
    }
    // Runs after all totals are complete, the root's included, since self time and order both
    // depend on the children's ticks. Children with equal ticks stay in index order because the
    // sort is stable.
    for (NodeInfo& node : m_nodes) {
        node.self = node.ticks;
        for (int c : node.children) Add(node.self, -m_nodes[static_cast<size_t>(c)].ticks);
        std::stable_sort(node.children.begin(), node.children.end(),
                         [&](int a, int b) { return m_nodes[a].ticks > m_nodes[b].ticks; });
    }
    m_nodes[0].self = 0;  // the root is never timed itself
}

int64_t ProfileData::FrameWeight(int frame) const
{
    // Hosts that never count frames leave 0 here; taking it as 1 also keeps MsPerFrame from
    // dividing by zero.
    const int c = m_counter[static_cast<size_t>(frame)];
    return c > 0 ? c : 1;
}

int64_t ProfileData::RootTicks(int frame) const
{
    int64_t total = 0;
    for (int c : m_nodes[0].children) Add(total, Ticks(c, frame));
    return total;
}

void ProfileData::NotFound(const std::string& what, const std::string& which) const
{
    // The three names or paths nearest to what was asked.
    std::vector<std::pair<size_t, int>> near;
    // Each node counts with the nearer of its name and its full path, so a slip in either form
    // finds it. The root is left out, as it cannot be chosen.
    for (size_t i = 1; i < m_nodes.size(); ++i)
        near.emplace_back(std::min(Distance(which, m_nodes[i].name), Distance(which, PathOf(static_cast<int>(i)))),
                          static_cast<int>(i));
    // Stable, so that equally near nodes are listed by index.
    std::stable_sort(near.begin(), near.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string message = "no " + what + " '" + which + "' in '" + m_file + "'";
    for (size_t i = 0; i < near.size() && i < 3; ++i)
        message += (i ? ", " : "; closest: ") + std::to_string(near[i].second) + " " + PathOf(near[i].second);
    throw Error{message};
}

// The form of the text decides: digits alone are an index, a '/' makes it a path, the rest is a
// name. A name made of digits is therefore reached only through FindName.
int ProfileData::Find(const std::string& which) const
{
    if (!which.empty() && which.find_first_not_of("0123456789") == std::string::npos) {
        // Nine digits fit a 32-bit long; anything longer is turned into -1 and refused by the
        // range check. Index 0, the root, is refused too.
        const long index = which.size() > 9 ? -1 : std::strtol(which.c_str(), nullptr, 10);
        if (index < 1 || static_cast<size_t>(index) >= m_nodes.size())
            throw Error{"no node " + which + " (the file has nodes 1 to " + std::to_string(m_nodes.size() - 1) +
                        "; --name " + which + " chooses a node by that name)"};
        return static_cast<int>(index);
    }
    if (which.find('/') != std::string::npos) {
        int at = 0;
        size_t start = 0;
        for (;;) {
            const size_t cut = which.find('/', start);
            const std::string part = which.substr(start, cut - start);
            int next = -1;
            for (int c : m_nodes[static_cast<size_t>(at)].children)
                if (m_nodes[static_cast<size_t>(c)].name == part) next = next == -1 || c < next ? c : next;
            if (next == -1) {
                // A name holding '/' is still a name.
                for (size_t i = 1; i < m_nodes.size(); ++i)
                    if (m_nodes[i].name == which) return FindName(which);
                NotFound("node", which);
            }
            at = next;
            if (cut == std::string::npos) return at;
            start = cut + 1;
        }
    }
    return FindName(which);
}

// Compares exactly, letter case included, with names as Printable left them, so a control
// character in the file is matched by '?'.
int ProfileData::FindName(const std::string& name) const
{
    std::vector<int> found;
    for (size_t i = 1; i < m_nodes.size(); ++i)
        if (m_nodes[i].name == name) found.push_back(static_cast<int>(i));
    if (found.empty()) NotFound("node", name);
    // Taking any one of several would report the wrong node unnoticed, so up to five are listed
    // with their indices to choose from.
    if (found.size() > 1) {
        std::string message = "node name '" + name + "' is on " + std::to_string(found.size()) +
                              " call paths; give its index:";
        for (size_t i = 0; i < found.size() && i < 5; ++i)
            message += (i ? ", " : " ") + std::to_string(found[i]) + " " + PathOf(found[i]);
        throw Error{message};
    }
    return found[0];
}

int ProfileData::FindUser(const std::string& name) const
{
    for (size_t u = 0; u < m_userNames.size(); ++u)
        if (m_userNames[u] == name) return static_cast<int>(u);
    std::string message = "no user data '" + name + "' in '" + m_file + "'";
    if (m_userNames.empty()) {
        message += " (it has no user data)";
    } else {
        message += "; it has:";
        for (size_t u = 0; u < m_userNames.size(); ++u) message += (u ? ", '" : " '") + m_userNames[u] + "'";
    }
    throw Error{message};
}

std::string ProfileData::PathOf(int node) const
{
    std::string path;
    // Climbs from the node to the root and puts each name in front; the root adds nothing, so its
    // own path is empty.
    for (int n = node; n > 0; n = m_nodes[static_cast<size_t>(n)].parent)
        path = m_nodes[static_cast<size_t>(n)].name + (path.empty() ? "" : "/") + path;
    return path;
}

}  // namespace vantprof
