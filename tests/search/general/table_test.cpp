// Power tables, the precision ladder, the per-item storage and the sieve set-up.
#include "search/general/power_table.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/run_state.h"
#include "search/general/search_state.h"
#include "search/general/sieve.h"
#include "tests/support/pane_capture.h"
#include "tests/support/temp_folder.h"

namespace {

// Both start and current are 2, so the item describes a search that has not advanced yet.
WorkItem SumItem(uint32_t k, uint32_t end, uint32_t m, uint32_t n) {
    WorkItem item;
    item.kind = Sum;
    item.power = k;
    item.start = 2;
    item.end = end;
    item.leftTerms = m;
    item.rightTerms = n;
    item.current = 2;
    return item;
}

}  // namespace

TEST(GeneralTable, PrecisionLadderAndTableLength) {
    const struct {
        int bits, band, words;
    } ladder[] = {{0, 0, 1},   {31, 0, 1},   {32, 1, 2},   {63, 1, 2},   {64, 2, 3},   {96, 3, 4},
                  {127, 3, 4}, {128, 4, 8},  {255, 4, 8},  {256, 5, 16}, {511, 5, 16}, {512, 6, 32},
                  {1023, 6, 32}, {1024, -1, 0}};
    // The rows sit on both edges of the bands, for example 31 and 32 bits, where a wrong
    // comparison shows. 1024 bits is past the last band and must give band -1 with 0 words.
    // Starting words at -1 makes a call that leaves it unwritten fail.
    for (const auto& row : ladder) {
        int words = -1;
        EXPECT_EQ(PrecisionBand(row.bits, &words), row.band) << row.bits;
        EXPECT_EQ(words, row.words) << row.bits;
    }
    EXPECT_EQ(TableLength(5, 1, 1, 100000), 85);  // 84^5 < 2^32
    // With two left terms twice the largest power must stay below 2^32: 2·73^5 = 4146143186 fits
    // and 2·74^5 = 4438013248 does not, so entries 0 to 73 remain.
    EXPECT_EQ(TableLength(5, 2, 1, 100000), 74);
    EXPECT_EQ(TableLength(4, 1, 1, 100000), 256);
    EXPECT_EQ(TableLength(2, 1, 1, 100000), 65536);
    // At two words the powers have ample room, so the last argument is what limits the length.
    EXPECT_EQ(TableLength(5, 2, 2, 1149), 1149);
}

TEST(GeneralTable, SearchStorageIsSizedForTheWholeRange) {
    TempWorkFolder folder;
    ASSERT_EQ(AllocateSearchStorage(SumItem(5, 1000, 2, 3), false), 0);
    // The table has to reach the largest right term: 2·1000^5 = 2·10^15 lies between 1148^5 and
    // 1149^5, so entries 0 to 1148 are needed. The same sum takes 51 bits, hence two words.
    EXPECT_EQ(SearchStorage.reserved, 1149u);
    EXPECT_EQ(SearchStorage.maxWords, 2);
    // Subtracting the pointers directly would count 32-bit words; the casts give bytes. 22980
    // bytes are 1149 entries of 20 bytes.
    EXPECT_EQ(reinterpret_cast<char*>(PowerTable.end) - reinterpret_cast<char*>(PowerTable.start), 22980);
    EXPECT_NE(SearchStorage.leftFrames, nullptr);
    FreePowerTable();
    FreeSearchStorage();
    // One left term: no left frames unless FAST.
    ASSERT_EQ(AllocateSearchStorage(SumItem(5, 1000, 1, 3), false), 0);
    EXPECT_EQ(SearchStorage.leftFrames, nullptr);
    FreePowerTable();
    FreeSearchStorage();
    ASSERT_EQ(AllocateSearchStorage(SumItem(5, 1000, 1, 3), true), 0);
    EXPECT_NE(SearchStorage.leftFrames, nullptr);
    FreePowerTable();
    FreeSearchStorage();
    EXPECT_EQ(PowerTable.start, nullptr);
}

TEST(GeneralTable, SecondAllocationReplacesTheFirst) {
    TempWorkFolder folder;
    PaneCapture pane;
    ASSERT_TRUE(AllocatePowerTable(400));
    ASSERT_TRUE(AllocatePowerTable(800));
    // The message comes from the second call, which finds the first table still in place. The size
    // is given in bytes, so 800 bytes are 200 words.
    EXPECT_EQ(pane.Count("PtrPowers not Null"), 1);
    EXPECT_EQ(PowerTable.end - PowerTable.start, 200);
    FreePowerTable();
    EXPECT_EQ(PowerTable.start, nullptr);
}

TEST(GeneralTable, BuildersFillEveryLayout) {
    TempWorkFolder folder;
    WorkItem item = SumItem(4, 20, 2, 2);
    // The sieve must be set up before any builder runs, because two of the layouts store residues
    // for its moduli.
    SieveSetup(item);  // primes 5 and 2
    ASSERT_EQ(SieveModuli.count, 2);
    SearchPower = 4;
    SearchTableLength = 11;
    // Eleven entries (0 to 10) of four words of four bytes: exactly enough for the widest one-word
    // layout.
    ASSERT_TRUE(AllocatePowerTable(11 * 4 * 4));
    for (int kind = 0; kind < 4; ++kind) {
        const int stride = EntryWords(kind, 1);
        // The filler shows that the zeros checked below were written by the builder and are not
        // left over from fresh memory or the previous layout.
        std::fill(PowerTable.start, PowerTable.end, 0xDEADBEEF);
        ComputeError = 0;
        TableBuilders[7 * kind]();
        ASSERT_EQ(ComputeError, 0);
        const uint32_t* three = PowerTable.start + 3 * stride;
        const uint32_t* ten = PowerTable.start + 10 * stride;
        EXPECT_EQ(PowerTable.start[0], 0u);
        EXPECT_EQ(three[0], 81u);
        if (kind == 1 || kind == 3) {
            EXPECT_EQ(three[1], 0u);  // use count
        }
        if (kind == 2) {
            // One residue byte per sieve slot: 81 = 5·16 + 1 leaves 1 for both primes, vacant
            // slots leave 0. 10^4 is divisible by 5 and by 16, so its bytes are all 0.
            EXPECT_EQ(three[1], 0x00000101u);
            EXPECT_EQ(ten[1], 0u);
        }
        if (kind == 3) {
            EXPECT_EQ(three[2], 0x00000101u);
            EXPECT_EQ(three[3], 81u % 625u);  // the residue modulo 5^4
        }
    }
    // The FAST slots build the counted layout.
    EXPECT_EQ(TableBuilders[63], TableBuilders[7]);
    // A table too small for its length, and a power too large for its width.
    SearchTableLength = 12;  // 12 entries of 4 words in a table of 44 words
    // The error code is cleared before each failing build so that an earlier code cannot satisfy
    // the next check.
    ComputeError = 0;
    TableBuilders[21]();
    EXPECT_EQ(ComputeError, 61);
    SearchPower = 10;
    // The length goes back to 11 so that the size fits again and only the power can fail: 9^10 =
    // 3486784401 still fits in one word, the last entry does not.
    SearchTableLength = 11;
    ComputeError = 0;
    TableBuilders[0]();
    EXPECT_EQ(ComputeError, 62);  // 10^10 does not fit in one word
    FreePowerTable();
}

TEST(GeneralSieve, SlotsFollowThePowerAndTheTermCounts) {
    const struct {
        uint32_t k, m, n;
        int count;
        uint32_t primes[4], vacant;
    } cases[] = {
        {2, 1, 2, 2, {3, 2, 1, 1}, 0xFFFF0000},
        {2, 2, 3, 1, {2, 1, 1, 1}, 0xFFFFFF00},
        {12, 3, 6, 4, {13, 7, 3, 2}, 0x00000000},
        {12, 3, 7, 3, {13, 3, 2, 1}, 0xFF000000},
        {24, 2, 12, 2, {13, 2, 1, 1}, 0xFFFF0000},
        {24, 2, 13, 1, {2, 1, 1, 1}, 0xFFFFFF00},
        {5, 1, 2, 0, {1, 1, 1, 1}, 0xFFFFFFFF},
        {26, 1, 2, 0, {1, 1, 1, 1}, 0xFFFFFFFF},
        {33, 1, 2, 0, {1, 1, 1, 1}, 0xFFFFFFFF},
    };
    // Filled slots come first with the larger primes leading, and each vacant slot sets one 0xFF
    // byte of the mask from the top. Several pairs of rows show a further term costing a slot:
    // power 12 loses 7 between 6 and 7 right terms, power 24 loses 13 between 12 and 13.
    for (const auto& c : cases) {
        WorkItem item = SumItem(c.k, 100, c.m, c.n);
        SieveSetup(item);
        EXPECT_EQ(SieveModuli.count, c.count) << c.k << " " << c.n;
        EXPECT_EQ(SieveModuli.vacantMask, c.vacant) << c.k << " " << c.n;
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(SieveModuli.prime[j], c.primes[j]) << c.k << " slot " << j;
            if (c.primes[j] == 1) {
                EXPECT_EQ(SieveModuli.modulus[j], 1u);
                EXPECT_EQ(SieveModuli.primePower[j], 1u);
                EXPECT_EQ(SieveModuli.powerSteps[j], 1u);
            }
        }
    }
    WorkItem twelve = SumItem(12, 100, 1, 2);
    SieveSetup(twelve);
    // The exponent in primePower times powerSteps gives the power: 6·2 = 12 here, 16·2 = 32 and
    // 4·1 = 4 below. 13^12 and 2^32 would not fit in 32 bits.
    EXPECT_EQ(SieveModuli.primePower[0], 4826809u);  // 13^6
    EXPECT_EQ(SieveModuli.powerSteps[0], 2u);
    WorkItem thirtyTwo = SumItem(32, 100, 1, 2);
    SieveSetup(thirtyTwo);
    EXPECT_EQ(SieveModuli.prime[1], 2u);
    // The 32nd power of an odd number leaves 1 modulo 128 and that of an even number leaves 0.
    EXPECT_EQ(SieveModuli.modulus[1], 128u);
    EXPECT_EQ(SieveModuli.primePower[1], 65536u);
    EXPECT_EQ(SieveModuli.powerSteps[1], 2u);
    WorkItem four = SumItem(4, 100, 1, 2);
    SieveSetup(four);
    EXPECT_EQ(SieveModuli.primePower[0], 625u);
    EXPECT_EQ(SieveModuli.powerSteps[0], 1u);
}
