// PointerArrayModel.h: a plain reference model of CVantPointerArray, a
// vector of slots and the counters following the rules of both modes. The
// model-based test and the fuzz harness check the array against it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/VantCommon.h"

namespace vant_test {

// Models the array as a vector whose size is the capacity, with length counting the slots in use
// from the front, holes included, and number counting the non-null ones, so number <= length <=
// capacity. Insert and RemoveIndex refuse to work until Build has set the mode. Removal closes the
// gap in packed mode; otherwise it leaves a hole for Insert to fill or Shrink to squeeze out.
struct PointerArrayModel {
    std::vector<void*> slots;  // size = capacity
    DWORD length = 0, number = 0, minLength = 0, grow = 128, shrinkStep = 128;
    bool built = false, packed = false, autoShrink = false;

    void Build(DWORD cap, bool pk, DWORD g, bool as)
    {
        slots.assign(cap, nullptr);
        length = number = 0;
        minLength = cap;
        packed = pk;
        grow = g;
        shrinkStep = 100;
        autoShrink = as;
        built = true;
    }
    void RemoveAll()
    {
        std::fill(slots.begin(), slots.end(), nullptr);
        length = number = 0;
    }
    DWORD Insert(void* p, bool check, bool mayGrow)
    {
        if (!built || !p) return VANT_NONE;
        // The first match or hole ends the scan: with {A, null, B}, a checked insert of B returns
        // 1.
        for (DWORD i = 0; i < length; ++i) {
            if (check && slots[i] == p) return i;
            if (slots[i] == nullptr) {
                slots[i] = p;
                ++number;
                return i;
            }
        }
        if (length == slots.size()) {
            // The sum is taken in 64 bits because 0xFFFFFFC0 + 128 would wrap to 64 in a DWORD.
            if (!mayGrow || grow == 0 || uint64_t{length} + grow > 0xFFFFFFFFu) return VANT_NONE;
            slots.resize(slots.size() + grow, nullptr);
        }
        slots[length] = p;
        ++number;
        return length++;
    }
    int Shrink()
    {
        if (packed) return 1;
        if (number == 0) return 0;
        std::vector<void*> kept;
        for (DWORD i = 0; i < length; ++i)
            if (slots[i]) kept.push_back(slots[i]);
        // Capacity drops to number as well, and entries after a hole get new indexes.
        slots = kept;
        length = number;
        return 1;
    }
    // Both comparisons are strict: after Build(100, ...), length 201 shrinks at number 100 but not
    // at 101.
    int TestShrink() { return length > minLength && length - number > shrinkStep ? Shrink() : 1; }
    int RemoveIndex(DWORD i)
    {
        if (!built || i >= length || slots[i] == nullptr) return 0;
        if (packed) {
            slots.erase(slots.begin() + i);
            // Restores the size, so the capacity stays unchanged.
            slots.push_back(nullptr);
            --length;
            --number;
            return 1;
        }
        slots[i] = nullptr;
        --number;
        return autoShrink ? TestShrink() : 1;
    }
    DWORD Find(void* p) const
    {
        for (DWORD i = 0; i < length; ++i)
            if (slots[i] == p) return i;
        return VANT_NONE;
    }
};

}  // namespace vant_test
