// Fuzzes CVantPointerArray: the bytes are a sequence of operations, each
// checked against a plain model (a vector of slots and the counters).
#include <VantEngineTools.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "support/PointerArrayModel.h"

namespace {

// Unlike assert, this also stops the run in builds with NDEBUG.
void Check(bool ok)
{
    if (!ok) std::abort();
}

}  // namespace

// Every operation is applied to the array and to the model, their results are compared, and then
// the whole visible state is compared, so a divergence is caught at the step that caused it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CVantPointerArray arr;
    vant_test::PointerArrayModel m;
    size_t at = 0;
    // Past the end it yields zeros, so an operation cut short by the input still runs with defined
    // arguments.
    auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    while (at < size) {
        // The same byte selects the operation and carries its flags: 22 (0x16) gives 22 % 11 = 0,
        // a Build with packed set, while 33 (0x21) is a Build with only autoShrink set.
        const uint8_t op = next();
        const uint8_t arg = next();
        // Pointer values 1..32 (never dereferenced); 0 is the null pointer.
        void* p = arg % 33 ? reinterpret_cast<void*>(uintptr_t{16} * (arg % 33)) : nullptr;
        switch (op % 11) {
        case 0: {
            const DWORD cap = arg % 9;  // 0 is refused
            const DWORD grow = next() % 5;
            const bool packed = op & 0x10, autoShrink = op & 0x20;
            // The fourth argument is not passed to the model, so it must not influence anything
            // compared below.
            const HRESULT hr = arr.Build(cap, packed, grow, next(), autoShrink);
            Check(hr == (cap ? S_OK : E_INVALIDARG));
            // The model stays as it was after a refused Build, which requires the array to keep
            // its old contents too.
            if (cap) m.Build(cap, packed, grow, autoShrink);
            break;
        }
        case 1: case 2:
            Check(arr.InsertPointer(p, op & 0x10) == m.Insert(p, op & 0x10, false));
            break;
        case 3: case 4:
            Check(arr.InsertPointerGrow(p, op & 0x10) == m.Insert(p, op & 0x10, true));
            break;
        case 5: {
            // Removing null must return 0, even where empty slots hold null.
            const DWORD i = p ? m.Find(p) : VANT_NONE;
            Check(arr.RemovePointer(p) == (i == VANT_NONE ? 0 : m.RemoveIndex(i)));
            break;
        }
        case 6:
            // The DWORD type selects the overload that removes by index; values up to 255 also
            // reach indices past the end.
            Check(arr.RemovePointer(DWORD{arg}) == m.RemoveIndex(arg));
            break;
        case 7:
            Check(arr.Shrink() == m.Shrink());
            break;
        case 8:
            arr.SetShrinkStep(arg % 4);
            m.shrinkStep = arg % 4;
            Check(arr.TestShrink() == m.TestShrink());
            break;
        case 9:
            if (op & 0x10) {
                arr.Release();
                m = vant_test::PointerArrayModel();
                // After Release both steps are expected to be 100.
                m.grow = m.shrinkStep = 100;
            } else {
                arr.RemoveAllPointer();
                m.RemoveAll();
            }
            break;
        default: {
            CVantPointerArray copy(arr);  // deep: both sides free their own buffer
            Check(copy.GetLength() == arr.GetLength() && copy.GetNumber() == arr.GetNumber());
            // The model is not touched, so copying and assigning back must preserve all compared
            // state. The copy dies at the end of this block, and a shared buffer would leave arr
            // pointing at freed memory.
            arr = copy;
            break;
        }
        }
        Check(arr.IsBuilt() == (m.built ? 1 : 0));
        Check(arr.GetLength() == m.length && arr.GetNumber() == m.number);
        Check(arr.GetMaxLength() == m.slots.size() && arr.GetMinLength() == m.minLength);
        Check(arr.GetGrowStep() == m.grow && arr.GetShrinkStep() == m.shrinkStep);
        // The loop runs one index too far on purpose: with length 3, slots 0 to 2 must match and
        // index 3 must give null.
        for (DWORD i = 0; i <= m.length; ++i) Check(arr.GetPointer(i) == (i < m.length ? m.slots[i] : nullptr));
        Check(arr.GetIndexOfPointer(p) == m.Find(p));
        Check(arr.IsInArray(p) == (m.Find(p) != VANT_NONE ? 1 : 0));
    }
    return 0;
}
