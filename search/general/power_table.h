// The process-wide table of k-th powers, the precision ladder and the per-item search storage of the
// general and FAST searches (the AVL search uses the buffer with a layout of its own).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "core/work_queue.h"

// One buffer for the whole process; both null when there is none. Owned by the search that runs on
// the compute thread; never locked.
struct PowerTableBuffer {
    uint32_t* start = nullptr;
    uint32_t* end = nullptr;  // start plus the size in bytes
};
extern PowerTableBuffer PowerTable;

// Releases an existing table first (with "PtrPowers not Null"), then allocates `bytes` bytes,
// zero-filled. Returns false, with no table, when the memory cannot be obtained.
bool AllocatePowerTable(size_t bytes);
void FreePowerTable();

// Band 0 … 6 of a bit length and its word count (1, 2, 3, 4, 8, 16, 32); -1 when the precision is
// exceeded (1024 bits or more) or the length is negative.
int PrecisionBand(int bits, int* words);
constexpr int kBandWords[7] = {1, 2, 3, 4, 8, 16, 32};

// Entries to build for one value: min(ceil(2^((32·W − log2 m) / k)), X).
int TableLength(uint32_t power, uint32_t leftTerms, int words, uint32_t reserved);

// Entries one value searches at width W: min(ceil(2^(32·W / k)), X), every term whose power fits
// the width. A right term is bounded by the left sum, which fits the width, not by the bound of the
// left terms (TableLength with m), which lies below it when m ≥ 3 near the top of a band.
int SearchedTableLength(uint32_t power, int words, uint32_t reserved);

// X = ceil(end · m^(1/k)): the entries an item can need.
uint32_t ReservedEntries(uint32_t power, uint32_t end, uint32_t leftTerms);

// Frame arrays: the explicit recursion stacks of the kernels, each frame 2·Wmax + 3 words.
struct SearchStorageRecord {
    uint32_t* rightFrames = nullptr;  // n + 1 frames
    uint32_t* leftFrames = nullptr;   // m frames; null for a one-left item that is not FAST
    uint32_t reserved = 0;            // X
    int maxWords = 0;                 // Wmax
    uint32_t rightFrameCount = 0;
    uint32_t leftFrameCount = 0;
};
extern SearchStorageRecord SearchStorage;

// Sizes and allocates the table and the frame arrays for the item, for at least `minWords` words per
// number. Returns 0 when ready, 1 when the item cannot be searched (reported; nothing left allocated;
// an item that can never run is removed from line 0 with ComputeError 100).
int AllocateSearchStorage(const WorkItem& item, bool fast, int minWords = 0);
void FreeSearchStorage();

// Table builders, indexed by kernel slot (70 slots); slot = band + 7 × kind with kind 0 plain,
// 1 counted, 2 residue, 3 counted residue; 63 … 69 are the counted builders again. Each reads
// SearchPower, SearchTableLength and SieveModuli and sets ComputeError on a fault.
using TableBuilder = void (*)();
constexpr int kKernelSlots = 70;
extern const std::array<TableBuilder, kKernelSlots> TableBuilders;

// Words per entry of each layout (kind as above).
constexpr int EntryWords(int kind, int words) {
    return kind == 0 ? words : kind == 3 ? words + 3 : words + 1;
}
