#include "platform/threads.h"

#include <cstdio>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

pid_t CurrentThreadId() { return static_cast<pid_t>(syscall(SYS_gettid)); }

bool SetThreadNice(pid_t tid, int nice) { return setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) == 0; }

int GetThreadNice(pid_t tid) { return getpriority(PRIO_PROCESS, static_cast<id_t>(tid)); }

bool SetThreadIdleClass(pid_t tid, bool idle) {
    sched_param param{};
    param.sched_priority = 0;
    return sched_setscheduler(tid, idle ? SCHED_IDLE : SCHED_OTHER, &param) == 0;
}

bool ThreadIsIdleClass(pid_t tid) { return sched_getscheduler(tid) == SCHED_IDLE; }

void SetThreadIdleIo(pid_t tid) {
    // ioprio_set(IOPRIO_WHO_PROCESS, tid, IOPRIO_CLASS_IDLE << 13)
    constexpr int kWhoProcess = 1, kClassIdle = 3, kClassShift = 13;
    syscall(SYS_ioprio_set, kWhoProcess, tid, kClassIdle << kClassShift);
}

bool SetThreadAffinity(pid_t tid, uint64_t mask) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int i = 0; i < 64; ++i)
        if (mask >> i & 1) CPU_SET(i, &set);
    return sched_setaffinity(tid, sizeof set, &set) == 0;
}

uint64_t GetThreadAffinity(pid_t tid) {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(tid, sizeof set, &set) != 0) return 0;
    uint64_t mask = 0;
    for (int i = 0; i < 64; ++i)
        if (CPU_ISSET(i, &set)) mask |= uint64_t{1} << i;
    return mask;
}

bool GetProcessAndSystemMasks(uint32_t* processMask, uint32_t* systemMask) {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return false;
    uint32_t process = 0;
    for (int i = 0; i < 32; ++i)
        if (CPU_ISSET(i, &set)) process |= uint32_t{1} << i;
    long configured = sysconf(_SC_NPROCESSORS_CONF);
    if (configured <= 0) return false;
    uint32_t system = configured >= 32 ? 0xFFFFFFFFu : (uint32_t{1} << configured) - 1;
    *processMask = process;
    *systemMask = system;
    return true;
}

void LowerAutogroupIfSessionLeader() {
    if (getsid(0) != getpid()) return;
    if (FILE* f = std::fopen("/proc/self/autogroup", "w")) {
        std::fputs("19\n", f);
        std::fclose(f);
    }
}
