// Power tables, residue indexes, residue sets and the table of sums of the Velto search.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "core/run_state.h"
#include "search/velto/velto_tables.h"
#include "tests/search/velto/velto_test_util.h"
#include "tests/support/pane_capture.h"
#include "tests/support/temp_folder.h"

namespace {

__uint128_t EntryValue(int32_t x) {
    __uint128_t v = 0;
    for (int i = VeltoTables.words - 1; i >= 0; --i) v = (v << 32) | PowerEntry(x)[i];
    return v;
}

struct Build {
    explicit Build(uint32_t type, uint32_t end, uint32_t memoryMB = 0) {
        ComputeError = 0;
        WorkItem item = VeltoItem(type, 1, end, memoryMB);
        InitVeltoTables(&item);
    }
    ~Build() { ReleaseVeltoTables(); }
};

TEST(VeltoTables, PowerTablesHoldPowersAndFlagsInBothLayouts) {
    TempWorkFolder folder;
    struct Case {
        uint32_t type;
        int k, words;
        int32_t h;  // ceil(m^(1/k) * 100)
    };
    for (Case c : {Case{20, 6, 3, 113}, Case{2, 6, 4, 113}, Case{10, 8, 3, 115}}) {
        Build build(c.type, 100);
        ASSERT_EQ(ComputeError, 0) << c.type;
        EXPECT_EQ(VeltoTables.k, c.k);
        EXPECT_EQ(VeltoTables.words, c.words);
        EXPECT_EQ(VeltoTables.h, c.h) << c.type;
        EXPECT_EQ(VeltoTables.powersEnd, VeltoTables.powers + size_t(c.h) * (c.words + 1));
        for (int32_t x : {0, 1, 2, 3, 5, 7, 14, 21, 35, 105, c.h - 1}) {
            EXPECT_TRUE(EntryValue(x) == Power128(x, c.k)) << c.type << " " << x;
            uint32_t flags = PowerEntry(x)[c.words];
            uint32_t expected = c.k == 6 ? (x & 1) | (uint32_t(x % 3 != 0) << 8) | (uint32_t(x % 7 != 0) << 16)
                                         : (x & 1) | (uint32_t(x % 5 != 0) << 8);
            EXPECT_EQ(flags, expected) << c.type << " " << x;
        }
    }
}

TEST(VeltoTables, InitializationErrors) {
    TempWorkFolder folder;
    PaneCapture pane;
    struct Case {
        uint32_t type, end, memoryMB;
        int32_t code;
        const char* message;
    };
    const Case cases[] = {
        {23, 100, 0, 10123, "Unimplemented Velto routine"},
        {10, 5000, 0, 62, nullptr},                      // 5734^8 needs more than 96 bits
        {20, 60000, 0, 62, nullptr},
    };
    for (const Case& c : cases) {
        Build build(c.type, c.end, c.memoryMB);
        EXPECT_EQ(ComputeError, c.code) << c.type;
        if (c.message) {
            EXPECT_TRUE(pane.Contains(c.message)) << c.message;
        }
    }
}

// Every bucket of every index needs at most its slots: counted over the whole modulus, independently
// of any table.
TEST(VeltoTables, NoBucketEverNeedsMoreSlotsThanItHas) {
    struct Index {
        int k;
        uint64_t q;
        uint32_t slots;
    };
    for (Index ix : {Index{6, 117649, 6}, Index{6, 729, 6}, Index{6, 64, 4}, Index{8, 390625, 4}, Index{8, 256, 16},
                     Index{10, 161051, 10}, Index{10, 1024, 4}}) {
        std::vector<uint32_t> count(ix.q, 0);
        for (uint64_t x = 0; x < ix.q; ++x) {
            uint64_t r = 1;
            for (int i = 0; i < ix.k; ++i) r = r * x % ix.q;
            ++count[r];
        }
        count[0] = 0;  // residue 0 is never listed
        EXPECT_EQ(*std::max_element(count.begin(), count.end()), ix.slots) << ix.q;
    }
}

TEST(VeltoTables, BucketsListEveryRootBelowTheTableEnd) {
    TempWorkFolder folder;
    Build build(2, 120000);  // wide layout: the table reaches past 7^6, so every bucket is filled
    ASSERT_EQ(ComputeError, 0);
    for (const ResidueIndex* index : {&VeltoTables.byOddPrime, &VeltoTables.byThree, &VeltoTables.byTwo}) {
        std::map<uint32_t, std::vector<uint32_t>> expected;
        for (uint64_t x = 0; x < index->modulus; ++x) {
            uint64_t r = 1;
            for (int i = 0; i < 6; ++i) r = r * x % index->modulus;
            if (r != 0) expected[uint32_t(r)].push_back(uint32_t(x));
        }
        for (uint32_t r = 0; r < index->modulus; ++r) {
            std::vector<uint32_t> listed;
            for (uint32_t s = 0; s < index->slots; ++s) {
                uint32_t v = index->buckets[size_t(r) * index->slots + s];
                if (v != kFreeSlot) listed.push_back(v);
            }
            EXPECT_EQ(listed, expected[r]) << index->modulus << " residue " << r;
        }
    }
}

TEST(VeltoTables, ResidueSetsAreTheSumsOfPowers) {
    TempWorkFolder folder;
    {
        Build build(20, 50);
        const ResidueSetList& two = VeltoTables.residueSets[2];
        ASSERT_EQ(two.count, 14);
        EXPECT_EQ(VeltoTables.residueSets[3].count, 3);
        // Sixth powers modulo 13 are 0, 1, 12; sums of two of them: 0, 1, 2, 11, 12.
        std::vector<uint32_t> members;
        for (uint32_t r = 0; r < 13; ++r)
            if (two.sets[0].member[r]) members.push_back(r);
        EXPECT_EQ(members, (std::vector<uint32_t>{0, 1, 2, 11, 12}));
    }
    {
        Build build(10, 50);
        EXPECT_EQ(VeltoTables.residueSets[5].count, 1);
        EXPECT_EQ(VeltoTables.residueSets[4].count, 2);
        EXPECT_EQ(VeltoTables.residueSets[3].count, 3);
        EXPECT_EQ(VeltoTables.residueSets[3].sets[2].modulus, 841u);
    }
}

TEST(VeltoTables, OneMegabyteTableHoldsEverySumBelow425) {
    TempWorkFolder folder;
    PaneCapture pane;
    Build build(20, 400, 1);  // h = 449
    ASSERT_EQ(ComputeError, 0);
    EXPECT_EQ(VeltoTables.pairMaxTerm, 425);
    EXPECT_EQ((uint64_t(1) << 20) / 12, 87381u);
    const __uint128_t bound = Power128(425, 6);
    std::vector<__uint128_t> expected;
    for (uint64_t x = 0; x < 449; ++x)
        for (uint64_t y = 0; y <= x; ++y)
            if (Power128(x, 6) + Power128(y, 6) < bound) expected.push_back(Power128(x, 6) + Power128(y, 6));
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(VeltoTables.pairCount, expected.size());
    ASSERT_LE(expected.size(), 87381u);
    for (size_t i = 0; i < expected.size(); ++i) {
        __uint128_t v = 0;
        for (int w = 2; w >= 0; --w) v = (v << 32) | VeltoTables.pairSums[3 * i + w];
        ASSERT_TRUE(v == expected[i]) << i;
    }
    for (__uint128_t v : {__uint128_t(0), Power128(424, 6), Power128(3, 6) + Power128(2, 6)})
        EXPECT_TRUE(FindPairSum(Words(v, 3).data()));
    EXPECT_FALSE(FindPairSum(Words(Power128(425, 6), 3).data()));
    EXPECT_FALSE(FindPairSum(Words(Power128(3, 6) + 2, 3).data()));
    EXPECT_TRUE(pane.Contains("Initializing table of sums"));
    EXPECT_TRUE(pane.Contains("Sorting table of sums"));
}

TEST(VeltoTables, NoTableOfSumsFindsNothingAndPowerTenRefusesOne) {
    TempWorkFolder folder;
    {
        Build build(20, 100, 0);
        EXPECT_EQ(VeltoTables.pairSums, nullptr);
        EXPECT_FALSE(FindPairSum(Words(0, 3).data()));
        EXPECT_FALSE(FindPairSum(Words(Power128(2, 6), 3).data()));
    }
    {
        Build build(9, 100, 1);
        EXPECT_EQ(ComputeError, 64);
    }
}

// Above 64 megabytes the largest H whose sums fit is searched; the table is then full to within one
// row of H.
TEST(VeltoTables, SizingAbove64MegabytesFillsTheTable) {
    TempWorkFolder folder;
    PaneCapture pane;
    Build build(20, 3100, 65);  // h = 3480
    ASSERT_EQ(ComputeError, 0);
    const uint64_t capacity = (uint64_t(65) << 20) / 12;
    const int32_t H = VeltoTables.pairMaxTerm;
    auto count = [](int32_t bound) {
        uint64_t n = 0;
        const __uint128_t b = Power128(bound, 6);
        for (uint64_t x = 0; x < uint64_t(VeltoTables.h); ++x)
            for (uint64_t y = 0; y <= x && Power128(x, 6) + Power128(y, 6) < b; ++y) ++n;
        return n;
    };
    EXPECT_EQ(VeltoTables.pairCount, count(H));
    EXPECT_LE(VeltoTables.pairCount, capacity);
    EXPECT_GT(count(H + 1), capacity - uint64_t(3) * H);
    char line[64];
    std::snprintf(line, sizeof line, "65 megabytes -> max:%d", H);
    EXPECT_TRUE(pane.Contains(line));
    auto entry = [](uint32_t i) {
        const uint32_t* e = VeltoTables.pairSums + 3 * size_t(i);
        return (__uint128_t(e[2]) << 64) | (__uint128_t(e[1]) << 32) | e[0];
    };
    for (uint32_t i = 1; i < VeltoTables.pairCount; ++i) ASSERT_FALSE(entry(i) < entry(i - 1)) << i;
}

TEST(VeltoTables, SizingStopsWhenTheTableReachesEveryTerm) {
    TempWorkFolder folder;
    PaneCapture pane;
    Build build(20, 400, 65);  // h = 449: every sum fits long before the table is full
    ASSERT_EQ(ComputeError, 0);
    EXPECT_EQ(VeltoTables.pairMaxTerm, 449);
    EXPECT_TRUE(pane.Contains("65 megabytes -> max:449"));
}

TEST(VeltoTables, StopDuringSizingIsNotAnError) {
    TempWorkFolder folder;
    RaiseControlBits(StopRequested);
    Build build(20, 3100, 65);
    EXPECT_EQ(ComputeError, 0);
    EXPECT_TRUE(VeltoInitStopped);
    ClearControlBits(StopRequested);
}

}  // namespace
