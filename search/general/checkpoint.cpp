// Loading and writing the checkpoint files of the general and FAST searches.
#include "search/general/checkpoint.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/held_progress.h"
#include "core/results.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "platform/files.h"
#include "search/general/search_state.h"
#include "ui/pane/output_pane.h"

namespace {

constexpr int32_t kWrittenVersion = 3;

int32_t FieldAt(const std::string& data, size_t index) {
    int32_t v;
    std::memcpy(&v, data.data() + index * 4, 4);
    return v;
}

}  // namespace

std::string CheckpointFileName(char letter, unsigned m, unsigned current, unsigned k) {
    char name[64];
    std::snprintf(name, sizeof name, "%c%d-%d.%d", letter, static_cast<int>(m), static_cast<int>(current),
                  static_cast<int>(k));
    return name;
}

std::string CheckpointBackupName(char letter, unsigned k, unsigned m) {
    char name[64];
    std::snprintf(name, sizeof name, "%c%d-%d.BAK", letter, static_cast<int>(k), static_cast<int>(m));
    return name;
}

void LoadSearchCheckpoint(char letter) {
    elapsedSeconds.store(0, std::memory_order_relaxed);
    resumeFromCheckpoint = false;
    std::string data;
    if (!ReadWholeFile(CheckpointFileName(letter, SearchLeftTerms, SearchCurrent, SearchPower).c_str(), &data)) {
        return;
    }
    const size_t fields = data.size() / 4;
    if (fields < 1) return;
    const int32_t version = FieldAt(data, 0);
    if (version > 3) {
        ReportLine("Bad file version\n");
        return;
    }
    const bool hasSeconds = version == 2 || version == 3;
    const size_t header = hasSeconds ? 8 : 7;  // fields before the terms
    if (fields < header) return;
    const int32_t k = FieldAt(data, 1), current = FieldAt(data, 2), m = FieldAt(data, 3);
    const int32_t n = FieldAt(data, 4), mode = FieldAt(data, 5);
    const int32_t seconds = hasSeconds ? FieldAt(data, 6) : 0;
    const int32_t count = FieldAt(data, header - 1);
    if (static_cast<uint32_t>(k) != SearchPower || static_cast<uint32_t>(current) != SearchCurrent ||
        static_cast<uint32_t>(m) != SearchLeftTerms || static_cast<uint32_t>(mode) != SearchMode) {
        return;
    }
    // A file whose counts do not fit the arrays, or that is shorter than its counts say, is treated as
    // foreign: reading it would run past a buffer or resume from made-up terms.
    if (n < 0 || count < 0 || int64_t{m} + count > kCheckpointTermCapacity ||
        fields < header + static_cast<size_t>(m) + static_cast<size_t>(count)) {
        return;
    }
    std::memset(checkpointTerms, 0xFF, sizeof checkpointTerms);
    std::memcpy(checkpointTerms, data.data() + header * 4, (static_cast<size_t>(m) + count) * 4);
    termCount = count;
    if (static_cast<uint32_t>(n) < SearchRightTerms) {
        PrintOutput("Adjusting number of right terms\n");
        SetSearchRightTerms(static_cast<uint32_t>(n));
    }
    resumeFromCheckpoint = true;
    elapsedSeconds.store(seconds, std::memory_order_relaxed);
}

void WriteSearchCheckpoint(char letter) {
    if (GetSettingInt("NoSave") != 0 || SearchLeftTerms == 0) return;
    UnheldFinding saving;  // the queue line of the values done before this one goes first
    const std::string name = CheckpointFileName(letter, SearchLeftTerms, SearchCurrent, SearchPower);
    const std::string backup = CheckpointBackupName(letter, SearchPower, SearchLeftTerms);
    // The previous file becomes the backup by copy, so that the checkpoint itself is replaced in one
    // atomic step and a crash never leaves the value without its file.
    std::string previous;
    if (ReadWholeFile(name.c_str(), &previous)) {
        ReplaceFileAtomically(backup.c_str(), previous.data(), previous.size());
    } else {
        std::remove(backup.c_str());
    }
    const size_t terms = static_cast<size_t>(SearchLeftTerms) + static_cast<size_t>(termCount);
    std::vector<int32_t> fields;
    fields.reserve(8 + terms);
    fields.push_back(kWrittenVersion);
    fields.push_back(static_cast<int32_t>(SearchPower));
    fields.push_back(static_cast<int32_t>(SearchCurrent));
    fields.push_back(static_cast<int32_t>(SearchLeftTerms));
    fields.push_back(static_cast<int32_t>(SearchRightTerms));
    fields.push_back(static_cast<int32_t>(SearchMode));
    fields.push_back(elapsedSeconds.load(std::memory_order_relaxed));
    fields.push_back(termCount);
    for (size_t i = 0; i < terms && i < static_cast<size_t>(kCheckpointTermCapacity); ++i) {
        fields.push_back(static_cast<int32_t>(checkpointTerms[i]));
    }
    if (!ReplaceFileAtomically(name.c_str(), fields.data(), fields.size() * 4)) ReportLine("Cannot save data\n");
}

void DeleteSearchCheckpoint(char letter) {
    std::remove(CheckpointFileName(letter, SearchLeftTerms, SearchCurrent, SearchPower).c_str());
    std::remove(CheckpointBackupName(letter, SearchPower, SearchLeftTerms).c_str());
}
