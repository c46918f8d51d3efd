// The dialogs' effects, without a toolkit.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "core/hooks.h"
#include "core/outbox.h"
#include "core/password.h"
#include "core/settings.h"
#include "ui/commands/computation_dialogs.h"
#include "ui/commands/settings_dialogs.h"
#include "ui/commands/user_info.h"
#include "tests/support/temp_folder.h"
#include "ui/console/subcommands.h"

TEST(Commands, ComputationDialogLinesAndChecks) {
    ComputationFields f{5, 100, 200, 2, 3, 0, 1};
    EXPECT_EQ(CheckComputation(f, false), nullptr);
    EXPECT_EQ(ComputationLine(f, false), "SUM=5,100,200,2,3,1,100,0");
    EXPECT_STREQ(CheckComputation(f, true), "Depth must be greater than 0");
    f.limit = 1000;
    EXPECT_EQ(ComputationLine(f, true), "FAST=5,100,200,2,3,1,100,1000");
    f.leftTerms = f.rightTerms = 3;  // equal is accepted
    EXPECT_EQ(CheckComputation(f, true), nullptr);
    EXPECT_EQ(AvlLine(4, 1, 100, 3, 16), "ADD=4,1,100,3,16");
    EXPECT_EQ(QuarnLine(5, 1, 100, 3), "QUARN=5,1,100,3");
    EXPECT_EQ(VeltoLine(3, 1, 100, 64), "VELTO=3,1,100,64");
}

TEST(Commands, PreferencesAndPriorityAreClamped) {
    TempWorkFolder folder;
    ApplyPreferences(0, -5);
    EXPECT_EQ(GetSettingInt("SaveFrequency"), 1);
    EXPECT_EQ(GetSettingInt("DisplayFrequency"), 1);
    ApplyPriorityLevel(0);
    EXPECT_EQ(GetSettingInt("Priority"), 1);
    ApplyPriorityLevel(11);
    EXPECT_EQ(GetSettingInt("Priority"), 10);
    ApplyPriorityLevel(static_cast<uint32_t>(-1));
    EXPECT_EQ(GetSettingInt("Priority"), 10);
    EXPECT_EQ(HuntlinkFieldValue(), 0);  // "WorkPower" -1 shows as 0
}

// A value below 1 written into the settings by hand was shown as it stands ("Display each -4 seconds")
// while the timer works with 1.
TEST(Commands, PreferencesShowThePeriodsInUse) {
    TempWorkFolder folder;
    folder.Write("POWERHUNT.INI", "SaveFrequency=0\r\nDisplayFrequency=-4\r\n");
    CommandResult shown = RunSubcommand({{"preferences"}, {}}, false);
    EXPECT_EQ(shown.out, "Save each 1 minutes\nDisplay each 1 seconds\n");
    CommandResult set = RunSubcommand({{"preferences", "--display-each", "7"}, {}}, false);
    EXPECT_EQ(set.out, "Save each 1 minutes\nDisplay each 7 seconds\n");
    EXPECT_EQ(GetSettingInt("DisplayFrequency"), 7);
}

// Values that did not fit were cut to the field (a port of six digits, a long password) or stored
// as they came (a port "abc"); what fits is stored whole.
TEST(Commands, UserInfoRefusesWhatDoesNotFit) {
    TempWorkFolder folder;
    UserInfo fits;
    fits.userName = std::string(245, 'n');  // "UserName=" and the value fill a line of the file
    fits.serverPort = "65535";
    fits.proxyPort = "8080";
    const std::string longest(140, 'p');
    EXPECT_EQ(CheckUserInfo(fits, longest), "");
    ApplyUserInfo(fits, longest);
    EXPECT_EQ(LoadPassword(), longest);
    EXPECT_EQ(GetSettingText("UserName"), fits.userName);
    EXPECT_EQ(GetSettingText("ServerPort"), "65535");

    struct Case {
        void (*change)(UserInfo*, std::string*);
        const char* message;
    } cases[] = {
        {[](UserInfo* u, std::string*) { u->serverPort = "123456"; },
         "The server port must be a number from 1 to 65535"},
        {[](UserInfo* u, std::string*) { u->serverPort = "65536"; },
         "The server port must be a number from 1 to 65535"},
        {[](UserInfo* u, std::string*) { u->proxyPort = "abc"; },
         "The proxy port must be a number from 1 to 65535"},
        {[](UserInfo* u, std::string*) { u->proxyPort = "0"; },
         "The proxy port must be a number from 1 to 65535"},
        {[](UserInfo* u, std::string*) { u->userName += "n"; }, "The user name holds at most 245 characters"},
        {[](UserInfo* u, std::string*) { u->email = std::string(241, 'e'); },
         "The e-mail address holds at most 240 characters"},
        {[](UserInfo* u, std::string*) { u->teamName = "a\r\nServer=1"; },
         "The team name must be one line without control characters"},
        {[](UserInfo*, std::string* p) { *p = std::string(141, 'p'); },
         "The password holds at most 140 characters"},
    };
    for (const Case& c : cases) {
        UserInfo info = fits;
        std::string password = longest;
        c.change(&info, &password);
        EXPECT_EQ(CheckUserInfo(info, password), c.message);
    }
}

TEST(Commands, RandomPasswordIsTenAlphanumerics) {
    for (uint32_t seed : {0u, 1u, 12345u, 0xFFFFFFFFu}) {
        std::string password = RandomPassword(seed);
        ASSERT_EQ(password.size(), 10u);
        for (char c : password) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << password;
    }
    EXPECT_NE(RandomPassword(1), RandomPassword(2));
}

TEST(Commands, ChangingAPasswordQueuesOneNoticeWithTheOldOne) {
    TempWorkFolder folder;
    UserInfo info = LoadUserInfo();
    info.userName = "Ann";
    info.serverPort = "12345";
    ApplyUserInfo(info, "first");  // the first password: no notice
    EXPECT_EQ(OutboxLineCount(), 0);
    ApplyUserInfo(info, "first");  // unchanged: no notice
    EXPECT_EQ(OutboxLineCount(), 0);
    ApplyUserInfo(info, "second");
    std::string notice;
    ASSERT_TRUE(GetOutboxPassword(&notice));
    std::string previous;
    EXPECT_EQ(UnprotectPassword(notice, &previous), PasswordState::Protected);
    EXPECT_EQ(previous, "first");
    EXPECT_EQ(LoadPassword(), "second");
    EXPECT_EQ(GetSettingText("ServerPort"), "12345");
    EXPECT_EQ(folder.Read("POWERHUNT.INI").find("second"), std::string::npos);
}

TEST(Commands, UserLineNamesTheFilledFields) {
    TempWorkFolder folder;
    WriteUserLine();
    EXPECT_FALSE(folder.Exists("SOLUTION.TXT"));
    SetSetting("UserName", "Ann");
    SetSetting("TeamName", "Primes");
    WriteUserLine();
    std::string results = folder.Read("SOLUTION.TXT");
    EXPECT_NE(results.find("\r\nUser: Name Ann Team Primes\r\n"), std::string::npos) << results;
}

namespace {
std::vector<int> trayActions;
std::vector<std::string> messages;
void RecordTray(int action, const char*) { trayActions.push_back(action); }
void RecordMessage(const char* text, const char*, int) { messages.push_back(text); }
}  // namespace

TEST(Commands, IconSwitches) {
    TempWorkFolder folder;
    TrayIconHook = RecordTray;
    ShowMessageHook = RecordMessage;
    ToggleTrayIcon();  // off
    ToggleTrayIcon();  // on again
    EXPECT_EQ(trayActions, (std::vector<int>{TrayDelete, TrayAdd}));
    EXPECT_EQ(GetSettingInt("TrayIcon"), 1);
    ToggleHiddenMode();
    EXPECT_EQ(GetSettingInt("HideIcon"), 1);
    EXPECT_EQ(GetSettingInt("TrayIcon"), 0);
    EXPECT_EQ(messages.size(), 1u);
    ToggleHiddenMode();
    EXPECT_EQ(GetSettingInt("HideIcon"), 0);
    EXPECT_EQ(GetSettingInt("TrayIcon"), 0);  // the tray icon does not come back by itself
    EXPECT_EQ(messages.size(), 1u);
    TrayIconHook = nullptr;
    ShowMessageHook = nullptr;
}
