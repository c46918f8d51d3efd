// x^5 = a^5 + b^5 + c^5 + d^5 with a <= b <= c <= d < x < N by meet in the middle: a hash table of
// every e^5 - d^5 (d < e < N), then a loop over a <= b <= c looking up a^5 + b^5 + c^5.
//
//   ref_mitm5 N      prints "x^5 = a^5 + b^5 + c^5 + d^5" for every solution, then a count
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct Entry {
    uint64_t key;  // e^5 - d^5, 0 for a free slot
    uint32_t d, e;
};

uint64_t Fifth(uint64_t x) { return x * x * x * x * x; }

uint64_t Hash(uint64_t key) { return key * 0x9E3779B97F4A7C15ull; }

// A bit per 2^kFilterBits slots of the hash's top bits: a lookup first tests one bit of a table that
// stays in the cache (about 8 bits per key), and only the few sums that pass it visit the large
// table, whose random accesses would otherwise dominate the loop.
constexpr int kFilterBits = 23;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ref_mitm5 N\n");
        return 2;
    }
    const uint32_t n = static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10));
    auto started = std::chrono::steady_clock::now();
    std::vector<uint64_t> fifth(n);
    for (uint32_t x = 0; x < n; ++x) fifth[x] = Fifth(x);

    size_t pairs = static_cast<size_t>(n) * n / 2;
    int bits = 1;
    while ((size_t{1} << bits) < pairs * 2) ++bits;
    const size_t capacity = size_t{1} << bits;
    const size_t mask = capacity - 1;
    std::vector<Entry> table(capacity, Entry{0, 0, 0});
    std::vector<uint64_t> filter((size_t{1} << kFilterBits) / 64, 0);
    auto slotOf = [&](uint64_t hash) { return static_cast<size_t>(hash >> (64 - bits)); };
    auto filterBit = [](uint64_t hash) { return hash >> (64 - kFilterBits); };
    for (uint32_t e = 2; e < n; ++e)
        for (uint32_t d = 1; d < e; ++d) {
            uint64_t key = fifth[e] - fifth[d];
            uint64_t hash = Hash(key);
            size_t slot = slotOf(hash);
            while (table[slot].key != 0) slot = (slot + 1) & mask;
            table[slot] = {key, d, e};
            filter[filterBit(hash) / 64] |= uint64_t{1} << (filterBit(hash) % 64);
        }

    struct Solution {
        uint32_t x, a, b, c, d;
    };
    std::vector<Solution> found;
    for (uint32_t a = 1; a < n; ++a)
        for (uint32_t b = a; b < n; ++b) {
            uint64_t ab = fifth[a] + fifth[b];
            if (ab >= fifth[n - 1]) break;
            for (uint32_t c = b; c < n; ++c) {
                uint64_t s = ab + fifth[c];
                if (s >= fifth[n - 1]) break;
                uint64_t hash = Hash(s);
                if (!(filter[filterBit(hash) / 64] >> (filterBit(hash) % 64) & 1)) continue;
                for (size_t slot = slotOf(hash); table[slot].key != 0; slot = (slot + 1) & mask)
                    if (table[slot].key == s && table[slot].d >= c)
                        found.push_back({table[slot].e, a, b, c, table[slot].d});
            }
        }
    std::sort(found.begin(), found.end(), [](const Solution& l, const Solution& r) {
        return l.x != r.x ? l.x < r.x : l.d != r.d ? l.d > r.d : l.c != r.c ? l.c > r.c : l.b > r.b;
    });
    for (const Solution& s : found)
        std::printf("%u^5 = %u^5 + %u^5 + %u^5 + %u^5\n", s.x, s.a, s.b, s.c, s.d);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("solutions %zu\n", found.size());
    std::fprintf(stderr, "ref_mitm5 n=%u: %.3f s\n", n, seconds);
    return 0;
}
