#include "tests/support/pane_capture.h"

#include <mutex>

#include "ui/pane/output_pane.h"

namespace {

std::mutex captureLock;
std::vector<std::string> captured;
std::string title;

void OnLines(const char* const* lines, int count) {
    std::lock_guard<std::mutex> guard(captureLock);
    for (int i = 0; i < count; ++i) captured.emplace_back(lines[i]);
}

void OnLast(const char* line) {
    std::lock_guard<std::mutex> guard(captureLock);
    captured.emplace_back(line);
}

void OnTitle(const char* text) {
    std::lock_guard<std::mutex> guard(captureLock);
    title = text;
}

const PaneListener kCaptureListener{OnLines, OnLast, OnTitle};

}  // namespace

PaneCapture::PaneCapture() {
    Clear();
    SetPaneListener(&kCaptureListener);
}

PaneCapture::~PaneCapture() { SetPaneListener(nullptr); }

std::vector<std::string> PaneCapture::Lines() const {
    std::lock_guard<std::mutex> guard(captureLock);
    return captured;
}

std::string PaneCapture::Text() const {
    std::string text;
    for (const std::string& line : Lines()) text += line + "\n";
    return text;
}

bool PaneCapture::Contains(const std::string& fragment) const { return Count(fragment) > 0; }

int PaneCapture::Count(const std::string& fragment) const {
    int n = 0;
    for (const std::string& line : Lines())
        if (line.find(fragment) != std::string::npos) ++n;
    return n;
}

std::string PaneCapture::Title() const {
    std::lock_guard<std::mutex> guard(captureLock);
    return title;
}

void PaneCapture::Clear() {
    std::lock_guard<std::mutex> guard(captureLock);
    captured.clear();
    title.clear();
}
