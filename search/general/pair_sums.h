// Every sum of two k-th powers with terms up to a limit, for the level before the last term: a
// remainder R there is completed by this level's term y and the last term z ≤ y (or by y alone)
// only if R = y^k + z^k, so when every term the level may take is held and R is no such sum, the
// level is skipped without its scan. Sums are kept by their low 64 bits, the whole value when a
// number fits two words; a wider R that only shares the low bits of a sum costs the normal scan, as
// does a pass of the bit filter that guards the exact table. The held terms grow with the largest
// term a level asks for, so a short item does not pay for sums it never looks up.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/compiler.h"

// Memory of the pair-sum tables at most (bit filter and key table) with the default of the setting
// "PairSumMemory" (megabytes), which sets the bound an item uses.
constexpr size_t kPairSumMaxBytes = size_t{32} << 20;
// The bound from the setting: 0 and below hold nothing, and more than 4096 MB is taken as 4096.
size_t PairSumBudget();

struct PairSumRecord {
    uint32_t power = 0;
    uint32_t wanted = 0;   // the search takes terms up to this
    uint32_t ceiling = 0;  // the most terms the memory bound lets the tables hold
    uint32_t limit = 0;    // sums of terms 0 … limit are held; 0: nothing is held
    int filterShift = 64;
    size_t keyMask = 0;
    bool holdsZero = false;  // a sum whose low 64 bits are 0 (the key table's empty mark)
    std::unique_ptr<uint64_t[]> filter;
    std::unique_ptr<uint64_t[]> keys;
};

// The tables of the running search; built by PreparePairSums and GrowPairSums on the compute thread.
extern PairSumRecord PairSums;

// Sets the tables up for power k and terms up to `wanted`; they hold nothing yet unless they were
// built for k before.
void PreparePairSums(uint32_t k, uint32_t wanted);
// Holds at least the terms up to y (at most the ceiling) and returns the new limit; keeps the old
// tables, and stops growing, when the memory is not there.
NOINLINE uint32_t GrowPairSums(uint32_t y);
// Releases the tables (at the end of a search).
void FreePairSums();
// The number of terms 0 … limit whose sums fit in `bytes`.
uint32_t PairSumLimitFor(size_t bytes, uint32_t limit);

namespace pair_sums {

ALWAYS_INLINE uint64_t Mix(uint64_t key) {
    key ^= key >> 33;
    key *= 0xFF51AFD7ED558CCDull;
    key ^= key >> 33;
    key *= 0xC4CEB9FE1A85EC53ull;
    key ^= key >> 33;
    return key;
}

// Two bits of one filter word, from bits of the hash that neither the word index nor the key slot
// uses.
ALWAYS_INLINE uint64_t FilterBits(uint64_t hash) {
    return (uint64_t{1} << (hash & 63)) | (uint64_t{1} << ((hash >> 6) & 63));
}

}  // namespace pair_sums

// False when no sum of two held terms' powers has the low 64 bits `key`. Only while limit > 0.
ALWAYS_INLINE bool MayBePairSum(const PairSumRecord& s, uint64_t key) {
    const uint64_t hash = pair_sums::Mix(key);
    const uint64_t bits = pair_sums::FilterBits(hash);
    if ((s.filter[hash >> s.filterShift] & bits) != bits) return false;
    if (key == 0) return s.holdsZero;
    for (size_t slot = (hash >> 12) & s.keyMask;; slot = (slot + 1) & s.keyMask) {
        const uint64_t held = s.keys[slot];
        if (held == key) return true;
        if (held == 0) return false;
    }
}
