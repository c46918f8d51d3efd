// The constant-divisor residues and quotients against 128-bit arithmetic, at the edges of the words
// (every word at its maximum, remainders next to multiples of the divisor) and on pseudo-random values.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "search/velto/velto_arith.h"
#include "tests/search/velto/velto_test_util.h"

namespace {

template <uint32_t Q>
void CheckDivisor(const std::vector<__uint128_t>& values) {
    for (__uint128_t v : values) {
        std::vector<uint32_t> a = Words(v, 4);
        EXPECT_EQ((velto::ModuloBy<Q, 4>(a.data())), uint32_t(v % Q)) << Q;
        EXPECT_EQ((velto::DivideByConstant<Q, 4>(a.data())), uint32_t(v % Q)) << Q;
        EXPECT_EQ(a, Words(v / Q, 4)) << Q;
        std::vector<uint32_t> low = Words(v, 3);  // the 96-bit width reads the low three words
        const __uint128_t v96 = v & ((__uint128_t(1) << 96) - 1);
        EXPECT_EQ((velto::ModuloBy<Q, 3>(low.data())), uint32_t(v96 % Q)) << Q;
    }
}

TEST(VeltoArith, ConstantDivisorsAgreeWithWideArithmetic) {
    std::vector<__uint128_t> values = {0,
                                       1,
                                       ~__uint128_t(0),
                                       ~__uint128_t(0) - 1,
                                       __uint128_t(1) << 64,
                                       (__uint128_t(1) << 96) - 1,
                                       Power128(3000, 8),
                                       Power128(58000, 6)};
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 2000; ++i) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        const uint64_t y = x * 0xD1B54A32D192ED03ull;
        values.push_back((__uint128_t(x) << 64) | y);
        values.push_back(__uint128_t(y >> (i % 64)));
    }
    for (__uint128_t m : {__uint128_t(117649) * 161051 * 390625, __uint128_t(0xFFFFFFFBu) * 0xFFFFFFFBu})
        for (int d = -2; d <= 2; ++d) values.push_back(m * 1000003 + d);
    CheckDivisor<9>(values);
    CheckDivisor<11>(values);
    CheckDivisor<729>(values);
    CheckDivisor<117649>(values);
    CheckDivisor<161051>(values);
    CheckDivisor<390625>(values);
    CheckDivisor<743119507u>(values);   // 13 * 19 * 31 * 37 * 43 * 61, one group of residue-set moduli
    CheckDivisor<0xFFFFFFFBu>(values);  // the largest prime below 2^32
}

}  // namespace
