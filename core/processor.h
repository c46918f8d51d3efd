// Processor detection for the processor description sent to the work server, and the priority and
// processor of each computation thread.
#pragma once
#include <cstdint>
#include <string>
#include <sys/types.h>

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
// Probes, measures the clock, counts processors, prints the detection lines.
ProcessorInfo DetectProcessor();
// Detects and stores "CpuType", "CpuSpeed", "CpuNumber" and "Cpus".
void DetectAndStoreProcessor();

int CountBits(uint32_t mask);
bool IsWindows9x();

// Applies "Priority" and "CpuNumber" to one thread (a kernel thread id).
void ApplyPriority(pid_t thread);
// The nice value and idle class a level maps to.
struct PriorityMapping {
    bool idleClass;
    int nice;
};
PriorityMapping PriorityForLevel(int level);

// A thread back to normal for a stop.
void RaiseThreadForStop(pid_t thread);
