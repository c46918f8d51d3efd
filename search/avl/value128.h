// Unsigned 128-bit values as four 32-bit words, least significant first: the sums, powers and bounds
// of the AVL search and of the sum verification, with exact carry and borrow.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/compiler.h"

struct Value128 {
    uint32_t word[4];
};

// Error codes set by the 128-bit helpers.
constexpr int32_t kErrorPowerOverflow = 300;  // i^k does not fit in 128 bits

// Room for the 39 digits of 2^128 − 1 and the terminator.
constexpr int kValue128TextBytes = 40;

// The words laid out as the machine's 128-bit integer (little-endian, so the memory is the same).
ALWAYS_INLINE __uint128_t ToU128(const Value128& v) {
    __uint128_t r;
    std::memcpy(&r, v.word, sizeof r);
    return r;
}
ALWAYS_INLINE Value128 FromU128(__uint128_t x) {
    Value128 v;
    std::memcpy(v.word, &x, sizeof x);
    return v;
}
ALWAYS_INLINE Value128 MakeValue128(uint64_t x) { return FromU128(x); }

// −1, 0 or +1, the order of the words from the most significant down (as that of the 128-bit
// integers they make).
ALWAYS_INLINE int CompareValue128(const Value128& a, const Value128& b) {
    const __uint128_t x = ToU128(a), y = ToU128(b);
    return (x > y) - (x < y);
}

ALWAYS_INLINE bool IsZeroValue128(const Value128& v) {
    return (v.word[0] | v.word[1] | v.word[2] | v.word[3]) == 0;
}

// a += b; true when the sum carries out of 128 bits (a then holds the sum modulo 2^128).
ALWAYS_INLINE bool AddValue128(Value128* a, const Value128& b) {
    const __uint128_t x = ToU128(*a), sum = x + ToU128(b);
    *a = FromU128(sum);
    return sum < x;
}
// a −= b; true on a borrow (a then holds the difference modulo 2^128).
ALWAYS_INLINE bool SubtractValue128(Value128* a, const Value128& b) {
    const __uint128_t x = ToU128(*a), y = ToU128(b);
    *a = FromU128(x - y);
    return y > x;
}
// v *= m; true when the product does not fit (v is then unchanged).
bool MultiplyValue128(Value128* v, uint32_t m);
// v /= divisor (not 0), from the most significant word down; returns the remainder.
uint32_t DivideValue128(Value128* v, uint32_t divisor);

// i^k by k − 1 multiplications by i (0^k is 0, i^0 is 1). A product beyond 128 bits sets ComputeError
// to 300 and stops; the value returned is then the last power that fitted.
Value128 Power128(uint32_t i, uint32_t k);
// As Power128, without touching ComputeError: false when i^k does not fit.
bool TryPower128(uint32_t i, uint32_t k, Value128* out);

// Decimal digits without leading zeros ("0" for zero) and a terminating NUL; `text` holds at least
// kValue128TextBytes bytes.
void Value128ToDecimal(const Value128& v, char* text);
std::string Value128Text(const Value128& v);
