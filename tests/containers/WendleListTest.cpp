// CWendleList: sentinels, free chain, every operation's result, ownership of
// nested lists across copies (run under the address sanitizer, a double
// release or a leak fails the test), and a model-based run against std::list.
#include "support/VantTestSupport.h"

#include "containers/VantContainers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <list>
#include <random>
#include <string>
#include <vector>

namespace {

using ParamList = CWendleList<_Param>;
using NpcList = CWendleList<_Npc_Script>;

template <class L>
std::vector<typename L::ListElem*> Walk(L& list)
{
    std::vector<typename L::ListElem*> out;
    for (auto* e = list.Begin(); e; e = e->pNext) out.push_back(e);
    return out;
}

std::vector<std::string> Texts(ParamList& list)
{
    std::vector<std::string> out;
    for (auto* e = list.Begin(); e; e = e->pNext) out.push_back(e->data.szParam);
    return out;
}

ParamList::ListElem* AddParam(ParamList& list, const char* text)
{
    ParamList::ListElem* e = list.GetNewIter();
    if (!e) return nullptr;
    std::snprintf(list.ModifyElement(e)->szParam, sizeof e->data.szParam, "%s", text);
    EXPECT_TRUE(list.AddTail(e));
    return e;
}

// An NPC with `functions` functions of two statements of three parameters.
_Npc_Script MakeNpc(const char* name, DWORD id, int functions)
{
    _Npc_Script npc;
    std::snprintf(npc.szName, sizeof npc.szName, "%s", name);
    npc.dwID = id;
    npc.FunctionList.Init();
    for (int f = 0; f < functions; ++f) {
        auto* fe = npc.FunctionList.GetNewIter();
        std::snprintf(fe->data.szName, sizeof fe->data.szName, "Func%d", f);
        fe->data.StatementList.Init();
        for (int s = 0; s < 2; ++s) {
            auto* se = fe->data.StatementList.GetNewIter();
            std::snprintf(se->data.szStatement, sizeof se->data.szStatement, "Stmt%d.%d", f, s);
            se->data.ParamList.Init();
            for (int p = 0; p < 3; ++p) AddParam(se->data.ParamList, ("P" + std::to_string(p)).c_str());
            fe->data.StatementList.AddTail(se);
        }
        npc.FunctionList.AddTail(fe);
    }
    return npc;
}

// Every text of an NPC tree, in walk order.
std::string Dump(_Npc_Script& npc)
{
    std::string out = std::string(npc.szName) + "#" + std::to_string(npc.dwID);
    for (auto* f = npc.FunctionList.Begin(); f; f = f->pNext) {
        out += " F:" + std::string(f->data.szName);
        for (auto* s = f->data.StatementList.Begin(); s; s = s->pNext) {
            out += " S:" + std::string(s->data.szStatement);
            for (auto* p = s->data.ParamList.Begin(); p; p = p->pNext) out += " P:" + std::string(p->data.szParam);
        }
    }
    return out;
}

TEST(WendleList, AnUnsetListRefusesEverythingAndReleasesNothing)
{
    ParamList list;
    EXPECT_EQ(list.m_pHead, nullptr);
    EXPECT_EQ(list.m_pTail, nullptr);
    EXPECT_EQ(list.m_pFree, nullptr);
    EXPECT_EQ(list.Begin(), nullptr);
    ParamList::ListElem loose{};
    _Param value;
    EXPECT_FALSE(list.AddTail(&loose));
    EXPECT_FALSE(list.AddTail(value));
    EXPECT_FALSE(list.Remove(&loose));
    EXPECT_EQ(list.GetNewIter(), nullptr);  // needs the free sentinel
    list.Empty();
    EXPECT_EQ(list.m_pHead, nullptr);
    EXPECT_EQ(list.Next(nullptr), nullptr);
    EXPECT_EQ(list.ModifyElement(nullptr), nullptr);
}

TEST(WendleList, InitGivesAnEmptyListWhoseSentinelsAreNeverWalked)
{
    ParamList list;
    list.Init();
    ASSERT_NE(list.m_pHead, nullptr);
    ASSERT_NE(list.m_pFree, nullptr);
    EXPECT_NE(list.m_pHead, list.m_pFree);
    EXPECT_EQ(list.m_pTail, list.m_pHead);
    EXPECT_EQ(list.m_pHead->pNext, nullptr);
    EXPECT_EQ(list.Begin(), nullptr);
    auto* a = AddParam(list, "a");
    auto* b = AddParam(list, "b");
    EXPECT_EQ(Walk(list), (std::vector<ParamList::ListElem*>{a, b}));
    EXPECT_EQ(list.Next(a), b);
    EXPECT_EQ(list.Next(b), nullptr);
    EXPECT_EQ(list.m_pTail, b);
    EXPECT_EQ(static_cast<void*>(list.ModifyElement(a)), static_cast<void*>(a));
    EXPECT_EQ(list.ModifyElement(a)->szParam, std::string("a"));
    // A fresh element: empty text, null link.
    auto* fresh = list.GetNewIter();
    EXPECT_EQ(fresh->pNext, nullptr);
    EXPECT_EQ(fresh->data.szParam[0], '\0');
    EXPECT_TRUE(list.AddTail(fresh));
}

TEST(WendleList, AddTailResults)
{
    ParamList list;
    list.Init();
    auto* a = AddParam(list, "a");
    struct Case {
        const char* what;
        ParamList::ListElem* e;
        bool result;
    } cases[] = {
        {"null element: true, tail stays", nullptr, true},
        {"the tail again would loop", a, false},
        {"the head sentinel would loop", list.m_pHead, false},
        {"the free sentinel", list.m_pFree, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(list.AddTail(c.e), c.result) << c.what;
        EXPECT_EQ(list.m_pTail, a) << c.what;
        EXPECT_EQ(Texts(list), (std::vector<std::string>{"a"})) << c.what;
    }
    _Param v;
    std::strcpy(v.szParam, "copied");
    ASSERT_TRUE(list.AddTail(v));
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"a", "copied"}));
    EXPECT_EQ(list.m_pTail->pNext, nullptr);
}

TEST(WendleList, RemoveResultsAndTailRepair)
{
    ParamList list;
    list.Init();
    auto* a = AddParam(list, "a");
    auto* b = AddParam(list, "b");
    auto* c = AddParam(list, "c");
    auto* loose = list.GetNewIter();  // never added

    EXPECT_FALSE(list.Remove(list.m_pHead));
    EXPECT_FALSE(list.Remove(loose));
    EXPECT_FALSE(list.Remove(nullptr));
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"a", "b", "c"}));

    // The tail: its predecessor becomes the tail.
    EXPECT_TRUE(list.Remove(c));
    EXPECT_EQ(list.m_pTail, b);
    EXPECT_FALSE(list.Remove(c));  // on the free chain now
    EXPECT_TRUE(list.Remove(a));
    EXPECT_EQ(list.m_pTail, b);
    EXPECT_TRUE(list.Remove(b));
    EXPECT_EQ(list.m_pTail, list.m_pHead);  // the only element: the sentinel is tail
    EXPECT_EQ(list.Begin(), nullptr);

    // The free chain is last in, first out; a reused element keeps its value.
    auto* r1 = list.GetNewIter();
    EXPECT_EQ(r1, b);
    EXPECT_EQ(r1->pNext, nullptr);
    EXPECT_STREQ(r1->data.szParam, "b");
    ASSERT_TRUE(list.AddTail(r1));
    EXPECT_EQ(list.m_pHead->pNext, r1);  // appended after the head sentinel
    EXPECT_EQ(list.GetNewIter(), a);
    EXPECT_EQ(list.GetNewIter(), c);
    auto* fresh = list.GetNewIter();
    EXPECT_TRUE(fresh != a && fresh != b && fresh != c);
    for (auto* e : {a, c, fresh, loose}) list.AddTail(e);  // the list owns them again
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"b", "a", "c", "", ""}));
}

TEST(WendleList, EmptyReleasesNestedListsOfElementsOnTheFreeChain)
{
    NpcList list;
    list.Init();
    for (int i = 0; i < 3; ++i) {
        _Npc_Script npc = MakeNpc(("npc" + std::to_string(i)).c_str(), static_cast<DWORD>(i), 2);
        ASSERT_TRUE(list.AddTail(npc));
    }
    ASSERT_TRUE(list.Remove(list.Begin()->pNext));  // waits on the free chain with its functions
    list.Empty();  // the leak sanitizer fails the test if anything stays
    EXPECT_EQ(list.m_pHead, nullptr);
    EXPECT_EQ(list.m_pTail, nullptr);
    EXPECT_EQ(list.m_pFree, nullptr);
    EXPECT_EQ(list.Begin(), nullptr);
    EXPECT_FALSE(list.AddTail(nullptr));  // needs Init again
    list.Init();
    EXPECT_EQ(list.Begin(), nullptr);
}

// AddTail(T&): the element shows the caller's three pointers; only the
// element owns them. Destroying both sides in either order releases once.
TEST(WendleList, AddTailOfARecordHandsItsNestedListToTheElement)
{
    for (bool listFirst : {true, false}) {
        auto* list = new NpcList;
        list->Init();
        auto* npc = new _Npc_Script(MakeNpc("guard", 7, 2));
        const std::string before = Dump(*npc);
        ASSERT_TRUE(list->AddTail(*npc));
        _Npc_Script& held = list->m_pTail->data;
        EXPECT_EQ(held.FunctionList.m_pHead, npc->FunctionList.m_pHead);
        EXPECT_EQ(held.FunctionList.m_pTail, npc->FunctionList.m_pTail);
        EXPECT_EQ(held.FunctionList.m_pFree, npc->FunctionList.m_pFree);
        EXPECT_TRUE(held.FunctionList.m_bOwner);
        EXPECT_FALSE(npc->FunctionList.m_bOwner);
        EXPECT_EQ(Dump(held), before);
        // The view still reads the shared functions.
        EXPECT_EQ(Dump(*npc), before);
        if (listFirst) {
            delete list;
            delete npc;  // a view: releases nothing
        } else {
            delete npc;
            EXPECT_EQ(Dump(held), before);  // still intact
            delete list;
        }
    }
}

TEST(WendleList, AddTailOverAReusedElementReleasesItsOldFunctions)
{
    NpcList list;
    list.Init();
    _Npc_Script a = MakeNpc("a", 1, 3);
    ASSERT_TRUE(list.AddTail(a));
    ASSERT_TRUE(list.Remove(list.Begin()));
    // The next AddTail reuses the element; its old functions (owned by it)
    // are released, not leaked.
    _Npc_Script b = MakeNpc("b", 2, 1);
    ASSERT_TRUE(list.AddTail(b));
    EXPECT_EQ(Dump(list.Begin()->data), "b#2 F:Func0 S:Stmt0.0 P:P0 P:P1 P:P2 S:Stmt0.1 P:P0 P:P1 P:P2");

    // The same value again, after its element went to the free chain: the
    // element and the value already share the chains, nothing is released.
    ASSERT_TRUE(list.Remove(list.Begin()));
    ASSERT_TRUE(list.AddTail(b));
    EXPECT_TRUE(list.Begin()->data.FunctionList.m_bOwner);
    EXPECT_EQ(Dump(list.Begin()->data), Dump(b));

    // A value taken from the element it is copied into.
    ASSERT_TRUE(list.Remove(list.Begin()));
    auto* same = list.m_pFree->pNext;
    ASSERT_TRUE(list.AddTail(same->data));
    EXPECT_EQ(list.Begin(), same);
    EXPECT_TRUE(same->data.FunctionList.m_bOwner);
}

// Copies of lists and of records are deep: both sides stay independent and
// each releases its own elements.
TEST(WendleList, CopiesAreDeepAndIndependent)
{
    _Npc_Script original = MakeNpc("orig", 3, 2);
    const std::string text = Dump(original);
    struct Case {
        const char* what;
        int how;
    } cases[] = {{"copy construction", 0}, {"assignment onto a ready list", 1}, {"assignment onto an unset list", 2},
                 {"record copy", 3}};
    for (const Case& c : cases) {
        _Npc_Script copy;
        if (c.how == 0) {
            copy.FunctionList = CWendleList<_Function>(original.FunctionList);
        } else if (c.how == 1) {
            copy.FunctionList.Init();
            copy.FunctionList.AddTail(copy.FunctionList.GetNewIter());
            copy.FunctionList = original.FunctionList;
        } else if (c.how == 2) {
            copy.FunctionList = original.FunctionList;
        } else {
            copy = original;
        }
        std::strcpy(copy.szName, original.szName);
        copy.dwID = original.dwID;
        EXPECT_EQ(Dump(copy), text) << c.what;
        EXPECT_NE(copy.FunctionList.m_pHead, original.FunctionList.m_pHead) << c.what;
        EXPECT_TRUE(copy.FunctionList.m_bOwner) << c.what;
        // Editing the copy leaves the original as it was.
        std::strcpy(copy.FunctionList.Begin()->data.StatementList.Begin()->data.ParamList.Begin()->data.szParam, "X");
        copy.FunctionList.Remove(copy.FunctionList.Begin());
        EXPECT_EQ(Dump(original), text) << c.what;
    }
    // Self-assignment keeps the list.
    CWendleList<_Function>& fl = original.FunctionList;
    fl = *&fl;
    EXPECT_EQ(Dump(original), text);
    // A copy of an unset list is unset.
    ParamList unset;
    ParamList copy(unset);
    EXPECT_EQ(copy.m_pHead, nullptr);
    EXPECT_FALSE(copy.m_bOwner);
}

TEST(WendleList, MovesHandTheChainsOver)
{
    _Npc_Script a = MakeNpc("a", 1, 2);
    const std::string text = Dump(a);
    auto* head = a.FunctionList.m_pHead;
    _Npc_Script b(std::move(a));
    EXPECT_EQ(b.FunctionList.m_pHead, head);
    EXPECT_EQ(a.FunctionList.m_pHead, nullptr);  // NOLINT: moved-from is unset
    EXPECT_EQ(Dump(b), text);
    _Npc_Script c = MakeNpc("c", 2, 1);
    c = std::move(b);  // c's old functions are released
    EXPECT_EQ(c.FunctionList.m_pHead, head);
    EXPECT_EQ(Dump(c), text);

    // A view moved onto its owner: the chains are the same, nothing is
    // released, the owner keeps them.
    NpcList list;
    list.Init();
    list.AddTail(c);
    CWendleList<_Function>& held = list.Begin()->data.FunctionList;
    held = std::move(c.FunctionList);
    EXPECT_EQ(held.m_pHead, head);
    EXPECT_TRUE(held.m_bOwner);
    EXPECT_EQ(c.FunctionList.m_pHead, nullptr);
    EXPECT_EQ(Dump(list.Begin()->data), text);
}

TEST(WendleList, InitReleasesWhatTheListOwnedButNotWhatItOnlyViews)
{
    // Owned: a second Init releases the old elements (the leak sanitizer
    // would report them otherwise).
    ParamList list;
    list.Init();
    AddParam(list, "a");
    list.Remove(AddParam(list, "b"));
    list.Init();
    EXPECT_EQ(list.Begin(), nullptr);
    EXPECT_EQ(list.m_pFree->pNext, nullptr);

    // Viewed: Init starts a new list and leaves the owner's elements alone.
    NpcList npcs;
    npcs.Init();
    _Npc_Script v = MakeNpc("v", 1, 2);
    const std::string text = Dump(v);
    npcs.AddTail(v);
    v.FunctionList.Init();
    EXPECT_TRUE(v.FunctionList.m_bOwner);
    EXPECT_EQ(v.FunctionList.Begin(), nullptr);
    EXPECT_EQ(Dump(npcs.Begin()->data), text);
    // Empty of a view releases nothing either.
    _Npc_Script w = MakeNpc("w", 2, 1);
    npcs.AddTail(w);
    w.FunctionList.Empty();
    EXPECT_EQ(w.FunctionList.m_pHead, nullptr);
    EXPECT_NE(npcs.m_pTail->data.FunctionList.Begin(), nullptr);
}

// Elements are cut from blocks, yet each one stands alone: released with
// delete whatever made it, valid after its list is gone, and never shared
// by two live elements (the address sanitizer checks every release).
TEST(WendleList, ElementsStandAloneWhateverBlockTheyCameFrom)
{
    // An element taken and never linked outlives its emptied list.
    ParamList a;
    a.Init();
    ParamList::ListElem* kept = AddParam(a, "linked") ? a.GetNewIter() : nullptr;
    ASSERT_NE(kept, nullptr);
    std::strcpy(kept->data.szParam, "kept");
    a.Empty();
    EXPECT_STREQ(kept->data.szParam, "kept");
    delete kept;

    // A host's own element joins a list and is released by it; a taken
    // element is given back with delete while the list lives on.
    ParamList b;
    b.Init();
    auto* own = new ParamList::ListElem{};
    std::strcpy(own->data.szParam, "own");
    ASSERT_TRUE(b.AddTail(own));
    delete b.GetNewIter();
    EXPECT_EQ(Texts(b), (std::vector<std::string>{"own"}));

    // Many elements over several blocks: all distinct, all keep their text,
    // and removed ones come back from the free chain before any new one.
    std::vector<ParamList::ListElem*> added;
    for (int i = 0; i < 3000; ++i) added.push_back(AddParam(b, std::to_string(i).c_str()));
    std::vector<ParamList::ListElem*> sorted = added;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    for (int i : {5, 1500, 2999}) ASSERT_TRUE(b.Remove(added[static_cast<size_t>(i)]));
    for (int i : {2999, 1500, 5}) {
        ParamList::ListElem* back = b.GetNewIter();
        EXPECT_EQ(back, added[static_cast<size_t>(i)]);
        b.AddTail(back);  // the list owns it again
    }
    EXPECT_STREQ(added[2998]->data.szParam, "2998");

    // Lists built together share blocks; each still owns its elements, so
    // emptying one leaves the other's intact.
    NpcList npcs;
    npcs.Init();
    ParamList shared;
    shared.CutFromBlockOf(npcs);
    shared.Init();
    for (int i = 0; i < 200; ++i) {
        AddParam(shared, ("s" + std::to_string(i)).c_str());
        npcs.CutFromBlockOf(shared);
        _Npc_Script npc = MakeNpc(("n" + std::to_string(i)).c_str(), static_cast<DWORD>(i), 1);
        ASSERT_TRUE(npcs.AddTail(npc));
        shared.CutFromBlockOf(npcs);
    }
    npcs.Empty();
    ASSERT_EQ(Texts(shared).size(), 200u);
    EXPECT_EQ(Texts(shared)[199], "s199");
    shared.Empty();

    // Large lists built and released again reuse memory without losing any.
    for (int round = 0; round < 3; ++round) {
        ParamList big;
        big.Init();
        for (int i = 0; i < 20000; ++i) AddParam(big, "x");
        EXPECT_EQ(Texts(big).size(), 20000u);
    }
}

// Random operation sequences checked step by step against a std::list of the
// main chain and a stack of the free chain.
TEST(WendleList, FollowsAListModel)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 30; ++round) {
        ParamList other;  // the InitFrom and AddNewTailFrom steps cut from its block
        other.Init();
        ParamList list;
        std::list<ParamList::ListElem*> chain;
        std::vector<ParamList::ListElem*> freeStack;  // top = back
        bool ready = false;
        int serial = 0;
        for (int step = 0; step < 300; ++step) {
            const unsigned op = rng() % 12;
            if (op == 0) {
                if (rng() % 2)
                    list.InitFrom(other.m_pBlock);
                else
                    list.Init();
                chain.clear();
                freeStack.clear();
                ready = true;
            } else if (op == 1 && rng() % 4 == 0) {
                list.Empty();
                chain.clear();
                freeStack.clear();
                ready = false;
            } else if (op < 6) {
                // GetNewIter + fill + AddTail(e), or AddNewTailFrom + fill
                const bool inOneStep = rng() % 2 == 0;
                ParamList::ListElem* e = inOneStep ? list.AddNewTailFrom(other.m_pBlock) : list.GetNewIter();
                if (!ready) {
                    ASSERT_EQ(e, nullptr);
                    continue;
                }
                ASSERT_NE(e, nullptr);
                if (!freeStack.empty()) {
                    ASSERT_EQ(e, freeStack.back()) << "round " << round << " step " << step;
                    freeStack.pop_back();
                }
                ASSERT_EQ(e->pNext, nullptr);
                std::snprintf(list.ModifyElement(e)->szParam, sizeof e->data.szParam, "%d", ++serial);
                if (!inOneStep) {
                    ASSERT_TRUE(list.AddTail(e));
                }
                chain.push_back(e);
            } else if (op < 8) {
                _Param v;
                std::snprintf(v.szParam, sizeof v.szParam, "%d", ++serial);
                const bool reuse = !freeStack.empty();
                ASSERT_EQ(list.AddTail(v), ready);
                if (!ready) continue;
                if (reuse) {
                    ASSERT_EQ(list.m_pTail, freeStack.back());
                    freeStack.pop_back();
                }
                chain.push_back(list.m_pTail);
            } else if (op < 11) {
                // Remove: mostly a chain element, sometimes a free one or the head.
                if (!ready) {
                    ASSERT_FALSE(list.Remove(nullptr));
                    continue;
                }
                const unsigned pick = rng() % 8;
                if (pick == 0) {
                    ASSERT_FALSE(list.Remove(list.m_pHead));
                } else if (pick == 1 && !freeStack.empty()) {
                    ASSERT_FALSE(list.Remove(freeStack[rng() % freeStack.size()]));
                } else if (!chain.empty()) {
                    auto it = chain.begin();
                    std::advance(it, static_cast<long>(rng() % chain.size()));
                    ASSERT_TRUE(list.Remove(*it));
                    freeStack.push_back(*it);
                    chain.erase(it);
                }
            } else {
                ASSERT_EQ(list.AddTail(static_cast<ParamList::ListElem*>(nullptr)), ready);
            }
            // The whole state, every step.
            if (!ready) {
                ASSERT_EQ(list.m_pHead, nullptr);
                ASSERT_EQ(list.Begin(), nullptr);
                continue;
            }
            std::vector<ParamList::ListElem*> want(chain.begin(), chain.end());
            ASSERT_EQ(Walk(list), want) << "round " << round << " step " << step;
            ASSERT_EQ(list.m_pTail, chain.empty() ? list.m_pHead : chain.back());
            std::vector<ParamList::ListElem*> freeWalk;
            for (auto* e = list.m_pFree->pNext; e; e = e->pNext) freeWalk.push_back(e);
            ASSERT_EQ(freeWalk, std::vector<ParamList::ListElem*>(freeStack.rbegin(), freeStack.rend()));
        }
    }
}

}  // namespace
