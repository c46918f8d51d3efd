// Building the Velto search's shared data: power table, residue indexes, residue sets and the sorted
// table of sums of two k-th powers, with the sizing of that table above 64 megabytes.
#include "search/velto/velto_tables.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "core/results.h"
#include "core/run_state.h"
#include "search/velto/velto_arith.h"
#include "search/velto/velto_lines.h"
#include "ui/pane/output_pane.h"

VeltoTableState VeltoTables;
bool VeltoInitStopped = false;

namespace {

using namespace velto;

// Preset maximum terms for 1 ... 64 megabytes (entry 0 unused). A few entries lie below the trend of
// their neighbours; they are kept as they are, since other copies size their tables the same way.
constexpr int32_t kPresetSix3[65] = {
    0,    425,  601,  736,  850,  951,  1042, 1125, 1203, 1276, 1345, 1411, 1474, 1534, 1592, 1648, 1702,
    1754, 1805, 1855, 1903, 1950, 1996, 2041, 2085, 2128, 2170, 2211, 2252, 2292, 2331, 2370, 2407, 2445,
    2482, 2518, 2554, 2589, 2624, 2658, 2692, 2725, 2758, 2791, 2823, 2855, 2887, 2918, 2949, 2979, 3010,
    3040, 3069, 3099, 3128, 3157, 3185, 3214, 3242, 3269, 3297, 3324, 3352, 3379, 3405};
constexpr int32_t kPresetSix4[65] = {
    0,    367,  520,  637,  736,  823,  902,  974,  1042, 1105, 1165, 1222, 1276, 1328, 1378, 1427, 1474,
    1519, 1563, 1606, 1648, 1659, 1728, 1767, 1805, 1843, 1879, 1915, 1950, 1985, 2019, 2052, 2085, 2117,
    2149, 2180, 2211, 2242, 2272, 2302, 2331, 2360, 2389, 2417, 2445, 2472, 2500, 2527, 2554, 2580, 2606,
    2632, 2658, 2683, 2709, 2734, 2758, 2783, 2807, 2831, 2855, 2879, 2850, 2873, 2895};
constexpr int32_t kPresetEight3[65] = {
    0,    421,  596,  731,  844,  944,  1034, 1117, 1194, 1267, 1335, 1400, 1463, 1523, 1580, 1636, 1689,
    1741, 1792, 1841, 1889, 1935, 1981, 2026, 2069, 2112, 2154, 2195, 2235, 2275, 2314, 2352, 2389, 2427,
    2463, 2499, 2534, 2569, 2604, 2638, 2672, 2705, 2738, 2770, 2802, 2834, 2865, 2896, 2927, 2957, 2987,
    3017, 3046, 3075, 3104, 3133, 3161, 3189, 3217, 3245, 3272, 3299, 3291, 3317, 3343};

// Index moduli and slots per power: {q, p, slots} for the odd prime, 3 (power 6 only) and 2.
struct IndexRule {
    int k;
    uint32_t odd[3], three[3], two[3];
};
constexpr IndexRule kIndexRules[] = {
    {6, {117649, 7, 6}, {729, 3, 6}, {64, 2, 4}},
    {8, {390625, 5, 4}, {0, 0, 0}, {256, 2, 16}},
    {10, {161051, 11, 10}, {0, 0, 0}, {1024, 2, 4}},
};

void* TryAllocate(size_t bytes) {
    if (bytes == 0) return nullptr;
    return std::malloc(bytes);
}

void OutOfMemory(const char* what, size_t bytes) {
    ReportLineF("Not enough memory for the Velto %s (%lu bytes)\n", what, static_cast<unsigned long>(bytes));
    ComputeError = kVeltoErrorOutOfMemory;
}

// value = x^k in `words` words; false when it does not fit.
bool PowerOf(uint32_t x, int k, int words, uint32_t* value) {
    std::memset(value, 0, sizeof(uint32_t) * words);
    value[0] = 1;
    for (int e = 0; e < k; ++e) {
        uint64_t carry = 0;
        for (int i = 0; i < words; ++i) {
            uint64_t p = uint64_t(value[i]) * x + carry;
            value[i] = uint32_t(p);
            carry = p >> 32;
        }
        if (carry != 0) return false;
    }
    return true;
}

uint32_t ModuloWords(const uint32_t* a, int words, uint32_t q) {
    uint64_t r = 0;
    for (int i = words - 1; i >= 0; --i) r = ((r << 32) | a[i]) % q;
    return uint32_t(r);
}

uint32_t FlagWord(uint32_t x, int k) {
    if (k == 6) return (x & 1) | (uint32_t(x % 3 != 0) << 8) | (uint32_t(x % 7 != 0) << 16);
    if (k == 8) return (x & 1) | (uint32_t(x % 5 != 0) << 8);
    return uint32_t(x % 11 != 0) | ((x & 1) << 8);
}

bool BuildPowerTable() {
    VeltoTableState& t = VeltoTables;
    uint32_t top[4];
    if (t.h > 0 && !PowerOf(uint32_t(t.h - 1), t.k, t.words, top)) {
        ComputeError = kVeltoErrorPowerTooLarge;
        return false;
    }
    size_t bytes = sizeof(uint32_t) * size_t(t.stride) * size_t(t.h);
    t.powers = static_cast<uint32_t*>(TryAllocate(bytes));
    if (t.h > 0 && t.powers == nullptr) {
        OutOfMemory("power table", bytes);
        return false;
    }
    uint32_t* entry = t.powers;
    for (int32_t x = 0; x < t.h; ++x, entry += t.stride) {
        if (!PowerOf(uint32_t(x), t.k, t.words, entry)) {
            ComputeError = kVeltoErrorPowerTooLarge;
            return false;
        }
        entry[t.words] = FlagWord(uint32_t(x), t.k);
    }
    t.powersEnd = entry;
    if (t.powersEnd != t.powers + size_t(t.stride) * size_t(t.h)) {
        ComputeError = kVeltoErrorTableEnd;
        return false;
    }
    return true;
}

bool BuildIndex(ResidueIndex* index, const uint32_t rule[3], int32_t fullCode) {
    if (rule[0] == 0) return true;
    index->modulus = rule[0];
    index->prime = rule[1];
    index->slots = rule[2];
    size_t count = size_t(index->modulus) * index->slots;
    index->buckets = static_cast<uint32_t*>(TryAllocate(count * sizeof(uint32_t)));
    if (index->buckets == nullptr) {
        OutOfMemory("residue index", count * sizeof(uint32_t));
        return false;
    }
    std::memset(index->buckets, 0xFF, count * sizeof(uint32_t));
    const size_t occupiedWords = index->modulus / 64 + 1;
    index->occupied = static_cast<uint64_t*>(TryAllocate(occupiedWords * sizeof(uint64_t)));
    if (index->occupied == nullptr) {
        OutOfMemory("residue index", occupiedWords * sizeof(uint64_t));
        return false;
    }
    std::memset(index->occupied, 0, occupiedWords * sizeof(uint64_t));
    int32_t limit = std::min<int64_t>(VeltoTables.h, index->modulus);
    for (int32_t x = 0; x < limit; ++x) {
        uint32_t r = ModuloWords(PowerEntry(x), VeltoTables.words, index->modulus);
        if (r == 0) continue;
        uint32_t* bucket = index->buckets + size_t(r) * index->slots;
        uint32_t s = 0;
        while (s < index->slots && bucket[s] != kFreeSlot) ++s;
        if (s == index->slots) {
            ComputeError = fullCode;
            return false;
        }
        bucket[s] = uint32_t(x);
        index->occupied[r >> 6] |= uint64_t(1) << (r & 63);
    }
    return true;
}

uint64_t PowerModulo(uint64_t x, int k, uint64_t q) {
    uint64_t r = 1 % q;
    for (int e = 0; e < k; ++e) r = r * x % q;
    return r;
}

bool BuildResidueSets() {
    for (const ResidueSetRule& rule : kResidueSetRules) {
        if (rule.k != VeltoTables.k) continue;
        ResidueSetList& list = VeltoTables.residueSets[rule.terms];
        for (int i = 0; i < rule.count; ++i) {
            const uint32_t q = rule.moduli[i];
            uint8_t* powers = static_cast<uint8_t*>(std::calloc(q, 1));
            uint8_t* sums = static_cast<uint8_t*>(std::calloc(q, 1));
            uint8_t* next = static_cast<uint8_t*>(std::calloc(q, 1));
            if (!powers || !sums || !next) {
                std::free(powers);
                std::free(sums);
                std::free(next);
                OutOfMemory("residue sets", 3 * size_t(q));
                return false;
            }
            for (uint32_t x = 0; x < q; ++x) powers[PowerModulo(x, rule.k, q)] = 1;
            // The distinct k-th power residues, few beside q (206 of 1681 for eighth powers): each round
            // adds only those to every reachable sum.
            std::vector<uint32_t> residues;
            for (uint32_t p = 0; p < q; ++p)
                if (powers[p]) residues.push_back(p);
            sums[0] = 1;  // the empty sum; each round adds one power
            for (int round = 0; round < rule.terms; ++round) {
                std::memset(next, 0, q);
                for (uint32_t s = 0; s < q; ++s) {
                    if (!sums[s]) continue;
                    for (uint32_t p : residues) {
                        const uint32_t t = s + p;  // both below q
                        next[t >= q ? t - q : t] = 1;
                    }
                }
                std::memcpy(sums, next, q);
            }
            std::free(powers);
            std::free(next);
            list.sets[list.count].modulus = q;
            list.sets[list.count].member = sums;
            ++list.count;
        }
    }
    return true;
}

// ---- Table of sums ----

template <int W> struct PairEntry {
    uint32_t w[W];
};
template <int W> ALWAYS_INLINE bool EntryLess(const PairEntry<W>& a, const PairEntry<W>& b) {
    return Compare<W>(a.w, b.w) < 0;
}

struct PairCount {
    uint64_t entries = 0;
    bool lastPairValid = false;  // (h - 1)^k * 2 is below the bound: the build ends on an entry
};

// The number of sums x^k + y^k (y <= x < h) below `bound`, without writing them. The build appends
// row by row and, in each row, tries one sum past the last one that fits, so the table overflows when
// it holds more entries than it can, or exactly as many and the build goes on trying.
template <int W> PairCount CountPairSums(const uint32_t* bound) {
    PairCount result;
    const int32_t h = VeltoTables.h;
    int32_t u = h - 1;  // largest y with y^k < bound - x^k, falling as x grows
    uint32_t diff[W];
    for (int32_t x = 0; x < h; ++x) {
        Copy<W>(diff, bound);
        if (SubtractFrom<W>(diff, PowerEntry(x)) || IsZero<W>(diff)) break;  // x^k >= bound: no more sums
        while (u >= 0 && Compare<W>(PowerEntry(u), diff) >= 0) --u;
        int32_t top = std::min(x, u);
        if (top >= 0) result.entries += uint64_t(top) + 1;
        if (x == h - 1 && top == x) result.lastPairValid = true;
    }
    return result;
}

template <int W> bool Overflows(const PairCount& c, uint64_t capacity) {
    return c.entries > capacity || (c.entries == capacity && !c.lastPairValid);
}

template <int W> void FillPairSums(const uint32_t* bound) {
    PairEntry<W>* out = reinterpret_cast<PairEntry<W>*>(VeltoTables.pairSums);
    uint32_t count = 0;
    uint32_t sum[W];
    for (int32_t x = 0; x < VeltoTables.h; ++x) {
        const uint32_t* px = PowerEntry(x);
        for (int32_t y = 0; y <= x; ++y) {
            Copy<W>(sum, px);
            bool carry = AddTo<W>(sum, PowerEntry(y));
            if (carry || Compare<W>(sum, bound) >= 0) break;
            Copy<W>(out[count].w, sum);
            ++count;
        }
    }
    VeltoTables.pairCount = count;
}

// Finds H and fills the table; false on an error or a stop.
template <int W> bool BuildPairSums(uint32_t memoryMB) {
    VeltoTableState& t = VeltoTables;
    const uint64_t bytes = uint64_t(memoryMB) << 20;
    const uint64_t capacity = bytes / (4 * W);
    uint32_t bound[4] = {0, 0, 0, 0};
    auto setBound = [&](int32_t H) {
        if (!PowerOf(uint32_t(H), t.k, W, bound)) {
            ComputeError = kVeltoErrorPowerTooLarge;
            return false;
        }
        return true;
    };

    int32_t H = PresetPairMaxTerm(t.k, W, memoryMB);
    bool sized = false;
    if (H != 0) {
        if (!setBound(H)) return false;
        // A preset that would overflow the table (possible only for small tables of large items)
        // falls back to the sizing below instead of dropping sums.
        if (Overflows<W>(CountPairSums<W>(bound), capacity)) H = 0;
    }
    if (H == 0) {
        int64_t start = 2;
        if (t.h <= 1) {
            start = 1;
        } else {
            while (uint64_t(2 * W) * uint64_t(start) * uint64_t(start - 1) < bytes && start < t.h) ++start;
        }
        H = int32_t(std::min<int64_t>(start, std::max<int32_t>(t.h, 1)));
        for (;;) {
            if (!setBound(H)) return false;
            PairCount c = CountPairSums<W>(bound);
            if (PollControlFlags() & StopRequested) {
                VeltoInitStopped = true;
                return false;
            }
            if (Overflows<W>(c, capacity)) {
                --H;
                if (!setBound(H)) return false;
                break;
            }
            uint64_t used = c.entries * 4 * W;
            PrintOutputF("%d %lld/%lld\n", H, static_cast<long long>(used), static_cast<long long>(bytes));
            OverwriteLastLine.store(1);
            if (H >= t.h || bytes - used <= uint64_t(W) * uint64_t(H)) break;
            ++H;
        }
        sized = true;
    }
    FillPairSums<W>(bound);
    t.pairMaxTerm = H;
    Copy<W>(t.pairBound, bound);
    if (sized) ReportLineF("%lu megabytes -> max:%d\n", static_cast<unsigned long>(memoryMB), H);
    PrintOutput("Sorting table of sums\n");
    PairEntry<W>* entries = reinterpret_cast<PairEntry<W>*>(t.pairSums);
    std::sort(entries, entries + t.pairCount, EntryLess<W>);
    return true;
}

template <int W> bool FindPairSumIn(const uint32_t* value) {
    const PairEntry<W>* entries = reinterpret_cast<const PairEntry<W>*>(VeltoTables.pairSums);
    uint32_t lo = 0, hi = VeltoTables.pairCount;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        int c = Compare<W>(entries[mid].w, value);
        if (c == 0) return true;
        if (c < 0) lo = mid + 1;
        else hi = mid;
    }
    return false;
}

}  // namespace

int32_t PresetPairMaxTerm(int k, int words, uint32_t memoryMB) {
    if (memoryMB < 1 || memoryMB > 64) return 0;
    if (k == 6) return words == 3 ? kPresetSix3[memoryMB] : kPresetSix4[memoryMB];
    if (k == 8) return kPresetEight3[memoryMB];
    return 0;
}

bool FindPairSum(const uint32_t* value) {
    if (VeltoTables.pairSums == nullptr || VeltoTables.pairCount == 0) return false;
    return VeltoTables.pairWords == 4 ? FindPairSumIn<4>(value) : FindPairSumIn<3>(value);
}

void InitVeltoTables(const WorkItem* item) {
    ReleaseVeltoTables();
    VeltoInitStopped = false;
    uint32_t type = item->variant;
    if (type >= kVeltoTypeCount) {
        ComputeError = kVeltoErrorUnknownType;
        ReportLine("Unimplemented Velto routine\n");
        return;
    }
    const VeltoSignature& sig = kVeltoSignatures[type];
    VeltoTableState& t = VeltoTables;
    t.type = int(type);
    t.k = sig.k;
    t.m = sig.m;
    t.n = sig.n;
    t.words = sig.layout == VeltoWide ? 4 : 3;
    t.stride = t.words + 1;
    double h = sig.m == 1 ? double(item->end) : std::ceil(std::pow(double(sig.m), 1.0 / sig.k) * double(item->end));
    if (h > 2147483647.0) {
        ComputeError = kVeltoErrorPowerTooLarge;
        return;
    }
    t.h = int32_t(h);
    if (!BuildPowerTable()) return;
    for (const IndexRule& rule : kIndexRules) {
        if (rule.k != t.k) continue;
        if (!BuildIndex(&t.byOddPrime, rule.odd, kVeltoErrorOddPrimeBucketFull)) return;
        if (!BuildIndex(&t.byThree, rule.three, kVeltoErrorThreeBucketFull)) return;
        if (!BuildIndex(&t.byTwo, rule.two, kVeltoErrorTwoBucketFull)) return;
    }
    if (!BuildResidueSets()) return;
    if (ComputeError != 0) return;
    if (item->memoryMB == 0) return;

    size_t bytes = size_t(item->memoryMB) << 20;
    t.pairSums = static_cast<uint32_t*>(TryAllocate(bytes));
    if (t.pairSums == nullptr) {
        OutOfMemory("table of sums", bytes);
        return;
    }
    PrintOutput("Initializing table of sums\n");
    if (sig.pairWords == 0) {
        ComputeError = kVeltoErrorNoPairTable;
        return;
    }
    t.pairWords = sig.pairWords;
    if (t.pairWords == 4) BuildPairSums<4>(item->memoryMB);
    else BuildPairSums<3>(item->memoryMB);
}

void ReleaseVeltoTables() {
    VeltoTableState& t = VeltoTables;
    std::free(t.powers);
    for (ResidueIndex* index : {&t.byOddPrime, &t.byThree, &t.byTwo}) {
        std::free(index->buckets);
        std::free(index->occupied);
        *index = ResidueIndex{};
    }
    for (ResidueSetList& list : t.residueSets) {
        for (int i = 0; i < list.count; ++i) std::free(list.sets[i].member);
        list = ResidueSetList{};
    }
    std::free(t.pairSums);
    t = VeltoTableState{};
}
