// The exact check of result lines: identities of every size, near misses, and lines that do not say
// what their head says.
#include "core/exact_identity.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Identity {
    uint32_t k;
    std::vector<uint32_t> left, right;
};

// Multiplying every term by 2^j keeps an identity and pushes its sums across word boundaries.
const Identity kIdentities[] = {
    {3, {6}, {5, 4, 3}},
    {3, {12, 1}, {10, 9}},
    {5, {144}, {133, 110, 84, 27}},
    {4, {158, 59}, {134, 133}},
    {3, {894, 893, 442}, {1141, 302}},
    {4, {3000000000u, 1500000000u}, {3000000000u, 1500000000u}},  // the same sums, of 128 bits
};

}  // namespace

TEST(ExactIdentity, IdentitiesHoldAtEveryScaleAndNearMissesFail) {
    for (const Identity& id : kIdentities) {
        for (uint32_t shift = 0; shift < 4; ++shift) {
            std::vector<uint32_t> left = id.left, right = id.right;
            if (id.left[0] < (1u << 28)) {
                for (uint32_t& v : left) v <<= shift;
                for (uint32_t& v : right) v <<= shift;
            }
            EXPECT_TRUE(IsExactIdentity(id.k, left.data(), left.size(), right.data(), right.size())) << id.k;
            right.back() += 1;
            EXPECT_FALSE(IsExactIdentity(id.k, left.data(), left.size(), right.data(), right.size())) << id.k;
            right.back() -= 1;
            right.push_back(1);
            EXPECT_FALSE(IsExactIdentity(id.k, left.data(), left.size(), right.data(), right.size())) << id.k;
        }
    }
    // High powers, where any fixed width would wrap: 2^150 + 2^150 = 2^151 is 2 · 2^150, not 4^150;
    // 2^300 = 4^150 holds.
    const uint32_t four[] = {4}, twos[] = {2, 2}, oneTwo[] = {2};
    EXPECT_TRUE(IsExactIdentity(1, four, 1, twos, 2));
    EXPECT_FALSE(IsExactIdentity(150, four, 1, twos, 2));
    EXPECT_FALSE(IsExactIdentity(150, four, 1, oneTwo, 1));
    const uint32_t twoTo300Words[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1u << 12};
    EXPECT_TRUE(IsExactPowerSum(150, four, 1, twoTo300Words, 10));
}

TEST(ExactIdentity, PowerSumsAgainstAValueAndSignedSumsModuloAPrime) {
    const uint32_t terms[] = {7, 1}, value50[] = {50, 0, 0, 0}, value51[] = {51};
    EXPECT_TRUE(IsExactPowerSum(2, terms, 2, value50, 4));
    EXPECT_FALSE(IsExactPowerSum(2, terms, 2, value51, 1));
    // 2^64 + 1 = (2^16)^4 + 1^4: the value's high word matters.
    const uint32_t wide[] = {65536, 1}, value[] = {1, 0, 1};
    EXPECT_TRUE(IsExactPowerSum(4, wide, 2, value, 3));
    // 27^5 + 84^5 + 110^5 + 133^5 − 144^5 = 0, so 0 modulo every prime; one term changed, not modulo 401.
    const uint32_t fifth[] = {27, 84, 110, 133, 144}, wrong[] = {27, 84, 110, 133, 145};
    const int signs[] = {+1, +1, +1, +1, -1};
    for (uint32_t p : {11u, 401u, 4294967291u}) EXPECT_EQ(SignedPowerSumMod(5, fifth, signs, 5, p), 0u) << p;
    EXPECT_NE(SignedPowerSumMod(5, wrong, signs, 5, 401), 0u);
}

TEST(ExactIdentity, ResultLinesAreReadAsTheyAreWritten) {
    const struct {
        const char* line;
        bool identity;
    } cases[] = {
        {"(3,2,2) 12+1=10+9\n", true},
        {"(3,1,3) 6=5+4+3", true},
        {"(4,3,3) 156+146+145=195+68*2\n", true},
        {"(2,1,4) 2=1*4\r\n", true},
        {"(2,3,2) 1+2*2=4+1\n", false},  // 9 = 17: written by a faulty kernel
        {"(2,2,2) 1+5=7+1\n", false},
        {"(3,2,3) 12+1=10+9\n", false},  // the head does not count the terms
        {"(3,3,2) 12+1=10+9\n", false},
        {"(3,2,2) 12+1=10+9 and more\n", false},
        {"(3,2,2) 12+1=10+0+9\n", false},
        {"(3,2,2) 12+1=10+9*0\n", false},
        {"(3,2,2) 12+1==10+9\n", false},
        {"(3,2,2)12+1=10+9\n", false},
        {"(0,1,1) 1=1\n", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ResultLineIsIdentity(c.line), c.identity) << c.line;
}
