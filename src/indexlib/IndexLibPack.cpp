// IndexLibPack.cpp: packing a library into one file, unpacking a packed
// file into a library and its resource folder, and reading one item's file
// of a library by name.
//
// Every file written here is written beside its destination and renamed
// into place only when it is whole, so packing or unpacking in place (no
// destination) keeps the source until the new file and, for unpacking,
// every item's file have been written. Item names and offsets come from a
// file and are checked before they are used.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/VantGuard.h"
#include "indexlib/IndexLibInternal.h"
#include "indexlib/IndexLibPackPaths.h"
#include "indexlib/VantIndexLib.h"
#include "platform/PlatFile.h"
#include "platform/PlatNewFile.h"
#include "platform/PlatPath.h"

namespace {

// Packing gathers the items' bytes into pieces of this size, and unpacking
// reads the packed file in windows of it.
constexpr std::size_t kStageSize = 1u << 20;

// The header of a packed file or of an unpacked copy, with the folder name
// taken from the destination's file name.
void FolderFromDestination(SVantIndexLibHeader& header, const char* szDst)
{
    IdxLib_FolderNameFromFile(szDst, header.m_szFolder);
}

// The header and the records of every non-null item, as a file holds them.
bool TableBytes(const SVantIndexLibHeader& header, SVantIdxLibItem* const* apItems, DWORD dwNumber,
                std::vector<unsigned char>& out)
{
    try {
        out.resize(VANT_IDXLIB_HEADER_SIZE + static_cast<std::size_t>(dwNumber) * VANT_IDXLIB_ITEM_SIZE);
    } catch (const std::bad_alloc&) {
        return false;
    }
    IdxLib_WriteHeader(header, out.data());
    std::size_t nUsed = VANT_IDXLIB_HEADER_SIZE;
    for (DWORD i = 0; i < dwNumber; ++i) {
        if (!apItems[i]) continue;
        apItems[i]->SaveToBuffer(out.data() + nUsed);
        nUsed += VANT_IDXLIB_ITEM_SIZE;
    }
    out.resize(nUsed);
    return true;
}

}  // namespace

// Whether every item of a loaded packed library can be written to a file
// of its own name, and (for nFileSize >= 0) lies inside a file of that
// length behind the item table.
static bool ItemsFitPackedFile(SVantIdxLibItem* const* apItems, DWORD dwNumber, DWORD dwRawSize,
                               int64_t nFileSize)
{
    for (DWORD i = 0; i < dwNumber; ++i) {
        const SVantIdxLibItem* pItem = apItems ? apItems[i] : nullptr;
        if (!pItem) continue;
        if (!Plat_IsSafeFileName(pItem->m_szFileName)) return false;
        if (pItem->m_dwSize == 0) continue;
        if (pItem->m_dwOffset < dwRawSize) return false;
        if (static_cast<int64_t>(pItem->m_dwOffset) + pItem->m_dwSize > nFileSize) return false;
    }
    return true;
}

// Packing copies files this large straight from a mapping of them into the
// packed file, and gathers smaller ones to write a megabyte at a time;
// unpacking writes items up to this size out of a window of the packed
// file, and copies larger ones in the kernel.
constexpr DWORD kDirectFrom = 256 * 1024;

// An item's file as the packer copies it: open, and for a large item also
// mapped, its pages loaded.
struct OpenedItem {
    PlatCopySource in;
    PlatMappedStretch map;
    bool bOpen = false;
};

// Opens the file of an item of the resource folder (held open when it can
// be), and maps up to nMap bytes of it.
static OpenedItem OpenItem(const PlatFolder& folder, const char* szResPath, const char* szName, DWORD nMap)
{
    OpenedItem o;
    char szPath[VANT_IDXLIB_PATH_SIZE];
    const char* szLeaf = nullptr;
    if (!IdxLib_ItemLeaf(szResPath, szName, szPath, sizeof szPath, &szLeaf)) return o;
    o.bOpen = folder.IsOpen() ? o.in.OpenIn(folder, szLeaf) : o.in.Open(szPath);
    if (o.bOpen && nMap) o.in.Map(0, nMap, o.map);
    return o;
}

// Opens and maps the files of the large items on a second thread, a few
// items ahead of the writer, so that loading the pages of one overlaps
// writing the one before. Which items are large is settled at the start,
// from their records, since the writer may change the records it is done
// with. Without the thread the writer opens each item itself.
class OpenAhead {
public:
    OpenAhead(const PlatFolder& folder, const char* szResPath, SVantIdxLibItem* const* apItems, DWORD dwNumber)
        : m_folder(folder), m_szResPath(szResPath)
    {
        try {
            for (DWORD i = 0; i < dwNumber; ++i)
                if (apItems[i] && apItems[i]->m_dwSize >= kDirectFrom)
                    m_large.push_back({i, apItems[i]->m_szFileName, apItems[i]->m_dwSize});
            if (m_large.size() >= 2) m_thread = std::thread(&OpenAhead::Run, this);
        } catch (const std::exception&) {
            m_large.clear();  // every item is opened by the writer
        }
        if (!m_thread.joinable()) m_large.clear();
    }
    ~OpenAhead()
    {
        if (!m_thread.joinable()) return;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bStop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    OpenAhead(const OpenAhead&) = delete;
    OpenAhead& operator=(const OpenAhead&) = delete;

    // Item i, opened by the thread when it is the next large one, else here.
    OpenedItem Take(DWORD i, const SVantIdxLibItem& item)
    {
        if (m_nTaken == m_large.size() || m_large[m_nTaken].dwIndex != i)
            return OpenItem(m_folder, m_szResPath, item.m_szFileName, item.m_dwSize >= kDirectFrom ? item.m_dwSize : 0);
        ++m_nTaken;
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return !m_ready.empty(); });
        OpenedItem o = std::move(m_ready.front());
        m_ready.pop_front();
        lock.unlock();
        m_changed.notify_all();
        return o;
    }

    // An item the writer is done with: the thread, when there is one,
    // closes it and removes its mapping, off the writer's path.
    void Done(OpenedItem&& o)
    {
        if (!m_thread.joinable() || !o.map.IsMapped()) return;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done.push_back(std::move(o));
        }
        m_changed.notify_all();
    }

private:
    static constexpr std::size_t kAhead = 2;

    struct Large {
        DWORD dwIndex;
        const char* szName;  // the record's, which the writer leaves alone
        DWORD dwSize;
    };

    void Run()
    {
        for (std::size_t nMade = 0;;) {
            std::deque<OpenedItem> done;
            bool bRoom = false;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait(lock, [&] {
                    return m_bStop || !m_done.empty() || (nMade < m_large.size() && m_ready.size() < kAhead);
                });
                if (m_bStop) return;
                done.swap(m_done);
                bRoom = nMade < m_large.size() && m_ready.size() < kAhead;
            }
            done.clear();  // closed and unmapped here
            if (!bRoom) continue;
            const Large& l = m_large[nMade++];
            OpenedItem o = OpenItem(m_folder, m_szResPath, l.szName, l.dwSize);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_ready.push_back(std::move(o));
            }
            m_changed.notify_all();
        }
    }

    const PlatFolder& m_folder;
    const char* m_szResPath;
    std::vector<Large> m_large;
    std::size_t m_nTaken = 0;  // by the writer alone
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<OpenedItem> m_ready, m_done;
    bool m_bStop = false;
    std::thread m_thread;
};

// The items' data, in table order, written behind the table of a packed
// file that is being made. Each item's size is measured on its file as it
// is opened, and its offset follows, the way the data image lays them out
// (nTotal starts at the first item's offset). The stretch written is
// exactly that size, so the offsets hold even when a file changes or
// cannot be read meanwhile: missing bytes are zero, extra bytes are left
// out.
class PackedDataWriter {
public:
    explicit PackedDataWriter(PlatNewFile& out) : m_out(out) {}

    bool Ready()
    {
        m_stage.reset(new (std::nothrow) unsigned char[kStageSize]);
        return m_stage != nullptr;
    }

    // E_FAIL when the packed file cannot be written; E_OUTOFMEMORY when the
    // measured data would not fit the 32-bit offsets.
    HRESULT Write(const char* szResPath, SVantIdxLibItem* const* apItems, DWORD dwNumber, int64_t nTotal)
    {
        PlatFolder folder;
        IdxLib_OpenResFolder(folder, szResPath);
        OpenAhead ahead(folder, szResPath, apItems, dwNumber);
        for (DWORD i = 0; i < dwNumber; ++i) {
            SVantIdxLibItem* pItem = apItems[i];
            if (!pItem) continue;
            OpenedItem o = ahead.Take(i, *pItem);
            // A file that cannot be opened is measured by its name.
            char szPath[VANT_IDXLIB_PATH_SIZE];
            const int64_t nLength = o.bOpen ? o.in.RegularSize()
                                            : (IdxLib_ItemPath(szResPath, pItem->m_szFileName, szPath, sizeof szPath)
                                                   ? IdxLib_FileLength(szPath)
                                                   : 0);
            pItem->m_dwOffset = static_cast<DWORD>(nTotal);
            pItem->m_dwSize = nLength > 0 && nLength <= 0xFFFFFFFFll ? static_cast<DWORD>(nLength) : 0;
            nTotal += pItem->m_dwSize;
            VANT_FAIL_IF(nTotal > 0xFFFFFFFFll, E_OUTOFMEMORY);
            VANT_FAIL_IF(!CopyItem(o, pItem->m_dwSize), E_FAIL);
            ahead.Done(std::move(o));
        }
        return Flush() ? S_OK : E_FAIL;
    }

private:
    bool Flush()
    {
        const std::size_t n = m_nStaged;
        m_nStaged = 0;
        return n == 0 || m_out.WriteAll(m_stage.get(), n);
    }

    bool CopyItem(OpenedItem& o, DWORD dwSize)
    {
        PlatCopySource* pIn = o.bOpen ? &o.in : nullptr;
        int64_t nDone = 0;
        if (pIn && dwSize >= kDirectFrom) {
            VANT_FAIL_IF(!Flush(), false);
            const int64_t nStart = m_out.Position();
            VANT_FAIL_IF(nStart < 0, false);
            const int64_t nCopied =
                o.map.IsMapped() ? m_out.AppendMapped(o.map, dwSize) : m_out.AppendFrom(*pIn, 0, dwSize);
            if (nCopied == static_cast<int64_t>(dwSize)) return true;
            // Whatever part arrived stays; the rest is read again or zero.
            const int64_t nNow = m_out.Position();
            VANT_FAIL_IF(nNow < nStart, false);
            nDone = nNow - nStart;
        }
        while (nDone < static_cast<int64_t>(dwSize)) {
            if (m_nStaged == kStageSize) VANT_FAIL_IF(!Flush(), false);
            const std::size_t nPiece = static_cast<std::size_t>(
                std::min<int64_t>(dwSize - nDone, static_cast<int64_t>(kStageSize - m_nStaged)));
            int64_t nRead = pIn ? pIn->ReadAt(m_stage.get() + m_nStaged, nPiece, nDone) : 0;
            if (nRead < 0) nRead = 0;
            std::memset(m_stage.get() + m_nStaged + nRead, 0, nPiece - static_cast<std::size_t>(nRead));
            m_nStaged += nPiece;
            nDone += static_cast<int64_t>(nPiece);
        }
        return true;
    }

    PlatNewFile& m_out;
    std::unique_ptr<unsigned char[]> m_stage;
    std::size_t m_nStaged = 0;
};

HRESULT CVantIndexLib::Pack(const char* szSrc, const char* szDst, int bInMemory)
{
    CVantIndexLib lib;
    HRESULT hr = lib.Load(szSrc, 1);
    VANT_FAIL_IF(hr < 0, hr);
    VANT_FAIL_IF(lib.IsPacked(), E_FAIL);
    VANT_FAIL_IF(!bInMemory && !szDst, E_FAIL);
    // The data image, which in-memory packing writes, refuses a stream library.
    VANT_FAIL_IF(bInMemory && lib.m_LibHeader.IsStreamLib(), E_FAIL);

    char szDest[VANT_IDXLIB_PATH_SIZE];
    VANT_FAIL_IF(!IdxLib_HostPath(szDst ? szDst : szSrc, szDest), E_FAIL);
    const DWORD dwNumber = lib.m_apItems ? lib.m_LibHeader.m_dwNumber : 0;

    // Sorted by ID. Each item's size is measured on the file that is then
    // read, and the offsets follow (the packed layout): each file is looked
    // up once, and the records always match the data written. The data go
    // first, and the table over the space kept for it, so that no copy of
    // the whole is held in memory.
    if (dwNumber) IdxLib_SortById(lib.m_apItems, dwNumber);
    lib.m_LibHeader.SetSorted(1);
    lib.m_bDirty = 1;
    const std::size_t nTable = VANT_IDXLIB_HEADER_SIZE + static_cast<std::size_t>(dwNumber) * VANT_IDXLIB_ITEM_SIZE;
    VANT_FAIL_IF(static_cast<int64_t>(nTable) > 0xFFFFFFFFll, E_OUTOFMEMORY);
    std::unique_ptr<unsigned char[]> table(new (std::nothrow) unsigned char[nTable]());
    VANT_FAIL_IF(!table, E_OUTOFMEMORY);
    PlatAtomicFile out;
    PackedDataWriter data(out.File());
    VANT_FAIL_IF(!data.Ready(), E_OUTOFMEMORY);
    // A destination that cannot be created fails the pack before anything
    // is written, the library file included.
    VANT_FAIL_IF(!IdxLib_IsFileTarget(szDest) || !out.Open(szDest), E_FAIL);
    VANT_FAIL_IF(!out.File().WriteAll(table.get(), nTable), E_FAIL);
    hr = data.Write(lib.m_szResPath, lib.m_apItems, dwNumber, static_cast<int64_t>(nTable));
    // Data beyond 4 GiB cannot be given 32-bit offsets: the image runs out
    // of memory, an item-by-item pack fails.
    VANT_FAIL_IF(hr < 0, bInMemory ? hr : E_FAIL);

    // The header: in memory the source's folder name (completed as the
    // save below completes it), item by item the destination's; packed,
    // never a stream library.
    IdxLib_EndFolderName(lib.m_LibHeader.m_szFolder, sizeof lib.m_LibHeader.m_szFolder);
    SVantIndexLibHeader header;
    header = lib.m_LibHeader;
    header.SetPacked(1);
    header.m_dwFlags &= ~VANT_IDXLIB_FLAG_STREAM;
    if (!bInMemory) FolderFromDestination(header, szDest);
    IdxLib_WriteHeader(header, table.get());
    for (DWORD i = 0; i < dwNumber; ++i)
        if (lib.m_apItems[i])
            lib.m_apItems[i]->SaveToBuffer(table.get() + VANT_IDXLIB_HEADER_SIZE +
                                           static_cast<std::size_t>(i) * VANT_IDXLIB_ITEM_SIZE);
    VANT_FAIL_IF(!out.File().WriteAt(table.get(), nTable, 0), E_FAIL);

    // The library is saved in place, sorted and with this layout, as the
    // packed file's table (the result is not checked, as ever), once the
    // packed file is whole; only putting it in place remains.
    lib.Save(nullptr, nullptr, 0, 0, nullptr, 1);
    return out.Commit() ? S_OK : E_FAIL;
}

// A window of the packed file, read in one piece, out of which small items
// are written; large ones are copied in the kernel. Each thread that writes
// items has a window of its own over the one open file.
class PackedWindow {
public:
    explicit PackedWindow(PlatCopySource& file)
        : m_file(file), m_window(new (std::nothrow) unsigned char[kStageSize])
    {
    }
    PlatCopySource& File() { return m_file; }

    // The item's bytes in the window, or null when the item is large, no
    // window could be had, or the file gives fewer bytes than it should.
    const unsigned char* Window(int64_t nFrom, DWORD dwSize)
    {
        if (dwSize > kDirectFrom || !m_window) return nullptr;
        if (nFrom < m_nStart || nFrom + dwSize > m_nStart + m_nLength) {
            const int64_t nRead = m_file.ReadAt(m_window.get(), kStageSize, nFrom);
            m_nStart = nFrom;
            m_nLength = nRead < 0 ? 0 : nRead;
        }
        return nFrom + dwSize <= m_nStart + m_nLength ? m_window.get() + (nFrom - m_nStart) : nullptr;
    }

private:
    PlatCopySource& m_file;
    std::unique_ptr<unsigned char[]> m_window;
    int64_t m_nStart = 0, m_nLength = 0;
};

// Writes one item's file in the resource folder (held open as folder, its
// pathname szResPath) from the packed file at nFrom. A file that is there
// already is replaced only once the new one is whole.
static bool WriteItemFile(const PlatFolder& folder, const char* szResPath, const SVantIdxLibItem& item,
                          PackedWindow& packed, int64_t nFrom)
{
    char szPath[VANT_IDXLIB_PATH_SIZE];
    VANT_FAIL_IF(!IdxLib_ItemPath(szResPath, item.m_szFileName, szPath, sizeof szPath), false);
    const std::size_t nSize = item.m_dwSize;
    auto fill = [&](PlatNewFile& f) {
        if (nSize == 0) return true;
        if (const unsigned char* pData = packed.Window(nFrom, item.m_dwSize)) return f.WriteAll(pData, nSize);
        return f.AppendFrom(packed.File(), nFrom, static_cast<int64_t>(nSize)) == static_cast<int64_t>(nSize);
    };
    PlatNewFile file;
    switch (folder.IsOpen() ? file.CreateIn(folder, item.m_szFileName) : file.Create(szPath)) {
    case PlatCreate::Created:
        if (fill(file) && file.Close()) return true;
        file.Remove();
        return false;
    case PlatCreate::Exists: {
        PlatAtomicFile over;
        return over.Open(szPath) && fill(over.File()) && over.Commit();
    }
    case PlatCreate::Failed:
        break;
    }
    return false;
}

// Runs of consecutive items, each about a window of the packed file long,
// that threads take one at a time. Items whose names repeat, in any letter
// case, make one run of all: then the files are written in table order and
// the last of a name wins, wherever the files are written.
static std::vector<std::pair<DWORD, DWORD>> UnpackRuns(SVantIdxLibItem* const* apItems, DWORD dwNumber)
{
    std::vector<std::pair<DWORD, DWORD>> runs;
    try {
        std::unordered_set<std::string> names;
        names.reserve(dwNumber);
        DWORD dwFirst = 0;
        std::size_t nBytes = 0;
        for (DWORD i = 0; i < dwNumber; ++i) {
            if (!apItems[i]) continue;
            char szUpper[VANT_IDXLIB_NAME_SIZE];
            IdxLib_CopyString(szUpper, sizeof szUpper, apItems[i]->m_szFileName);
            IdxLib_MakeUpper(szUpper);
            if (!names.insert(szUpper).second) return {{0, dwNumber}};
            nBytes += apItems[i]->m_dwSize;
            if (nBytes >= kStageSize || i + 1 - dwFirst >= 256) {
                runs.push_back({dwFirst, i + 1});
                dwFirst = i + 1;
                nBytes = 0;
            }
        }
        if (dwFirst < dwNumber) runs.push_back({dwFirst, dwNumber});
    } catch (const std::exception&) {
        return {{0, dwNumber}};
    }
    return runs;
}

// Task numbers below a count, handed out once each to whichever thread asks.
class TaskCounter {
public:
    explicit TaskCounter(std::size_t n) : m_n(n) {}
    bool Take(std::size_t& k)
    {
        k = m_next.fetch_add(1);
        return k < m_n;
    }
    std::size_t Count() const { return m_n; }

private:
    const std::size_t m_n;
    std::atomic<std::size_t> m_next{0};
};

// Runs body on up to four threads, the caller's among them (on the caller's
// alone when no other can be started); each takes tasks from the counter.
static void RunOnThreads(TaskCounter& tasks, const std::function<void(TaskCounter&)>& body)
{
    const unsigned nCores = std::thread::hardware_concurrency();
    const std::size_t nThreads = std::min<std::size_t>(tasks.Count(), nCores < 2 ? 1 : std::min(nCores, 4u));
    std::vector<std::thread> helpers;
    try {
        for (std::size_t t = 1; t < nThreads; ++t) helpers.emplace_back([&] { body(tasks); });
    } catch (const std::system_error&) {
    }
    body(tasks);
    for (std::thread& t : helpers) t.join();
}

HRESULT CVantIndexLib::Unpack(const char* szSrc, const char* szDst, int bInMemory)
{
    CVantIndexLib lib;
    HRESULT hr = lib.Load(szSrc, 1);
    VANT_FAIL_IF(hr < 0, hr);
    VANT_FAIL_IF(!lib.IsPacked(), E_FAIL);
    VANT_FAIL_IF(!bInMemory && !szDst, E_FAIL);

    char szDest[VANT_IDXLIB_PATH_SIZE], szResPath[VANT_IDXLIB_PATH_SIZE];
    // A library file that could never be written writes no item either.
    VANT_FAIL_IF(!IdxLib_HostPath(szDst ? szDst : szSrc, szDest) || !IdxLib_IsFileTarget(szDest), E_FAIL);
    VANT_FAIL_IF(!IdxLib_PathPart(szResPath, sizeof szResPath, szDest), E_FAIL);

    const DWORD dwNumber = lib.m_apItems ? lib.m_LibHeader.m_dwNumber : 0;
    const DWORD dwRawSize = lib.m_LibHeader.GetLibRawSize();
    SVantIndexLibHeader header;
    header = lib.m_LibHeader;
    header.SetPacked(0);
    if (!bInMemory) FolderFromDestination(header, szDest);
    VANT_FAIL_IF(!IdxLib_IsSafeFolderName(header.m_szFolder), E_FAIL);
    VANT_FAIL_IF(!IdxLib_AppendString(szResPath, sizeof szResPath, header.m_szFolder), E_FAIL);
    char szItemFolder[VANT_IDXLIB_PATH_SIZE];
    VANT_FAIL_IF(!IdxLib_FolderWithSeparator(szResPath, szItemFolder, sizeof szItemFolder), E_FAIL);

    // The packed file. In memory it is taken whole, as the data image takes
    // it (a stream library, an unreadable, empty or oversized file is
    // refused before anything is written); its items are then copied
    // straight from the file, which gives the same bytes without holding
    // the whole file in memory. Item by item, a file that cannot be opened
    // still leaves a library file behind.
    PlatCopySource packed;
    int64_t nPackedSize = -1;
    char szSource[VANT_IDXLIB_PATH_SIZE];
    const bool bOpen = IdxLib_HostPath(szSrc, szSource) && packed.Open(szSource);
    if (bOpen) {
        const int64_t nFile = packed.RegularSize();
        nPackedSize = nFile < 0 ? -1 : nFile - lib.m_dwHeaderPos;
    }
    if (bInMemory) {
        VANT_FAIL_IF(lib.m_LibHeader.IsStreamLib() || nPackedSize <= 0 || nPackedSize > 0xFFFFFFFFll, E_FAIL);
        VANT_FAIL_IF(nPackedSize < static_cast<int64_t>(dwRawSize), E_FAIL);
    }

    // Nothing is written unless every item can be: each name must be a file
    // name, and each item must lie inside the packed file.
    VANT_FAIL_IF(nPackedSize >= 0 && !ItemsFitPackedFile(lib.m_apItems, dwNumber, dwRawSize, nPackedSize), E_FAIL);
    VANT_FAIL_IF(nPackedSize < 0 && !ItemsFitPackedFile(lib.m_apItems, dwNumber, dwRawSize, INT64_MAX), E_FAIL);

    // Creating files runs side by side on several cores, even in one
    // folder: the items are written by a few threads, a run at a time.
    Plat_CreateDirectory(szResPath);
    std::atomic<bool> bFailed{nPackedSize < 0};
    PlatFolder folder;
    if (nPackedSize >= 0) {
        folder.Open(szItemFolder);
        const std::vector<std::pair<DWORD, DWORD>> runs = UnpackRuns(lib.m_apItems, dwNumber);
        // Each name is looked up first, side by side: the system remembers
        // that it is not there, and creating the file below then skips the
        // search of the folder it would make under the folder's lock.
        if (runs.size() > 1) {
            TaskCounter lookups(runs.size());
            RunOnThreads(lookups, [&](TaskCounter& t) {
                for (std::size_t k; t.Take(k);)
                    for (DWORD i = runs[k].first; i < runs[k].second; ++i)
                        if (lib.m_apItems[i]) folder.RegularFileLength(lib.m_apItems[i]->m_szFileName);
            });
        }
        TaskCounter tasks(runs.size());
        RunOnThreads(tasks, [&](TaskCounter& t) {
            PackedWindow window(packed);
            for (std::size_t k; t.Take(k);) {
                for (DWORD i = runs[k].first; i < runs[k].second; ++i) {
                    const SVantIdxLibItem* pItem = lib.m_apItems[i];
                    if (!pItem) continue;
                    const int64_t nFrom = static_cast<int64_t>(pItem->m_dwOffset) + lib.m_dwHeaderPos;
                    if (!WriteItemFile(folder, szItemFolder, *pItem, window, nFrom)) bFailed = true;
                }
            }
        });
    }
    packed.Close();
    const HRESULT result = bFailed ? E_FAIL : S_OK;

    // The library file comes last: written in place of the packed file, it
    // replaces it only once every item's file is whole.
    const bool bInPlace = szDst == nullptr;
    VANT_FAIL_IF(bInPlace && result < 0, result);
    PlatAtomicFile out;
    VANT_FAIL_IF(!out.Open(szDest), E_FAIL);
    std::vector<unsigned char> table;
    VANT_FAIL_IF(!TableBytes(header, lib.m_apItems, dwNumber, table), E_OUTOFMEMORY);
    VANT_FAIL_IF(!out.Write(table.data(), table.size()), E_FAIL);
    VANT_FAIL_IF(!out.Commit(), E_FAIL);
    return result;
}

unsigned char* CVantIndexLib::LoadFile(const char* szPathname, DWORD dwID, DWORD* pdwSize)
{
    CVantIndexLib lib;
    VANT_FAIL_IF(lib.Load(szPathname, 1) < 0, nullptr);
    const DWORD dwIndex = lib.GetIndexFormID(dwID);
    VANT_FAIL_IF(dwIndex == VANT_NONE || !lib.m_apItems[dwIndex], nullptr);
    char szPath[VANT_IDXLIB_PATH_SIZE];
    VANT_FAIL_IF(!IdxLib_ItemPath(lib.m_szResPath, lib.m_apItems[dwIndex]->m_szFileName, szPath, sizeof szPath),
                 nullptr);
    DWORD dwLength = 0;
    unsigned char* pData = IdxLib_ReadWholeFile(szPath, &dwLength);
    if (pData && pdwSize) *pdwSize = dwLength;
    return pData;
}
