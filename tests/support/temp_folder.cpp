#include "tests/support/temp_folder.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/paths.h"

TempWorkFolder::TempWorkFolder() {
    std::string pattern = "/tmp/powerhunt-test-XXXXXX";
    if (const char* base = std::getenv("TMPDIR"); base && *base == '/') pattern = std::string(base) + "/powerhunt-test-XXXXXX";
    char* made = mkdtemp(pattern.data());
    path_ = made ? made : "/tmp";
    previous_ = CurrentFolder();
    (void)chdir(path_.c_str());
    std::string config = path_ + "/.config", runtime = path_ + "/.run";
    mkdir(config.c_str(), 0700);
    mkdir(runtime.c_str(), 0700);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
}

TempWorkFolder::~TempWorkFolder() {
    (void)chdir(previous_.c_str());
    if (path_.rfind("/tmp", 0) == 0 || std::getenv("TMPDIR")) {
        std::string command = "rm -rf '" + path_ + "'";
        (void)std::system(command.c_str());
    }
}

std::string TempWorkFolder::Read(const std::string& name) const {
    std::ifstream in(File(name), std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

void TempWorkFolder::Write(const std::string& name, const std::string& content) const {
    std::ofstream out(File(name), std::ios::binary | std::ios::trunc);
    out << content;
}

bool TempWorkFolder::Exists(const std::string& name) const {
    struct stat st;
    return stat(File(name).c_str(), &st) == 0;
}

std::string BuildFolder() {
    if (const char* dir = std::getenv("POWERHUNT_TEST_BIN")) return dir;
    return ".";
}
