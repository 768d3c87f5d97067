// VantIndexLib.h: the index library, the resource archive of the engine.
//
// An index library is a table of items, each with a 32-bit ID and a file name,
// whose data lies either in separate files of a resource folder (unpacked
// form) or behind the table in one packed file. Three files share one layout:
//
//   library file (unpacked form)      packed file / in-memory data image
//   0      16  magic "VANT_DEX_LIB"   0      1160  header (packed flag set)
//   16   1160  header                 1160   196 n item records
//   1176  196 n item records          1160 + 196 n  the items' data, in order
//
// All integers are little-endian; records are read and written field by
// field. Offsets in item records count from the header's first byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "common/VantCommon.h"

// ---------------------------------------------------------------- file layout
constexpr std::size_t VANT_IDXLIB_MAGIC_SIZE = 16;       // "VANT_DEX_LIB" + 4 zero bytes
constexpr std::size_t VANT_IDXLIB_HEADER_SIZE = 1160;    // SVantIndexLibHeader on disk
constexpr std::size_t VANT_IDXLIB_ITEM_SIZE = 196;       // SVantIdxLibItem on disk
constexpr std::size_t VANT_IDXLIB_NAME_SIZE = 128;       // item names and the folder name
constexpr std::size_t VANT_IDXLIB_PATH_SIZE = 520;       // the library's path fields
constexpr std::size_t VANT_IDXLIB_HEADER_RESERVED = 1016;
constexpr std::size_t VANT_IDXLIB_ITEM_RESERVED = 56;
// The magic field that begins a library file; a file that does not begin
// with it begins directly with the header (packed files, unpacked copies).
constexpr char VANT_IDXLIB_MAGIC[VANT_IDXLIB_MAGIC_SIZE] = {'V', 'A', 'N', 'T', '_', 'D', 'E', 'X',
                                                             '_', 'L', 'I', 'B', 0,   0,   0,   0};

// Offsets of the header fields in its 1160 bytes.
constexpr std::size_t VANT_IDXLIB_HDR_MAJOR = 0;
constexpr std::size_t VANT_IDXLIB_HDR_MINOR = 2;
constexpr std::size_t VANT_IDXLIB_HDR_NUMBER = 4;
constexpr std::size_t VANT_IDXLIB_HDR_FOLDER = 8;
constexpr std::size_t VANT_IDXLIB_HDR_FLAGS = 136;
constexpr std::size_t VANT_IDXLIB_HDR_CUSTOM = 140;
constexpr std::size_t VANT_IDXLIB_HDR_RESERVED = 144;
static_assert(VANT_IDXLIB_HDR_RESERVED + VANT_IDXLIB_HEADER_RESERVED == VANT_IDXLIB_HEADER_SIZE,
              "header fields fill 1160 bytes");

// Offsets of the item fields in its 196 bytes.
constexpr std::size_t VANT_IDXLIB_ITEM_NAME = 0;
constexpr std::size_t VANT_IDXLIB_ITEM_ID = 128;
constexpr std::size_t VANT_IDXLIB_ITEM_DATASIZE = 132;
constexpr std::size_t VANT_IDXLIB_ITEM_OFFSET = 136;
constexpr std::size_t VANT_IDXLIB_ITEM_RES = 140;
static_assert(VANT_IDXLIB_ITEM_RES + VANT_IDXLIB_ITEM_RESERVED == VANT_IDXLIB_ITEM_SIZE,
              "item fields fill 196 bytes");

// Header flags.
constexpr DWORD VANT_IDXLIB_FLAG_PACKED = 0x1u;
constexpr DWORD VANT_IDXLIB_FLAG_SORTED = 0x2u;
constexpr DWORD VANT_IDXLIB_FLAG_STREAM = 0x4u;

// The newest format version this library reads and writes.
constexpr WORD VANT_IDXLIB_MAJOR_VERSION = 1;
constexpr WORD VANT_IDXLIB_MINOR_VERSION = 1;

// ---------------------------------------------------------------- header record
// SVantIndexLibHeader: the 1160-byte header of every index library file.
// A plain record; it owns nothing. Flags: 0x1 packed, 0x2 sorted, 0x4 stream;
// stream and packed exclude each other (SetStreamLib on a packed header does
// nothing, SetPacked clears stream). Custom flags are the host's; the library
// only stores them. One thread at a time.
struct VANT_API SVantIndexLibHeader {
    WORD m_wMajorVersion;
    WORD m_wMinorVersion;
    DWORD m_dwNumber;                             // item records that follow
    char m_szFolder[VANT_IDXLIB_NAME_SIZE];       // resource folder, relative, ends with '\'
    DWORD m_dwFlags;
    DWORD m_dwCustomFlags;
    BYTE m_byReserved[VANT_IDXLIB_HEADER_RESERVED];

    SVantIndexLibHeader(WORD wMajor = VANT_IDXLIB_MAJOR_VERSION, WORD wMinor = VANT_IDXLIB_MINOR_VERSION);
    SVantIndexLibHeader& operator=(const SVantIndexLibHeader& other);

    // 1 if this header's version is not newer than wMajor.wMinor.
    int IsValid(WORD wMajor, WORD wMinor);
    // 1160 + 196 * m_dwNumber: where the first item's data begins in a packed file.
    DWORD GetLibRawSize() const;

    int IsHaveCustomFlag(DWORD dwMask) const;
    void SetCustomFlag(DWORD dwMask, int bSet);
    void ModifyCustomFlag(DWORD dwAdd, DWORD dwRemove);  // clears first, then sets
    void ResetCustomFlag(DWORD dwValue);

    int IsPacked() const;
    void SetPacked(int bPacked);
    int IsSorted() const;
    void SetSorted(int bSorted);
    int IsStreamLib() const;
    void SetStreamLib(int bStream);
};
static_assert(sizeof(SVantIndexLibHeader) == VANT_IDXLIB_HEADER_SIZE, "header has no padding");
static_assert(offsetof(SVantIndexLibHeader, m_dwNumber) == VANT_IDXLIB_HDR_NUMBER, "header layout");
static_assert(offsetof(SVantIndexLibHeader, m_szFolder) == VANT_IDXLIB_HDR_FOLDER, "header layout");
static_assert(offsetof(SVantIndexLibHeader, m_dwFlags) == VANT_IDXLIB_HDR_FLAGS, "header layout");
static_assert(offsetof(SVantIndexLibHeader, m_dwCustomFlags) == VANT_IDXLIB_HDR_CUSTOM, "header layout");
static_assert(offsetof(SVantIndexLibHeader, m_byReserved) == VANT_IDXLIB_HDR_RESERVED, "header layout");

// ---------------------------------------------------------------- item record
// SVantIdxLibItem: one item of the table, 196 bytes on disk. The record owns
// nothing; the library owns the records it creates (CVantIndexLib::OnNewItem
// and OnDeleteItem). The virtual operations are empty here and exist for
// records derived from it: OnInitFromFile is called after a record was read,
// OnUpdateToFile after it was written (not for stream libraries).
// Choice: the destructor is virtual (last slot), so a library that releases a
// derived record through the base OnDeleteItem (as the library's destructor
// does) releases it whole. One thread at a time.
struct VANT_API SVantIdxLibItem {
    char m_szFileName[VANT_IDXLIB_NAME_SIZE];  // data file in the resource folder
    DWORD m_dwID;
    DWORD m_dwSize;    // bytes of the item's data
    DWORD m_dwOffset;  // data offset in the packed file / image, from the header
    BYTE m_byReserved[VANT_IDXLIB_ITEM_RESERVED];

    SVantIdxLibItem();
    SVantIdxLibItem(const SVantIdxLibItem& other);
    SVantIdxLibItem& operator=(const SVantIdxLibItem& other);

    // Slots in this order.
    virtual void OnUpdateItem();
    virtual void OnInitFromFile(const char* szResPath);
    virtual void OnUpdateToFile(const char* szResPath) const;
    virtual void SerializeTo(FILE* fp) const;
    virtual void UnserializeFrom(FILE* fp);
    virtual ~SVantIdxLibItem();

    DWORD GetID() const;
    char* GetFileName();
    const char* GetConstFileName() const;
    static DWORD GetItemDataSize();

    // The 196-byte record at the stream's position; errors are not reported,
    // a field that cannot be read keeps its value. Reads end the name with 0.
    void SaveToFile(FILE* fp);
    void ReadFromeFile(FILE* fp);
    void SaveToBuffer(unsigned char* pBuffer);
    void ReadFromeBuffer(unsigned char* pBuffer);
};

// ---------------------------------------------------------------- ID cache
// IdxLibIdCache: a copy of a sorted table's IDs, one per entry in table
// order, that GetIndexFormID keeps beside the table so that a search reads
// a small contiguous array instead of one record per step. It is never
// trusted alone: every entry a search read is compared with the record
// before its answer counts (IndexLibItems.cpp), so a table changed behind
// it (IDs written, entries reordered or replaced) gives the same answers as
// before. Not part of the interface.
struct IdxLibIdCache {
    DWORD* pIds = nullptr;
    DWORD dwCount = 0;                          // entries in pIds
    SVantIdxLibItem* const* pTable = nullptr;   // the table it was read from; null when unfit
    DWORD dwPlain = 0;                          // searches made without it since it last fitted
    DWORD dwMisses = 0;                         // searches it could not answer since it was read

    IdxLibIdCache() = default;
    IdxLibIdCache(const IdxLibIdCache&) = delete;
    IdxLibIdCache& operator=(const IdxLibIdCache&) = delete;
    ~IdxLibIdCache() { Release(); }
    void Release()
    {
        delete[] pIds;
        pIds = nullptr;
        dwCount = 0;
        pTable = nullptr;
        dwPlain = dwMisses = 0;
    }
};

// ---------------------------------------------------------------- the library
// CVantIndexLib: one index library: its header, its item table and the paths
// that tie them to the disk; loading, saving, item data, item management,
// import and export, pack and unpack, the ID header file.
//
// Ownership: the library owns its items (created by OnNewItem, released by
// OnDeleteItem), the item array, the data image, the share buffer and the
// packed file it holds open. Pointers it hands out into them (names, items,
// GetDataBuffer, the share buffer and image pointers) live until the next
// change of the table or CleanUp. Buffers from GetItemDataBuffer(ByIndex)
// made while no image exists belong to the caller, who gives them back with
// ReturnItemDataBuffer; LoadFile's array belongs to the caller (delete[]).
//
// Threads: one thread at a time per object, const calls included (lookups
// keep the copy of the IDs described at IdxLibIdCache); objects on different
// threads are independent (item pathnames are built in per-call buffers).
//
// Virtual operations are called through the virtual table, also from inside
// the library, so a derived library can create its own records and keep
// extra data in a stream library. A derived library that overrides
// OnDeleteItem should call CleanUp in its own destructor: during the base
// destructor the base OnDeleteItem is the one used.
//
// Messages (failed loads, creations and saves, overwrite questions) go
// through the host's message-box handler (Vant_SetMessageBoxHandler); the
// default answers No to every question.
//
// Choices made where behaviour was left open:
//   - Copying is not offered: copy construction and assignment are deleted,
//     so two objects never release the same items, buffers or file.
//   - Load and Reload accept both forms of file, telling them apart by the
//     first 16 bytes: the magic field, or else the header at offset 0.
//     Offsets always count from the header's first byte.
//   - Pathnames from the host may use '/'; stored and returned paths use '\'.
//     A bare file name lies in the current folder (its folder part is empty).
//     A pathname of 520 characters or more is refused as one that cannot be
//     opened; names longer than their field are refused where they would
//     change the table (ChangeItemName: E_INVALIDARG) and cut elsewhere
//     (search patterns, GetFilePathname output).
//   - A file is refused (the load's "Cannot read data" message, E_FAIL) when
//     its item count is larger than the file can hold, its records are cut
//     short, or its folder name leads out of the library's folder ("..").
//     An OnNewItem that succeeds without an item counts as E_OUTOFMEMORY.
//   - An item whose name holds '\' or '/' or is "." or ".." never becomes a
//     path: its data cannot be read, its file is not measured (size 0),
//     deleted or renamed (ChangeItemName with its file: E_INVALIDARG), and
//     GetFilePathname gives an empty string for it.
//   - Data handed to the host always holds the item's m_dwSize bytes: from
//     an item's own file the size follows the file; a packed read that
//     comes back short, or an item beyond its packed file or image, gives
//     null. In an image built from an unpacked library, bytes an item's file
//     could not supply are zero. Reads never wait on a pipe put in a file's
//     place.
//   - Save writes beside the library file and replaces it only when the new
//     file is whole; a failed Save (any write error included) leaves the old
//     file unchanged. New creates a missing file at once but leaves an
//     existing one to the Save that replaces it.
//   - UpdateItems leaves a packed library's offsets and sizes alone (they are
//     its file's); Sort puts null entries last.
//   - Null entries are never renamed (E_FAIL).
//   - ReturnItemDataBuffer releases any buffer except one that points into
//     the data image or is the share buffer.
//   - QueryShareBuffer treats a multiple of 0 as 1 and refuses a size whose
//     product does not fit 32 bits (E_OUTOFMEMORY).
class VANT_API CVantIndexLib {
public:
    CVantIndexLib();
    CVantIndexLib(const CVantIndexLib&) = delete;
    CVantIndexLib& operator=(const CVantIndexLib&) = delete;

protected:
    // Slots 1 and 2: create and release one item record.
    virtual HRESULT OnNewItem(SVantIdxLibItem*& pItem);
    virtual void OnDeleteItem(SVantIdxLibItem*& pItem);

public:
    // Slot 3.
    virtual ~CVantIndexLib();

    // Slots 4 to 6: name searches.
    virtual DWORD FindIndexByItemName(const char* szName);
    virtual DWORD FindFistIndexByItemNameEx(const char* szName, int bPartial, int bNoCase);
    virtual DWORD FindNextIndexByItemNameEx();

    // Slots 7 to 13: files.
    virtual HRESULT Load(const char* szPathname, int bInitItems);
    virtual HRESULT Reload(int bInitItems);
    virtual HRESULT Save(const char* szPathname, const char* szHeaderFolder, int bSort, int bUpdateItems,
                         DWORD* pdwCustomFlags, int bUpdateToFile);
    virtual HRESULT SaveAsStreamLib();
    virtual HRESULT SaveAsUnstreamLib();
    virtual void OnSerializeItemsToStreamLib();
    virtual void OnUnserializeItemsFromStreamLib();

    // Slots 14 to 16: import and export.
    virtual HRESULT Import(DWORD dwID, const char* szFile);
    virtual int Export(DWORD dwID, const char* szDestFile);
    virtual DWORD ExportAll(const char* szDestFolder);

    // Slots 17 to 21: removal and renaming.
    virtual HRESULT Remove(DWORD dwID, int bDeleteFile);
    virtual HRESULT RemoveByIndex(DWORD dwIndex, int bDeleteFile);
    virtual void RemoveAll(int bDeleteFiles);
    virtual HRESULT ChangeItemNameByIndex(DWORD dwIndex, const char* szName, int bRenameFile);
    virtual HRESULT ChangeItemName(DWORD dwID, const char* szName, int bRenameFile);

    // ------------------------------------------------------------ files
    HRESULT New(const char* szPathname);
    void CleanUp();
    void UpdateItems();
    void Sort();

    // ------------------------------------------------------------ accessors
    const SVantIndexLibHeader* GetLibHeader() const;
    DWORD GetNumber() const;
    const char* GetFolder() const;
    int IsPacked() const;
    int IsSorted() const;
    int IsStreamLib() const;
    int IsHaveCustomFlag(DWORD dwMask) const;
    void ModifyCustomFlag(DWORD dwAdd, DWORD dwRemove);
    void Dirty(int bDirty);
    int IsDirty() const;
    int IsLoaded() const;
    const char* GetLibPath() const;
    const char* GetLibPathname() const;
    const char* GetResPath() const;

    // ------------------------------------------------------------ item data
    HRESULT LoadDataToMem();
    void UnloadDataFromMem();
    int IsDataInMem() const;
    unsigned char* GetDataBuffer();
    DWORD GetDataBufferSize() const;

    HRESULT PrepareReadDataFromFile();
    void UnprepareReadDataFromFile();
    int IsDataFilePrepared() const;

    unsigned char* GetItemDataBuffer(DWORD dwID);
    unsigned char* GetItemDataBufferByIndex(DWORD dwIndex);
    void ReturnItemDataBuffer(unsigned char* pBuffer);

    HRESULT QueryShareBuffer(DWORD dwSize, DWORD dwMultiple);
    void ReleaseItemDataShareBuffer();
    unsigned char* GetItemDataShareBuffer();
    DWORD GetItemDataShareBufferSize() const;
    int IsHaveItemDataShareBuffer() const;
    unsigned char* QueryItemDataToShareBuffer(DWORD dwID);
    unsigned char* QueryItemDataToShareBufferByIndex(DWORD dwIndex);
    unsigned char* QueryItemDataToShareBufferByItem(SVantIdxLibItem* pItem);

    // ------------------------------------------------------------ IDs and lookup
    DWORD FindValidID();  // the smallest ID no item has
    int IsValidID(DWORD dwID) const;
    int IsInLib(DWORD dwID) const;
    DWORD GetIndexFormID(DWORD dwID) const;  // VANT_NONE when not found
    SVantIdxLibItem* GetItem(DWORD dwID);
    SVantIdxLibItem* GetItemByIndex(DWORD dwIndex);
    DWORD GetItemID(DWORD dwIndex) const;

    // ------------------------------------------------------------ names and paths
    const char* GetItemName(DWORD dwID);
    const char* GetItemNameByIndex(DWORD dwIndex);
    void GetFilePathname(DWORD dwID, char* pszBuffer, DWORD dwBufferSize) const;
    void GetFilePathnameByIndex(DWORD dwIndex, char* pszBuffer, DWORD dwBufferSize) const;

    // ------------------------------------------------------------ import and export
    // Imports under the ID that FindValidID gives, stored in *pdwID.
    HRESULT Import(const char* szFile, DWORD* pdwID);

    // ------------------------------------------------------------ pack and unpack
    // Packs szSrc into szDst (in memory: szDst null packs in place). The
    // table is sorted by ID, each item's size is measured on the file it is
    // copied from, and the library file is then saved with that layout; a
    // pack that cannot be written leaves the library file as it was. The
    // packed file replaces the destination only when whole. Large items
    // are opened and mapped on a second thread ahead of the writer.
    static HRESULT Pack(const char* szSrc, const char* szDst, int bInMemory);
    // Unpacks szSrc into the library szDst and its resource folder (in
    // memory: szDst null unpacks in place). Nothing is written unless every
    // name is a file name and every item lies inside the packed file; the
    // item files are written on up to four threads (in table order, by one,
    // when names repeat in any letter case, so the last of a name wins), an
    // existing one replaced only when its new content is whole, and the
    // library file comes last: in place it replaces the packed file only
    // when every item was written. E_FAIL when any item could not be.
    static HRESULT Unpack(const char* szSrc, const char* szDst, int bInMemory);
    // The whole data file of item dwID of the library szPathname (delete[]).
    static unsigned char* LoadFile(const char* szPathname, DWORD dwID, DWORD* pdwSize);

    // ------------------------------------------------------------ ID header file
    HRESULT SaveHeaderFile(const char* szPathname);

private:
    int CheckCenter(DWORD* pdwCenter, DWORD dwID, DWORD dwLow, DWORD dwHigh) const;

protected:
    int m_bDirty;
    int m_bLoaded;
    unsigned char* m_pDataBuffer;
    DWORD m_dwDataBufferSize;
    char m_szLibPath[VANT_IDXLIB_PATH_SIZE];
    char m_szLibPathname[VANT_IDXLIB_PATH_SIZE];
    char m_szResPath[VANT_IDXLIB_PATH_SIZE];
    SVantIndexLibHeader m_LibHeader;
    SVantIdxLibItem** m_apItems;
    DWORD m_dwFindIndex;
    char m_szFindName[VANT_IDXLIB_NAME_SIZE];
    char m_szFindNameTemp[VANT_IDXLIB_NAME_SIZE];
    int m_bFindPartial;
    int m_bFindNoCase;
    unsigned char* m_pShareBuffer;
    DWORD m_dwShareBufferSize;
    int m_bDataFilePrepared;
    FILE* m_pDataFile;

private:
    // Where the header begins in the library file (0, or 16 behind the magic
    // field) and the file's length, measured when it was loaded or opened for
    // reading: packed reads are checked against it.
    DWORD m_dwHeaderPos;
    int64_t m_nLibFileSize;
    // Spare room behind the table that Import made: the table it grew holds
    // m_dwItemRoom entries. Trusted only while m_apItems is still that table;
    // every other installation or release of a table forgets it.
    SVantIdxLibItem** m_apRoomyItems = nullptr;
    DWORD m_dwItemRoom = 0;
    // The IDs of the sorted table for GetIndexFormID; released with the table.
    mutable IdxLibIdCache m_IdCache;
};
