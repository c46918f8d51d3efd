// Helpers shared by the Velto tests: exact powers as 128-bit numbers and their word form.
#pragma once
#include <cstdint>
#include <vector>

#include "core/work_queue.h"

inline __uint128_t Power128(uint64_t x, int k) {
    __uint128_t r = 1;
    for (int i = 0; i < k; ++i) r *= x;
    return r;
}

inline std::vector<uint32_t> Words(__uint128_t v, int words) {
    std::vector<uint32_t> w(words);
    for (int i = 0; i < words; ++i) w[i] = uint32_t(v >> (32 * i));
    return w;
}

inline WorkItem VeltoItem(uint32_t type, uint32_t start, uint32_t end, uint32_t memoryMB) {
    WorkItem item;
    item.kind = Velto;
    item.variant = type;
    item.start = start;
    item.end = end;
    item.memoryMB = memoryMB;
    return item;
}
