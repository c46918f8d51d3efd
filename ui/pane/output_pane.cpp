#include "ui/pane/output_pane.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/shutdown.h"

std::atomic<int32_t> OverwriteLastLine{0};

namespace {

// Guarded by outputLock: the line buffer and the write position in line 0.
std::mutex outputLock;
char paneBuffer[kPaneLines][kPaneLineBytes];
int line0Length = 0;

// Serialises the listener calls so that a front end sees the notifications in buffer order.
std::mutex notifyLock;
std::atomic<const PaneListener*> paneListener{nullptr};

void MoveLinesDown() {
    std::memmove(paneBuffer[1], paneBuffer[0], (kPaneLines - 1) * kPaneLineBytes);
    std::memset(paneBuffer[0], 0, kPaneLineBytes);
}

}  // namespace

void PrintOutput(const char* text) {
    if (ShuttingDown.load(std::memory_order_relaxed)) return;
    const bool overwrite = OverwriteLastLine.load(std::memory_order_relaxed) != 0;

    // Completed lines are copied out for the listener; a call rarely completes more than a few.
    constexpr int kMaxReported = kPaneLines - 1;
    char completed[kMaxReported][kPaneLineBytes];
    int completedCount = 0;
    char lastLine[kPaneLineBytes];

    std::unique_lock<std::mutex> notifyGuard(notifyLock);
    {
        std::lock_guard<std::mutex> guard(outputLock);
        int row = overwrite ? 1 : 0;
        int length = overwrite ? 0 : line0Length;
        bool pending = !overwrite;  // characters stored since the last line feed
        for (const char* p = text; *p; ++p) {
            if (*p == '\n') {
                paneBuffer[row][length] = '\0';
                if (!overwrite) {
                    if (completedCount == kMaxReported) {
                        std::memmove(completed[0], completed[1], (kMaxReported - 1) * kPaneLineBytes);
                        --completedCount;
                    }
                    std::memcpy(completed[completedCount++], paneBuffer[0], kPaneLineBytes);
                    MoveLinesDown();
                }
                length = 0;
                pending = !overwrite;
            } else {
                if (length < kPaneLineBytes - 1) paneBuffer[row][length++] = *p;
                pending = true;
            }
        }
        if (pending) paneBuffer[row][length] = '\0';
        if (!overwrite) line0Length = length;
        std::memcpy(lastLine, paneBuffer[1], kPaneLineBytes);
    }

    const PaneListener* listener = paneListener.load(std::memory_order_acquire);
    if (listener) {
        if (overwrite) {
            if (listener->lastLineChanged) listener->lastLineChanged(lastLine);
        } else if (listener->linesAdded) {
            const char* lines[kMaxReported];
            for (int i = 0; i < completedCount; ++i) lines[i] = completed[i];
            listener->linesAdded(lines, completedCount);
        }
    }
    notifyGuard.unlock();
    OverwriteLastLine.store(0, std::memory_order_relaxed);
}

void PrintOutputF(const char* format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    PrintOutput(buffer);
}

void SetStatusTitle(const char* text) {
    if (ShuttingDown.load(std::memory_order_relaxed)) return;
    const PaneListener* listener = paneListener.load(std::memory_order_acquire);
    if (!listener || !listener->titleChanged) return;
    char title[256];
    std::snprintf(title, sizeof title, "Powerhunt - %s", text);
    std::lock_guard<std::mutex> guard(notifyLock);
    listener->titleChanged(title);
}

std::string GetOutputLine(int i) {
    if (i < 0 || i >= kPaneLines) return {};
    std::lock_guard<std::mutex> guard(outputLock);
    return std::string(paneBuffer[i]);
}

void SetPaneListener(const PaneListener* listener) {
    std::lock_guard<std::mutex> guard(notifyLock);
    paneListener.store(listener, std::memory_order_release);
}

void ResetOutputPane() {
    std::lock_guard<std::mutex> guard(outputLock);
    std::memset(paneBuffer, 0, sizeof paneBuffer);
    line0Length = 0;
}
