// PerfTree.h: the profiler's own walks over a node tree (not installed).
//
// Trees rebuilt from a file can be as deep as the file has nodes, so no walk
// here recurses: they follow the child, sibling and parent links instead.
#pragma once

#include <cstdint>

#include "timing/VantTiming.h"

struct PerfTreeAccess {
    // Calls fn(node) for first, every later sibling of first and all their
    // descendants, parents before children. The parent links must agree with
    // the child lists, as they do in every tree the manager builds.
    template <class Fn>
    static void ForEach(CPerfNode* first, Fn&& fn)
    {
        if (!first) return;
        CPerfNode* const top = first->m_pParent;
        CPerfNode* n = first;
        while (n) {
            fn(*n);
            if (n->m_pChild) {
                n = n->m_pChild;
                continue;
            }
            for (;;) {
                if (n->m_pSibling) {
                    n = n->m_pSibling;
                    break;
                }
                if (n->m_pParent == top || !n->m_pParent) return;
                n = n->m_pParent;
            }
        }
    }

    // Destroys a node chain: each node, its later siblings and all their
    // descendants. A right rotation (first child up, its parent down as the
    // child's sibling) turns the tree into one sibling list as it goes, so
    // every node is deleted with null links and no stack is needed.
    static void DestroyChain(CPerfNode* n)
    {
        while (n) {
            if (CPerfNode* c = n->m_pChild) {
                n->m_pChild = c->m_pSibling;
                c->m_pSibling = n;
                n = c;
            } else {
                CPerfNode* next = n->m_pSibling;
                n->m_pSibling = nullptr;
                delete n;
                n = next;
            }
        }
    }

    static CPerfNode*& Child(CPerfNode& n) { return n.m_pChild; }
    static CPerfNode*& Sibling(CPerfNode& n) { return n.m_pSibling; }
    static CPerfNode*& Parent(CPerfNode& n) { return n.m_pParent; }
    static int32_t& Index(CPerfNode& n) { return n.m_nIndex; }
    static int32_t& Calls(CPerfNode& n) { return n.m_nTotalCalls; }
    static int64_t& Time(CPerfNode& n) { return n.m_i64TotalTime; }
    static const char*& Name(CPerfNode& n) { return n.m_pszName; }
};

// The process-wide tick rate behind PerfGetTickRate.
void Perf_SetTickRate(int64_t i64Rate);

// The rate from two samples of the millisecond tick count and of the
// time-stamp counter; the previous rate when no millisecond passed.
int64_t Perf_RateFromSamples(DWORD dwTick0, uint64_t qwStamp0, DWORD dwTick1, uint64_t qwStamp1,
                             int64_t i64Previous);
