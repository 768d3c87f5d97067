// IndexLibItems.cpp: IDs and lookup, names and name searches, removal,
// renaming and the pathnames of the items' data files.
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "common/VantGuard.h"
#include "indexlib/IndexLibInternal.h"
#include "platform/PlatFile.h"
#include "platform/PlatPath.h"

namespace {

// The first index from dwStart on whose item name matches the pattern: as a
// part or whole, and upper-cased into the scratch buffer when case is ignored.
DWORD FindByName(SVantIdxLibItem* const* items, DWORD n, DWORD dwStart, const char* szPattern, int bPartial,
                 int bNoCase, char* szScratch)
{
    for (DWORD i = dwStart; i < n; ++i) {
        const SVantIdxLibItem* item = items[i];
        if (!item) continue;
        const char* candidate = item->m_szFileName;
        if (bNoCase) {
            IdxLib_CopyString(szScratch, VANT_IDXLIB_NAME_SIZE, candidate);
            IdxLib_MakeUpper(szScratch);
            candidate = szScratch;
        }
        if (bPartial ? std::strstr(candidate, szPattern) != nullptr : std::strcmp(candidate, szPattern) == 0)
            return i;
    }
    return VANT_NONE;
}


// ---------------------------------------------------------------- sorted search
// The search of a sorted table: two bounds that move to the center itself
// unless it already is that bound, so it ends in about log2(n) + 1 steps.
// The same steps run over the records and over a cached copy of their IDs;
// `probe(center)` gives the ID at an entry, or false for a null entry.
template <class Probe>
DWORD SortedSearch(DWORD n, DWORD dwID, Probe probe)
{
    DWORD low = 0, high = n - 1;
    for (;;) {
        const DWORD center = low + (high - low) / 2;
        DWORD id;
        if (!probe(center, id)) return VANT_NONE;
        if (id == dwID) return center;
        const bool below = id < dwID;
        if (below ? center == high : center == low) return VANT_NONE;
        // Written as selections, which the compiler turns into moves: the
        // direction is as good as random, a branch on it mispredicts often.
        const DWORD up = center == low ? center + 1 : center;
        const DWORD down = center == high ? center - 1 : center;
        low = below ? up : low;
        high = below ? high : down;
    }
}

// The search over the records; `hole` tells that it met a null entry (the
// result is then meaningless).
DWORD SearchRecords(SVantIdxLibItem* const* items, DWORD n, DWORD dwID, bool& hole)
{
    hole = false;
    return SortedSearch(n, dwID, [&](DWORD i, DWORD& id) {
        if (!items[i]) return !(hole = true);
        id = items[i]->m_dwID;
        return true;
    });
}

// The longest search of a 32-bit table is 33 steps.
constexpr int kMaxSteps = 40;

// Reads the IDs of every entry into the cache; false (cache unfit) when an
// entry is null or memory runs out.
bool FillCache(IdxLibIdCache& cache, SVantIdxLibItem* const* items, DWORD n)
{
    if (cache.dwCount != n) {
        cache.Release();
        cache.pIds = new (std::nothrow) DWORD[n];
        if (!cache.pIds) return false;
        cache.dwCount = n;
    }
    for (DWORD i = 0; i < n; ++i) {
        IdxLib_PrefetchAhead(items, i, n, true);
        if (!items[i]) return false;
        cache.pIds[i] = items[i]->m_dwID;
    }
    cache.pTable = items;
    cache.dwPlain = cache.dwMisses = 0;
    return true;
}

// The sorted search answered from the cache. Its steps depend only on n,
// dwID and the IDs read at the entries it visited; those entries are then
// read from the records: when every one is there and holds the cached ID,
// the search over the records would visit the same entries, read the same
// IDs and give the same answer, so the answer is exact however the table
// changed. Otherwise (or while the cache does not fit this table) false,
// and the caller searches the records.
//
// The cache is read again from the table once enough searches went without
// it to pay for the pass (the table was replaced, or many entries changed):
// a host that edits the table between single look-ups never pays a pass
// per look-up.
bool CachedSearch(IdxLibIdCache& cache, SVantIdxLibItem* const* items, DWORD n, DWORD dwID, DWORD& index)
{
    if (cache.pTable != items || cache.dwCount != n) {
        cache.pTable = nullptr;
        if (++cache.dwPlain < 8 + n / 32) return false;
        cache.dwPlain = 0;
        if (!FillCache(cache, items, n)) return false;
    }
    DWORD visited[kMaxSteps];
    int steps = 0;
    const DWORD* ids = cache.pIds;
    const DWORD found = SortedSearch(n, dwID, [&](DWORD i, DWORD& id) {
        if (steps == kMaxSteps) return false;  // not reached
        visited[steps++] = i;
#if defined(__GNUC__)
        __builtin_prefetch(items + i);  // for the check below; costs the search nothing
#endif
        id = ids[i];
        return true;
    });
    // The records read are independent of one another: all are asked for
    // at once, not one after another as the search over them would.
    bool same = steps < kMaxSteps;
    for (int k = 0; k < steps; ++k) {
        const SVantIdxLibItem* item = items[visited[k]];
        if (!item) {
            same = false;
            break;
        }
        same &= item->m_dwID == ids[visited[k]];
    }
    if (same) {
        index = found;
        return true;
    }
    // Mend what this search found changed; give up the cache when much did.
    for (int k = 0; k < steps; ++k)
        if (const SVantIdxLibItem* item = items[visited[k]]) cache.pIds[visited[k]] = item->m_dwID;
    if (++cache.dwMisses >= 8 + n / 32) cache.pTable = nullptr;
    return false;
}

}  // namespace

// ---------------------------------------------------------------- IDs and lookup
DWORD CVantIndexLib::FindValidID()
{
    VANT_FAIL_IF(!m_bLoaded || !m_apItems, 0);
    const DWORD n = m_LibHeader.m_dwNumber;
    // n items leave at least one of the IDs 0..n free: mark those in use and
    // take the first unmarked one, in one pass over the table.
    const std::size_t words = static_cast<std::size_t>(n) / 64 + 1;
    std::unique_ptr<uint64_t[]> used(new (std::nothrow) uint64_t[words]());
    if (used) {
        for (DWORD i = 0; i < n; ++i) {
            IdxLib_PrefetchAhead(m_apItems, i, n, true);
            const SVantIdxLibItem* item = m_apItems[i];
            if (item && item->m_dwID <= n) used[item->m_dwID / 64] |= uint64_t(1) << (item->m_dwID % 64);
        }
        for (std::size_t w = 0; w < words; ++w)
            if (~used[w]) {
                DWORD bit = 0;
                while (used[w] & (uint64_t(1) << bit)) ++bit;
                return static_cast<DWORD>(w * 64 + bit);
            }
        return 0;  // not reached: some ID up to n is free
    }
    // Without memory for the marks: try the candidates one by one.
    for (DWORD candidate = 0;; ++candidate) {
        bool taken = false;
        for (DWORD i = 0; i < n && !taken; ++i) taken = m_apItems[i] && m_apItems[i]->m_dwID == candidate;
        if (!taken) return candidate;
    }
}

int CVantIndexLib::IsValidID(DWORD dwID) const { return GetIndexFormID(dwID) == VANT_NONE ? 1 : 0; }

int CVantIndexLib::IsInLib(DWORD dwID) const { return IsValidID(dwID) ? 0 : 1; }

DWORD CVantIndexLib::GetIndexFormID(DWORD dwID) const
{
    const DWORD n = m_LibHeader.m_dwNumber;
    SVantIdxLibItem* const* items = m_apItems;
    VANT_FAIL_IF(!m_bLoaded || !items || n == 0, VANT_NONE);
    if (m_LibHeader.IsSorted()) {
        DWORD index;
        if (CachedSearch(m_IdCache, items, n, dwID, index)) return index;
        bool hole = false;
        index = SearchRecords(items, n, dwID, hole);
        if (!hole) return index;
        // Not a proper sorted table: search it whole.
    }
    for (DWORD i = 0; i < n; ++i)
        if (items[i] && items[i]->m_dwID == dwID) return i;
    return VANT_NONE;
}

int CVantIndexLib::CheckCenter(DWORD* pdwCenter, DWORD dwID, DWORD dwLow, DWORD dwHigh) const
{
    const DWORD center = static_cast<DWORD>((static_cast<uint64_t>(dwLow) + dwHigh) / 2);
    if (pdwCenter) *pdwCenter = center;
    const SVantIdxLibItem* item =
        m_apItems && center < m_LibHeader.m_dwNumber ? m_apItems[center] : nullptr;
    if (!item) return -1;
    if (item->m_dwID == dwID) return 0;
    return item->m_dwID < dwID ? 1 : -1;
}

SVantIdxLibItem* CVantIndexLib::GetItem(DWORD dwID)
{
    const DWORD index = GetIndexFormID(dwID);
    return index == VANT_NONE ? nullptr : m_apItems[index];
}

SVantIdxLibItem* CVantIndexLib::GetItemByIndex(DWORD dwIndex)
{
    VANT_FAIL_IF(!m_bLoaded || !m_apItems || dwIndex >= m_LibHeader.m_dwNumber, nullptr);
    return m_apItems[dwIndex];
}

DWORD CVantIndexLib::GetItemID(DWORD dwIndex) const
{
    VANT_FAIL_IF(!m_bLoaded || !m_apItems || dwIndex >= m_LibHeader.m_dwNumber, VANT_NONE);
    return m_apItems[dwIndex] ? m_apItems[dwIndex]->m_dwID : VANT_NONE;
}

// ---------------------------------------------------------------- names
const char* CVantIndexLib::GetItemName(DWORD dwID)
{
    VANT_FAIL_IF(!m_bLoaded || !m_apItems || m_LibHeader.m_dwNumber == 0, nullptr);
    const DWORD index = GetIndexFormID(dwID);
    VANT_FAIL_IF(index == VANT_NONE || !m_apItems[index], nullptr);
    return m_apItems[index]->m_szFileName;
}

const char* CVantIndexLib::GetItemNameByIndex(DWORD dwIndex)
{
    VANT_FAIL_IF(!m_bLoaded || !m_apItems || dwIndex >= m_LibHeader.m_dwNumber, nullptr);
    return m_apItems[dwIndex] ? m_apItems[dwIndex]->m_szFileName : idxlib_text::kNullItem;
}

DWORD CVantIndexLib::FindIndexByItemName(const char* szName)
{
    VANT_FAIL_IF(!m_apItems || !szName, VANT_NONE);
    for (DWORD i = 0; i < m_LibHeader.m_dwNumber; ++i)
        if (m_apItems[i] && std::strcmp(m_apItems[i]->m_szFileName, szName) == 0) return i;
    return VANT_NONE;
}

DWORD CVantIndexLib::FindFistIndexByItemNameEx(const char* szName, int bPartial, int bNoCase)
{
    m_dwFindIndex = VANT_NONE;
    VANT_FAIL_IF(!szName || !*szName, VANT_NONE);
    m_bFindNoCase = bNoCase;
    m_bFindPartial = bPartial;
    IdxLib_CopyString(m_szFindName, sizeof m_szFindName, szName);
    if (bNoCase) IdxLib_MakeUpper(m_szFindName);
    VANT_FAIL_IF(!m_apItems, VANT_NONE);
    const DWORD found = FindByName(m_apItems, m_LibHeader.m_dwNumber, 0, m_szFindName, m_bFindPartial,
                                   m_bFindNoCase, m_szFindNameTemp);
    if (found != VANT_NONE) m_dwFindIndex = found;
    return found;
}

DWORD CVantIndexLib::FindNextIndexByItemNameEx()
{
    VANT_FAIL_IF(m_dwFindIndex == VANT_NONE || !m_apItems, VANT_NONE);
    const DWORD found = FindByName(m_apItems, m_LibHeader.m_dwNumber, m_dwFindIndex + 1, m_szFindName,
                                   m_bFindPartial, m_bFindNoCase, m_szFindNameTemp);
    if (found != VANT_NONE) m_dwFindIndex = found;  // at the end the last hit stays
    return found;
}

// ---------------------------------------------------------------- removal
HRESULT CVantIndexLib::Remove(DWORD dwID, int bDeleteFile)
{
    const DWORD index = GetIndexFormID(dwID);
    VANT_FAIL_IF(index == VANT_NONE, E_FAIL);
    return RemoveByIndex(index, bDeleteFile);
}

HRESULT CVantIndexLib::RemoveByIndex(DWORD dwIndex, int bDeleteFile)
{
    const DWORD n = m_LibHeader.m_dwNumber;
    VANT_FAIL_IF(!m_bLoaded || m_LibHeader.IsPacked() || !m_apItems || dwIndex >= n, E_FAIL);
    SVantIdxLibItem** items = nullptr;
    if (n > 1) {
        items = new (std::nothrow) SVantIdxLibItem*[n - 1]();
        VANT_FAIL_IF(!items, E_OUTOFMEMORY);
    }
    SVantIdxLibItem* removed = m_apItems[dwIndex];
    for (DWORD i = 0, j = 0; i < n; ++i) {
        if (i != dwIndex) items[j++] = m_apItems[i];
        m_apItems[i] = nullptr;
    }
    if (bDeleteFile && removed) {
        char path[VANT_IDXLIB_PATH_SIZE];
        if (IdxLib_ItemPath(m_szResPath, removed->m_szFileName, path, sizeof path)) Plat_DeleteFile(path);
    }
    OnDeleteItem(removed);
    CleanUp();
    m_apItems = items;
    m_LibHeader.m_dwNumber = n - 1;
    m_bDirty = 1;
    m_bLoaded = 1;
    return S_OK;
}

void CVantIndexLib::RemoveAll(int bDeleteFiles)
{
    VANT_FAIL_IF_VOID(!m_bLoaded || m_LibHeader.IsPacked());
    if (bDeleteFiles && m_apItems) {
        char path[VANT_IDXLIB_PATH_SIZE];
        for (DWORD i = 0; i < m_LibHeader.m_dwNumber; ++i) {
            const SVantIdxLibItem* item = m_apItems[i];
            if (item && IdxLib_ItemPath(m_szResPath, item->m_szFileName, path, sizeof path)) Plat_DeleteFile(path);
        }
    }
    CleanUp();
    m_LibHeader.SetSorted(1);
    m_bLoaded = 1;
    m_bDirty = 1;
}

// ---------------------------------------------------------------- renaming
HRESULT CVantIndexLib::ChangeItemName(DWORD dwID, const char* szName, int bRenameFile)
{
    const DWORD index = GetIndexFormID(dwID);
    VANT_FAIL_IF(index == VANT_NONE, E_FAIL);
    return ChangeItemNameByIndex(index, szName, bRenameFile);
}

HRESULT CVantIndexLib::ChangeItemNameByIndex(DWORD dwIndex, const char* szName, int bRenameFile)
{
    VANT_FAIL_IF(!m_bLoaded || !szName || !*szName || !m_apItems || dwIndex >= m_LibHeader.m_dwNumber, E_FAIL);
    SVantIdxLibItem* item = m_apItems[dwIndex];
    VANT_FAIL_IF(!item, E_FAIL);
    char name[VANT_IDXLIB_NAME_SIZE];
    // A name that does not fit its field is refused rather than cut into
    // another item's name.
    VANT_FAIL_IF(!IdxLib_CopyString(name, sizeof name, szName), E_INVALIDARG);

    const DWORD hit = FindFistIndexByItemNameEx(name, 0, 1);
    VANT_FAIL_IF(hit == dwIndex, S_FALSE);
    VANT_FAIL_IF(hit != VANT_NONE, E_INVALIDARG);

    if (bRenameFile) {
        // Both names must stay file names inside the resource folder.
        char oldPath[VANT_IDXLIB_PATH_SIZE], newPath[VANT_IDXLIB_PATH_SIZE];
        VANT_FAIL_IF(!IdxLib_ItemPath(m_szResPath, item->m_szFileName, oldPath, sizeof oldPath) ||
                         !IdxLib_ItemPath(m_szResPath, name, newPath, sizeof newPath),
                     E_INVALIDARG);
        std::memcpy(item->m_szFileName, name, sizeof name);
        Plat_MoveFile(oldPath, newPath);
    } else {
        std::memcpy(item->m_szFileName, name, sizeof name);
    }
    m_bDirty = 1;
    return S_OK;
}

// ---------------------------------------------------------------- pathnames
void CVantIndexLib::GetFilePathname(DWORD dwID, char* pszBuffer, DWORD dwBufferSize) const
{
    const DWORD index = GetIndexFormID(dwID);
    VANT_FAIL_IF_VOID(index == VANT_NONE);
    GetFilePathnameByIndex(index, pszBuffer, dwBufferSize);
}

void CVantIndexLib::GetFilePathnameByIndex(DWORD dwIndex, char* pszBuffer, DWORD dwBufferSize) const
{
    VANT_FAIL_IF_VOID(!m_bLoaded || !m_apItems || dwIndex >= m_LibHeader.m_dwNumber);
    VANT_FAIL_IF_VOID(!pszBuffer || dwBufferSize == 0);
    const SVantIdxLibItem* item = m_apItems[dwIndex];
    const char* name = item ? item->m_szFileName : idxlib_text::kNullItem;
    // An unsafe name gives an empty path; a long one is cut to the buffer.
    if (!Plat_IsSafeFileName(name)) {
        pszBuffer[0] = 0;
        return;
    }
    IdxLib_CopyString(pszBuffer, dwBufferSize, m_szResPath);
    IdxLib_AppendString(pszBuffer, dwBufferSize, name);
}
