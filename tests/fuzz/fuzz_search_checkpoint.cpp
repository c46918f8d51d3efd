// Checkpoint files of the general and FAST searches, of any bytes. The file is written where one of
// five small searches looks for it (chosen by the power, m and value the file names, so that the
// fuzzer can reach each kind of kernel), loaded, and the resumed kernel run:
// - a refused file changes nothing: no resume, no seconds, n and the term arrays as they were, and
//   only "Bad file version" may be printed;
// - an accepted file matches the search, fits the arrays, and yields exactly its own fields and
//   terms, with n never raised;
// - the resumed kernel stays inside its table and frames (the sanitizers watch), ends with no error
//   or one of the resume errors, and leaves every use count at 0 when it ends normally.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/run_state.h"
#include "core/work_queue.h"
#include "search/general/checkpoint.h"
#include "search/general/kernels.h"
#include "search/general/power_table.h"
#include "search/general/search_state.h"
#include "search/general/sieve.h"
#include "tests/fuzz/fuzz_folder.h"

namespace {

struct Scenario {
    char letter;
    uint32_t k, m, n, current, end, depth;
    int slot;
};

// One search per kind of kernel; every value is small enough for a whole resumed search per input.
const Scenario kScenarios[] = {
    {'S', 3, 1, 3, 9, 10, 0, kOneLeftPlainSlot},
    {'S', 3, 2, 3, 12, 13, 0, kSeveralLeftPlainSlot},
    {'F', 3, 2, 3, 11, 12, 3, kFastSlot},
    {'S', 4, 1, 5, 9, 10, 0, kOneLeftSievedSlot},
    {'S', 2, 2, 3, 7, 8, 0, kSeveralLeftSievedSlot},
};
constexpr uint32_t kMode = 2;

int32_t Field(const uint8_t* data, size_t size, size_t index) {
    int32_t v = 0;
    if ((index + 1) * 4 <= size) std::memcpy(&v, data + index * 4, 4);
    return v;
}

const Scenario& ChooseScenario(const uint8_t* data, size_t size) {
    const uint32_t k = static_cast<uint32_t>(Field(data, size, 1));
    const uint32_t current = static_cast<uint32_t>(Field(data, size, 2));
    const uint32_t m = static_cast<uint32_t>(Field(data, size, 3));
    for (const Scenario& s : kScenarios) {
        if (s.k == k && s.m == m && s.current == current) return s;
    }
    return kScenarios[0];
}

WorkItem ItemOf(const Scenario& s) {
    WorkItem item;
    item.kind = s.letter == 'F' ? Fast : Sum;
    item.power = s.k;
    item.leftTerms = s.m;
    item.rightTerms = s.n;
    item.variant = kMode;
    item.start = item.current = s.current;
    item.end = s.end;
    item.limit = s.depth;
    return item;
}

void TakeState(const Scenario& s) {
    SearchPower = s.k;
    SearchLeftTerms = s.m;
    SetSearchRightTerms(s.n);
    SearchMode = kMode;
    SearchCurrent = s.current;
    SearchIsFast = s.letter == 'F';
    SearchDepth = s.depth;
}

bool IsResumeError(int code) {
    switch (code) {
        case 0:
        case 2:    // a saved term outside the table
        case 20:   // saved left terms whose sum overflows
        case 401:  // more saved right terms than n
        case 405:
        case 408:
        case 502:
        case 504:
        case 801:   // saved right terms that do not rebuild
        case 1167:  // the saved first term beyond the table
            return true;
        default:
            return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    EnterFreshFuzzFolder();
    const Scenario& s = ChooseScenario(data, size);
    const WorkItem item = ItemOf(s);
    TakeState(s);
    ComputeError = 0;
    if (AllocateSearchStorage(item, s.letter == 'F') != 0) std::abort();

    const std::string name = CheckpointFileName(s.letter, s.m, s.current, s.k);
    WriteFuzzFile(name.c_str(), data, size);
    std::memset(checkpointTerms, 0xA5, sizeof checkpointTerms);
    termCount = -7;
    resumeFromCheckpoint = true;
    elapsedSeconds.store(12345);
    const int band = 0;
    const bool sieved = s.slot == kOneLeftSievedSlot || s.slot == kSeveralLeftSievedSlot;
    const int32_t length = TableLength(s.k, s.m, kBandWords[band], SearchStorage.reserved);
    LoadSearchCheckpoint(s.letter, length, sieved);
    FUZZ_CHECK(ReadFuzzFile(name.c_str()) == std::string(reinterpret_cast<const char*>(data), size));

    const int32_t version = Field(data, size, 0);
    const bool hasSeconds = version == 2 || version == 3;
    const size_t header = hasSeconds ? 8 : 7;
    if (!resumeFromCheckpoint) {
        FUZZ_CHECK(elapsedSeconds.load() == 0);
        FUZZ_CHECK(termCount == -7);
        FUZZ_CHECK(SearchRightTerms == s.n && SearchRightLevels == s.n + 1);
        for (int i = 0; i < kCheckpointTermCapacity; ++i) FUZZ_CHECK(checkpointTerms[i] == 0xA5A5A5A5u);
        const std::string said = ReadFuzzFile("SOLUTION.TXT");
        FUZZ_CHECK(said.empty() || version > 3 || said.find(" is ignored and the value ") != std::string::npos);
    } else {
        FUZZ_CHECK(version <= 3);
        FUZZ_CHECK(static_cast<uint32_t>(Field(data, size, 1)) == s.k);
        FUZZ_CHECK(static_cast<uint32_t>(Field(data, size, 2)) == s.current);
        FUZZ_CHECK(static_cast<uint32_t>(Field(data, size, 3)) == s.m);
        FUZZ_CHECK(static_cast<uint32_t>(Field(data, size, 5)) == kMode);
        const int32_t n = Field(data, size, 4);
        FUZZ_CHECK(n >= 0);
        FUZZ_CHECK(SearchRightTerms == (static_cast<uint32_t>(n) < s.n ? static_cast<uint32_t>(n) : s.n));
        FUZZ_CHECK(SearchRightLevels == SearchRightTerms + 1);
        FUZZ_CHECK(termCount == Field(data, size, header - 1));
        FUZZ_CHECK(termCount >= 0 && s.m + static_cast<uint32_t>(termCount) <= kCheckpointTermCapacity);
        FUZZ_CHECK(size >= (header + s.m + static_cast<size_t>(termCount)) * 4);
        FUZZ_CHECK(elapsedSeconds.load() == (hasSeconds ? Field(data, size, 6) : 0));
        for (uint32_t i = 0; i < s.m + static_cast<uint32_t>(termCount); ++i) {
            FUZZ_CHECK(checkpointTerms[i] == static_cast<uint32_t>(Field(data, size, header + i)));
        }
        FUZZ_CHECK(checkpointTerms[s.m + termCount] == 0xFFFFFFFFu ||
                   s.m + termCount == kCheckpointTermCapacity);

        // Resume the value from the file as the driver would: the sieve of the queued n, then the
        // table of the slot's narrowest width that holds the value.
        SieveSetup(item);
        SearchTableLength = length;
        TableBuilders[s.slot + band]();
        FUZZ_CHECK(ComputeError == 0);
        SearchAbandoned = false;
        SearchKernels[s.slot + band]();
        FUZZ_CHECK(IsResumeError(ComputeError));
        const bool counted = s.slot != kOneLeftPlainSlot && s.slot != kOneLeftSievedSlot;
        if (ComputeError == 0 && counted) {
            const int stride = EntryWords(s.slot == kSeveralLeftSievedSlot ? 3 : 1, kBandWords[band]);
            for (int32_t v = 0; v < SearchTableLength; ++v)
                FUZZ_CHECK(PowerTable.start[v * stride + kBandWords[band]] == 0);
        }
    }
    ComputeError = 0;
    FreePowerTable();
    FreeSearchStorage();
    return 0;
}
