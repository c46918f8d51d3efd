// Building the pair-sum tables: buckets of one cache line filled to three quarters on average, so
// that a full bucket, whose sums spill into the next, is rare.
#include "search/general/pair_sums.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "core/settings.h"
#include "ui/pane/output_pane.h"

PairSumRecord PairSums;

void PairSumBucketsFree::operator()(PairSumBucket* buckets) const { std::free(buckets); }

namespace {

constexpr uint64_t kSumsPerBucket = 24;  // of 32 places

uint64_t SumsOf(uint32_t limit) { return uint64_t{limit} * (uint64_t{limit} + 3) / 2; }  // 1 ≤ a ≤ limit, 0 ≤ b ≤ a

uint64_t BucketsFor(uint32_t limit) { return SumsOf(limit) / kSumsPerBucket + 1; }

uint64_t BytesFor(uint32_t limit) { return BucketsFor(limit) * sizeof(PairSumBucket); }

// The first tables hold this many terms: fewer would be rebuilt again at once.
constexpr uint32_t kFirstLimit = 64;

uint64_t PhysicalMemoryBytes() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    return pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) : 0;
}

// Zeroed buckets on pages of 2 MB where the system gives them: each lookup reads one line at random,
// and with small pages a table larger than the cache would also miss the address translation.
PairSumBuckets AllocatePairSumBuckets(uint64_t count) {
    constexpr size_t kHugePage = size_t{2} << 20;
    const size_t bytes = static_cast<size_t>(count) * sizeof(PairSumBucket);
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* memory = std::aligned_alloc(kHugePage, rounded);
    if (memory == nullptr) return nullptr;
    madvise(memory, rounded, MADV_HUGEPAGE);  // only advice: small pages work as well, slower
    std::memset(memory, 0, bytes);
    return PairSumBuckets(static_cast<PairSumBucket*>(memory));
}

// Puts the fingerprint into the first bucket from its own on that holds it or has room.
void Insert(PairSumBucket* buckets, uint64_t count, uint64_t hash) {
    using namespace pair_sums;
    const uint64_t f = Fingerprint(hash);
    for (uint64_t b = BucketOf(hash, count);; b = b + 1 == count ? 0 : b + 1) {
        uint64_t* lanes = buckets[b].lanes;
        for (int i = 0; i < 32; ++i) {
            const int shift = 16 * (i % 4);
            const uint64_t held = (lanes[i / 4] >> shift) & 0xFFFF;
            if (held == f) return;
            if (held == 0) {
                lanes[i / 4] |= f << shift;
                return;
            }
        }
    }
}

}  // namespace

uint32_t PairSumLimitFor(size_t bytes, uint32_t limit) {
    if (BytesFor(limit) <= bytes) return limit;
    uint32_t low = 0, high = limit;  // the tables of high are too large
    while (high - low > 1) {
        const uint32_t mid = low + (high - low) / 2;
        if (BytesFor(mid) <= bytes) {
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

size_t PairSumBudgetFor(int32_t megabytes, uint64_t physicalBytes) {
    if (megabytes <= 0) return 0;
    const uint64_t asked = uint64_t{static_cast<uint32_t>(std::min(megabytes, 4096))} << 20;
    return physicalBytes == 0 ? asked : std::min(asked, physicalBytes / kPairSumMemoryShare);
}

size_t PairSumBudget() { return PairSumBudgetFor(GetSettingInt("PairSumMemory"), PhysicalMemoryBytes()); }

uint32_t GrowPairSums(uint32_t y) {
    PairSumRecord& s = PairSums;
    if (y > s.ceiling && s.limit == s.ceiling) {
        if (!s.limitReported && s.ceiling < s.wanted && PairSumBudget() != 0) {
            s.limitReported = true;
            PrintOutputF("Sums of two powers held for terms up to %u only (memory bound %u MB: the setting "
                         "PairSumMemory, at most an eighth of this machine's memory); larger terms are scanned\n",
                         s.ceiling, static_cast<unsigned>(PairSumBudget() >> 20));
        }
        return s.limit;
    }
    // Half as many terms again each time: the rebuilds cost less than the last one twice over.
    const uint32_t target = std::min(s.ceiling, std::max({y + y / 8, s.limit + s.limit / 2, kFirstLimit}));
    if (target <= s.limit) return s.limit;
    const uint64_t count = BucketsFor(target);
    PairSumBuckets buckets = AllocatePairSumBuckets(count);
    if (!buckets) {
        // Levels beyond the held terms are scanned, as they would be with no tables at all.
        s.ceiling = s.limit;
        return s.limit;
    }
    // y^k modulo 2^64: the low words of the table's powers.
    std::vector<uint64_t> power(size_t{target} + 1);
    for (uint32_t v = 0; v <= target; ++v) {
        uint64_t p = 1;
        for (uint32_t i = 0; i < s.power; ++i) p *= v;
        power[v] = p;
    }
    // The bucket of a sum is fetched a few sums ahead of its insertion: the table is far larger than
    // the cache, and the build would otherwise wait for memory at every sum.
    constexpr uint32_t kAhead = 8;
    for (uint32_t a = 1; a <= target; ++a) {
        const uint64_t pa = power[a];
        for (uint32_t b = 0; b <= a; ++b) {
            if (b + kAhead <= a) {
                const uint64_t ahead = pair_sums::Mix(pa + power[b + kAhead]);
                __builtin_prefetch(&buckets[pair_sums::BucketOf(ahead, count)], 1);
            }
            Insert(buckets.get(), count, pair_sums::Mix(pa + power[b]));
        }
    }
    s.buckets = std::move(buckets);
    s.bucketCount = count;
    s.limit = target;
    return target;
}
