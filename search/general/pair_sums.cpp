// Building the pair-sum tables: a bit filter of about sixteen bits per sum, small enough to stay in
// the cache, in front of an open-addressing table of the sums' low 64 bits.
#include "search/general/pair_sums.h"

#include <algorithm>
#include <new>
#include <vector>

PairSumRecord PairSums;

namespace {

struct Layout {
    uint64_t sums;   // pairs 1 ≤ a ≤ limit, 0 ≤ b ≤ a
    int keyBits;     // log2 of the key slots: at most two thirds are used
    int filterBits;  // log2 of the filter's bits
    uint64_t bytes;
};

Layout LayoutFor(uint32_t limit) {
    Layout l{};
    l.sums = uint64_t{limit} * (uint64_t{limit} + 3) / 2;
    l.keyBits = 4;
    while ((uint64_t{1} << l.keyBits) * 2 < l.sums * 3) ++l.keyBits;
    l.filterBits = 12;
    while ((uint64_t{1} << l.filterBits) < l.sums * 16) ++l.filterBits;
    l.bytes = (uint64_t{8} << l.keyBits) + (uint64_t{1} << l.filterBits) / 8;
    return l;
}

}  // namespace

uint32_t PairSumLimitFor(size_t bytes, uint32_t limit) {
    if (LayoutFor(limit).bytes <= bytes) return limit;
    uint32_t low = 0, high = limit;  // Layout(high) is too large
    while (high - low > 1) {
        const uint32_t mid = low + (high - low) / 2;
        if (LayoutFor(mid).bytes <= bytes) {
            low = mid;
        } else {
            high = mid;
        }
    }
    return low;
}

void FreePairSums() { PairSums = PairSumRecord{}; }

void PreparePairSums(uint32_t k, uint32_t limit) {
    PairSumRecord& s = PairSums;
    if (s.filter && s.power == k && s.wanted == limit) return;
    FreePairSums();
    s.power = k;
    s.wanted = limit;
    const uint32_t held = PairSumLimitFor(kPairSumMaxBytes, limit);
    const Layout l = LayoutFor(held);
    const size_t filterWords = (size_t{1} << l.filterBits) / 64;
    const size_t keySlots = size_t{1} << l.keyBits;
    s.filter.reset(new (std::nothrow) uint64_t[filterWords]());
    s.keys.reset(new (std::nothrow) uint64_t[keySlots]());
    if (!s.filter || !s.keys) {
        // Without the memory every level is scanned, as it would be with no tables at all; an empty
        // filter with limit 0 is never consulted.
        s.keys.reset();
        s.filter.reset(new (std::nothrow) uint64_t[1]());
        s.limit = 0;
        return;
    }
    s.filterShift = 64 - (l.filterBits - 6);
    s.keyMask = keySlots - 1;
    // y^k modulo 2^64: the low words of the table's powers.
    std::vector<uint64_t> power(size_t{held} + 1);
    for (uint32_t y = 0; y <= held; ++y) {
        uint64_t p = 1;
        for (uint32_t i = 0; i < k; ++i) p *= y;
        power[y] = p;
    }
    for (uint32_t a = 1; a <= held; ++a) {
        for (uint32_t b = 0; b <= a; ++b) {
            const uint64_t key = power[a] + power[b];
            const uint64_t hash = pair_sums::Mix(key);
            s.filter[hash >> s.filterShift] |= pair_sums::FilterBits(hash);
            if (key == 0) {
                s.holdsZero = true;
                continue;
            }
            size_t slot = (hash >> 12) & s.keyMask;
            while (s.keys[slot] != 0 && s.keys[slot] != key) slot = (slot + 1) & s.keyMask;
            s.keys[slot] = key;
        }
    }
    s.limit = held;
}
