#include "core/processor.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstring>

#include "core/settings.h"
#include "platform/threads.h"
#include "tests/support/pane_capture.h"
#include "tests/support/temp_folder.h"

TEST(Processor, CodesAndNames) {
    struct Case {
        int family;
        const char* vendor;
        int code;
        const char* name;
    } cases[] = {
        {3, "", 1, "386"},
        {4, "", 1, "486"},
        {6, "GenuineIntel", 2, "Pentium"},
        {6, "AuthenticAMD", 6, "AMD"},
        {5, "CyrixInstead", 5, "Cyrix"},
        {5, "CentaurHauls", 8, "Centaur Hauls"},
        {6, "SomethingNew", 8, "Unknown CPU"},
        {15, "GenuineIntel", 8, "Unknown CPU"},
    };
    for (const Case& c : cases) {
        ProcessorProbe probe;
        probe.family = c.family;
        std::strcpy(probe.vendor, c.vendor);
        const char* name = nullptr;
        EXPECT_EQ(ProcessorCode(probe, &name), c.code) << c.family << c.vendor;
        EXPECT_STREQ(name, c.name);
    }
    EXPECT_EQ(CountBits(0), 0);
    EXPECT_EQ(CountBits(0xFFFFFFFFu), 32);
    EXPECT_EQ(CountBits(0x80000001u), 2);
    EXPECT_FALSE(IsWindows9x());
}

TEST(Processor, ApplyPriorityLowersTheThreadAndTiesIt) {
    TempWorkFolder folder;
    uint64_t before = GetThreadAffinity(CurrentThreadId());
    ASSERT_NE(before, 0u);
    int first = __builtin_ctzll(before);
    SetSettingInt("Priority", 1);
    SetSettingInt("CpuNumber", first + 1);
    pid_t self = CurrentThreadId();
    ApplyPriority(self);
    EXPECT_TRUE(ThreadIsIdleClass(self));
    EXPECT_EQ(GetThreadNice(self), 19);
    EXPECT_EQ(GetThreadAffinity(self), uint64_t{1} << first);

    SetSettingInt("Priority", 4);
    SetSettingInt("CpuNumber", 0);  // no tie: the affinity is left as it is
    ApplyPriority(self);
    EXPECT_FALSE(ThreadIsIdleClass(self));
    EXPECT_GE(GetThreadNice(self), 17);
}

TEST(Processor, PriorityLevels) {
    EXPECT_TRUE(PriorityForLevel(1).idleClass);
    int expected[] = {19, 19, 18, 17, 16, 15, 10, 5, 0, -5};
    for (int level = 1; level <= 10; ++level) EXPECT_EQ(PriorityForLevel(level).nice, expected[level - 1]);
    EXPECT_EQ(PriorityForLevel(11).nice, -10);
}

// Under `taskset -c 10,12` detection named processor 2 (the count of allowed processors), outside the
// set; a copy must take the highest allowed processor, and one that no other running copy holds.
TEST(Processor, ChosenInsideTheAllowedSetAndFreeOfOtherCopies) {
    TempWorkFolder folder;  // claims live in its runtime folder, away from copies running elsewhere
    std::vector<int> all = AllowedProcessors();
    if (all.size() < 3) GTEST_SKIP() << "needs three processors";
    int low = all[0], high = all[all.size() - 2];  // a set whose count names neither member
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(low, &set);
    CPU_SET(high, &set);
    ASSERT_EQ(sched_setaffinity(0, sizeof set, &set), 0);
    EXPECT_EQ(AllowedProcessors(), (std::vector<int>{low, high}));
    EXPECT_EQ(ChooseProcessor(), high + 1);

    // Another copy (a child process here) holds the highest: the next copy takes the other one.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    if (child == 0) {
        ClaimProcessor(high + 1);
        char byte = 1;
        (void)!write(ready[1], &byte, 1);
        pause();
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    EXPECT_TRUE(ProcessorClaimed(high + 1));
    EXPECT_EQ(ChooseProcessor(), low + 1);
    ClaimProcessor(low + 1);
    EXPECT_EQ(ChooseProcessor(), high + 1);  // every one taken: the highest, shared
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_FALSE(ProcessorClaimed(high + 1));  // a killed copy's claim goes with it

    PaneCapture pane;
    ProcessorInfo info = DetectProcessor();
    EXPECT_EQ(info.cpuNumber, high + 1);
    char line[80];
    std::snprintf(line, sizeof line, "Running processor %d out of %d processors", high + 1,
                  static_cast<int>(sysconf(_SC_NPROCESSORS_CONF)));
    EXPECT_TRUE(pane.Contains(line)) << pane.Text();

    // The tie itself stays inside the set.
    SetSettingInt("CpuNumber", info.cpuNumber);
    ApplyPriority(CurrentThreadId());
    EXPECT_EQ(GetThreadAffinity(CurrentThreadId()), uint64_t{1} << high);
}
