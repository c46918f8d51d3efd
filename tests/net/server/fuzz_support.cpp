// The fuzz targets' working folder.
#include "tests/net/server/fuzz_support.h"

#include <unistd.h>
#include <cstdio>

#include "core/results.h"
#include "core/text_file_cache.h"
#include "platform/files.h"

namespace {

// In memory where the system has it: every record write syncs, and the disk would set the pace.
char folder[64] = "/tmp/powerhunt-server-fuzz-XXXXXX";

void RemoveFolder() {
    std::string command = std::string("rm -rf '") + folder + "'";
    if (chdir("/") == 0) (void)std::system(command.c_str());
}

}  // namespace

void EnterFuzzFolder(const std::string& settings) {
    static bool made = false;
    if (!made) {
        if (FolderExists("/dev/shm") && access("/dev/shm", W_OK) == 0)
            std::snprintf(folder, sizeof folder, "/dev/shm/powerhunt-server-fuzz-XXXXXX");
        if (!mkdtemp(folder) || chdir(folder) != 0) std::abort();
        std::string config = std::string(folder) + "/.config";
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        std::atexit(RemoveFolder);
        made = true;
    }
    ResetTextFileCacheForTesting();
    ResetResultsStampForTesting();
    WriteFuzzFile("POWERHUNT.INI", settings);
}

void WriteFuzzFile(const char* name, const std::string& content) {
    if (!ReplaceFileAtomically(name, content.data(), content.size())) std::abort();
}

std::string ReadFuzzFile(const char* name) {
    std::string content;
    ReadWholeFile(name, &content);
    return content;
}
