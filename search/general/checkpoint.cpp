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

// Sums of k-th powers of an item's terms: the items keep m · x^k within 511 bits, and 6256 terms
// add at most 13 bits more.
constexpr int kSumWords = 17;
struct Sum {
    uint32_t word[kSumWords] = {};
};

// x^k added to (or taken from) the sum; false when the sum leaves its width or goes below 0.
bool AddPower(Sum* sum, uint32_t x, uint32_t k, bool subtract) {
    Sum power;
    power.word[0] = 1;
    for (uint32_t e = 0; e < k; ++e) {
        uint64_t carry = 0;
        for (int i = 0; i < kSumWords; ++i) {
            const uint64_t v = uint64_t{power.word[i]} * x + carry;
            power.word[i] = static_cast<uint32_t>(v);
            carry = v >> 32;
        }
        if (carry != 0) return false;
    }
    uint64_t carry = 0;
    for (int i = 0; i < kSumWords; ++i) {
        if (subtract) {
            const uint64_t v = uint64_t{sum->word[i]} - power.word[i] - carry;
            sum->word[i] = static_cast<uint32_t>(v);
            carry = (v >> 32) != 0;
        } else {
            const uint64_t v = uint64_t{sum->word[i]} + power.word[i] + carry;
            sum->word[i] = static_cast<uint32_t>(v);
            carry = v >> 32;
        }
    }
    return carry == 0;
}

// Why the saved position is not one this search can be at, or nullptr when it can. Left terms are
// x1 = current ≥ x2 ≥ … ≥ xm ≥ 1; right terms are table positions, and without a sieve (which keeps
// them divided by its primes) they come in non-increasing order, below x1 when m = 1, and their
// powers never exceed the left side.
const char* PositionProblem(const uint32_t* terms, uint32_t m, int32_t count, int32_t length, bool sieved) {
    if (terms[0] != SearchCurrent) return "holds another value";
    for (uint32_t i = 0; i < m + static_cast<uint32_t>(count); ++i) {
        if (terms[i] == 0 || terms[i] >= static_cast<uint32_t>(length)) return "holds a term outside the table";
        if (i > 0 && i < m && terms[i] > terms[i - 1]) return "holds left terms out of order";
    }
    if (sieved) return nullptr;
    Sum rest;
    for (uint32_t i = 0; i < m; ++i)
        if (!AddPower(&rest, terms[i], SearchPower, false)) return "holds left terms too large";
    for (int32_t j = 0; j < count; ++j) {
        const uint32_t y = terms[m + j];
        const uint32_t above = j > 0 ? terms[m + j - 1] : (m == 1 ? terms[0] - 1 : ~0u);
        if (y > above) return "holds right terms out of order";
        if (!AddPower(&rest, y, SearchPower, true)) return "holds right terms larger than the left side";
    }
    return nullptr;
}

void RefuseCheckpoint(const std::string& name, const char* why) {
    ReportLineF("Checkpoint file %s %s; it is ignored and the value %u starts afresh\n", name.c_str(), why,
                SearchCurrent);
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

void LoadSearchCheckpoint(char letter, int32_t tableLength, bool sieved) {
    elapsedSeconds.store(0, std::memory_order_relaxed);
    resumeFromCheckpoint = false;
    const std::string name = CheckpointFileName(letter, SearchLeftTerms, SearchCurrent, SearchPower);
    std::string data;
    if (!ReadWholeFile(name.c_str(), &data)) return;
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
    // The header is this item's: what follows must be a position its search can be at, or the value
    // would be reported done with part of it never searched.
    if (version < 0) return RefuseCheckpoint(name, "has an unknown version");
    if (seconds < 0) return RefuseCheckpoint(name, "is damaged");
    // n may be lower than the item's (a search mode lowers it), never 0; the kernels save their
    // position only where two right terms remain at least.
    const int64_t rightTerms = n < static_cast<int64_t>(SearchRightTerms) ? n : SearchRightTerms;
    if (n == 0) return RefuseCheckpoint(name, "holds no right terms");
    if (count > 0 && count + 2 > rightTerms) return RefuseCheckpoint(name, "holds more right terms than it may");
    std::vector<uint32_t> terms(static_cast<size_t>(m) + static_cast<size_t>(count));
    std::memcpy(terms.data(), data.data() + header * 4, terms.size() * 4);
    if (const char* problem = PositionProblem(terms.data(), static_cast<uint32_t>(m), count, tableLength, sieved))
        return RefuseCheckpoint(name, problem);
    std::memset(checkpointTerms, 0xFF, sizeof checkpointTerms);
    std::memcpy(checkpointTerms, terms.data(), terms.size() * 4);
    termCount = count;
    if (static_cast<uint32_t>(n) < SearchRightTerms) {
        PrintOutput("Adjusting number of right terms\n");
        SetSearchRightTerms(static_cast<uint32_t>(n));
    }
    resumeFromCheckpoint = true;
    elapsedSeconds.store(seconds, std::memory_order_relaxed);
}

void RefuseSearchCheckpoint(char letter, int32_t error) {
    char why[64];
    std::snprintf(why, sizeof why, "does not fit the search (error %d)", static_cast<int>(error));
    RefuseCheckpoint(CheckpointFileName(letter, SearchLeftTerms, SearchCurrent, SearchPower), why);
    DeleteSearchCheckpoint(letter);
    resumeFromCheckpoint = false;
    termCount = 0;
    elapsedSeconds.store(0, std::memory_order_relaxed);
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
