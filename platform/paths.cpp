#include "platform/paths.h"

#include <climits>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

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
    if (const char* dir = std::getenv("TMPDIR"); dir && *dir == '/') return dir;
    return "/tmp";
}

std::string CurrentFolder() {
    char buffer[PATH_MAX];
    if (!getcwd(buffer, sizeof buffer)) return ".";
    return buffer;
}
