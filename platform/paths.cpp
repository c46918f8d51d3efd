#include "platform/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/tmp";
}

}  // namespace

std::string ProgramPath() {
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    return std::string(buffer, static_cast<size_t>(n));
}

std::string ProgramFolder() {
    std::string path = ProgramPath();
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string DefaultWorkFolder() {
    std::string program = ProgramFolder();
    bool systemFolder = program == "/usr" || program.rfind("/usr/", 0) == 0;
    if (!systemFolder && access(program.c_str(), W_OK) == 0) return program;
    std::string data;
    if (const char* dir = std::getenv("XDG_DATA_HOME"); dir && *dir == '/') data = dir;
    else data = HomeFolder() + "/.local/share";
    // Each step may exist already; the last one is private to its user, like the files it will hold.
    for (size_t slash = data.find('/', 1); slash != std::string::npos; slash = data.find('/', slash + 1))
        mkdir(data.substr(0, slash).c_str(), 0755);
    mkdir(data.c_str(), 0700);
    std::string folder = data + "/powerhunt";
    mkdir(folder.c_str(), 0700);
    return folder;
}

std::string XdgConfigHome() {
    if (const char* dir = std::getenv("XDG_CONFIG_HOME"); dir && *dir == '/') return dir;
    return HomeFolder() + "/.config";
}

std::string UserConfigFolder() { return XdgConfigHome() + "/powerhunt"; }

std::string RuntimeFolder() {
    if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir && *dir == '/') return dir;
    // The session's runtime folder, which cron, su and ssh without a session leave out of the
    // environment while a copy started at login uses it.
    std::string session = "/run/user/" + std::to_string(getuid());
    struct stat status;
    if (lstat(session.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == getuid())
        return session;
    if (const char* dir = std::getenv("TMPDIR"); dir && *dir == '/') return dir;
    return "/tmp";
}

bool PrivateRuntimeFolder(std::string* folder, std::string* error) {
    *folder = RuntimeFolder() + "/powerhunt-" + std::to_string(getuid());
    if (mkdir(folder->c_str(), 0700) != 0 && errno != EEXIST) {
        *error = "Cannot create the folder " + *folder + ": " + std::strerror(errno) + "\n";
        return false;
    }
    struct stat status;
    if (lstat(folder->c_str(), &status) != 0) {
        *error = "Cannot examine the folder " + *folder + ": " + std::strerror(errno) + "\n";
        return false;
    }
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
    if (!S_ISDIR(status.st_mode) || status.st_uid != getuid() || (status.st_mode & 07777) != 0700) {
        *error = "The folder " + *folder + " is not private to this user (" +
                 (S_ISDIR(status.st_mode) ? "a folder" : S_ISLNK(status.st_mode) ? "a link" : "not a folder") +
                 ", owner " + std::to_string(status.st_uid) + ", mode " + mode +
                 "; it must be a folder of user " + std::to_string(getuid()) +
                 " with mode 0700): the control socket is not used.\n";
        return false;
    }
    return true;
}

std::string CurrentFolder() {
    char buffer[PATH_MAX];
    if (!getcwd(buffer, sizeof buffer)) return ".";
    return buffer;
}
