// Exact checks of result lines with unsigned integers of as many 32-bit words as they need.
#include "core/exact_identity.h"

#include <cctype>
#include <cstdlib>
#include <vector>

namespace {

using Natural = std::vector<uint32_t>;  // least significant word first, no leading zero words

void Trim(Natural* a) {
    while (!a->empty() && a->back() == 0) a->pop_back();
}

void MultiplySmall(Natural* a, uint32_t v) {
    uint64_t carry = 0;
    for (uint32_t& word : *a) {
        const uint64_t p = uint64_t{word} * v + carry;
        word = static_cast<uint32_t>(p);
        carry = p >> 32;
    }
    if (carry != 0) a->push_back(static_cast<uint32_t>(carry));
    Trim(a);
}

void Add(Natural* a, const Natural& b) {
    if (a->size() < b.size()) a->resize(b.size(), 0);
    uint64_t carry = 0;
    for (size_t i = 0; i < a->size(); ++i) {
        const uint64_t s = uint64_t{(*a)[i]} + (i < b.size() ? b[i] : 0) + carry;
        (*a)[i] = static_cast<uint32_t>(s);
        carry = s >> 32;
    }
    if (carry != 0) a->push_back(static_cast<uint32_t>(carry));
}

Natural Power(uint32_t v, uint32_t k) {
    Natural p{1};
    for (uint32_t i = 0; i < k; ++i) MultiplySmall(&p, v);
    return p;
}

// Runs of equal terms, which long right sides are made of, cost one power each.
Natural PowerSum(uint32_t k, const uint32_t* terms, size_t count) {
    Natural sum;
    for (size_t i = 0; i < count;) {
        size_t run = 1;
        while (i + run < count && terms[i + run] == terms[i] && run < 0xFFFFFFFFu) ++run;
        Natural p = Power(terms[i], k);
        MultiplySmall(&p, static_cast<uint32_t>(run));
        Add(&sum, p);
        i += run;
    }
    Trim(&sum);
    return sum;
}

uint32_t PowerMod(uint32_t v, uint32_t k, uint32_t p) {
    uint64_t result = 1 % p, base = v % p;
    for (uint32_t e = k; e != 0; e >>= 1) {
        if (e & 1) result = result * base % p;
        base = base * base % p;
    }
    return static_cast<uint32_t>(result);
}

// Reads "v" or "v*r" runs joined by '+' up to `stop`; false on anything else.
bool ReadRuns(const char** at, char stop, std::vector<uint32_t>* terms) {
    const char* p = *at;
    for (;;) {
        if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
        char* next = nullptr;
        const unsigned long v = std::strtoul(p, &next, 10);
        p = next;
        unsigned long run = 1;
        if (*p == '*') {
            ++p;
            if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
            run = std::strtoul(p, &next, 10);
            p = next;
        }
        if (v == 0 || v > 0xFFFFFFFFul || run < 1 || run > 100000 || terms->size() + run > 100000) return false;
        terms->insert(terms->end(), run, static_cast<uint32_t>(v));
        if (*p != '+') break;
        ++p;
    }
    *at = p;
    return stop == '\0' || *p == stop;
}

bool ReadNumber(const char** at, char after, unsigned long* value) {
    const char* p = *at;
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    char* next = nullptr;
    *value = std::strtoul(p, &next, 10);
    if (*next != after) return false;
    *at = next + 1;
    return true;
}

}  // namespace

bool IsExactIdentity(uint32_t k, const uint32_t* left, size_t leftCount, const uint32_t* right, size_t rightCount) {
    return PowerSum(k, left, leftCount) == PowerSum(k, right, rightCount);
}

bool IsExactPowerSum(uint32_t k, const uint32_t* terms, size_t count, const uint32_t* value, size_t words) {
    Natural expected(value, value + words);
    Trim(&expected);
    return PowerSum(k, terms, count) == expected;
}

uint32_t SignedPowerSumMod(uint32_t k, const uint32_t* terms, const int* signs, size_t count, uint32_t p) {
    uint64_t sum = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t r = PowerMod(terms[i], k, p);
        sum = (sum + (signs[i] < 0 ? p - r : r)) % p;
    }
    return static_cast<uint32_t>(sum);
}

bool ResultLineIsIdentity(const char* line) {
    const char* p = line;
    unsigned long k = 0, m = 0, t = 0;
    if (*p++ != '(' || !ReadNumber(&p, ',', &k) || !ReadNumber(&p, ',', &m) || !ReadNumber(&p, ')', &t)) return false;
    if (*p++ != ' ' || k == 0 || k > 0xFFFFFFFFul) return false;
    std::vector<uint32_t> left, right;
    if (!ReadRuns(&p, '=', &left)) return false;
    ++p;
    if (!ReadRuns(&p, '\0', &right)) return false;
    if (*p != '\0' && *p != '\n' && *p != '\r') return false;
    if (left.size() != m || right.size() != t) return false;
    return IsExactIdentity(static_cast<uint32_t>(k), left.data(), left.size(), right.data(), right.size());
}
