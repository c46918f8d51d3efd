// Start at login through the XDG autostart entry and the systemd user unit, with the messages the
// program prints for them.
#include "ui/commands/start_at_boot.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/paths.h"
#include "ui/pane/output_pane.h"

int BootInstallState = 0;

namespace {

constexpr const char* kInstalledLine = "Powerhunt will start automatically the next time you'll restart your computer\n";

// Readable part of a derived name: letters and digits kept, runs of anything else become one '-'.
std::string Readable(const std::string& path, size_t limit) {
    std::string out;
    for (char c : path) {
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (keep) out += c;
        else if (!out.empty() && out.back() != '-') out += '-';
        if (out.size() >= limit) break;
    }
    while (!out.empty() && out.back() == '-') out.pop_back();
    return out;
}

// FNV-1a: a name that differs for every path, even where the readable parts agree.
std::string PathHash(const std::string& path) {
    uint32_t h = 2166136261u;
    for (char c : path) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    char text[16];
    std::snprintf(text, sizeof text, "%08x", h);
    return text;
}

bool HasControlCharacter(const std::string& text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
    return false;
}

// One argument of a desktop entry's Exec line: quoted, with the reserved characters escaped, '%'
// doubled, then the string-level escape of backslashes applied on top.
std::string DesktopExecArgument(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    std::string escaped;
    for (char c : quoted) {
        if (c == '\\') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// One word of a unit's command line: quoted with C escapes; '%' specifiers and '$' variables doubled
// so that the path is taken literally.
std::string UnitArgument(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        if (c == '$') quoted += '$';
        quoted += c;
    }
    return quoted + '"';
}

// Free text of a unit (the description): specifiers doubled.
std::string UnitText(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '%') out += '%';
        out += c;
    }
    return out;
}

bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The folder can be looked into (it may be missing, which only means no entry).
bool FolderReadable(const std::string& folder) {
    struct stat st;
    if (stat(folder.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR;
    return S_ISDIR(st.st_mode) && access(folder.c_str(), R_OK | W_OK | X_OK) == 0;
}

int RunSystemctl(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    std::string program = "systemctl";
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        execvp("systemctl", argv.data());
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (!WIFEXITED(status)) return -1;
    return WEXITSTATUS(status) == 127 ? -1 : WEXITSTATUS(status);
}

}  // namespace

int (*SystemctlRunner)(const std::vector<std::string>& args) = RunSystemctl;

std::string AutostartFolder() { return XdgConfigHome() + "/autostart"; }

std::string AutostartFileName(const std::string& programPath, const std::string& folder) {
    return "powerhunt-" + Readable(folder, 120) + "-" + PathHash(programPath + '\n' + folder) + ".desktop";
}

std::string EarlierAutostartFileName(const std::string& programPath) {
    return "powerhunt-" + Readable(programPath, 120) + "-" + PathHash(programPath) + ".desktop";
}

std::string AutostartEntryText(const std::string& programPath, const std::string& folder) {
    if (programPath.empty() || folder.empty() || HasControlCharacter(programPath) || HasControlCharacter(folder))
        return {};
    std::string name;  // a string value: backslashes escaped
    for (char c : folder) {
        if (c == '\\') name += '\\';
        name += c;
    }
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Powerhunt in " +
           name +
           "\n"
           "Comment=Search for equal sums of like powers\n"
           "Exec=" +
           DesktopExecArgument(programPath) + " -W " + DesktopExecArgument(folder) +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

void CheckBootInstallFor(const std::string& programPath, const std::string& folder) {
    std::string autostart = AutostartFolder();
    if (!FolderReadable(autostart)) return;
    std::string path = autostart + "/" + AutostartFileName(programPath, folder);
    // Entries of earlier versions were named from the program alone and started it without "-W", on
    // an empty folder; the first folder that finds one takes it over with a correct entry.
    std::string earlier = autostart + "/" + EarlierAutostartFileName(programPath);
    if (!Exists(path) && Exists(earlier)) {
        std::string text = AutostartEntryText(programPath, folder);
        if (!text.empty() && ReplaceFileAtomically(path.c_str(), text.data(), text.size())) unlink(earlier.c_str());
    }
    BootInstallState = Exists(path) ? 1 : 0;
}

void CheckBootInstall() { CheckBootInstallFor(ProgramPath(), CurrentFolder()); }

void SetBootInstallFor(const std::string& programPath, const std::string& folder, int form) {
    std::string autostart = AutostartFolder();
    if (!FolderReadable(autostart)) return;  // no access: nothing happens and nothing is printed
    std::string path = autostart + "/" + AutostartFileName(programPath, folder);
    bool present = Exists(path);
    if (!present && (form == BootNormal || form == BootService)) {
        if (!MakeFolders(autostart, 0700)) {
            PrintOutputF("Can't create the folder %s.\n", autostart.c_str());
            return;
        }
        std::string text = AutostartEntryText(programPath, folder);
        if (text.empty() || !ReplaceFileAtomically(path.c_str(), text.data(), text.size())) {
            PrintOutputF("Can't write the autostart entry %s.\n", path.c_str());
            return;
        }
        BootInstallState = 1;
        PrintOutput(kInstalledLine);
        PrintOutput("You can disable this by clicking on Options/Uninstall\n");
    } else if (present && form == BootRemove) {
        if (unlink(path.c_str()) != 0) {
            PrintOutputF("Can't remove the autostart entry %s.\n", path.c_str());
            return;
        }
        BootInstallState = 0;
        PrintOutput("Powerhunt is now disabled at boot\n");
        PrintOutput("You can enable this by clicking on Options/Install\n");
    }
}

void SetBootInstall(int form) { SetBootInstallFor(ProgramPath(), CurrentFolder(), form); }

InstallMenuState InstallMenuFor(int state) {
    InstallMenuState menu;
    menu.uninstallEnabled = state != 0;
    menu.normalChecked = state == 1;
    menu.serviceChecked = state == 2;
    return menu;
}

std::string ServiceUnitName(const std::string& folder) {
    return "powerhunt-" + Readable(folder, 120) + "-" + PathHash(folder) + ".service";
}

std::string ServiceUnitPath(const std::string& folder) {
    return XdgConfigHome() + "/systemd/user/" + ServiceUnitName(folder);
}

std::string ServiceUnitText(const std::string& cliPath, const std::string& folder,
                            const std::string& workers) {
    if (cliPath.empty() || folder.empty() || HasControlCharacter(cliPath) || HasControlCharacter(folder)) return {};
    if (workers.find_first_not_of("0123456789") != std::string::npos) return {};
    return "[Unit]\n"
           "Description=Powerhunt search in " +
           UnitText(folder) +
           "\n"
           "\n"
           "[Service]\n"
           "Type=exec\n"
           "ExecStart=" +
           UnitArgument(cliPath) + " -W " + UnitArgument(folder) +
           (workers.empty() ? "" : " --workers " + workers) +
           "\n"
           // The search yields to everything else; a stop writes the checkpoints, which may take a while.
           "CPUWeight=idle\n"
           "IOSchedulingClass=idle\n"
           "KillSignal=SIGTERM\n"
           "TimeoutStopSec=300\n"
           "Restart=no\n"
           "\n"
           "[Install]\n"
           "WantedBy=default.target\n";
}

// The folder as one word a shell reads back unchanged, for the commands the messages suggest.
static std::string ShellWord(const std::string& text) {
    if (!text.empty() &&
        text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._-+,:@%") ==
            std::string::npos)
        return text;
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

ServiceCommandResult InstallLoginService(const std::string& cliPath, const std::string& folder,
                                         const std::string& workers) {
    ServiceCommandResult result;
    std::string path = ServiceUnitPath(folder);
    std::string text = ServiceUnitText(cliPath, folder, workers), installed;
    if (Exists(path)) {
        // A unit written for another number of workers (or none) is brought up to date in place.
        if (!text.empty() && ReadWholeFile(path.c_str(), &installed) && installed != text &&
            ReplaceFileAtomically(path.c_str(), text.data(), text.size())) {
            SystemctlRunner({"--user", "daemon-reload"});
            result.out = "Powerhunt's unit for this folder (" + ServiceUnitName(folder) + ") now runs " +
                         (workers.empty() ? std::string("the folder itself") : "--workers " + workers) + ".\n";
            return result;
        }
        result.out = "Powerhunt is already installed for this folder (" + ServiceUnitName(folder) + ").\n";
        return result;
    }
    std::string unitFolder = XdgConfigHome() + "/systemd/user";
    if (text.empty()) {
        result.err = "Can't write the unit: the program's path or the folder holds a control character.\n";
        result.status = 1;
        return result;
    }
    if (!MakeFolders(unitFolder, 0700) || !ReplaceFileAtomically(path.c_str(), text.data(), text.size())) {
        result.err = "Can't write " + path + "\n";
        result.status = 1;
        return result;
    }
    std::string name = ServiceUnitName(folder);
    if (SystemctlRunner({"--user", "daemon-reload"}) != 0 || SystemctlRunner({"--user", "enable", name}) != 0) {
        // A unit that cannot be enabled would never start: leave nothing half done.
        unlink(path.c_str());
        SystemctlRunner({"--user", "daemon-reload"});
        result.err = "Can't enable " + name + " with systemctl --user; nothing was installed.\n";
        result.status = 1;
        return result;
    }
    result.out = std::string(kInstalledLine) + "You can disable this with: powerhunt-cli -W " +
                 ShellWord(folder) + " uninstall\n";
    return result;
}

ServiceCommandResult UninstallLoginService(const std::string& folder) {
    ServiceCommandResult result;
    std::string path = ServiceUnitPath(folder);
    std::string name = ServiceUnitName(folder);
    if (!Exists(path)) {
        result.out = "Powerhunt is not installed for this folder.\n";
        return result;
    }
    if (SystemctlRunner({"--user", "disable", name}) != 0) {
        result.err = "Can't disable " + name + " with systemctl --user.\n";
        result.status = 1;
        return result;
    }
    if (unlink(path.c_str()) != 0) {
        result.err = "Can't remove " + path + "\n";
        result.status = 1;
        return result;
    }
    SystemctlRunner({"--user", "daemon-reload"});
    result.out = "Powerhunt is now disabled at boot\nYou can enable this with: powerhunt-cli -W " +
                 ShellWord(folder) + " install\n";
    return result;
}
