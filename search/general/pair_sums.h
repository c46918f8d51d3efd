// Every sum of two k-th powers with terms up to a limit, for the level before the last term: a
// remainder R there is completed by this level's term y and the last term z ≤ y (or by y alone)
// only if R = y^k + z^k, so when every term the level may take is held and R is no such sum, the
// level is skipped without its scan. A sum is held as a 16-bit fingerprint of a hash of its low 64
// bits in a bucket of one cache line chosen by the rest of the hash: about 2.7 bytes a sum and one
// cache line a lookup. A remainder that only shares a sum's fingerprint costs the normal scan
// (about one lookup in 3000 at the fullest), so the tables decide nothing a scan would not. The held
// terms grow with the largest term a level asks for, so a short item does not pay for sums it never
// looks up.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/compiler.h"

// The default of the setting "PairSumMemory" (megabytes): the tables' memory at most.
constexpr size_t kPairSumMaxBytes = size_t{1024} << 20;
// The share of the machine's memory the tables may take whatever the setting says.
constexpr uint64_t kPairSumMemoryShare = 8;  // one eighth
// The bound an item uses: the setting (0 and below: nothing is held; more than 4096 MB is taken as
// 4096), and at most the share above of `physicalBytes` (0: not known, no such bound).
size_t PairSumBudgetFor(int32_t megabytes, uint64_t physicalBytes);
// The bound from the setting and this machine's memory.
size_t PairSumBudget();

// 32 fingerprints of 16 bits; 0 marks a free one.
struct alignas(64) PairSumBucket {
    uint64_t lanes[8];
};

// Frees what AllocatePairSumBuckets gave.
struct PairSumBucketsFree {
    void operator()(PairSumBucket* buckets) const;
};
using PairSumBuckets = std::unique_ptr<PairSumBucket[], PairSumBucketsFree>;

struct PairSumRecord {
    uint32_t power = 0;
    uint32_t wanted = 0;   // the search takes terms up to this
    uint32_t ceiling = 0;  // the most terms the memory bound lets the tables hold
    uint32_t limit = 0;    // sums of terms 0 … limit are held; 0: nothing is held
    bool limitReported = false;  // the pane was told that the bound stops the tables
    uint64_t bucketCount = 0;
    PairSumBuckets buckets;
};

// The tables of the running search; built by PreparePairSums and GrowPairSums on the compute thread.
extern PairSumRecord PairSums;

// Sets the tables up for power k and terms up to `wanted`; they hold nothing yet unless they were
// built for k before.
void PreparePairSums(uint32_t k, uint32_t wanted);
// Holds at least the terms up to y (at most the ceiling) and returns the new limit; keeps the old
// tables, and stops growing, when the memory is not there. The first request beyond the ceiling says
// in the pane how far the tables reach.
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

constexpr uint64_t kLaneOnes = 0x0001000100010001ull;
constexpr uint64_t kLaneTops = 0x8000800080008000ull;

// True when one of the 32 fingerprints of the bucket is f.
ALWAYS_INLINE bool Holds(const PairSumBucket& bucket, uint64_t f) {
#if defined(__SSE2__)
    const __m128i pattern = _mm_set1_epi16(static_cast<short>(f));
    const auto* v = reinterpret_cast<const __m128i*>(bucket.lanes);
    const __m128i low = _mm_or_si128(_mm_cmpeq_epi16(_mm_load_si128(v), pattern),
                                     _mm_cmpeq_epi16(_mm_load_si128(v + 1), pattern));
    const __m128i high = _mm_or_si128(_mm_cmpeq_epi16(_mm_load_si128(v + 2), pattern),
                                      _mm_cmpeq_epi16(_mm_load_si128(v + 3), pattern));
    return _mm_movemask_epi8(_mm_or_si128(low, high)) != 0;
#else
    // A lane of w ^ pattern is 0 where the fingerprint is f.
    const uint64_t pattern = f * kLaneOnes;
    uint64_t zero = 0;
    for (uint64_t w : bucket.lanes) zero |= ((w ^ pattern) - kLaneOnes) & ~(w ^ pattern) & kLaneTops;
    return zero != 0;
#endif
}

// Places are filled in order and never freed: a bucket is full when its last place is taken.
ALWAYS_INLINE bool IsFull(const PairSumBucket& bucket) { return (bucket.lanes[7] >> 48) != 0; }

// The low 16 bits of the hash, never 0; the bucket comes from its high bits.
ALWAYS_INLINE uint64_t Fingerprint(uint64_t hash) {
    const uint64_t f = hash & 0xFFFF;
    return f + (f == 0);
}

ALWAYS_INLINE uint64_t BucketOf(uint64_t hash, uint64_t count) {
    return static_cast<uint64_t>((static_cast<unsigned __int128>(hash) * count) >> 64);
}

}  // namespace pair_sums

// False when no sum of two held terms' powers has the low 64 bits `key`. Only while limit > 0.
// A bucket is passed over to the next only when it was full as the sums were put in.
ALWAYS_INLINE bool MayBePairSum(const PairSumRecord& s, uint64_t key) {
    using namespace pair_sums;
    const uint64_t hash = Mix(key);
    const uint64_t f = Fingerprint(hash);
    for (uint64_t b = BucketOf(hash, s.bucketCount);; b = b + 1 == s.bucketCount ? 0 : b + 1) {
        const PairSumBucket& bucket = s.buckets[b];
        if (Holds(bucket, f)) return true;
        if (!IsFull(bucket)) return false;
    }
}

// Starts loading the bucket a later MayBePairSum of `key` reads first. Only while limit > 0.
ALWAYS_INLINE void PrefetchPairSum(const PairSumRecord& s, uint64_t key) {
    __builtin_prefetch(&s.buckets[pair_sums::BucketOf(pair_sums::Mix(key), s.bucketCount)]);
}
