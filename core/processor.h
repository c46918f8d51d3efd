// Processor detection for the processor description sent to the work server, and the priority and
// processor of each computation thread.
#pragma once
#include <sys/types.h>
#include <cstdint>
#include <string>
#include <vector>

struct ProcessorProbe {
    int family = 0;
    char vendor[13] = {};  // 12 characters and a NUL; empty without an identification instruction
};

struct ProcessorInfo {
    int cpuType = 0;    // family code 1 … 8
    int cpuSpeed = 0;   // MHz
    int cpus = 0;       // processors in the system
    int cpuNumber = 0;  // processor to run on, counted from 1
};

ProcessorProbe ProbeProcessor();
// Code and printed name for a probe result.
int ProcessorCode(const ProcessorProbe& probe, const char** name);
// Probes, measures the clock, counts processors, chooses this copy's processor (ChooseProcessor),
// prints the detection lines.
ProcessorInfo DetectProcessor();
// Detects and stores "CpuType", "CpuSpeed", "CpuNumber" and "Cpus".
void DetectAndStoreProcessor();

// The processors this process may run on (taskset, cgroups), numbered from 0, in increasing order;
// empty when the system does not say.
std::vector<int> AllowedProcessors();

// "CpuNumber" (counted from 1) for a copy that has none yet: the highest allowed processor that no
// other running copy of this user has claimed, else the highest allowed one; 1 when the allowed set
// is unknown.
int ChooseProcessor();

// Marks "CpuNumber" `cpuNumber` as taken by this process until it ends, so that copies started on
// fresh folders choose other processors. Several copies may hold the same one; 0 does nothing.
void ClaimProcessor(int cpuNumber);
// True when a running copy of this user holds the claim of `cpuNumber`.
bool ProcessorClaimed(int cpuNumber);

int CountBits(uint32_t mask);
bool IsWindows9x();

// Applies "Priority" and "CpuNumber" to one thread (a kernel thread id). "CpuNumber" 1 … 64 ties the
// thread to that processor; 0 or anything above leaves it free.
void ApplyPriority(pid_t thread);
// The nice value and idle class a level maps to.
struct PriorityMapping {
    bool idleClass;
    int nice;
};
PriorityMapping PriorityForLevel(int level);

// A thread back to normal for a stop.
void RaiseThreadForStop(pid_t thread);
