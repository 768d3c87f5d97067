// IndexLibImport.cpp: import files into a library's resource folder, and
// export items' files out of it.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <exception>
#include <string>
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

namespace {

// The pathname handed to an import in the internal form, and the item name
// in it. False where Import refuses the pathname itself: null, 128
// characters or more, or a name that is no file name ("", "." or "..",
// which would not stay in the resource folder).
struct ImportSource {
    char szPath[VANT_IDXLIB_PATH_SIZE];
    const char* szName = nullptr;

    bool Take(const char* szFile)
    {
        VANT_FAIL_IF(!szFile || std::strlen(szFile) >= VANT_IDXLIB_NAME_SIZE, false);
        VANT_FAIL_IF(!IdxLib_HostPath(szFile, szPath), false);
        szName = IdxLib_NamePart(szPath);
        return Plat_IsSafeFileName(szName);
    }
};

// FNV-1a over a name's bytes, upper-cased, to its end or its field's.
uint64_t NameHash(const char* sz)
{
    uint64_t h = 14695981039346656037ull;
    for (std::size_t i = 0; i < VANT_IDXLIB_NAME_SIZE && sz[i]; ++i)
        h = (h ^ UpperByte(static_cast<unsigned char>(sz[i]))) * 1099511628211ull;
    return h;
}

// The names and IDs of one library's table, kept by one ImportFiles call
// for its own length only. Names map, with letter case ignored, to the
// first item of the name in table order; items are only ever appended
// while it lives, so that stays true. All room is taken when it is built:
// adding never allocates.
class RunIndex {
public:
    // False when there is no memory for n items plus dwMore more.
    bool Build(SVantIdxLibItem* const* apItems, DWORD n, DWORD dwMore)
    {
        const uint64_t want = 2 * (static_cast<uint64_t>(n) + dwMore) + 1;
        VANT_FAIL_IF(want > (uint64_t(1) << 32), false);
        uint64_t size = 16;
        while (size < want) size <<= 1;
        try {
            m_names.assign(static_cast<std::size_t>(size), NameSlot());
            m_ids.assign(static_cast<std::size_t>(size), kNoId);
        } catch (const std::exception&) {
            m_names.clear();
            m_ids.clear();
            return false;
        }
        m_mask = size - 1;
        m_bHasNoneId = false;
        m_dwNextFree = 0;
        for (DWORD i = 0; i < n; ++i) {
            IdxLib_PrefetchAhead(apItems, i, n, false);
            if (apItems[i]) Add(apItems[i]);
        }
        return true;
    }

    // The first item whose name equals the key's, letter case ignored.
    SVantIdxLibItem* Find(const NameKey& key) const
    {
        const uint64_t h = NameHash(key.szUpper);
        for (uint64_t at = h & m_mask;; at = (at + 1) & m_mask) {
            const NameSlot& s = m_names[static_cast<std::size_t>(at)];
            if (!s.pItem) return nullptr;
            if (s.hash == h && key.Matches(s.pItem->m_szFileName)) return s.pItem;
        }
    }

    bool HasId(DWORD dwID) const
    {
        if (dwID == kNoId) return m_bHasNoneId;
        for (uint64_t at = IdHash(dwID) & m_mask;; at = (at + 1) & m_mask) {
            const DWORD v = m_ids[static_cast<std::size_t>(at)];
            if (v == dwID) return true;
            if (v == kNoId) return false;
        }
    }

    // What FindValidID gives: IDs are only ever added, so the answer never
    // goes down.
    DWORD SmallestFreeId()
    {
        while (HasId(m_dwNextFree)) ++m_dwNextFree;
        return m_dwNextFree;
    }

    // An item appended to the table.
    void Add(SVantIdxLibItem* pItem)
    {
        const uint64_t h = NameHash(pItem->m_szFileName);
        for (uint64_t at = h & m_mask;; at = (at + 1) & m_mask) {
            NameSlot& s = m_names[static_cast<std::size_t>(at)];
            if (!s.pItem) {
                s = {h, pItem};
                break;
            }
            if (s.hash == h && SameName(s.pItem->m_szFileName, pItem->m_szFileName)) break;  // an earlier item's
        }
        const DWORD id = pItem->m_dwID;
        if (id == kNoId) {
            m_bHasNoneId = true;
            return;
        }
        for (uint64_t at = IdHash(id) & m_mask;; at = (at + 1) & m_mask) {
            DWORD& v = m_ids[static_cast<std::size_t>(at)];
            if (v == id) return;
            if (v == kNoId) {
                v = id;
                return;
            }
        }
    }

private:
    struct NameSlot {
        uint64_t hash = 0;
        SVantIdxLibItem* pItem = nullptr;
    };
    static constexpr DWORD kNoId = 0xFFFFFFFFu;  // marks a free ID slot
    static uint64_t IdHash(DWORD id) { return (id * 0x9E3779B97F4A7C15ull) >> 17; }
    // Two item names, letter case ignored, within their fields.
    static bool SameName(const char* a, const char* b)
    {
        for (std::size_t i = 0; i < VANT_IDXLIB_NAME_SIZE; ++i) {
            if (UpperByte(static_cast<unsigned char>(a[i])) != UpperByte(static_cast<unsigned char>(b[i])))
                return false;
            if (!a[i]) return true;
        }
        return true;
    }

    std::vector<NameSlot> m_names;
    std::vector<DWORD> m_ids;
    uint64_t m_mask = 0;
    bool m_bHasNoneId = false;
    DWORD m_dwNextFree = 0;
};

// What one ImportFiles call keeps while it runs: its index of the table, and
// the table it installed with room behind it for the files still to come.
// Both stand only while the library's table is the one the call left after
// its last file: a table released meanwhile (CleanUp, as every replacement
// of the table does) or another table has them built again.
struct ImportRun {
    RunIndex index;
    bool bIndexed = false;  // the index holds the table below
    bool bNoIndex = false;  // there was no memory for it
    SVantIdxLibItem* const* apSeen = nullptr;
    DWORD dwSeen = 0;
    DWORD dwCleanUps = 0;
    SVantIdxLibItem** apRoomy = nullptr;  // the table this call installed last
    DWORD dwRoom = 0;                     // its entries
    DWORD dwLeft = 0;                     // files still to import, this one included
};

}  // namespace

// The steps of Import and ImportFiles that reach into the library.
struct IdxLibImporter {
    static HRESULT ImportOne(CVantIndexLib& lib, DWORD dwID, const ImportSource& src, SVantIdxLibItem* pExisting,
                             bool bIdInUse, ImportRun* pRun);
    static HRESULT ImportFiles(CVantIndexLib& lib, const char* const* aszFiles, DWORD dwCount, DWORD dwFirstID,
                               DWORD* pdwIDs, HRESULT* phrResults, VantImportFilesFn pfnBefore, void* pUser);
};

// Import's steps once the item of the file's name (or none) and whether the
// ID is taken are known; with a run, the new item goes into the run's table
// and index.
HRESULT IdxLibImporter::ImportOne(CVantIndexLib& lib, DWORD dwID, const ImportSource& src, SVantIdxLibItem* pExisting,
                                  bool bIdInUse, ImportRun* pRun)
{
    const DWORD dwNumber = lib.m_apItems ? lib.m_LibHeader.m_dwNumber : 0;
    // The table the new item goes into: the run's own when it has room,
    // else a new one with the old entries (with room for the run's other
    // files, where there is memory for that).
    std::unique_ptr<SVantIdxLibItem*[]> apNew;
    DWORD dwNewRoom = 0;
    const bool bInPlace = pRun && lib.m_apItems && lib.m_apItems == pRun->apRoomy &&
                          lib.m_dwCleanUps == pRun->dwCleanUps && dwNumber < pRun->dwRoom;
    SVantIdxLibItem* pNew = nullptr;
    if (!pExisting) {
        VANT_FAIL_IF(bIdInUse, E_FAIL);
        VANT_FAIL_IF(dwNumber >= 0x3FFFFFFFu, E_OUTOFMEMORY);
        if (!bInPlace) {
            dwNewRoom = pRun ? static_cast<DWORD>(std::min<uint64_t>(0x3FFFFFFFu, uint64_t(dwNumber) + pRun->dwLeft))
                             : dwNumber + 1;
            apNew.reset(new (std::nothrow) SVantIdxLibItem*[dwNewRoom]());
            if (!apNew && dwNewRoom > dwNumber + 1) {
                dwNewRoom = dwNumber + 1;
                apNew.reset(new (std::nothrow) SVantIdxLibItem*[dwNewRoom]());
            }
            VANT_FAIL_IF(!apNew, E_OUTOFMEMORY);
        }
        HRESULT hr = lib.OnNewItem(pNew);
        VANT_FAIL_IF(hr < 0 || !pNew, hr < 0 ? hr : E_OUTOFMEMORY);
        IdxLib_CopyString(pNew->m_szFileName, sizeof pNew->m_szFileName, src.szName);
        pNew->m_dwID = dwID;
        pNew->m_dwSize = 0;
        pNew->m_dwOffset = 0;
        if (apNew && dwNumber) std::memcpy(apNew.get(), lib.m_apItems, sizeof(SVantIdxLibItem*) * dwNumber);
    }

    // The destination is the item's own file: an existing item keeps its
    // name, whatever letter case the imported file uses, and its file is
    // found under whichever case it has on disk.
    const char* szItemName = pExisting ? pExisting->m_szFileName : src.szName;
    char szFolder[VANT_IDXLIB_PATH_SIZE], szDest[VANT_IDXLIB_PATH_SIZE];
    bool bHaveDest = IdxLib_FolderWithSeparator(lib.m_szResPath, szFolder, sizeof szFolder) &&
                     IdxLib_ItemPath(szFolder, szItemName, szDest, sizeof szDest);
    if (bHaveDest && pExisting && !Plat_FileExists(szDest)) {
        std::string onDisk = Plat_FindExistingName(szDest);
        if (!onDisk.empty()) bHaveDest = IdxLib_ItemPath(szFolder, onDisk.c_str(), szDest, sizeof szDest);
    }

    int64_t nSourceSize = -1;
    bool bMeasured = false;
    if (bHaveDest && !SamePathNoCase(szDest, src.szPath)) {
        // A new destination is created and filled in one go; one that is
        // there already is replaced, whole, only after the question.
        const PlatCreate made = Plat_CopyToNewFile(src.szPath, szDest, &nSourceSize);
        bMeasured = made == PlatCreate::Created;
        bool bCopied = bMeasured, bCopy = true;
        // A failed copy is tried once more through the ordinary copy, which
        // leaves the system's reason behind for the warning.
        const bool bExists = made == PlatCreate::Exists || (made == PlatCreate::Failed && Plat_FileExists(szDest));
        if (bExists) {
            bCopy = IdxLib_AskYes(IdxLibBox::OverwriteQuestion, idxlib_text::kImportReplace, szItemName,
                                  lib.m_szResPath);
            if (bCopy) bCopied = Plat_CopyFile(src.szPath, szDest, false);
        } else if (made == PlatCreate::Failed) {
            bCopied = Plat_CopyFile(src.szPath, szDest, true);
        }
        if (bCopy && !bCopied) {
            char szShown[VANT_IDXLIB_PATH_SIZE];
            IdxLib_CopyString(szShown, sizeof szShown, src.szPath);
            IdxLib_MakeUpper(szShown);
            IdxLib_MessageBox(IdxLibBox::Notice, idxlib_text::kImportCopyFailed, szShown, szDest, Plat_LastError());
        }
    }

    if (pNew) {
        // The copy measured the source already; otherwise measure it now.
        if (!bMeasured) nSourceSize = IdxLib_FileLength(src.szPath);
        pNew->m_dwSize = nSourceSize > 0 && nSourceSize <= 0xFFFFFFFFll ? static_cast<DWORD>(nSourceSize) : 0;
        // Release the old table with CleanUp, its entries counted out so
        // that the items survive (the run's own table is kept out of its
        // reach and used again), then install the table with the new item
        // last.
        SVantIdxLibItem** apTable = apNew ? apNew.release() : lib.m_apItems;
        if (!dwNewRoom) lib.m_apItems = nullptr;
        lib.m_LibHeader.m_dwNumber = 0;
        lib.CleanUp();
        apTable[dwNumber] = pNew;
        lib.m_apItems = apTable;
        lib.m_LibHeader.m_dwNumber = dwNumber + 1;
        if (dwNumber + 1 > 1) lib.m_LibHeader.SetSorted(0);
        if (pRun) {
            if (dwNewRoom) {
                pRun->apRoomy = apTable;
                pRun->dwRoom = dwNewRoom;
            }
            if (pRun->bIndexed) pRun->index.Add(pNew);
        }
    }
    lib.m_bLoaded = 1;
    lib.m_bDirty = 1;
    return S_OK;
}

HRESULT CVantIndexLib::Import(DWORD dwID, const char* szFile)
{
    VANT_FAIL_IF(!m_bLoaded || IsPacked(), E_FAIL);
    ImportSource src;
    VANT_FAIL_IF(!src.Take(szFile), E_FAIL);

    // One walk finds both the item of the same name and whether the ID is
    // taken. Every entry is looked at, sorted flag or not: records edited
    // directly may no longer be in order.
    const NameKey key(src.szName);
    const DWORD dwNumber = m_apItems ? m_LibHeader.m_dwNumber : 0;
    SVantIdxLibItem* pExisting = nullptr;
    bool bIdInUse = false;
    for (DWORD i = 0; i < dwNumber; ++i) {
        IdxLib_PrefetchAhead(m_apItems, i, dwNumber, false);
        SVantIdxLibItem* pItem = m_apItems[i];
        if (!pItem) continue;
        if (key.Matches(pItem->m_szFileName)) {
            pExisting = pItem;
            break;
        }
        bIdInUse = bIdInUse || pItem->m_dwID == dwID;
    }
    return IdxLibImporter::ImportOne(*this, dwID, src, pExisting, bIdInUse, nullptr);
}

HRESULT CVantIndexLib::Import(const char* szFile, DWORD* pdwID)
{
    const DWORD dwID = FindValidID();
    if (pdwID) *pdwID = dwID;
    return Import(dwID, szFile);
}

HRESULT CVantIndexLib::ImportFiles(const char* const* aszFiles, DWORD dwCount, DWORD dwFirstID, DWORD* pdwIDs,
                                   HRESULT* phrResults, VantImportFilesFn pfnBefore, void* pUser)
{
    VANT_FAIL_IF(!aszFiles && dwCount, E_INVALIDARG);
    return IdxLibImporter::ImportFiles(*this, aszFiles, dwCount, dwFirstID, pdwIDs, phrResults, pfnBefore, pUser);
}

HRESULT IdxLibImporter::ImportFiles(CVantIndexLib& lib, const char* const* aszFiles, DWORD dwCount, DWORD dwFirstID,
                                    DWORD* pdwIDs, HRESULT* phrResults, VantImportFilesFn pfnBefore, void* pUser)
{
    const bool bAutoIds = dwFirstID == VANT_NONE;
    DWORD dwNextID = dwFirstID;
    HRESULT hrFirstFailure = S_OK;
    ImportRun run;
    for (DWORD i = 0; i < dwCount; ++i) {
        if (pfnBefore) pfnBefore(pUser, i);
        const char* szFile = aszFiles[i];  // read after the host's step: it may have set it
        const DWORD dwNumber = lib.m_apItems ? lib.m_LibHeader.m_dwNumber : 0;
        run.dwLeft = dwCount - i;

        // The index answers while the table is the one the last file left;
        // a table this call did not leave is indexed afresh.
        if (run.bIndexed &&
            (lib.m_apItems != run.apSeen || dwNumber != run.dwSeen || lib.m_dwCleanUps != run.dwCleanUps)) {
            run.bIndexed = false;
            run.apRoomy = nullptr;
        }
        if (!run.bIndexed && !run.bNoIndex && lib.m_bLoaded && !lib.IsPacked()) {
            run.bIndexed = run.index.Build(lib.m_apItems, dwNumber, run.dwLeft);
            run.bNoIndex = !run.bIndexed;
        }

        DWORD dwID = 0;
        HRESULT hr;
        if (run.bIndexed && lib.m_bLoaded && !lib.IsPacked()) {
            dwID = bAutoIds ? run.index.SmallestFreeId() : dwNextID;
            ImportSource src;
            if (src.Take(szFile)) {
                const NameKey key(src.szName);
                SVantIdxLibItem* pExisting = run.index.Find(key);
                hr = ImportOne(lib, dwID, src, pExisting, !pExisting && run.index.HasId(dwID), &run);
            } else {
                hr = E_FAIL;
            }
        } else {
            // Without an index (no memory, or nothing to import into) each
            // file takes the library's own walks.
            dwID = bAutoIds ? lib.FindValidID() : dwNextID;
            hr = lib.CVantIndexLib::Import(dwID, szFile);
            run.apRoomy = nullptr;
        }
        run.apSeen = lib.m_apItems;
        run.dwSeen = lib.m_apItems ? lib.m_LibHeader.m_dwNumber : 0;
        run.dwCleanUps = lib.m_dwCleanUps;
        if (!bAutoIds && run.dwSeen > dwNumber) ++dwNextID;
        if (pdwIDs) pdwIDs[i] = dwID;
        if (phrResults) phrResults[i] = hr;
        if (hr < 0 && hrFirstFailure >= 0) hrFirstFailure = hr;
    }
    return hrFirstFailure;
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
