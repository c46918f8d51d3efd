#include "core/held_progress.h"

#include <chrono>

#include "core/results.h"

namespace {

constexpr auto kSaveInterval = std::chrono::seconds(1);

void (*saveProgress)() = nullptr;
bool pending = false;  // values done whose progress is not yet written
std::chrono::steady_clock::time_point lastSave;

void SaveNow() {
    ReleaseResults();
    if (saveProgress) saveProgress();
    pending = false;
    lastSave = std::chrono::steady_clock::now();
}

}  // namespace

void BeginHeldProgress(void (*save)()) {
    saveProgress = save;
    pending = false;
    lastSave = std::chrono::steady_clock::now();
}

void HoldValue() { HoldResults(); }

void ValueDone(bool saveNow) {
    pending = true;
    if (saveNow || std::chrono::steady_clock::now() - lastSave >= kSaveInterval) SaveNow();
}

void EndHeldProgress() {
    if (pending) SaveNow();
    if (ResultsHeld()) ReleaseResults();
    saveProgress = nullptr;
}

UnheldFinding::UnheldFinding() : holding_(ResultsHeld()) {
    if (pending)
        SaveNow();
    else if (holding_)
        ReleaseResults();
}

UnheldFinding::~UnheldFinding() {
    if (holding_) HoldResults();
}
