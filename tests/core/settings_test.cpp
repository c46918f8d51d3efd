#include "core/settings.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_folder.h"

TEST(Settings, KeysIgnoreCaseAndNeedTheEqualsSign) {
    TempWorkFolder folder;
    folder.Write("POWERHUNT.INI", "username=Alice\r\nCpuSpeed=450\r\nsome comment\r\n");
    EXPECT_EQ(GetSettingText("UserName"), "Alice");
    EXPECT_EQ(GetSettingInt("Cpus"), 0);
    SetSettingInt("Cpus", 2);
    EXPECT_EQ(folder.Read("POWERHUNT.INI"), "username=Alice\r\nCpuSpeed=450\r\nsome comment\r\nCpus=2\r\n");
}

TEST(Settings, FirstLineDecidesAndOnlyItIsReplaced) {
    TempWorkFolder folder;
    folder.Write("POWERHUNT.INI", "Priority=3\r\nPriority=5\r\n");
    EXPECT_EQ(GetSettingInt("Priority"), 3);
    SetSettingInt("Priority", 7);
    EXPECT_EQ(folder.Read("POWERHUNT.INI"), "Priority=7\r\nPriority=5\r\n");
}

TEST(Settings, IntegersAndDefaults) {
    TempWorkFolder folder;
    folder.Write("POWERHUNT.INI", "Priority=\r\nSaveFrequency=  -12abc\r\nVerbose=x\r\n");
    EXPECT_EQ(GetSettingInt("Priority"), 0);  // present but empty: 0, not the default
    EXPECT_EQ(GetSettingInt("SaveFrequency"), -12);
    EXPECT_EQ(GetSettingInt("Verbose"), 0);
    EXPECT_EQ(GetSettingInt("DisplayFrequency"), 30);
    EXPECT_EQ(GetSettingInt("WorkPower"), -1);
    EXPECT_EQ(GetSettingInt("MaxExponents"), 20);
    EXPECT_EQ(GetSettingInt("NotAKey", 42), 42);
    EXPECT_EQ(ParseSettingInteger("99999999999999999999"), INT32_MAX);
}

TEST(Settings, TextsAreCutToTheirCapacity) {
    TempWorkFolder folder;
    folder.Write("POWERHUNT.INI", "ServerPort=1234567\r\n");
    EXPECT_EQ(GetSettingText("ServerPort"), "12345");
    char buffer[4];
    GetSetting("Missing", buffer, sizeof buffer, "defaultvalue");
    EXPECT_STREQ(buffer, "def");
}

TEST(Settings, UnchangedValueRewritesNothing) {
    TempWorkFolder folder;
    folder.Write("POWERHUNT.INI", "UserName=Bob\r\n");
    SetSetting("username", "BOB");  // equal without regard to case
    folder.Write("POWERHUNT.INI", "changed on disk\r\n");
    SetSetting("UserName", "Bob");
    EXPECT_EQ(folder.Read("POWERHUNT.INI"), "changed on disk\r\n");
    EXPECT_EQ(GetSettingText("UserName"), "Bob");
}

TEST(Settings, EveryKeyOfTheTableHasADefault) {
    for (int i = 0; i < kSettingKeyCount; ++i) {
        ASSERT_NE(kSettingKeys[i].defaultValue, nullptr) << kSettingKeys[i].key;
        EXPECT_EQ(FindSettingKey(kSettingKeys[i].key), &kSettingKeys[i]);
    }
    EXPECT_EQ(FindSettingKey("dialup"), FindSettingKey("DIALUP"));
}

// A file of more lines than the cache's usual bound keeps every line and still takes a new key.
TEST(Settings, LongFileKeepsItsLinesAndTakesNewKeys) {
    TempWorkFolder folder;
    std::string content;
    for (int i = 0; i < 200; ++i) content += "note " + std::to_string(i) + "\r\n";
    folder.Write("POWERHUNT.INI", content + "Priority=4\r\n");
    EXPECT_EQ(GetSettingInt("Priority"), 4);
    SetSettingInt("UserID", 77);
    EXPECT_EQ(GetSettingInt("UserID"), 77);
    EXPECT_EQ(folder.Read("POWERHUNT.INI"), content + "Priority=4\r\nUserID=77\r\n");
}
