// StringTableMng.cpp: CStringTableMng, the table in memory (its files are
// read and written in StringTableFiles.cpp).
#include <new>

#include "common/VantGuard.h"
#include "stringtable/StringTableEntry.h"
#include "stringtable/VantStringTable.h"

namespace {

constexpr int kPoolFirstBlock = 1000;
constexpr int kPoolGrowCount = 100;

// Length of szText, or nLimit if it is not terminated before nLimit bytes.
size_t BoundedLength(const char* szText, size_t nLimit)
{
    size_t n = 0;
    while (n < nLimit && szText[n] != 0) ++n;
    return n;
}

}  // namespace

CStringTableMng::CStringTableMng() : m_bBuild(0), m_dwNextID(VANT_STRING_FIRST_AUTO_ID) {}

CStringTableMng::~CStringTableMng()
{
    if (m_bBuild) Release();
}

CStringTableMng::CStringTableMng(const CStringTableMng& other)
    : m_bBuild(0), m_dwNextID(VANT_STRING_FIRST_AUTO_ID)
{
    CopyEntriesFrom(other);
}

CStringTableMng& CStringTableMng::operator=(const CStringTableMng& other)
{
    if (this != &other) {
        Release();
        CopyEntriesFrom(other);
    }
    return *this;
}

// On an empty, unbuilt table: builds it if the other is built and copies
// every entry into entries of its own. Should memory run out, the copy is
// left built and empty.
void CStringTableMng::CopyEntriesFrom(const CStringTableMng& other)
{
    try {
        m_strHeaderFile = other.m_strHeaderFile;
        m_strDataFile = other.m_strDataFile;
        m_dwNextID = other.m_dwNextID;
        if (!other.m_bBuild || !Build()) return;
        for (const auto& [id, source] : other.m_mapData) {
            SStringData* entry = m_objPool.New();
            if (!entry) {
                ClearAllData();
                return;
            }
            *entry = *source;
            try {
                m_mapData.emplace_hint(m_mapData.end(), id, entry);
            } catch (...) {
                m_objPool.Delete(entry);
                throw;
            }
        }
    } catch (...) {
        ClearAllData();
    }
}

int CStringTableMng::Build()
{
    VANT_FAIL_IF(m_bBuild, 0);
    VANT_FAIL_IF(!m_objPool.Init(kPoolFirstBlock, kPoolGrowCount), 0);
    m_bBuild = 1;
    return 1;
}

void CStringTableMng::Release()
{
    VANT_FAIL_IF_VOID(!m_bBuild);
    // Freeing the pool ends every entry at once; handing each one back first
    // would only clear memory about to be freed.
    m_mapData.clear();
    m_objPool.UnInit();
    Clear();
}

void CStringTableMng::Clear()
{
    m_bBuild = 0;
    m_dwNextID = VANT_STRING_FIRST_AUTO_ID;
}

int CStringTableMng::IsBuild() const { return m_bBuild; }

void CStringTableMng::ClearAllData()
{
    for (auto& [id, entry] : m_mapData) m_objPool.Delete(entry);
    m_mapData.clear();
}

DWORD CStringTableMng::AddString(const char* szText, DWORD nLen, DWORD dwID)
{
    VANT_FAIL_IF(!m_bBuild, VANT_NONE);
    VANT_FAIL_IF(szText == nullptr || nLen == 0 || nLen > VANT_STRING_MAX_LEN, VANT_NONE);
    const size_t textLen = BoundedLength(szText, nLen + 1);
    VANT_FAIL_IF(textLen > nLen, VANT_NONE);

    const bool bAutomatic = dwID == VANT_NONE;
    if (bAutomatic) {
        VANT_FAIL_IF(m_dwNextID == VANT_NONE, VANT_NONE);  // IDs used up
        dwID = m_dwNextID++;
    }
    VANT_FAIL_IF(m_mapData.count(dwID) != 0, VANT_NONE);

    SStringData* entry = m_objPool.New();
    VANT_FAIL_IF(entry == nullptr, VANT_NONE);
    entry->Clear();
    entry->dwID = dwID;
    entry->dwLen = nLen;
    vant_strtab::StoreText(*entry, szText, textLen);
    try {
        m_mapData.emplace(dwID, entry);
    } catch (...) {
        m_objPool.Delete(entry);
        return VANT_NONE;
    }
    if (!bAutomatic && dwID + 1 > m_dwNextID) m_dwNextID = dwID + 1;
    return dwID;
}

int CStringTableMng::DelString(DWORD dwID)
{
    auto it = m_mapData.find(dwID);
    VANT_FAIL_IF(it == m_mapData.end() || it->second == nullptr, 0);
    SStringData* entry = it->second;
    m_mapData.erase(it);
    m_objPool.Delete(entry);
    return 1;
}

SStringData* CStringTableMng::GetData(DWORD dwID)
{
    auto it = m_mapData.find(dwID);
    return it == m_mapData.end() ? nullptr : it->second;
}

const char* CStringTableMng::GetString(DWORD dwID)
{
    SStringData* entry = GetData(dwID);
    VANT_FAIL_IF(entry == nullptr, nullptr);
    if (entry->szString[0] == 0) LoadStringA(dwID);
    return entry->szString;
}

DWORD CStringTableMng::GetStringCount() const { return static_cast<DWORD>(m_mapData.size()); }

const CStringTableMng::DataMap* CStringTableMng::GetDataList() const { return &m_mapData; }

int CStringTableMng::SortStringTable() { return 0; }
