// The write-failure state of the computation.
#include "core/write_failure.h"

#include <atomic>
#include <cctype>
#include <cstring>
#include <mutex>

#include "core/run_state.h"
#include "platform/files.h"
#include "ui/pane/output_pane.h"

namespace {

// Guards message; failed is set after it is filled and read without the lock.
std::mutex failureLock;
std::string message;
std::atomic<bool> failed{false};

// A checkpoint written after a lost finding would let the next start resume past it.
bool ReplacementAllowed(const char* path) { return !IsCheckpointFileName(path); }

const char* SkipDigits(const char* p) {
    const char* start = p;
    while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
    return p == start ? nullptr : p;
}

}  // namespace

void RecordWriteFailure(const char* fileName, int error) {
    std::string text;
    {
        std::lock_guard<std::mutex> guard(failureLock);
        if (failed.load()) return;
        message = std::string("Cannot write ") + fileName + ": " + std::strerror(error) +
                  "; the computation stops and the queue keeps its place.\n";
        text = message;
        SetReplacementGate(ReplacementAllowed);
        failed.store(true);
    }
    RaiseControlBits(StopRequested);
    PrintOutput(text.c_str());
}

bool WriteFailed() { return failed.load(); }

std::string WriteFailureMessage() {
    std::lock_guard<std::mutex> guard(failureLock);
    return failed.load() ? message : std::string();
}

void ClearWriteFailure() {
    std::lock_guard<std::mutex> guard(failureLock);
    failed.store(false);
    message.clear();
    SetReplacementGate(nullptr);
}

bool IsCheckpointFileName(const char* path) {
    const char* name = std::strrchr(path, '/');
    name = name ? name + 1 : path;
    if (std::strchr("SFAR", name[0]) == nullptr || name[0] == '\0') return false;
    const char* p = SkipDigits(name + 1);
    if (p == nullptr || *p != '-') return false;
    p = SkipDigits(p + 1);
    if (p == nullptr) return false;
    if (*p == '.' && std::isdigit(static_cast<unsigned char>(p[1]))) p = SkipDigits(p + 1);
    if (std::strcmp(p, ".BAK") == 0) return true;
    return *p == '\0';
}
