// Multi-word arithmetic of the Velto search on fixed widths (3 words for 96-bit, 4 for 128-bit
// powers), least significant word first. Always inline so that every word loop unrolls.
#pragma once
#include <cstdint>

#include "platform/compiler.h"

namespace velto {

template <int W> ALWAYS_INLINE void Copy(uint32_t* a, const uint32_t* b) {
    for (int i = 0; i < W; ++i) a[i] = b[i];
}

// a -= b; true on borrow (a is then the wrapped difference).
template <int W> ALWAYS_INLINE bool SubtractFrom(uint32_t* a, const uint32_t* b) {
    uint64_t borrow = 0;
    for (int i = 0; i < W; ++i) {
        uint64_t d = uint64_t(a[i]) - b[i] - borrow;
        a[i] = uint32_t(d);
        borrow = (d >> 63) & 1;
    }
    return borrow != 0;
}

// a += b; true on carry out of the top word.
template <int W> ALWAYS_INLINE bool AddTo(uint32_t* a, const uint32_t* b) {
    uint64_t carry = 0;
    for (int i = 0; i < W; ++i) {
        uint64_t s = uint64_t(a[i]) + b[i] + carry;
        a[i] = uint32_t(s);
        carry = s >> 32;
    }
    return carry != 0;
}

// -1, 0 or 1 as a is below, equal to or above b.
template <int W> ALWAYS_INLINE int Compare(const uint32_t* a, const uint32_t* b) {
    for (int i = W - 1; i >= 0; --i)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
}

template <int W> ALWAYS_INLINE bool IsZero(const uint32_t* a) {
    uint32_t any = 0;
    for (int i = 0; i < W; ++i) any |= a[i];
    return any == 0;
}

// a mod q, word by word from the most significant word.
template <int W> ALWAYS_INLINE uint32_t Modulo(const uint32_t* a, uint32_t q) {
    uint64_t r = 0;
    for (int i = W - 1; i >= 0; --i) r = ((r << 32) | a[i]) % q;
    return uint32_t(r);
}

// x / Q and x % Q for a divisor known when compiling, by one multiplication with floor((2^64-1)/Q):
// the estimate is at most 2 below the quotient. The compiler emits a division instruction for a
// 64-bit dividend even with a constant divisor, and the searches take these residues at every level.
template <uint32_t Q>
ALWAYS_INLINE uint64_t QuotientBy(uint64_t x, uint64_t* remainder) {
    static_assert(Q > 1);
    constexpr uint64_t kInverse = ~uint64_t(0) / Q;
    uint64_t q = uint64_t((static_cast<unsigned __int128>(x) * kInverse) >> 64);
    uint64_t r = x - q * Q;
    if (r >= Q) r -= Q, ++q;
    if (r >= Q) r -= Q, ++q;
    *remainder = r;
    return q;
}

// a mod Q, a /= Q (returning the remainder): Modulo and DivideBy for a constant divisor.
template <uint32_t Q, int W>
ALWAYS_INLINE uint32_t ModuloBy(const uint32_t* a) {
    uint64_t r = 0;
    for (int i = W - 1; i >= 0; --i) QuotientBy<Q>((r << 32) | a[i], &r);
    return uint32_t(r);
}
template <uint32_t Q, int W>
ALWAYS_INLINE uint32_t DivideByConstant(uint32_t* a) {
    uint64_t r = 0;
    for (int i = W - 1; i >= 0; --i) a[i] = uint32_t(QuotientBy<Q>((r << 32) | a[i], &r));
    return uint32_t(r);
}

// a /= q in place; returns the remainder (the quotient is only meaningful when it is 0).
template <int W> ALWAYS_INLINE uint32_t DivideBy(uint32_t* a, uint32_t q) {
    uint64_t r = 0;
    for (int i = W - 1; i >= 0; --i) {
        uint64_t cur = (r << 32) | a[i];
        a[i] = uint32_t(cur / q);
        r = cur % q;
    }
    return uint32_t(r);
}

// a >>= bits, 0 < bits < 32.
template <int W> ALWAYS_INLINE void ShiftRight(uint32_t* a, int bits) {
    for (int i = 0; i < W - 1; ++i) a[i] = (a[i] >> bits) | (a[i + 1] << (32 - bits));
    a[W - 1] >>= bits;
}

// Residues from the 16-bit pieces: 2^16 is 2 modulo 7 and 7 modulo 9, so the pieces weigh 1, 2, 4
// (modulo 7) and 1, 7, 4 (modulo 9) in turn; 2^16 is 1 modulo 5 and modulo 17.
template <int W> ALWAYS_INLINE uint32_t Modulo7(const uint32_t* a) {
    static constexpr uint32_t kWeights[3] = {1, 2, 4};
    uint32_t sum = 0;
    for (int i = 0; i < 2 * W; ++i) sum += ((a[i / 2] >> (16 * (i & 1))) & 0xFFFF) * kWeights[i % 3];
    return sum % 7;
}
template <int W> ALWAYS_INLINE uint32_t Modulo9(const uint32_t* a) {
    static constexpr uint32_t kWeights[3] = {1, 7, 4};
    uint32_t sum = 0;
    for (int i = 0; i < 2 * W; ++i) sum += ((a[i / 2] >> (16 * (i & 1))) & 0xFFFF) * kWeights[i % 3];
    return sum % 9;
}
template <int W> ALWAYS_INLINE uint32_t Modulo5(const uint32_t* a) {
    uint32_t sum = 0;
    for (int i = 0; i < W; ++i) sum += (a[i] & 0xFFFF) + (a[i] >> 16);
    return sum % 5;
}

// The odd part of a remainder, read from its lowest word: true when it lies in `accepted` (a bit
// set over the residues modulo 2^bits), and also when too few bits are left to tell (the lowest
// 33 - bits bits are all zero).
ALWAYS_INLINE bool OddPartAccepted(uint32_t low, int bits, uint32_t accepted) {
    uint32_t visible = low & (0xFFFFFFFFu >> (bits - 1));
    if (visible == 0) return true;
    uint32_t odd = low >> __builtin_ctz(low);
    return (accepted >> (odd & ((1u << bits) - 1))) & 1;
}

}  // namespace velto
