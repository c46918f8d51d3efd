// The sum text of "Compute Sum": the first input byte chooses the power and the number of terms, the
// rest (up to its first NUL, at most 254 characters as the dialog's field) is the text. The parse
// keeps exactly the digits before the first other character or before the digit that would pass
// 128 bits, and raises 304 in both cases; the command's check accepts exactly a non-empty run of
// digits below 2^128 and leaves ComputeError as it found it. An accepted small sum is verified, and
// every representation listed adds up to it with at most n terms, distinct and in non-increasing order.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "core/run_state.h"
#include "search/avl/sum_verify.h"
#include "tests/fuzz/fuzz_folder.h"

namespace {

// The leading digits below 2^128 and whether the text holds anything more.
__uint128_t ReferenceParse(const std::string& text, bool* stopped) {
    __uint128_t value = 0;
    *stopped = false;
    for (char ch : text) {
        if (ch < '0' || ch > '9') {
            *stopped = true;
            break;
        }
        __uint128_t digit = static_cast<__uint128_t>(ch - '0');
        if (value > (~__uint128_t{0} - digit) / 10) {
            *stopped = true;
            break;
        }
        value = value * 10 + digit;
    }
    return value;
}

__uint128_t Pow(uint32_t i, uint32_t k) {
    __uint128_t p = 1;
    for (uint32_t j = 0; j < k; ++j) p *= i;
    return p;
}

// Checks the lines of one verification of s with power k and n terms.
void CheckVerification(uint32_t k, uint32_t n, __uint128_t s) {
    const std::string decimal = Value128Text(FromU128(s));
    const std::string results = ReadFuzzFile("SOLUTION.TXT");
    std::set<std::vector<uint32_t>> seen;
    int listed = 0;
    bool counted = false;
    for (size_t at = 0; at < results.size();) {
        size_t eol = results.find('\n', at);
        std::string line = results.substr(at, eol - at);
        at = eol == std::string::npos ? results.size() : eol + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind(decimal + "=", 0) == 0) {
            std::vector<uint32_t> terms;
            __uint128_t sum = 0;
            const char* p = line.c_str() + decimal.size() + 1;
            while (*p != '\0') {
                char* after = nullptr;
                uint32_t term = static_cast<uint32_t>(std::strtoul(p, &after, 10));
                uint32_t run = 1;
                if (*after == '*') run = static_cast<uint32_t>(std::strtoul(after + 1, &after, 10));
                FUZZ_CHECK(term >= 1 && run >= 1);
                FUZZ_CHECK(terms.empty() || term < terms.back());  // runs largest first
                for (uint32_t r = 0; r < run; ++r) terms.push_back(term), sum += Pow(term, k);
                p = *after == '+' ? after + 1 : after;
                FUZZ_CHECK(*after == '+' || *after == '\0');
            }
            FUZZ_CHECK(sum == s);
            FUZZ_CHECK(terms.size() <= n);
            FUZZ_CHECK(seen.insert(terms).second);
            ++listed;
        } else if (line.rfind("Found ", 0) == 0) {
            char expected[128];
            std::snprintf(expected, sizeof expected, "Found %d sums of %s with %u terms",
                          listed > 10 ? 10 : listed, decimal.c_str(), n);
            FUZZ_CHECK(line == expected);
            counted = true;
        }
    }
    FUZZ_CHECK(counted);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    EnterFreshFuzzFolder();
    const uint32_t k = 1 + data[0] % 5;
    const uint32_t n = 1 + (data[0] / 5) % 4;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    text = text.substr(0, text.find('\0'));
    if (text.size() > 254) text.resize(254);

    bool stopped = false;
    const __uint128_t expected = ReferenceParse(text, &stopped);
    ComputeError = 0;
    const Value128 parsed = ParseSumText(text.c_str());
    FUZZ_CHECK(ToU128(parsed) == expected);
    FUZZ_CHECK(ComputeError == (stopped ? kErrorSumText : 0));

    ComputeError = 77;  // the check must leave a running search's code alone
    char powerText[16], termsText[16];
    std::snprintf(powerText, sizeof powerText, "%u", k);
    std::snprintf(termsText, sizeof termsText, "%u", n);
    uint32_t power = 0, terms = 0;
    Value128 sum = {};
    const char* refusal =
        CheckSumVerificationFields(powerText, termsText, text.c_str(), &power, &terms, &sum);
    FUZZ_CHECK(ComputeError == 77);
    FUZZ_CHECK((refusal == nullptr) == (!text.empty() && !stopped));
    if (refusal != nullptr) return 0;
    FUZZ_CHECK(power == k && terms == n && ToU128(sum) == expected);
    const std::string canonical = Value128Text(sum);
    FUZZ_CHECK(
        canonical ==
        (text.find_first_not_of('0') == std::string::npos ? "0" : text.substr(text.find_first_not_of('0'))));

    // Small sums are verified; larger ones would only measure the enumeration.
    const __uint128_t limit = k == 1 ? 30 : k == 2 ? 20000 : 2000000;
    if (expected > limit) return 0;
    ComputeError = 0;
    RunSumVerification(k, n, sum);
    FUZZ_CHECK(ComputeError == 0);
    CheckVerification(k, n, expected);
    return 0;
}
