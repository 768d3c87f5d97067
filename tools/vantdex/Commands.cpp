// Commands.cpp: the packer's commands, each over one index library.
#include "vantdex/Commands.h"

#include <VantEngineTools.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "vantdex/Console.h"
#include "vantdex/CopyAhead.h"
#include "vantdex/HostFiles.h"

namespace fs = std::filesystem;

namespace vantdex {
namespace {

// ---------------------------------------------------------------- paths
// The library keeps '\' as separator; the standard library wants the host's.
std::string HostForm(const char* szInternal)
{
    std::string s = szInternal ? szInternal : "";
#if !defined(_WIN32)
    std::replace(s.begin(), s.end(), '\\', '/');
#endif
    return s;
}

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

// Writes a whole file by the library's rules for replacing one.
bool WriteFileWhole(const std::string& path, const unsigned char* pData, size_t nSize)
{
    return Vant_WriteWholeFile(path.c_str(), pData, nSize) != 0;
}

// ---------------------------------------------------------------- the library
// A library loaded for one command; reports its own failure.
struct Library {
    CVantIndexLib lib;
    std::string path;
    int64_t nFileSize = -1;  // of the library file, for a packed library

    bool Open(const std::string& command, const std::string& where)
    {
        path = Absolute(where);
        if (lib.Load(path.c_str(), 1) < 0) {
            Fail(command, "cannot load " + where);
            return false;
        }
        std::error_code ec;
        auto n = fs::file_size(path, ec);
        nFileSize = ec ? -1 : static_cast<int64_t>(n);
        return true;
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
        std::string file = HostForm(lib.GetResPath()) + pItem->GetConstFileName();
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
            Fail(command, "no item with ID " + std::to_string(id) + " in " + path);
            return false;
        }
        return true;
    }

    bool Save(const std::string& command, int bSort)
    {
        if (lib.Save(nullptr, nullptr, bSort, 1, nullptr, 1) < 0) {
            Fail(command, "cannot save " + path);
            return false;
        }
        return true;
    }
};

bool ParseIdArg(const std::string& command, const std::string& text, DWORD& id)
{
    uint32_t v = 0;
    if (!ParseId(text, v)) {
        Fail(command, "bad ID '" + text + "'");
        return false;
    }
    id = v;
    return true;
}

// ---------------------------------------------------------------- JSON
std::string JsonString(const char* sz)
{
    std::string out = "\"";
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(sz); *p; ++p) {
        char buf[8];
        switch (*p) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            // Names are single-byte text: bytes above 0x7F are shown as the
            // Latin-1 characters of the same value, so the output stays JSON.
            if (*p < 0x20 || *p >= 0x7F) {
                std::snprintf(buf, sizeof buf, "\\u%04X", *p);
                out += buf;
            } else {
                out += static_cast<char>(*p);
            }
        }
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
    };
    std::vector<Folder> folders;
    std::vector<File> files;

    std::string PathOf(const File& f) const { return folders[f.folder].prefix + f.name; }
};

bool CollectSources(const std::string& command, const std::vector<std::string>& paths, size_t first,
                    const std::string& resFolder, Sources& out)
{
    std::error_code ec;
    const fs::path res(resFolder);
    auto folder = [&](const fs::path& p) {
        std::error_code eq;
        const std::string s = p.string();
        out.folders.push_back({p, s.empty() || s.back() == fs::path::preferred_separator ? s : s + "/",
                               fs::equivalent(res, p, eq)});
        return out.folders.size() - 1;
    };
    for (size_t i = first; i < paths.size(); ++i) {
        fs::path p = fs::absolute(paths[i], ec);
        if (ec || !fs::exists(p, ec)) {
            Fail(command, "no such file or folder: " + paths[i]);
            return false;
        }
        if (fs::is_directory(p, ec)) {
            std::vector<std::string> names;
            if (!ListFiles(p.string(), names)) {
                Fail(command, "cannot read the folder " + paths[i]);
                return false;
            }
            std::sort(names.begin(), names.end());
            const std::size_t f = folder(p);
            for (std::string& n : names) out.files.push_back({f, std::move(n)});
        } else {
            out.files.push_back({folder(p.parent_path()), p.filename().string()});
        }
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

bool ParseId(const std::string& text, uint32_t& id)
{
    if (text.empty() || text[0] == '-' || text[0] == '+') return false;
    errno = 0;
    char* end = nullptr;
    unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    if (errno || !end || *end || v > 0xFFFFFFFFull) return false;
    id = static_cast<uint32_t>(v);
    return true;
}

int CmdNew(const Args& a)
{
    CVantIndexLib lib;
    std::string path = Absolute(a.positional[0]);
    if (lib.New(path.c_str()) < 0) return Fail("new", "cannot create " + a.positional[0]);
    std::printf("created %s with the resource folder %s\n", path.c_str(), HostForm(lib.GetResPath()).c_str());
    return 0;
}

namespace {

// The name as the library compares names: ASCII letters in upper case.
std::string UpperName(const char* sz)
{
    std::string s = sz;
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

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
    const std::string res = L.lib.GetResPath(), resHost = HostForm(res.c_str());
    std::vector<CopyAhead::Job> jobs(sources.files.size());
    for (size_t i = 0; i < jobs.size(); ++i) {
        const Sources::File& f = sources.files[i];
        const bool fresh = names.insert(UpperName(f.name.c_str())).second;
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
        : m_L(L), m_a(a), m_sources(sources), m_ahead(ahead), m_bar("add", sources.files.size()),
          m_resHost(HostForm(L.lib.GetResPath())), m_count(sources.files.size()), m_files(m_count),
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
    size_t Failed() const { return m_failed; }

private:
    static void Step(void* self, DWORD i) { static_cast<AddRun*>(self)->Before(i); }

    void Before(DWORD i)
    {
        if (i) Report(i - 1);
        m_numberBefore = m_L.Count();
        const Sources::File& f = m_sources.files[i];
        const Sources::Folder& folder = m_sources.folders[f.folder];
        m_bar.Step();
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
        m_skipped[i] = 1;
        Warn("add", "skipped " + Shown(i) + ": " + why);
        ++m_failed;
    }

    // What file i came to, told right after its import.
    void Report(DWORD i)
    {
        if (m_skipped[i]) return;
        const bool grew = m_L.Count() > m_numberBefore;
        const std::string notices = TakeLibraryMessages();
        const HRESULT hr = m_results[i];
        if (hr < 0) {
            const bool inUse = m_a.hasId && m_L.lib.IsInLib(m_ids[i]);
            Warn("add", "skipped " + Shown(i) +
                            (inUse ? ": ID " + std::to_string(m_ids[i]) + " is in use" : ": cannot import"));
            ++m_failed;
        } else if (!notices.empty()) {
            // The copy failed: an item without its file is taken out again.
            if (grew) m_undo.push_back(m_ids[i]);
            Warn("add", "skipped " + Shown(i) + ": " + notices);
            ++m_failed;
        } else if (grew) {
            ++m_added;
        }
        // A copy made ahead that did not become an item's file goes again.
        if (m_copied[i] && (hr < 0 || !notices.empty())) RemoveFile(m_resHost + m_sources.files[i].name);
    }

    std::string Shown(DWORD i) const { return m_sources.PathOf(m_sources.files[i]); }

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
    DWORD m_numberBefore = 0;   // items before the file being imported
    size_t m_added = 0, m_failed = 0;
};

}  // namespace

int CmdAdd(const Args& a)
{
    Library L;
    if (!L.Open("add", a.positional[0])) return 1;
    if (L.lib.IsPacked()) return Fail("add", a.positional[0] + " is packed; unpack it to add files");
    const std::string resHost = HostForm(L.lib.GetResPath());
    Sources sources;
    if (!CollectSources("add", a.positional, 1, resHost, sources)) return 1;
    if (sources.files.size() > 0xFFFFFFFFu) return Fail("add", "too many files");
    CopyAhead ahead(PlanCopies(L, sources), CopyAhead::Threads());
    AddRun run(L, a, sources, ahead);
    run.Run();
    if (!L.Save("add", 1)) return 1;
    const size_t added = run.Added();
    std::printf("added %zu item%s to %s (%u in all)\n", added, added == 1 ? "" : "s", L.path.c_str(),
                static_cast<unsigned>(L.Count()));
    return run.Failed() ? Fail("add", std::to_string(run.Failed()) + " file(s) not added") : 0;
}

int CmdList(const Args& a)
{
    Library L;
    if (!L.Open("list", a.positional[0])) return 1;
    const SVantIndexLibHeader* h = L.lib.GetLibHeader();
    if (a.json) {
        std::printf("{\"library\": %s, \"version\": \"%u.%u\", \"flags\": %u, \"packed\": %s, \"sorted\": %s, "
                    "\"stream\": %s, \"customFlags\": %u, \"folder\": %s, \"count\": %u, \"items\": [",
                    JsonString(L.path.c_str()).c_str(), h->m_wMajorVersion, h->m_wMinorVersion,
                    static_cast<unsigned>(h->m_dwFlags), L.lib.IsPacked() ? "true" : "false",
                    L.lib.IsSorted() ? "true" : "false", L.lib.IsStreamLib() ? "true" : "false",
                    static_cast<unsigned>(h->m_dwCustomFlags), JsonString(h->m_szFolder).c_str(),
                    static_cast<unsigned>(L.Count()));
        for (DWORD i = 0; i < L.Count(); ++i) {
            const SVantIdxLibItem* p = L.lib.GetItemByIndex(i);
            if (!p) continue;
            std::printf("%s\n  {\"index\": %u, \"id\": %u, \"name\": %s, \"size\": %u, \"offset\": %u}",
                        i ? "," : "", static_cast<unsigned>(i), static_cast<unsigned>(p->m_dwID),
                        JsonString(p->GetConstFileName()).c_str(), static_cast<unsigned>(p->m_dwSize),
                        static_cast<unsigned>(p->m_dwOffset));
        }
        std::printf("%s]}\n", L.Count() ? "\n" : "");
        return 0;
    }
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
    return 0;
}

int CmdCat(const Args& a)
{
    Library L;
    DWORD id = 0, index = 0;
    if (!ParseIdArg("cat", a.positional[1], id) || !L.Open("cat", a.positional[0]) || !L.FindId("cat", id, index))
        return 1;
    std::vector<unsigned char> data;
    std::string why;
    if (!L.Read(index, data, why)) return Fail("cat", "item " + std::to_string(id) + ": " + why);
    if (!data.empty() && std::fwrite(data.data(), 1, data.size(), stdout) != data.size())
        return Fail("cat", "cannot write to stdout");
    return std::fflush(stdout) == 0 ? 0 : Fail("cat", "cannot write to stdout");
}

// Writes item `index` to dest, asking before it replaces a file.
static bool ExtractOne(const std::string& command, Library& L, DWORD index, const std::string& dest)
{
    const SVantIdxLibItem* p = L.lib.GetItemByIndex(index);
    std::error_code ec;
    if (!L.lib.IsPacked()) {
        // The library copies the item's own file and asks its own question.
        fs::path src = fs::path(HostForm(L.lib.GetResPath())) / p->GetConstFileName();
        bool existed = fs::exists(dest, ec);
        int declined = DeclinedQuestions();
        if (L.lib.Export(p->m_dwID, dest.c_str())) return true;
        if (existed && DeclinedQuestions() > declined) return true;  // kept, as the user answered
        std::string why = L.Problem(index);
        Fail(command, "cannot write " + dest + (why.empty() ? "" : ": item " + why));
        return false;
    }
    std::vector<unsigned char> data;
    std::string why;
    if (!L.Read(index, data, why)) {
        Fail(command, "item " + std::to_string(p->m_dwID) + ": " + why);
        return false;
    }
    if (fs::exists(dest, ec)) {
        // The same question the library asks before it replaces a file.
        if (!AskYes("Destination file is existent, do you want to replease it?", "Warning!"))
            return true;
    }
    if (!WriteFileWhole(dest, data.data(), data.size())) {
        Fail(command, "cannot write " + dest);
        return false;
    }
    return true;
}

int CmdExtract(const Args& a)
{
    Library L;
    DWORD id = 0, index = 0;
    if (!ParseIdArg("extract", a.positional[1], id) || !L.Open("extract", a.positional[0]) ||
        !L.FindId("extract", id, index))
        return 1;
    return ExtractOne("extract", L, index, Absolute(a.positional[2])) ? 0 : 1;
}

int CmdExtractAll(const Args& a)
{
    Library L;
    if (!L.Open("extract-all", a.positional[0])) return 1;
    std::string dir = Absolute(a.positional[1]);
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (!fs::is_directory(dir, ec)) return Fail("extract-all", "cannot create the folder " + a.positional[1]);
    if (L.lib.IsPacked()) L.lib.PrepareReadDataFromFile();
    Progress bar("extract", L.Count());
    size_t failed = 0;
    for (DWORD i = 0; i < L.Count(); ++i) {
        bar.Step();
        const SVantIdxLibItem* p = L.lib.GetItemByIndex(i);
        if (!p) continue;
        if (!IsPlainName(p->GetConstFileName())) {
            Warn("extract-all", "skipped item " + std::to_string(p->m_dwID) + ": its name is not a file name");
            ++failed;
            continue;
        }
        if (!ExtractOne("extract-all", L, i, (fs::path(dir) / p->GetConstFileName()).string())) ++failed;
    }
    bar.Done();
    return failed ? Fail("extract-all", std::to_string(failed) + " item(s) not extracted") : 0;
}

int CmdRm(const Args& a)
{
    Library L;
    DWORD id = 0, index = 0;
    if (!ParseIdArg("rm", a.positional[1], id) || !L.Open("rm", a.positional[0]) || !L.FindId("rm", id, index))
        return 1;
    if (L.lib.IsPacked()) return Fail("rm", a.positional[0] + " is packed; unpack it to remove items");
    if (L.lib.Remove(id, a.deleteFile ? 1 : 0) < 0) return Fail("rm", "cannot remove item " + std::to_string(id));
    return L.Save("rm", 0) ? 0 : 1;
}

int CmdRename(const Args& a)
{
    Library L;
    DWORD id = 0, index = 0;
    const std::string& name = a.positional[2];
    if (!ParseIdArg("rename", a.positional[1], id)) return 1;
    if (!IsPlainName(name.c_str()) || name.size() >= VANT_IDXLIB_NAME_SIZE)
        return Fail("rename", "'" + name + "' is not a file name of at most 127 characters");
    if (!L.Open("rename", a.positional[0]) || !L.FindId("rename", id, index)) return 1;
    if (L.lib.IsPacked()) return Fail("rename", a.positional[0] + " is packed; unpack it to rename items");
    HRESULT hr = L.lib.ChangeItemName(id, name.c_str(), a.renameFile ? 1 : 0);
    if (hr == S_FALSE) {
        std::printf("item %u is named %s already\n", static_cast<unsigned>(id), Shown(L.lib.GetItemName(id)).c_str());
        return 0;
    }
    if (hr == E_INVALIDARG) return Fail("rename", "another item is named " + name);
    if (hr < 0) return Fail("rename", "cannot rename item " + std::to_string(id));
    return L.Save("rename", 0) ? 0 : 1;
}

// pack and unpack: one library call over two pathnames.
static int PackOrUnpack(const Args& a, const char* verb, HRESULT (*op)(const char*, const char*, int))
{
    const std::string src = Absolute(a.positional[0]), dst = Absolute(a.positional[1]);
    Progress bar(verb, 1);
    const HRESULT hr = op(src.c_str(), dst.c_str(), a.inMemory ? 1 : 0);
    bar.Done();
    if (hr < 0)
        return Fail(verb, std::string("cannot ") + verb + " " + a.positional[0] + " into " + a.positional[1] + " (" +
                              Hex(static_cast<DWORD>(hr)) + ")");
    std::error_code ec;
    std::printf("%sed %s into %s (%llu bytes)\n", verb, src.c_str(), dst.c_str(),
                static_cast<unsigned long long>(fs::file_size(dst, ec)));
    return 0;
}

int CmdPack(const Args& a) { return PackOrUnpack(a, "pack", CVantIndexLib::Pack); }

int CmdUnpack(const Args& a) { return PackOrUnpack(a, "unpack", CVantIndexLib::Unpack); }

int CmdHeader(const Args& a)
{
    Library L;
    if (!L.Open("header", a.positional[0])) return 1;
    std::string out = Absolute(a.positional[1]);
    if (L.lib.SaveHeaderFile(out.c_str()) < 0) return Fail("header", "cannot write " + a.positional[1]);
    return 0;
}

int CmdVerify(const Args& a)
{
    Library L;
    if (!L.Open("verify", a.positional[0])) return 1;
    if (L.lib.IsPacked()) L.lib.PrepareReadDataFromFile();
    Progress bar("verify", L.Count());
    size_t bad = 0;
    std::vector<unsigned char> data;
    for (DWORD i = 0; i < L.Count(); ++i) {
        bar.Step();
        std::string why;
        if (L.Read(i, data, why)) continue;
        ++bad;
        const SVantIdxLibItem* p = L.lib.GetItemByIndex(i);
        std::printf("item %u (ID %u, %s): %s\n", static_cast<unsigned>(i), p ? static_cast<unsigned>(p->m_dwID) : 0u,
                    p ? Shown(p->GetConstFileName()).c_str() : "?", why.c_str());
    }
    bar.Done();
    if (bad) return Fail("verify", std::to_string(bad) + " of " + std::to_string(L.Count()) + " items are damaged");
    std::printf("%s: %u item%s, all readable with their recorded sizes\n", L.path.c_str(),
                static_cast<unsigned>(L.Count()), L.Count() == 1 ? "" : "s");
    return 0;
}

}  // namespace vantdex
