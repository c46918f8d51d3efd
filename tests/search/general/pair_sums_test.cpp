// The pair-sum tables of the level before the last term: every sum of two held powers passes (a
// miss would lose solutions), also after the tables grew, other numbers are rejected, and the memory
// bound, the setting's within a share of the machine's memory, lowers the held terms rather than
// being exceeded, and the pane says so.
#include "search/general/pair_sums.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/settings.h"
#include "search/general/kernels.h"
#include "search/general/multiword.h"
#include "tests/search/general/search_fixture.h"
#include "tests/support/pane_capture.h"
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
    // Only a number that shares a sum's 16-bit fingerprint and bucket passes: it then costs a scan.
    EXPECT_LT(passed, others / 1000) << "of " << others;
    FreePairSums();
}

TEST(GeneralPairSums, MemoryBoundLowersTheHeldTerms) {
    const uint32_t wide = 1u << 20;
    EXPECT_GE(PairSumLimitFor(kPairSumMaxBytes, wide), 8192u);  // a fifth-power search to 8192 is held whole
    TempWorkFolder folder;
    SetSettingInt("PairSumMemory", 2);
    const uint32_t held = PairSumLimitFor(size_t{2} << 20, wide);
    EXPECT_LT(held, wide);
    EXPECT_EQ(PairSumLimitFor(size_t{2} << 20, held + 1), held);
    EXPECT_EQ(PairSumLimitFor(size_t{2} << 20, 500), 500u);
    PaneCapture pane;
    PreparePairSums(5, wide);
    EXPECT_EQ(PairSums.ceiling, held);
    EXPECT_EQ(GrowPairSums(held), held);
    EXPECT_FALSE(pane.Contains("PairSumMemory"));
    // Beyond the bound the tables stay and the pane says so, once.
    EXPECT_EQ(GrowPairSums(wide), held);
    EXPECT_EQ(GrowPairSums(wide), held);
    EXPECT_EQ(pane.Count("Sums of two powers held for terms up to " + std::to_string(held) + " only"), 1);
    EXPECT_EQ(PairSums.limit, held);
    FreePairSums();
    EXPECT_EQ(PairSums.limit, 0u);
}

TEST(GeneralPairSums, MemoryBoundComesFromTheSettingAndTheMachine) {
    constexpr uint64_t kGiB = uint64_t{1} << 30;
    struct Case {
        int megabytes;
        uint64_t physical;
        size_t bytes;
    } cases[] = {
        {0, 16 * kGiB, 0},
        {-5, 16 * kGiB, 0},
        {1, 16 * kGiB, size_t{1} << 20},
        {1024, 16 * kGiB, kPairSumMaxBytes},
        {100000, 64 * kGiB, size_t{4096} << 20},
        {1024, 2 * kGiB, kGiB / 4},  // an eighth of a small machine
        {1024, 0, kPairSumMaxBytes},  // the machine's memory not known
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PairSumBudgetFor(c.megabytes, c.physical), c.bytes) << c.megabytes << " " << c.physical;
    }
    TempWorkFolder folder;
    EXPECT_EQ(GetSettingInt("PairSumMemory"), static_cast<int32_t>(kPairSumMaxBytes >> 20));
    SetSettingInt("PairSumMemory", 1);
    EXPECT_EQ(PairSumBudget(), size_t{1} << 20);
    SetSettingInt("PairSumMemory", 0);
    EXPECT_EQ(PairSumBudget(), 0u);
    EXPECT_EQ(PairSumLimitFor(0, 500), 0u);  // no memory: nothing held, every level scans
}

// The tables only let levels be skipped: every kernel reports the same lines with none, with tables
// the memory bound stops early, and with the default.
TEST(GeneralPairSums, FindingsDoNotDependOnTheTables) {
    TempWorkFolder folder;
    struct Case {
        uint32_t k, m, n, from, to;
        int slot;
    } cases[] = {
        {5, 1, 4, 140, 146, kOneLeftPlainSlot + 1},  // two words: 144^5 = 133^5 + 110^5 + 84^5 + 27^5
        {3, 1, 4, 2, 40, kOneLeftPlainSlot},
        {3, 1, 3, 1150, 1160, kOneLeftPlainSlot},  // terms beyond what 1 MB holds
        {3, 2, 3, 2, 40, kSeveralLeftPlainSlot},
        {4, 1, 4, 350, 355, kOneLeftSievedSlot + 1},  // 353^4 = 315^4 + 272^4 + 120^4 + 30^4
        {4, 2, 3, 2, 30, kSeveralLeftSievedSlot},
    };
    bool stopped = false;
    for (const Case& c : cases) {
        std::vector<std::vector<std::string>> runs;
        for (int megabytes : {0, 1, 1024}) {
            SetSettingInt("PairSumMemory", megabytes);
            FreePairSums();
            std::vector<std::string> lines;
            for (uint32_t x = c.from; x <= c.to; ++x) {
                for (std::string& line : KernelResults(c.k, c.m, c.n, 2, x, c.slot, c.to + 1)) lines.push_back(line);
            }
            runs.push_back(lines);
            stopped |= megabytes == 1 && PairSums.limit == PairSums.ceiling && PairSums.ceiling < c.to;
        }
        EXPECT_FALSE(runs[0].empty()) << c.k << "," << c.m << "," << c.n << ": nothing to compare";
        EXPECT_EQ(runs[1], runs[0]) << c.k << "," << c.m << "," << c.n;
        EXPECT_EQ(runs[2], runs[0]) << c.k << "," << c.m << "," << c.n;
    }
    EXPECT_TRUE(stopped);
    FreePairSums();
}
