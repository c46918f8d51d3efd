// Coincidences of sums of two k-th powers a^k + b^k (1 <= a <= b <= N) below N^k, in sorted order:
// a binary min-heap holds one candidate per larger term b (replace-top), and equal neighbours in the
// stream are reported. The standard method for two cubes or two fourth powers.
//
//   ref_heap_pairs K N      prints "S = a^k + b^k = c^k + d^k" for every coincidence, then a count
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct Candidate {
    uint64_t sum;
    uint32_t a, b;
};

uint64_t Power(uint64_t x, int k) {
    uint64_t r = 1;
    for (int i = 0; i < k; ++i) r *= x;
    return r;
}

// Sift-down of a replaced top; the heap is ordered by sum.
void SiftDown(std::vector<Candidate>& heap, size_t i) {
    const size_t n = heap.size();
    Candidate moving = heap[i];
    while (true) {
        size_t child = 2 * i + 1;
        if (child >= n) break;
        if (child + 1 < n && heap[child + 1].sum < heap[child].sum) ++child;
        if (heap[child].sum >= moving.sum) break;
        heap[i] = heap[child];
        i = child;
    }
    heap[i] = moving;
}

void SiftUp(std::vector<Candidate>& heap, size_t i) {
    Candidate moving = heap[i];
    while (i > 0) {
        size_t parent = (i - 1) / 2;
        if (heap[parent].sum <= moving.sum) break;
        heap[i] = heap[parent];
        i = parent;
    }
    heap[i] = moving;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: ref_heap_pairs K N\n");
        return 2;
    }
    const int k = std::atoi(argv[1]);
    const uint32_t n = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
    const uint64_t bound = Power(n, k);
    auto started = std::chrono::steady_clock::now();

    std::vector<uint64_t> powers(n + 2);
    for (uint32_t x = 0; x <= n + 1; ++x) powers[x] = Power(x, k);
    std::vector<Candidate> heap;
    heap.reserve(n);
    uint32_t nextB = 1;
    uint64_t previous = 0;
    uint32_t previousA = 0, previousB = 0;
    long coincidences = 0;
    while (true) {
        // A new larger term joins once its smallest sum can be the next in order.
        while (nextB <= n && (heap.empty() || powers[nextB] + 1 <= heap[0].sum)) {
            heap.push_back({powers[nextB] + 1, 1, nextB});
            SiftUp(heap, heap.size() - 1);
            ++nextB;
        }
        if (heap.empty()) break;
        Candidate top = heap[0];
        if (top.sum >= bound) break;
        if (top.sum == previous) {
            std::printf("%llu = %u^%d + %u^%d = %u^%d + %u^%d\n", static_cast<unsigned long long>(top.sum),
                        previousA, k, previousB, k, top.a, k, top.b, k);
            ++coincidences;
        }
        previous = top.sum;
        previousA = top.a;
        previousB = top.b;
        if (top.a < top.b) {
            heap[0].a = top.a + 1;
            heap[0].sum = powers[top.a + 1] + powers[top.b];
        } else {
            heap[0] = heap.back();
            heap.pop_back();
        }
        if (!heap.empty()) SiftDown(heap, 0);
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("coincidences %ld\n", coincidences);
    std::fprintf(stderr, "ref_heap_pairs k=%d n=%u: %.3f s\n", k, n, seconds);
    return 0;
}
