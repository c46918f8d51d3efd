// The start at login: the autostart entry and its messages, the menu state it leads to, and the
// systemd user unit of the headless program (with systemctl replaced by a recorder).
#include "ui/commands/start_at_boot.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/paths.h"
#include "tests/support/pane_capture.h"
#include "tests/support/temp_folder.h"

namespace {

const std::string kProgram = "/opt/power hunt/bin/powerhunt";
const std::string kFolder = "/home/ada/power work";

std::string EntryPath(const std::string& program) {
    return AutostartFolder() + "/" + AutostartFileName(program, kFolder);
}

bool PathExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

TEST(StartAtBoot, InstallThenUninstallWritesAndRemovesTheEntryWithItsMessages) {
    TempWorkFolder folder;
    PaneCapture pane;
    CheckBootInstallFor(kProgram, kFolder);
    EXPECT_EQ(BootInstallState, 0);

    SetBootInstallFor(kProgram, kFolder, BootService);  // the service form writes the same entry
    EXPECT_EQ(BootInstallState, 1);
    EXPECT_EQ(EntryPath(kProgram).rfind(folder.path() + "/.config/autostart/powerhunt-", 0), 0u);
    ASSERT_TRUE(PathExists(EntryPath(kProgram)));
    EXPECT_EQ(pane.Lines(), (std::vector<std::string>{
                                "Powerhunt will start automatically the next time you'll restart your computer",
                                "You can disable this by clicking on Options/Uninstall"}));
    InstallMenuState menu = InstallMenuFor(BootInstallState);
    EXPECT_TRUE(menu.uninstallEnabled);
    EXPECT_TRUE(menu.normalChecked);
    EXPECT_FALSE(menu.serviceChecked);

    pane.Clear();
    SetBootInstallFor(kProgram, kFolder, BootNormal);  // already installed: no message, no change
    EXPECT_TRUE(pane.Lines().empty());

    BootInstallState = 0;
    CheckBootInstallFor(kProgram, kFolder);
    EXPECT_EQ(BootInstallState, 1);

    SetBootInstallFor(kProgram, kFolder, BootRemove);
    EXPECT_EQ(BootInstallState, 0);
    EXPECT_FALSE(PathExists(EntryPath(kProgram)));
    EXPECT_EQ(pane.Lines(), (std::vector<std::string>{"Powerhunt is now disabled at boot",
                                                      "You can enable this by clicking on Options/Install"}));
    menu = InstallMenuFor(BootInstallState);
    EXPECT_FALSE(menu.uninstallEnabled || menu.normalChecked || menu.serviceChecked);

    pane.Clear();
    SetBootInstallFor(kProgram, kFolder, BootRemove);  // not installed: nothing
    EXPECT_TRUE(pane.Lines().empty());
}

TEST(StartAtBoot, EntryRunsThePathLiterallyAndNamesDifferForDifferentPaths) {
    TempWorkFolder folder;
    std::string odd = "/home/a b/100%/$HOME/\"q\"/back\\slash/powerhunt";
    std::string text = AutostartEntryText(odd, "/srv/w");
    EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
    EXPECT_NE(text.find("Type=Application\n"), std::string::npos);
    // Quoted, '%' doubled, the reserved characters escaped, and backslashes escaped once more.
    EXPECT_NE(text.find("Exec=\"/home/a b/100%%/\\\\$HOME/\\\\\"q\\\\\"/back\\\\\\\\slash/powerhunt\" -W \"/srv/w\"\n"),
              std::string::npos)
        << text;
    EXPECT_TRUE(AutostartEntryText("/tmp/a\nExec=/bin/evil", "/srv/w").empty());
    EXPECT_TRUE(AutostartEntryText("/tmp/a", "/srv/w\nExec=/bin/evil").empty());

    EXPECT_NE(AutostartFileName("/a/b-c/powerhunt", "/w"), AutostartFileName("/a/b/c/powerhunt", "/w"));
    EXPECT_NE(AutostartFileName("/a/powerhunt", "/w/x-y"), AutostartFileName("/a/powerhunt", "/w/x/y"));
    EXPECT_EQ(AutostartFileName("/a/b", "/w"), AutostartFileName("/a/b", "/w"));
    EXPECT_EQ(AutostartFileName("/a/b", "/w/x").find('/'), std::string::npos);
}

// An entry that ran the program without "-W" started an empty copy in the program's folder at every
// login; each folder now has an entry that names it, and the first folder that finds an entry of the
// earlier kind takes it over.
TEST(StartAtBoot, EntryStartsOnItsFolderAndReplacesAnEntryWithoutOne) {
    TempWorkFolder folder;
    const std::string other = "/home/ada/second";
    SetBootInstallFor(kProgram, kFolder, BootNormal);
    SetBootInstallFor(kProgram, other, BootNormal);
    std::string text = folder.Read(".config/autostart/" + AutostartFileName(kProgram, kFolder));
    EXPECT_NE(text.find("Exec=\"/opt/power hunt/bin/powerhunt\" -W \"/home/ada/power work\"\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("Name=Powerhunt in /home/ada/power work\n"), std::string::npos);
    EXPECT_TRUE(PathExists(AutostartFolder() + "/" + AutostartFileName(kProgram, other)));
    SetBootInstallFor(kProgram, other, BootRemove);  // one folder's uninstall leaves the other's
    CheckBootInstallFor(kProgram, kFolder);
    EXPECT_EQ(BootInstallState, 1);
    SetBootInstallFor(kProgram, kFolder, BootRemove);

    folder.Write(".config/autostart/" + EarlierAutostartFileName(kProgram), "[Desktop Entry]\nExec=powerhunt\n");
    CheckBootInstallFor(kProgram, kFolder);
    EXPECT_EQ(BootInstallState, 1);
    EXPECT_FALSE(PathExists(AutostartFolder() + "/" + EarlierAutostartFileName(kProgram)));
    EXPECT_NE(folder.Read(".config/autostart/" + AutostartFileName(kProgram, kFolder)).find(" -W "),
              std::string::npos);
}

TEST(StartAtBoot, UnwritableConfigFolderPrintsTheCreateMessage) {
    TempWorkFolder folder;
    PaneCapture pane;
    std::string config = folder.path() + "/.config";
    // A file where the autostart folder would be made: the folder cannot be created.
    setenv("XDG_CONFIG_HOME", (folder.path() + "/plain/sub").c_str(), 1);
    folder.Write("plain", "not a folder");
    SetBootInstallFor(kProgram, kFolder, BootNormal);
    // The autostart entry lives in a folder, not in a registry: the message names the folder.
    EXPECT_EQ(pane.Lines(), (std::vector<std::string>{"Can't create the folder " + folder.path() + "/plain/sub/autostart."}));
    EXPECT_EQ(BootInstallState, 0);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
}

std::vector<std::vector<std::string>> calls;
int exitStatus = 0;
int RecordSystemctl(const std::vector<std::string>& args) {
    calls.push_back(args);
    return exitStatus;
}

TEST(LoginService, InstallWritesTheUnitAndEnablesItUninstallRemovesIt) {
    TempWorkFolder folder;
    SystemctlRunner = RecordSystemctl;
    const std::string work = "/srv/hunt 50%";
    ServiceCommandResult result = InstallLoginService("/usr/bin/powerhunt-cli", work);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("Powerhunt will start automatically"), std::string::npos);

    std::string unit = ServiceUnitPath(work);
    EXPECT_EQ(unit, folder.path() + "/.config/systemd/user/" + ServiceUnitName(work));
    std::string text = folder.Read(unit.substr(folder.path().size() + 1));
    EXPECT_NE(text.find("ExecStart=\"/usr/bin/powerhunt-cli\" -W \"/srv/hunt 50%%\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("CPUWeight=idle\n"), std::string::npos);
    EXPECT_NE(text.find("[Install]\nWantedBy=default.target\n"), std::string::npos);
    std::string name = ServiceUnitName(work);
    EXPECT_EQ(calls, (std::vector<std::vector<std::string>>{{"--user", "daemon-reload"}, {"--user", "enable", name}}));

    calls.clear();
    result = InstallLoginService("/usr/bin/powerhunt-cli", work);  // already there: says so, runs nothing
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out.find("already installed"), std::string::npos);
    EXPECT_TRUE(calls.empty());

    result = UninstallLoginService(work);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out.rfind("Powerhunt is now disabled at boot\n", 0), 0u);
    EXPECT_FALSE(PathExists(unit));
    EXPECT_EQ(calls, (std::vector<std::vector<std::string>>{{"--user", "disable", name}, {"--user", "daemon-reload"}}));

    result = UninstallLoginService(work);
    EXPECT_NE(result.out.find("not installed"), std::string::npos);
}

TEST(LoginService, FailedEnableLeavesNoUnitBehind) {
    TempWorkFolder folder;
    SystemctlRunner = RecordSystemctl;
    exitStatus = 1;
    ServiceCommandResult result = InstallLoginService("/usr/bin/powerhunt-cli", folder.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("nothing was installed"), std::string::npos);
    EXPECT_FALSE(PathExists(ServiceUnitPath(folder.path())));
    EXPECT_TRUE(ServiceUnitText("/usr/bin/powerhunt-cli", "/tmp/x\n[Service]").empty());
}

}  // namespace
