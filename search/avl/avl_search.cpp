// The AVL search: set-up of the power table in its plain or sieved layout and of the node pool, the
// loop over top values and window passes, the two kernels, the coincidence filter and report, and
// the A checkpoint.
#include "search/avl/avl_search.h"

#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/compute_thread.h"
#include "core/held_progress.h"
#include "core/results.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "platform/files.h"
#include "search/avl/pair_blocks.h"
#include "search/avl/sum_set.h"
#include "search/avl/sum_verify.h"
#include "search/general/power_table.h"
#include "search/general/sieve.h"
#include "ui/pane/output_pane.h"

namespace {

// Words per power-table entry: the power, and in the sieved layout its residue word.
constexpr uint32_t kPlainStride = 4;
constexpr uint32_t kSievedStride = 5;

constexpr int kCheckpointVersion = 5;
constexpr size_t kCheckpointBytes = 36;

// The one running search (compute thread only).
WorkItem* running = nullptr;
uint32_t k = 0;
uint32_t terms = 0;
double inverseK = 1.0;  // 1/k, for the root guesses
uint32_t entries = 0;   // the item's end: table entries 0 … end − 1
bool sieved = false;
bool forceAll = false;  // "ForceAVL", read once per item
const uint32_t* table = nullptr;

uint32_t c = 0;
Value128 low = {};
Value128 high = {};  // lowered by the tree on an eviction
Value128 top = {};
__uint128_t cur = 0;
uint32_t acc = 0;
uint32_t evictions = 0;
uint32_t deletions = 0;
uint64_t sumsGenerated = 0;
uint32_t poolNodesOverride = 0;
// Whether a checkpoint file of this item may be on disk: one from an earlier run may be, so removals
// start out needed; once removed, the files of a value done in milliseconds are not looked up again.
bool checkpointOnDisk = true;

template <bool Sieved>
ALWAYS_INLINE __uint128_t PowerOf(uint32_t i) {
    __uint128_t p;
    std::memcpy(&p, table + size_t{i} * (Sieved ? kSievedStride : kPlainStride), sizeof p);
    return p;
}

ALWAYS_INLINE uint32_t ResidueOf(uint32_t i) { return table[size_t{i} * kSievedStride + 4]; }

// Every byte of (acc | vacantMask) is non-zero: for every prime in use some term is prime to it.
ALWAYS_INLINE bool ResiduesPass(uint32_t word) {
    uint32_t x = word | SieveModuli.vacantMask;
    return ((x - 0x01010101u) & ~x & 0x80808080u) == 0;
}

// The largest i in 1 … limit with i^k ≤ bound, or 0 when even 1^k is above it: the floating-point
// k-th root as a guess, corrected by exact steps over the table, so the answer is exact and the guess
// (within one or two of it) only decides how many steps are taken.
template <bool Sieved>
uint32_t LargestPowerAtMost(uint32_t limit, __uint128_t bound) {
    const double b = static_cast<double>(bound);
    const double guess = k == 2   ? std::sqrt(b)
                         : k == 3 ? std::cbrt(b)
                         : k == 4 ? std::sqrt(std::sqrt(b))
                                  : std::pow(b, inverseK);
    uint32_t i = guess >= static_cast<double>(limit) ? limit : static_cast<uint32_t>(guess);
    while (i > 0 && PowerOf<Sieved>(i) > bound) --i;
    while (i < limit && PowerOf<Sieved>(i + 1) <= bound) ++i;
    return i;
}

// Steps taken from a level's last answer before the root guess takes over.
constexpr int kHintSteps = 8;
// The last starting term of each level of AddTerms: consecutive calls of a level come from
// neighbouring terms of the level above, and their starting terms lie close together.
uint32_t levelHint[256];

// As LargestPowerAtMost, starting from the level's last answer.
template <bool Sieved>
uint32_t LargestPowerAtMostNear(uint32_t level, uint32_t limit, __uint128_t bound) {
    uint32_t i = levelHint[level] < limit ? levelHint[level] : limit;
    int steps = 0;
    while (i > 0 && PowerOf<Sieved>(i) > bound && steps < kHintSteps) --i, ++steps;
    while (i < limit && PowerOf<Sieved>(i + 1) <= bound && steps < kHintSteps) ++i, ++steps;
    if (steps == kHintSteps) i = LargestPowerAtMost<Sieved>(limit, bound);
    levelHint[level] = i;
    return i;
}

template <bool Sieved>
void AddTermsKernel(uint32_t level, uint32_t limit) {
    if (PollControlFlags() & StopRequested) return;
    // Terms y whose sums, filled up with every level still allowed at y^k each, stay below low can
    // store nothing: the scan starts past them.
    uint32_t first = 1;
    const __uint128_t lowBound = ToU128(low);
    if (cur < lowBound) {
        const __uint128_t need = lowBound - cur;
        const uint32_t share = terms - level + 1;
        __uint128_t least = need;
        if (share > 1) {
            if (need >> 64 == 0) {
                const uint64_t n = static_cast<uint64_t>(need);
                least = n / share + (n % share != 0);
            } else {
                least = need / share + (need % share != 0);
            }
        }
        first = LargestPowerAtMostNear<Sieved>(level, limit, least - 1) + 1;
    }
    if (level == terms) {
        // The last level: its sums are stored and nothing deeper runs, so the sum of the levels above
        // stays in a register and is never taken apart again.
        const __uint128_t base = cur;
        const uint32_t baseResidues = Sieved ? acc : 0;
        for (uint32_t y = first; y <= limit; ++y) {
            const __uint128_t sum = base + PowerOf<Sieved>(y);
            if (sum < base) return;  // past 128 bits: this and every larger y
            if (sum < lowBound) continue;
            if (sum >= ToU128(high)) return;  // high may have come down with an eviction
            if (!Sieved || ResiduesPass(baseResidues + ResidueOf(y))) {
                ++sumsGenerated;
                SumSetInsert(sum, level);
            }
        }
        return;
    }
    for (uint32_t y = first; y <= limit; ++y) {
        const __uint128_t p = PowerOf<Sieved>(y);
        const uint32_t r = Sieved ? ResidueOf(y) : 0;
        __uint128_t next = cur + p;
        if (next < cur) return;  // past 128 bits: this and every larger y
        cur = next;
        if (Sieved) acc += r;
        if (cur >= lowBound) {
            if (cur >= ToU128(high)) {
                cur -= p;
                if (Sieved) acc -= r;
                return;
            }
            if (!Sieved || ResiduesPass(acc)) {
                ++sumsGenerated;
                SumSetInsert(cur, level);
            }
        }
        AddTermsKernel<Sieved>(level + 1, y);
        if (cur < p) ComputeError = kErrorTermBorrow;
        cur -= p;
        if (Sieved) acc -= r;
    }
}

template <bool Sieved>
void FillWindowKernel() {
    Value128 q = low;
    DivideValue128(&q, terms);
    uint32_t x = LargestPowerAtMost<Sieved>(entries - 1, ToU128(q));
    if (x == 0) x = 1;
    while (x < entries && !(PollControlFlags() & StopRequested)) {
        cur = PowerOf<Sieved>(x);
        if (Sieved) acc = ResidueOf(x);
        if (cur >= ToU128(high)) {
            // The pass ends here, and every stored value lies below high and so below cur: all of them
            // would be deleted one by one just before the next pass empties the set at once. Count
            // them as deleted instead.
            SumSetEndPass(true);
            return;
        }
        // Every later sum is at least x^k: smaller values can no longer meet a partner. Stored values
        // are at least low, so there is none to delete while x^k is not above low.
        if (cur > ToU128(low)) SumSetDropBelow(cur);
        if (cur >= ToU128(low) && (!Sieved || ResiduesPass(acc))) {
            ++sumsGenerated;
            SumSetInsert(cur, 1);
        }
        if (terms >= 2) AddTermsKernel<Sieved>(2, x);
        if (cur >= ToU128(high)) ComputeError = kErrorWindowEnd;
        ++x;
    }
    SumSetEndPass(false);
}

void ReleaseItem() {
    PairBlocksRelease();
    SumSetRelease();
    FreePowerTable();
    table = nullptr;
}

// Fills entry i = 0 … end − 1 with i^k and, in the sieved layout, the residue word.
void FillPowerTable() {
    const uint32_t stride = sieved ? kSievedStride : kPlainStride;
    uint32_t* write = PowerTable.start;
    for (uint32_t i = 0; i < entries; ++i) {
        if (write + stride > PowerTable.end) {
            ComputeError = kErrorTableOverrun;
            return;
        }
        Value128 p = Power128(i, k);
        if (ComputeError != 0) return;
        std::memcpy(write, p.word, sizeof p.word);
        if (sieved) {
            uint32_t residues = 0;
            for (int j = 0; j < kSieveSlots; ++j) {
                uint32_t prime = SieveModuli.prime[j];
                if (prime == 1) continue;
                Value128 rest = p;
                uint32_t residue = DivideValue128(&rest, prime);
                if (residue >= prime || residue > 0xFF) {
                    ComputeError = kErrorResidue;
                    return;
                }
                residues |= residue << (8 * j);
            }
            write[4] = residues;
        }
        write += stride;
    }
}

// One top value: the window passes from [c^k, (c+1)^k) until high reaches top or the run ends.
void RunTopValue(WorkItem* item) {
    const bool verbose = GetSettingInt("Verbose") != 0;
    evictions = deletions = 0;
    // A top value of two terms whose window fits the pool is one pass, and its coincidences come from
    // the block of top values that holds it, in that pass's order.
    const PairCoincidence* blockMet = nullptr;
    uint32_t blockMetCount = 0;
    const bool fromBlock = terms == 2 && ToU128(low) == (sieved ? PowerOf<true>(c) : PowerOf<false>(c)) &&
                           PairBlockCoincidences(c, &blockMet, &blockMetCount);
    for (;;) {
        std::string line = "Range: " + Value128Text(low) + "-" + Value128Text(high);
        char tail[96];
        if (verbose) {
            std::snprintf(tail, sizeof tail, " (%d seconds on %d, %d/%d deletions)\n",
                          elapsedSeconds.load(std::memory_order_relaxed), static_cast<int>(c),
                          static_cast<int>(evictions), static_cast<int>(deletions));
        } else {
            std::snprintf(tail, sizeof tail, " (%d seconds on %d)\n",
                          elapsedSeconds.load(std::memory_order_relaxed), static_cast<int>(c));
        }
        line += tail;
        PrintOutput(line.c_str());
        char title[96];
        std::snprintf(title, sizeof title, "Sum %d,%d: %d-%d", static_cast<int>(k), static_cast<int>(terms),
                      static_cast<int>(item->start), static_cast<int>(item->end));
        SetStatusTitle(title);
        evictions = deletions = 0;
        if (PollControlFlags() & SaveRequested) {
            ClearControlBits(SaveRequested);
            WriteAvlCheckpoint();
        }
        if (fromBlock) {
            for (uint32_t i = 0; i < blockMetCount; ++i) {
                SumNode node{};
                node.value = FromU128(blockMet[i].value);
                node.terms = static_cast<uint8_t>(blockMet[i].stored);
                node.inUse = 1;
                CoincidenceFilter(&node, blockMet[i].stored, blockMet[i].met);
            }
        } else {
            SumSetStartPass(ToU128(low), ToU128(high), ToU128(top));
            FillWindow();
        }
        if (ComputeError != 0 || (PollControlFlags() & StopRequested)) return;
        if (CompareValue128(high, top) >= 0) {
            item->start = c + 1;
            RecordResultF("(%d,%d) %d done in %d seconds", static_cast<int>(k), static_cast<int>(terms),
                          static_cast<int>(c + 1), elapsedSeconds.load(std::memory_order_relaxed));
            if (checkpointOnDisk) RemoveAvlCheckpoint();
            return;
        }
        if (evictions > 0) {
            AdjustWindow();
        } else {
            low = high;
            high = top;
        }
    }
}

std::string CheckpointName(bool backup) {
    char name[64];
    std::snprintf(name, sizeof name, backup ? "A%d-%d.BAK" : "A%d-%d", static_cast<int>(k),
                  static_cast<int>(terms));
    return name;
}

void PutWord(unsigned char* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(v >> (8 * i));
}

// The checkpoint of the search state now.
void BuildAvlCheckpoint(unsigned char* data) {
    PutWord(data + 0, kCheckpointVersion);
    PutWord(data + 4, k);
    PutWord(data + 8, terms);
    PutWord(data + 12, c);
    PutWord(data + 16, static_cast<uint32_t>(elapsedSeconds.load(std::memory_order_relaxed)));
    for (int i = 0; i < 4; ++i) PutWord(data + 20 + 4 * i, low.word[i]);
}

void WriteCheckpointData(const unsigned char* data) {
    checkpointOnDisk = true;
    std::string name = CheckpointName(false), backup = CheckpointName(true);
    (void)unlink(backup.c_str());
    (void)rename(name.c_str(), backup.c_str());
    if (!ReplaceFileAtomically(name.c_str(), data, kCheckpointBytes)) ReportLine("Cannot save data\n");
}

// The checkpoint after the last top value done, written with its queue line when progress is saved.
unsigned char savedCheckpoint[kCheckpointBytes];

void SaveProgress() {
    UpdateWorkItem(*running);
    WriteCheckpointData(savedCheckpoint);
}

}  // namespace

bool AvlSetUp(WorkItem* item) {
    running = item;
    k = item->power;
    inverseK = 1.0 / k;
    terms = item->terms;
    entries = item->end;
    ComputeError = 0;
    durationLimit.store(0, std::memory_order_relaxed);
    forceAll = GetSettingInt("ForceAVL") != 0;
    checkpointOnDisk = true;
    sumsGenerated = 0;

    SieveSetup(*item);
    sieved = SieveModuli.count >= 1;
    if (sieved) PrintOutput("Using faster AVL...\n");

    size_t stride = sieved ? kSievedStride : kPlainStride;
    if (!AllocatePowerTable(size_t{entries} * stride * sizeof(uint32_t))) {
        ReportLineF("Not enough memory for the table of %u powers; item removed: %s\n", entries,
                    FormatWorkItem(*item).c_str());
        RemoveRunningItem(*item);
        return false;
    }
    table = PowerTable.start;
    FillPowerTable();
    if (ComputeError != 0) {
        FreePowerTable();
        table = nullptr;
        return false;
    }

    uint64_t memory = item->memoryMB == 0 ? 1 : item->memoryMB;
    uint64_t capacity = memory * kNodesPerMegabyte;
    if (capacity > UINT32_MAX - 1) capacity = UINT32_MAX - 1;  // node links are 32-bit indices
    if (poolNodesOverride != 0) capacity = poolNodesOverride;
    SumTreeLinks links;
    links.coincidence = CoincidenceFilter;
    links.high = &high;
    links.evictions = &evictions;
    links.deletions = &deletions;
    if (!SumSetCreate(static_cast<uint32_t>(capacity), memory << 20, links, k <= 5)) {
        ReportLineF("Not enough memory for a pool of %lu megabytes; item removed: %s\n",
                    static_cast<unsigned long>(memory), FormatWorkItem(*item).c_str());
        ReleaseItem();
        RemoveRunningItem(*item);
        return false;
    }
    (void)PairBlocksCreate(table, static_cast<uint32_t>(stride), sieved, k, terms, entries,
                           static_cast<uint32_t>(capacity), memory << 20);
    return true;
}

void AvlTearDown() {
    ReleaseItem();
    running = nullptr;
}

int AvlSearch(WorkItem* item) {
    if (item->start >= item->end) {
        // The queue takes Add lines without a range check; such a line leaves it here, with a word.
        ReportLineF("No range in INI file: %s\n", FormatWorkItem(*item).c_str());
        ComputeError = 0;
        UpdateWorkItem(*item);
        return 0;
    }
    if (!AvlSetUp(item)) return 0;
    // Top values often end in milliseconds: their done lines go out with the queue line once a second.
    BeginHeldProgress(SaveProgress);
    while (item->start < item->end) {
        const Value128 nextLow = Power128(item->start, k), nextTop = Power128(item->start + 1, k);
        if (ComputeError != 0) break;
        c = item->start;
        elapsedSeconds.store(0, std::memory_order_relaxed);
        low = nextLow;
        top = high = nextTop;
        // The coincidences of a top value depend on the item alone: they are held with its done line
        // and written with the queue line that moves past it. A top value cut short by a stop is
        // searched again from c^k at the next start, which writes them then: they are dropped here,
        // not written twice. A kill loses them with the queue line that did not move.
        HoldValue();
        const HeldResultsMark valueStart = MarkHeldResults();
        RunTopValue(item);
        BuildAvlCheckpoint(savedCheckpoint);
        const bool ending = (PollControlFlags() & StopRequested) || ComputeError != 0;
        if (ending && ComputeError == 0 && item->start == c) DropHeldResultsSince(valueStart);
        ValueDone(ending || item->start >= item->end);
        if (ending) break;
    }
    EndHeldProgress();
    // An item whose range was empty from the start is finished too: take it off the queue, or the
    // compute thread would run it again and again.
    if (item->start >= item->end && ComputeError == 0) UpdateWorkItem(*item);
    AvlTearDown();
    return 0;
}

void FillWindow() {
    if (sieved)
        FillWindowKernel<true>();
    else
        FillWindowKernel<false>();
}

void AddTerms(uint32_t level, uint32_t limit) {
    if (sieved)
        AddTermsKernel<true>(level, limit);
    else
        AddTermsKernel<false>(level, limit);
}

void AdjustWindow() {
    __uint128_t lo = ToU128(low), hi = ToU128(high), end = ToU128(top);
    __uint128_t span = hi - lo;
    lo = hi;
    // high + 2 × span, clipped at top; computed so that nothing wraps past 2^128.
    __uint128_t room = end > hi ? end - hi : 0;
    if (span > room / 2)
        hi = end;
    else
        hi += 2 * span;
    if (hi >= end) hi = end;
    low = FromU128(lo);
    high = FromU128(hi);
}

void CoincidenceFilter(SumNode* node, uint32_t a, uint32_t b) {
    bool report;
    uint32_t s = a + b;
    if (forceAll) {
        report = true;
    } else {
        switch (k) {
            case 2:
                report = s <= 3;
                break;
            case 3:
            case 4:
                report = s <= 4;
                break;
            case 5:
                report = s <= 5;
                break;
            case 6:
                report = s <= 6 || ((s == 7 || s == 8) && (a < 3 || b < 3));
                break;
            case 7:
                report = s <= 8;
                break;
            case 8:
                report = s <= 10;
                break;
            case 9:
                report = s <= 12;
                break;
            case 10:
                report = s <= 14;
                break;
            default:
                report = true;
                break;
        }
    }
    if (report) ReportCoincidence(node, a, b);
}

void ReportCoincidence(SumNode* node, uint32_t a, uint32_t b) {
    {
        ResultsBatch batch;  // the coincidence and its verification in one append
        const Value128 value = node->value;
        char head[64];
        std::snprintf(head, sizeof head, "(%d,%d,%d) at ", static_cast<int>(k), static_cast<int>(a),
                      static_cast<int>(b));
        std::string line = head + Value128Text(value) + "\n";
        ReportLine(line.c_str());
        RunSumVerification(k, a > b ? a : b, value);
    }
}

void WriteAvlCheckpoint() {
    unsigned char data[kCheckpointBytes];
    BuildAvlCheckpoint(data);
    WriteCheckpointData(data);
}

void RemoveAvlCheckpoint() {
    checkpointOnDisk = false;
    (void)unlink(CheckpointName(false).c_str());
    (void)unlink(CheckpointName(true).c_str());
}

void AvlSetWindow(const Value128& lowValue, const Value128& highValue, const Value128& topValue) {
    low = lowValue;
    high = highValue;
    top = topValue;
}
Value128 AvlWindowHigh() { return high; }
Value128 AvlWindowLow() { return low; }
bool AvlSievedLayout() { return sieved; }
uint64_t AvlSumsGenerated() { return sumsGenerated + PairBlockSums(); }
void SetAvlPoolNodes(uint32_t nodes) { poolNodesOverride = nodes; }
