// PerfIterator.cpp: a cursor over one level of a profiler tree.
#include "timing/VantTiming.h"

// Walks a profiler tree one level at a time, using a parent node and a cursor among its children.
// First and Next move the cursor along the sibling links until it is null, which IsDone reports.
// EnterChild and EnterParent change the level and put the cursor on the new level's first child.
// The iterator holds plain pointers, so the tree has to outlive it.
CPerfIterator::CPerfIterator(CPerfNode* pStart)
    : m_pCurrentParent(pStart), m_pCurrentChild(pStart ? pStart->GetChild() : nullptr)
{
}

CPerfIterator& CPerfIterator::operator=(const CPerfIterator& other) = default;

CPerfNode* CPerfIterator::First()
{
    m_pCurrentChild = m_pCurrentParent ? m_pCurrentParent->GetChild() : nullptr;
    return m_pCurrentChild;
}

CPerfNode* CPerfIterator::Next()
{
    // Once past the end the cursor stays null, so further calls do no harm.
    if (m_pCurrentChild) m_pCurrentChild = m_pCurrentChild->GetSibling();
    return m_pCurrentChild;
}

bool CPerfIterator::IsDone() { return m_pCurrentChild == nullptr; }

void CPerfIterator::EnterChild(int nIndex)
{
    if (nIndex < 0 || !m_pCurrentParent) {
        m_pCurrentChild = nullptr;
        return;
    }
    CPerfNode* n = m_pCurrentParent->GetChild();
    // Counts from the first child, wherever the cursor is: index 2 follows two sibling links.
    for (; n && nIndex > 0; --nIndex) n = n->GetSibling();
    m_pCurrentChild = n;
    // If the index is past the last child, the parent is kept and the cursor is left null.
    if (n) {
        m_pCurrentParent = n;
        m_pCurrentChild = n->GetChild();
    }
}

void CPerfIterator::EnterParent()
{
    if (!m_pCurrentParent) return;
    // At the root there is no parent, so the level stays and the cursor just returns to the first
    // child.
    if (CPerfNode* up = m_pCurrentParent->GetParent()) m_pCurrentParent = up;
    m_pCurrentChild = m_pCurrentParent->GetChild();
}

int CPerfIterator::GetTotalChild()
{
    int n = 0;
    for (CPerfNode* c = m_pCurrentParent ? m_pCurrentParent->GetChild() : nullptr; c; c = c->GetSibling()) ++n;
    return n;
}

CPerfNode* CPerfIterator::Parent() { return m_pCurrentParent; }

const char* CPerfIterator::GetCurrentName() { return m_pCurrentChild ? m_pCurrentChild->GetName() : nullptr; }
int CPerfIterator::GetCurrentTotalCalls() { return m_pCurrentChild ? m_pCurrentChild->GetTotalCalls() : 0; }
int64_t CPerfIterator::GetCurrentTotalTime() { return m_pCurrentChild ? m_pCurrentChild->GetTotalTime() : 0; }
const char* CPerfIterator::GetCurrentParentName()
{
    return m_pCurrentParent ? m_pCurrentParent->GetName() : nullptr;
}
int CPerfIterator::GetCurrentParentTotalCalls()
{
    return m_pCurrentParent ? m_pCurrentParent->GetTotalCalls() : 0;
}
int64_t CPerfIterator::GetCurrentParentTotalTime()
{
    return m_pCurrentParent ? m_pCurrentParent->GetTotalTime() : 0;
}
