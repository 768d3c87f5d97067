// VantStringTable.h: the string table, numbered texts kept in a header file
// (base + ".shf") and a data file (base + ".sdf") and loaded lazily.
#pragma once

#include <map>
#include <string>

#include "common/VantCommon.h"
#include "containers/VantContainers.h"

// Longest text of an entry, in bytes, and the size of its text buffer.
constexpr DWORD VANT_STRING_MAX_LEN = 510;
constexpr int VANT_STRING_BUFFER_SIZE = 512;
// First automatic ID of a table.
constexpr DWORD VANT_STRING_FIRST_AUTO_ID = 10000;

// SStringData: one entry of a string table (524 bytes, no virtual
// operations). An empty text counts as not loaded.
struct VANT_API SStringData {
    DWORD dwID;       // VANT_NONE in an empty entry
    DWORD dwOffset;   // position of the text in the data file
    DWORD dwLen;      // stored length, 1 … 510; the text is zero-padded to it
    char szString[VANT_STRING_BUFFER_SIZE];  // terminated and zero-filled

    SStringData();
    ~SStringData();
    // Copies copy the ID, offset, length and text.
    SStringData(const SStringData&) = default;
    SStringData& operator=(const SStringData& other);
    // The empty state: ID VANT_NONE, offset and length 0, text all zero.
    void Clear();
};

// The pool that owns a table's entries; instantiated once, in the library,
// where its large blocks come from the system's large pages.
template <>
struct CObjPoolBlocks<SStringData> {
    // A zeroed block, from large pages where the system offers them.
    static void* Alloc(size_t bytes);
    // Releases a block Alloc gave, of that many bytes.
    static void Free(void* block, size_t bytes);
};
extern template class VANT_API CObjPool<SStringData, 1>;

// CStringTableMng: a table of numbered texts of at most 510 bytes, kept in an
// ordered map from ID to entry; the entries come from the table's own pool.
//
// Files: the header file holds the version 10001, the 32-byte magic field
// "VANT_STRINGTABLEHEADERFILE", the entry count and one 12-byte record (ID,
// length, offset) per entry in ascending ID order; the data file holds the
// version, the magic field "VANT_STRINGTABLEDATAFILE" and the texts, each
// exactly its length in bytes, in the same order, from offset 36 on. All
// numbers are little-endian. Paths given here are base paths without the
// extension; '/' may be used as separator.
//
// - LoadHeader reads only the header file; a text is read from the data file
//   on first use (GetString, LoadStringA) or all at once (LoadAllString,
//   which opens the data file once).
// - Ownership: GetData, GetString and GetDataList point into the table; they
//   stay valid until the entry is deleted or the table cleared or released.
// - Threads: one thread at a time per table. Tables share no state.
// - Choices where the behaviour was open:
//   * Every operation that changes entries fails on a table that is not
//     built (AddString gives VANT_NONE).
//   * LoadHeader moves the next automatic ID past every loaded ID, so
//     automatic IDs never meet loaded ones. When IDs run out (the next one
//     would be VANT_NONE) automatic adds fail.
//   * LoadHeader checks the whole header file before it changes the table:
//     a file shorter than its count, a count above 357913937 (a header file
//     over 4 GiB), a length above 510 or the ID VANT_NONE refuses it (0),
//     and the table, its file paths included, stays as it was. SaveData
//     refuses (0) a table of more entries than that, so that 32- and 64-bit
//     builds read and write the same files. Loading merges: for an ID already present the table's entry
//     stays.
//   * A merge keeps every text with the file it came from. Before
//     LoadHeader switches the table to another data file, it reads every
//     text still to be loaded from the current one, and the entries present
//     get the offset 0: their texts are held in memory from then on, as
//     those of added entries are, and are saved from there. LoadStringA and
//     LoadAllString read only texts that lie in the current data file
//     (LoadStringA of an entry held in memory gives 0 and keeps its text).
//     If one of those texts cannot be read, LoadHeader refuses the merge (0)
//     and the table stays as it was: a text that could not be read never
//     becomes an empty text in a saved file.
//   * A text is read only if it lies within the data file, at or after
//     offset 36; otherwise the read fails and the text stays as it was.
//   * SaveData writes both files beside their destinations and replaces the
//     old pair only when both new files are complete, so a failed save keeps
//     the old pair. Texts not loaded yet are read from the data file first;
//     if one cannot be read the save fails rather than write zero bytes in
//     its place. After a save the table's file paths name the saved pair,
//     whose offsets its entries now hold.
//   * AddString of an ID already present fails without reading any text.
//   * Copies are deep: a copy owns entries of its own.
//   * Lookups keep no state between calls and are reentrant.
//   * LoadHeader takes the entries of a header from one block of the pool
//     (besides its usual growth); a block of 2 MiB or more comes zeroed
//     from the system's large pages where it can, so a first load of a
//     large table does not fault in its memory page by small page.
class VANT_API CStringTableMng {
public:
    typedef std::map<DWORD, SStringData*> DataMap;  // the entries by ID

    CStringTableMng();
    ~CStringTableMng();
    // Copies are deep: a copy owns entries of its own.
    CStringTableMng(const CStringTableMng& other);
    CStringTableMng& operator=(const CStringTableMng& other);

    // 1 built (pool of 1000 entries growing by 100), 0 if built already or
    // out of memory.
    int Build();
    // Returns every entry, frees the pool, not built, next ID 10000.
    void Release();
    int IsBuild() const;
    // Returns every entry; built state, next ID and file paths stay.
    void ClearAllData();

    // Adds szText (at most nLen bytes, nLen 1 … 510, stored as nLen bytes)
    // under dwID, or under the next automatic ID when dwID is VANT_NONE.
    // Returns the ID, or VANT_NONE on failure (a failed automatic add still
    // uses up one ID).
    DWORD AddString(const char* szText, DWORD nLen, DWORD dwID);
    // 1 removed, 0 none.
    int DelString(DWORD dwID);
    // The entry, or null.
    SStringData* GetData(DWORD dwID);
    // The text, read from the data file if not loaded yet (it stays empty if
    // that fails); null if there is no such ID.
    const char* GetString(DWORD dwID);
    DWORD GetStringCount() const;
    // The entries in ascending ID order, for iteration.
    const DataMap* GetDataList() const;
    // The map is always in ID order: does nothing, returns 0.
    int SortStringTable();

    // 1 if both files were written and now replace the old pair, else 0.
    int SaveData(const char* szPath);
    // 1 if the header file was read and merged, else 0.
    int LoadHeader(const char* szPath);
    // 1 if that entry's text was read from the data file, else 0.
    int LoadStringA(DWORD dwID);
    // Reads every entry's text (failures ignored); 0 if not built, else 1.
    int LoadAllString();

private:
    // Not built, next ID 10000.
    void Clear();
    VANT_LOCAL void CopyEntriesFrom(const CStringTableMng& other);

    int m_bBuild;
    DWORD m_dwNextID;
    std::string m_strHeaderFile;
    std::string m_strDataFile;
    DataMap m_mapData;
    CObjPool<SStringData, 1> m_objPool;
};
