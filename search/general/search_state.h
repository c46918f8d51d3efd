// The state of the running general or FAST search, set by the driver and read by the builders, the
// kernels and the reports. It belongs to the compute thread; nothing here is locked.
#pragma once
#include <cstdint>

extern uint32_t SearchPower;        // k
extern uint32_t SearchLeftTerms;    // m
extern uint32_t SearchRightTerms;   // n, lowered by the search modes and by a checkpoint
extern uint32_t SearchRightLevels;  // n + 1, kept beside n and changed together with it
extern uint32_t SearchMode;         // the item's variant
extern uint32_t SearchCurrent;      // the value of x1 being searched
extern uint32_t SearchDepth;        // FAST: backtrack budget per visit
extern int32_t SearchTableLength;   // H of the last table build
extern bool SearchIsFast;
// Candidates tried by the kernels since the program started (for benchmarks and profiles).
extern uint64_t SearchCandidatesTried;
// Set by a kernel that left its value unfinished at a check point (stop or time budget).
extern bool SearchAbandoned;

// Positions and solutions: m left terms, then termCount right terms.
constexpr int kCheckpointTermCapacity = 6256;
extern uint32_t checkpointTerms[kCheckpointTermCapacity];
extern uint32_t solutionTerms[kCheckpointTermCapacity];
extern int32_t termCount;
extern bool resumeFromCheckpoint;

// Lowers n (and n + 1) to `rightTerms`.
inline void SetSearchRightTerms(uint32_t rightTerms) {
    SearchRightTerms = rightTerms;
    SearchRightLevels = rightTerms + 1;
}
