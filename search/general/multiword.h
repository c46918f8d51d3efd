// Unsigned integers of W 32-bit words, least significant first, as the kernels and builders use them.
// Every routine is written for a fixed W so that the compiler unrolls the word loops; W 1 and 2 use
// native 32- and 64-bit operations.
#pragma once
#include <cstdint>
#include <cstring>

#include "platform/compiler.h"

namespace mw {

ALWAYS_INLINE uint64_t Load64(const uint32_t* a) {
    uint64_t v;
    std::memcpy(&v, a, 8);
    return v;
}
ALWAYS_INLINE void Store64(uint32_t* a, uint64_t v) { std::memcpy(a, &v, 8); }

template <int W>
ALWAYS_INLINE void Copy(uint32_t* out, const uint32_t* a) {
    for (int i = 0; i < W; ++i) out[i] = a[i];
}

template <int W>
ALWAYS_INLINE void SetSmall(uint32_t* out, uint32_t v) {
    out[0] = v;
    for (int i = 1; i < W; ++i) out[i] = 0;
}

template <int W>
ALWAYS_INLINE bool IsZero(const uint32_t* a) {
    if constexpr (W == 1) {
        return a[0] == 0;
    } else if constexpr (W == 2) {
        return Load64(a) == 0;
    } else {
        uint32_t any = 0;
        for (int i = 0; i < W; ++i) any |= a[i];
        return any == 0;
    }
}

// a < b
template <int W>
ALWAYS_INLINE bool Less(const uint32_t* a, const uint32_t* b) {
    if constexpr (W == 1) {
        return a[0] < b[0];
    } else if constexpr (W == 2) {
        return Load64(a) < Load64(b);
    } else {
        for (int i = W - 1; i > 0; --i) {
            if (a[i] != b[i]) return a[i] < b[i];
        }
        return a[0] < b[0];
    }
}

// a < b without branches: the borrow out of a − b. For searches whose compare outcomes are random.
template <int W>
ALWAYS_INLINE bool LessByBorrow(const uint32_t* a, const uint32_t* b) {
    if constexpr (W <= 2) {
        return Less<W>(a, b);
    } else {
        uint64_t borrow = 0;
        for (int i = 0; i < W; ++i) borrow = (uint64_t(a[i]) - b[i] - borrow) >> 63;
        return borrow != 0;
    }
}

template <int W>
ALWAYS_INLINE bool Equal(const uint32_t* a, const uint32_t* b) {
    if constexpr (W == 1) {
        return a[0] == b[0];
    } else if constexpr (W == 2) {
        return Load64(a) == Load64(b);
    } else {
        uint32_t diff = 0;
        for (int i = 0; i < W; ++i) diff |= a[i] ^ b[i];
        return diff == 0;
    }
}

// out = a − b; true on a borrow out of the top word (a < b). out may alias a.
template <int W>
ALWAYS_INLINE bool Subtract(uint32_t* out, const uint32_t* a, const uint32_t* b) {
    if constexpr (W == 1) {
        uint32_t x = a[0], y = b[0];
        out[0] = x - y;
        return x < y;
    } else if constexpr (W == 2) {
        uint64_t x = Load64(a), y = Load64(b);
        Store64(out, x - y);
        return x < y;
    } else {
        uint64_t borrow = 0;
        for (int i = 0; i < W; ++i) {
            uint64_t d = uint64_t(a[i]) - b[i] - borrow;
            out[i] = uint32_t(d);
            borrow = d >> 63;
        }
        return borrow != 0;
    }
}

// out = a + b; true on a carry out of the top word. out may alias a.
template <int W>
ALWAYS_INLINE bool Add(uint32_t* out, const uint32_t* a, const uint32_t* b) {
    if constexpr (W == 1) {
        uint32_t s = a[0] + b[0];
        bool carry = s < a[0];
        out[0] = s;
        return carry;
    } else if constexpr (W == 2) {
        uint64_t x = Load64(a), s = x + Load64(b);
        Store64(out, s);
        return s < x;
    } else {
        uint64_t carry = 0;
        for (int i = 0; i < W; ++i) {
            uint64_t s = uint64_t(a[i]) + b[i] + carry;
            out[i] = uint32_t(s);
            carry = s >> 32;
        }
        return carry != 0;
    }
}

// out = a / d (truncated), from the most significant word down; returns the remainder.
template <int W>
ALWAYS_INLINE uint32_t DivideSmall(uint32_t* out, const uint32_t* a, uint32_t d) {
    if constexpr (W == 1) {
        uint32_t x = a[0];
        out[0] = x / d;
        return x % d;
    } else if constexpr (W == 2) {
        uint64_t x = Load64(a);
        Store64(out, x / d);
        return uint32_t(x % d);
    } else {
        uint64_t rem = 0;
        for (int i = W - 1; i >= 0; --i) {
            uint64_t cur = (rem << 32) | a[i];
            out[i] = uint32_t(cur / d);
            rem = cur % d;
        }
        return uint32_t(rem);
    }
}

// a mod d, from the most significant word down.
template <int W>
ALWAYS_INLINE uint32_t ModSmall(const uint32_t* a, uint32_t d) {
    uint64_t rem = 0;
    for (int i = W - 1; i >= 0; --i) rem = ((rem << 32) | a[i]) % d;
    return uint32_t(rem);
}

// a = a · v; true on a carry out of the top word.
template <int W>
ALWAYS_INLINE bool MultiplySmall(uint32_t* a, uint32_t v) {
    uint64_t carry = 0;
    for (int i = 0; i < W; ++i) {
        uint64_t p = uint64_t(a[i]) * v + carry;
        a[i] = uint32_t(p);
        carry = p >> 32;
    }
    return carry != 0;
}

}  // namespace mw
