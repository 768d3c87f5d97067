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
#include <new>

#include "common/VantCommon.h"

// ---------------------------------------------------------------- file layout
constexpr std::size_t VANT_IDXLIB_MAGIC_SIZE = 16;       // "VANT_DEX_LIB" + 4 zero bytes
constexpr std::size_t VANT_IDXLIB_HEADER_SIZE = 1160;    // SVantIndexLibHeader on disk
constexpr std::size_t VANT_IDXLIB_ITEM_SIZE = 196;       // SVantIdxLibItem on disk
constexpr std::size_t VANT_IDXLIB_NAME_SIZE = 128;       // item names and the folder name
constexpr std::size_t VANT_IDXLIB_PATH_SIZE = 520;       // the library's path fields
constexpr std::size_t VANT_IDXLIB_HEADER_RESERVED = 1016;  // reserved bytes at the end of the header
constexpr std::size_t VANT_IDXLIB_ITEM_RESERVED = 56;  // reserved bytes at the end of an item record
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
    WORD m_wMajorVersion;  // format version, major part
    WORD m_wMinorVersion;  // format version, minor part
    DWORD m_dwNumber;                             // item records that follow
    char m_szFolder[VANT_IDXLIB_NAME_SIZE];       // resource folder, relative, ends with '\'
    DWORD m_dwFlags;  // 0x1 packed, 0x2 sorted, 0x4 stream
    DWORD m_dwCustomFlags;  // the host's flags
    BYTE m_byReserved[VANT_IDXLIB_HEADER_RESERVED];  // zero

    // The given version, no items, flags 0x2 (sorted), every other byte zero;
    // assignment copies all 1160 bytes.
    SVantIndexLibHeader(WORD wMajor = VANT_IDXLIB_MAJOR_VERSION, WORD wMinor = VANT_IDXLIB_MINOR_VERSION);
    SVantIndexLibHeader& operator=(const SVantIndexLibHeader& other);

    // 1 if this header's version is not newer than wMajor.wMinor.
    int IsValid(WORD wMajor, WORD wMinor);
    // 1160 + 196 * m_dwNumber: where the first item's data begins in a packed file.
    DWORD GetLibRawSize() const;

    // Custom flags: test any bit of a mask, set or clear a mask's bits, clear
    // then set, replace them all.
    int IsHaveCustomFlag(DWORD dwMask) const;
    void SetCustomFlag(DWORD dwMask, int bSet);
    void ModifyCustomFlag(DWORD dwAdd, DWORD dwRemove);  // clears first, then sets
    void ResetCustomFlag(DWORD dwValue);

    // The packed, sorted and stream flags, as 0 or 1, and their setters (see
    // above for the packed and stream rule).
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
    DWORD m_dwID;  // the item's ID
    DWORD m_dwSize;    // bytes of the item's data
    DWORD m_dwOffset;  // data offset in the packed file / image, from the header
    BYTE m_byReserved[VANT_IDXLIB_ITEM_RESERVED];  // zero

    // Every field zero; copies copy the five fields and keep their own type.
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

    // The ID, the file name (writable or not), and the record size 196.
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
// IdxLibIdCache: a copy of a sorted table's IDs that GetIndexFormID keeps
// beside the table, so that a search reads small contiguous arrays instead
// of one record per step: the IDs in table order, and the IDs at the centers
// of the search's first levels packed by node (the root, then both centers
// of the second level, and so on), which stay in the fastest cache. It is
// never trusted alone: every entry a search visits is compared with its
// record before the answer counts (IndexLibItems.cpp), so a table changed
// behind it (IDs written, entries reordered or replaced) gives the same
// answers as before. Not part of the interface.
struct IdxLibIdCache {
    DWORD* pIds = nullptr;                      // the IDs, in table order
    DWORD* pTop = nullptr;                      // the first levels' centers' IDs, by node from 1 (64-byte aligned)
    DWORD dwCount = 0;                          // entries in pIds
    int nTopLevels = 0;                         // levels of the search held in pTop
    SVantIdxLibItem* const* pTable = nullptr;   // the table it was read from; null when unfit
    // The block whose places held the records when it was read (else null),
    // and where a record's ID lies in it: only a hint of where to ask for
    // the records early, never read through.
    const char* pBlock = nullptr;
    std::ptrdiff_t nIdOffset = 0;
    DWORD dwPlain = 0;                          // searches made without it since it last fitted
    DWORD dwMisses = 0;                         // searches it could not answer since it was read

    IdxLibIdCache() = default;
    IdxLibIdCache(const IdxLibIdCache&) = delete;
    IdxLibIdCache& operator=(const IdxLibIdCache&) = delete;
    ~IdxLibIdCache() { Release(); }
    // Forgets the copy and frees it.
    void Release()
    {
        delete[] pIds;
        if (pTop) ::operator delete[](pTop, std::align_val_t{64});
        pIds = pTop = nullptr;
        dwCount = 0;
        nTopLevels = 0;
        pTable = nullptr;
        pBlock = nullptr;
        nIdOffset = 0;
        dwPlain = dwMisses = 0;
    }
};

// ---------------------------------------------------------------- record supply
// IdxLibRecordSupply: what a load gives the default OnNewItem, so that the
// records of a loaded library lie one after another in table order, in one
// block of memory (IndexLibRecords.cpp): searches by ID then read records
// that are near each other. A record from a block is released as any other
// (OnDeleteItem, or delete), and the block goes with its last record. Not
// part of the interface.
struct IdxLibRecordSupply {
    void* pBlock = nullptr;           // the block records are taken from, or null
    DWORD dwNext = 0;                 // its next free place
    DWORD dwPlaces = 0;               // its places
    DWORD dwWanted = 0;               // records the running load may still take; 0 outside a load
    const char* pLastBlock = nullptr;  // where the last load's block began (never read through)
};

// ---------------------------------------------------------------- the library
// A host's step before each file of CVantIndexLib::ImportFiles: the index of
// the file about to be imported.
typedef void (*VantImportFilesFn)(void* pUser, DWORD dwIndex);

// CVantIndexLib: one index library: its header, its item table and the paths
// that tie them to the disk; loading, saving, item data, item management,
// import and export, pack and unpack, the ID header file.
//
// Ownership: the library owns its items (created by OnNewItem, released by
// OnDeleteItem), the item array, the data image, the share buffer and the
// packed file it holds open. The records a load makes through the default
// OnNewItem lie one after another in table order in one block of memory
// (lookups by ID then read records that are near each other); each is
// released as any record (OnDeleteItem, or delete), and the block goes with
// its last record. The memory of the block released last is kept for the
// next load, which then fills memory that is already there.
// Pointers it hands out into them (names, items, GetDataBuffer, the share
// buffer and image pointers) live until the next change of the table or
// CleanUp. Buffers from GetItemDataBuffer(ByIndex)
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
//     On Windows a drive-relative pathname ("C:x.lib") lies in that drive's
//     current folder: its file name part is x.lib, for the resource folder,
//     imported item names, the ID header's file name and its identifiers.
//     A pathname of 520 characters or more is refused as one that cannot be
//     opened; names longer than their field are refused where they would
//     change the table (ChangeItemName: E_INVALIDARG) and cut elsewhere
//     (search patterns, GetFilePathname output).
//   - A file is refused (the load's "Cannot read data" message, E_FAIL) when
//     its item count is larger than the file can hold, its records are cut
//     short, or its folder name leads out of the library's folder (a ".."
//     part, a leading separator, and on Windows a drive, stream or device
//     name in it).
//     An OnNewItem that succeeds without an item counts as E_OUTOFMEMORY.
//   - An item whose name holds '\' or '/' or is "." or ".." (on Windows
//     also ':', a device name or a trailing dot or blank) never becomes a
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
//     existing one to the Save that replaces it; a New that fails removes
//     the file it made. Replacing follows the rules of VantPlatform.h: a
//     library the user may not write is refused ("Cannot open %s to
//     wirte!"), a link and the file's mode are kept, and a file of several
//     names or in a read-only folder is written in place.
//   - An item's file is the resource path followed by its name for every
//     reader: the item reads, LoadFile, the data image, the measuring of
//     UpdateItems (and so Save and Sort) and both modes of Pack. A
//     one-character folder name gets no backslash, so the item "x" of the
//     folder "a" is the file "ax" beside the library.
//   - A target that is a folder cannot be opened for writing, and is refused
//     before anything is written: Save shows "Cannot open %s to wirte!",
//     SaveHeaderFile its "Cannot create or open" warning, and Pack and
//     Unpack fail (E_FAIL) leaving every file as it was.
//   - A refused LoadDataToMem leaves every item's offset and size as they
//     were: the files are measured first, the records change only once the
//     image is allocated.
//   - UpdateItems leaves a packed library's offsets and sizes alone (they are
//     its file's); Sort puts null entries last.
//   - Null entries are never renamed (E_FAIL).
//   - Import (and ImportFiles) refuse an ID that any item has, looking at
//     every entry even when the table is flagged sorted: a table out of
//     order under that flag (records edited directly, or a file written so)
//     would let a search by halves miss the ID and hand it out twice.
//   - ReturnItemDataBuffer releases any buffer except one that points into
//     the data image or is the share buffer.
//   - QueryShareBuffer treats a multiple of 0 as 1 and refuses a size whose
//     product does not fit 32 bits (E_OUTOFMEMORY).
//   - For an item of the unpacked form the share buffer follows the item's
//     file as it is now, not its recorded m_dwSize: the query sets m_dwSize
//     to the file's length and, when the file does not fit the buffer, grows
//     the buffer to twice that length; a file that grew since it was
//     measured is read whole instead of refused, and a buffer that holds the
//     file is kept as it is.
//   - Import refuses (E_FAIL, nothing asked or changed) a file whose name
//     part is "", "." or "..", such as a pathname ending in a separator: it
//     could not be an item's file inside the resource folder.
//     Import(szFile, pdwID) still stores the ID it handed on.
//   - When Import finds an item of the file's name (letter case ignored),
//     its question names that item as the table holds it, and the file is
//     copied onto that item's own file, found under whatever letter case it
//     has on disk, not onto a name spelt as the imported file's.
//   - SaveHeaderFile writes beside the header file and replaces it only when
//     the whole text was written: a write error (E_FAIL, no message) leaves
//     the old header as it was and no incomplete file. Its lines are never
//     cut, however long the names.
//   - In the ID header the comment behind each definition shows the item's
//     name with control bytes (below 0x20, and 0x7F) as '?' and backslashes
//     as '/', so that no name can end the comment line or splice the next
//     definition into it; file names are shown unchanged.
class VANT_API CVantIndexLib {
public:
    // An empty library: default header, not loaded, not dirty, no paths; copying
    // is not offered (see Choices).
    CVantIndexLib();
    CVantIndexLib(const CVantIndexLib&) = delete;
    CVantIndexLib& operator=(const CVantIndexLib&) = delete;

protected:
    // Slots 1 and 2: create and release one item record.
    virtual HRESULT OnNewItem(SVantIdxLibItem*& pItem);  // S_OK, or E_OUTOFMEMORY and null
    virtual void OnDeleteItem(SVantIdxLibItem*& pItem);  // deletes a non-null item, nulls the pointer

public:
    // Slot 3.
    virtual ~CVantIndexLib();  // releases everything as CleanUp does

    // Slots 4 to 6: name searches.
    virtual DWORD FindIndexByItemName(const char* szName);  // first item of exactly that name, or VANT_NONE
    virtual DWORD FindFistIndexByItemNameEx(const char* szName, int bPartial, int bNoCase);  // starts a search: partial and case-blind options
    virtual DWORD FindNextIndexByItemNameEx();  // the next match of that search, or VANT_NONE

    // Slots 7 to 13: files.
    virtual HRESULT Load(const char* szPathname, int bInitItems);  // loads a library file, either form
    virtual HRESULT Reload(int bInitItems);  // loads the current library file again
    virtual HRESULT Save(const char* szPathname, const char* szHeaderFolder, int bSort, int bUpdateItems,
                         DWORD* pdwCustomFlags, int bUpdateToFile);  // writes the library file
    virtual HRESULT SaveAsStreamLib();  // sets the stream flag and saves (S_FALSE: already)
    virtual HRESULT SaveAsUnstreamLib();  // clears the stream flag and saves
    virtual void OnSerializeItemsToStreamLib();  // empty; called after a stream library's save
    virtual void OnUnserializeItemsFromStreamLib();  // empty; called after a stream library's load

    // Slots 14 to 16: import and export.
    virtual HRESULT Import(DWORD dwID, const char* szFile);  // copies a file in: a new item dwID, or its namesake's
    virtual int Export(DWORD dwID, const char* szDestFile);  // copies an item's file out; nonzero when copied
    virtual DWORD ExportAll(const char* szDestFolder);  // copies every item's file; the number copied

    // Slots 17 to 21: removal and renaming.
    virtual HRESULT Remove(DWORD dwID, int bDeleteFile);  // removes the item of that ID (E_FAIL: none)
    virtual HRESULT RemoveByIndex(DWORD dwIndex, int bDeleteFile);  // removes the item at that index
    virtual void RemoveAll(int bDeleteFiles);  // removes every item
    virtual HRESULT ChangeItemNameByIndex(DWORD dwIndex, const char* szName, int bRenameFile);  // renames the item at that index
    virtual HRESULT ChangeItemName(DWORD dwID, const char* szName, int bRenameFile);  // renames the item of that ID (E_FAIL: none)

    // ------------------------------------------------------------ files
    HRESULT New(const char* szPathname);  // creates an empty library file and its folder
    void CleanUp();  // releases items, image, data file, share buffer
    void UpdateItems();  // recomputes every item's offset and size
    void Sort();  // orders the table by ascending ID

    // ------------------------------------------------------------ accessors
    // The header and its parts, the dirty and loaded states, and the paths: the
    // library file's folder (ending with '\'), its pathname and the resource path.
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
    // The data image: the whole library in memory, laid out as a packed file;
    // build, release, test, its buffer and size.
    HRESULT LoadDataToMem();
    void UnloadDataFromMem();
    int IsDataInMem() const;
    unsigned char* GetDataBuffer();
    DWORD GetDataBufferSize() const;

    // Holding the packed file open for reads: open, close, test.
    HRESULT PrepareReadDataFromFile();
    void UnprepareReadDataFromFile();
    int IsDataFilePrepared() const;

    // An item's data, by ID or index, in a buffer of the caller's (or the data
    // image); ReturnItemDataBuffer gives such a buffer back (see Ownership).
    unsigned char* GetItemDataBuffer(DWORD dwID);
    unsigned char* GetItemDataBufferByIndex(DWORD dwIndex);
    void ReturnItemDataBuffer(unsigned char* pBuffer);

    // The share buffer, one reusable buffer of the library's: make it at least a
    // size, release it, the buffer, its capacity, test; and an item's data read
    // into it (or found in the data image) by ID, index or record.
    HRESULT QueryShareBuffer(DWORD dwSize, DWORD dwMultiple);
    void ReleaseItemDataShareBuffer();
    unsigned char* GetItemDataShareBuffer();
    DWORD GetItemDataShareBufferSize() const;
    int IsHaveItemDataShareBuffer() const;
    unsigned char* QueryItemDataToShareBuffer(DWORD dwID);
    unsigned char* QueryItemDataToShareBufferByIndex(DWORD dwIndex);
    unsigned char* QueryItemDataToShareBufferByItem(SVantIdxLibItem* pItem);

    // ------------------------------------------------------------ IDs and lookup
    // IDs: the smallest free ID, whether an ID is free or in the library, the
    // index of an ID (VANT_NONE when not found), the item by ID or index (or
    // null), the ID at an index (VANT_NONE).
    DWORD FindValidID();  // the smallest ID no item has
    int IsValidID(DWORD dwID) const;
    int IsInLib(DWORD dwID) const;
    DWORD GetIndexFormID(DWORD dwID) const;  // VANT_NONE when not found
    SVantIdxLibItem* GetItem(DWORD dwID);
    SVantIdxLibItem* GetItemByIndex(DWORD dwIndex);
    DWORD GetItemID(DWORD dwIndex) const;

    // ------------------------------------------------------------ names and paths
    // An item's name by ID or index ("Null Item" for a null entry by index), and
    // its data file's pathname written into a buffer of the given size.
    const char* GetItemName(DWORD dwID);
    const char* GetItemNameByIndex(DWORD dwIndex);
    void GetFilePathname(DWORD dwID, char* pszBuffer, DWORD dwBufferSize) const;
    void GetFilePathnameByIndex(DWORD dwIndex, char* pszBuffer, DWORD dwBufferSize) const;

    // ------------------------------------------------------------ import and export
    // Import(dwID, szFile) and Import(szFile, pdwID) look the file's name
    // and the ID up in the table as it is at that moment, records edited
    // directly included, and install a table of the new size: each call
    // takes time in proportion to the table, so a run of n imports grows
    // as n^2. ImportFiles keeps a run linear.
    //
    // Imports under the ID that FindValidID gives, stored in *pdwID.
    HRESULT Import(const char* szFile, DWORD* pdwID);

    // Imports dwCount files in turn, with exactly the results, table, files
    // and message boxes of one Import call per file, in order:
    //   - dwFirstID VANT_NONE: Import(aszFiles[i], &id), the smallest free ID;
    //   - otherwise Import(id, aszFiles[i]) with id = dwFirstID for the first
    //     file and one more after each file that added an item (a file that
    //     is refused or finds an item of its name leaves the next file the
    //     same ID; the count wraps past 0xFFFFFFFF to 0).
    // pdwIDs[i] and phrResults[i] (each dwCount entries, either may be null)
    // receive the ID handed to file i's import (as Import(szFile, pdwID)
    // stores it) and that import's result. A null entry of aszFiles is
    // refused as Import refuses a null pathname.
    // pfnBefore (may be null) is called with pUser and i before file i is
    // imported; the results of the files before it are in the arrays by
    // then, and aszFiles[i] is read only after it returns, so the host may
    // show progress, get the file ready or set the entry there.
    // The call looks names and IDs up in an index of the table that it
    // builds at its start and drops at its end, and it grows the table
    // with room for its own files: n files cost time linear in n plus the
    // table's size. While it runs, the host's code it calls (pfnBefore, the
    // message-box handler, OnNewItem) may read the library but should not
    // change it: a table replaced meanwhile (a removal, a load, CleanUp) is
    // looked up afresh, but renames and records edited then are not seen.
    // The library's own import rules are applied: an override of
    // Import(dwID, szFile) is not called.
    // Result: S_OK when every file's import gave S_OK, else the first
    // failure; E_INVALIDARG when aszFiles is null and dwCount is not 0.
    HRESULT ImportFiles(const char* const* aszFiles, DWORD dwCount, DWORD dwFirstID, DWORD* pdwIDs = nullptr,
                        HRESULT* phrResults = nullptr, VantImportFilesFn pfnBefore = nullptr, void* pUser = nullptr);

    // ------------------------------------------------------------ pack and unpack
    // Packs szSrc into szDst (in memory: szDst null packs in place). The
    // table is sorted by ID, each item's size is measured on the file it is
    // copied from, and the library file is then saved with that layout; a
    // pack that fails (its destination cannot be created, or its file
    // cannot be written) leaves the library file byte for byte as it was.
    // The packed file replaces the destination only when whole. With
    // workers (Vant_SetWorkerThreads) the files are read side by side and
    // written in table order; the files made are the same without.
    static HRESULT Pack(const char* szSrc, const char* szDst, int bInMemory);
    // Unpacks szSrc into the library szDst and its resource folder (in
    // memory: szDst null unpacks in place). Nothing is written unless every
    // name is a file name and every item lies inside the packed file; the
    // item files are written side by side when the host has given workers
    // (in table order by one thread when names repeat in any letter case,
    // so the last of a name wins), an existing one replaced only when its
    // new content is whole, and the library file comes last: in place it
    // replaces the packed file only when every item was written. E_FAIL
    // when any item could not be.
    static HRESULT Unpack(const char* szSrc, const char* szDst, int bInMemory);
    // The whole data file of item dwID of the library szPathname (delete[]).
    static unsigned char* LoadFile(const char* szPathname, DWORD dwID, DWORD* pdwSize);

    // ------------------------------------------------------------ ID header file
    HRESULT SaveHeaderFile(const char* szPathname);  // #define IDI_<LIB>_<NAME> <id> per item

private:
    int CheckCenter(DWORD* pdwCenter, DWORD dwID, DWORD dwLow, DWORD dwHigh) const;

protected:
    // The state (protected, for derived libraries): dirty and loaded flags, the
    // data image and its size, the library file's folder and pathname, the
    // resource path, the header, the item table, the name search's state, the
    // share buffer and its size, and the packed file held open.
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
    // How often the table was released (CleanUp, as every replacement of
    // the table does): ImportFiles tells by it that the table it indexed
    // is still the one it left.
    DWORD m_dwCleanUps = 0;
    // The IDs of the sorted table for GetIndexFormID; released with the table.
    mutable IdxLibIdCache m_IdCache;
    // The block that a load's records come from.
    IdxLibRecordSupply m_RecordSupply;

    friend struct IdxLibImporter;
};
