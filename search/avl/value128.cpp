// The out-of-line 128-bit operations: multiplication and division by 32 bits, powers and the
// decimal text.
#include "search/avl/value128.h"

#include "core/run_state.h"

bool MultiplyValue128(Value128* v, uint32_t m) {
    Value128 r;
    uint64_t carry = 0;
    for (int i = 0; i < 4; ++i) {
        uint64_t p = uint64_t{v->word[i]} * m + carry;
        r.word[i] = static_cast<uint32_t>(p);
        carry = p >> 32;
    }
    if (carry != 0) return true;
    *v = r;
    return false;
}

uint32_t DivideValue128(Value128* v, uint32_t divisor) {
    uint64_t rest = 0;
    for (int i = 3; i >= 0; --i) {
        uint64_t part = (rest << 32) | v->word[i];
        v->word[i] = static_cast<uint32_t>(part / divisor);
        rest = part % divisor;
    }
    return static_cast<uint32_t>(rest);
}

bool TryPower128(uint32_t i, uint32_t k, Value128* out) {
    Value128 v = MakeValue128(k == 0 ? 1 : i);
    for (uint32_t step = 1; step < k; ++step) {
        if (MultiplyValue128(&v, i)) {
            *out = v;
            return false;
        }
    }
    *out = v;
    return true;
}

Value128 Power128(uint32_t i, uint32_t k) {
    Value128 v;
    if (!TryPower128(i, k, &v)) ComputeError = kErrorPowerOverflow;
    return v;
}

void Value128ToDecimal(const Value128& v, char* text) {
    char digits[kValue128TextBytes];
    int count = 0;
    Value128 rest = v;
    do {
        digits[count++] = static_cast<char>('0' + DivideValue128(&rest, 10));
    } while (!IsZeroValue128(rest));
    for (int i = 0; i < count; ++i) text[i] = digits[count - 1 - i];
    text[count] = '\0';
}

std::string Value128Text(const Value128& v) {
    char text[kValue128TextBytes];
    Value128ToDecimal(v, text);
    return text;
}
