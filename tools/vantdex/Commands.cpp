// Commands.cpp: the packer's commands, each over one index library.
#include "vantdex/Commands.h"

#include <VantEngineTools.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/ToolCli.h"
#include "common/ToolHost.h"
#include "vantdex/Console.h"
#include "vantdex/CopyAhead.h"
#include "vantdex/HostFiles.h"

namespace fs = std::filesystem;

namespace vantdex {
namespace {

// ---------------------------------------------------------------- paths
// A library is always given by a pathname with a folder: relative names
// are made absolute here.
std::string Absolute(const std::string& path)
{
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(path), ec);
    return ec ? path : p.lexically_normal().string();
}

// An item name the packer may turn into a file name of its own: not empty,
// no separator, not "." or "..".
bool IsPlainName(const char* szName)
{
    return szName && *szName && std::strcmp(szName, ".") != 0 && std::strcmp(szName, "..") != 0 &&
           !std::strpbrk(szName, "\\/");
}

// A name as the terminal may show it: control bytes, which a hostile
// library could use to steer the terminal, appear as \xNN.
std::string Shown(const char* sz)
{
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(sz); *p; ++p) {
        if (*p < 0x20 || *p == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", *p);
            out += buf;
        } else {
            out += static_cast<char>(*p);
        }
    }
    return out;
}

std::string Hex(DWORD v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", static_cast<unsigned>(v));
    return buf;
}

// "3, 7 and 2 more": the first ten IDs and a count of the rest.
std::string IdList(const std::vector<DWORD>& ids)
{
    std::string out;
    const size_t shown = std::min<size_t>(ids.size(), 10);
    for (size_t i = 0; i < shown; ++i) out += (i ? ", " : "") + std::to_string(ids[i]);
    if (ids.size() > shown) out += " and " + std::to_string(ids.size() - shown) + " more";
    return out;
}

// The same for names.
std::string NameList(const std::vector<std::string>& names)
{
    std::string out;
    const size_t shown = std::min<size_t>(names.size(), 10);
    for (size_t i = 0; i < shown; ++i) out += (i ? ", " : "") + names[i];
    if (names.size() > shown) out += " and " + std::to_string(names.size() - shown) + " more";
    return out;
}

// Writes a whole file by the library's rules for replacing one.
bool WriteFileWhole(const std::string& path, const unsigned char* pData, size_t nSize)
{
    return Vant_WriteWholeFile(path.c_str(), pData, nSize) != 0;
}

// ---------------------------------------------------------------- the library
// Why a library file cannot be loaded, in the user's words.
std::string LoadFailure(const std::string& path)
{
    std::string reasons = TakeLibraryMessages();
    if (!vanttool::PathExists(path)) return "no such file";
    std::error_code ec;
    if (fs::is_directory(path, ec)) return "it is a folder";
    if (!Vant_IsReadableFile(path.c_str())) return "not a readable regular file";
    if (reasons.empty() || reasons.find("is not an index library") != std::string::npos) return "not an index library";
    return reasons;
}

// How a command uses its library: reading it, or changing it (the lock is
// then held alone for the whole read-modify-write).
enum class Use { Read, Change };

// A library loaded for one command; reports its own failure.
struct Library {
    CVantIndexLib lib;
    std::string path, typed;
    int64_t nFileSize = -1;  // of the library file, for a packed library
    vanttool::FileLock lock;

    // Locks the library file (through LIB.lock), waiting at most lockWait.
    bool Lock(const std::string& verb, const std::string& where, Use use, double lockWait)
    {
        using vanttool::FileLock;
        std::string why;
        const std::string abs = Absolute(where);
        switch (lock.Lock(abs + ".lock", use == Use::Change ? FileLock::Mode::Exclusive : FileLock::Mode::Shared,
                          lockWait, vanttool::ShownPath(where), why)) {
        case FileLock::Result::Locked: return true;
        case FileLock::Result::Unavailable:
            // Where no lock file can be made, nobody saves either.
            if (use == Use::Read) return true;
            Cannot(verb, where, "cannot make " + vanttool::ShownPath(where) + ".lock: " + why);
            return false;
        case FileLock::Result::Failed: Cannot(verb, where, why); return false;
        }
        return false;
    }

    bool Open(const std::string& verb, const std::string& where, Use use = Use::Read, double lockWait = 30)
    {
        typed = where;
        path = Absolute(where);
        if (!Lock(verb, where, use, lockWait)) return false;
        TakeLibraryMessages();
        if (!Vant_IsReadableFile(path.c_str()) || lib.Load(path.c_str(), 1) < 0) {
            Cannot(verb, where, LoadFailure(path));
            return false;
        }
        std::error_code ec;
        auto n = fs::file_size(path, ec);
        nFileSize = ec ? -1 : static_cast<int64_t>(n);
        // Under the lock held alone, temporaries in the resource folder are
        // left from killed runs.
        if (use == Use::Change) {
            if (!lib.IsPacked()) RemoveStaleTemporaries(vanttool::HostPath(lib.GetResPath()));
            RemoveStaleSaves(path);
        }
        return true;
    }

    // The items of a packed file that lie beyond its end, as "item N lies
    // beyond the end of the file (truncated?)", or empty.
    std::string Truncation()
    {
        if (!lib.IsPacked()) return {};
        std::vector<DWORD> ids;
        for (DWORD i = 0; i < Count(); ++i)
            if (!Problem(i).empty())
                if (const SVantIdxLibItem* p = lib.GetItemByIndex(i)) ids.push_back(p->m_dwID);
        if (ids.empty()) return {};
        std::string list = IdList(ids);
        return (ids.size() == 1 ? "item " + list + " lies" : "items " + list + " lie") +
               " beyond the end of the file (truncated?)";
    }

    DWORD Count() const { return lib.GetNumber(); }

    // Why item i cannot be read as recorded, or empty when it can.
    std::string Problem(DWORD i)
    {
        SVantIdxLibItem* pItem = lib.GetItemByIndex(i);
        if (!pItem) return "entry is empty";
        if (lib.IsPacked()) {
            DWORD raw = lib.GetLibHeader()->GetLibRawSize();
            if (pItem->m_dwSize && (pItem->m_dwOffset < raw ||
                                    static_cast<int64_t>(pItem->m_dwOffset) + pItem->m_dwSize > nFileSize))
                return "lies outside the packed file (offset " + std::to_string(pItem->m_dwOffset) + ", size " +
                       std::to_string(pItem->m_dwSize) + ", file " + std::to_string(nFileSize) + " bytes)";
            return {};
        }
        if (!IsPlainName(pItem->GetConstFileName())) return "name is not a file name";
        std::string file = vanttool::HostPath(lib.GetResPath()) + pItem->GetConstFileName();
        std::error_code ec;
        auto n = fs::file_size(file, ec);
        if (ec) return "file " + Shown(file.c_str()) + " is missing";
        if (n != pItem->m_dwSize)
            return "file has " + std::to_string(n) + " bytes, the library records " + std::to_string(pItem->m_dwSize);
        return {};
    }

    // The data of item i, read as the library reads it; false when it
    // cannot be read whole. An item of size 0 gives no bytes.
    bool Read(DWORD i, std::vector<unsigned char>& out, std::string& why)
    {
        out.clear();
        why = Problem(i);
        if (!why.empty()) return false;
        SVantIdxLibItem* pItem = lib.GetItemByIndex(i);
        const DWORD dwSize = pItem->m_dwSize;
        if (dwSize == 0 && lib.IsPacked()) return true;
        unsigned char* p = lib.GetItemDataBufferByIndex(i);
        if (!p) {
            if (pItem->m_dwSize == 0) return true;  // an empty file
            why = "cannot be read";
            return false;
        }
        out.assign(p, p + pItem->m_dwSize);
        lib.ReturnItemDataBuffer(p);
        if (out.size() != dwSize && dwSize != 0) {
            why = "changed size while read";
            return false;
        }
        return true;
    }

    bool FindId(const std::string& command, DWORD id, DWORD& index)
    {
        index = lib.GetIndexFormID(id);
        if (index == VANT_NONE) {
            Cannot(command, typed, "no item with ID " + std::to_string(id));
            return false;
        }
        return true;
    }

    bool Save(const std::string& command, int bSort)
    {
        vanttool::NoInterrupt hold;
        TakeLibraryMessages();
        if (lib.Save(nullptr, nullptr, bSort, 1, nullptr, 1) < 0) {
            const std::string why = TakeLibraryMessages();
            Cannot(command, typed, why.empty() ? "cannot save it" : why);
            return false;
        }
        return true;
    }
};

// ---------------------------------------------------------------- JSON
// The length of the valid UTF-8 sequence at p (shortest form, no
// surrogates, at most U+10FFFF), or 0.
size_t Utf8Length(const unsigned char* p)
{
    if (p[0] < 0x80) return 1;
    size_t n = p[0] >= 0xC2 && p[0] <= 0xDF ? 2 : p[0] >= 0xE0 && p[0] <= 0xEF ? 3 : p[0] >= 0xF0 && p[0] <= 0xF4 ? 4 : 0;
    if (n == 0) return 0;
    for (size_t i = 1; i < n; ++i)
        if ((p[i] & 0xC0) != 0x80) return 0;
    if (p[0] == 0xE0 && p[1] < 0xA0) return 0;   // overlong
    if (p[0] == 0xED && p[1] >= 0xA0) return 0;  // surrogates
    if (p[0] == 0xF0 && p[1] < 0x90) return 0;   // overlong
    if (p[0] == 0xF4 && p[1] >= 0x90) return 0;  // above U+10FFFF
    return n;
}

// A JSON string: valid UTF-8 as it is; any other byte above 0x7F is taken
// as the Latin-1 character of its value, so the output stays valid JSON.
std::string JsonString(const char* sz)
{
    std::string out = "\"";
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(sz); *p;) {
        char buf[8];
        switch (*p) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (*p >= 0x80) {
                const size_t n = Utf8Length(p);
                if (n) {
                    out.append(reinterpret_cast<const char*>(p), n);
                    p += n;
                    continue;
                }
            }
            if (*p < 0x20 || *p >= 0x7F) {
                std::snprintf(buf, sizeof buf, "\\u%04X", *p);
                out += buf;
            } else {
                out += static_cast<char>(*p);
            }
        }
        ++p;
    }
    return out + "\"";
}

std::string FlagNames(DWORD flags)
{
    std::string s;
    auto add = [&](DWORD bit, const char* name) {
        if (!(flags & bit)) return;
        if (!s.empty()) s += ", ";
        s += name;
    };
    add(VANT_IDXLIB_FLAG_PACKED, "packed");
    add(VANT_IDXLIB_FLAG_SORTED, "sorted");
    add(VANT_IDXLIB_FLAG_STREAM, "stream");
    return s.empty() ? "none" : s;
}

// ---------------------------------------------------------------- add
// The files to add: each lies in one of a few folders.
struct Sources {
    struct Folder {
        fs::path path;       // absolute
        std::string prefix;  // the path with a separator after it
        bool inResFolder;    // the library's own resource folder
    };
    struct File {
        std::size_t folder;
        std::string name;
        std::string typed;  // as the user would name it
    };
    std::vector<Folder> folders;
    std::vector<File> files;

    std::string PathOf(const File& f) const { return folders[f.folder].prefix + f.name; }
};

// The name as the library compares names: ASCII letters in upper case.
std::string UpperName(const std::string& name)
{
    std::string s = name;
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Collects the files named by paths. A folder gives the files inside it; one
// with subfolders is refused unless flatten, which takes the whole tree.
// Entries that are no files (dangling links, pipes) are warned about and
// counted in skipped. Two files of one name in any letter case are refused:
// one would be stored under the other's name.
bool CollectSources(const std::string& verb, const std::vector<std::string>& paths, size_t first,
                    const std::string& resFolder, bool flatten, Sources& out, size_t& skipped)
{
    std::error_code ec;
    fs::path res(resFolder);
    if (!res.has_filename()) res = res.parent_path();  // (Windows finds no "folder\" to compare)
    auto folder = [&](const fs::path& p) {
        std::error_code eq;
        const std::string s = p.string();
        out.folders.push_back({p, s.empty() || s.back() == fs::path::preferred_separator ? s : s + "/",
                               fs::equivalent(res, p, eq)});
        return out.folders.size() - 1;
    };
    auto shownIn = [](const std::string& typed, const std::string& rel) {
        return typed.empty() || typed.back() == '/' ? typed + rel : typed + "/" + rel;
    };
    for (size_t i = first; i < paths.size(); ++i) {
        const std::string& typed = paths[i];
        fs::path p = fs::absolute(typed, ec);
        const fs::file_status st = fs::status(p, ec);
        if (!fs::exists(st)) {
            const bool link = fs::is_symlink(fs::symlink_status(p, ec));
            return Cannot(verb, typed, link ? "a link to nothing" : "no such file or folder"), false;
        }
        if (!fs::is_directory(st)) {
            if (!fs::is_regular_file(st)) {
                Warn("skipped " + vanttool::ShownPath(typed) + ": not a regular file");
                ++skipped;
                continue;
            }
            out.files.push_back({folder(p.parent_path()), p.filename().string(), typed});
            continue;
        }
        // A folder, walked breadth-first when flattened; each real folder once.
        std::vector<std::pair<fs::path, std::string>> todo{{p, ""}};
        std::vector<fs::path> seen;
        std::vector<std::string> subfolders;
        for (size_t t = 0; t < todo.size(); ++t) {
            const fs::path dir = todo[t].first;
            const std::string rel = todo[t].second;
            fs::path real = fs::canonical(dir, ec);
            if (std::find(seen.begin(), seen.end(), real) != seen.end()) continue;
            seen.push_back(real);
            FolderEntries entries;
            if (!ListFolder(dir.string(), entries))
                return Cannot(verb, shownIn(typed, rel), "cannot read the folder"), false;
            std::sort(entries.files.begin(), entries.files.end());
            std::sort(entries.folders.begin(), entries.folders.end());
            const std::size_t f = folder(dir);
            for (std::string& n : entries.files) {
                std::string shown = shownIn(typed, rel + n);
                out.files.push_back({f, std::move(n), std::move(shown)});
            }
            for (const std::string& n : entries.others) {
                Warn("skipped " + shownIn(typed, rel + n));
                ++skipped;
            }
            for (const std::string& n : entries.folders) {
                subfolders.push_back(rel + n);
                if (flatten) todo.push_back({dir / n, rel + n + "/"});
            }
        }
        if (!flatten && !subfolders.empty())
            return Cannot(verb, typed,
                          "it holds subfolders (" + NameList(subfolders) +
                              "); an index library is flat: --flatten adds the files of the whole tree under their "
                              "bare names"),
                   false;
    }
    // One name, in any letter case, for one file of the run.
    std::unordered_map<std::string, size_t> names;
    std::vector<std::string> clashes;
    for (size_t i = 0; i < out.files.size(); ++i) {
        auto [it, fresh] = names.emplace(UpperName(out.files[i].name), i);
        if (!fresh)
            clashes.push_back(vanttool::ShownPath(out.files[it->second].typed) + " and " +
                              vanttool::ShownPath(out.files[i].typed));
    }
    if (!clashes.empty()) {
        Fail("cannot " + verb + " them: two files of one name (letter case aside) cannot both be items: " +
             NameList(clashes));
        return false;
    }
    return true;
}

// Restores the current folder when a command is done with it.
class CurrentFolder {
public:
    CurrentFolder()
    {
        std::error_code ec;
        m_saved = fs::current_path(ec);
    }
    ~CurrentFolder()
    {
        std::error_code ec;
        if (!m_saved.empty()) fs::current_path(m_saved, ec);
    }
    bool Enter(const fs::path& p)
    {
        if (!m_here.empty() && p.native() == m_here.native()) return true;
        std::error_code ec;
        fs::current_path(p, ec);
        m_here = ec ? fs::path() : p;
        return !ec;
    }

private:
    fs::path m_saved, m_here;
};

}  // namespace

int CmdNew(const Args& a)
{
    const std::string& typed = a.positional[0];
    const fs::path path(Absolute(typed));
    std::error_code ec;
    if (path.stem().empty() || path.extension().empty() || path.stem() == ".")
        return Cannot("create", typed, "the name needs an extension (game.lib), for the resource folder is the name without it");
    const fs::path folder = path.parent_path() / path.stem();
    if (fs::exists(fs::symlink_status(folder, ec)) && !fs::is_directory(folder, ec))
        return Cannot("create", typed,
                      vanttool::ShownPath((fs::path(typed).parent_path() / path.stem()).string()) +
                          " is there and is not a folder");
    Library L;
    if (!L.Lock("create", typed, Use::Change, a.lockWait)) return 1;
    if (fs::exists(fs::symlink_status(path, ec))) {
        if (fs::is_directory(path, ec)) return Cannot("create", typed, "it is a folder");
        if (!a.force) return Cannot("create", typed, "it exists (--force empties it: its items are lost)");
    }
    CVantIndexLib& lib = L.lib;
    TakeLibraryMessages();
    vanttool::NoInterrupt hold;
    if (lib.New(path.string().c_str()) < 0) {
        const std::string why = TakeLibraryMessages();
        return Cannot("create", typed, why.empty() ? "the library refused it" : why);
    }
    // New leaves an existing file to the save that replaces it.
    if (lib.Save(nullptr, nullptr, 0, 0, nullptr, 1) < 0) {
        const std::string why = TakeLibraryMessages();
        return Cannot("create", typed, why.empty() ? "cannot write it" : why);
    }
    if (!fs::is_directory(folder, ec)) return Cannot("create", typed, "the resource folder could not be made");
    vanttool::Say("created " + vanttool::ShownPath(typed) + " with the resource folder " +
                  vanttool::ShownPath(vanttool::HostPath(lib.GetResPath())));
    return 0;
}

namespace {

// Which files are copied ahead into the resource folder: those whose name,
// in any letter case, is neither an item nor the name of an earlier file,
// from outside the resource folder, and whose copy the library can take by
// its whole pathname. The rest go through the library's import alone, with
// its questions; a job without destination marks them.
std::vector<CopyAhead::Job> PlanCopies(Library& L, const Sources& sources)
{
    std::unordered_set<std::string> names;
    for (DWORD i = 0; i < L.Count(); ++i)
        if (const SVantIdxLibItem* p = L.lib.GetItemByIndex(i)) names.insert(UpperName(p->GetConstFileName()));
    const std::string res = L.lib.GetResPath(), resHost = vanttool::HostPath(res.c_str());
    std::vector<CopyAhead::Job> jobs(sources.files.size());
    for (size_t i = 0; i < jobs.size(); ++i) {
        const Sources::File& f = sources.files[i];
        const bool fresh = names.insert(UpperName(f.name)).second;
        if (fresh && !sources.folders[f.folder].inResFolder && res.size() + f.name.size() < VANT_IDXLIB_NAME_SIZE)
            jobs[i] = {sources.PathOf(f), resHost + f.name};
    }
    return jobs;
}

}  // namespace

namespace {

// One run of `add`: a single ImportFiles call over every file, whose step
// before each file reports on the file before it and gets this one ready.
// The library must not change inside the call, so items whose copy failed
// are taken out once it is over.
class AddRun {
public:
    AddRun(Library& L, const Args& a, const Sources& sources, CopyAhead& ahead)
        : m_L(L), m_a(a), m_sources(sources), m_ahead(ahead), m_bar("add", TotalSize(sources)),
          m_resHost(vanttool::HostPath(L.lib.GetResPath())), m_count(sources.files.size()), m_files(m_count),
          m_entries(m_count, nullptr), m_ids(m_count, 0), m_results(m_count, S_OK), m_copied(m_count, 0),
          m_skipped(m_count, 0)
    {
    }

    // Imports the files; false when some were not added.
    bool Run()
    {
        TakeLibraryMessages();
        const DWORD n = static_cast<DWORD>(m_count);
        m_L.lib.ImportFiles(m_entries.data(), n, m_a.hasId ? m_a.id : VANT_NONE, m_ids.data(), m_results.data(),
                            &AddRun::Step, this);
        if (n) Report(n - 1);
        m_bar.Done();
        for (DWORD id : m_undo) m_L.lib.Remove(id, 0);
        return m_failed == 0;
    }

    size_t Added() const { return m_added; }
    size_t Replaced() const { return m_replaced; }
    size_t Failed() const { return m_failed; }

private:
    static void Step(void* self, DWORD i) { static_cast<AddRun*>(self)->Before(i); }

    void Before(DWORD i)
    {
        if (i) Report(i - 1);
        m_numberBefore = m_L.Count();
        m_declinedBefore = DeclinedQuestions();
        const Sources::File& f = m_sources.files[i];
        const Sources::Folder& folder = m_sources.folders[f.folder];
        m_bar.Step(SourceSize(i));
        m_copied[i] = m_ahead.Take(i) == CopyResult::Copied;
        if (f.name.size() >= VANT_IDXLIB_NAME_SIZE) {
            Skip(i, "the name is longer than 127 characters");
            return;
        }
        // A file copied ahead, and the files of the resource folder itself,
        // are given with their whole path, so that the library sees they
        // are the items' own files and only records them. Each other file
        // is imported by its bare name from inside its own folder, so that
        // no pathname length limits what can be added.
        // The library writes its own copies in place: an interruption
        // waits for such a copy (until the file is reported), so that no cut
        // copy is left under an item's name.
        if (!m_copied[i] && !folder.inResFolder) m_hold.emplace();
        if (m_copied[i] || folder.inResFolder) {
            m_files[i] = m_L.lib.GetResPath() + f.name;
        } else if (m_here.Enter(folder.path)) {
            m_files[i] = f.name;
        } else {
            Skip(i, "cannot enter its folder");
            return;
        }
        m_entries[i] = m_files[i].c_str();
    }

    void Skip(DWORD i, const std::string& why)
    {
        m_hold.reset();
        m_skipped[i] = 1;
        Warn("skipped " + Shown(i) + ": " + why);
        ++m_failed;
    }

    // What file i came to, told right after its import.
    void Report(DWORD i)
    {
        m_hold.reset();
        if (m_skipped[i]) return;
        const bool grew = m_L.Count() > m_numberBefore;
        const std::string notices = TakeLibraryMessages();
        const HRESULT hr = m_results[i];
        if (hr < 0) {
            const bool inUse = m_a.hasId && m_L.lib.IsInLib(m_ids[i]);
            Warn("skipped " + Shown(i) +
                 (inUse ? ": ID " + std::to_string(m_ids[i]) + " is in use" : ": cannot import"));
            ++m_failed;
        } else if (!notices.empty()) {
            // The copy failed: an item without its file is taken out again.
            if (grew) m_undo.push_back(m_ids[i]);
            Warn("skipped " + Shown(i) + ": " + notices);
            ++m_failed;
        } else {
            if (DeclinedQuestions() > m_declinedBefore)
                Warn("kept the existing file of " + m_sources.files[i].name + " in the resource folder (--yes replaces it)");
            else if (!grew)
                ++m_replaced;
            if (grew) ++m_added;
        }
        // A copy made ahead that did not become an item's file goes again.
        if (m_copied[i] && (hr < 0 || !notices.empty())) RemoveFile(m_resHost + m_sources.files[i].name);
    }

    std::string Shown(DWORD i) const { return vanttool::ShownPath(m_sources.files[i].typed); }
    uint64_t SourceSize(DWORD i) const
    {
        std::error_code ec;
        const auto n = fs::file_size(m_sources.PathOf(m_sources.files[i]), ec);
        return ec ? 0 : n;
    }

    static uint64_t TotalSize(const Sources& s)
    {
        uint64_t n = 0;
        std::error_code ec;
        for (const Sources::File& f : s.files) {
            const auto size = fs::file_size(s.PathOf(f), ec);
            if (!ec) n += size;
        }
        return n;
    }

    Library& m_L;
    const Args& m_a;
    const Sources& m_sources;
    CopyAhead& m_ahead;
    CurrentFolder m_here;
    Progress m_bar;
    const std::string m_resHost;
    const size_t m_count;
    std::vector<std::string> m_files;  // what each import is given
    std::vector<const char*> m_entries;
    std::vector<DWORD> m_ids;
    std::vector<HRESULT> m_results;
    std::vector<char> m_copied, m_skipped;
    std::vector<DWORD> m_undo;  // items to take out after the call
    std::optional<vanttool::NoInterrupt> m_hold;  // while the library copies a file
    DWORD m_numberBefore = 0;   // items before the file being imported
    int m_declinedBefore = 0;   // questions answered No before it
    size_t m_added = 0, m_replaced = 0, m_failed = 0;
};

}  // namespace

namespace {

// Adds the files of sources to the opened library and saves it; the exit code.
int AddSources(Library& L, const Args& a, const Sources& sources, size_t skipped, const char* verb, size_t* replaced)
{
    if (sources.files.size() > 0xFFFFFFFFu) return Cannot(verb, L.typed, "too many files");
    // The copying threads are started with SIGINT and SIGTERM blocked, so
    // that the main thread alone takes them (and honours its NoInterrupt).
    std::optional<CopyAhead> ahead;
    {
        vanttool::NoInterrupt hold;
        ahead.emplace(PlanCopies(L, sources), CopyAhead::Threads());
    }
    AddRun run(L, a, sources, *ahead);
    run.Run();
    if ((run.Added() || run.Replaced() || L.lib.IsDirty()) && !L.Save(verb, 1)) return 1;
    if (replaced) *replaced = run.Replaced();
    const size_t added = run.Added();
    vanttool::Say("added " + std::to_string(added) + " item" + (added == 1 ? "" : "s") + " to " +
                  vanttool::ShownPath(L.typed) + " (" + std::to_string(L.Count()) + " in all)");
    const size_t failed = run.Failed() + skipped;
    return failed ? Fail(std::to_string(failed) + " file" + (failed == 1 ? "" : "s") + " not added") : 0;
}

}  // namespace

int CmdAdd(const Args& a)
{
    Library L;
    if (!L.Open("add to", a.positional[0], Use::Change, a.lockWait)) return 1;
    if (L.lib.IsPacked()) return Cannot("add to", a.positional[0], "it is packed; unpack it to add files");
    const std::string resHost = vanttool::HostPath(L.lib.GetResPath());
    Sources sources;
    size_t skipped = 0;
    if (!CollectSources("add", a.positional, 1, resHost, a.flatten,
                        sources, skipped))
        return 1;
    return AddSources(L, a, sources, skipped, "add to", nullptr);
}

int CmdUpdate(const Args& a)
{
    Library L;
    const std::string& typed = a.positional[0];
    const std::string& folderTyped = a.positional[1];
    if (!L.Open("update", typed, Use::Change, a.lockWait)) return 1;
    if (L.lib.IsPacked()) return Cannot("update", typed, "it is packed; unpack it to update it");
    const std::string resHost = vanttool::HostPath(L.lib.GetResPath());
    Sources all;
    size_t skipped = 0;
    if (!CollectSources("update from", {folderTyped}, 0, resHost, false, all,
                        skipped))
        return 1;
    std::error_code ec;
    if (!fs::is_directory(folderTyped, ec)) return Cannot("update", typed, vanttool::ShownPath(folderTyped) + " is not a folder");
    // Items by name, letter case aside.
    std::unordered_map<std::string, DWORD> items;
    for (DWORD i = 0; i < L.Count(); ++i)
        if (const SVantIdxLibItem* p = L.lib.GetItemByIndex(i)) items.emplace(UpperName(p->GetConstFileName()), p->m_dwID);
    Sources fresh;
    fresh.folders = all.folders;
    std::unordered_set<std::string> present;
    size_t replaced = 0, failed = 0;
    for (const Sources::File& f : all.files) {
        present.insert(UpperName(f.name));
        auto it = items.find(UpperName(f.name));
        if (it == items.end()) {
            fresh.files.push_back(f);
            continue;
        }
        const DWORD index = L.lib.GetIndexFormID(it->second);
        const SVantIdxLibItem* p = L.lib.GetItemByIndex(index);
        const std::string src = all.PathOf(f);
        const std::string own = resHost + p->GetConstFileName();
        if (fs::equivalent(src, own, ec)) continue;
        std::error_code e1, e2;
        const auto srcSize = fs::file_size(src, e1), ownSize = fs::file_size(own, e2);
        const auto srcTime = fs::last_write_time(src, e1), ownTime = fs::last_write_time(own, e2);
        if (!e1 && !e2 && srcSize == ownSize && srcTime <= ownTime) continue;
        // The item's own file takes the new content, replaced when whole.
        std::ifstream in(src, std::ios::binary);
        std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) {
            Warn("cannot read " + vanttool::ShownPath(f.typed));
            ++failed;
            continue;
        }
        if (!WriteFileWhole(own, bytes.data(), bytes.size())) {
            Warn("cannot replace the file of item " + std::to_string(p->m_dwID) + " (" + Shown(p->GetConstFileName()) + ")");
            ++failed;
            continue;
        }
        vanttool::Say("replaced " + Shown(p->GetConstFileName()) + " (ID " + std::to_string(p->m_dwID) + ")");
        L.lib.Dirty(1);
        ++replaced;
    }
    size_t pruned = 0;
    if (a.prune) {
        std::vector<DWORD> gone;
        for (DWORD i = 0; i < L.Count(); ++i)
            if (const SVantIdxLibItem* p = L.lib.GetItemByIndex(i))
                if (!present.count(UpperName(p->GetConstFileName()))) gone.push_back(p->m_dwID);
        for (DWORD id : gone) {
            vanttool::Say("removed " + Shown(L.lib.GetItemName(id)) + " (ID " + std::to_string(id) + ")");
            if (L.lib.Remove(id, 1) >= 0) ++pruned;
        }
    }
    if (fresh.files.empty()) {
        if ((replaced || pruned) && !L.Save("update", 1)) return 1;
        vanttool::Say("updated " + vanttool::ShownPath(typed) + ": " + std::to_string(replaced) + " replaced, 0 added, " +
                      std::to_string(pruned) + " removed");
        const size_t bad = failed + skipped;
        return bad ? Fail(std::to_string(bad) + " file" + (bad == 1 ? "" : "s") + " not updated") : 0;
    }
    const int code = AddSources(L, a, fresh, skipped + failed, "update", nullptr);
    if (code == 0)
        vanttool::Say("updated " + vanttool::ShownPath(typed) + ": " + std::to_string(replaced) + " replaced, " +
                      std::to_string(fresh.files.size()) + " added, " + std::to_string(pruned) + " removed");
    return code;
}

int CmdList(const Args& a)
{
    Library L;
    if (!L.Open("list", a.positional[0], Use::Read, a.lockWait)) return 1;
    const SVantIndexLibHeader* h = L.lib.GetLibHeader();
    if (a.json) {
        std::printf("{\"library\": %s, \"version\": \"%u.%u\", \"flags\": %u, \"packed\": %s, \"sorted\": %s, "
                    "\"stream\": %s, \"customFlags\": %u, \"folder\": %s, \"count\": %u, \"items\": [",
                    JsonString(L.path.c_str()).c_str(), h->m_wMajorVersion, h->m_wMinorVersion,
                    static_cast<unsigned>(h->m_dwFlags), L.lib.IsPacked() ? "true" : "false",
                    L.lib.IsSorted() ? "true" : "false", L.lib.IsStreamLib() ? "true" : "false",
                    static_cast<unsigned>(h->m_dwCustomFlags), JsonString(h->m_szFolder).c_str(),
                    static_cast<unsigned>(L.Count()));
        bool first = true;
        for (DWORD i = 0; i < L.Count(); ++i) {
            const SVantIdxLibItem* p = L.lib.GetItemByIndex(i);
            if (!p) continue;
            std::printf("%s\n  {\"index\": %u, \"id\": %u, \"name\": %s, \"size\": %u, \"offset\": %u}",
                        first ? "" : ",", static_cast<unsigned>(i), static_cast<unsigned>(p->m_dwID),
                        JsonString(p->GetConstFileName()).c_str(), static_cast<unsigned>(p->m_dwSize),
                        static_cast<unsigned>(p->m_dwOffset));
            first = false;
        }
        std::printf("%s]}\n", first ? "" : "\n");
    } else {
        std::printf("library %s\n", L.path.c_str());
        std::printf("version %u.%u, %u item%s, flags %s (%s), custom flags %s, folder \"%s\"\n", h->m_wMajorVersion,
                    h->m_wMinorVersion, static_cast<unsigned>(L.Count()), L.Count() == 1 ? "" : "s",
                    Hex(h->m_dwFlags).c_str(), FlagNames(h->m_dwFlags).c_str(), Hex(h->m_dwCustomFlags).c_str(),
                    Shown(h->m_szFolder).c_str());
        std::printf("%7s %10s %10s %10s  %s\n", "index", "id", "size", "offset", "name");
        for (DWORD i = 0; i < L.Count(); ++i) {
            const SVantIdxLibItem* p = L.lib.GetItemByIndex(i);
            if (!p) continue;
            std::printf("%7u %10u %10u %10u  %s\n", static_cast<unsigned>(i), static_cast<unsigned>(p->m_dwID),
                        static_cast<unsigned>(p->m_dwSize), static_cast<unsigned>(p->m_dwOffset),
                        Shown(p->GetConstFileName()).c_str());
        }
    }
    // A packed file cut short lists like a whole one: say so.
    const std::string cut = L.Truncation();
    if (!cut.empty()) return Cannot("list", a.positional[0], "damaged: " + cut + "; the list shows the records as they are");
    return 0;
}

namespace {

// Writes bytes to stdout; false (after the error line) when they were lost.
bool WriteStdout(const std::vector<unsigned char>& data)
{
    vanttool::UseBinary(stdout);
    if ((!data.empty() && std::fwrite(data.data(), 1, data.size(), stdout) != data.size()) || std::fflush(stdout) != 0) {
        Fail("cannot write standard output");
        return false;
    }
    return true;
}

// What stands in a destination's place, when it is not a file that can be
// replaced: "a folder", "a device", or empty.
std::string NotAFile(const std::string& dest)
{
    std::error_code ec;
    const fs::file_status st = fs::status(dest, ec);
    if ((ec || !fs::exists(st)) && vanttool::IsDevice(dest)) return "it is not a regular file";
    if (ec || !fs::exists(st) || fs::is_regular_file(st)) return {};
    return fs::is_directory(st) ? "a folder is in its place" : "it is not a regular file";
}

enum class Outcome { Written, Kept, Failed };

// Writes item `index` to dest, asking before it replaces a file; Kept when
// the answer was No. Errors are reported here; a kept file is the caller's
// to report.
Outcome ExtractOne(const std::string& verb, Library& L, DWORD index, const std::string& dest, const std::string& typed)
{
    const SVantIdxLibItem* p = L.lib.GetItemByIndex(index);
    const std::string other = NotAFile(dest);
    if (!other.empty()) {
        Cannot(verb, typed, other);
        return Outcome::Failed;
    }
    std::error_code ec;
    if (!L.lib.IsPacked()) {
        // The library copies the item's own file and asks its own question.
        bool existed = fs::exists(dest, ec);
        int declined = DeclinedQuestions();
        TakeLibraryMessages();
        if (L.lib.Export(p->m_dwID, dest.c_str())) return Outcome::Written;
        if (existed && DeclinedQuestions() > declined) return Outcome::Kept;
        std::string why = L.Problem(index);
        Cannot(verb, typed, why.empty() ? "cannot write it" : "item " + std::to_string(p->m_dwID) + ": " + why);
        return Outcome::Failed;
    }
    std::vector<unsigned char> data;
    std::string why;
    if (!L.Read(index, data, why)) {
        Cannot(verb, typed, "item " + std::to_string(p->m_dwID) + " " + why);
        return Outcome::Failed;
    }
    if (fs::exists(dest, ec) && !AskYes("Replace " + vanttool::ShownPath(typed) + "?")) return Outcome::Kept;
    if (!WriteFileWhole(dest, data.data(), data.size())) {
        Cannot(verb, typed, "cannot write it");
        return Outcome::Failed;
    }
    return Outcome::Written;
}

}  // namespace

int CmdCat(const Args& a)
{
    Library L;
    DWORD index = 0;
    if (!L.Open("read", a.positional[0], Use::Read, a.lockWait) || !L.FindId("read", a.id, index)) return 1;
    std::vector<unsigned char> data;
    std::string why;
    if (!L.Read(index, data, why)) return Cannot("read", a.positional[0], "item " + std::to_string(a.id) + " " + why);
    return WriteStdout(data) ? 0 : 1;
}

int CmdExtract(const Args& a)
{
    if (vanttool::IsStdStream(a.positional[1])) return CmdCat(a);
    Library L;
    DWORD index = 0;
    if (!L.Open("extract from", a.positional[0], Use::Read, a.lockWait) || !L.FindId("extract from", a.id, index)) return 1;
    switch (ExtractOne("write", L, index, Absolute(a.positional[1]), a.positional[1])) {
    case Outcome::Written: return 0;
    case Outcome::Kept: return Cannot("write", a.positional[1], "it exists and was kept (--yes replaces it)");
    case Outcome::Failed: break;
    }
    return 1;
}

int CmdExtractAll(const Args& a)
{
    Library L;
    if (!L.Open("extract from", a.positional[0], Use::Read, a.lockWait)) return 1;
    const std::string& dirTyped = a.positional[1];
    std::string dir = Absolute(dirTyped);
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (!fs::is_directory(dir, ec)) return Cannot("extract into", dirTyped, "cannot create the folder");
    if (L.lib.IsPacked()) L.lib.PrepareReadDataFromFile();
    uint64_t total = 0;
    for (DWORD i = 0; i < L.Count(); ++i)
        if (const SVantIdxLibItem* p = L.lib.GetItemByIndex(i)) total += p->m_dwSize;
    Progress bar("extract", total);
    size_t failed = 0;
    std::vector<std::string> kept;
    for (DWORD i = 0; i < L.Count(); ++i) {
        const SVantIdxLibItem* p = L.lib.GetItemByIndex(i);
        if (!p) continue;
        bar.Step(p->m_dwSize);
        if (!IsPlainName(p->GetConstFileName())) {
            Warn("skipped item " + std::to_string(p->m_dwID) + ": its name is not a file name");
            ++failed;
            continue;
        }
        const std::string shown = (fs::path(dirTyped) / p->GetConstFileName()).string();
        switch (ExtractOne("write", L, i, (fs::path(dir) / p->GetConstFileName()).string(), shown)) {
        case Outcome::Written: break;
        case Outcome::Kept:
            bar.Clear();
            kept.push_back(shown);
            vanttool::ErrorLine("kept " + vanttool::ShownPath(Shown(shown.c_str())));
            break;
        case Outcome::Failed: ++failed; break;
        }
    }
    bar.Done();
    if (!kept.empty())
        Fail(std::to_string(kept.size()) + " existing file" + (kept.size() == 1 ? " was" : "s were") +
             " kept (--yes replaces them)");
    if (failed) Fail(std::to_string(failed) + " item" + (failed == 1 ? "" : "s") + " not extracted");
    return failed || !kept.empty() ? 1 : 0;
}

int CmdRm(const Args& a)
{
    Library L;
    DWORD index = 0;
    if (!L.Open("remove from", a.positional[0], Use::Change, a.lockWait) || !L.FindId("remove from", a.id, index))
        return 1;
    if (L.lib.IsPacked()) return Cannot("remove from", a.positional[0], "it is packed; unpack it to remove items");
    if (L.lib.Remove(a.id, a.deleteFile ? 1 : 0) < 0)
        return Cannot("remove from", a.positional[0], "cannot remove item " + std::to_string(a.id));
    return L.Save("remove from", 0) ? 0 : 1;
}

int CmdRename(const Args& a)
{
    Library L;
    DWORD index = 0;
    const DWORD id = a.id;
    const std::string& name = a.positional[1];
    if (!IsPlainName(name.c_str()) || name.size() >= VANT_IDXLIB_NAME_SIZE)
        return Cannot("rename in", a.positional[0], "'" + name + "' is not a file name of at most 127 characters");
    if (!L.Open("rename in", a.positional[0], Use::Change, a.lockWait) || !L.FindId("rename in", id, index)) return 1;
    if (L.lib.IsPacked()) return Cannot("rename in", a.positional[0], "it is packed; unpack it to rename items");
    HRESULT hr = L.lib.ChangeItemName(id, name.c_str(), a.renameFile ? 1 : 0);
    if (hr == S_FALSE) {
        vanttool::Say("item " + std::to_string(id) + " is named " + Shown(L.lib.GetItemName(id)) + " already");
        return 0;
    }
    if (hr == E_INVALIDARG) return Cannot("rename in", a.positional[0], "another item is named " + name);
    if (hr < 0) return Cannot("rename in", a.positional[0], "cannot rename item " + std::to_string(id));
    return L.Save("rename in", 0) ? 0 : 1;
}

namespace {

// Whether two files hold the same bytes.
bool SameContent(const std::string& a, const std::string& b)
{
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    if (!fa || !fb) return false;
    std::error_code e1, e2;
    if (fs::file_size(a, e1) != fs::file_size(b, e2) || e1 || e2) return false;
    char ba[1 << 16], bb[1 << 16];
    while (fa && fb) {
        fa.read(ba, sizeof ba);
        fb.read(bb, sizeof bb);
        if (fa.gcount() != fb.gcount() || std::memcmp(ba, bb, static_cast<size_t>(fa.gcount())) != 0) return false;
    }
    return fa.eof() && fb.eof();
}

// A temporary file, removed when the object goes (and if the run is
// interrupted) unless committed.
struct Temporary {
    std::string path;
    vanttool::TempPath guard;
    // Moves the temporary over dest; false when it cannot.
    bool Commit(const std::string& dest)
    {
        vanttool::NoInterrupt hold;
        std::string why;
        if (!vanttool::MoveOver(path, dest, why)) return false;
        guard.Clear();
        path.clear();
        return true;
    }
    ~Temporary()
    {
        std::error_code ec;
        if (!path.empty()) fs::remove(path, ec);
    }
};

// The size of a file, 0 when it cannot be measured.
uint64_t SizeOf(const std::string& path)
{
    std::error_code ec;
    const auto n = fs::file_size(path, ec);
    return ec ? 0 : n;
}

}  // namespace

int CmdPack(const Args& a)
{
    const std::string& srcTyped = a.positional[0];
    const std::string& dstTyped = a.positional[1];
    Library L;
    if (!L.Open("pack", srcTyped, Use::Change, a.lockWait)) return 1;
    if (L.lib.IsPacked()) return Cannot("pack", srcTyped, "it is packed already");
    // Every item's file first: a missing one would be packed as an empty item.
    std::vector<std::string> missing;
    uint64_t total = 0;
    const std::string res = vanttool::HostPath(L.lib.GetResPath());
    for (DWORD i = 0; i < L.Count(); ++i) {
        const SVantIdxLibItem* p = L.lib.GetItemByIndex(i);
        if (!p) continue;
        const std::string file = res + p->GetConstFileName();
        if (!IsPlainName(p->GetConstFileName()) || !Vant_IsReadableFile(file.c_str()))
            missing.push_back(Shown(p->GetConstFileName()) + " (ID " + std::to_string(p->m_dwID) + ")");
        else
            total += SizeOf(file);
    }
    if (!missing.empty() && !a.allowMissing)
        return Cannot("pack", srcTyped,
                      std::to_string(missing.size()) + " item file" + (missing.size() == 1 ? " is" : "s are") +
                          " missing or unreadable: " + NameList(missing) +
                          " (--allow-missing packs them as empty items)");
    const std::string src = L.path, dst = Absolute(dstTyped);
    const std::string other = NotAFile(dst);
    if (!other.empty()) return Cannot("write", dstTyped, other);
    std::error_code ec;
    if (fs::equivalent(src, dst, ec)) return Cannot("pack", srcTyped, "the packed file would replace the library");
    const bool existed = fs::exists(dst, ec);
    // The packed file is written in a temporary folder beside DST, under
    // DST's own name (the packed file takes its folder name from it), and
    // replaces DST only when its content changed. The library saves SRC
    // sorted; when that leaves its bytes as they were, its time is put back
    // too, so that an unchanged pack leaves both files as make saw them.
    // An interruption waits for all of it: the library's own temporaries
    // are not known here.
    std::ifstream in(src, std::ios::binary);
    const std::string before((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const auto beforeTime = fs::last_write_time(src, ec);
    Progress bar("pack", total);
    vanttool::NoInterrupt hold;
    vanttool::RemoveStaleWorkFolders(dst);
    vanttool::WorkFolder work;
    if (!work.Make(dst)) return Cannot("write", dstTyped, "cannot create a folder beside it");
    const std::string packed = (fs::path(work.Path()) / fs::path(dst).filename()).string();
    TakeLibraryMessages();
    HRESULT hr;
    {
        // The library packs in one call: the bar follows the packed file's growth.
        ProgressWatch watch(bar, {work.Path()});
        hr = CVantIndexLib::Pack(src.c_str(), packed.c_str(), a.inMemory ? 1 : 0);
    }
    {
        std::ifstream again(src, std::ios::binary);
        const std::string after((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
        std::error_code et;
        if (after == before) fs::last_write_time(src, beforeTime, et);
    }
    bar.Done();
    if (hr < 0) {
        const std::string why = TakeLibraryMessages();
        return Cannot("pack", srcTyped, why.empty() ? "the library could not pack it" : why);
    }
    const bool packedSame = existed && SameContent(packed, dst);
    if (!packedSame) {
        if (existed && !AskYes("Replace " + vanttool::ShownPath(dstTyped) + "?"))
            return Cannot("write", dstTyped, "it exists and was kept (--yes replaces it)");
        std::string target = dst;
        if (fs::is_symlink(dst, ec)) target = fs::canonical(dst, ec).string();
        std::string why;
        if (!vanttool::MoveOver(packed, target, why)) return Cannot("write", dstTyped, "cannot replace it: " + why);
    }
    if (packedSame)
        vanttool::Say(vanttool::ShownPath(dstTyped) + " is up to date with " + vanttool::ShownPath(srcTyped) + " (left as it was)");
    else
        vanttool::Say("packed " + vanttool::ShownPath(srcTyped) + " into " + vanttool::ShownPath(dstTyped) + " (" +
                      std::to_string(SizeOf(dst)) + " bytes)");
    return 0;
}

int CmdUnpack(const Args& a)
{
    const std::string& srcTyped = a.positional[0];
    const std::string& dstTyped = a.positional[1];
    Library L;
    if (!L.Open("unpack", srcTyped, Use::Read, a.lockWait)) return 1;
    if (!L.lib.IsPacked()) return Cannot("unpack", srcTyped, "it is not packed");
    const std::string cut = L.Truncation();
    if (!cut.empty()) return Cannot("unpack", srcTyped, cut);
    const std::string src = L.path, dst = Absolute(dstTyped);
    const std::string other = NotAFile(dst);
    if (!other.empty()) return Cannot("write", dstTyped, other);
    // What would be replaced: the library file and the items' files.
    const fs::path dstPath(dst);
    const fs::path folder = a.inMemory ? dstPath.parent_path() / vanttool::HostPath(L.lib.GetFolder())
                                       : dstPath.parent_path() / dstPath.stem();
    std::vector<std::string> there;
    std::error_code ec;
    if (fs::exists(dstPath, ec)) there.push_back(vanttool::ShownPath(dstTyped));
    uint64_t total = 0;
    for (DWORD i = 0; i < L.Count(); ++i) {
        const SVantIdxLibItem* p = L.lib.GetItemByIndex(i);
        if (!p) continue;
        total += p->m_dwSize;
        if (IsPlainName(p->GetConstFileName()) && fs::exists(folder / p->GetConstFileName(), ec))
            there.push_back(Shown(p->GetConstFileName()));
    }
    if (!there.empty() && !AskYes("Replace " + NameList(there) + "?"))
        return Cannot("unpack", srcTyped, std::to_string(there.size()) + " existing file" +
                                             (there.size() == 1 ? " was" : "s were") + " kept: " + NameList(there) +
                                             " (--yes replaces them)");
    // One lock at a time: the packed file is replaced only by renaming, so
    // the library reads it whole either way; the destination is changed.
    L.lock.Unlock();
    Library D;
    if (!D.Lock("unpack into", dstTyped, Use::Change, a.lockWait)) return 1;
    // Held alone: what a killed unpack into the same place left goes.
    RemoveStaleSaves(dst);
    if (fs::is_directory(folder, ec)) RemoveStaleTemporaries(folder.string());
    Progress bar("unpack", total);
    HRESULT hr;
    {
        vanttool::NoInterrupt hold;
        TakeLibraryMessages();
        // The library unpacks in one call: the bar follows the items' files
        // as they are written.
        ProgressWatch watch(bar, {folder.string()});
        hr = CVantIndexLib::Unpack(src.c_str(), dst.c_str(), a.inMemory ? 1 : 0);
    }
    bar.Done();
    if (hr < 0) {
        const std::string why = TakeLibraryMessages();
        return Cannot("unpack", srcTyped, why.empty() ? "the library could not unpack it" : why);
    }
    vanttool::Say("unpacked " + vanttool::ShownPath(srcTyped) + " into " + vanttool::ShownPath(dstTyped));
    return 0;
}

namespace {

// The macro names of an ID header's text, with the item each stands for:
// "#define NAME VALUE//comment" lines.
std::vector<std::pair<std::string, std::string>> HeaderMacros(const std::string& text)
{
    std::vector<std::pair<std::string, std::string>> out;
    size_t at = 0;
    while ((at = text.find("#define ", at)) != std::string::npos) {
        const size_t name = at + 8;
        const size_t space = text.find_first_of(" \t", name);
        const size_t eol = text.find('\n', name);
        if (space == std::string::npos) break;
        const size_t slash = text.find("//", space);
        std::string comment = slash != std::string::npos && slash < eol ? text.substr(slash + 2, eol - slash - 2) : "";
        while (!comment.empty() && (comment.back() == '\r' || comment.back() == '\n')) comment.pop_back();
        out.emplace_back(text.substr(name, space - name), comment);
        at = eol == std::string::npos ? text.size() : eol;
    }
    return out;
}

}  // namespace

int CmdHeader(const Args& a)
{
    Library L;
    const std::string& outTyped = a.positional[1];
    if (!L.Open("read", a.positional[0], Use::Read, a.lockWait)) return 1;
    const bool toStdout = vanttool::IsStdStream(outTyped);
    const std::string out = toStdout ? Absolute(a.positional[0]) + ".h" : Absolute(outTyped);
    if (!toStdout) {
        const std::string other = NotAFile(out);
        if (!other.empty()) return Cannot("write", outTyped, other);
    }
    // Written under its own name (its guard macro comes from it) in a
    // folder beside the destination first, then checked for clashes; an
    // interruption waits (the folder would stay behind).
    vanttool::NoInterrupt hold;
    vanttool::RemoveStaleWorkFolders(out);
    vanttool::WorkFolder work;
    if (!work.Make(out)) return Cannot("write", outTyped, "cannot create a folder beside it");
    Temporary made;
    made.path = (fs::path(work.Path()) / fs::path(out).filename()).string();
    made.guard.Set(made.path);
    TakeLibraryMessages();
    if (L.lib.SaveHeaderFile(made.path.c_str()) < 0) {
        const std::string why = TakeLibraryMessages();
        return Cannot("write", outTyped, why.empty() ? "cannot write it" : why);
    }
    std::string text;
    {
        // (closed before the file is moved: Windows moves no open file)
        std::ifstream in(made.path, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::map<std::string, std::vector<std::string>> byName;
    for (const auto& [name, item] : HeaderMacros(text)) byName[name].push_back(item);
    size_t clashes = 0;
    for (const auto& [name, items] : byName) {
        if (items.size() < 2) continue;
        ++clashes;
        std::string list;
        for (size_t i = 0; i < items.size(); ++i) list += (i ? i + 1 == items.size() ? " and " : ", " : "") + items[i];
        Warn(name + " stands for " + std::to_string(items.size()) + " items: " + list);
    }
    if (clashes && !a.allowClashes)
        return Cannot("write", outTyped, std::to_string(clashes) + " macro name" + (clashes == 1 ? "" : "s") +
                                            " would stand for several items; rename them, or --allow-clashes");
    if (toStdout) {
        return WriteStdout(std::vector<unsigned char>(text.begin(), text.end())) ? 0 : 1;
    }
    std::error_code ec;
    if (fs::exists(out, ec)) {
        if (SameContent(made.path, out)) return 0;
        if (!AskYes("Replace " + vanttool::ShownPath(outTyped) + "?"))
            return Cannot("write", outTyped, "it exists and was kept (--yes replaces it)");
    }
    // A link stays a link: its target takes the new text.
    std::string target = out;
    if (fs::is_symlink(out, ec)) target = fs::canonical(out, ec).string();
    if (!made.Commit(target)) return Cannot("write", outTyped, "cannot replace it");
    return 0;
}

namespace {

// A digest as sum writes it: 32 digits of MD5, or 8 of CRC-32.
std::string DigestOf(const std::vector<unsigned char>& data, bool crc)
{
    if (crc) {
        DWORD v = 0;
        for (size_t at = 0; at < data.size();) {
            const DWORD n = static_cast<DWORD>(std::min<size_t>(data.size() - at, 1u << 30));
            v = Vant_CRC32(v, data.data() + at, n);
            at += n;
        }
        char buf[16];
        std::snprintf(buf, sizeof buf, "%08x", static_cast<unsigned>(v));
        return buf;
    }
    char digest[33];
    Vant_MD5(data.data(), data.size(), digest);
    return digest;
}

// A name in a sum line, as md5sum writes one: a backslash before the line
// when the name holds a backslash or a line break, which are then escaped.
std::string SumLine(const std::string& digest, const std::string& name)
{
    if (name.find_first_of("\\\n\r") == std::string::npos) return digest + "  " + name;
    std::string esc;
    for (char c : name) esc += c == '\\' ? "\\\\" : c == '\n' ? "\\n" : c == '\r' ? "\\r" : std::string(1, c);
    return "\\" + digest + "  " + esc;
}

// Reads a list written by sum (or md5sum): name -> digest. False with the
// line number of the first line it cannot read.
bool ReadSums(const std::string& text, std::map<std::string, std::string>& sums, size_t& badLine)
{
    size_t line = 0;
    for (size_t at = 0; at < text.size();) {
        size_t eol = text.find('\n', at);
        if (eol == std::string::npos) eol = text.size();
        std::string l = text.substr(at, eol - at);
        at = eol + 1;
        ++line;
        if (!l.empty() && l.back() == '\r') l.pop_back();
        if (l.empty() || l[0] == '#') continue;
        bool escaped = l[0] == '\\';
        if (escaped) l.erase(0, 1);
        const size_t gap = l.find(' ');
        if (gap == std::string::npos || (gap != 8 && gap != 32) || l.size() < gap + 2 || (l[gap + 1] != ' ' && l[gap + 1] != '*')) {
            badLine = line;
            return false;
        }
        std::string name = l.substr(gap + 2), plain;
        if (escaped) {
            for (size_t i = 0; i < name.size(); ++i) {
                if (name[i] == '\\' && i + 1 < name.size()) {
                    const char c = name[++i];
                    plain += c == 'n' ? '\n' : c == 'r' ? '\r' : c;
                } else {
                    plain += name[i];
                }
            }
            name = plain;
        }
        std::string digest = l.substr(0, gap);
        for (char& c : digest) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (digest.find_first_not_of("0123456789abcdef") != std::string::npos) {
            badLine = line;
            return false;
        }
        sums[UpperName(name)] = digest;
    }
    return true;
}

}  // namespace

int CmdVerify(const Args& a)
{
    Library L;
    if (!L.Open("verify", a.positional[0], Use::Read, a.lockWait)) return 1;
    if (L.lib.IsPacked()) L.lib.PrepareReadDataFromFile();
    uint64_t total = 0;
    for (DWORD i = 0; i < L.Count(); ++i)
        if (const SVantIdxLibItem* p = L.lib.GetItemByIndex(i)) total += p->m_dwSize;
    std::map<std::string, std::string> sums;
    std::set<std::string> seen;
    if (!a.sums.empty()) {
        std::ifstream in(a.sums, std::ios::binary);
        if (!in) return Cannot("read", a.sums, "no such file, or it cannot be read");
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t badLine = 0;
        if (!ReadSums(text, sums, badLine))
            return Cannot("read", a.sums, "line " + std::to_string(badLine) + " is not a sum line (digest, two spaces, name)");
    }
    Progress bar("verify", total);
    size_t bad = 0;
    std::vector<unsigned char> data;
    for (DWORD i = 0; i < L.Count(); ++i) {
        const SVantIdxLibItem* p = L.lib.GetItemByIndex(i);
        bar.Step(p ? p->m_dwSize : 0);
        std::string why;
        if (L.Read(i, data, why) && p && !a.sums.empty()) {
            auto it = sums.find(UpperName(p->GetConstFileName()));
            if (it == sums.end()) {
                why = "not in " + vanttool::ShownPath(a.sums);
            } else if (DigestOf(data, it->second.size() == 8) != it->second) {
                why = "its data differs from the saved sum (overwritten?)";
            } else {
                seen.insert(it->first);
            }
        }
        if (why.empty()) {
            if (a.against.empty() || !p) continue;
            const std::string theirs = (fs::path(a.against) / p->GetConstFileName()).string();
            std::ifstream in(theirs, std::ios::binary);
            if (!in) {
                why = "no file " + vanttool::ShownPath(Shown(theirs.c_str()));
            } else {
                const std::vector<unsigned char> other((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                if (other == data) continue;
                why = "differs from " + vanttool::ShownPath(Shown(theirs.c_str()));
            }
        }
        ++bad;
        bar.Clear();
        std::printf("item %u (ID %u, %s): %s\n", static_cast<unsigned>(i), p ? static_cast<unsigned>(p->m_dwID) : 0u,
                    p ? Shown(p->GetConstFileName()).c_str() : "?", why.c_str());
    }
    bar.Done();
    for (const auto& [name, digest] : sums)
        if (!seen.count(name) && L.lib.FindFistIndexByItemNameEx(name.c_str(), 0, 1) == VANT_NONE) {
            std::printf("%s names no item of the library\n", name.c_str());
            ++bad;
        }
    if (bad)
        return Cannot("verify", a.positional[0],
                      std::to_string(bad) + " of " + std::to_string(L.Count()) + " items are damaged");
    vanttool::Say(vanttool::ShownPath(a.positional[0]) + ": " + std::to_string(L.Count()) + " item" +
                  (L.Count() == 1 ? "" : "s") + ", all readable with their recorded sizes" +
                  (a.sums.empty() ? "" : ", matching " + vanttool::ShownPath(a.sums)) +
                  (a.against.empty() ? "" : ", the same as in " + vanttool::ShownPath(a.against)));
    return 0;
}

int CmdSum(const Args& a)
{
    Library L;
    if (!L.Open("sum", a.positional[0], Use::Read, a.lockWait)) return 1;
    if (L.lib.IsPacked()) L.lib.PrepareReadDataFromFile();
    std::vector<unsigned char> data;
    size_t bad = 0;
    for (DWORD i = 0; i < L.Count(); ++i) {
        const SVantIdxLibItem* p = L.lib.GetItemByIndex(i);
        if (!p) continue;
        std::string why;
        if (!L.Read(i, data, why)) {
            Warn("item " + std::to_string(p->m_dwID) + " (" + Shown(p->GetConstFileName()) + ") " + why);
            ++bad;
            continue;
        }
        std::printf("%s\n", SumLine(DigestOf(data, a.crc), p->GetConstFileName()).c_str());
    }
    if (bad) return Cannot("sum", a.positional[0], std::to_string(bad) + " item" + (bad == 1 ? "" : "s") + " cannot be read");
    return 0;
}

}  // namespace vantdex
