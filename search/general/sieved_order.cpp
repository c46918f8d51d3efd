// The first order, in the sieved search, of a solution's right terms.
#include "search/general/sieved_order.h"

#include <algorithm>
#include <functional>
#include <vector>

bool IsFirstOneLeftOrder(const uint32_t* terms, int t, const uint32_t* primes, int count) {
    // With one left term each prime has exactly one right term prime to it. Sieve level j + 1 must take
    // that term while it is left; once it is taken, the level may take any term, and the search meets
    // the largest first.
    for (int j = 0; j < count && j + 1 < t; ++j) {
        bool taken = false;
        for (int i = 0; i < j; ++i) taken |= terms[i] % primes[j] != 0;
        if (!taken) continue;
        for (int i = j + 1; i < t; ++i) {
            if (terms[i] > terms[j]) return false;
        }
    }
    return true;
}

namespace {

// Past this many choices of the first levels the check is skipped and the solution reported.
constexpr uint64_t kMaxChoices = 20000;

struct SeveralLeftOrders {
    int m, count;
    const uint32_t* primes;
    uint32_t length;

    // The largest order of the terms after the first m levels that the sieve levels accept: level
    // m + e takes the one term prime to primes[e] while one is left (two of them cannot both be
    // placed), or else any term, the largest first; the rest follow in descending order. Empty when
    // there is none. `scale` is the product of the primes taken out before level m + e.
    bool Picks(std::vector<uint32_t> rest, int e, uint64_t scale, std::vector<uint32_t>* order) const {
        std::sort(rest.rbegin(), rest.rend());
        if (e >= count || rest.size() <= 1) {
            if (!rest.empty() && rest.front() / scale >= length) return false;
            order->insert(order->end(), rest.begin(), rest.end());
            return true;
        }
        int prime = 0;
        for (uint32_t v : rest) prime += v % primes[e] != 0;
        if (prime >= 2) return false;
        for (size_t i = 0; i < rest.size(); ++i) {
            if (i > 0 && rest[i] == rest[i - 1]) continue;
            if (prime == 1 && rest[i] % primes[e] == 0) continue;
            if (rest[i] / scale >= length) continue;
            std::vector<uint32_t> others = rest;
            others.erase(others.begin() + static_cast<long>(i));
            std::vector<uint32_t> tail{rest[i]};
            if (Picks(others, e + 1, scale * primes[e], &tail)) {
                order->insert(order->end(), tail.begin(), tail.end());
                return true;
            }
        }
        return false;
    }
};

}  // namespace

bool IsFirstSeveralLeftOrder(const uint32_t* terms, int t, int m, const uint32_t* primes, int count,
                             uint32_t length) {
    if (t <= m || count <= 0) return true;
    // The first m levels hold every term prime to primes[0] and m − c0 of the others.
    std::vector<uint32_t> prime, divisible;
    for (int i = 0; i < t; ++i) (terms[i] % primes[0] != 0 ? prime : divisible).push_back(terms[i]);
    if (static_cast<int>(prime.size()) > m) return true;
    const size_t need = static_cast<size_t>(m) - prime.size();
    std::sort(divisible.rbegin(), divisible.rend());
    // C(divisible, need), capped.
    uint64_t choices = 1;
    for (size_t i = 0; i < need; ++i) {
        choices = choices * (divisible.size() - i) / (i + 1);
        if (choices > kMaxChoices) return true;
    }
    const SeveralLeftOrders orders{m, count, primes, length};
    std::vector<uint32_t> best, order;
    std::vector<bool> chosen(divisible.size(), false);
    std::fill(chosen.begin(), chosen.begin() + static_cast<long>(need), true);
    do {
        std::vector<uint32_t> first = prime, rest;
        for (size_t i = 0; i < divisible.size(); ++i) (chosen[i] ? first : rest).push_back(divisible[i]);
        std::sort(first.rbegin(), first.rend());
        if (first.front() >= length) continue;
        order = first;
        if (!orders.Picks(rest, 1, primes[0], &order)) continue;
        if (best.empty() ||
            std::lexicographical_compare(best.begin(), best.end(), order.begin(), order.end())) {
            best = order;
        }
    } while (std::prev_permutation(chosen.begin(), chosen.end()));
    return best.empty() || std::equal(best.begin(), best.end(), terms);
}
