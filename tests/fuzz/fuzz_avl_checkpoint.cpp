// The A checkpoint of the AVL search, with any bytes already in its place: the first six input bytes
// choose a small ADD item (power, terms, range, a pool of a few nodes, stopped at once or not), the
// rest is the file an earlier run or another program left as "A%d-%d". The search never reads it: a
// stopped run keeps it byte for byte as the backup, a finished one removes it, and either way the new
// file describes the run. A finished run reports every coincidence a brute force finds, however small
// the pool, and one done line per top value.
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "core/run_state.h"
#include "core/settings.h"
#include "core/work_queue.h"
#include "search/avl/avl_search.h"
#include "search/general/power_table.h"
#include "tests/fuzz/fuzz_folder.h"

namespace {

__uint128_t Pow(uint32_t i, uint32_t k) {
    __uint128_t p = 1;
    for (uint32_t j = 0; j < k; ++j) p *= i;
    return p;
}

std::string Decimal(__uint128_t v) { return Value128Text(FromU128(v)); }

// Values in [start^k, end^k) with two representations as sums of 1 … terms k-th powers; for an even
// power only the representations the residue filter stores (a term prime to 2, and to 5 or 3).
std::set<std::string> BruteForce(uint32_t k, uint32_t start, uint32_t end, uint32_t terms) {
    const uint32_t second = k % 4 == 0 ? 5 : 3;
    std::map<__uint128_t, int> count;
    const __uint128_t lo = Pow(start, k), hi = Pow(end, k);
    auto walk = [&](auto&& self, uint32_t largest, __uint128_t sum, uint32_t used, bool odd,
                    bool prime) -> void {
        for (uint32_t y = 1; y <= largest; ++y) {
            __uint128_t s = sum + Pow(y, k);
            if (s >= hi) break;
            bool o = odd || y % 2 != 0, p = prime || y % second != 0;
            if (s >= lo && (k % 2 != 0 || (o && p))) ++count[s];
            if (used + 1 < terms) self(self, y, s, used + 1, o, p);
        }
    };
    walk(walk, end, 0, 0, false, false);
    std::set<std::string> values;
    for (const auto& [v, n] : count)
        if (n >= 2) values.insert(Decimal(v));
    return values;
}

uint32_t Word(const std::string& data, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(data[at + i]);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    EnterFreshFuzzFolder();
    const uint32_t k = 2 + data[0] % 4;
    const uint32_t terms = 2 + data[1] % 3;
    const uint32_t start = 1 + data[2] % 12;
    const uint32_t end = start + 1 + data[3] % 3;
    const uint32_t pool = 1 + data[4] % 16;
    const bool stop = data[5] & 1;
    const std::string old(reinterpret_cast<const char*>(data + 6), size - 6);

    char name[32], backup[40], line[64];
    std::snprintf(name, sizeof name, "A%u-%u", k, terms);
    std::snprintf(backup, sizeof backup, "%s.BAK", name);
    unlink(backup);
    WriteFuzzFile(name, old.data(), old.size());

    SetSettingInt("ForceAVL", 1);
    std::snprintf(line, sizeof line, "ADD=%u,%u,%u,%u,1", k, start, end, terms);
    FUZZ_CHECK(QueueWorkLine(line));
    WorkItem item;
    FUZZ_CHECK(ParseWorkItem(0, &item) == Add);
    SetAvlPoolNodes(pool);
    ControlFlags.store(stop ? StopRequested : 0);
    ComputeError = 0;
    AvlSearch(&item);
    ControlFlags.store(0);
    SetAvlPoolNodes(0);
    FUZZ_CHECK(ComputeError == 0);
    FUZZ_CHECK(PowerTable.start == nullptr);

    // The file describes the last top value worked on, with the low bound of its last window.
    const std::string now = ReadFuzzFile(name);
    FUZZ_CHECK(now.size() == 36);
    FUZZ_CHECK(Word(now, 0) == 5 && Word(now, 4) == k && Word(now, 8) == terms);
    const uint32_t c = Word(now, 12);
    __uint128_t low = 0;
    for (int i = 3; i >= 0; --i) low = low << 32 | Word(now, 20 + 4 * i);
    FUZZ_CHECK(c == (stop ? start : end - 1));
    FUZZ_CHECK(low >= Pow(c, k) && low < Pow(c + 1, k));

    std::set<std::string> found;
    int done = 0;
    const std::string results = ReadFuzzFile("SOLUTION.TXT");
    for (size_t at = 0; at < results.size();) {
        size_t eol = results.find('\n', at);
        std::string text = results.substr(at, eol - at);
        at = eol == std::string::npos ? results.size() : eol + 1;
        if (!text.empty() && text.back() == '\r') text.pop_back();
        size_t mark = text.find(") at ");
        if (text[0] == '(' && mark != std::string::npos) found.insert(text.substr(mark + 5));
        done += text.find(" done in ") != std::string::npos;
    }
    if (stop) {
        FUZZ_CHECK(item.start == start);
        FUZZ_CHECK(ReadFuzzFile(backup) == old);  // kept as it was, never read
        FUZZ_CHECK(found.empty() && done == 0);
    } else {
        FUZZ_CHECK(item.start == end);
        FUZZ_CHECK(access(backup, F_OK) != 0);
        FUZZ_CHECK(done == static_cast<int>(end - start));
        FUZZ_CHECK(found == BruteForce(k, start, end, terms));
    }
    return 0;
}
