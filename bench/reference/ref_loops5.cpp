// x^5 = a^5 + b^5 + c^5 + d^5 with a <= b <= c <= d < x < N by four nested loops (x, a, b, c) and the
// last term stepped by 30: y^5 = y (mod 30) for every y, so d = x - a - b - c (mod 30).
//
//   ref_loops5 N      prints "x^5 = a^5 + b^5 + c^5 + d^5" for every solution, then a count
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ref_loops5 N\n");
        return 2;
    }
    const uint32_t n = static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10));
    auto started = std::chrono::steady_clock::now();
    std::vector<uint64_t> fifth(n + 1);
    for (uint64_t x = 0; x <= n; ++x) fifth[x] = x * x * x * x * x;
    long solutions = 0;
    for (uint32_t x = 2; x < n; ++x) {
        const uint64_t target = fifth[x];
        for (uint32_t a = 1; a < x && 4 * fifth[a] <= target; ++a)
            for (uint32_t b = a; b < x && fifth[a] + 3 * fifth[b] <= target; ++b)
                for (uint32_t c = b; c < x && fifth[a] + fifth[b] + 2 * fifth[c] <= target; ++c) {
                    const uint64_t rest = target - fifth[a] - fifth[b] - fifth[c];
                    int64_t offset = (static_cast<int64_t>(x) - a - b - c - c) % 30;
                    uint32_t d = c + static_cast<uint32_t>(offset < 0 ? offset + 30 : offset);
                    for (; d < x && fifth[d] <= rest; d += 30)
                        if (fifth[d] == rest) {
                            std::printf("%u^5 = %u^5 + %u^5 + %u^5 + %u^5\n", x, a, b, c, d);
                            ++solutions;
                        }
                }
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("solutions %ld\n", solutions);
    std::fprintf(stderr, "ref_loops5 n=%u: %.3f s\n", n, seconds);
    return 0;
}
