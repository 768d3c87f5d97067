// IndexLibImport.cpp: import files into a library's resource folder, and
// export items' files out of it.
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/VantGuard.h"
#include "indexlib/IndexLibInternal.h"
#include "indexlib/IndexLibPackPaths.h"
#include "indexlib/VantIndexLib.h"
#include "platform/PlatFile.h"
#include "platform/PlatNewFile.h"
#include "platform/PlatPath.h"

namespace {

unsigned char UpperByte(unsigned char c) { return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c; }

// An item name to look for, upper-cased, with a quick filter over its first
// eight bytes: two bytes that are equal with letter case ignored differ at
// most in bit 5, so an item whose first bytes differ in any other bit cannot
// match. The filter settles nearly every comparison with one load.
struct NameKey {
    char szUpper[VANT_IDXLIB_NAME_SIZE];
    uint64_t first8 = 0;
    uint64_t mask8 = 0;

    explicit NameKey(const char* szName)
    {
        IdxLib_CopyString(szUpper, sizeof szUpper, szName);
        IdxLib_MakeUpper(szUpper);
        unsigned char bytes[8] = {}, mask[8] = {};
        const std::size_t n = std::strlen(szUpper) + 1;  // the terminator counts
        for (std::size_t i = 0; i < 8 && i < n; ++i) {
            bytes[i] = static_cast<unsigned char>(szUpper[i]);
            mask[i] = 0xDF;
        }
        std::memcpy(&first8, bytes, 8);
        std::memcpy(&mask8, mask, 8);
    }

    bool Matches(const char* szItem) const
    {
        uint64_t v;
        std::memcpy(&v, szItem, 8);  // the field holds 128 bytes
        if ((v ^ first8) & mask8) return false;
        const unsigned char* a = reinterpret_cast<const unsigned char*>(szItem);
        const unsigned char* b = reinterpret_cast<const unsigned char*>(szUpper);
        for (std::size_t i = 0; i < VANT_IDXLIB_NAME_SIZE; ++i) {
            if (UpperByte(a[i]) != b[i]) return false;
            if (!b[i]) return true;
        }
        return false;
    }
};

// What Import(szFile, pdwID) learnt in its one walk over the table, handed
// to the Import it calls so that the walk is not done twice. Valid only for
// the same library, table and name, and only for that one call.
struct PendingImport {
    const CVantIndexLib* pLib = nullptr;
    SVantIdxLibItem* const* apItems = nullptr;
    DWORD dwNumber = 0;
    DWORD dwID = 0;
    SVantIdxLibItem* pExisting = nullptr;
    bool bIndexed = false;  // the answer came from the import index
    char szUpper[VANT_IDXLIB_NAME_SIZE] = {};
};
thread_local PendingImport t_pending;

// The import index: the names and IDs of one library's table, so that a run
// of imports into one library looks each name and ID up in constant time
// instead of walking the table every time. One library per thread has one.
//
// It is trusted only while the library is exactly as the last import left
// it: the same table (array, count, first and last item), resource path,
// pathname, dirty state and sorted flag, and the name search's scratch
// still holding the mark the import wrote there. Every other edit changes
// one of these: a load clears the dirty state, a removal replaces the array,
// a sort sets the sorted flag that an import of a second item clears, and a
// rename's name search writes the scratch; a new library object starts with
// an empty scratch. Names, IDs and table entries written straight into the
// records, around the library, are not seen. Small tables are simply walked.
constexpr DWORD kIndexFrom = 64;
constexpr char kMark[] = "\x7Fimport";  // lower case: no upper-cased name copied there equals it

struct ImportIndex {
    const CVantIndexLib* pLib = nullptr;
    SVantIdxLibItem* const* apItems = nullptr;
    std::vector<SVantIdxLibItem*> items;  // the table as the last import left it
    std::string resPath, libPathname;
    int bSorted = 0;
    bool bBuilt = false;
    std::unordered_map<std::string, SVantIdxLibItem*> names;  // upper-cased, first in table order
    std::unordered_set<DWORD> ids;
    DWORD dwNextFree = 0;  // no ID below it is free

    bool Build()
    {
        try {
            names.clear();
            ids.clear();
            names.reserve(items.size() * 2);
            ids.reserve(items.size() * 2);
            for (SVantIdxLibItem* pItem : items) {
                if (!pItem) continue;
                NameKey key(pItem->m_szFileName);
                names.emplace(key.szUpper, pItem);
                ids.insert(pItem->m_dwID);
            }
        } catch (const std::bad_alloc&) {
            Forget();
            return false;
        }
        dwNextFree = 0;
        bBuilt = true;
        return true;
    }

    bool Add(const char* szUpper, SVantIdxLibItem* pItem)
    {
        try {
            names.emplace(szUpper, pItem);
            ids.insert(pItem->m_dwID);
            items.push_back(pItem);
            return true;
        } catch (const std::bad_alloc&) {
            Forget();
            return false;
        }
    }

    DWORD SmallestFreeId()
    {
        while (ids.count(dwNextFree)) ++dwNextFree;
        return dwNextFree;
    }

    void Forget() { *this = ImportIndex(); }
};
thread_local ImportIndex t_index;

bool SamePathNoCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        if (UpperByte(static_cast<unsigned char>(*a)) != UpperByte(static_cast<unsigned char>(*b))) return false;
        if (!*a) return true;
    }
}

}  // namespace

bool IdxLib_FolderWithSeparator(const char* szFolder, char* pDst, std::size_t dstSize)
{
    VANT_FAIL_IF(!IdxLib_CopyString(pDst, dstSize, szFolder), false);
    const std::size_t n = std::strlen(pDst);
    return (n > 0 && pDst[n - 1] == '\\') || IdxLib_AppendString(pDst, dstSize, "\\");
}

// What the import index is checked against: the library's state.
struct LibView {
    const CVantIndexLib* pLib;
    SVantIdxLibItem* const* apItems;
    DWORD dwNumber;
    const char* szResPath;
    const char* szLibPathname;
    int bDirty;
    int bSorted;
    char* szScratch;
};

// Whether the import index holds this library's table as it is now.
static bool IndexFits(const LibView& v)
{
    const ImportIndex& x = t_index;
    return x.pLib == v.pLib && v.dwNumber >= kIndexFrom && x.apItems == v.apItems && x.items.size() == v.dwNumber &&
           v.bDirty && x.bSorted == v.bSorted && std::memcmp(v.szScratch, kMark, sizeof kMark) == 0 &&
           x.items.front() == v.apItems[0] && x.items.back() == v.apItems[v.dwNumber - 1] &&
           x.resPath == v.szResPath && x.libPathname == v.szLibPathname;
}

// The item of the key's name, from the import index when it holds the
// table (built now if a run of imports shows it pays). False when the
// index cannot answer and the table must be walked.
static bool IndexLookup(const LibView& v, const NameKey& key, SVantIdxLibItem*& pExisting)
{
    pExisting = nullptr;
    if (!IndexFits(v) || (!t_index.bBuilt && !t_index.Build())) return false;
    auto it = t_index.names.find(key.szUpper);
    pExisting = it == t_index.names.end() ? nullptr : it->second;
    // The item is checked against its record itself.
    if (!pExisting || key.Matches(pExisting->m_szFileName)) return true;
    t_index.Forget();
    pExisting = nullptr;
    return false;
}

// Records the table as this import leaves it; the index itself is built at
// the next import, when a run of imports shows it pays.
static void IndexRemember(const LibView& v, bool bStillBuilt)
{
    ImportIndex& x = t_index;
    if (v.dwNumber < kIndexFrom) {
        if (x.pLib) x.Forget();
        return;
    }
    try {
        if (!bStillBuilt) {
            x.Forget();
            x.items.assign(v.apItems, v.apItems + v.dwNumber);
        }
        x.pLib = v.pLib;
        x.apItems = v.apItems;
        x.resPath = v.szResPath;
        x.libPathname = v.szLibPathname;
        x.bSorted = v.bSorted;
    } catch (const std::bad_alloc&) {
        x.Forget();
        return;
    }
    std::memcpy(v.szScratch, kMark, sizeof kMark);
}

HRESULT CVantIndexLib::Import(DWORD dwID, const char* szFile)
{
    VANT_FAIL_IF(!m_bLoaded || IsPacked() || !szFile, E_FAIL);
    VANT_FAIL_IF(std::strlen(szFile) >= VANT_IDXLIB_NAME_SIZE, E_FAIL);
    char szSource[VANT_IDXLIB_PATH_SIZE];
    VANT_FAIL_IF(!IdxLib_HostPath(szFile, szSource), E_FAIL);
    const char* szName = IdxLib_NamePart(szSource);
    // A name that is no file name ("", "." or "..") would not stay in the
    // resource folder.
    VANT_FAIL_IF(!Plat_IsSafeFileName(szName), E_FAIL);

    const NameKey key(szName);
    const DWORD dwNumber = m_apItems ? m_LibHeader.m_dwNumber : 0;
    SVantIdxLibItem* pExisting = nullptr;
    bool bIdInUse = false;
    const PendingImport pending = t_pending;
    t_pending = PendingImport();
    const LibView view{this, m_apItems, dwNumber, m_szResPath, m_szLibPathname, m_bDirty, m_LibHeader.IsSorted(),
                       m_szFindNameTemp};
    bool bIndexed = false;
    if (pending.pLib == this && pending.apItems == m_apItems && pending.dwNumber == dwNumber &&
        pending.dwID == dwID && std::strcmp(pending.szUpper, key.szUpper) == 0) {
        // Import(szFile, pdwID) looked a moment ago: the ID is free, and the
        // index it asked still holds the table unless the library changed.
        pExisting = pending.pExisting;
        bIndexed = pending.bIndexed && t_index.bBuilt && IndexFits(view);
    } else if ((bIndexed = IndexLookup(view, key, pExisting))) {
        bIdInUse = t_index.ids.count(dwID) != 0;
    } else {
        // One walk finds both the item of the same name and whether the ID
        // is taken; the table may be unsorted, so every entry is looked at.
        for (DWORD i = 0; i < dwNumber; ++i) {
            SVantIdxLibItem* pItem = m_apItems[i];
            if (!pItem) continue;
            if (key.Matches(pItem->m_szFileName)) {
                pExisting = pItem;
                break;
            }
            bIdInUse = bIdInUse || pItem->m_dwID == dwID;
        }
    }

    // A new item goes into a table with room for it: the table an earlier
    // import grew when it still has room, else a new one that grows
    // geometrically, so that a run of imports copies the table O(log n)
    // times instead of once per file.
    std::unique_ptr<SVantIdxLibItem*[]> apNew;
    DWORD dwNewRoom = 0;
    const bool bRoomy = m_apItems && m_apItems == m_apRoomyItems && dwNumber < m_dwItemRoom;
    SVantIdxLibItem* pNew = nullptr;
    if (!pExisting) {
        VANT_FAIL_IF(bIdInUse, E_FAIL);
        VANT_FAIL_IF(dwNumber >= 0x3FFFFFFFu, E_OUTOFMEMORY);
        if (!bRoomy) {
            dwNewRoom = std::min<DWORD>(0x3FFFFFFFu, std::max<DWORD>(dwNumber + 1, dwNumber < 8 ? 8 : dwNumber * 2));
            apNew.reset(new (std::nothrow) SVantIdxLibItem*[dwNewRoom]());
            VANT_FAIL_IF(!apNew, E_OUTOFMEMORY);
        }
        HRESULT hr = OnNewItem(pNew);
        VANT_FAIL_IF(hr < 0 || !pNew, hr < 0 ? hr : E_OUTOFMEMORY);
        IdxLib_CopyString(pNew->m_szFileName, sizeof pNew->m_szFileName, szName);
        pNew->m_dwID = dwID;
        pNew->m_dwSize = 0;
        pNew->m_dwOffset = 0;
        if (apNew && dwNumber) std::memcpy(apNew.get(), m_apItems, sizeof(SVantIdxLibItem*) * dwNumber);
    }

    // The destination is the item's own file: an existing item keeps its
    // name, whatever letter case the imported file uses, and its file is
    // found under whichever case it has on disk.
    char szFolder[VANT_IDXLIB_PATH_SIZE], szDest[VANT_IDXLIB_PATH_SIZE];
    bool bHaveDest = IdxLib_FolderWithSeparator(m_szResPath, szFolder, sizeof szFolder) &&
                     IdxLib_ItemPath(szFolder, pExisting ? pExisting->m_szFileName : szName, szDest, sizeof szDest);
    if (bHaveDest && pExisting && !Plat_FileExists(szDest)) {
        std::string onDisk = Plat_FindExistingName(szDest);
        if (!onDisk.empty()) bHaveDest = IdxLib_ItemPath(szFolder, onDisk.c_str(), szDest, sizeof szDest);
    }

    int64_t nSourceSize = -1;
    bool bMeasured = false;
    if (bHaveDest && !SamePathNoCase(szDest, szSource)) {
        // A new destination is created and filled in one go; one that is
        // there already is replaced, whole, only after the question.
        const PlatCreate made = Plat_CopyToNewFile(szSource, szDest, &nSourceSize);
        bMeasured = made == PlatCreate::Created;
        bool bCopied = bMeasured, bCopy = true;
        // A failed copy is tried once more through the ordinary copy, which
        // leaves the system's reason behind for the warning.
        const bool bExists = made == PlatCreate::Exists || (made == PlatCreate::Failed && Plat_FileExists(szDest));
        if (bExists) {
            bCopy = IdxLib_AskYes(IdxLibBox::OverwriteQuestion, idxlib_text::kImportReplace,
                                  pExisting ? pExisting->m_szFileName : szName, m_szResPath);
            if (bCopy) bCopied = Plat_CopyFile(szSource, szDest, false);
        } else if (made == PlatCreate::Failed) {
            bCopied = Plat_CopyFile(szSource, szDest, true);
        }
        if (bCopy && !bCopied) {
            char szShown[VANT_IDXLIB_PATH_SIZE];
            IdxLib_CopyString(szShown, sizeof szShown, szSource);
            IdxLib_MakeUpper(szShown);
            IdxLib_MessageBox(IdxLibBox::Notice, idxlib_text::kImportCopyFailed, szShown, szDest,
                              Plat_LastError());
        }
    }

    if (pNew) {
        // The copy measured the source already; otherwise measure it now.
        if (!bMeasured) nSourceSize = IdxLib_FileLength(szSource);
        pNew->m_dwSize = nSourceSize > 0 && nSourceSize <= 0xFFFFFFFFll ? static_cast<DWORD>(nSourceSize) : 0;
        // Release the old table with CleanUp, its entries counted out so
        // that the items survive (a table with room is kept out of its reach
        // and used again), then install the table with the new item last.
        SVantIdxLibItem** apTable = apNew ? apNew.release() : m_apItems;
        const DWORD dwRoom = dwNewRoom ? dwNewRoom : m_dwItemRoom;
        if (!dwNewRoom) m_apItems = nullptr;
        m_LibHeader.m_dwNumber = 0;
        CleanUp();
        apTable[dwNumber] = pNew;
        m_apItems = apTable;
        m_apRoomyItems = apTable;
        m_dwItemRoom = dwRoom;
        m_LibHeader.m_dwNumber = dwNumber + 1;
        if (dwNumber + 1 > 1) m_LibHeader.SetSorted(0);
        if (bIndexed) bIndexed = t_index.Add(key.szUpper, pNew);
    }
    m_bLoaded = 1;
    m_bDirty = 1;
    IndexRemember({this, m_apItems, m_LibHeader.m_dwNumber, m_szResPath, m_szLibPathname, m_bDirty,
                   m_LibHeader.IsSorted(), m_szFindNameTemp},
                  bIndexed);
    return S_OK;
}

HRESULT CVantIndexLib::Import(const char* szFile, DWORD* pdwID)
{
    // The ID FindValidID gives, taken from the import index or found in the
    // same walk that looks for the file's name, which the Import below then
    // need not repeat.
    t_pending = PendingImport();
    char szSource[VANT_IDXLIB_PATH_SIZE];
    const DWORD dwNumber = m_apItems ? m_LibHeader.m_dwNumber : 0;
    DWORD dwID = 0;
    bool bKnown = false, bIndexed = false;
    if (m_bLoaded && szFile && IdxLib_HostPath(szFile, szSource)) {
        const NameKey key(IdxLib_NamePart(szSource));
        SVantIdxLibItem* pExisting = nullptr;
        if (IndexLookup({this, m_apItems, dwNumber, m_szResPath, m_szLibPathname, m_bDirty, m_LibHeader.IsSorted(),
                         m_szFindNameTemp},
                        key, pExisting)) {
            dwID = t_index.SmallestFreeId();
            bKnown = bIndexed = true;
        } else {
            // n items leave at least one of the IDs 0..n free.
            thread_local std::vector<uint64_t> tUsed;
            try {
                tUsed.assign(static_cast<std::size_t>(dwNumber) / 64 + 1, 0);
                bKnown = true;
            } catch (const std::bad_alloc&) {
            }
            for (DWORD i = 0; bKnown && i < dwNumber; ++i) {
                SVantIdxLibItem* pItem = m_apItems[i];
                if (!pItem) continue;
                if (pItem->m_dwID <= dwNumber) tUsed[pItem->m_dwID / 64] |= uint64_t(1) << (pItem->m_dwID % 64);
                if (!pExisting && key.Matches(pItem->m_szFileName)) pExisting = pItem;
            }
            std::size_t w = 0;
            while (bKnown && ~tUsed[w] == 0) ++w;
            if (bKnown) {
                uint64_t free = ~tUsed[w];
                DWORD bit = 0;
                for (; !(free & 1); free >>= 1) ++bit;
                dwID = static_cast<DWORD>(w * 64 + bit);
            }
        }
        if (bKnown) {
            t_pending.pLib = this;
            t_pending.apItems = m_apItems;
            t_pending.dwNumber = dwNumber;
            t_pending.dwID = dwID;
            t_pending.pExisting = pExisting;
            t_pending.bIndexed = bIndexed;
            std::memcpy(t_pending.szUpper, key.szUpper, sizeof key.szUpper);
        }
    }
    if (!bKnown) dwID = FindValidID();
    if (pdwID) *pdwID = dwID;
    const HRESULT hr = Import(dwID, szFile);
    t_pending = PendingImport();
    return hr;
}

int CVantIndexLib::Export(DWORD dwID, const char* szDestFile)
{
    VANT_FAIL_IF(!m_bLoaded || IsPacked() || !m_apItems || !szDestFile, 0);
    const SVantIdxLibItem* pItem = nullptr;
    for (DWORD i = 0; i < m_LibHeader.m_dwNumber && !pItem; ++i)
        if (m_apItems[i] && m_apItems[i]->m_dwID == dwID) pItem = m_apItems[i];
    VANT_FAIL_IF(!pItem, 0);

    char szSource[VANT_IDXLIB_PATH_SIZE], szDest[VANT_IDXLIB_PATH_SIZE];
    VANT_FAIL_IF(!IdxLib_ItemPath(m_szResPath, pItem->m_szFileName, szSource, sizeof szSource), 0);
    VANT_FAIL_IF(!IdxLib_HostPath(szDestFile, szDest), 0);
    if (SamePathNoCase(szSource, szDest)) {
        IdxLib_MessageBox(IdxLibBox::Notice, "%s", idxlib_text::kExportSameFile);
        return 0;
    }
    if (Plat_FileExists(szDest) && !IdxLib_AskYes(IdxLibBox::OverwriteWarning, "%s", idxlib_text::kExportReplace))
        return 0;
    return Plat_CopyFile(szSource, szDest, false) ? 1 : 0;
}

DWORD CVantIndexLib::ExportAll(const char* szDestFolder)
{
    VANT_FAIL_IF(!m_bLoaded || !szDestFolder || !*szDestFolder || IsPacked() || !m_apItems, 0);
    char szHost[VANT_IDXLIB_PATH_SIZE], szFolder[VANT_IDXLIB_PATH_SIZE];
    VANT_FAIL_IF(!IdxLib_HostPath(szDestFolder, szHost) || !IdxLib_FolderWithSeparator(szHost, szFolder, sizeof szFolder), 0);
    DWORD dwCopied = 0;
    for (DWORD i = 0; i < m_LibHeader.m_dwNumber; ++i) {
        const SVantIdxLibItem* pItem = m_apItems[i];
        char szSource[VANT_IDXLIB_PATH_SIZE], szDest[VANT_IDXLIB_PATH_SIZE];
        if (!pItem || !IdxLib_ItemPath(m_szResPath, pItem->m_szFileName, szSource, sizeof szSource) ||
            !IdxLib_ItemPath(szFolder, pItem->m_szFileName, szDest, sizeof szDest))
            continue;
        if (Plat_CopyFile(szSource, szDest, false)) ++dwCopied;
    }
    return dwCopied;
}
