// Building the pair-sum tables: a bit filter of about sixteen bits per sum, small enough to stay in
// the cache, in front of an open-addressing table of the sums' low 64 bits.
#include "search/general/pair_sums.h"

#include <algorithm>
#include <new>
#include <vector>

#include "core/settings.h"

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

// The first tables hold this many terms: fewer would be rebuilt again at once.
constexpr uint32_t kFirstLimit = 64;

}  // namespace

uint32_t PairSumLimitFor(size_t bytes, uint32_t limit) {
    if (LayoutFor(limit).bytes <= bytes) return limit;
    uint32_t low = 0, high = limit;  // the layout of high is too large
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

void PreparePairSums(uint32_t k, uint32_t wanted) {
    PairSumRecord& s = PairSums;
    if (s.power == k && s.wanted == wanted && k != 0) return;
    // The held sums do not depend on the table: a new table of the same power (a wider band) keeps
    // them.
    if (s.power != k || k == 0) FreePairSums();
    s.power = k;
    s.wanted = wanted;
    s.ceiling = std::max(s.limit, PairSumLimitFor(PairSumBudget(), wanted));
}

size_t PairSumBudget() {
    const int32_t megabytes = GetSettingInt("PairSumMemory");
    return megabytes <= 0 ? 0 : size_t{static_cast<uint32_t>(std::min(megabytes, 4096))} << 20;
}

uint32_t GrowPairSums(uint32_t y) {
    PairSumRecord& s = PairSums;
    // Half as many terms again each time: the rebuilds cost less than the last one twice over.
    const uint32_t target = std::min(s.ceiling, std::max({y + y / 8, s.limit + s.limit / 2, kFirstLimit}));
    if (target <= s.limit) return s.limit;
    const Layout l = LayoutFor(target);
    const size_t filterWords = (size_t{1} << l.filterBits) / 64;
    const size_t keySlots = size_t{1} << l.keyBits;
    std::unique_ptr<uint64_t[]> filter(new (std::nothrow) uint64_t[filterWords]());
    std::unique_ptr<uint64_t[]> keys(new (std::nothrow) uint64_t[keySlots]());
    if (!filter || !keys) {
        // Levels beyond the held terms are scanned, as they would be with no tables at all.
        s.ceiling = s.limit;
        return s.limit;
    }
    const int filterShift = 64 - (l.filterBits - 6);
    const size_t keyMask = keySlots - 1;
    bool holdsZero = false;
    // y^k modulo 2^64: the low words of the table's powers.
    std::vector<uint64_t> power(size_t{target} + 1);
    for (uint32_t v = 0; v <= target; ++v) {
        uint64_t p = 1;
        for (uint32_t i = 0; i < s.power; ++i) p *= v;
        power[v] = p;
    }
    for (uint32_t a = 1; a <= target; ++a) {
        for (uint32_t b = 0; b <= a; ++b) {
            const uint64_t key = power[a] + power[b];
            const uint64_t hash = pair_sums::Mix(key);
            filter[hash >> filterShift] |= pair_sums::FilterBits(hash);
            if (key == 0) {
                holdsZero = true;
                continue;
            }
            size_t slot = (hash >> 12) & keyMask;
            while (keys[slot] != 0 && keys[slot] != key) slot = (slot + 1) & keyMask;
            keys[slot] = key;
        }
    }
    s.filter = std::move(filter);
    s.keys = std::move(keys);
    s.filterShift = filterShift;
    s.keyMask = keyMask;
    s.holdsZero = holdsZero;
    s.limit = target;
    return target;
}
