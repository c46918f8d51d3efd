// Scheduling of one thread: the Linux counterparts of thread priorities and affinity.
#pragma once
#include <cstdint>
#include <sys/types.h>

// Kernel id of the calling thread.
pid_t CurrentThreadId();

// Sets the nice value of one thread (refused raises are ignored); true when applied.
bool SetThreadNice(pid_t tid, int nice);
int GetThreadNice(pid_t tid);

// Puts one thread in SCHED_IDLE (true) or back in SCHED_OTHER (false).
bool SetThreadIdleClass(pid_t tid, bool idle);
bool ThreadIsIdleClass(pid_t tid);

// Idle I/O priority for one thread.
void SetThreadIdleIo(pid_t tid);

// Restricts one thread to the processors of `mask` (bit i = processor i); false when refused.
bool SetThreadAffinity(pid_t tid, uint64_t mask);
uint64_t GetThreadAffinity(pid_t tid);

// Processor mask of the process and the number of processors the system has configured.
bool GetProcessAndSystemMasks(uint32_t* processMask, uint32_t* systemMask);

// When the process leads its own session, lowers its autogroup so that a nice value also yields to
// the desktop session.
void LowerAutogroupIfSessionLeader();
