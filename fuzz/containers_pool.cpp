// Fuzzes CObjPool: the bytes are a sequence of New, Delete (also of objects
// already free and of foreign pointers), UnInit and Init, each checked
// against a deque of the free order. A fresh object is known by its block
// and index; a block's address is learnt from the first object taken from it.
#include <VantEngineTools.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

namespace {

void Check(bool ok)
{
    if (!ok) std::abort();
}

struct Rec {
    DWORD dwID;
    char szText[60];
    void Clear()
    {
        dwID = 0xFFFFFFFFu;
        std::memset(szText, 0, sizeof szText);
    }
};

bool IsZero(const Rec* r)
{
    static const Rec zero{};
    return std::memcmp(r, &zero, sizeof zero) == 0;
}

bool IsCleared(const Rec* r)
{
    Rec c{};
    c.Clear();
    return std::memcmp(r, &c, sizeof c) == 0;
}

struct Slot {
    Rec* p;  // a returned object, or null for a fresh one
    size_t block, index;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CObjPool<Rec, 3> pool;
    std::deque<Slot> model;
    std::vector<Rec*> base;  // per block, null until learnt
    std::vector<Rec*> lent;
    size_t objects = 0;
    int grow = 0;
    auto addBlock = [&](size_t n) {
        for (size_t i = 0; i < n; ++i) model.push_back({nullptr, base.size(), i});
        base.push_back(nullptr);
        objects += n;
    };
    size_t at = 0;
    auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    while (at < size) {
        const uint8_t op = next();
        switch (op % 6) {
        case 0: case 1: case 2: {
            if (model.empty()) addBlock(grow < 1 ? 1 : static_cast<size_t>(grow));
            const Slot want = model.front();
            model.pop_front();
            Rec* r = pool.New();
            Check(r != nullptr);
            if (want.p) {
                Check(r == want.p && IsCleared(r));
            } else {
                if (!base[want.block]) base[want.block] = r - want.index;
                Check(r == base[want.block] + want.index && IsZero(r));
            }
            r->dwID = op;
            r->szText[op % sizeof r->szText] = 'x';
            lent.push_back(r);
            break;
        }
        case 3: case 4: {
            if (lent.empty()) break;
            const size_t i = next() % lent.size();
            Rec* r = lent[i];
            lent.erase(lent.begin() + static_cast<std::ptrdiff_t>(i));
            pool.Delete(r);
            model.push_back({r, 0, 0});
            if (op & 0x10) pool.Delete(r);  // already free: ignored
            if (op & 0x20) {
                Rec foreign{};
                pool.Delete(&foreign);  // not ours: ignored
                pool.Delete(nullptr);
                Check(foreign.dwID == 0);
            }
            break;
        }
        default: {
            // UnInit, then Init with a new first block and grow count (both
            // may be below 1).
            pool.UnInit();
            model.clear();
            base.clear();
            lent.clear();
            objects = 0;
            const int first = next() % 7 - 1;
            grow = next() % 6 - 2;
            Check(pool.Init(first, grow) == 1);
            if (first > 0) addBlock(static_cast<size_t>(first));
            break;
        }
        }
        Check(pool.GetFreeCount() == model.size());
        Check(pool.GetBlockCount() == base.size());
        Check(static_cast<size_t>(pool.GetTotalSize()) == objects * sizeof(Rec));
    }
    return 0;
}
