// The pair-sum tables of the level before the last term: every sum of two held powers passes (a
// miss would lose solutions), also after the tables grew, other numbers are rejected, and the memory
// bound lowers the held terms rather than being exceeded.
#include "search/general/pair_sums.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/settings.h"
#include "search/general/multiword.h"
#include "tests/support/temp_folder.h"

namespace {

// y^k as four words, multiplied out independently of the tables' own arithmetic.
void Power(uint32_t* out, uint32_t y, uint32_t k) {
    mw::SetSmall<4>(out, 1);
    for (uint32_t i = 0; i < k; ++i) ASSERT_FALSE(mw::MultiplySmall<4>(out, y));
}

}  // namespace

TEST(GeneralPairSums, EverySumOfTwoHeldPowersPasses) {
    // k 9 and 12 wrap past 64 bits, where only the low words are held.
    for (uint32_t k : {2u, 3u, 5u, 9u, 12u}) {
        PreparePairSums(k, 150);
        EXPECT_EQ(PairSums.limit, 0u);
        const uint32_t first = GrowPairSums(3);
        EXPECT_GE(first, 3u);
        EXPECT_LT(first, 150u);
        EXPECT_EQ(GrowPairSums(150), 150u) << k;
        for (uint32_t a = 1; a <= 150; ++a) {
            uint32_t pa[4], pb[4], sum[4];
            Power(pa, a, k);
            for (uint32_t b = 0; b <= a; ++b) {
                Power(pb, b, k);
                ASSERT_FALSE(mw::Add<4>(sum, pa, pb));
                ASSERT_TRUE(MayBePairSum(PairSums, mw::Load64(sum))) << "k " << k << ": " << a << ", " << b;
            }
        }
    }
    FreePairSums();
}

TEST(GeneralPairSums, OtherNumbersAreAlmostAlwaysRejected) {
    const uint32_t limit = 400;
    PreparePairSums(3, limit);
    ASSERT_EQ(GrowPairSums(limit), limit);
    constexpr uint64_t kEnd = 3000000;
    std::vector<bool> isSum(kEnd, false);
    for (uint64_t a = 1; a <= limit; ++a) {
        for (uint64_t b = 0; b <= a; ++b) {
            if (a * a * a + b * b * b < kEnd) isSum[a * a * a + b * b * b] = true;
        }
    }
    uint64_t others = 0, passed = 0;
    for (uint64_t v = 1; v < kEnd; ++v) {
        if (isSum[v]) continue;
        ++others;
        passed += MayBePairSum(PairSums, v);
    }
    // Exact for keys of two words: nothing that is no sum may pass.
    EXPECT_EQ(passed, 0u) << "of " << others;
    FreePairSums();
}

TEST(GeneralPairSums, MemoryBoundLowersTheHeldTerms) {
    const uint32_t wide = 1u << 20;
    const uint32_t held = PairSumLimitFor(kPairSumMaxBytes, wide);
    EXPECT_LT(held, wide);
    EXPECT_GE(held, 1100u);  // a fifth-power search to 1024 is covered whole
    EXPECT_EQ(PairSumLimitFor(kPairSumMaxBytes, held + 1), held);
    EXPECT_EQ(PairSumLimitFor(kPairSumMaxBytes, 500), 500u);
    PreparePairSums(5, wide);
    EXPECT_EQ(PairSums.ceiling, held);
    EXPECT_EQ(GrowPairSums(wide), held);
    EXPECT_EQ(PairSums.limit, held);
    FreePairSums();
    EXPECT_EQ(PairSums.limit, 0u);
}

TEST(GeneralPairSums, MemoryBoundComesFromTheSetting) {
    TempWorkFolder folder;
    EXPECT_EQ(PairSumBudget(), kPairSumMaxBytes);
    struct Case {
        int megabytes;
        size_t bytes;
    } cases[] = {{0, 0}, {-5, 0}, {1, size_t{1} << 20}, {100000, size_t{4096} << 20}};
    for (const Case& c : cases) {
        SetSettingInt("PairSumMemory", c.megabytes);
        EXPECT_EQ(PairSumBudget(), c.bytes) << c.megabytes;
    }
    EXPECT_EQ(PairSumLimitFor(0, 500), 0u);  // no memory: nothing held, every level scans
}
