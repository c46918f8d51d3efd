// A plain reference for the Quarn kernels: each type's row written out as text and enumerated
// literally with exact integers (no residue tables, no classes computed by formula), for comparison
// with the kernels on small table sizes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct QuarnRowText {
    int type;
    const char* n;        // even, odd, 0mod4, 2mod4
    const char* i;        // sequence, bound, exclusions
    const char* j;        // sequence, bound, exclusions
    const char* partial;  // signs of i and j
    const char* pass1;    // signs of i, j, k; class; bounds and exclusions of k; leaving the j loop
    const char* pass2;    // "" for none
    const char* primes;   // list of each pass
    char progress;
};

extern const QuarnRowText kQuarnRowTexts[39];

using Int128 = __int128;
Int128 Fifth(int64_t x);
int64_t Mod(Int128 value, int64_t m);  // in [0, m)
bool IsFifthPowerResidue(int64_t residue, int64_t p);

// The candidate lines (without signature) of `type` for the value n, with the table size N, testing the
// first `primeLimit` primes of each pass's list (0 for all, -1 for none: every class member).
std::vector<std::string> ReferenceCandidates(int type, int64_t n, int64_t N, int primeLimit);

// The primes of pass `pass` (1 or 2) of a type, largest first; and the signs (+1/-1) of i, j and k.
std::vector<int64_t> ReferencePrimes(int type, int pass);
bool ReferencePassSigns(int type, int pass, int signs[3]);
bool ReferenceGuard(int type, int64_t n);
