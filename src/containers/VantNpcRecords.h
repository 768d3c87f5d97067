// VantNpcRecords.h: the records of NPC scripts and their exported lists
// (included by VantContainers.h; include that one).
#pragma once

#include "common/VantCommon.h"
#include "containers/VantWendleList.h"

#include <cstring>
#include <type_traits>

// The records nest through CWendleList: an NPC holds its functions, a
// function its statements, a statement its parameters. Text fields are
// zero-terminated; a new record has empty texts, id 0 and unset lists.
// Copying a record copies its nested lists deeply; adding one with
// CWendleList::AddTail(T&) hands its nested list over to the element (see
// VantWendleList.h).

// Field sizes of the records, terminator included: script names, texts.
constexpr int VANT_NPC_NAME_SIZE = 64;
constexpr int VANT_NPC_TEXT_SIZE = 128;

// One parameter of a statement.
struct _Param {
    char szParam[VANT_NPC_TEXT_SIZE];  // the parameter's text
    _Param() { szParam[0] = '\0'; }
};

// Each record's constructor sets its first text's terminator (and, through
// the nested list's constructor, that list's fields): its elements need no
// clearing beyond that.
struct _Statement;
struct _Function;
struct _Npc_Script;
template <> struct WendleValueSetsItself<_Param> : std::true_type {};
template <> struct WendleValueSetsItself<_Statement> : std::true_type {};
template <> struct WendleValueSetsItself<_Function> : std::true_type {};
template <> struct WendleValueSetsItself<_Npc_Script> : std::true_type {};

// The library exports, for each record, exactly the list operations its
// readers and hosts are offered; the others are built inline where used.
#define VANT_WENDLE_EXPORT_COMMON(T)                                                        \
    template <> VANT_API CWendleList<T>::CWendleList();                                     \
    template <> VANT_API CWendleList<T>::~CWendleList();                                    \
    template <> VANT_API CWendleList<T>& CWendleList<T>::operator=(const CWendleList<T>&); \
    template <> VANT_API void CWendleList<T>::Init();                                       \
    template <> VANT_API void CWendleList<T>::Empty();                                      \
    template <> VANT_API CWendleList<T>::ListElem* CWendleList<T>::GetNewIter();            \
    template <> VANT_API bool CWendleList<T>::AddTail(CWendleList<T>::ListElem*);           \
    template <> VANT_API CWendleList<T>::ListElem* CWendleList<T>::Begin();                 \
    template <> VANT_API T* CWendleList<T>::ModifyElement(CWendleList<T>::ListElem*);
#define VANT_WENDLE_EXPORT_NEXT(T) \
    template <> VANT_API CWendleList<T>::ListElem* CWendleList<T>::Next(CWendleList<T>::ListElem*);
#define VANT_WENDLE_EXPORT_EDIT(T)                     \
    template <> VANT_API bool CWendleList<T>::AddTail(T&); \
    template <> VANT_API bool CWendleList<T>::Remove(CWendleList<T>::ListElem*);

VANT_WENDLE_EXPORT_COMMON(_Param)

// One statement of a function and its parameters.
struct _Statement {
    char szStatement[VANT_NPC_TEXT_SIZE];  // the statement's text
    CWendleList<_Param> ParamList;  // its parameters, in order
    _Statement() { szStatement[0] = '\0'; }
};

VANT_WENDLE_EXPORT_COMMON(_Statement)

// One function of a script and its statements.
struct _Function {
    char szName[VANT_NPC_TEXT_SIZE];  // the function's name
    CWendleList<_Statement> StatementList;  // its statements, in order
    _Function() { szName[0] = '\0'; }
};

VANT_WENDLE_EXPORT_COMMON(_Function)
VANT_WENDLE_EXPORT_NEXT(_Function)

// One NPC script: its name, ID and functions.
struct _Npc_Script {
    char szName[VANT_NPC_NAME_SIZE];  // the script's name
    DWORD dwID;  // the script's ID
    CWendleList<_Function> FunctionList;  // its functions, in order
    _Npc_Script() : dwID(0) { szName[0] = '\0'; }
};

VANT_WENDLE_EXPORT_COMMON(_Npc_Script)
VANT_WENDLE_EXPORT_NEXT(_Npc_Script)
VANT_WENDLE_EXPORT_EDIT(_Npc_Script)

// An element and its value share one address: GetNpcPointer and
// GetFlagPointer hand out values that are elements.
static_assert(std::is_standard_layout<CWendleList<_Npc_Script>::ListElem>::value &&
                  std::is_standard_layout<CWendleList<_Function>::ListElem>::value &&
                  std::is_standard_layout<CWendleList<_Statement>::ListElem>::value &&
                  std::is_standard_layout<CWendleList<_Param>::ListElem>::value,
              "list elements of the NPC records start with their value");

#undef VANT_WENDLE_EXPORT_COMMON
#undef VANT_WENDLE_EXPORT_NEXT
#undef VANT_WENDLE_EXPORT_EDIT

// Flat copies for CWendleList::AddTail(T&): texts and id copied, the nested
// list taken over (the source keeps its pointers as a view).
inline void WendleTakeOver(_Statement& dst, _Statement& src)
{
    if (&dst == &src) return;
    std::memcpy(dst.szStatement, src.szStatement, sizeof dst.szStatement);
    dst.ParamList.TakeOver(src.ParamList);
}

// The same for a function: name copied, statement list taken over.
inline void WendleTakeOver(_Function& dst, _Function& src)
{
    if (&dst == &src) return;
    std::memcpy(dst.szName, src.szName, sizeof dst.szName);
    dst.StatementList.TakeOver(src.StatementList);
}

// The same for a script: name and ID copied, function list taken over.
inline void WendleTakeOver(_Npc_Script& dst, _Npc_Script& src)
{
    if (&dst == &src) return;
    std::memcpy(dst.szName, src.szName, sizeof dst.szName);
    dst.dwID = src.dwID;
    dst.FunctionList.TakeOver(src.FunctionList);
}
