// The Quarn tables against the rules they encode: residues, partial-sum sets, fifth-power sets and
// fifth roots, all recomputed here by direct arithmetic.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "search/quarn/quarn_tables.h"

namespace {

// Reduces x first, so each product stays below m squared and fits easily for the small moduli used
// here. x must not be negative, because % keeps the sign.
int64_t PowMod5(int64_t x, int64_t m) {
    int64_t r = 1;
    for (int e = 0; e < 5; ++e) r = r * (x % m) % m;
    return r;
}

// Includes 0. For p = 11 the set is {0, 1, 10}.
std::set<int64_t> FifthResidues(int64_t p) {
    std::set<int64_t> s;
    for (int64_t x = 0; x < p; ++x) s.insert(PowMod5(x, p));
    return s;
}

// The destructor also runs when a fatal assertion leaves a test early, so tables, limits and
// allocator do not leak into the next test.
struct TablesGuard {
    ~TablesGuard() {
        ReleaseQuarnTables();
        SetQuarnTestLimits(0, 0);
        QuarnTableAlloc = std::malloc;
    }
};

TEST(QuarnTables, ResidueTablesHoldFifthPowersForEveryTermBelowTheTableSize) {
    TablesGuard guard;
    // What a type should build: its table size, whether the slots before kSlotP16 are filled too,
    // and whether it gets the two tables modulo 3125.
    struct Case {
        uint32_t type;
        int32_t size;
        bool wide, root;
    };
    const Case cases[] = {{0, 100000, false, true},
                          {12, 100000, false, false},
                          {24, 200000, false, true},
                          {31, 100000, true, true},
                          {20, 100000, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        ASSERT_TRUE(BuildQuarnTables(c.type));
        EXPECT_EQ(QuarnN, c.size);
        EXPECT_EQ(QuarnTablesType, static_cast<int32_t>(c.type));
        for (int slot = 0; slot < kQuarnPrimeCount; ++slot) {
            bool expected = slot >= kSlotP16 || c.wide;
            ASSERT_EQ(QuarnResidues[slot] != nullptr, expected) << kQuarnPrimes[slot];
            if (!expected) continue;
            // Samples both ends of the table and the wrap at the prime: p-1 must give p-1, since
            // (-1)^5 = -1, and p must give 0.
            for (int32_t x : {0, 1, 2, 10, kQuarnPrimes[slot] - 1, kQuarnPrimes[slot], 99991, c.size - 1})
                EXPECT_EQ(QuarnResidues[slot][x], PowMod5(x, kQuarnPrimes[slot])) << x;
        }
        ASSERT_EQ(QuarnResidues3125 != nullptr, c.root);
        ASSERT_EQ(QuarnFifthRoot != nullptr, c.root);
        if (c.root) {
            // Fifth powers modulo 3125 repeat every 625, so 624 already gives 3124, the same as
            // 3124 does; 3125 gives 0 and 3126 gives 1.
            for (int32_t x : {1, 624, 3124, 3125, 3126, 77777, c.size - 1})
                EXPECT_EQ(QuarnResidues3125[x], PowMod5(x, 3125)) << x;
        }
    }
    ReleaseQuarnTables();
    EXPECT_EQ(QuarnN, 0);
    EXPECT_EQ(QuarnResidues3125, nullptr);
    EXPECT_EQ(QuarnFifthRoot, nullptr);
    for (int32_t* table : QuarnResidues) EXPECT_EQ(table, nullptr);
}

// Every residue that n^5 ± i^5 ± j^5 can reach is judged by the rule of its prime; residues no such sum
// reaches (4, 5, 6 and 7 modulo 11) may be listed or not.
TEST(QuarnTables, PartialSumSetsRejectExactlyWhatTheirRulesRejectOnReachableSums) {
    TablesGuard guard;
    // Types 20 and 21 lie on either side of the point where the rule for 41 changes.
    for (uint32_t type : {0u, 20u, 21u, 38u}) {
        ASSERT_TRUE(BuildQuarnTables(type));
        for (int q = 0; q < kPartialPrimeCount; ++q) {
            const int64_t p = kQuarnPrimes[kFirstPartialSlot + q];
            SCOPED_TRACE(testing::Message() << "type " << type << " p " << p);
            std::set<int64_t> fifth = FifthResidues(p), sumsOfTwo, reachable;
            for (int64_t a : fifth)
                for (int64_t b : fifth) sumsOfTwo.insert((a + b) % p);
            for (int64_t a : fifth)
                for (int64_t b : fifth)
                    for (int64_t c : fifth)
                        for (int64_t sb : {1, -1})
                            for (int64_t sc : {1, -1})
                                reachable.insert(((a + sb * b + sc * c) % p + 2 * p) % p);
            if (p == 11) {
                // The fifth powers modulo 11 are -1, 0 and 1, so three of them reach only -3 to 3,
                // that is 8, 9, 10, 0, 1, 2 and 3.
                for (int64_t s : {4, 5, 6, 7}) EXPECT_EQ(reachable.count(s), 0u) << s;
            }
            // For these primes a partial sum is rejected when it is not itself a sum of two fifth
            // powers. Modulo 11 two terms reach -2 to 2, which leaves 3 and 8 to reject.
            const bool notSumOfTwo = p == 11 || p == 31 || p == 41 || p == 61;
            // Here a partial sum is rejected when it is a non-zero fifth power. Up to type 20, the
            // prime 41 is under both rules.
            const bool nonZeroFifth = p == 71 || p == 101 || (p == 41 && type <= 20);
            for (int64_t s : reachable) {
                bool rejected =
                    (notSumOfTwo && !sumsOfTwo.count(s)) || (nonZeroFifth && s != 0 && fifth.count(s));
                // The flags repeat with period p, so a sum of residues can index them without
                // being reduced first.
                for (int period = 0; period < kPartialPeriods; ++period)
                    EXPECT_EQ(QuarnPartialFlags[q][period * p + s], rejected ? 1 : 0) << s;
            }
        }
    }
}

TEST(QuarnTables, PartialSetOf11RejectsThreeAndEight) {
    TablesGuard guard;
    ASSERT_TRUE(BuildQuarnTables(7));
    RejectedResidues r = QuarnRejectedResidues(5, 7);
    ASSERT_EQ(r.prime, 11);
    ASSERT_EQ(r.count, 2);
    EXPECT_EQ(r.residues[0], 3);
    EXPECT_EQ(r.residues[1], 8);
    for (int s = 0; s < 33; ++s)
        EXPECT_EQ(QuarnPartialFlags[5][s], (s % 11 == 3 || s % 11 == 8) ? 1 : 0) << s;
}

TEST(QuarnTables, FifthPowerSetsFlagEveryFifthPowerResidueInFourPeriods) {
    TablesGuard guard;
    ASSERT_TRUE(BuildQuarnTables(35));
    for (int slot = 0; slot < kQuarnPrimeCount; ++slot) {
        const int64_t p = kQuarnPrimes[slot];
        std::set<int64_t> fifth = FifthResidues(p);
        // Zero plus a fifth of the non-zero residues, as holds for a prime of the form 5m+1; 11
        // gives 2 + 1 = 3.
        EXPECT_EQ(static_cast<int64_t>(fifth.size()), (p - 1) / 5 + 1) << p;
        for (int64_t s = 0; s < kFifthPeriods * p; ++s)
            ASSERT_EQ(QuarnFifthFlags[slot][s], fifth.count(s % p) ? 1 : 0) << p << " " << s;
    }
}

TEST(QuarnTables, FifthRootTableGivesTheLeastRootBelow625OrTheLargestIntegerInThreePeriods) {
    TablesGuard guard;
    ASSERT_TRUE(BuildQuarnTables(24));
    int roots = 0;
    // The least root is found by trying every r in rising order; a residue without one keeps -1.
    for (int64_t s = 0; s < 3125; ++s) {
        int64_t least = -1;
        for (int64_t r = 0; r < 3125 && least < 0; ++r)
            if (PowMod5(r, 3125) == s) least = r;
        const int32_t entry = QuarnFifthRoot[s];
        if (least < 0) {
            EXPECT_EQ(entry, INT32_MAX) << s;
        } else {
            ++roots;
            EXPECT_EQ(entry, least) << s;
            // (r+625)^5 and r^5 agree modulo 3125, so any root can be brought below 625.
            EXPECT_LT(entry, 625) << s;
        }
        EXPECT_EQ(QuarnFifthRoot[s + 3125], entry);
        EXPECT_EQ(QuarnFifthRoot[s + 6250], entry);
    }
    EXPECT_EQ(QuarnFifthRoot[2], INT32_MAX);
    // Of the 2500 residues prime to 5, one in five is a fifth power; every multiple of 5 has fifth
    // power 0, which adds one more.
    EXPECT_EQ(roots, 501);  // 0 and the 500 fifth powers prime to 5
}

TEST(QuarnTables, TestLimitShrinksTheTablesAndNeverGrowsThem) {
    TablesGuard guard;
    SetQuarnTestLimits(2000, 3);
    ASSERT_TRUE(BuildQuarnTables(3));
    EXPECT_EQ(QuarnN, 2000);
    EXPECT_EQ(QuarnResidues3125[1999], PowMod5(1999, 3125));
    // A limit above the type's own size leaves that size in force. The tables already built for
    // the same type must also be rebuilt here, not reused at 2000.
    SetQuarnTestLimits(500000, 0);
    ASSERT_TRUE(BuildQuarnTables(3));
    EXPECT_EQ(QuarnN, 100000);
}

TEST(QuarnTables, AllocationFailureLeavesNothingAllocated) {
    TablesGuard guard;
    // Static because a lambda used as a plain function pointer cannot capture a local variable.
    static int allowed;
    QuarnTableAlloc = [](size_t bytes) -> void* { return allowed-- > 0 ? std::malloc(bytes) : nullptr; };
    // The number of allocations that succeed before the first null, so the build breaks off at
    // different stages. Type 0 needs more than 17, as the last case still has to fail.
    for (int succeed : {0, 5, 16, 17}) {
        allowed = succeed;
        SCOPED_TRACE(succeed);
        EXPECT_FALSE(BuildQuarnTables(0));
        EXPECT_EQ(QuarnN, 0);
        EXPECT_EQ(QuarnTablesType, -1);
        EXPECT_EQ(QuarnResidues3125, nullptr);
        EXPECT_EQ(QuarnFifthRoot, nullptr);
        for (int32_t* table : QuarnResidues) EXPECT_EQ(table, nullptr);
    }
}

}  // namespace
