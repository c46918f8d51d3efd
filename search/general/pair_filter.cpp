// Choice of the modulus of the two-terms-left filter and its residue tables.
#include "search/general/pair_filter.h"

#include <algorithm>
#include <cstdint>
#include <vector>

PairFilterRecord PairFilter;

namespace {

uint32_t PowerMod(uint32_t y, uint32_t k, uint32_t q) {
    uint64_t result = 1 % q, base = y % q;
    for (uint32_t e = k; e != 0; e >>= 1) {
        if (e & 1) result = result * base % q;
        base = base * base % q;
    }
    return static_cast<uint32_t>(result);
}

// Number of residues modulo q that are k-th powers.
uint32_t PowerResidues(uint32_t k, uint32_t q) {
    std::vector<bool> seen(q, false);
    uint32_t count = 0;
    for (uint32_t y = 0; y < q; ++y) {
        const uint32_t r = PowerMod(y, k, q);
        if (!seen[r]) {
            seen[r] = true;
            ++count;
        }
    }
    return count;
}

struct Option {
    uint32_t modulus;
    double passes;  // fraction of residues that are k-th powers
};

// The product of coprime prime powers up to kPairModulusMax with the smallest fraction of k-th power
// residues: every choice of one power (or none) per small prime is tried.
uint32_t ChooseModulus(uint32_t k) {
    const uint32_t primes[] = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41, 43, 47, 53, 59, 61};
    std::vector<std::vector<Option>> options;
    for (uint32_t p : primes) {
        std::vector<Option> powers;
        for (uint64_t q = p; q <= kPairModulusMax; q *= p) {
            const double passes = static_cast<double>(PowerResidues(k, static_cast<uint32_t>(q))) / q;
            if (passes < 0.9) powers.push_back({static_cast<uint32_t>(q), passes});
        }
        if (!powers.empty()) options.push_back(powers);
    }
    uint32_t bestModulus = 1;
    double bestPasses = 1.0;
    auto search = [&](auto&& self, size_t next, uint32_t modulus, double passes) -> void {
        if (passes < bestPasses - 1e-12 || (passes < bestPasses + 1e-12 && modulus < bestModulus)) {
            bestModulus = modulus;
            bestPasses = passes;
        }
        for (size_t i = next; i < options.size(); ++i) {
            for (const Option& o : options[i]) {
                if (uint64_t{modulus} * o.modulus > kPairModulusMax) break;
                self(self, i + 1, modulus * o.modulus, passes * o.passes);
            }
        }
    };
    search(search, 0, 1, 1.0);
    return bestModulus;
}

}  // namespace

void PreparePairFilter(uint32_t k) {
    PairFilterRecord& f = PairFilter;
    if (f.power == k && k != 0) return;
    f.power = k;
    f.q = k == 0 ? 1 : ChooseModulus(k);
    std::fill(f.isPower, f.isPower + kPairModulusMax, 0);
    std::fill(f.isPairSum, f.isPairSum + kPairModulusMax, 0);
    for (uint32_t y = 0; y < f.q; ++y) {
        f.powerOf[y] = static_cast<uint16_t>(PowerMod(y, k, f.q));
        f.isPower[f.powerOf[y]] = 1;
    }
    for (uint32_t a = 0; a < f.q; ++a) {
        if (!f.isPower[a]) continue;
        for (uint32_t b = a; b < f.q; ++b) {
            if (f.isPower[b]) f.isPairSum[(a + b) % f.q] = 1;
        }
    }
}
