// The known answers of the self-test and the running of one case. The expected lines are facts
// about integers (each is checked as an identity by the tests), written as this program writes
// them; a case exercises one kernel kind in one width, or one search family end to end.
#include "search/selftest/known_answers.h"

#include <unistd.h>

#include <cstdio>

#include "core/compute_thread.h"
#include "core/results.h"
#include "core/run_state.h"
#include "core/work_queue.h"
#include "platform/files.h"
#include "search/avl/avl_search.h"
#include "search/general/general_search.h"
#include "search/general/kernels.h"
#include "search/general/power_table.h"
#include "search/quarn/quarn_kernels.h"
#include "search/quarn/quarn_tables.h"
#include "search/velto/velto_routines.h"
#include "search/velto/velto_search.h"
#include "search/velto/velto_tables.h"

namespace {

using Lines = std::vector<std::string>;

// ---- General and FAST kernels ----

// The cases run in four lanes at once (see KnownAnswer::lane) of about equal processor time, some
// fifteen milliseconds each: the wide widths of the several-left and FAST kernels take milliseconds
// each, most other cases a fraction of one.
constexpr int kQuarnLane = 2;
constexpr int kAvlVeltoLane = 3;

struct KernelKind {
    const char* name;
    int firstSlot;
    int lanes[7];  // by width
};
constexpr KernelKind kKernelKinds[] = {
    {"Plain one-left", kOneLeftPlainSlot, {0, 0, 0, 0, 0, 0, 0}},
    {"Plain several-left", kSeveralLeftPlainSlot, {0, 0, 0, 0, 0, 0, 0}},
    {"Sieved one-left", kOneLeftSievedSlot, {0, 0, 0, 0, 0, 0, 0}},
    {"Sieved several-left", kSeveralLeftSievedSlot, {0, 0, 2, 2, 1, 1, 1}},
    {"FAST", kFastSlot, {2, 2, 2, 2, 2, 2, 2}},
};

// One value of x1 searched in mode Exact by the kernel of `slot`. The table is sized for the slot's
// width, so every width runs its own arithmetic on the same sums.
struct GeneralValue {
    uint32_t k, m, n, x;
    Lines expected;
};

// Values with one word of sums for the narrowest width, and with two words for the others (144^5
// and 292^4 + 193^4 pass 2^32), so that carries between words are exercised.
GeneralValue ValueFor(int kind, int band) {
    const bool wide = band > 0;
    switch (kind) {
        case 0:
            if (wide) return {5, 1, 4, 144, {"(5,1,4) 144=133+110+84+27"}};
            return {3, 1, 3, 41, {"(3,1,3) 41=40+17+2", "(3,1,3) 41=33+32+6"}};
        case 2:
            if (wide) return {5, 1, 4, 144, {"(5,1,4) 144=133+110+84+27"}};
            return {2, 1, 3, 13, {"(2,1,2) 13=5+12", "(2,1,3) 13=3+12+4"}};
        default:
            if (wide) return {4, 2, 2, 292, {"(4,2,2) 292+193=257+256"}};
            return {4, 2, 2, 158, {"(4,2,2) 158+59=134+133"}};
    }
}

KnownAnswer GeneralCase(int kind, int band) {
    const KernelKind& kk = kKernelKinds[kind];
    const int slot = kk.firstSlot + band;
    GeneralValue v = ValueFor(kind, band);
    char name[64];
    std::snprintf(name, sizeof name, "%s kernel, width %d", kk.name, kBandWords[band]);
    auto search = [slot, v]() -> std::string {
        WorkItem item;
        item.kind = slot >= kFastSlot ? Fast : Sum;
        item.power = v.k;
        item.leftTerms = v.m;
        item.rightTerms = v.n;
        item.variant = Exact;
        item.start = item.current = v.x;
        item.end = v.x + 1;
        item.limit = 0xFFFFFFFF;  // a FAST budget that is never spent: the whole value is searched
        SearchValueWithSlot(item, slot);
        return "";
    };
    return {name, search, v.expected, kk.lanes[band]};
}

// ---- AVL search ----

KnownAnswer AvlCase(const char* name, const char* queueLine, Lines expected) {
    std::string line = queueLine;
    auto search = [line]() -> std::string {
        WorkItem item;
        std::string message;
        if (ParseWorkLine(line, &item, &message) != Add) return "refused item: " + message;
        AvlSearch(&item);
        return "";
    };
    return {name, search, std::move(expected), kAvlVeltoLane};
}

// ---- Quarn kernels ----

// One value of n through the kernel of `type`; tableSize and primes (0: the type's own) shrink the
// search so that candidates appear in a small range.
KnownAnswer QuarnCase(const char* name, uint32_t type, int32_t n, int32_t tableSize, int primes,
                      Lines expected) {
    auto search = [type, n, tableSize, primes]() -> std::string {
        SetQuarnTestLimits(tableSize, primes);
        const bool built = BuildQuarnTables(type);
        if (built) QuarnKernels[type](n);
        ReleaseQuarnTables();
        SetQuarnTestLimits(0, 0);
        return built ? "" : "the tables could not be allocated";
    };
    return {name, search, std::move(expected), kQuarnLane};
}

// ---- Velto routines ----

// The right-hand search of `type` on the sum of the k-th powers of `right`, with left terms that can
// never be right terms: it must find every representation of that sum. With `memoryMB` the tables
// include a table of sums, which the search then consults where two terms are left.
KnownAnswer VeltoCase(const char* name, int type, std::vector<int32_t> right, Lines expected,
                      uint32_t memoryMB = 0) {
    auto search = [type, right, memoryMB]() -> std::string {
        const VeltoSignature& s = kVeltoSignatures[type];
        int32_t top = 0;
        for (int32_t v : right) top = v > top ? v : top;
        WorkItem item;
        item.kind = Velto;
        item.variant = static_cast<uint32_t>(type);
        item.start = 1;
        item.end = static_cast<uint32_t>(top) + 2;
        item.memoryMB = memoryMB;
        ComputeError = 0;
        InitVeltoTables(&item);
        if (ComputeError != 0) return "table error " + std::to_string(ComputeError);
        __uint128_t sum = 0;
        uint32_t flags = 0;
        for (int32_t v : right) {
            __uint128_t p = 1;
            for (int e = 0; e < s.k; ++e) p *= static_cast<uint32_t>(v);
            sum += p;
            // The counts of odd terms and of terms prime to 3 and 7 (sixth powers) or to 5.
            flags += (v & 1) | (s.k == 6 ? (uint32_t(v % 3 != 0) << 8) | (uint32_t(v % 7 != 0) << 16)
                                         : uint32_t(v % 5 != 0) << 8);
        }
        uint32_t words[4];
        for (int w = 0; w < 4; ++w) words[w] = static_cast<uint32_t>(sum >> (32 * w));
        const int32_t left[3] = {100000, 99999, 99998};
        VeltoCurrentType = type;
        VeltoSearchRightForTesting(type, words, flags, left);
        ReleaseVeltoTables();
        return "";
    };
    return {name, search, std::move(expected), kAvlVeltoLane};
}

// A whole value through the Velto driver, as a queue line would run it.
KnownAnswer VeltoItemCase(const char* name, const char* queueLine, Lines expected) {
    std::string line = queueLine;
    auto search = [line]() -> std::string {
        WorkItem item;
        std::string message;
        if (ParseWorkLine(line, &item, &message) != Velto) return "refused item: " + message;
        VeltoSearch(&item);
        return "";
    };
    return {name, search, std::move(expected), kAvlVeltoLane};
}

Lines ResultsFileLines() {
    Lines lines;
    std::string text;
    if (!ReadWholeFile(kResultsFileName, &text)) return lines;
    std::string line;
    auto keep = [&lines](std::string l) {
        if (l.empty() || (l.front() == '[' && l.back() == ']')) return;  // time stamps
        size_t signature = l.find(" S3:");
        if (signature != std::string::npos) l.resize(signature);
        if (l.find(" done in ") != std::string::npos) return;
        lines.push_back(l);
    };
    for (char c : text) {
        if (c == '\r') continue;
        if (c == '\n') {
            keep(line);
            line.clear();
        } else {
            line += c;
        }
    }
    keep(line);
    return lines;
}

std::vector<KnownAnswer> BuildKnownAnswers() {
    std::vector<KnownAnswer> all;
    for (int kind = 0; kind < 5; ++kind) {
        for (int band = 0; band < 7; ++band) {
            // Sieved slots that are not filled yet are left out rather than reported as failures.
            if (SearchKernels[kKernelKinds[kind].firstSlot + band] == UnimplementedKernel) continue;
            all.push_back(GeneralCase(kind, band));
        }
    }
    // One top value each: every value of an item ends with a checkpoint written to disk.
    all.push_back(AvlCase("AVL search, plain table", "ADD=3,12,13,2,1",
                          {"(3,2,2) at 1729", "1729=12+1", "1729=10+9", "Found 2 sums of 1729 with 2 terms",
                           "(3,2,2) 12+1=10+9"}));
    all.push_back(AvlCase("AVL search, sieved table", "ADD=4,158,159,2,1",
                          {"(4,2,2) at 635318657", "635318657=158+59", "635318657=134+133",
                           "Found 2 sums of 635318657 with 2 terms", "(4,2,2) 158+59=134+133"}));
    // 133^5 + 27^5 + 84^5 - 144^5 = -110^5 through every prime of the final test. Tables of 2000 terms
    // hold all of its terms and take a fraction of a millisecond, the full ones tens of milliseconds.
    // The other cases also cut the prime list, so that a small range yields a few candidates.
    all.push_back(QuarnCase("Quarn2 (class A)", 2, 133, 2000, 0,
                            {"Quarn2:      133^5 +       27^5 +       84^5 -      144^5"}));
    all.push_back(QuarnCase("Quarn23 (class A, root table)", 23, 133, 2000, 0,
                            {"Quarn23:      133^5 +       27^5 +       84^5 -      144^5"}));
    all.push_back(QuarnCase("Quarn26 (class B)", 26, 1001, 2000, 4,
                            {"Quarn26:     1001^5 +      189^5 -     1413^5 -      577^5",
                             "Quarn26:     1001^5 +      369^5 -      553^5 -       17^5",
                             "Quarn26:     1001^5 +      579^5 -     1319^5 -     1061^5",
                             "Quarn26:     1001^5 +      719^5 -     1591^5 -      929^5",
                             "Quarn26:     1001^5 +      859^5 -     1979^5 -      681^5"}));
    all.push_back(QuarnCase("Quarn14 (k a multiple of 5)", 14, 1002, 2000, 6,
                            {"Quarn14:     1002^5 +      198^5 +     1239^5 +      905^5",
                             "Quarn14:     1002^5 +      858^5 +     1947^5 +     1765^5",
                             "Quarn14:     1002^5 +      978^5 +      479^5 +      385^5"}));
    all.push_back(QuarnCase("Quarn33 (primes to 401, two passes)", 33, 1002, 2000, 7,
                            {"Quarn33:     1002^5 +      188^5 -     1643^5 -     1072^5",
                             "Quarn33:     1002^5 +      828^5 -     1527^5 +      572^5"}));
    all.push_back(VeltoCase("Velto20 right search", 20, {7, 8, 9}, {"(6,2,3) 100000+99999-9-8-7"}));
    all.push_back(VeltoCase("Velto2 right search", 2, {3, 6, 7, 14}, {"(6,2,4) 100000+99999-14-7-3-6"}));
    all.push_back(VeltoItemCase("Velto0 (6,1,7) on 1141", "VELTO=0,1141,1142,0",
                                {"(6,1,7) 1141-74-1077-894-702-474-402-234"}));
    // One odd term and nine even ones, all but one of them multiples of 4: the search takes terms from
    // both root buckets (by 5^8 and by 2^8), divides out 2^8 where no odd term is left and consults the
    // table of sums, as on a whole value. The smallest whole value with a solution, 235, takes a quarter of
    // a second.
    all.push_back(VeltoCase("Velto1 right search", 1, {5, 48, 44, 32, 24, 22, 20, 16, 8, 4},
                            {"(8,1,10) 100000-5-22-48-44-32-24-20-4-8-16"}, 1));
    all.push_back(VeltoCase("Velto10 right search", 10, {1, 2, 3, 4, 5, 6},
                            {"(8,3,6) 100000+99999+99998-6-5-4-3-1-2"}));
    return all;
}

}  // namespace

const std::vector<KnownAnswer>& KnownAnswers() {
    static const std::vector<KnownAnswer> all = BuildKnownAnswers();
    return all;
}

KnownAnswerRun RunKnownAnswer(const KnownAnswer& known) {
    unlink(kResultsFileName);
    ControlFlags.store(0);
    durationLimit.store(0);
    ComputeError = 0;
    KnownAnswerRun run;
    run.error = known.search();
    if (run.error.empty() && ComputeError != 0) run.error = "internal error " + std::to_string(ComputeError);
    run.lines = ResultsFileLines();
    return run;
}

std::string CompareKnownAnswer(const KnownAnswer& known, const KnownAnswerRun& run) {
    if (!run.error.empty()) return "FAILED, " + run.error;
    const Lines& want = known.expected;
    const Lines& got = run.lines;
    size_t at = 0;
    while (at < want.size() && at < got.size() && want[at] == got[at]) ++at;
    if (at == want.size() && at == got.size()) return "OK";
    std::string text = "FAILED, line " + std::to_string(at + 1) + ": expected ";
    text += at < want.size() ? "\"" + want[at] + "\"" : "nothing";
    text += ", got ";
    text += at < got.size() ? "\"" + got[at] + "\"" : "nothing";
    if (want.size() != got.size())
        text += " (" + std::to_string(want.size()) + " lines expected, " + std::to_string(got.size()) +
                " written)";
    return text;
}
