#include "core/processor.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/settings.h"
#include "platform/threads.h"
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
