// Brute force and single-value runs for the general-search tests.
#include "tests/search/general/search_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>

#include "core/run_state.h"
#include "search/general/general_search.h"
#include "search/general/power_table.h"
#include "tests/support/pane_capture.h"

namespace {

__uint128_t Power(uint32_t v, uint32_t k) {
    __uint128_t p = 1;
    for (uint32_t i = 0; i < k; ++i) p *= v;
    return p;
}

std::string Runs(const std::vector<uint32_t>& terms) {
    std::string text;
    for (size_t i = 0; i < terms.size();) {
        size_t j = i;
        while (j < terms.size() && terms[j] == terms[i]) ++j;
        if (i > 0) text += "+";
        text += std::to_string(terms[i]);
        if (j - i > 1) {
            // Appended piece by piece: "*" + std::to_string(...) trips GCC 12's -Wrestrict.
            text += '*';
            text += std::to_string(j - i);
        }
        i = j;
    }
    return text;
}

}  // namespace

std::string ResultLine(uint32_t k, const std::vector<uint32_t>& left, const std::vector<uint32_t>& right) {
    std::string line = "New result: (";
    line += std::to_string(k) + ',' + std::to_string(left.size()) + ',' + std::to_string(right.size());
    line += ") ";
    line += Runs(left);
    line += '=';
    line += Runs(right);
    return line;
}

std::vector<uint32_t> ExpandRuns(const std::string& text) {
    std::vector<uint32_t> terms;
    std::stringstream in(text);
    std::string run;
    while (std::getline(in, run, '+')) {
        const size_t star = run.find('*');
        const uint32_t v = static_cast<uint32_t>(std::stoul(run.substr(0, star)));
        const size_t count = star == std::string::npos ? 1 : std::stoul(run.substr(star + 1));
        terms.insert(terms.end(), count, v);
    }
    return terms;
}

std::string DescendingResultLine(const std::string& line) {
    const size_t open = line.find('('), space = line.find(") ") + 2, equals = line.find('=');
    const uint32_t k = static_cast<uint32_t>(std::stoul(line.substr(open + 1)));
    std::vector<uint32_t> right = ExpandRuns(line.substr(equals + 1));
    std::sort(right.rbegin(), right.rend());
    return ResultLine(k, ExpandRuns(line.substr(space, equals - space)), right);
}

uint32_t KernelTableLength(uint32_t k, uint32_t m, int band, uint32_t end) {
    return static_cast<uint32_t>(SearchedTableLength(k, kBandWords[band], ReservedEntries(k, end, m)));
}

std::vector<std::string> KernelResults(uint32_t k, uint32_t m, uint32_t n, uint32_t mode, uint32_t current,
                                       int slot, uint32_t end, uint32_t depth, int* error) {
    WorkItem item;
    item.kind = slot >= 63 ? Fast : Sum;
    item.power = k;
    item.leftTerms = m;
    item.rightTerms = n;
    item.variant = mode;
    item.start = current;
    item.current = current;
    item.end = end == 0 ? current + 1 : end;
    item.limit = depth;
    PaneCapture pane;
    int code = SearchValueWithSlot(item, slot);
    if (error != nullptr) {
        *error = code;
    } else if (code != 0) {
        ADD_FAILURE() << "ComputeError " << code << " at slot " << slot << ", value " << current;
    }
    std::vector<std::string> results;
    for (const std::string& line : pane.Lines()) {
        if (line.rfind("New result: ", 0) == 0) results.push_back(line);
    }
    return results;
}

std::vector<std::string> BruteForceResults(uint32_t k, uint32_t m, uint32_t n, uint32_t current,
                                           uint32_t maxRight) {
    std::vector<std::string> lines;
    std::vector<uint32_t> left{current}, right;
    std::function<void(__uint128_t, uint32_t)> chooseRight = [&](__uint128_t rest, uint32_t top) {
        if (right.size() + 1 == n) {
            // The last term: the one y ≤ top whose power can equal the rest, found by halving.
            uint32_t low = 0, high = top;
            while (low < high) {
                const uint32_t mid = low + (high - low + 1) / 2;
                if (Power(mid, k) <= rest) {
                    low = mid;
                } else {
                    high = mid - 1;
                }
            }
            bool isLeft = false;
            for (uint32_t x : left) isLeft |= x == low;
            if (low == 0 || isLeft || Power(low, k) != rest || right.empty()) return;
            right.push_back(low);
            lines.push_back(ResultLine(k, left, right));
            right.pop_back();
            return;
        }
        for (uint32_t y = top; y >= 1; --y) {
            bool isLeft = false;
            for (uint32_t x : left) isLeft |= x == y;
            if (isLeft) continue;
            __uint128_t p = Power(y, k);
            if (p > rest) continue;
            // Every further term is at most y: prune when even all of them fall short.
            if (p * (n - right.size()) < rest) break;
            right.push_back(y);
            if (p == rest) {
                if (right.size() >= 2) lines.push_back(ResultLine(k, left, right));
            } else if (right.size() < n) {
                chooseRight(rest - p, y);
            }
            right.pop_back();
        }
    };
    std::function<void(__uint128_t)> chooseLeft = [&](__uint128_t sum) {
        if (left.size() == m) {
            uint32_t top = m == 1 ? current - 1 : maxRight;
            chooseRight(sum, top);
            return;
        }
        for (uint32_t x = left.back(); x >= 1; --x) {
            left.push_back(x);
            chooseLeft(sum + Power(x, k));
            left.pop_back();
        }
    };
    if (current >= 2) chooseLeft(Power(current, k));
    return lines;
}
