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

// A value the compiler takes as unknown: it keeps the selections below
// as arithmetic instead of splitting the code into a branch per direction.
inline DWORD Opaque(DWORD v)
{
#if defined(__GNUC__)
    __asm__("" : "+r"(v));
#endif
    return v;
}

// One step, once the center of [low, high] was read as `id`: true when the
// search goes on (the bounds moved; below tells which way), false when it
// ends at this center (with dwID there, or else without it).
inline bool NextBounds(DWORD& low, DWORD& high, DWORD center, DWORD id, DWORD dwID, DWORD& below)
{
    // Written without branches: the direction is as good as random, and a
    // branch on it would mispredict at every other step.
    below = id < dwID ? 1u : 0u;
    const DWORD atLow = center == low ? 1u : 0u;
    const DWORD atHigh = center == high ? 1u : 0u;
    const DWORD ends = (id == dwID ? 1u : 0u) | (below & atHigh) | ((below ^ 1u) & atLow);
    const DWORD up = Opaque(0u - below);  // all ones when the search goes up
    low += (center + atLow - low) & up;
    high = center - atHigh + ((high - center + atHigh) & up);
    return ends == 0;
}

// The search over the records; `hole` tells that it met a null entry (the
// result is then meaningless).
DWORD SearchRecords(SVantIdxLibItem* const* items, DWORD n, DWORD dwID, bool& hole)
{
    hole = false;
    DWORD low = 0, high = n - 1, below = 0;
    for (;;) {
        const DWORD center = low + (high - low) / 2;
        const SVantIdxLibItem* item = items[center];
        if (!item) {
            hole = true;
            return VANT_NONE;
        }
        const DWORD id = item->m_dwID;
        if (!NextBounds(low, high, center, id, dwID, below)) return id == dwID ? center : VANT_NONE;
    }
}

// The levels of the search whose centers' IDs the cache packs by node: at
// most 2^16 IDs (256 KiB). Read by node, with the line four levels down
// asked for early, they cost a search far less than the same IDs in table
// order, which lie a cache line apart.
constexpr int kTopLevels = 16;
// The most entries left after them whose records are asked for at once.
constexpr DWORD kDeepPrefetch = 32;

// Packs the centers' IDs of the search's first levels: node k's children are
// 2k (the lower half) and 2k + 1, their bounds moved as NextBounds moves them.
void FillTop(DWORD* top, const DWORD* ids, DWORD node, DWORD low, DWORD high, int levels)
{
    if (levels == 0) return;
    const DWORD center = low + (high - low) / 2;
    top[node] = ids[center];
    if (center != low) FillTop(top, ids, 2 * node, low, center == high ? center - 1 : center, levels - 1);
    if (center != high) FillTop(top, ids, 2 * node + 1, center == low ? center + 1 : center, high, levels - 1);
}

// Reads the IDs of every entry into the cache; false (cache unfit) when an
// entry is null or memory runs out.
bool FillCache(IdxLibIdCache& cache, SVantIdxLibItem* const* items, DWORD n, const char* pBlock)
{
    // As many levels as have ranges of three entries or more (the smallest
    // range halves, rounded down, at each level), at most kTopLevels.
    int levels = 0;
    for (DWORD smallest = n; levels < kTopLevels && smallest >= 3; smallest = (smallest + 1) / 2) ++levels;
    if (cache.dwCount != n || cache.nTopLevels != levels) {
        cache.Release();
        cache.pIds = new (std::nothrow) DWORD[n];
        // Aligned to a cache line, so that the 16 nodes four levels below a
        // node (16k to 16k + 15) fill one line.
        cache.pTop = static_cast<DWORD*>(::operator new[]((std::size_t{1} << levels) * sizeof(DWORD),
                                                          std::align_val_t{64}, std::nothrow));
        if (!cache.pIds || !cache.pTop) {
            cache.Release();
            return false;
        }
        cache.dwCount = n;
        cache.nTopLevels = levels;
    }
    // Whether the records lie in the places of the last load's block, as a
    // loaded table's records do until the host changes it.
    bool inBlock = pBlock != nullptr;
    for (DWORD i = 0; i < n; ++i) {
        IdxLib_PrefetchAhead(items, i, n, true);
        if (!items[i]) return false;
        cache.pIds[i] = items[i]->m_dwID;
        inBlock = inBlock && reinterpret_cast<const char*>(items[i]) == IdxLib_BlockPlace(pBlock, i);
    }
    FillTop(cache.pTop, cache.pIds, 1, 0, n - 1, levels);
    cache.pBlock = inBlock ? pBlock : nullptr;
    cache.nIdOffset = reinterpret_cast<const char*>(&items[0]->m_dwID) - reinterpret_cast<const char*>(items[0]);
    cache.pTable = items;
    cache.dwPlain = cache.dwMisses = 0;
    return true;
}

// After a search that the records did not confirm: the entries it visited
// take their records' IDs, along the same steps as it took, so that a table
// of which a few IDs changed is answered from the cache again. Many such
// searches give the cache up until it is read again.
void MendCache(IdxLibIdCache& cache, SVantIdxLibItem* const* items, DWORD n, DWORD dwID)
{
    DWORD low = 0, high = n - 1, node = 1, below = 0;
    for (int level = 0;; ++level) {
        const DWORD center = low + (high - low) / 2;
        const bool inTop = level < cache.nTopLevels;
        const DWORD id = inTop ? cache.pTop[node] : cache.pIds[center];
        if (const SVantIdxLibItem* item = items[center]) {
            if (inTop) cache.pTop[node] = item->m_dwID;
            cache.pIds[center] = item->m_dwID;
        }
        if (!NextBounds(low, high, center, id, dwID, below)) break;
        node = 2 * node + below;
    }
    if (++cache.dwMisses >= 8 + n / 32) cache.pTable = nullptr;
}

// The sorted search answered from the cache: the same steps as the search
// over the records, taking the IDs from the cache instead (from the packed
// first levels, then from the copy in table order). Its steps depend only on
// n, dwID and the IDs it took; each visited entry's record is read too, and
// when every one is there and holds the ID the search took for it, the
// search over the records would visit the same entries, read the same IDs
// and give the same answer: the answer is exact however the table changed.
// Otherwise (or while the cache does not fit this table) false, and the
// caller searches the records.
//
// The records are read as the search goes, each independent of the next
// step, so the processor overlaps them with the search; where the records
// lay in the places of a load's block when the cache was read, the last
// levels' records are asked for there before their entries are read (only
// a hint: the entries are what is compared).
//
// The cache is read again from the table once enough searches went without
// it to pay for the pass (the table was replaced, or many entries changed):
// a host that edits the table between single look-ups never pays a pass
// per look-up.
bool CachedSearch(IdxLibIdCache& cache, SVantIdxLibItem* const* items, DWORD n, const char* pBlock, DWORD dwID,
                  DWORD& index)
{
    if (cache.pTable != items || cache.dwCount != n) {
        cache.pTable = nullptr;
        if (++cache.dwPlain < 8 + n / 32) return false;
        cache.dwPlain = 0;
        if (!FillCache(cache, items, n, pBlock)) return false;
    }
    const DWORD* top = cache.pTop;
    const DWORD* ids = cache.pIds;
    DWORD low = 0, high = n - 1, node = 1, center = 0, id = 0;
    bool same = true;
    // The packed levels: each of their ranges holds three entries or more
    // (FillCache), so a bound always moves to the center itself and only a
    // hit ends the search here.
    const char* block = cache.pBlock;
    for (int level = 0; level < cache.nTopLevels; ++level) {
        center = low + (high - low) / 2;
        id = top[node];
        const SVantIdxLibItem* item = items[center];
        if (!item) return false;
        same &= item->m_dwID == id;
        if (id == dwID) {
            if (!same) break;
            index = center;
            return true;
        }
        const DWORD below = id < dwID ? 1u : 0u;
        const DWORD up = Opaque(0u - below);
        low += (center - low) & up;
        high = center + ((high - center) & up);
        node = 2 * node + below;
#if defined(__GNUC__)
        // The nodes four levels down lie in one cache line of the packed IDs.
        if (level + 5 < cache.nTopLevels) __builtin_prefetch(top + 16 * node);
#endif
    }
    if (same) {
        // The rest lies in a few entries (unless the table is vast): their
        // IDs, entries and records are all asked for at once, so that their
        // misses overlap.
#if defined(__GNUC__)
        if (high - low < kDeepPrefetch) {
            for (DWORD i = low; i <= high; i += 16) __builtin_prefetch(ids + i);
            __builtin_prefetch(ids + high);
            for (DWORD i = low; i <= high; i += 8) __builtin_prefetch(items + i);
            __builtin_prefetch(items + high);
            if (block)
                for (DWORD i = low; i <= high; ++i) __builtin_prefetch(IdxLib_BlockPlace(block, i) + cache.nIdOffset);
        }
#endif
        DWORD below = 0;
        for (bool more = true; more;) {
            center = low + (high - low) / 2;
            id = ids[center];
            const SVantIdxLibItem* item = items[center];
            if (!item) return false;
            same &= item->m_dwID == id;
            more = NextBounds(low, high, center, id, dwID, below);
        }
        if (same) {
            index = id == dwID ? center : VANT_NONE;
            return true;
        }
    }
    MendCache(cache, items, n, dwID);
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
        if (CachedSearch(m_IdCache, items, n, m_RecordSupply.pLastBlock, dwID, index)) return index;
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
