// The shared run state of a computation: request bits polled by the searches, the clocks of the
// running item, the internal-error code and the running flags of every background thread.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/shutdown.h"  // ShuttingDown

// Request bits of ControlFlags.
enum ControlBit : uint32_t {
    StopRequested = 1,     // stop at the next check, after saving progress
    DurationElapsed = 2,   // the current value of a Sum item has had its time budget
    DisplayRequested = 4,  // print a progress line
    SaveRequested = 8,     // write a checkpoint
    CheckpointSaved = 16,  // used by the Velto search only
};

// Every change is one atomic operation on the whole word, so a raised StopRequested is never lost.
// Searches poll it with one relaxed load at their check points.
extern std::atomic<uint32_t> ControlFlags;

inline uint32_t PollControlFlags() { return ControlFlags.load(std::memory_order_relaxed); }
inline void RaiseControlBits(uint32_t bits) { ControlFlags.fetch_or(bits, std::memory_order_relaxed); }
// Clears the given bits; StopRequested is cleared only when it is named.
inline void ClearControlBits(uint32_t bits) { ControlFlags.fetch_and(~bits, std::memory_order_relaxed); }
// What a search does after acting on a save or duration request: every bit but a raised stop goes.
inline void ClearAllButStop() { ControlFlags.fetch_and(StopRequested, std::memory_order_relaxed); }

// Seconds spent on the current item or value: the timer adds 1 each second, the drivers reset or
// restore it between values. Relaxed atomics: a plain 32-bit word shared by two threads.
extern std::atomic<int32_t> elapsedSeconds;
// Time budget per value of a Sum item (0 for none) and the seconds used of it.
extern std::atomic<int32_t> durationLimit;
extern std::atomic<int32_t> durationCounter;

// Internal error code of the running search; 0 for none. Written and read by the compute thread.
extern int32_t ComputeError;
constexpr int32_t kErrorUnimplementedKernel = 231;

// Running flags, each written by its own thread (ComputeRunning also by StartComputation).
extern std::atomic<int32_t> ComputeRunning;
extern std::atomic<int32_t> TimerRunning;
extern std::atomic<int32_t> SumVerifyRunning;   // sum verification thread
extern std::atomic<int32_t> PollRunning;        // upload poll thread
extern std::atomic<int32_t> ListenerRunning;    // work server listener
extern std::atomic<int32_t> ServerClockRunning; // work server statistics clock
extern std::atomic<int32_t> GamePainting;       // the game window is repainting
