// Size-limited logs with one rotated file.
#include "platform/log_files.h"

#include <sys/stat.h>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/files.h"

namespace {
// Two threads rotating the same log at once would move the fresh file over the old one.
std::mutex rotationLock;
}  // namespace

bool AppendToFileRotating(const char* path, const void* data, size_t size, uint64_t limit) {
    std::lock_guard<std::mutex> guard(rotationLock);
    struct stat status;
    if (stat(path, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0 &&
        static_cast<uint64_t>(status.st_size) + size > limit) {
        std::string old = std::string(path) + ".OLD";
        (void)std::rename(path, old.c_str());
    }
    return AppendToFile(path, data, size);
}
