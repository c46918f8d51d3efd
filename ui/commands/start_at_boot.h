// Start at login: the desktop program's XDG autostart entry (its "install" and "uninstall" menu
// commands) and the systemd user unit that `powerhunt-cli install` / `uninstall` manage. No toolkit.
#pragma once
#include <string>
#include <vector>

// 0 when the autostart entry is missing, 1 when it exists; 0 until CheckBootInstall has run.
extern int BootInstallState;

// Forms asked for by the menu: 0 remove, 1 "Normal Install", 2 "Service Install" (both install forms
// write the same entry).
enum BootForm { BootRemove = 0, BootNormal = 1, BootService = 2 };

// The autostart folder: $XDG_CONFIG_HOME/autostart.
std::string AutostartFolder();
// The entry's file name, derived from the program's full path and the working folder it starts on
// (readable part and a hash, so that two programs or two folders never share an entry).
std::string AutostartFileName(const std::string& programPath, const std::string& folder);
// The name entries had when they started the program without a folder.
std::string EarlierAutostartFileName(const std::string& programPath);
// The whole entry: the program started with "-W folder". Empty when a path cannot be written into an
// Exec line (a line break or another control character in it).
std::string AutostartEntryText(const std::string& programPath, const std::string& folder);

// Sets BootInstallState from the entry of the running program (ProgramPath()) for the working folder
// (CurrentFolder()); leaves it unchanged when the autostart folder cannot be read. An entry of an
// earlier version, named from the program alone and started without a folder, becomes the entry of
// this folder.
void CheckBootInstall();
// Installs (form 1 or 2) or removes (form 0) the entry of the running program for the working
// folder, with the messages of the start at boot on the output pane. Installing when installed, or
// removing when not, does nothing.
void SetBootInstall(int form);
// The same for a given program path and folder (tests, and a program that knows its path better).
void SetBootInstallFor(const std::string& programPath, const std::string& folder, int form);
void CheckBootInstallFor(const std::string& programPath, const std::string& folder);

// What the install items of the menu show for a state: "&Uninstall" enabled, and which of the two
// install items carries the check mark.
struct InstallMenuState {
    bool uninstallEnabled = false;
    bool normalChecked = false;
    bool serviceChecked = false;
};
InstallMenuState InstallMenuFor(int bootInstallState);

// The headless form: a systemd user unit that runs `powerhunt-cli -W <folder>` at login.
// The unit's name, derived from the working folder; its path under $XDG_CONFIG_HOME/systemd/user.
std::string ServiceUnitName(const std::string& folder);
std::string ServiceUnitPath(const std::string& folder);
// The unit's text; empty when a path holds a control character that no unit line can carry. With
// `workers` (the folder's "Workers" setting, a number) the unit starts the folder's workers.
std::string ServiceUnitText(const std::string& cliPath, const std::string& folder,
                            const std::string& workers = "");

// Runs `systemctl ARGS…` (no shell) and returns its exit status, or -1 when it cannot be run. Tests put
// a recorder here; the real systemctl is never needed by them.
extern int (*SystemctlRunner)(const std::vector<std::string>& args);

struct ServiceCommandResult {
    std::string out, err;
    int status = 0;
};
// `powerhunt-cli install`: writes and enables the unit for `folder` run by `cliPath`.
ServiceCommandResult InstallLoginService(const std::string& cliPath, const std::string& folder,
                                         const std::string& workers = "");
// `powerhunt-cli uninstall`: disables and removes the unit of `folder`.
ServiceCommandResult UninstallLoginService(const std::string& folder);
