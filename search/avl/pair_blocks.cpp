// Blocks of top values for items of two terms: sizing, the generation of a block's sums in order of
// their largest term, the hash table they meet in, and the coincidences sorted out per top value.
#include "search/avl/pair_blocks.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/run_state.h"
#include "platform/compiler.h"
#include "search/general/sieve.h"

namespace {

// Slots of the table a block starts with: 512 KB, inside the L2 cache of one core. A block aims at
// about three eighths of them, so that probes stay short. (On the taxicab row, tables of 2^14 to 2^17
// slots ran within the noise of a loaded machine: smaller blocks give each largest term fewer smaller
// terms to pay for finding the first, larger ones leave the cache.)
constexpr int kBlockSlotBits = 16;
// Keys are value − base + 1; the top bit of a slot marks a value that has been met as a single
// power (term count 1) rather than only as a sum of two. Slots are 64-bit, or 32-bit where the
// values of the block span less than a 32-bit key from the base (the taxicab row up to about 16000:
// half the cache for the same table).
template <class S>
constexpr S kSingleBit = S{1} << (8 * sizeof(S) - 1);
// The widest span of values from the base that keys of each width cover.
constexpr __uint128_t kKeySpan = __uint128_t{1} << 62;
constexpr __uint128_t kNarrowKeySpan = __uint128_t{1} << 30;

const uint32_t* table = nullptr;
uint32_t stride = 4;
bool sieved = false;
uint32_t power = 0;
uint32_t entries = 0;
uint32_t capacity = 0;
uint32_t vacantMask = 0xFFFFFFFF;
int maxBits = 0;
bool allowed = true;

// 2^bits slots of 64 bits, or in the first half 32-bit slots: the width changes only together with
// a clearing of every slot written before.
void* slots = nullptr;
int bits = 0;
bool narrowSlots = false;
__uint128_t base = 0;
// Keys of every block built since the table was last cleared lie below this: a block that starts
// lower (never the case while top values only go up) must clear the table first.
uint64_t keysBelow = 0;
uint64_t sumsStored = 0;

// The current block: top values [blockFirst, blockEnd), none when they are equal.
uint32_t blockFirst = 0, blockEnd = 0;
std::vector<PairCoincidence> met;       // in the block's order
std::vector<uint32_t> metTop;           // the top value of each
std::vector<PairCoincidence> byTop;     // grouped by top value, each group in the block's order
std::vector<uint32_t> topStart;         // group of top value blockFirst + i: byTop[topStart[i] …]
std::vector<uint32_t> fill;             // the next free place of each group while they are filled

ALWAYS_INLINE __uint128_t PowerOf(uint32_t i) {
    __uint128_t p;
    std::memcpy(&p, table + size_t{i} * stride, sizeof p);
    return p;
}

// The power as T: its low 64 bits, all of it for the powers of a block below 2^63.
template <class T>
ALWAYS_INLINE T PowerAs(uint32_t i) {
    T p;
    std::memcpy(&p, table + size_t{i} * stride, sizeof p);
    return p;
}

ALWAYS_INLINE uint32_t ResidueOf(uint32_t i) { return table[size_t{i} * stride + 4]; }

ALWAYS_INLINE bool ResiduesPass(uint32_t word) {
    const uint32_t x = word | vacantMask;
    return ((x - 0x01010101u) & ~x & 0x80808080u) == 0;
}

// i^k, false when it passes 2^127 (a block's sums, below twice its end, must stay below 2^128).
bool PowerBelow2To127(uint32_t i, __uint128_t* out) {
    __uint128_t p = 1;
    for (uint32_t j = 0; j < power; ++j)
        if (__builtin_mul_overflow(p, static_cast<__uint128_t>(i), &p)) return false;
    *out = p;
    return p >> 127 == 0;
}

bool AllocateSlots(int wanted) {
    void* grown = std::calloc(size_t{1} << wanted, sizeof(uint64_t));
    if (grown == nullptr) return false;
    std::free(slots);
    slots = grown;
    bits = wanted;
    narrowSlots = false;
    base = 0;
    keysBelow = 0;
    return true;
}

void ClearSlots() {
    std::memset(slots, 0, (size_t{1} << bits) * (narrowSlots ? sizeof(uint32_t) : sizeof(uint64_t)));
    base = 0;
    keysBelow = 0;
}

// Sums a block of top values [c0, c1) stores at most, from the area under x^k + y^k < c1^k: the pairs
// y ≤ x number about c1² / 2 less c0² / 2 (a little less for every power), and one single power per
// top value.
uint64_t EstimatedSums(uint32_t c0, uint32_t c1) {
    return (uint64_t{c1} * c1 - uint64_t{c0} * c0) / 2 + (c1 - c0) + 1;
}

enum class Built { kDone, kFull, kStopped };

// Generates every sum of one or two powers in [c0^k, c1^k) in the order of the passes (largest term
// x ascending, for each x its single power and then the smaller term ascending) into the table, with
// at most `limit` distinct values. T holds every sum below 2 × high: 64 bits below 2^63. S is the
// slot.
template <bool Sieved, class T, class S>
Built Generate(uint32_t c0, uint32_t c1, __uint128_t wideHigh, uint32_t limit) {
    constexpr S kSingle = kSingleBit<S>;
    constexpr S kKeyMask = kSingle - 1;
    const T low = PowerAs<T>(c0);
    const T high = static_cast<T>(wideHigh);
    const uint64_t baseLow = static_cast<uint64_t>(base);
    // Keys are the low bits of v − base + 1, exact since v − base stays below the key span.
    const S startKey = static_cast<S>(static_cast<uint64_t>(low) - baseLow + 1);
    const uint64_t mask = (uint64_t{1} << bits) - 1;
    const int shift = 64 - bits;
    S* const t = static_cast<S*>(slots);
    uint32_t stored = 0, n = 0;
    met.clear();
    // Stores the sum v, with the single-power bit; a slot below startKey belongs to an earlier block
    // and is free. False when more than `limit` distinct values come.
    auto put = [&](T v, S single) __attribute__((always_inline)) {
        const S key = static_cast<S>(static_cast<uint64_t>(v) - baseLow + 1);
        uint64_t h = (uint64_t{key} * 0x9E3779B97F4A7C15ull) >> shift;
        S e;
        ++n;
        while (static_cast<S>((e = t[h]) & kKeyMask) >= startKey) {
            if (PH_UNLIKELY(static_cast<S>(e & kKeyMask) == key)) {
                met.push_back({base + key - 1, (e & kSingle) ? 1u : 2u, single ? 1u : 2u});
                t[h] = e | single;
                return true;
            }
            h = (h + 1) & mask;
        }
        t[h] = key | single;
        return ++stored <= limit;
    };

    // The first x whose pairs reach low (2x^k ≥ low), and the first y of its pairs that does.
    uint32_t lo = 1, hi = c0;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (2 * PowerAs<T>(mid) >= low)
            hi = mid;
        else
            lo = mid + 1;
    }
    const uint32_t xFirst = lo;
    lo = 1;
    hi = xFirst;
    const T firstPower = PowerAs<T>(xFirst);
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (firstPower + PowerAs<T>(mid) >= low)
            hi = mid;
        else
            lo = mid + 1;
    }
    uint32_t yFirst = lo;

    for (uint32_t x = xFirst; x < c1; ++x) {
        if (PH_UNLIKELY(PollControlFlags() & StopRequested)) return Built::kStopped;
        const T px = PowerAs<T>(x);
        const uint32_t rx = Sieved ? ResidueOf(x) : 0;
        // As x grows, fewer of the smallest terms reach low.
        while (yFirst > 1 && px + PowerAs<T>(yFirst - 1) >= low) --yFirst;
        if (x >= c0 && (!Sieved || ResiduesPass(rx)) && !put(px, kSingle)) return Built::kFull;
        for (uint32_t y = yFirst; y <= x; ++y) {
            const T s = px + PowerAs<T>(y);
            if (s >= high) break;
            if (Sieved && !ResiduesPass(rx + ResidueOf(y))) continue;
            if (!put(s, 0)) return Built::kFull;
        }
    }
    sumsStored += n;
    return Built::kDone;
}

// The top value of v in [c0, c1): the largest c with c^k ≤ v.
uint32_t TopOf(__uint128_t v, uint32_t c0, uint32_t c1) {
    uint32_t lo = c0, hi = c1 - 1;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo + 1) / 2;
        if (PowerOf(mid) <= v)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

// Groups the block's coincidences by top value, each group keeping the block's order: restricted to
// one top value's window, the block's order is its pass's order.
void GroupByTop(uint32_t c0, uint32_t c1) {
    const uint32_t n = c1 - c0;
    topStart.assign(n + 1, 0);
    metTop.resize(met.size());
    for (size_t i = 0; i < met.size(); ++i) {
        metTop[i] = TopOf(met[i].value, c0, c1);
        ++topStart[metTop[i] - c0 + 1];
    }
    for (uint32_t i = 0; i < n; ++i) topStart[i + 1] += topStart[i];
    byTop.resize(met.size());
    fill.assign(topStart.begin(), topStart.end() - 1);
    for (size_t i = 0; i < met.size(); ++i) byTop[fill[metTop[i] - c0]++] = met[i];
}

// Builds the block that starts at c; false when c cannot be served from one.
bool BuildBlockAt(uint32_t c) {
    blockFirst = blockEnd = 0;
    if (c == 0 || c >= entries) return false;
    // The block aims at three eighths of the table; a top value with more sums asks for a larger
    // table, within the item's memory.
    uint64_t one = EstimatedSums(c, c + 1);
    if (one > capacity - 1) return false;
    int wanted = kBlockSlotBits;
    while (wanted < maxBits && (uint64_t{3} << (wanted - 3)) < one) ++wanted;
    if ((uint64_t{3} << (wanted - 3)) < one) return false;
    if (wanted > bits && !AllocateSlots(wanted)) return false;
    const uint64_t aim = uint64_t{3} << (bits - 3);
    uint32_t c1 = c + 1;
    {
        // c1² ≈ c² + 2 × aim
        uint64_t lo = c + 1, hi = entries;
        while (lo < hi) {
            const uint64_t mid = lo + (hi - lo + 1) / 2;
            if (EstimatedSums(c, static_cast<uint32_t>(mid)) <= aim)
                lo = mid;
            else
                hi = mid - 1;
        }
        c1 = static_cast<uint32_t>(lo);
    }
    const uint64_t limitBySlots = (uint64_t{1} << bits) / 2;
    const uint32_t limit =
        static_cast<uint32_t>(limitBySlots < uint64_t{capacity} - 1 ? limitBySlots : uint64_t{capacity} - 1);
    for (;;) {
        const __uint128_t low = PowerOf(c);
        __uint128_t high;
        // Keys are 63-bit offsets: the block's window must be narrower than that.
        while (!PowerBelow2To127(c1, &high) || high - low >= kKeySpan) {
            if (c1 == c + 1) return false;
            c1 = c + (c1 - c) / 2;
        }
        // Keys must stay within their span from the base; an older base above low (a block built
        // again lower) would make its keys wrap.
        const bool narrowKeys = high >> 63 == 0 && high - low < kNarrowKeySpan;
        if (narrowKeys != narrowSlots) {
            ClearSlots();  // every slot written at the other width
            narrowSlots = narrowKeys;
        }
        const __uint128_t span = narrowKeys ? 2 * kNarrowKeySpan : kKeySpan;
        if (low < base || high - base >= span || static_cast<uint64_t>(low - base) + 1 < keysBelow) {
            ClearSlots();
            base = low;
        }
        Built built;
        if (high >> 63 == 0) {
            built = sieved ? (narrowKeys ? Generate<true, uint64_t, uint32_t>(c, c1, high, limit)
                                         : Generate<true, uint64_t, uint64_t>(c, c1, high, limit))
                           : (narrowKeys ? Generate<false, uint64_t, uint32_t>(c, c1, high, limit)
                                         : Generate<false, uint64_t, uint64_t>(c, c1, high, limit));
        } else {
            built = sieved ? Generate<true, __uint128_t, uint64_t>(c, c1, high, limit)
                           : Generate<false, __uint128_t, uint64_t>(c, c1, high, limit);
        }
        if (built == Built::kStopped) {
            ClearSlots();
            return false;
        }
        if (built == Built::kDone) {
            keysBelow = static_cast<uint64_t>(high - base) + 1;
            break;
        }
        // More sums than the table or the pool takes: the keys stored are this block's and would read
        // as present, so the table is cleared before a smaller block is tried.
        ClearSlots();
        if (c1 == c + 1) return false;
        c1 = c + (c1 - c) / 2;
    }
    GroupByTop(c, c1);
    blockFirst = c;
    blockEnd = c1;
    return true;
}

}  // namespace

bool PairBlocksCreate(const uint32_t* powerTable, uint32_t tableStride, bool sievedLayout, uint32_t k,
                      uint32_t terms, uint32_t tableEntries, uint32_t poolCapacity, uint64_t memoryBytes) {
    PairBlocksRelease();
    sumsStored = 0;
    if (!allowed || terms != 2 || poolCapacity < 2) return false;
    table = powerTable;
    stride = tableStride;
    sieved = sievedLayout;
    power = k;
    entries = tableEntries;
    capacity = poolCapacity;
    vacantMask = SieveModuli.vacantMask;
    // The table grows for top values with more sums than a block aims at, up to half the item's
    // memory (the first table, 512 KB, is within half of the smallest item's megabyte).
    maxBits = kBlockSlotBits;
    while (maxBits < 40 && (uint64_t{8} << (maxBits + 1)) <= memoryBytes / 2) ++maxBits;
    return AllocateSlots(kBlockSlotBits);
}

void PairBlocksRelease() {
    std::free(slots);
    slots = nullptr;
    bits = 0;
    base = 0;
    blockFirst = blockEnd = 0;
    table = nullptr;
    met = {};
    metTop = {};
    byTop = {};
    topStart = {};
    fill = {};
}

bool PairBlockCoincidences(uint32_t c, const PairCoincidence** first, uint32_t* count) {
    if (slots == nullptr) return false;
    if (!(c >= blockFirst && c < blockEnd) && !BuildBlockAt(c)) return false;
    const uint32_t i = c - blockFirst;
    *first = byTop.data() + topStart[i];
    *count = topStart[i + 1] - topStart[i];
    return true;
}

uint64_t PairBlockSums() { return sumsStored; }

void SetPairBlocks(bool on) { allowed = on; }
