#include "search/avl/value128.h"

#include <gtest/gtest.h>

#include "core/run_state.h"

namespace {

const __uint128_t kMax = ~__uint128_t{0};

}  // namespace

TEST(Value128, AddSubtractCarryAndBorrowAcrossEveryWord) {
    struct Case {
        __uint128_t a, b;
    } cases[] = {
        {0xFFFFFFFFu, 1}, {0xFFFFFFFFFFFFFFFFull, 1},
        {kMax >> 32, 1},  {kMax, 1},
        {kMax, kMax},     {__uint128_t{1} << 96, (__uint128_t{1} << 96) + 5},
        {12345, 0},
    };
    for (const Case& c : cases) {
        Value128 a = FromU128(c.a);
        bool carry = AddValue128(&a, FromU128(c.b));
        EXPECT_EQ(ToU128(a), c.a + c.b);
        EXPECT_EQ(carry, c.a + c.b < c.a);
        Value128 d = FromU128(c.a);
        bool borrow = SubtractValue128(&d, FromU128(c.b));
        EXPECT_EQ(ToU128(d), c.a - c.b);
        EXPECT_EQ(borrow, c.b > c.a);
        int expected = c.a < c.b ? -1 : c.a > c.b ? 1 : 0;
        EXPECT_EQ(CompareValue128(FromU128(c.a), FromU128(c.b)), expected);
        EXPECT_EQ(CompareValue128(FromU128(c.b), FromU128(c.a)), -expected);
    }
}

TEST(Value128, PowersDivisionAndDecimalText) {
    ComputeError = 0;
    EXPECT_EQ(ToU128(Power128(12, 3)), 1728u);
    EXPECT_EQ(ToU128(Power128(0, 5)), 0u);
    EXPECT_EQ(ToU128(Power128(7, 1)), 7u);
    EXPECT_EQ(ToU128(Power128(2, 127)), __uint128_t{1} << 127);
    EXPECT_EQ(ToU128(Power128(3, 80)), ToU128(Power128(81, 20)));
    EXPECT_EQ(ComputeError, 0);
    Power128(2, 128);
    EXPECT_EQ(ComputeError, kErrorPowerOverflow);
    ComputeError = 0;
    Power128(0xFFFFFFFFu, 5);
    EXPECT_EQ(ComputeError, kErrorPowerOverflow);
    ComputeError = 0;

    Value128 v = FromU128(kMax);
    EXPECT_EQ(DivideValue128(&v, 10), 5u);
    EXPECT_EQ(ToU128(v), kMax / 10);
    Value128 w = FromU128((__uint128_t{1} << 100) + 7);
    EXPECT_EQ(DivideValue128(&w, 0xFFFFFFFBu),
              static_cast<uint32_t>(((__uint128_t{1} << 100) + 7) % 0xFFFFFFFBu));

    EXPECT_EQ(Value128Text(FromU128(0)), "0");
    EXPECT_EQ(Value128Text(FromU128(1729)), "1729");
    EXPECT_EQ(Value128Text(FromU128(kMax)), "340282366920938463463374607431768211455");
    EXPECT_EQ(Value128Text(FromU128(__uint128_t{10000000000000000000ull} * 10)), "100000000000000000000");
}
