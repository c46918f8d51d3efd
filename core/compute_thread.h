// The compute thread and its timer: take queue line 0, run the search of its kind, repeat until the
// queue is empty or a stop is requested; the timer raises the display, save and duration requests.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/run_state.h"
#include "core/work_queue.h"

// A search driver runs one item. Sum and Fast return non-zero to end the run (after a stop or an
// internal error); the others' results are not used (Add is judged by ComputeError).
using SearchDriver = int (*)(WorkItem* item);

// Indexed by WorkKind. The default entry reports the kind as not available and removes the item;
// start-up fills the entries of the searches that are built.
extern SearchDriver SearchDrivers[kWorkKindCount];
void ResetSearchDrivers();

// The compute thread runs ComputeCheckHook once per start, before its first search; after a failed
// check it refuses every search until the program starts again. Tests start afresh with this.
void ResetComputeCheck();

// The line printed after "Execution halted.": how to start the work again. The default names the
// desktop program's menu; the console program puts its own command here at start-up.
extern const char* HaltedRestartHint;

// Starts the compute and timer threads unless a computation (or sum verification) runs.
void StartComputation();
// Asks the running computation to stop; returns at once.
void StopComputation();
// Menu state 0 idle, 1 running, 2 stopping, through MenuStateHook; state 0 also titles "IDLE".
void SetMenuState(int state);
// 1 when any computation, verification, poll or server thread runs, else 2.
int AnyThreadRunning();
// Sets ShuttingDown and StopRequested until every background thread has ended.
void WaitForThreads();

// Default kernel-table entry: ComputeError 231 and "UnImplemented %d %d\n" with the running general
// search's power and left terms, which that search publishes here.
void UnimplementedKernel();
extern uint32_t UnimplementedKernelPower;
extern uint32_t UnimplementedKernelLeftTerms;

// A block of `size` bytes (nullptr for 0); ends the process with code 1 when memory is exhausted.
void* AllocOrDie(size_t size);

// The timer thread's body, exposed for the sum verification, which runs its own timer.
void TimerThread();

// Starts a timer thread of its own beside another worker (the sum verification).
void StartTimerThread();
