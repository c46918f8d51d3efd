// The benchmarks run searches that write results, queue and checkpoint files into the current
// folder: each program works in a temporary folder of its own, removed with its files at exit.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <unistd.h>

namespace bench_support {

struct ScratchFolder {
    ScratchFolder() {
        char pattern[] = "/tmp/powerhunt-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr || chdir(pattern) != 0) {
            std::perror("powerhunt bench: no scratch folder");
            std::abort();
        }
        path = pattern;
    }
    ~ScratchFolder() {
        if (DIR* dir = opendir(path.c_str())) {
            while (dirent* entry = readdir(dir))
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                    unlink((path + "/" + entry->d_name).c_str());
            closedir(dir);
        }
        rmdir(path.c_str());
    }
    std::string path;
};

}  // namespace bench_support

// Makes the scratch folder current (once per program).
inline void EnterScratchFolder() { static bench_support::ScratchFolder folder; }
