// Default (empty) hooks into the layers above the core.
#include "core/hooks.h"

#include <cstdio>

void (*UploadCheckHook)() = nullptr;
void (*MenuStateHook)(int state) = nullptr;
void (*TrayIconHook)(int action, const char* tip) = nullptr;
void (*ShowMessageHook)(const char* text, const char* caption, int icon) = nullptr;
bool (*ComputeCheckHook)(std::string* summary) = nullptr;
void (*ProgressSaveHook)() = nullptr;

// Each wrapper reads its hook once: threads in their last steps may call it while the front end
// changes it.
void UploadCheck() {
    if (auto hook = UploadCheckHook) hook();
}

void UpdateTrayIcon(int action, const char* tip) {
    if (auto hook = TrayIconHook) hook(action, tip);
}

void ShowMessage(const char* text, const char* caption, int icon) {
    if (auto hook = ShowMessageHook) hook(text, caption, icon);
}

void BeforeProgressSave() {
    if (auto hook = ProgressSaveHook) hook();
}
