// The list operations the library exports for the NPC script records; each
// is the shared body of VantWendleList.h.
#include "containers/VantContainers.h"

// Stamps out, for one record type T, the explicit specialisations that give the list its exported
// members, most of them handing straight on to the shared Impl bodies. The head is a node without
// a visible element: Begin() steps past it to pNext, and gives null while no head exists. A caller
// takes a node from GetNewIter(), fills it through ModifyElement() and links it with AddTail().
// Assignment builds a full copy first and then moves it in, so a copy that throws leaves the
// target as it was. The destructor empties the list only if it has a head, but calls DropBlock()
// in either case.
#define VANT_WENDLE_DEFINE_COMMON(T)                                                           \
    template <> CWendleList<T>::CWendleList()                                                  \
        : m_pHead(nullptr), m_pTail(nullptr), m_pFree(nullptr), m_bOwner(false), m_pBlock(nullptr) {} \
    template <> CWendleList<T>::~CWendleList()                                                 \
    {                                                                                          \
        if (m_pHead) EmptyImpl();                                                              \
        DropBlock();                                                                           \
    }                                                                                          \
    template <> CWendleList<T>& CWendleList<T>::operator=(const CWendleList<T>& other)         \
    {                                                                                          \
        if (this != &other) {                                                                  \
            CWendleList<T> copy(other);                                                        \
            *this = static_cast<CWendleList<T>&&>(copy);                                       \
        }                                                                                      \
        return *this;                                                                          \
    }                                                                                          \
    template <> void CWendleList<T>::Init() { InitImpl(); }                                    \
    template <> void CWendleList<T>::Empty() { EmptyImpl(); }                                  \
    template <> CWendleList<T>::ListElem* CWendleList<T>::GetNewIter() { return TakeElem(); }  \
    template <> bool CWendleList<T>::AddTail(CWendleList<T>::ListElem* e) { return LinkImpl(e); } \
    template <> CWendleList<T>::ListElem* CWendleList<T>::Begin()                              \
    {                                                                                          \
        return m_pHead ? m_pHead->pNext : nullptr;                                             \
    }                                                                                          \
    template <> T* CWendleList<T>::ModifyElement(CWendleList<T>::ListElem* e)                  \
    {                                                                                          \
        return e ? &e->data : nullptr;                                                         \
    }
// Follows pNext without checking which list the element belongs to. Null gives null, so
// Next(Begin()) is harmless on a list that has no head yet.
#define VANT_WENDLE_DEFINE_NEXT(T)                                                             \
    template <> CWendleList<T>::ListElem* CWendleList<T>::Next(CWendleList<T>::ListElem* e)    \
    {                                                                                          \
        return e ? e->pNext : nullptr;                                                         \
    }
// This AddTail overload takes a value and goes through AddValueImpl, while the one in the common
// set links a node the caller already holds.
#define VANT_WENDLE_DEFINE_EDIT(T)                                                             \
    template <> bool CWendleList<T>::AddTail(T& value) { return AddValueImpl(value); }         \
    template <> bool CWendleList<T>::Remove(CWendleList<T>::ListElem* e) { return RemoveImpl(e); }

// Full specialisations are ordinary functions to the linker, so each macro may be expanded only
// once per type in the whole program. _Param and _Statement get the common set alone, _Function
// adds Next, and _Npc_Script takes all three.
VANT_WENDLE_DEFINE_COMMON(_Param)
VANT_WENDLE_DEFINE_COMMON(_Statement)
VANT_WENDLE_DEFINE_COMMON(_Function)
VANT_WENDLE_DEFINE_NEXT(_Function)
VANT_WENDLE_DEFINE_COMMON(_Npc_Script)
VANT_WENDLE_DEFINE_NEXT(_Npc_Script)
VANT_WENDLE_DEFINE_EDIT(_Npc_Script)
