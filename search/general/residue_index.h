// The entries of a several-left power table ordered by their prime-power residue, for the sieved
// kernel: the level that must leave a remainder divisible by the first sieve prime's power takes only
// the terms whose power matches the remainder modulo that power, and the level before it keeps only a
// remainder that some term can match.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct ResidueIndex {
    // (residue << 32) | v for the entries v = 1 … length − 1, ascending: one class after another,
    // each in ascending v.
    std::vector<uint64_t> keys;
    // Bit r is set when some entry has residue r; empty when the modulus is too large for a bit per
    // residue, and HasResidue searches the keys instead.
    std::vector<uint64_t> held;
    uint32_t power = 0, modulus = 0, length = 0, stride = 0;
};

// The index of the table of `length` entries of `stride` words whose word `residueWord` holds v^power
// mod `modulus`. Kept per thread and built again only when the power, the modulus, the length or the
// layout change: the residues depend on nothing else.
const ResidueIndex& TableResidueIndex(const uint32_t* table, uint32_t stride, uint32_t residueWord,
                                      uint32_t length, uint32_t power, uint32_t modulus);

// Frees the index of a large table, which a search of such values builds again at little cost next to
// the value's own work; a small one stays for the next value. Called when a kernel ends, so that an
// idle compute thread holds no more than a small index.
void ReleaseLargeResidueIndex();

// The number of keys up to (residue, v): the keys of the residue's class below that count hold its
// entries up to v.
inline size_t KeysUpTo(const ResidueIndex& index, uint32_t residue, uint32_t v) {
    const uint64_t key = uint64_t{residue} << 32 | v;
    size_t low = 0, high = index.keys.size();
    while (low < high) {
        const size_t mid = low + (high - low) / 2;
        if (index.keys[mid] <= key) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return low;
}

// True when some entry's power has this residue.
inline bool HasResidue(const ResidueIndex& index, uint32_t residue) {
    if (!index.held.empty()) return (index.held[residue >> 6] >> (residue & 63) & 1) != 0;
    const size_t at = KeysUpTo(index, residue, 0);
    return at < index.keys.size() && index.keys[at] >> 32 == residue;
}
