// The shared run state of the computation.
#include "core/run_state.h"

std::atomic<uint32_t> ControlFlags{0};
std::atomic<int32_t> elapsedSeconds{0};
std::atomic<int32_t> durationLimit{0};
std::atomic<int32_t> durationCounter{0};
int32_t ComputeError = 0;
std::atomic<int32_t> ComputeRunning{0};
std::atomic<int32_t> TimerRunning{0};
std::atomic<int32_t> SumVerifyRunning{0};
std::atomic<int32_t> PollRunning{0};
std::atomic<int32_t> ListenerRunning{0};
std::atomic<int32_t> ServerClockRunning{0};
std::atomic<int32_t> GamePainting{0};
