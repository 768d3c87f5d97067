// Fuzzes CWendleList: the bytes are a sequence of list operations on a
// parameter list, checked against a std::list of the main chain and a stack
// of the free chain, and on an NPC list whose records hold nested lists, so
// that the sanitizers catch any element released twice or never.
#include <VantEngineTools.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <list>
#include <vector>

namespace {

void Check(bool ok)
{
    if (!ok) std::abort();
}

using ParamList = CWendleList<_Param>;
using Elem = ParamList::ListElem;

// An NPC with a few functions, statements and parameters, from two bytes.
void Fill(_Npc_Script& npc, uint8_t a, uint8_t b)
{
    std::snprintf(npc.szName, sizeof npc.szName, "npc%u", a);
    npc.dwID = b;
    npc.FunctionList.Init();
    for (int f = 0; f < a % 3; ++f) {
        auto* fe = npc.FunctionList.GetNewIter();
        if (!fe) return;
        std::snprintf(fe->data.szName, sizeof fe->data.szName, "f%d", f);
        if ((b >> f) & 1) {
            fe->data.StatementList.Init();
            auto* se = fe->data.StatementList.GetNewIter();
            se->data.ParamList.Init();
            for (int p = 0; p < b % 4; ++p) se->data.ParamList.AddTail(se->data.ParamList.GetNewIter());
            fe->data.StatementList.AddTail(se);
        }
        npc.FunctionList.AddTail(fe);
    }
}

void NpcStep(CWendleList<_Npc_Script>& npcs, uint8_t op, uint8_t arg)
{
    switch (op % 7) {
    case 0: {
        _Npc_Script value;  // handed over to the element: destroyed as a view
        Fill(value, op, arg);
        npcs.AddTail(value);
        break;
    }
    case 1: {
        // A reused element gets a fresh nested list, as the script reader does.
        auto* e = npcs.GetNewIter();
        if (!e) break;
        Fill(e->data, arg, op);
        if (!npcs.AddTail(e)) delete e;
        break;
    }
    case 2: {
        auto* e = npcs.Begin();
        for (int i = 0; e && i < arg % 4; ++i) e = npcs.Next(e);
        npcs.Remove(e);
        break;
    }
    case 3:
        npcs.Init();
        break;
    case 4:
        if (arg % 4 == 0) npcs.Empty();
        break;
    case 5: {
        CWendleList<_Npc_Script> copy;
        copy = npcs;  // deep: each side releases its own
        if (copy.Begin()) copy.Remove(copy.Begin());
        break;
    }
    default: {
        auto* e = npcs.Begin();
        if (e) {
            _Npc_Script copy = e->data;  // deep copy of a held record
            npcs.AddTail(copy);
        }
        break;
    }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ParamList list;
    std::list<Elem*> chain;
    std::vector<Elem*> freeStack;  // top = back
    bool ready = false;
    CWendleList<_Npc_Script> npcs;
    npcs.Init();

    size_t at = 0;
    auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    while (at < size) {
        const uint8_t op = next();
        const uint8_t arg = next();
        if (op & 0x80) {
            NpcStep(npcs, op, arg);
            continue;
        }
        switch (op % 6) {
        case 0:
            list.Init();
            chain.clear();
            freeStack.clear();
            ready = true;
            break;
        case 1:
            if (arg % 4 == 0) {
                list.Empty();
                chain.clear();
                freeStack.clear();
                ready = false;
            }
            break;
        case 2: {
            Elem* e = list.GetNewIter();
            Check(ready == (e != nullptr));
            if (!e) break;
            if (!freeStack.empty()) {
                Check(e == freeStack.back());
                freeStack.pop_back();
            }
            Check(e->pNext == nullptr);
            list.ModifyElement(e)->szParam[0] = static_cast<char>(arg);
            Check(list.AddTail(e));
            chain.push_back(e);
            break;
        }
        case 3: {
            _Param v;
            v.szParam[0] = static_cast<char>(arg);
            v.szParam[1] = '\0';
            const bool reuse = !freeStack.empty();
            Check(list.AddTail(v) == ready);
            if (!ready) break;
            if (reuse) {
                Check(list.m_pTail == freeStack.back());
                freeStack.pop_back();
            }
            chain.push_back(list.m_pTail);
            break;
        }
        case 4: {
            if (!ready) {
                Check(!list.Remove(nullptr));
                break;
            }
            if (arg % 5 == 0) {
                Check(!list.Remove(list.m_pHead));
            } else if (arg % 5 == 1 && !freeStack.empty()) {
                Check(!list.Remove(freeStack[arg % freeStack.size()]));
            } else if (!chain.empty()) {
                auto it = chain.begin();
                std::advance(it, static_cast<long>(arg % chain.size()));
                Check(list.Remove(*it));
                freeStack.push_back(*it);
                chain.erase(it);
            }
            break;
        }
        default:
            // Links that would close a loop are refused; a null one is accepted.
            Check(list.AddTail(static_cast<Elem*>(nullptr)) == ready);
            if (ready) {
                Check(!list.AddTail(list.m_pTail));
                Check(!list.AddTail(list.m_pHead));
            }
            break;
        }
        if (!ready) {
            Check(list.Begin() == nullptr);
            continue;
        }
        auto want = chain.begin();
        for (Elem* e = list.Begin(); e; e = list.Next(e), ++want) Check(want != chain.end() && *want == e);
        Check(want == chain.end());
        Check(list.m_pTail == (chain.empty() ? list.m_pHead : chain.back()));
        auto top = freeStack.rbegin();
        for (Elem* e = list.m_pFree->pNext; e; e = e->pNext, ++top) Check(top != freeStack.rend() && *top == e);
        Check(top == freeStack.rend());
    }
    return 0;
}
