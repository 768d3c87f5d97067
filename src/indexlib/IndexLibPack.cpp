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
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "common/VantGuard.h"
#include "indexlib/IndexLibInternal.h"
#include "indexlib/IndexLibPackPaths.h"
#include "indexlib/VantIndexLib.h"
#include "platform/PlatFile.h"
#include "platform/PlatNewFile.h"
#include "platform/PlatPath.h"

namespace {

// Packing gathers the items' bytes into pieces of this size.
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

HRESULT CVantIndexLib::Pack(const char* szSrc, const char* szDst, int bInMemory)
{
    CVantIndexLib lib;
    HRESULT hr = lib.Load(szSrc, 1);
    VANT_FAIL_IF(hr < 0, hr);
    VANT_FAIL_IF(lib.IsPacked(), E_FAIL);
    VANT_FAIL_IF(!bInMemory && !szDst, E_FAIL);

    // Sorted by ID, with the offsets and sizes of the packed layout, saved
    // in place: the table now read back is the packed file's table.
    lib.Save(nullptr, nullptr, 1, 0, nullptr, 1);
    lib.CleanUp();
    hr = lib.Reload(1);
    VANT_FAIL_IF(hr < 0, hr);

    char szDest[VANT_IDXLIB_PATH_SIZE];
    VANT_FAIL_IF(!IdxLib_HostPath(szDst ? szDst : szSrc, szDest), E_FAIL);

    if (bInMemory) {
        hr = lib.LoadDataToMem();
        VANT_FAIL_IF(hr < 0, hr);
        VANT_FAIL_IF(!lib.m_pDataBuffer || lib.m_dwDataBufferSize < VANT_IDXLIB_HEADER_SIZE, E_FAIL);
        PlatAtomicFile out;
        VANT_FAIL_IF(!out.Open(szDest), E_FAIL);
        unsigned char* pFlags = lib.m_pDataBuffer + VANT_IDXLIB_HDR_FLAGS;
        IdxLib_PutU32(pFlags, (IdxLib_GetU32(pFlags) | VANT_IDXLIB_FLAG_PACKED) & ~VANT_IDXLIB_FLAG_STREAM);
        VANT_FAIL_IF(!out.Write(lib.m_pDataBuffer, lib.m_dwDataBufferSize), E_FAIL);
        return out.Commit() ? S_OK : E_FAIL;
    }

    // The records carry the offsets of exactly the data written below, also
    // when the save above could not rewrite the library file; a library
    // whose data would not fit the 32-bit offsets is refused.
    const DWORD dwNumber = lib.m_apItems ? lib.m_LibHeader.m_dwNumber : 0;
    int64_t nTotal = lib.m_LibHeader.GetLibRawSize();
    bool bLaidOut = true;
    for (DWORD i = 0; i < dwNumber; ++i) {
        if (!lib.m_apItems[i]) continue;
        bLaidOut = bLaidOut && lib.m_apItems[i]->m_dwOffset == nTotal;
        nTotal += lib.m_apItems[i]->m_dwSize;
    }
    if (!bLaidOut) {
        lib.UpdateItems();
        nTotal = lib.m_LibHeader.GetLibRawSize();
        for (DWORD i = 0; i < dwNumber; ++i)
            if (lib.m_apItems[i]) nTotal += lib.m_apItems[i]->m_dwSize;
    }
    VANT_FAIL_IF(nTotal > 0xFFFFFFFFll, E_FAIL);

    SVantIndexLibHeader header;
    header = lib.m_LibHeader;
    header.SetPacked(1);
    header.m_dwFlags &= ~VANT_IDXLIB_FLAG_STREAM;
    FolderFromDestination(header, szDest);

    // Header and table in one write, then the items' bytes behind them; the
    // file replaces the destination only when whole.
    std::vector<unsigned char> table;
    VANT_FAIL_IF(!TableBytes(header, lib.m_apItems, dwNumber, table), E_OUTOFMEMORY);
    PlatNewFile out;
    VANT_FAIL_IF(!out.CreateBeside(szDest), E_FAIL);
    VANT_FAIL_IF(!out.WriteAll(table.data(), table.size()), E_FAIL);

    // The items' bytes are gathered in a staging buffer and written a
    // megabyte at a time. Each item's stretch is exactly the size its record
    // announces, so the offsets hold even when a file changed or cannot be
    // read: missing bytes are zero, extra bytes are left out.
    std::unique_ptr<unsigned char[]> stage(new (std::nothrow) unsigned char[kStageSize]);
    VANT_FAIL_IF(!stage, E_OUTOFMEMORY);
    std::size_t nStaged = 0;
    for (DWORD i = 0; i < dwNumber; ++i) {
        const SVantIdxLibItem* pItem = lib.m_apItems[i];
        if (!pItem || pItem->m_dwSize == 0) continue;
        char szPath[VANT_IDXLIB_PATH_SIZE];
        PlatCopySource in;
        const bool bOpen = IdxLib_ItemPath(lib.m_szResPath, pItem->m_szFileName, szPath, sizeof szPath) &&
                           in.Open(szPath);
        for (int64_t nDone = 0; nDone < pItem->m_dwSize;) {
            if (nStaged == kStageSize) {
                VANT_FAIL_IF(!out.WriteAll(stage.get(), nStaged), E_FAIL);
                nStaged = 0;
            }
            const std::size_t nPiece = static_cast<std::size_t>(
                std::min<int64_t>(pItem->m_dwSize - nDone, static_cast<int64_t>(kStageSize - nStaged)));
            int64_t nRead = bOpen ? in.ReadAt(stage.get() + nStaged, nPiece, nDone) : 0;
            if (nRead < 0) nRead = 0;
            std::memset(stage.get() + nStaged + nRead, 0, nPiece - static_cast<std::size_t>(nRead));
            nStaged += nPiece;
            nDone += static_cast<int64_t>(nPiece);
        }
    }
    VANT_FAIL_IF(nStaged && !out.WriteAll(stage.get(), nStaged), E_FAIL);
    return out.CommitAs(szDest) ? S_OK : E_FAIL;
}

// Writes one item's file in the resource folder: from memory (pData) or
// copied in the kernel from the packed file (pPacked at nFrom). A file that
// is there already is replaced only once the new one is whole.
static bool WriteItemFile(const char* szResPath, const SVantIdxLibItem& item, const unsigned char* pData,
                          PlatCopySource* pPacked, int64_t nFrom)
{
    char szPath[VANT_IDXLIB_PATH_SIZE];
    VANT_FAIL_IF(!IdxLib_ItemPath(szResPath, item.m_szFileName, szPath, sizeof szPath), false);
    const std::size_t nSize = item.m_dwSize;
    auto fill = [&](PlatNewFile& f) {
        if (nSize == 0) return true;
        if (pData) return f.WriteAll(pData, nSize);
        return f.AppendFrom(*pPacked, nFrom, static_cast<int64_t>(nSize)) == static_cast<int64_t>(nSize);
    };
    PlatNewFile file;
    switch (file.Create(szPath)) {
    case PlatCreate::Created:
        if (fill(file) && file.Close()) return true;
        file.Remove();
        return false;
    case PlatCreate::Exists:
        return file.CreateBeside(szPath) && fill(file) && file.CommitAs(szPath);
    case PlatCreate::Failed:
        break;
    }
    return false;
}

HRESULT CVantIndexLib::Unpack(const char* szSrc, const char* szDst, int bInMemory)
{
    CVantIndexLib lib;
    HRESULT hr = lib.Load(szSrc, 1);
    VANT_FAIL_IF(hr < 0, hr);
    VANT_FAIL_IF(!lib.IsPacked(), E_FAIL);
    VANT_FAIL_IF(!bInMemory && !szDst, E_FAIL);

    char szDest[VANT_IDXLIB_PATH_SIZE], szResPath[VANT_IDXLIB_PATH_SIZE];
    VANT_FAIL_IF(!IdxLib_HostPath(szDst ? szDst : szSrc, szDest), E_FAIL);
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

    // The packed file: whole in memory, or open for reading item by item.
    PlatCopySource packed;
    const unsigned char* pImage = nullptr;
    int64_t nPackedSize = -1;
    if (bInMemory) {
        hr = lib.LoadDataToMem();
        VANT_FAIL_IF(hr < 0, hr);
        // The image begins with the header; offsets count from there.
        pImage = lib.m_pDataBuffer;
        nPackedSize = lib.m_dwDataBufferSize;
        VANT_FAIL_IF(!pImage || nPackedSize < static_cast<int64_t>(dwRawSize), E_FAIL);
    } else {
        char szSource[VANT_IDXLIB_PATH_SIZE];
        if (IdxLib_HostPath(szSrc, szSource) && packed.Open(szSource)) {
            const int64_t nFile = packed.Size();
            nPackedSize = nFile < 0 ? -1 : nFile - lib.m_dwHeaderPos;
        }
    }

    // Nothing is written unless every item can be: each name must be a file
    // name, and each item must lie inside the packed file.
    VANT_FAIL_IF(nPackedSize >= 0 && !ItemsFitPackedFile(lib.m_apItems, dwNumber, dwRawSize, nPackedSize), E_FAIL);
    VANT_FAIL_IF(nPackedSize < 0 && !ItemsFitPackedFile(lib.m_apItems, dwNumber, dwRawSize, INT64_MAX), E_FAIL);

    Plat_CreateDirectory(szResPath);
    HRESULT result = nPackedSize >= 0 ? S_OK : E_FAIL;
    for (DWORD i = 0; i < dwNumber && nPackedSize >= 0; ++i) {
        const SVantIdxLibItem* pItem = lib.m_apItems[i];
        if (!pItem) continue;
        const unsigned char* pData = pImage ? pImage + pItem->m_dwOffset : nullptr;
        const int64_t nFrom = static_cast<int64_t>(pItem->m_dwOffset) + lib.m_dwHeaderPos;
        if (!WriteItemFile(szItemFolder, *pItem, pData, &packed, nFrom)) result = E_FAIL;
    }
    packed.Close();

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
