// Processor detection, and the priority and processor of each computation thread.
#include "core/processor.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

#include "core/settings.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/threads.h"
#include "ui/pane/output_pane.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define PH_HAVE_CPUID 1
#endif

namespace {

// Clock in MHz for processors without a readable time-stamp counter.
double ClockFromCpuinfo() {
    FILE* f = std::fopen("/proc/cpuinfo", "r");
    if (!f) return 0;
    char line[256];
    double mhz = 0;
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, "cpu MHz", 7) == 0) {
            const char* colon = std::strchr(line, ':');
            if (colon) mhz = std::atof(colon + 1);
            break;
        }
    }
    std::fclose(f);
    return mhz;
}

double MeasureClockMHz() {
#ifdef PH_HAVE_CPUID
    uint64_t smallest = UINT64_MAX;
    for (int i = 0; i < 20; ++i) {
        uint64_t before = __rdtsc();
        SleepMilliseconds(100);
        uint64_t difference = __rdtsc() - before;
        if (difference < smallest) smallest = difference;
    }
    return static_cast<double>(smallest) * 0.00001;
#else
    return ClockFromCpuinfo();
#endif
}

// Claim files of running copies, one per processor, in the folder only this user can enter. A copy
// holds a shared lock on its processor's file while it runs; a probe for an exclusive lock tells
// whether any copy holds it. The kernel drops the locks when a copy ends, however it ends.
// "" when that folder is not private: claims another user could plant or hold would mislead the choice.
std::string ClaimPath(int cpuNumber) {
    std::string folder, error;
    if (!PrivateRuntimeFolder(&folder, &error)) return "";
    return folder + "/cpu-" + std::to_string(cpuNumber) + ".claim";
}

std::mutex claimsLock;  // guards claimedHere
std::set<int> claimedHere;

}  // namespace

std::vector<int> AllowedProcessors() {
    std::vector<int> processors;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return processors;
    for (int i = 0; i < CPU_SETSIZE; ++i)
        if (CPU_ISSET(i, &set)) processors.push_back(i);
    return processors;
}

bool ProcessorClaimed(int cpuNumber) {
    {
        std::lock_guard<std::mutex> guard(claimsLock);
        if (claimedHere.count(cpuNumber)) return true;
    }
    const std::string path = ClaimPath(cpuNumber);
    int fd = path.empty() ? -1 : open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    bool taken = flock(fd, LOCK_EX | LOCK_NB) != 0;
    close(fd);  // also releases the probe's lock
    return taken;
}

void ClaimProcessor(int cpuNumber) {
    if (cpuNumber <= 0) return;
    std::lock_guard<std::mutex> guard(claimsLock);
    if (claimedHere.count(cpuNumber)) return;
    const std::string path = ClaimPath(cpuNumber);
    int fd = path.empty() ? -1 : open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    if (flock(fd, LOCK_SH | LOCK_NB) != 0) {
        close(fd);
        return;
    }
    claimedHere.insert(cpuNumber);  // the descriptor stays open, and the lock held, until the process ends
}

int ChooseProcessor() {
    std::vector<int> allowed = AllowedProcessors();
    if (allowed.empty()) return 1;
    for (auto it = allowed.rbegin(); it != allowed.rend(); ++it)
        if (!ProcessorClaimed(*it + 1)) return *it + 1;
    return allowed.back() + 1;
}

ProcessorProbe ProbeProcessor() {
    ProcessorProbe probe;
#ifdef PH_HAVE_CPUID
    // Every processor that runs this program has the identification instruction, so the 386 and 486
    // flag tests always pass.
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(0, &eax, &ebx, &ecx, &edx)) {
        probe.family = 4;
        return probe;
    }
    std::memcpy(probe.vendor, &ebx, 4);
    std::memcpy(probe.vendor + 4, &edx, 4);
    std::memcpy(probe.vendor + 8, &ecx, 4);
    probe.vendor[12] = '\0';
    __get_cpuid(1, &eax, &ebx, &ecx, &edx);
    probe.family = static_cast<int>((eax >> 8) & 0xF);
#else
    probe.family = 0;
#endif
    return probe;
}

int ProcessorCode(const ProcessorProbe& probe, const char** name) {
    switch (probe.family) {
        case 3: *name = "386"; return 1;
        case 4: *name = "486"; return 1;
        case 5:
        case 6:
            if (std::strcmp(probe.vendor, "GenuineIntel") == 0) { *name = "Pentium"; return 2; }
            if (std::strcmp(probe.vendor, "AuthenticAMD") == 0) { *name = "AMD"; return 6; }
            if (std::strcmp(probe.vendor, "CyrixInstead") == 0) { *name = "Cyrix"; return 5; }
            if (std::strcmp(probe.vendor, "CentaurHauls") == 0) { *name = "Centaur Hauls"; return 8; }
            *name = "Unknown CPU";
            return 8;
        default: *name = "Unknown CPU"; return 8;
    }
}

ProcessorInfo DetectProcessor() {
    ProcessorInfo info;
    ProcessorProbe probe = ProbeProcessor();
    const char* name = "";
    info.cpuType = ProcessorCode(probe, &name);
    PrintOutput(name);
    if (probe.family >= 5 || probe.family == 0) {
        double mhz = probe.family == 0 ? ClockFromCpuinfo() : MeasureClockMHz();
        PrintOutputF(" performing at %.2f Mhz", mhz);
        info.cpuSpeed = static_cast<int>(mhz);
    } else {
        info.cpuSpeed = 33;
    }
    PrintOutput(" detected\n");
    // The highest allowed processor, not the count of allowed ones: under `taskset -c 10,12` the
    // count, 2, names processor 2, outside the set.
    long configured = sysconf(_SC_NPROCESSORS_CONF);
    info.cpus = configured > 0 ? static_cast<int>(configured) : 1;
    info.cpuNumber = ChooseProcessor();
    PrintOutputF("Running processor %d out of %d processors\n", info.cpuNumber, info.cpus);
    return info;
}

void DetectAndStoreProcessor() {
    ProcessorInfo info = DetectProcessor();
    SetSettingInt("CpuType", info.cpuType);
    SetSettingInt("CpuSpeed", info.cpuSpeed);
    SetSettingInt("CpuNumber", info.cpuNumber);
    SetSettingInt("Cpus", info.cpus);
}

int CountBits(uint32_t mask) { return __builtin_popcount(mask); }

bool IsWindows9x() { return false; }

PriorityMapping PriorityForLevel(int level) {
    switch (level) {
        case 1: return {true, 19};
        case 2: return {false, 19};
        case 3: return {false, 18};
        case 4: return {false, 17};
        case 5: return {false, 16};
        case 6: return {false, 15};
        case 7: return {false, 10};
        case 8: return {false, 5};
        case 9: return {false, 0};
        case 10: return {false, -5};
        default: return {false, -10};
    }
}

void ApplyPriority(pid_t thread) {
    // Taken as unsigned: 0 becomes 1 and anything above 10, a negative value included, becomes 10.
    uint32_t raw = static_cast<uint32_t>(GetSettingInt("Priority"));
    int level = raw == 0 ? 1 : raw > 10 ? 10 : static_cast<int>(raw);
    PriorityMapping mapping = PriorityForLevel(level);
    SetThreadIdleClass(thread, mapping.idleClass);
    if (mapping.idleClass) SetThreadIdleIo(thread);
    SetThreadNice(thread, mapping.nice);  // a refused raise leaves the thread as it is
    if (level >= 1 && level <= 6) LowerAutogroupIfSessionLeader();
    if (!IsWindows9x()) {
        int cpu = GetSettingInt("CpuNumber");
        if (cpu >= 1 && cpu <= 64) SetThreadAffinity(thread, uint64_t{1} << (cpu - 1));
    }
}

void RaiseThreadForStop(pid_t thread) {
    // "Above normal": back to the ordinary class at the highest nice an unprivileged user may set.
    SetThreadIdleClass(thread, false);
    SetThreadNice(thread, 0);
}
