// StringTableFiles.cpp: CStringTableMng's header and data files: saving the
// pair, loading the header, and reading texts lazily or all at once.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "common/VantGuard.h"
#include "platform/PlatFile.h"
#include "platform/PlatPath.h"
#include "stringtable/StringTableEntry.h"
#include "stringtable/StringTableFormat.h"
#include "stringtable/VantStringTable.h"

using namespace vant_strtab;

namespace {

// Bytes read ahead at once when many texts are read in one pass.
constexpr size_t kReadWindow = 256 * 1024;

// A table's data file, open for reading texts. Every text range is checked
// against the file before it is read.
class DataFileReader {
public:
    // Opens the file and checks its magic. With bReadAhead the texts are
    // read through a window of kReadWindow bytes, so that texts lying one
    // after another cost one read per window instead of one per text.
    bool Open(const std::string& path, bool bReadAhead)
    {
        VANT_FAIL_IF(path.empty() || !m_file.OpenRead(path.c_str()), false);
        m_nSize = m_file.Size();
        unsigned char prefix[kDataPrefixSize];
        VANT_FAIL_IF(m_nSize < static_cast<int64_t>(kDataPrefixSize), false);
        VANT_FAIL_IF(!m_file.ReadExactAt(prefix, sizeof prefix, 0), false);
        VANT_FAIL_IF(std::memcmp(prefix + kDataMagicAt, kDataMagic, sizeof kDataMagic) != 0, false);
        // Without memory for the window the texts are read one by one.
        if (bReadAhead) m_window.reset(new (std::nothrow) char[kReadWindow]);
        return true;
    }

    // Finds the dwLen bytes at dwOffset: pText points to them (in the
    // read-ahead window, or in szBuffer of VANT_STRING_BUFFER_SIZE bytes)
    // and nText is their length up to the first zero byte. False when the
    // range does not lie within the texts of the file.
    bool ReadText(DWORD dwOffset, DWORD dwLen, char* szBuffer, const char*& pText, size_t& nText)
    {
        VANT_FAIL_IF(dwLen > VANT_STRING_MAX_LEN || dwOffset < kDataPrefixSize, false);
        const int64_t start = dwOffset, end = start + dwLen;
        VANT_FAIL_IF(end > m_nSize, false);
        if (!m_window) {
            VANT_FAIL_IF(!m_file.ReadExactAt(szBuffer, dwLen, start), false);
            pText = szBuffer;
        } else {
            if (start < m_nWindowAt || end > m_nWindowAt + m_nWindowLen) {
                const int64_t want = std::min<int64_t>(static_cast<int64_t>(kReadWindow), m_nSize - start);
                const int64_t got = m_file.ReadAt(m_window.get(), static_cast<size_t>(want), start);
                m_nWindowAt = start;
                m_nWindowLen = got > 0 ? got : 0;
                VANT_FAIL_IF(got < static_cast<int64_t>(dwLen), false);  // the file shrank
            }
            pText = m_window.get() + (start - m_nWindowAt);
        }
        const void* zero = std::memchr(pText, 0, dwLen);
        nText = zero ? static_cast<size_t>(static_cast<const char*>(zero) - pText) : dwLen;
        return true;
    }

private:
    PlatFile m_file;
    int64_t m_nSize = 0;
    std::unique_ptr<char[]> m_window;
    int64_t m_nWindowAt = 0;
    int64_t m_nWindowLen = 0;
};

// An entry whose text is still in the data file: not loaded, with a length
// and a position among the texts. An entry whose text is held in memory
// only has the offset 0: one added with an empty text until it is saved,
// and one that came from an earlier data file.
bool IsPending(const SStringData& entry)
{
    return entry.szString[0] == 0 && entry.dwLen > 0 && entry.dwOffset >= kDataPrefixSize;
}

enum class TextSet { kAll, kPending };

// Asks for the lines of the entry that lies kAhead entries further on in
// memory, which the walk will fill soon (its text's first bytes), while this
// one is filled. Only a hint: nothing there is read.
constexpr size_t kAhead = 8;
inline void PrefetchAhead(const SStringData* entry)
{
#if defined(__GNUC__)
    const uintptr_t ahead = reinterpret_cast<uintptr_t>(entry) + kAhead * sizeof(SStringData);
    __builtin_prefetch(reinterpret_cast<const void*>(ahead), 1);
    __builtin_prefetch(reinterpret_cast<const void*>(ahead + 63), 1);
#else
    (void)entry;
#endif
}

// Reads texts from the data file into the table's entries, opening it once.
// kAll: every entry's text; one that cannot be read stays as it was.
// kPending: the texts still to be loaded, all or none: when one cannot be
// read, the texts read by this call are put back to not loaded and the
// result is false. May throw std::bad_alloc before it changes anything.
// The entries are visited where they lie in the pool, one after another in
// memory (a walk of the map would chase its nodes); each entry is filled on
// its own, so the order changes no result.
bool ReadTexts(const std::string& dataFile, CObjPool<SStringData, 1>& pool, TextSet which)
{
    std::vector<SStringData*> filled;
    if (which == TextSet::kPending) {
        size_t pending = 0;
        pool.ForEachLent([&pending](SStringData* entry) { pending += IsPending(*entry) ? 1 : 0; });
        if (pending == 0) return true;
        filled.reserve(pending);
    }
    DataFileReader reader;
    bool bTried = false, bOpen = false, bFailed = false;
    char buffer[VANT_STRING_BUFFER_SIZE];
    pool.ForEachLent([&](SStringData* entry) {
        PrefetchAhead(entry);
        if (bFailed || (which == TextSet::kPending && !IsPending(*entry))) return;
        if (!bTried) {
            bTried = true;
            bOpen = reader.Open(dataFile, true);
        }
        const char* text = nullptr;
        size_t len = 0;
        if (bOpen && reader.ReadText(entry->dwOffset, entry->dwLen, buffer, text, len)) {
            StoreText(*entry, text, len);
            if (which == TextSet::kPending) filled.push_back(entry);
        } else if (which == TextSet::kPending) {
            bFailed = true;
        }
    });
    if (!bFailed) return true;
    for (SStringData* done : filled) StoreText(*done, "", 0);
    return false;
}

}  // namespace

int CStringTableMng::SaveData(const char* szPath)
{
    VANT_FAIL_IF(!m_bBuild || szPath == nullptr, 0);
    try {
        const std::string base = Plat_InternalPath(szPath);
        const std::string headerPath = base + ".shf", dataPath = base + ".sdf";
        // A folder in place of either file would refuse the second rename
        // after the first had replaced its file.
        VANT_FAIL_IF(Plat_IsDirectory(headerPath.c_str()) || Plat_IsDirectory(dataPath.c_str()), 0);
        // Texts not loaded yet are taken from the data file: one that cannot
        // be read fails the save instead of being saved as zero bytes.
        VANT_FAIL_IF(!ReadTexts(m_strDataFile, m_objPool, TextSet::kPending), 0);

        const size_t count = m_mapData.size();
        // Checked before the size is formed, which would wrap a 32-bit size_t.
        VANT_FAIL_IF(count > kMaxRecords, 0);
        std::vector<unsigned char> header(kHeaderPrefixSize + kRecordSize * count);
        PutPrefix(header.data(), kHeaderMagic, sizeof kHeaderMagic);
        PutU32(header.data() + kHeaderCountAt, static_cast<DWORD>(count));
        std::vector<DWORD> offsets;
        offsets.reserve(count);
        uint64_t pos = kDataPrefixSize;
        unsigned char* record = header.data() + kHeaderPrefixSize;
        for (const auto& [id, entry] : m_mapData) {
            // Only a host writing through GetData can break these.
            VANT_FAIL_IF(entry->dwLen > VANT_STRING_MAX_LEN, 0);
            VANT_FAIL_IF(pos + entry->dwLen > 0xFFFFFFFFu, 0);  // offsets are 32-bit
            PutU32(record + kRecordIdAt, id);
            PutU32(record + kRecordLenAt, entry->dwLen);
            PutU32(record + kRecordOffsetAt, static_cast<DWORD>(pos));
            record += kRecordSize;
            offsets.push_back(static_cast<DWORD>(pos));
            pos += entry->dwLen;
        }

        // Both new files are written beside the old pair and complete before
        // either replaces its old file.
        PlatAtomicFile headerFile, dataFile;
        VANT_FAIL_IF(!headerFile.Open(headerPath.c_str()), 0);
        VANT_FAIL_IF(!headerFile.Write(header.data(), header.size()), 0);
        unsigned char prefix[kDataPrefixSize];
        PutPrefix(prefix, kDataMagic, sizeof kDataMagic);
        VANT_FAIL_IF(!dataFile.Open(dataPath.c_str()), 0);
        VANT_FAIL_IF(!dataFile.Write(prefix, sizeof prefix), 0);
        for (const auto& [id, entry] : m_mapData) VANT_FAIL_IF(!dataFile.Write(entry->szString, entry->dwLen), 0);
        VANT_FAIL_IF(!headerFile.Flush() || !dataFile.Flush(), 0);
        VANT_FAIL_IF(!headerFile.Commit(), 0);
        VANT_FAIL_IF(!dataFile.Commit(), 0);

        // The entries now describe the saved pair.
        size_t i = 0;
        for (auto& [id, entry] : m_mapData) entry->dwOffset = offsets[i++];
        m_strHeaderFile = headerPath;
        m_strDataFile = dataPath;
        return 1;
    } catch (...) {
        return 0;
    }
}

int CStringTableMng::LoadHeader(const char* szPath)
{
    VANT_FAIL_IF(!m_bBuild || szPath == nullptr, 0);
    std::vector<SStringData*> taken;
    size_t merged = 0;
    // The offsets of the entries present, while they are set aside.
    std::vector<DWORD> earlier;
    bool bSetAside = false;
    try {
        const std::string base = Plat_InternalPath(szPath);
        std::string headerPath = base + ".shf", dataPath = base + ".sdf";

        // The whole header is read and checked before the table changes.
        PlatFile file;
        VANT_FAIL_IF(!file.OpenRead(headerPath.c_str()), 0);
        const int64_t size = file.Size();
        unsigned char prefix[kHeaderPrefixSize];
        VANT_FAIL_IF(size < static_cast<int64_t>(kHeaderPrefixSize), 0);
        VANT_FAIL_IF(!file.ReadExactAt(prefix, sizeof prefix, 0), 0);
        VANT_FAIL_IF(std::memcmp(prefix + kHeaderMagicAt, kHeaderMagic, sizeof kHeaderMagic) != 0, 0);
        const DWORD count = GetU32(prefix + kHeaderCountAt);
        VANT_FAIL_IF(count > static_cast<uint64_t>(size - kHeaderPrefixSize) / kRecordSize, 0);
        VANT_FAIL_IF(count > kMaxRecords, 0);  // before the records' size is formed
        std::vector<unsigned char> records(static_cast<size_t>(count) * kRecordSize);
        VANT_FAIL_IF(count > 0 && !file.ReadExactAt(records.data(), records.size(), kHeaderPrefixSize), 0);
        file.Close();
        DWORD maxID = 0;
        for (size_t at = 0; at < records.size(); at += kRecordSize) {
            const DWORD id = GetU32(&records[at + kRecordIdAt]);
            VANT_FAIL_IF(id == VANT_NONE || GetU32(&records[at + kRecordLenAt]) > VANT_STRING_MAX_LEN, 0);
            if (id > maxID) maxID = id;
        }

        // The entries present have their texts in the current data file, at
        // offsets that mean nothing in the new one. Before the table switches
        // files, every text still to be loaded is read, and the entries get
        // the offset 0: their texts are held in memory from now on. A text
        // that cannot be read refuses the merge.
        if (!m_strDataFile.empty() && m_strDataFile != dataPath) {
            earlier.reserve(m_mapData.size());
            VANT_FAIL_IF(!ReadTexts(m_strDataFile, m_objPool, TextSet::kPending), 0);
            for (auto& [id, entry] : m_mapData) {
                earlier.push_back(entry->dwOffset);
                entry->dwOffset = 0;
            }
            bSetAside = true;
        }

        // Merge; for an ID already present the table's entry stays. A pool
        // object is all zero or cleared already. The pool makes room for all
        // of them at once (without it, they come in its usual blocks).
        m_objPool.Reserve(count > INT32_MAX ? INT32_MAX : static_cast<int>(count));
        taken.reserve(count);
        for (size_t at = 0; at < records.size(); at += kRecordSize) {
            SStringData* entry = m_objPool.New();
            if (entry == nullptr) throw std::bad_alloc();
            taken.push_back(entry);
            entry->dwID = GetU32(&records[at + kRecordIdAt]);
            entry->dwLen = GetU32(&records[at + kRecordLenAt]);
            entry->dwOffset = GetU32(&records[at + kRecordOffsetAt]);
            const size_t before = m_mapData.size();
            m_mapData.try_emplace(m_mapData.end(), entry->dwID, entry);
            if (m_mapData.size() == before) {
                m_objPool.Delete(entry);
                taken.back() = nullptr;
            }
            merged = taken.size();
        }
        if (count > 0 && maxID + 1 > m_dwNextID) m_dwNextID = maxID + 1;
        m_strHeaderFile.swap(headerPath);
        m_strDataFile.swap(dataPath);
        return 1;
    } catch (...) {
        // Undo the merge: the first `merged` entries are in the map (or were
        // given back already); one more may have been taken from the pool.
        for (size_t i = 0; i < taken.size(); ++i) {
            if (taken[i] == nullptr) continue;
            if (i < merged) m_mapData.erase(taken[i]->dwID);
            m_objPool.Delete(taken[i]);
        }
        if (bSetAside) {
            size_t i = 0;
            for (auto& [id, entry] : m_mapData) entry->dwOffset = earlier[i++];
        }
        return 0;
    }
}

int CStringTableMng::LoadStringA(DWORD dwID)
{
    SStringData* entry = GetData(dwID);
    VANT_FAIL_IF(entry == nullptr || entry->dwLen > VANT_STRING_MAX_LEN, 0);
    DataFileReader reader;
    VANT_FAIL_IF(!reader.Open(m_strDataFile, false), 0);
    char buffer[VANT_STRING_BUFFER_SIZE];
    const char* text = nullptr;
    size_t len = 0;
    VANT_FAIL_IF(!reader.ReadText(entry->dwOffset, entry->dwLen, buffer, text, len), 0);
    StoreText(*entry, text, len);
    return 1;
}

int CStringTableMng::LoadAllString()
{
    VANT_FAIL_IF(!m_bBuild, 0);
    ReadTexts(m_strDataFile, m_objPool, TextSet::kAll);
    return 1;
}
