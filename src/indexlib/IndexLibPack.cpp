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
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/VantGuard.h"
#include "indexlib/IndexLibInternal.h"
#include "indexlib/IndexLibPackPaths.h"
#include "indexlib/VantIndexLib.h"
#include "platform/PlatFile.h"
#include "platform/PlatNewFile.h"
#include "platform/PlatParallel.h"
#include "platform/PlatPath.h"

namespace {

// Packing gathers the items' bytes into pieces of this size, and unpacking
// reads the packed file in windows of it.
constexpr std::size_t kStageSize = 1u << 20;
// A table's size, like every offset in a library file, is 32-bit.
constexpr uint64_t kMaxTableSize = 0xFFFFFFFFu;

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
    // Sized in 64 bits and checked first: a 32-bit size would wrap.
    const uint64_t nTable = VANT_IDXLIB_HEADER_SIZE + uint64_t{dwNumber} * VANT_IDXLIB_ITEM_SIZE;
    if (nTable > kMaxTableSize) return false;
    try {
        out.resize(static_cast<std::size_t>(nTable));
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

// Runs of the table that are shared out as the tasks of a loop: consecutive
// items holding about a megabyte (by their records' sizes) or at most 256
// of them, and each item of kDirectFrom bytes or more on its own.
static std::vector<std::pair<DWORD, DWORD>> TableRuns(SVantIdxLibItem* const* apItems, DWORD dwNumber)
{
    std::vector<std::pair<DWORD, DWORD>> runs;
    DWORD dwFirst = 0;
    std::size_t nBytes = 0;
    for (DWORD i = 0; i < dwNumber; ++i) {
        const DWORD dwSize = apItems[i] ? apItems[i]->m_dwSize : 0;
        if (dwSize >= kDirectFrom && i > dwFirst) {
            runs.push_back({dwFirst, i});
            dwFirst = i;
            nBytes = 0;
        }
        nBytes += dwSize;
        if (dwSize >= kDirectFrom || nBytes >= kStageSize || i + 1 - dwFirst >= 256) {
            runs.push_back({dwFirst, i + 1});
            dwFirst = i + 1;
            nBytes = 0;
        }
    }
    if (dwFirst < dwNumber) runs.push_back({dwFirst, dwNumber});
    return runs;
}

// An item's file as the packer copies it: open, and a large one also
// mapped, its pages loaded.
struct OpenedItem {
    PlatCopySource in;
    PlatMappedStretch map;
    bool bOpen = false;
};

// Opens the file of an item of the resource folder (held open when it can
// be). Its length, measured on the open file or (when it cannot be opened)
// by its name, goes to *pdwSize: 0 for a file that is missing, no regular
// file or too long for a record.
static OpenedItem OpenItem(const PlatFolder& folder, const char* szResPath, const char* szName, DWORD* pdwSize)
{
    OpenedItem o;
    char szPath[VANT_IDXLIB_PATH_SIZE];
    const char* szLeaf = nullptr;
    *pdwSize = 0;
    if (!IdxLib_ItemLeaf(szResPath, szName, szPath, sizeof szPath, &szLeaf)) return o;
    o.bOpen = folder.IsOpen() ? o.in.OpenIn(folder, szLeaf) : o.in.Open(szPath);
    const int64_t nLength = o.bOpen ? o.in.RegularSize() : IdxLib_FileLength(szPath);
    *pdwSize = nLength > 0 && nLength <= 0xFFFFFFFFll ? static_cast<DWORD>(nLength) : 0;
    return o;
}

// The items' data, in table order, written behind the table of a packed
// file that is being made. Each item's size is measured on its file as it
// is opened, and its offset follows, the way the data image lays them out
// (the data start at the first item's offset). The stretch written is
// exactly that size, so the offsets hold even when a file changes or
// cannot be read meanwhile: missing bytes are zero, extra bytes are left
// out.
//
// The table is cut into runs (TableRuns), the tasks of a loop: a task
// reads the small files of its run into memory and opens and maps its
// large one, side by side with other tasks when the host has given
// workers; then, one run at a time in table order, the run's records are
// set and its bytes written. A file that does not fit the run's memory is
// left to that second step, which measures and copies it then.
class PackedDataWriter {
public:
    PackedDataWriter(PlatNewFile& out, SVantIdxLibItem* const* apItems, DWORD dwNumber)
        : m_out(out), m_apItems(apItems), m_dwNumber(dwNumber)
    {
    }

    // E_FAIL when the packed file cannot be written; E_OUTOFMEMORY when
    // memory runs out, or when the measured data would not fit the 32-bit
    // offsets (then TooLarge).
    HRESULT Write(const char* szResPath, int64_t nTotal)
    {
        IdxLib_OpenResFolder(m_folder, szResPath);
        m_szResPath = szResPath;
        m_nTotal = nTotal;
        try {
            m_runs = TableRuns(m_apItems, m_dwNumber);
            m_slots.resize(Plat_LoopThreads(m_runs.size()));
        } catch (const std::exception&) {
            return E_OUTOFMEMORY;
        }
        const bool bDone = Plat_ParallelFor(
            m_runs.size(), static_cast<unsigned>(m_slots.size()),
            [this](std::size_t k, unsigned t) { return ReadRun(m_runs[k], m_slots[t]); },
            [this](std::size_t k, unsigned t) { return WriteRun(m_runs[k], m_slots[t]); });
        m_slots.clear();  // the last files close and their mappings go
        if (m_hr < 0) return m_hr;
        return bDone ? S_OK : E_OUTOFMEMORY;
    }

    bool TooLarge() const { return m_bTooLarge; }

private:
    // How an item of the run being written was read.
    struct ItemRead {
        enum How { Staged, Mapped, Later } how;
        DWORD dwSize;
        std::size_t nAt;  // Staged: where its bytes lie in the stage
    };

    // One thread's memory for its run: the small files' bytes, the large
    // file held open and mapped, and a piece for copying what no memory
    // holds.
    struct Slot {
        std::unique_ptr<unsigned char[]> stage, piece;
        std::size_t nStaged = 0;
        OpenedItem large;
        std::vector<ItemRead> reads;
    };

    static constexpr std::size_t kPieceSize = 64 * 1024;

    // The first step of a run: its files read or mapped.
    bool ReadRun(std::pair<DWORD, DWORD> run, Slot& s)
    {
        s.large = OpenedItem();  // the run before is written: its file goes
        s.reads.clear();
        s.nStaged = 0;
        if (!s.stage) s.stage.reset(new (std::nothrow) unsigned char[kStageSize]);
        if (!s.piece) s.piece.reset(new (std::nothrow) unsigned char[kPieceSize]);
        if (!s.stage || !s.piece) return false;
        for (DWORD i = run.first; i < run.second; ++i) {
            const SVantIdxLibItem* pItem = m_apItems[i];
            if (!pItem) continue;
            DWORD dwSize = 0;
            OpenedItem o = OpenItem(m_folder, m_szResPath, pItem->m_szFileName, &dwSize);
            if (dwSize < kDirectFrom && dwSize <= kStageSize - s.nStaged) {
                ReadInto(o.bOpen ? &o.in : nullptr, s.stage.get() + s.nStaged, dwSize);
                s.reads.push_back({ItemRead::Staged, dwSize, s.nStaged});
                s.nStaged += dwSize;
            } else if (dwSize >= kDirectFrom && o.bOpen && !s.large.bOpen && o.in.Map(0, dwSize, o.map)) {
                s.large = std::move(o);
                s.reads.push_back({ItemRead::Mapped, dwSize, 0});
            } else {
                s.reads.push_back({ItemRead::Later, 0, 0});
            }
        }
        return true;
    }

    // The second step of a run, in table order: records set, bytes written.
    bool WriteRun(std::pair<DWORD, DWORD> run, Slot& s)
    {
        std::size_t nRead = 0, nFrom = 0, nTo = 0;  // staged bytes not yet written: [nFrom, nTo)
        for (DWORD i = run.first; i < run.second; ++i) {
            SVantIdxLibItem* pItem = m_apItems[i];
            if (!pItem) continue;
            const ItemRead r = s.reads[nRead++];
            if (r.how == ItemRead::Staged) {
                if (nTo != r.nAt) {
                    VANT_FAIL_IF(!WriteStaged(s, nFrom, nTo), false);
                    nFrom = r.nAt;
                }
                nTo = r.nAt + r.dwSize;
                VANT_FAIL_IF(!Place(*pItem, r.dwSize), false);
                continue;
            }
            VANT_FAIL_IF(!WriteStaged(s, nFrom, nTo), false);
            nFrom = nTo = 0;
            if (r.how == ItemRead::Mapped) {
                VANT_FAIL_IF(!Place(*pItem, r.dwSize) || !CopyOpened(s.large, r.dwSize, s), false);
                continue;
            }
            DWORD dwSize = 0;
            OpenedItem o = OpenItem(m_folder, m_szResPath, pItem->m_szFileName, &dwSize);
            if (o.bOpen && dwSize >= kDirectFrom) o.in.Map(0, dwSize, o.map);
            VANT_FAIL_IF(!Place(*pItem, dwSize) || !CopyOpened(o, dwSize, s), false);
        }
        return WriteStaged(s, nFrom, nTo);
    }

    // Gives the item its offset and size, the offset of the next following.
    bool Place(SVantIdxLibItem& item, DWORD dwSize)
    {
        item.m_dwOffset = static_cast<DWORD>(m_nTotal);
        item.m_dwSize = dwSize;
        m_nTotal += dwSize;
        if (m_nTotal > 0xFFFFFFFFll) {
            m_bTooLarge = true;
            m_hr = E_OUTOFMEMORY;
        }
        return m_hr >= 0;
    }

    bool WriteStaged(const Slot& s, std::size_t nFrom, std::size_t nTo)
    {
        if (nFrom == nTo || m_out.WriteAll(s.stage.get() + nFrom, nTo - nFrom)) return true;
        m_hr = E_FAIL;
        return false;
    }

    // Reads dwSize bytes of a file (null: none can be read) into pDst; what
    // the file does not give is zero.
    static void ReadInto(PlatCopySource* pIn, unsigned char* pDst, DWORD dwSize)
    {
        int64_t nRead = pIn && dwSize ? pIn->ReadAt(pDst, dwSize, 0) : 0;
        if (nRead < 0) nRead = 0;
        std::memset(pDst + nRead, 0, dwSize - static_cast<std::size_t>(nRead));
    }

    // Appends dwSize bytes of an opened file: a large one from its mapping
    // or in the kernel where it can; the rest is read a piece at a time, and
    // what cannot be read is zero.
    bool CopyOpened(OpenedItem& o, DWORD dwSize, Slot& s)
    {
        PlatCopySource* pIn = o.bOpen ? &o.in : nullptr;
        int64_t nDone = 0;
        if (pIn && dwSize >= kDirectFrom) {
            const int64_t nStart = m_out.Position();
            if (nStart < 0) m_hr = E_FAIL;
            VANT_FAIL_IF(nStart < 0, false);
            const int64_t nCopied =
                o.map.IsMapped() ? m_out.AppendMapped(o.map, dwSize) : m_out.AppendFrom(*pIn, 0, dwSize);
            if (nCopied == static_cast<int64_t>(dwSize)) return true;
            // Whatever part arrived stays; the rest is read again or zero.
            const int64_t nNow = m_out.Position();
            if (nNow < nStart) m_hr = E_FAIL;
            VANT_FAIL_IF(nNow < nStart, false);
            nDone = nNow - nStart;
        }
        while (nDone < static_cast<int64_t>(dwSize)) {
            const std::size_t nPiece =
                static_cast<std::size_t>(std::min<int64_t>(dwSize - nDone, static_cast<int64_t>(kPieceSize)));
            int64_t nRead = pIn ? pIn->ReadAt(s.piece.get(), nPiece, nDone) : 0;
            if (nRead < 0) nRead = 0;
            std::memset(s.piece.get() + nRead, 0, nPiece - static_cast<std::size_t>(nRead));
            if (!m_out.WriteAll(s.piece.get(), nPiece)) m_hr = E_FAIL;
            VANT_FAIL_IF(m_hr < 0, false);
            nDone += static_cast<int64_t>(nPiece);
        }
        return true;
    }

    PlatNewFile& m_out;
    SVantIdxLibItem* const* m_apItems;
    const DWORD m_dwNumber;
    PlatFolder m_folder;
    const char* m_szResPath = nullptr;
    std::vector<std::pair<DWORD, DWORD>> m_runs;
    std::vector<Slot> m_slots;  // one for each thread of the loop
    int64_t m_nTotal = 0;       // the next item's offset (written in table order only)
    HRESULT m_hr = S_OK;        // set by the second step, in table order
    bool m_bTooLarge = false;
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
    const uint64_t nTable64 = VANT_IDXLIB_HEADER_SIZE + uint64_t{dwNumber} * VANT_IDXLIB_ITEM_SIZE;
    VANT_FAIL_IF(nTable64 > kMaxTableSize, E_OUTOFMEMORY);
    const std::size_t nTable = static_cast<std::size_t>(nTable64);
    std::unique_ptr<unsigned char[]> table(new (std::nothrow) unsigned char[nTable]());
    VANT_FAIL_IF(!table, E_OUTOFMEMORY);
    PlatAtomicFile out;
    PackedDataWriter data(out.File(), lib.m_apItems, dwNumber);
    // A destination that cannot be created fails the pack before anything
    // is written, the library file included.
    VANT_FAIL_IF(!IdxLib_IsFileTarget(szDest) || !out.Open(szDest), E_FAIL);
    VANT_FAIL_IF(!out.File().WriteAll(table.get(), nTable), E_FAIL);
    // Room for the data as the records know them: filling space set aside
    // costs the system less than finding it for every block written.
    int64_t nExpected = static_cast<int64_t>(nTable);
    for (DWORD i = 0; i < dwNumber; ++i)
        if (lib.m_apItems[i]) nExpected += lib.m_apItems[i]->m_dwSize;
    out.File().Reserve(nExpected);
    hr = data.Write(lib.m_szResPath, static_cast<int64_t>(nTable));
    // Data beyond 4 GiB cannot be given 32-bit offsets: the image runs out
    // of memory, an item-by-item pack fails.
    VANT_FAIL_IF(hr < 0, data.TooLarge() && !bInMemory ? E_FAIL : hr);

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

// The runs of the table that unpacking shares out (TableRuns). Items whose
// names repeat, in any letter case, make one run of all: then the files are
// written in table order and the last of a name wins, whatever the workers.
// Without workers the table is one run, written in order: the names need no
// check then.
static std::vector<std::pair<DWORD, DWORD>> UnpackRuns(SVantIdxLibItem* const* apItems, DWORD dwNumber)
{
    if (Plat_LoopThreads(dwNumber) <= 1) return {{0, dwNumber}};
    try {
        std::unordered_set<std::string> names;
        names.reserve(dwNumber);
        for (DWORD i = 0; i < dwNumber; ++i) {
            if (!apItems[i]) continue;
            char szUpper[VANT_IDXLIB_NAME_SIZE];
            IdxLib_CopyString(szUpper, sizeof szUpper, apItems[i]->m_szFileName);
            IdxLib_MakeUpper(szUpper);
            if (!names.insert(szUpper).second) return {{0, dwNumber}};
        }
        return TableRuns(apItems, dwNumber);
    } catch (const std::exception&) {
        return {{0, dwNumber}};
    }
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
    // folder: with workers, the items are written a run at a time by a few
    // threads, each reading through a window of its own.
    Plat_CreateDirectory(szResPath);
    std::atomic<bool> bFailed{nPackedSize < 0};
    PlatFolder folder;
    if (nPackedSize >= 0) {
        folder.Open(szItemFolder);
        const std::vector<std::pair<DWORD, DWORD>> runs = UnpackRuns(lib.m_apItems, dwNumber);
        std::vector<std::unique_ptr<PackedWindow>> windows(Plat_LoopThreads(runs.size()));
        // With workers, each name is looked up first, side by side: the
        // system then remembers that it is missing, and creating the file
        // skips that search, which it would make holding the folder's lock
        // (measured on two cores: a sixth to a fifth quicker with one to
        // four workers). On one thread it would only cost.
        if (windows.size() > 1) {
            Plat_ParallelFor(runs.size(), static_cast<unsigned>(windows.size()), [&](std::size_t k, unsigned) {
                for (DWORD i = runs[k].first; i < runs[k].second; ++i)
                    if (lib.m_apItems[i]) folder.RegularFileLength(lib.m_apItems[i]->m_szFileName);
                return true;
            });
        }
        auto writeRun = [&](std::size_t k, unsigned t) {
            if (!windows[t]) windows[t].reset(new PackedWindow(packed));
            for (DWORD i = runs[k].first; i < runs[k].second; ++i) {
                const SVantIdxLibItem* pItem = lib.m_apItems[i];
                if (!pItem) continue;
                const int64_t nFrom = static_cast<int64_t>(pItem->m_dwOffset) + lib.m_dwHeaderPos;
                if (!WriteItemFile(folder, szItemFolder, *pItem, *windows[t], nFrom)) bFailed = true;
            }
            return true;
        };
        const bool bDone = Plat_ParallelFor(runs.size(), static_cast<unsigned>(windows.size()), writeRun);
        if (!bDone) bFailed = true;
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
