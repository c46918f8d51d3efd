// The Quarn search driver: the value loop, the "done" lines for blocks of finished values, the save,
// stop and ForceDisplay paths, and the checks that refuse an item before any table is built.
#include "search/quarn/quarn_search.h"

#include <cstdio>

#include "core/results.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "search/quarn/quarn_kernels.h"
#include "search/quarn/quarn_tables.h"
#include "ui/pane/output_pane.h"

namespace {

int Int(uint32_t value) { return static_cast<int>(value); }

void WriteDoneLine(const WorkItem& item, int32_t blockFirst, int32_t lastFinished) {
    RecordResultF("(%d,%d) %d-%d done in %d seconds (%d candidates)", Int(item.power), Int(item.variant),
                  blockFirst, lastFinished, elapsedSeconds.load(std::memory_order_relaxed), candidateCount);
}

}  // namespace

int QuarnSearch(WorkItem* item) {
    durationLimit.store(0, std::memory_order_relaxed);
    if (item->power != 5) {
        ComputeError = kErrorUnimplementedQuarn;
        ReportLine("Unimplemented Quarn routine\n");
        return 0;
    }
    const int32_t forceDisplay = GetSettingInt("ForceDisplay");
    const uint32_t type = item->variant;
    const bool known = type < kQuarnTypeCount;
    if (known) {
        // The kernels index their tables by the terms themselves, so n must stay below the table size.
        int32_t limit = QuarnTableSize(type);
        if (item->end > static_cast<uint32_t>(limit)) {
            ReportLineF("Quarn%d searches values below %d only; item removed: %s\n", Int(type), limit,
                        FormatWorkItem(*item).c_str());
            RemoveRunningItem(*item);
            return 0;
        }
        if (!BuildQuarnTables(type)) {
            // Nothing is lost: the item stays queued and the computation halts until memory is freed.
            ReportLineF("Not enough memory for the tables of Quarn%d; the item stays queued: %s\n", Int(type),
                        FormatWorkItem(*item).c_str());
            RaiseControlBits(StopRequested);
            return 0;
        }
    }
    elapsedSeconds.store(0, std::memory_order_relaxed);
    candidateCount = 0;
    int32_t blockFirst = static_cast<int32_t>(item->start);
    int32_t lastFinished = -1;

    while (item->start < item->end) {
        const int32_t n = static_cast<int32_t>(item->start);
        char title[96];
        std::snprintf(title, sizeof title, "k=%d, from %d to %d", Int(item->power), n, Int(item->end));
        SetStatusTitle(title);
        PrintOutputF("Searching %d %d's on %d Quarn%d\n", Int(item->power), Int(item->power), n, Int(type));

        ComputeError = 0;
        if (known) {
            QuarnKernels[type](n);
        } else {
            ComputeError = kErrorUnimplementedQuarn;
            ReportLine("Unimplemented Quarn routine\n");
        }
        if (ComputeError != 0) {
            ReportLineF("Internal error %d on %d,%d,%d,%d\n", ComputeError, Int(item->power),
                        Int(item->start), Int(item->end), Int(item->variant));
            RemoveRunningItem(*item);
            ReleaseQuarnTables();
            return 0;
        }
        const uint32_t flags = PollControlFlags();
        if (flags & StopRequested) {
            // The value just searched is not finished: start still names it, so it is searched again.
            if (lastFinished != -1) {
                WriteDoneLine(*item, blockFirst, lastFinished);
                UpdateWorkItem(*item);
            }
            ReleaseQuarnTables();
            return 0;
        }
        lastFinished = n;
        if (forceDisplay != 0) {
            WriteDoneLine(*item, blockFirst, n);
            item->start = static_cast<uint32_t>(n) + 1;
            UpdateWorkItem(*item);
            ReleaseQuarnTables();
            return 0;
        }
        if (flags & SaveRequested) {
            ClearAllButStop();
            WriteDoneLine(*item, blockFirst, n);
            elapsedSeconds.store(0, std::memory_order_relaxed);
            candidateCount = 0;
            item->start = static_cast<uint32_t>(n) + 1;
            blockFirst = n + 1;
            UpdateWorkItem(*item);
            lastFinished = -1;
        } else {
            item->start = static_cast<uint32_t>(n) + 1;
        }
    }
    if (lastFinished != -1) WriteDoneLine(*item, blockFirst, lastFinished);
    UpdateWorkItem(*item);
    ReleaseQuarnTables();
    return 0;
}
