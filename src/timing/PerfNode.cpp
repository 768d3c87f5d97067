// PerfNode.cpp: one timed stretch of a call path.
#include "platform/PlatTime.h"
#include "timing/PerfTree.h"

// Counts the entries of one node and adds up the ticks spent in it. Only the outermost Call reads
// the start time and only the Return that brings the depth back to 0 adds to the total, so a
// recursive stretch is timed once. Destruction and Reset leave the walking to PerfTreeAccess,
// which follows links instead of recursing.
CPerfNode::CPerfNode(const char* pszName, CPerfNode* pParent)
    : m_pszName(pszName),
      m_nTotalCalls(0),
      m_i64TotalTime(0),
      m_i64StartTime(0),
      m_nRecursionCounter(0),
      m_pParent(pParent),
      m_pChild(nullptr),
      m_pSibling(nullptr),
      m_nIndex(0)
{
}

CPerfNode::CPerfNode(const char* pszName) : CPerfNode(pszName, nullptr) {}

// The delegated constructor nulls the links first, since the assignment leaves them alone.
CPerfNode::CPerfNode(const CPerfNode& other) : CPerfNode(other.m_pszName, nullptr) { *this = other; }

CPerfNode& CPerfNode::operator=(const CPerfNode& other)
{
    // Values only: the links stay, so no subtree ever has two owners.
    m_pszName = other.m_pszName;
    m_nTotalCalls = other.m_nTotalCalls;
    m_i64TotalTime = other.m_i64TotalTime;
    m_i64StartTime = other.m_i64StartTime;
    m_nRecursionCounter = other.m_nRecursionCounter;
    m_nIndex = other.m_nIndex;
    return *this;
}

CPerfNode::~CPerfNode()
{
    // DestroyChain deletes nodes whose child and sibling links are null, so this destructor finds
    // nothing to do for them and does not nest.
    PerfTreeAccess::DestroyChain(m_pChild);
    PerfTreeAccess::DestroyChain(m_pSibling);
}

void CPerfNode::Call()
{
    m_nTotalCalls = static_cast<int32_t>(static_cast<uint32_t>(m_nTotalCalls) + 1u);  // wraps, as loaded counts may
    if (m_nRecursionCounter++ == 0) m_i64StartTime = static_cast<int64_t>(Plat_ReadTimeStamp());
}

bool CPerfNode::Return()
{
    // A Reset while the node is open leaves the count at 0, so without a further Call the stretch
    // is not added.
    if (--m_nRecursionCounter == 0 && m_nTotalCalls != 0)
        m_i64TotalTime = static_cast<int64_t>(static_cast<uint64_t>(m_i64TotalTime) + Plat_ReadTimeStamp() -
                                              static_cast<uint64_t>(m_i64StartTime));
    return m_nRecursionCounter == 0;
}

void CPerfNode::Reset()
{
    // Depth and start time stay, so open samples can still be closed by Return.
    PerfTreeAccess::ForEach(this, [](CPerfNode& n) {
        PerfTreeAccess::Calls(n) = 0;
        PerfTreeAccess::Time(n) = 0;
    });
}

const char* CPerfNode::GetName() { return m_pszName; }
CPerfNode* CPerfNode::GetParent() { return m_pParent; }
CPerfNode* CPerfNode::GetChild() { return m_pChild; }
CPerfNode* CPerfNode::GetSibling() { return m_pSibling; }
int CPerfNode::GetIndex() { return m_nIndex; }
int CPerfNode::GetTotalCalls() { return m_nTotalCalls; }
int64_t CPerfNode::GetTotalTime() { return m_i64TotalTime; }
