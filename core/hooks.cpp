// Default (empty) hooks into the layers above the core.
#include "core/hooks.h"

#include <cstdio>

void (*UploadCheckHook)() = nullptr;
void (*MenuStateHook)(int state) = nullptr;
void (*TrayIconHook)(int action, const char* tip) = nullptr;
void (*ShowMessageHook)(const char* text, const char* caption, int icon) = nullptr;
bool (*ComputeCheckHook)(std::string* summary) = nullptr;

void UploadCheck() {
    if (UploadCheckHook) UploadCheckHook();
}

void UpdateTrayIcon(int action, const char* tip) {
    if (TrayIconHook) TrayIconHook(action, tip);
}

void ShowMessage(const char* text, const char* caption, int icon) {
    if (ShowMessageHook) ShowMessageHook(text, caption, icon);
}
