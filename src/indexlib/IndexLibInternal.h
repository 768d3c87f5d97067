// IndexLibInternal.h: pieces shared by the index library's source files (not
// installed): the message texts and boxes, record serialization, and the
// path rules every operation that touches an item's file goes through.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/VantCommon.h"
#include "indexlib/VantIndexLib.h"

// ---------------------------------------------------------------- messages
// The five kinds of message box; each fixes the caption and the style.
enum class IdxLibBox {
    Error,              // "ERROR", OK, error icon (0x10)
    OverwriteQuestion,  // "?", Yes/No (0x4)
    Notice,             // "Warning!", OK (0x0)
    OverwriteWarning,   // "Warning!", Yes/No (0x4)
    WriteWarning,       // "WARNING", OK, warning icon (0x30)
};

// Formats the text into a 512-byte buffer (cut to fit) and shows it through
// the host's message-box handler. Returns the button pressed.
int IdxLib_MessageBox(IdxLibBox kind, const char* szFormat, ...) VANT_PRINTF(2, 3);
// As IdxLib_MessageBox; true only when the answer is Yes.
bool IdxLib_AskYes(IdxLibBox kind, const char* szFormat, ...) VANT_PRINTF(2, 3);

constexpr std::size_t IDXLIB_MESSAGE_SIZE = 512;

// The library's texts, byte for byte.
namespace idxlib_text {
// Loading and saving.
constexpr const char* kLoadCannotOpen = "Cannot open %s to read!\r\nLoad failed!";
constexpr const char* kLoadCannotRead = "Cannot read data from %s !\r\nLoad failed!";
constexpr const char* kLoadNoMemory = "Not enough memory!\r\nLoad failed!";
constexpr const char* kNewFailed = "Failed to create or open %s !\r\nNew failed!";
constexpr const char* kSaveCannotOpen = "Cannot open %s to wirte!\r\nSave failed!";
constexpr const char* kSaveCannotWrite = "Cannot save data to %s !\r\nSave failed!";
constexpr const char* kSaveNullItem = "Error: m_apItems[%d] == NULL!\r\nSave failed!";
// Import and export.
constexpr const char* kImportReplace = "%s is existent in %s, do you want to replease it?";
constexpr const char* kImportCopyFailed = "Copy %s to %s filed!\nLastError = %d";
constexpr const char* kExportSameFile =
    "Destination file path name is sameple with lib file!\nNothing will be copied!";
constexpr const char* kExportReplace = "Destination file is existent, do you want to replease it?";
// ID header file.
constexpr const char* kHeaderCannotCreate = "Cannot create or open %s to write!";
// The name given for a null entry of the table.
constexpr const char* kNullItem = "Null Item";
}  // namespace idxlib_text

// ---------------------------------------------------------------- records
// Little-endian fields.
inline void IdxLib_PutU16(unsigned char* p, WORD v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
inline void IdxLib_PutU32(unsigned char* p, DWORD v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}
inline WORD IdxLib_GetU16(const unsigned char* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }
inline DWORD IdxLib_GetU32(const unsigned char* p)
{
    return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
           (static_cast<DWORD>(p[3]) << 24);
}

// The header's 1160 bytes, field by field.
void IdxLib_WriteHeader(const SVantIndexLibHeader& header, unsigned char* pOut);
void IdxLib_ReadHeader(const unsigned char* pIn, SVantIndexLibHeader& header);
// The 16-byte magic field of a library file.
void IdxLib_WriteMagic(unsigned char* pOut);
bool IdxLib_IsMagic(const unsigned char* pIn);

// ---------------------------------------------------------------- record blocks
// A load's records come from one block of 64 KiB pieces, each beginning
// with a 64-byte header that leads to the block, so that a record finds its
// block from its own address when it is released. The places of a block
// are numbered in table order.
constexpr std::size_t IDXLIB_PIECE_SIZE = std::size_t{64} << 10;
constexpr std::size_t IDXLIB_PIECE_HEADER = 64;
constexpr DWORD IDXLIB_PIECE_RECORDS =
    static_cast<DWORD>((IDXLIB_PIECE_SIZE - IDXLIB_PIECE_HEADER) / sizeof(SVantIdxLibItem));

// Where place i of the block beginning at pBlock lies; arithmetic only.
inline const char* IdxLib_BlockPlace(const char* pBlock, DWORD i)
{
    return pBlock + static_cast<std::size_t>(i / IDXLIB_PIECE_RECORDS) * IDXLIB_PIECE_SIZE + IDXLIB_PIECE_HEADER +
           static_cast<std::size_t>(i % IDXLIB_PIECE_RECORDS) * sizeof(SVantIdxLibItem);
}

// A load of dwCount records begins: the default OnNewItem takes them from a
// block (made at its first call, so that a library that makes its own
// records never has one). EndRecords ends the load's supply; the block then
// lives as long as its records.
void IdxLib_BeginRecords(IdxLibRecordSupply& supply, DWORD dwCount);
void IdxLib_EndRecords(IdxLibRecordSupply& supply);
// A default record: from the load's block while it has places, else from
// the heap; null when memory runs out.
SVantIdxLibItem* IdxLib_NewRecord(IdxLibRecordSupply& supply);

// ---------------------------------------------------------------- table walks
// In a walk over a large table every record is a cache miss of its own: a
// walk at entry i asks for the record a few entries ahead, at the byte of it
// that the walk reads (the start for a release, which reads the virtual
// table, or the ID).
constexpr DWORD IDXLIB_PREFETCH_AHEAD = 16;
inline void IdxLib_PrefetchAhead(SVantIdxLibItem* const* items, DWORD i, DWORD n, bool bId)
{
#if defined(__GNUC__)
    if (i + IDXLIB_PREFETCH_AHEAD < n)
        if (const SVantIdxLibItem* ahead = items[i + IDXLIB_PREFETCH_AHEAD])
            __builtin_prefetch(bId ? static_cast<const void*>(&ahead->m_dwID) : static_cast<const void*>(ahead));
#else
    (void)items, (void)i, (void)n, (void)bId;
#endif
}

// ---------------------------------------------------------------- strings and paths
// Copies at most dstSize - 1 characters and terminates; false when cut.
bool IdxLib_CopyString(char* pDst, std::size_t dstSize, const char* szSrc);
// Appends; false when cut (the destination stays terminated).
bool IdxLib_AppendString(char* pDst, std::size_t dstSize, const char* szSrc);
// a to z become A to Z, nothing else changes.
void IdxLib_MakeUpper(char* sz);

// A pathname from the host in the internal form ('/' becomes '\'), into a
// 520-byte path field. False (and an empty field) when it is null or does not
// fit.
bool IdxLib_HostPath(const char* szHost, char* pDst, std::size_t dstSize = VANT_IDXLIB_PATH_SIZE);
// The folder part of a pathname, up to and with its last backslash. A bare
// file name lies in the current folder: its folder part is empty. False when
// it does not fit.
bool IdxLib_PathPart(char* pDst, std::size_t dstSize, const char* szPathname);
// The part behind the last backslash (a pointer into the argument).
const char* IdxLib_NamePart(const char* szPathname);
// The folder name derived from a library file's name: the file name part
// (at most 127 characters) cut at its last dot (not looked for in the first
// character), followed by a backslash. pDst holds VANT_IDXLIB_NAME_SIZE bytes.
void IdxLib_FolderNameFromFile(const char* szPathname, char* pDst);
// Appends a backslash to a folder name of two or more characters that lacks
// one, when the field has room.
void IdxLib_EndFolderName(char* szFolder, std::size_t size);
// Whether a header's folder name stays inside the library's folder: it does
// not begin with a separator, no part of it between separators is "..", and
// every part is a name the system takes as one (on Windows no drive,
// stream or device name).
bool IdxLib_IsSafeFolderName(const char* szFolder);

// The pathname of an item's data file: the resource path followed by the
// name. The one place where an item name becomes a path: false (and an
// empty buffer) when the name is not a safe file name (Plat_IsSafeFileName)
// or the path does not fit. The two are joined as they are (the resource
// path normally ends with a backslash).
bool IdxLib_ItemPath(const char* szResPath, const char* szName, char* pDst, std::size_t dstSize);

// Sorts a table by ascending unsigned ID, null entries last; items with
// equal IDs end in no particular order.
void IdxLib_SortById(SVantIdxLibItem** apItems, DWORD dwNumber);

// ---------------------------------------------------------------- files
// The length of a file, 0 when there is no regular file of that name (or it
// is over 4 GiB - 1). Nothing is opened, so a pipe cannot make it wait.
DWORD IdxLib_FileLength(const char* szPath);
// The whole file in a new byte array (delete[]) with its length; null when
// it cannot be opened or is no regular file, is empty or over 4 GiB - 1,
// cannot be allocated for or cannot be read whole.
unsigned char* IdxLib_ReadWholeFile(const char* szPath, DWORD* pdwLength);
