// IndexLibLoadSave.cpp: construction, release, hooks, accessors, and
// loading, creating and saving library files.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "common/VantGuard.h"
#include "indexlib/IndexLibInternal.h"
#include "indexlib/IndexLibPackPaths.h"
#include "platform/PlatFile.h"
#include "platform/PlatNewFile.h"

namespace {

// Reads a library file into a table of item records and writes that table back. Load sets the
// paths and leaves the reading to Reload, which builds the new table apart and swaps it in only
// after the last record is read. New empties the object and lets Save write the first file. Save
// sorts or measures the items, writes header and records, and takes over the target's name only
// after the commit. CleanUp is the shared release and leaves the object unloaded, so callers set
// table, header and flags after it.
constexpr DWORD kMaxItems = 0x40000000u;  // a table this large cannot be allocated
// Item records read per system call while loading (about 64 KiB).
constexpr DWORD kRecordsPerRead = 334;

}  // namespace

// ---------------------------------------------------------------- construction
CVantIndexLib::CVantIndexLib()
    : m_bDirty(0), m_bLoaded(0), m_pDataBuffer(nullptr), m_dwDataBufferSize(0), m_LibHeader(),
      m_apItems(nullptr), m_dwFindIndex(VANT_NONE), m_bFindPartial(1), m_bFindNoCase(1),
      m_pShareBuffer(nullptr), m_dwShareBufferSize(0), m_bDataFilePrepared(0), m_pDataFile(nullptr),
      m_dwHeaderPos(static_cast<DWORD>(VANT_IDXLIB_MAGIC_SIZE)), m_nLibFileSize(0)
{
    // Empty strings mean "none yet": Reload refuses an empty library pathname and derives the
    // resource path only while that is empty.
    std::memset(m_szLibPath, 0, sizeof m_szLibPath);
    std::memset(m_szLibPathname, 0, sizeof m_szLibPathname);
    std::memset(m_szResPath, 0, sizeof m_szResPath);
    std::memset(m_szFindName, 0, sizeof m_szFindName);
    std::memset(m_szFindNameTemp, 0, sizeof m_szFindNameTemp);
}

CVantIndexLib::~CVantIndexLib() { CleanUp(); }

// The slot is passed by reference, so the record lands directly in the caller's table. Reload
// treats a negative result and a null slot alike as failure.
HRESULT CVantIndexLib::OnNewItem(SVantIdxLibItem*& pItem)
{
    pItem = IdxLib_NewRecord(m_RecordSupply);
    return pItem ? S_OK : E_OUTOFMEMORY;
}

// Null is accepted because callers pass slots that were never filled: Reload's release after a
// partial load, or CleanUp after RemoveByIndex has emptied the old table. Clearing the caller's
// pointer keeps a slot from being deleted twice.
void CVantIndexLib::OnDeleteItem(SVantIdxLibItem*& pItem)
{
    if (!pItem) return;
    delete pItem;
    pItem = nullptr;
}

// Both stream hooks do nothing by default. Save calls this one after the file is committed; Reload
// calls the other once the new table and header are in place.
void CVantIndexLib::OnSerializeItemsToStreamLib() {}
void CVantIndexLib::OnUnserializeItemsFromStreamLib() {}

// Frees the table and all read state. Of the header only the count is reset: folder name and flags
// stay, which New relies on when it sets the folder name before calling this.
void CVantIndexLib::CleanUp()
{
    if (m_apItems) {
        // The count must still be the one the table was allocated with, so callers change
        // m_dwNumber or m_LibHeader only after this method has run.
        const DWORD n = m_LibHeader.m_dwNumber;
        for (DWORD i = 0; i < n; ++i) {
            IdxLib_PrefetchAhead(m_apItems, i, n, false);
            OnDeleteItem(m_apItems[i]);
        }
        delete[] m_apItems;
        m_apItems = nullptr;
    }
    ++m_dwCleanUps;
    // The cache recognizes its table by address, and a later table may be allocated at the same
    // one.
    m_IdCache.Release();
    m_LibHeader.m_dwNumber = 0;
    // An emptied object counts as changed and not loaded. Reload, New and the removals therefore
    // set both flags again after the call.
    m_bDirty = 1;
    m_bLoaded = 0;
    UnloadDataFromMem();
    UnprepareReadDataFromFile();
    ReleaseItemDataShareBuffer();
}

// ---------------------------------------------------------------- accessors
const SVantIndexLibHeader* CVantIndexLib::GetLibHeader() const { return &m_LibHeader; }
DWORD CVantIndexLib::GetNumber() const { return m_LibHeader.m_dwNumber; }
const char* CVantIndexLib::GetFolder() const { return m_LibHeader.m_szFolder; }
int CVantIndexLib::IsPacked() const { return m_LibHeader.IsPacked(); }
int CVantIndexLib::IsSorted() const { return m_LibHeader.IsSorted(); }
int CVantIndexLib::IsStreamLib() const { return m_LibHeader.IsStreamLib(); }
int CVantIndexLib::IsHaveCustomFlag(DWORD dwMask) const { return m_LibHeader.IsHaveCustomFlag(dwMask); }
void CVantIndexLib::ModifyCustomFlag(DWORD dwAdd, DWORD dwRemove) { m_LibHeader.ModifyCustomFlag(dwAdd, dwRemove); }
void CVantIndexLib::Dirty(int bDirty) { m_bDirty = bDirty; }
int CVantIndexLib::IsDirty() const { return m_bDirty; }
int CVantIndexLib::IsLoaded() const { return m_bLoaded; }
// The path getters hand out the object's own buffers, not copies. Load and New rewrite them in
// place, so a caller that needs the old text must copy it first.
const char* CVantIndexLib::GetLibPath() const { return m_szLibPath; }
const char* CVantIndexLib::GetLibPathname() const { return m_szLibPathname; }
const char* CVantIndexLib::GetResPath() const { return m_szResPath; }

// ---------------------------------------------------------------- loading
HRESULT CVantIndexLib::Load(const char* szPathname, int bInitItems)
{
    char path[VANT_IDXLIB_PATH_SIZE];
    // The path goes to a local buffer before any member changes, so a refused name leaves the
    // object untouched, and szPathname may even be the pointer from GetLibPathname.
    if (!IdxLib_HostPath(szPathname, path, sizeof path)) {
        IdxLib_MessageBox(IdxLibBox::Error, idxlib_text::kLoadCannotOpen, szPathname ? szPathname : "");
        return E_FAIL;
    }
    char oldPathname[VANT_IDXLIB_PATH_SIZE];
    char oldResPath[VANT_IDXLIB_PATH_SIZE];
    // Kept for the way back: Reload works on the member paths, so they have to change before it is
    // known whether the new file can be read.
    std::memcpy(oldPathname, m_szLibPathname, sizeof oldPathname);
    std::memcpy(oldResPath, m_szResPath, sizeof oldResPath);

    std::memcpy(m_szLibPathname, path, sizeof path);
    IdxLib_PathPart(m_szLibPath, sizeof m_szLibPath, m_szLibPathname);
    m_szResPath[0] = 0;  // Reload derives it from the new file

    HRESULT hr = Reload(bInitItems);
    // After a failure the old table is still loaded, so its paths must return with it. The library
    // path is not saved but derived again from the pathname.
    if (hr < 0) {
        std::memcpy(m_szLibPathname, oldPathname, sizeof oldPathname);
        std::memcpy(m_szResPath, oldResPath, sizeof oldResPath);
        IdxLib_PathPart(m_szLibPath, sizeof m_szLibPath, m_szLibPathname);
    }
    return hr;
}

// Until CleanUp below, the old table, header and flags stay as they are, so a failed read keeps
// the loaded library. Only a data file prepared for reading is given up in any case.
HRESULT CVantIndexLib::Reload(int bInitItems)
{
    UnprepareReadDataFromFile();

    PlatFile file;
    if (!m_szLibPathname[0] || !file.OpenRead(m_szLibPathname)) {
        IdxLib_MessageBox(IdxLibBox::Error, idxlib_text::kLoadCannotOpen, m_szLibPathname);
        return E_FAIL;
    }
    // A file that cannot be read, or a record that cannot be made.
    auto refuse = [this](HRESULT hr) {
        IdxLib_MessageBox(IdxLibBox::Error, idxlib_text::kLoadCannotRead, m_szLibPathname);
        return hr;
    };
    auto noMemory = []() {
        IdxLib_MessageBox(IdxLibBox::Error, "%s", idxlib_text::kLoadNoMemory);
        return E_OUTOFMEMORY;
    };
    const int64_t fileSize = file.Size();

    // The file begins with the magic field, or directly with the header.
    unsigned char head[VANT_IDXLIB_MAGIC_SIZE + VANT_IDXLIB_HEADER_SIZE];
    // The read may come up short without being an error: a file without the magic field needs only
    // the header's size. The check below uses the position found, and also catches a failed read
    // that returns a negative count.
    const int64_t got = file.ReadAt(head, sizeof head, 0);
    const DWORD pos = got >= static_cast<int64_t>(VANT_IDXLIB_MAGIC_SIZE) && IdxLib_IsMagic(head)
                          ? static_cast<DWORD>(VANT_IDXLIB_MAGIC_SIZE)
                          : 0;
    VANT_FAIL_IF(got < static_cast<int64_t>(pos + VANT_IDXLIB_HEADER_SIZE), refuse(E_FAIL));
    SVantIndexLibHeader header;
    IdxLib_ReadHeader(head + pos, header);
    VANT_FAIL_IF(!header.IsValid(VANT_IDXLIB_MAJOR_VERSION, VANT_IDXLIB_MINOR_VERSION), refuse(E_FAIL));

    // The field comes straight from the file and may lack a terminator, so it is ended before any
    // string function reads it.
    header.m_szFolder[VANT_IDXLIB_NAME_SIZE - 1] = 0;
    IdxLib_EndFolderName(header.m_szFolder, sizeof header.m_szFolder);
    // A folder name that leads out of the library's folder is not followed.
    VANT_FAIL_IF(!IdxLib_IsSafeFolderName(header.m_szFolder), refuse(E_FAIL));
    // Empty after Load, which cleared it. A direct Reload with a resource path already set keeps
    // that path, whatever folder the file names.
    if (!m_szResPath[0]) {
        IdxLib_PathPart(m_szResPath, sizeof m_szResPath, m_szLibPathname);
        IdxLib_AppendString(m_szResPath, sizeof m_szResPath, header.m_szFolder);
    }

    const DWORD n = header.m_dwNumber;
    SVantIdxLibItem** items = nullptr;
    if (n) {
        VANT_FAIL_IF(n >= kMaxItems, noMemory());
        // The count must fit the file: no table is allocated for records
        // that are not there.
        const int64_t tableStart = static_cast<int64_t>(pos + VANT_IDXLIB_HEADER_SIZE);
        // Dividing keeps the count out of a product. Room for nine and a half records gives 9: a
        // count of 9 passes, 10 is refused. Bytes left over after the table are allowed.
        VANT_FAIL_IF((fileSize - tableStart) / static_cast<int64_t>(VANT_IDXLIB_ITEM_SIZE) < n, refuse(E_FAIL));

        // The table starts with all entries null, so release can walk its full length however few
        // records were made.
        items = new (std::nothrow) SVantIdxLibItem*[n]();
        std::unique_ptr<unsigned char[]> chunk(new (std::nothrow)
                                                   unsigned char[kRecordsPerRead * VANT_IDXLIB_ITEM_SIZE]);
        if (!items || !chunk) {
            delete[] items;
            return noMemory();
        }
        // The default OnNewItem takes this load's records from one block.
        IdxLib_BeginRecords(m_RecordSupply, n);
        // Ends the supply on each way out of this block, including the early returns, where
        // release has already run. On success it ends before CleanUp frees the old table.
        struct EndRecords {
            IdxLibRecordSupply& supply;
            ~EndRecords() { IdxLib_EndRecords(supply); }
        } endRecords{m_RecordSupply};
        auto release = [this, items, n]() {
            for (DWORD i = 0; i < n; ++i) OnDeleteItem(items[i]);
            delete[] items;
        };
        // Items of a stream library are not initialized one by one;
        // OnUnserializeItemsFromStreamLib is called for them at the end.
        const bool initItems = bInitItems && !header.IsStreamLib();
        // With 1000 records the reads take 334, 334 and 332. The limit on n keeps first from
        // wrapping around.
        for (DWORD first = 0; first < n; first += kRecordsPerRead) {
            const DWORD count = std::min(kRecordsPerRead, n - first);
            if (!file.ReadExactAt(chunk.get(), count * VANT_IDXLIB_ITEM_SIZE,
                                  tableStart + static_cast<int64_t>(first) * VANT_IDXLIB_ITEM_SIZE)) {
                release();
                return refuse(E_FAIL);
            }
            for (DWORD j = 0; j < count; ++j) {
                SVantIdxLibItem*& item = items[first + j];
                HRESULT hr = OnNewItem(item);
                // A hook that reports success but leaves the slot null would put a hole in the
                // table, so it is turned into an out-of-memory error.
                if (hr < 0 || !item) {
                    release();
                    return refuse(hr < 0 ? hr : E_OUTOFMEMORY);
                }
                item->ReadFromeBuffer(chunk.get() + j * VANT_IDXLIB_ITEM_SIZE);
                // Runs after the record's fields are read and with the new resource path, but
                // while m_LibHeader and m_apItems still describe the old library.
                if (initItems) item->OnInitFromFile(m_szResPath);
            }
        }
    }
    file.Close();

    // Nothing below can fail the load, so the old library may go now. The order matters: CleanUp
    // needs the old count, and it resets the count and both flags that are set next.
    CleanUp();
    m_LibHeader = header;
    m_apItems = items;
    m_bDirty = 0;
    m_bLoaded = 1;
    m_dwHeaderPos = pos;
    m_nLibFileSize = fileSize;
    if (m_LibHeader.IsStreamLib()) OnUnserializeItemsFromStreamLib();
    return S_OK;
}

// ---------------------------------------------------------------- creating
HRESULT CVantIndexLib::New(const char* szPathname)
{
    char path[VANT_IDXLIB_PATH_SIZE];
    char folder[VANT_IDXLIB_NAME_SIZE];
    char resPath[VANT_IDXLIB_PATH_SIZE];
    path[0] = 0;
    bool ok = IdxLib_HostPath(szPathname, path, sizeof path);
    bool made = false;  // the file is this call's: a failed New removes it
    // Two cases, told apart by made: an existing file must survive a failed New, while a file
    // created here must not be left behind.
    if (ok && Plat_FileExists(path)) {
        // An existing library is replaced only by the complete new one that
        // Save writes: here it is only checked that a file can be made beside.
        PlatAtomicFile probe;
        ok = probe.Open(path);
    } else if (ok) {
        // The file is created first, so that a folder of the same name (a
        // library name without extension) cannot take its place.
        PlatFile created;
        // The handle closes at the end of this branch, before Save opens the same path.
        ok = made = created.OpenWrite(path);
    }
    if (ok) {
        IdxLib_FolderNameFromFile(path, folder);
        ok = IdxLib_IsSafeFolderName(folder) && IdxLib_PathPart(resPath, sizeof resPath, path) &&
             IdxLib_AppendString(resPath, sizeof resPath, folder);
    }
    if (!ok) {
        if (made) Plat_DeleteFile(path);
        IdxLib_MessageBox(IdxLibBox::Error, idxlib_text::kNewFailed, path[0] ? path : (szPathname ? szPathname : ""));
        return E_FAIL;
    }
    std::memcpy(m_LibHeader.m_szFolder, folder, sizeof folder);
    std::memcpy(m_szResPath, resPath, sizeof resPath);
    CleanUp();
    // Set by hand because the Sort that Save calls returns early on an empty table, before it
    // would set the flag. An empty table is in order by nature.
    m_LibHeader.SetSorted(1);
    Plat_CreateDirectory(m_szResPath);  // an existing folder is fine
    // Save refuses an object that is not loaded, so this must come first.
    m_bLoaded = 1;
    m_bDirty = 1;
    const HRESULT hr = Save(path, nullptr, 1, 0, nullptr, 1);
    if (hr < 0 && made) Plat_DeleteFile(path);
    return hr;
}

// ---------------------------------------------------------------- saving
HRESULT CVantIndexLib::Save(const char* szPathname, const char* szHeaderFolder, int bSort, int bUpdateItems,
                            DWORD* pdwCustomFlags, int bUpdateToFile)
{
    // From here to the commit, a failure returns with the library's pathname and its loaded state
    // unchanged.
    VANT_FAIL_IF(!m_bLoaded || m_LibHeader.IsPacked(), E_FAIL);
    // Sort ends with UpdateItems itself, so bUpdateItems counts only when no sort is asked for.
    // With neither, the offsets and sizes are written as they stand.
    if (bSort)
        Sort();
    else if (bUpdateItems)
        UpdateItems();

    char target[VANT_IDXLIB_PATH_SIZE];
    // Without a pathname the library is saved under its current one.
    bool named = szPathname ? IdxLib_HostPath(szPathname, target, sizeof target)
                            : IdxLib_CopyString(target, sizeof target, m_szLibPathname);
    // Written beside the target and put in its place only when whole; a
    // target that could not be opened for writing is refused first.
    PlatAtomicFile out;
    if (!named || !IdxLib_IsFileTarget(target) || !out.Open(target)) {
        IdxLib_MessageBox(IdxLibBox::Error, idxlib_text::kSaveCannotOpen, named ? target : szPathname);
        return E_FAIL;
    }
    auto refuse = [&target]() {
        IdxLib_MessageBox(IdxLibBox::Error, idxlib_text::kSaveCannotWrite, target);
        return E_FAIL;
    };

    IdxLib_EndFolderName(m_LibHeader.m_szFolder, sizeof m_LibHeader.m_szFolder);
    // Has to precede the writing of the header below, or the file would carry the old flags. A
    // null pointer keeps them.
    if (pdwCustomFlags) m_LibHeader.m_dwCustomFlags = *pdwCustomFlags;

    unsigned char head[VANT_IDXLIB_MAGIC_SIZE + VANT_IDXLIB_HEADER_SIZE];
    IdxLib_WriteMagic(head);
    IdxLib_WriteHeader(m_LibHeader, head + VANT_IDXLIB_MAGIC_SIZE);
    VANT_FAIL_IF(!out.Write(head, sizeof head), refuse());

    const bool updateToFile = bUpdateToFile && !m_LibHeader.IsStreamLib();
    unsigned char rec[VANT_IDXLIB_ITEM_SIZE];
    for (DWORD i = 0; i < m_LibHeader.m_dwNumber; ++i) {
        // A null entry stops the save before the commit, since the header already written promises
        // a record for each entry.
        SVantIdxLibItem* item = m_apItems ? m_apItems[i] : nullptr;
        if (!item) {
            IdxLib_MessageBox(IdxLibBox::Error, idxlib_text::kSaveNullItem, static_cast<int>(i));
            return E_FAIL;
        }
        item->SaveToBuffer(rec);
        VANT_FAIL_IF(!out.Write(rec, sizeof rec), refuse());
        // The hook runs after the record was copied and written, so what it changes in the item is
        // not part of this file.
        if (updateToFile) item->OnUpdateToFile(m_szResPath);
    }
    VANT_FAIL_IF(!out.Commit(), refuse());

    if (m_LibHeader.IsStreamLib()) OnSerializeItemsToStreamLib();

    // Only now does the object belong to the new file, so an earlier failure leaves it tied to the
    // old one and still marked as it was.
    std::memcpy(m_szLibPathname, target, sizeof target);
    IdxLib_PathPart(m_szLibPath, sizeof m_szLibPath, m_szLibPathname);
    m_bDirty = 0;
    // The magic field is written each time, so a library loaded from a file without it (position
    // 0) has its header moved by this save.
    m_dwHeaderPos = static_cast<DWORD>(VANT_IDXLIB_MAGIC_SIZE);
    m_nLibFileSize = static_cast<int64_t>(sizeof head) +
                     static_cast<int64_t>(VANT_IDXLIB_ITEM_SIZE) * m_LibHeader.m_dwNumber;

    if (szHeaderFolder) {
        // folder + '\' + library file name + ".h"; its result is not Save's.
        char headerPath[VANT_IDXLIB_PATH_SIZE];
        if (IdxLib_HostPath(szHeaderFolder, headerPath, sizeof headerPath) &&
            IdxLib_AppendString(headerPath, sizeof headerPath, "\\") &&
            IdxLib_AppendString(headerPath, sizeof headerPath, IdxLib_NamePart(m_szLibPathname)) &&
            IdxLib_AppendString(headerPath, sizeof headerPath, ".h"))
            SaveHeaderFile(headerPath);
    }
    return S_OK;
}

// The flag is set before Save because Save acts on it: it skips OnUpdateToFile for the items and
// calls OnSerializeItemsToStreamLib after the commit. S_FALSE, which is not negative, tells that
// nothing had to be done.
HRESULT CVantIndexLib::SaveAsStreamLib()
{
    VANT_FAIL_IF(!m_bLoaded, E_FAIL);
    VANT_FAIL_IF(m_LibHeader.IsStreamLib(), S_FALSE);
    m_LibHeader.SetStreamLib(1);  // refused by a packed library, which Save refuses
    return Save(nullptr, nullptr, 1, 0, nullptr, 1);
}

HRESULT CVantIndexLib::SaveAsUnstreamLib()
{
    VANT_FAIL_IF(!m_bLoaded, E_FAIL);
    VANT_FAIL_IF(!m_LibHeader.IsStreamLib(), S_FALSE);
    // With the flag cleared, Save calls OnUpdateToFile for each item again and leaves out the
    // stream hook.
    m_LibHeader.SetStreamLib(0);
    return Save(nullptr, nullptr, 1, 0, nullptr, 1);
}

// ---------------------------------------------------------------- layout
void CVantIndexLib::UpdateItems()
{
    // A packed library's offsets and sizes are those of its file, and it has
    // no resource files to measure.
    VANT_FAIL_IF_VOID(!m_apItems || m_LibHeader.m_dwNumber == 0 || m_LibHeader.IsPacked());
    DWORD offset = m_LibHeader.GetLibRawSize();
    // The files are measured inside the folder held open, so that the
    // system does not walk the folder's path once for each of them.
    PlatFolder folder;
    IdxLib_OpenResFolder(folder, m_szResPath);
    char path[VANT_IDXLIB_PATH_SIZE];
    for (DWORD i = 0; i < m_LibHeader.m_dwNumber; ++i) {
        SVantIdxLibItem* item = m_apItems[i];
        if (!item) continue;
        // Each offset is the start plus the sizes before it. From a start of 1000, sizes 50, 0 and
        // 70 give offsets 1000, 1050 and 1050. Null entries take no room.
        item->m_dwOffset = offset;
        item->m_dwSize = 0;
        const char* leaf = nullptr;
        if (IdxLib_ItemLeaf(m_szResPath, item->m_szFileName, path, sizeof path, &leaf)) {
            // If the folder could not be opened, the file is measured by its full path instead.
            const int64_t n = folder.IsOpen() ? folder.RegularFileLength(leaf) : IdxLib_FileLength(path);
            // A file that is absent or empty, or whose length does not fit 32 bits, counts as size
            // 0.
            item->m_dwSize = n > 0 && n <= 0xFFFFFFFFll ? static_cast<DWORD>(n) : 0;
        }
        offset += item->m_dwSize;
    }
}

void IdxLib_SortById(SVantIdxLibItem** apItems, DWORD dwNumber)
{
    // Null entries never occur in a loaded library; they go last.
    std::sort(apItems, apItems + dwNumber, [](const SVantIdxLibItem* a, const SVantIdxLibItem* b) {
        // For two nulls this gives false, as std::sort requires: no element may come before its
        // equal. Items with the same ID end up in no particular order.
        if (!b) return a != nullptr;
        return a && a->m_dwID < b->m_dwID;
    });
}

void CVantIndexLib::Sort()
{
    VANT_FAIL_IF_VOID(!m_apItems || m_LibHeader.m_dwNumber == 0);
    IdxLib_SortById(m_apItems, m_LibHeader.m_dwNumber);
    // Set only after the table is in order, because GetIndexFormID chooses the halving search by
    // this flag. The ID cache needs no reset: its answers are checked against the records.
    m_LibHeader.SetSorted(1);
    // Offsets follow table order, so they are worked out again after the items have moved.
    UpdateItems();
    m_bDirty = 1;
}
