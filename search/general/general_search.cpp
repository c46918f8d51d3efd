// SumSearch and FastSearch: the walk over an item's range, the choice of width, table and kernel for
// each value, the done and tested lines, and the internal-error exit.
#include "search/general/general_search.h"

#include <cmath>
#include <string>

#include "core/compute_thread.h"
#include "core/exact_identity.h"
#include "core/held_progress.h"
#include "core/results.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "search/general/checkpoint.h"
#include "search/general/kernels.h"
#include "search/general/pair_sums.h"
#include "search/general/power_table.h"
#include "search/general/search_state.h"
#include "search/general/sieve.h"
#include "ui/pane/output_pane.h"

namespace {

void TakeSearchState(const WorkItem& item, bool fast) {
    SearchPower = item.power;
    SearchLeftTerms = item.leftTerms;
    SetSearchRightTerms(item.rightTerms);
    SearchMode = item.variant;
    SearchCurrent = item.current;
    SearchIsFast = fast;
    SearchDepth = fast ? item.limit : 0;
    UnimplementedKernelPower = item.power;
    UnimplementedKernelLeftTerms = item.leftTerms;
}

void WriteBack(WorkItem* item, bool fast) {
    item->power = SearchPower;
    item->leftTerms = SearchLeftTerms;
    item->rightTerms = SearchRightTerms;
    item->variant = SearchMode;
    item->current = SearchCurrent;
    item->limit = fast ? SearchDepth : static_cast<uint32_t>(durationLimit.load(std::memory_order_relaxed));
}

// The item of the running search, whose queue line a save of held progress writes.
WorkItem* runningItem = nullptr;

void SaveProgress() { UpdateWorkItem(*runningItem); }

// Every way out of the search: held done lines and the queue line first, then the tables.
void ReleaseStorage() {
    EndHeldProgress();
    FreePowerTable();
    FreeSearchStorage();
    FreePairSums();
}

int d(uint32_t v) { return static_cast<int>(v); }

// Errors the kernels raise while rebuilding a checkpoint's position, before they search: a term
// outside the table (2), left terms whose sum overflows (20), more right terms than n (401), a
// position the rebuild cannot reach (801, 408).
bool IsResumeError(int32_t error) {
    return error == 2 || error == 20 || error == 401 || error == 801 || error == 408;
}

// (k · ln x + ln m) / ln 2: the bits of m · x^k.
double BitLength(uint32_t k, uint32_t x, uint32_t m) {
    return (k * std::log(static_cast<double>(x)) + std::log(static_cast<double>(m))) / std::log(2.0);
}

int InternalError(WorkItem* item, bool fast) {
    EndHeldProgress();
    const char letter = fast ? 'F' : 'S';
    const uint32_t last = fast ? SearchDepth : static_cast<uint32_t>(durationLimit.load(std::memory_order_relaxed));
    ReportLineF("Internal error %d on %d,%d,%d,%d,%d,%d,%d,%d\n", ComputeError, d(SearchPower), d(item->start),
                d(item->end), d(SearchLeftTerms), d(SearchRightTerms), d(SearchMode), d(SearchCurrent), d(last));
    std::string request = "Please send file " + CheckpointFileName(letter, SearchLeftTerms, SearchCurrent, SearchPower) +
                          " to " + CheckpointReportAddress() + "\n";
    ReportLine(request.c_str());
    // A line that failed its exact check was not written; the item stays queued at this value, so
    // the range is searched again once the fault is mended.
    if (ComputeError != kFalseResultError) RemoveRunningItem(*item);
    ReleaseStorage();
    return 1;
}

int RunSearch(WorkItem* item, bool fast) {
    const char letter = fast ? 'F' : 'S';
    TakeSearchState(*item, fast);
    durationLimit.store(fast ? 0 : static_cast<int32_t>(item->limit), std::memory_order_relaxed);
    ComputeError = 0;
    if (AllocateSearchStorage(*item, fast) != 0) return 1;
    // Values often end in milliseconds: their done lines go out with the queue line once a second.
    runningItem = item;
    BeginHeldProgress(SaveProgress);
    const uint32_t k = SearchPower, m = SearchLeftTerms;
    const uint32_t reserved = SearchStorage.reserved;
    int lastSlot = -1;
    int32_t lastMax = 0;
    uint32_t savedN = 0;
    uint32_t start = item->start;
    const uint32_t end = item->end;
    if (start >= end) {
        ReleaseStorage();
        return 0;
    }
    for (;;) {
        durationCounter.store(0, std::memory_order_relaxed);
        const double bits = BitLength(k, SearchCurrent, m);
        ComputeError = 0;
        int words = 0;
        const int band = PrecisionBand(bits > 0 ? static_cast<int>(std::ceil(bits)) : 0, &words);
        const int32_t length = band < 0 ? 0 : SearchedTableLength(k, words, reserved);
        // The sieve of this value, which decides how its checkpoint holds the right terms.
        if (!fast) SieveSetup(*item);
        const uint32_t rightTermsBefore = SearchRightTerms;
        LoadSearchCheckpoint(letter, length, !fast && SieveModuli.count > 0);
        if (band < 0) {
            ReportLineF("Overflow maximum precision on %d,%d,%d,%d\n", d(k), d(SearchCurrent), d(m),
                        d(SearchRightTerms));
            ComputeError = 100;
        }
        char title[160];
        std::snprintf(title, sizeof title, "k=%d, on %d from %d to %d, m=%d, n=%d", d(k), d(SearchCurrent), d(start),
                      d(end), d(m), d(SearchRightTerms));
        SetStatusTitle(title);
        if (fast) {
            PrintOutputF("Searching (%d,%d,%d) at %d (%f bits, %d max)\n", d(k), d(m), d(SearchRightTerms),
                         d(SearchCurrent), bits, length);
        } else {
            PrintOutputF("Searching (%d,%d,%d) at %d (%f bits, max %d)\n", d(k), d(m), d(SearchRightTerms),
                         d(SearchCurrent), bits, length);
        }
        if (ComputeError != 0) return InternalError(item, fast);
        int slot;
        if (fast) {
            slot = kFastSlot + band;
        } else {
            if (SearchRightTerms != savedN) {
                savedN = SearchRightTerms;
                lastSlot = -1;
            }
            const int kind = (m == 1 ? 0 : 1) + (SieveModuli.count > 0 ? 2 : 0);
            slot = band + 7 * kind;
        }
        if (slot != lastSlot || length < lastMax) {
            lastSlot = slot;
            lastMax = length;
            SearchTableLength = length;
            TableBuilders[slot]();
            if (ComputeError != 0) return InternalError(item, fast);
        }
        SearchTableLength = lastMax;
        SearchAbandoned = false;
        HoldValue();
        const bool resumed = resumeFromCheckpoint;
        SearchKernels[slot]();
        if (resumed && IsResumeError(ComputeError)) {
            // The kernel could not rebuild the saved position, and nothing of the value has been
            // reported: it is searched afresh, with the n it had, on a table built anew (the refused
            // rebuild may have left use counts in it).
            RefuseSearchCheckpoint(letter, ComputeError);
            if (SearchRightTerms != rightTermsBefore) SetSearchRightTerms(rightTermsBefore);
            ComputeError = 0;
            SearchTableLength = lastMax;
            TableBuilders[slot]();
            if (ComputeError != 0) return InternalError(item, fast);
            SearchAbandoned = false;
            SearchKernels[slot]();
        }
        if (ComputeError != 0) return InternalError(item, fast);
        const uint32_t flags = PollControlFlags();
        if (SearchAbandoned && (flags & StopRequested)) {
            item->start = start;
            WriteBack(item, fast);
            ValueDone(true);
            ReleaseStorage();
            return 1;
        }
        const int seconds = elapsedSeconds.load(std::memory_order_relaxed);
        if (SearchAbandoned) {
            ClearControlBits(DurationElapsed | DisplayRequested | SaveRequested);
            PrintOutputF("(%d,%d,%d) %d tested %d seconds (total: %d seconds)\n", d(k), d(m), d(SearchRightTerms),
                         d(SearchCurrent), durationLimit.load(std::memory_order_relaxed), seconds);
        } else {
            // The value ran to its end: it is done even when a stop or the time budget came after its
            // last check point, since no checkpoint holds its position and a new visit would search
            // and report it again.
            if (flags & DurationElapsed) ClearControlBits(DurationElapsed | DisplayRequested | SaveRequested);
            if (fast) {
                PrintOutputF("(%d,%d,%d) %d done in %d seconds\n", d(k), d(m), d(SearchRightTerms),
                             d(SearchCurrent), seconds);
            } else {
                RecordResultF("(%d,%d,%d) %d done in %d seconds", d(k), d(m), d(SearchRightTerms), d(SearchCurrent),
                              seconds);
            }
            DeleteSearchCheckpoint(letter);
            if (SearchCurrent == start) start = SearchCurrent + 1;
        }
        ++SearchCurrent;
        if (GetSettingInt("NoSave") != 0) {
            start = SearchCurrent;
        } else if (SearchCurrent >= end) {
            SearchCurrent = start;
        }
        item->start = start;
        WriteBack(item, fast);
        ValueDone(start >= end || (PollControlFlags() & StopRequested) != 0);
        if (start >= end) {
            ReleaseStorage();
            return 0;
        }
        if (PollControlFlags() & StopRequested) {
            ReleaseStorage();
            return 1;
        }
    }
}

}  // namespace

int SumSearch(WorkItem* item) { return RunSearch(item, false); }

int FastSearch(WorkItem* item) { return RunSearch(item, true); }

int SearchValueWithSlot(const WorkItem& item, int slot) {
    const bool fast = slot >= kFastSlot;
    TakeSearchState(item, fast);
    resumeFromCheckpoint = false;
    termCount = 0;
    ComputeError = 0;
    const int words = kBandWords[slot % 7];
    if (AllocateSearchStorage(item, fast, words) != 0) return ComputeError;
    if (slot >= kOneLeftSievedSlot && slot < kOneLeftSievedSlot + 14) SieveSetup(item);
    SearchTableLength = SearchedTableLength(item.power, words, SearchStorage.reserved);
    TableBuilders[slot]();
    if (ComputeError == 0) SearchKernels[slot]();
    // The pair sums stay for the next value, as they do between the values of one item.
    FreePowerTable();
    FreeSearchStorage();
    return ComputeError;
}
