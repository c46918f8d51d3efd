#include "tests/fuzz/fuzz_folder.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "core/text_file_cache.h"
#include "core/results.h"
#include "platform/files.h"

void EnterFreshFuzzFolder() {
    static bool made = false;
    if (!made) {
        char pattern[] = "/tmp/powerhunt-fuzz-XXXXXX";
        if (!mkdtemp(pattern) || chdir(pattern) != 0) std::abort();
        std::string config = std::string(pattern) + "/.config";
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        SetDurableWritesForTesting(false);
        made = true;
    }
    ResetTextFileCacheForTesting();
    ResetResultsStampForTesting();
    for (const char* name : {"WORKSUM.INI", "POWERHUNT.INI", "LOG.TXT", "SOLUTION.TXT"}) unlink(name);
}

void WriteFuzzFile(const char* name, const void* data, size_t size) {
    if (!ReplaceFileAtomically(name, data, size)) std::abort();
}

std::string ReadFuzzFile(const char* name) {
    std::string content;
    ReadWholeFile(name, &content);
    return content;
}
