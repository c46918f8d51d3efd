// The Velto search driver, its progress line and its per-value checkpoint file.
#include "search/velto/velto_search.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/exact_identity.h"
#include "core/held_progress.h"
#include "core/results.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "platform/files.h"
#include "search/velto/velto_lines.h"
#include "search/velto/velto_routines.h"
#include "search/velto/velto_tables.h"
#include "ui/pane/output_pane.h"

int32_t VeltoCurrentType = 0;
int32_t VeltoCurrentValue = 0;
int32_t solutionCount = 0;
uint32_t VeltoCounters[kVeltoCounterCount];
bool VeltoResumeFlag = false;
int32_t VeltoSavedCount = 0;
int32_t VeltoSavedVersion = 0;
int32_t VeltoSearchState[kVeltoStateCapacity];

namespace {

constexpr int kHeaderWords = 4;  // version (VeltoCheckpointVersion), type, seconds, count

std::string CheckpointName() {
    char name[64];
    std::snprintf(name, sizeof name, "R%d-%d", VeltoCurrentType, VeltoCurrentValue);
    return name;
}

void PutWord(std::string* out, int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    char b[4] = {char(u & 0xFF), char((u >> 8) & 0xFF), char((u >> 16) & 0xFF), char((u >> 24) & 0xFF)};
    out->append(b, 4);
}

int32_t GetWord(const std::string& in, size_t index) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(in.data()) + 4 * index;
    return static_cast<int32_t>(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24));
}

void WriteDoneLine(int first, int last, int seconds, int solutions) {
    char line[160];
    FormatVeltoDoneLine(line, sizeof line, VeltoCurrentType, first, last, seconds, solutions);
    RecordResult(line);
}

// The block of finished values whose "done" line is not written yet. The queue line moves past a
// value only together with the done line that covers it: at most once a second (values often end in
// milliseconds), at a save tick, a stop and the range's end, so a kill loses at most that second,
// which the restart searches again.
WorkItem* runningItem = nullptr;
int64_t blockFirst = -1;
int32_t blockSeconds = 0;
int32_t blockSolutions = 0;

void SaveBlock() {
    if (blockFirst != -1)
        WriteDoneLine(int(blockFirst), int(runningItem->start) - 1, blockSeconds, blockSolutions);
    blockFirst = -1;
    blockSeconds = blockSolutions = 0;
    UpdateWorkItem(*runningItem);
}

// Ignores the checkpoint of the current value and says why, so that the value starts afresh.
void RefuseCheckpoint(const std::string& name, const char* why) {
    ReportLineF("Checkpoint file %s %s; it is ignored and Velto%d on %d starts afresh\n", name.c_str(), why,
                VeltoCurrentType, VeltoCurrentValue);
    VeltoResumeFlag = false;
}

}  // namespace

void WriteVeltoCheckpoint(int fixedTerms) {
    if (fixedTerms < 0) fixedTerms = 0;
    if (fixedTerms > kVeltoStateCapacity) fixedTerms = kVeltoStateCapacity;
    std::string name = CheckpointName();
    std::string backup = name + ".BAK";
    // The earlier generation becomes the backup. A hard link keeps the current file in place until
    // the new one has replaced it, so a crash never leaves the value without its checkpoint.
    if (FileExists(name.c_str())) {
        std::remove(backup.c_str());
        if (link(name.c_str(), backup.c_str()) != 0) std::rename(name.c_str(), backup.c_str());
    }
    std::string data;
    PutWord(&data, VeltoCheckpointVersion(VeltoCurrentType));
    PutWord(&data, VeltoCurrentType);
    PutWord(&data, elapsedSeconds.load(std::memory_order_relaxed));
    PutWord(&data, fixedTerms);
    for (int i = 0; i < fixedTerms; ++i) PutWord(&data, VeltoSearchState[i]);
    if (!ReplaceFileAtomically(name.c_str(), data.data(), data.size()))
        ReportLine("Cannot save data: write protected or disk full ?\n");
}

void LoadVeltoCheckpoint() {
    VeltoResumeFlag = false;
    std::string name = CheckpointName();
    std::string data;
    if (!ReadWholeFile(name.c_str(), &data)) return;
    // Everything is checked before a state word is taken, so a refused file changes nothing. A file
    // too short for its header or for the words it announces is ignored: the value starts afresh, as
    // for a file of another type.
    if (data.size() < 4 * kHeaderWords) return;
    int32_t version = GetWord(data, 0), type = GetWord(data, 1), seconds = GetWord(data, 2),
            count = GetWord(data, 3);
    const int32_t latest = VeltoCheckpointVersion(VeltoCurrentType);
    if (version > latest) {
        ReportLine("Bad file version\n");
        return;
    }
    if (count > kVeltoStateCapacity) {
        ReportLineF("Checkpoint file %s holds %d terms, more than a Velto search keeps; it is ignored\n", name.c_str(),
                    count);
        return;
    }
    if (count < 0 || data.size() < 4 * size_t(kHeaderWords + count)) return;
    if (type != VeltoCurrentType) return;
    // Every file this program writes has a version not below 0, at least x1 and seconds not below 0;
    // the terms are positions of the power table, x1 the value itself. The routine checks the rest as
    // it walks back to the saved position.
    if (version < 0) return RefuseCheckpoint(name, "has an unknown version");
    if (count < 1 || seconds < 0) return RefuseCheckpoint(name, "is damaged");
    for (int i = 0; i < count; ++i) {
        int32_t term = GetWord(data, kHeaderWords + i);
        if (term < 1 || term >= VeltoTables.h || (i == 0 && term != VeltoCurrentValue))
            return RefuseCheckpoint(name, "holds terms this search never has");
    }
    for (int i = 0; i < count; ++i) VeltoSearchState[i] = GetWord(data, kHeaderWords + i);
    VeltoSavedCount = count;
    VeltoSavedVersion = version;
    VeltoResumeFlag = true;
    if (version < latest)
        ReportLineF(
            "Checkpoint file %s was written by an earlier version of the search; Velto%d on %d resumes at "
            "its left terms\n",
            name.c_str(), VeltoCurrentType, VeltoCurrentValue);
    elapsedSeconds.fetch_add(seconds, std::memory_order_relaxed);
}

void RemoveVeltoCheckpoint() {
    std::string name = CheckpointName();
    std::remove(name.c_str());
    std::remove((name + ".BAK").c_str());
}

uint32_t VeltoProgress(int fixedTerms) {
    if (PollControlFlags() & (StopRequested | DurationElapsed | SaveRequested)) WriteVeltoCheckpoint(fixedTerms);
    if (PollControlFlags() & DisplayRequested) {
        const VeltoTableState& t = VeltoTables;
        char line[512];
        int used = std::snprintf(line, sizeof line, "<%d,%d,%d> ", t.k, t.m, t.n);
        for (int i = 0; i < fixedTerms && used > 0 && used < int(sizeof line); ++i) {
            const char* separator = i == 0 ? "" : (i < t.m ? "+" : "-");
            used += std::snprintf(line + used, sizeof line - used, "%s%d", separator, VeltoSearchState[i]);
        }
        if (used > 0 && used < int(sizeof line))
            std::snprintf(line + used, sizeof line - used, " (%d seconds)\n", elapsedSeconds.load(std::memory_order_relaxed));
        PrintOutput(line);
        OverwriteLastLine.store(1);
    }
    // One atomic update: the display, save and duration requests go, a save becomes CheckpointSaved,
    // and a stop raised meanwhile stays.
    uint32_t w = ControlFlags.load(std::memory_order_relaxed);
    uint32_t next;
    do {
        next = w & ~uint32_t(DurationElapsed | DisplayRequested | SaveRequested);
        if (w & SaveRequested) next |= CheckpointSaved;
    } while (!ControlFlags.compare_exchange_weak(w, next, std::memory_order_relaxed));
    return w;
}

int VeltoSearch(WorkItem* item) {
    durationLimit.store(0, std::memory_order_relaxed);
    ComputeError = 0;
    VeltoCurrentType = int32_t(item->variant);
    InitVeltoTables(item);
    if (ComputeError != 0) {
        ReportLineF("Error %d during Velto initialization\n", ComputeError);
        RemoveRunningItem(*item);
        ReleaseVeltoTables();
        return 0;
    }
    if (VeltoInitStopped) {
        ReleaseVeltoTables();
        return 0;
    }
    const int type = int(item->variant);
    const VeltoSignature& sig = kVeltoSignatures[type];
    const VeltoRoutine routine = VeltoRoutines[type];
    const bool forceDisplay = GetSettingInt("ForceDisplay") != 0;
    runningItem = item;
    blockFirst = -1;
    blockSeconds = blockSolutions = 0;
    BeginHeldProgress(SaveBlock);
    const bool emptyRange = item->start >= item->end;

    while (item->start < item->end) {
        const int value = int(item->start);
        elapsedSeconds.store(0, std::memory_order_relaxed);
        char title[128];
        std::snprintf(title, sizeof title, "Velto %d: power %d, from %d to %d", type, sig.k, value, int(item->end));
        SetStatusTitle(title);
        PrintOutputF("Searching Velto%d on %d\n", type, value);
        OverwriteLastLine.store(1);

        VeltoCurrentValue = value;
        solutionCount = 0;
        LoadVeltoCheckpoint();
        const bool resumed = VeltoResumeFlag;
        ComputeError = 0;
        std::memset(VeltoCounters, 0, sizeof VeltoCounters);
        routine();
        if (resumed && ComputeError != 0 && ComputeError != kFalseResultError && solutionCount == 0) {
            // The saved terms are not a position the routine reaches: nothing of the value has been
            // written, and it is searched again from its beginning.
            char why[64];
            std::snprintf(why, sizeof why, "does not fit the search (error %d)", int(ComputeError));
            RefuseCheckpoint(CheckpointName(), why);
            RemoveVeltoCheckpoint();
            elapsedSeconds.store(0, std::memory_order_relaxed);
            ComputeError = 0;
            std::memset(VeltoCounters, 0, sizeof VeltoCounters);
            routine();
        }

        char stats[256];
        int used = std::snprintf(stats, sizeof stats, "Velto%d on %d (", type, value);
        for (int i = 0; i < sig.levels; ++i)
            used += std::snprintf(stats + used, sizeof stats - used, i == 0 ? "%u" : ",%u", VeltoCounters[i]);
        std::snprintf(stats + used, sizeof stats - used, ")\n");
        PrintOutput(stats);
        if (VeltoCounters[sig.levels - 1] == 0) OverwriteLastLine.store(1);

        if (ComputeError != 0) {
            // The values before this one are done: their done line goes out before the item does.
            const int32_t error = ComputeError;
            EndHeldProgress();
            ReportLineF("Internal error %d on %d,%d,%d,%d\n", error, type, int(item->start), int(item->end),
                        int(item->memoryMB));
            // A false line was held back: the item stays queued, so nothing of its range is lost
            // while the fault is looked into.
            if (error != kFalseResultError) RemoveRunningItem(*item);
            ReleaseVeltoTables();
            runningItem = nullptr;
            return 0;
        }
        if (PollControlFlags() & StopRequested) {
            // The done line of a stop counts the solutions of the interrupted value too.
            blockSolutions += solutionCount;
            ValueDone(true);
            EndHeldProgress();
            ReleaseVeltoTables();
            runningItem = nullptr;
            return 0;
        }
        RemoveVeltoCheckpoint();
        if (blockFirst == -1) blockFirst = value;
        blockSeconds += elapsedSeconds.load(std::memory_order_relaxed);
        blockSolutions += solutionCount;
        const bool saveTick = (PollControlFlags() & CheckpointSaved) != 0;
        if (saveTick) ClearAllButStop();
        ++item->start;
        ValueDone(saveTick || forceDisplay || item->start >= item->end);
        if (forceDisplay) break;
    }
    EndHeldProgress();
    // An item whose range was empty from the start is finished too.
    if (emptyRange) UpdateWorkItem(*item);
    ReleaseVeltoTables();
    runningItem = nullptr;
    return 0;
}
