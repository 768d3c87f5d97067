// IndexLibData.cpp: delivering item data: the data image, the packed file
// held open, item buffers and the share buffer.
//
// Whatever the source, a buffer handed out holds the item's m_dwSize bytes:
// an item beyond its packed file or image gives null, a packed read that
// comes back short gives null, and an item's own file sets m_dwSize.
#include <cstring>
#include <functional>
#include <memory>
#include <new>

#include "common/VantGuard.h"
#include "indexlib/IndexLibInternal.h"
#include "platform/PlatFile.h"
#include "platform/PlatReadInto.h"
#include "platform/PlatStream.h"

namespace {

constexpr int64_t kMaxDataSize = 0xFFFFFFFFll;  // sizes and offsets are 32-bit

// The item's data inside a data image, or null when it does not lie whole
// inside the image.
unsigned char* InImage(unsigned char* pImage, DWORD dwImageSize, const SVantIdxLibItem& item)
{
    const uint64_t end = static_cast<uint64_t>(item.m_dwOffset) + item.m_dwSize;
    return end <= dwImageSize ? pImage + item.m_dwOffset : nullptr;
}

// Reads one item of a packed file: through the stream the library holds
// open, or through the file opened for this one read. Ready only for an item
// with data that lies whole inside the file as it was measured.
class PackedReader {
public:
    PackedReader(FILE* pHeld, int64_t nHeldSize, const char* szPathname, DWORD dwHeaderPos,
                 const SVantIdxLibItem& item)
        : m_pHeld(pHeld), m_nOffset(static_cast<int64_t>(dwHeaderPos) + item.m_dwOffset), m_dwSize(item.m_dwSize)
    {
        if (m_dwSize == 0) return;
        if (m_pHeld)
            m_nFileSize = nHeldSize;
        else if (m_file.OpenRead(szPathname))
            m_nFileSize = m_file.Size();
    }
    bool Ready() const { return m_dwSize != 0 && m_nFileSize >= 0 && m_nOffset + m_dwSize <= m_nFileSize; }
    DWORD Size() const { return m_dwSize; }
    // False when the read comes back short.
    bool Read(unsigned char* pDst)
    {
        const int64_t got = m_pHeld ? Plat_StreamReadAt(m_pHeld, pDst, m_dwSize, m_nOffset)
                                    : m_file.ReadAt(pDst, m_dwSize, m_nOffset);
        return got == static_cast<int64_t>(m_dwSize);
    }

private:
    FILE* m_pHeld;
    PlatFile m_file;
    int64_t m_nOffset;
    DWORD m_dwSize;
    int64_t m_nFileSize = -1;
};

}  // namespace

// ---------------------------------------------------------------- data image
HRESULT CVantIndexLib::LoadDataToMem()
{
    VANT_FAIL_IF(!m_bLoaded || m_bDirty || m_LibHeader.IsStreamLib() || m_bDataFilePrepared, E_FAIL);
    UnloadDataFromMem();

    if (m_LibHeader.IsPacked()) {
        // The image is the file from the header's first byte on.
        PlatFile file;
        VANT_FAIL_IF(!file.OpenRead(m_szLibPathname), E_FAIL);
        const int64_t fileSize = file.Size();
        const int64_t size = fileSize - static_cast<int64_t>(m_dwHeaderPos);
        VANT_FAIL_IF(size <= 0 || size > kMaxDataSize, E_FAIL);
        unsigned char* pImage = new (std::nothrow) unsigned char[static_cast<std::size_t>(size)];
        VANT_FAIL_IF(!pImage, E_FAIL);
        if (!file.ReadExactAt(pImage, static_cast<std::size_t>(size), m_dwHeaderPos)) {
            delete[] pImage;
            return E_FAIL;
        }
        m_pDataBuffer = pImage;
        m_dwDataBufferSize = static_cast<DWORD>(size);
        m_nLibFileSize = fileSize;
        return S_OK;
    }

    // Unpacked: lay the items out as a packed file would hold them. The
    // files are measured first and the records change only once the image
    // is allocated, so that a refused call leaves every record as it was.
    const DWORD n = m_apItems ? m_LibHeader.m_dwNumber : 0;
    char path[VANT_IDXLIB_PATH_SIZE];
    std::unique_ptr<DWORD[]> sizes(new (std::nothrow) DWORD[n ? n : 1]);
    VANT_FAIL_IF(!sizes, E_OUTOFMEMORY);
    int64_t total = static_cast<int64_t>(VANT_IDXLIB_HEADER_SIZE) +
                    static_cast<int64_t>(VANT_IDXLIB_ITEM_SIZE) * m_LibHeader.m_dwNumber;
    const int64_t firstOffset = total;
    for (DWORD i = 0; i < n; ++i) {
        const SVantIdxLibItem* item = m_apItems[i];
        sizes[i] = item && IdxLib_ItemPath(m_szResPath, item->m_szFileName, path, sizeof path)
                       ? IdxLib_FileLength(path)
                       : 0;
        total += sizes[i];
    }
    VANT_FAIL_IF(total > kMaxDataSize, E_OUTOFMEMORY);
    // Not cleared first: every byte is written once below, and a stretch
    // that an item's file cannot fill (it shrank, or cannot be read) is
    // zeroed then.
    unsigned char* pImage = new (std::nothrow) unsigned char[static_cast<std::size_t>(total)];
    VANT_FAIL_IF(!pImage, E_OUTOFMEMORY);
    for (DWORD i = 0, offset = static_cast<DWORD>(firstOffset); i < n; ++i) {
        SVantIdxLibItem* item = m_apItems[i];
        if (!item) continue;
        item->m_dwOffset = offset;
        item->m_dwSize = sizes[i];
        offset += sizes[i];
    }

    IdxLib_WriteHeader(m_LibHeader, pImage);
    if (!m_apItems) std::memset(pImage + VANT_IDXLIB_HEADER_SIZE, 0, static_cast<std::size_t>(total) - VANT_IDXLIB_HEADER_SIZE);
    for (DWORD i = 0; i < n && m_apItems; ++i) {
        unsigned char* pRecord =
            pImage + VANT_IDXLIB_HEADER_SIZE + VANT_IDXLIB_ITEM_SIZE * static_cast<std::size_t>(i);
        SVantIdxLibItem* item = m_apItems[i];
        if (!item) {
            std::memset(pRecord, 0, VANT_IDXLIB_ITEM_SIZE);
            continue;
        }
        item->SaveToBuffer(pRecord);
        int64_t got = 0;
        if (item->m_dwSize != 0 && IdxLib_ItemPath(m_szResPath, item->m_szFileName, path, sizeof path))
            got = Plat_ReadFileUpTo(path, pImage + item->m_dwOffset, item->m_dwSize);
        if (got < 0) got = 0;
        std::memset(pImage + item->m_dwOffset + got, 0, item->m_dwSize - static_cast<std::size_t>(got));
    }
    m_pDataBuffer = pImage;
    m_dwDataBufferSize = static_cast<DWORD>(total);
    return S_OK;
}

void CVantIndexLib::UnloadDataFromMem()
{
    delete[] m_pDataBuffer;
    m_pDataBuffer = nullptr;
    m_dwDataBufferSize = 0;
}

int CVantIndexLib::IsDataInMem() const { return m_pDataBuffer ? 1 : 0; }
unsigned char* CVantIndexLib::GetDataBuffer() { return m_pDataBuffer; }
DWORD CVantIndexLib::GetDataBufferSize() const { return m_dwDataBufferSize; }

// ---------------------------------------------------------------- packed file held open
HRESULT CVantIndexLib::PrepareReadDataFromFile()
{
    VANT_FAIL_IF(!m_bLoaded || m_bDirty, E_FAIL);
    VANT_FAIL_IF(m_LibHeader.IsStreamLib() || m_pDataBuffer || !m_LibHeader.IsPacked(), E_FAIL);
    UnprepareReadDataFromFile();
    m_pDataFile = Plat_fopen(m_szLibPathname, "rb");
    VANT_FAIL_IF(!m_pDataFile, E_FAIL);
    m_nLibFileSize = Plat_StreamLength(m_pDataFile);
    m_bDataFilePrepared = 1;
    return S_OK;
}

void CVantIndexLib::UnprepareReadDataFromFile()
{
    if (m_pDataFile) std::fclose(m_pDataFile);
    m_pDataFile = nullptr;
    m_bDataFilePrepared = 0;
}

int CVantIndexLib::IsDataFilePrepared() const { return m_bDataFilePrepared; }

// ---------------------------------------------------------------- item buffers
unsigned char* CVantIndexLib::GetItemDataBufferByIndex(DWORD dwIndex)
{
    VANT_FAIL_IF(!m_apItems || dwIndex >= m_LibHeader.m_dwNumber, nullptr);
    SVantIdxLibItem* item = m_apItems[dwIndex];
    VANT_FAIL_IF(!item, nullptr);
    if (m_pDataBuffer) return InImage(m_pDataBuffer, m_dwDataBufferSize, *item);

    if (m_LibHeader.IsPacked()) {
        PackedReader reader(m_pDataFile, m_nLibFileSize, m_szLibPathname, m_dwHeaderPos, *item);
        VANT_FAIL_IF(!reader.Ready(), nullptr);
        unsigned char* pData = new (std::nothrow) unsigned char[reader.Size()];
        VANT_FAIL_IF(!pData, nullptr);
        if (!reader.Read(pData)) {
            delete[] pData;
            return nullptr;
        }
        return pData;
    }

    char path[VANT_IDXLIB_PATH_SIZE];
    VANT_FAIL_IF(!IdxLib_ItemPath(m_szResPath, item->m_szFileName, path, sizeof path), nullptr);
    DWORD length = 0;
    unsigned char* pData = IdxLib_ReadWholeFile(path, &length);
    if (pData) item->m_dwSize = length;  // the buffer holds the file as it is now
    return pData;
}

unsigned char* CVantIndexLib::GetItemDataBuffer(DWORD dwID)
{
    VANT_FAIL_IF(!m_apItems, nullptr);
    const DWORD index = GetIndexFormID(dwID);
    VANT_FAIL_IF(index == VANT_NONE, nullptr);
    return GetItemDataBufferByIndex(index);
}

void CVantIndexLib::ReturnItemDataBuffer(unsigned char* pBuffer)
{
    VANT_FAIL_IF_VOID(!pBuffer || pBuffer == m_pShareBuffer);
    if (m_pDataBuffer) {
        // Pointers into the image are the library's.
        std::less_equal<const unsigned char*> le;
        if (le(m_pDataBuffer, pBuffer) && le(pBuffer, m_pDataBuffer + m_dwDataBufferSize)) return;
    }
    delete[] pBuffer;
}

// ---------------------------------------------------------------- share buffer
HRESULT CVantIndexLib::QueryShareBuffer(DWORD dwSize, DWORD dwMultiple)
{
    VANT_FAIL_IF(dwSize == 0, S_FALSE);
    if (m_pShareBuffer && m_dwShareBufferSize < dwSize) ReleaseItemDataShareBuffer();
    VANT_FAIL_IF(m_pShareBuffer != nullptr, S_FALSE);  // large enough; keeps its content
    const uint64_t want = static_cast<uint64_t>(dwSize) * (dwMultiple ? dwMultiple : 1);
    if (want <= static_cast<uint64_t>(kMaxDataSize))
        m_pShareBuffer = new (std::nothrow) unsigned char[static_cast<std::size_t>(want)];
    m_dwShareBufferSize = m_pShareBuffer ? static_cast<DWORD>(want) : 0;
    return m_pShareBuffer ? S_OK : E_OUTOFMEMORY;
}

void CVantIndexLib::ReleaseItemDataShareBuffer()
{
    delete[] m_pShareBuffer;
    m_pShareBuffer = nullptr;
    m_dwShareBufferSize = 0;
}

unsigned char* CVantIndexLib::GetItemDataShareBuffer() { return m_pShareBuffer; }
DWORD CVantIndexLib::GetItemDataShareBufferSize() const { return m_dwShareBufferSize; }
int CVantIndexLib::IsHaveItemDataShareBuffer() const { return m_pShareBuffer ? 1 : 0; }

unsigned char* CVantIndexLib::QueryItemDataToShareBufferByItem(SVantIdxLibItem* pItem)
{
    VANT_FAIL_IF(!m_apItems || !pItem, nullptr);
    if (m_pDataBuffer) return InImage(m_pDataBuffer, m_dwDataBufferSize, *pItem);

    if (m_LibHeader.IsPacked()) {
        PackedReader reader(m_pDataFile, m_nLibFileSize, m_szLibPathname, m_dwHeaderPos, *pItem);
        VANT_FAIL_IF(!reader.Ready() || QueryShareBuffer(reader.Size(), 2) < 0, nullptr);
        return reader.Read(m_pShareBuffer) ? m_pShareBuffer : nullptr;
    }

    // Unpacked: the whole file, whose length becomes the item's size.
    char path[VANT_IDXLIB_PATH_SIZE];
    VANT_FAIL_IF(!IdxLib_ItemPath(m_szResPath, pItem->m_szFileName, path, sizeof path), nullptr);
    if (m_pShareBuffer) {
        // Most items fit the buffer the largest one so far has made: one
        // read gives the whole file when it leaves room to spare.
        const int64_t got = Plat_ReadFileUpTo(path, m_pShareBuffer, m_dwShareBufferSize);
        VANT_FAIL_IF(got < 0, nullptr);
        if (got < static_cast<int64_t>(m_dwShareBufferSize)) {
            pItem->m_dwSize = static_cast<DWORD>(got);
            return got > 0 ? m_pShareBuffer : nullptr;
        }
    }
    struct Target {
        CVantIndexLib* lib;
        SVantIdxLibItem* item;
    } target{this, pItem};
    auto shareBuffer = [](void* ctx, uint64_t size) -> void* {
        Target* t = static_cast<Target*>(ctx);
        if (size > static_cast<uint64_t>(kMaxDataSize)) return nullptr;
        t->item->m_dwSize = static_cast<DWORD>(size);
        return t->lib->QueryShareBuffer(t->item->m_dwSize, 2) < 0 ? nullptr : t->lib->GetItemDataShareBuffer();
    };
    const int64_t length = Plat_ReadFileInto(path, shareBuffer, &target);
    if (length == 0) pItem->m_dwSize = 0;
    return length > 0 ? m_pShareBuffer : nullptr;
}

unsigned char* CVantIndexLib::QueryItemDataToShareBufferByIndex(DWORD dwIndex)
{
    VANT_FAIL_IF(!m_apItems || dwIndex >= m_LibHeader.m_dwNumber, nullptr);
    SVantIdxLibItem* item = m_apItems[dwIndex];
    VANT_FAIL_IF(!item, nullptr);
    return QueryItemDataToShareBufferByItem(item);
}

unsigned char* CVantIndexLib::QueryItemDataToShareBuffer(DWORD dwID)
{
    VANT_FAIL_IF(!m_apItems, nullptr);
    const DWORD index = GetIndexFormID(dwID);
    VANT_FAIL_IF(index == VANT_NONE, nullptr);
    return QueryItemDataToShareBufferByIndex(index);
}
