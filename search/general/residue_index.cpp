// TableResidueIndex: the table's entries sorted by prime-power residue, cached per thread.
#include "search/general/residue_index.h"

#include <algorithm>

namespace {

// A bit per residue up to this modulus (128 KB); a larger one is searched in the keys.
constexpr uint32_t kLargestBitModulus = uint32_t{1} << 20;
// The index of a table of up to this many entries (512 KB of keys) is kept between kernels.
constexpr size_t kLargestKeptIndex = size_t{1} << 16;

thread_local ResidueIndex index;

}  // namespace

void ReleaseLargeResidueIndex() {
    if (index.keys.size() <= kLargestKeptIndex) return;
    index = ResidueIndex();
}

const ResidueIndex& TableResidueIndex(const uint32_t* table, uint32_t stride, uint32_t residueWord,
                                      uint32_t length, uint32_t power, uint32_t modulus) {
    if (index.power == power && index.modulus == modulus && index.length == length &&
        index.stride == stride) {
        return index;
    }
    index.keys.clear();
    index.held.clear();
    index.keys.reserve(length);
    for (uint32_t v = 1; v < length; ++v) {
        const uint32_t residue = table[size_t{v} * stride + residueWord];
        index.keys.push_back(uint64_t{residue} << 32 | v);
    }
    std::sort(index.keys.begin(), index.keys.end());
    if (modulus <= kLargestBitModulus) {
        index.held.assign(modulus / 64 + 1, 0);
        for (const uint64_t key : index.keys) {
            const uint32_t residue = static_cast<uint32_t>(key >> 32);
            index.held[residue >> 6] |= uint64_t{1} << (residue & 63);
        }
    }
    index.power = power;
    index.modulus = modulus;
    index.length = length;
    index.stride = stride;
    return index;
}
