// Preferences, Priority, Huntlink and the icon switches.
#include "ui/commands/settings_dialogs.h"

#include "core/hooks.h"
#include "core/run_state.h"
#include "core/settings.h"

void (*StartUploadPollerHook)() = nullptr;

namespace {
int32_t AtLeastOne(int32_t value) { return value < 1 ? 1 : value; }
}  // namespace

bool ApplyPreferences(int32_t saveMinutes, int32_t displaySeconds) {
    bool saved = SetSettingInt("SaveFrequency", AtLeastOne(saveMinutes));
    return SetSettingInt("DisplayFrequency", AtLeastOne(displaySeconds)) && saved;
}

int32_t SaveMinutesInUse() { return AtLeastOne(GetSettingInt("SaveFrequency")); }
int32_t DisplaySecondsInUse() { return AtLeastOne(GetSettingInt("DisplayFrequency")); }

int32_t ClampPriority(uint32_t level) {
    if (level == 0) return 1;
    if (level > 10) return 10;
    return static_cast<int32_t>(level);
}

bool ApplyPriorityLevel(uint32_t level) { return SetSettingInt("Priority", ClampPriority(level)); }

int32_t HuntlinkFieldValue() {
    int32_t power = GetSettingInt("WorkPower");
    return power < 0 ? 0 : power;
}

void ApplyHuntlink(int32_t power) {
    SetSettingInt("WorkPower", power);
    if (!PollRunning.load() && StartUploadPollerHook) StartUploadPollerHook();
}

void ToggleTrayIcon() {
    bool on = GetSettingInt("TrayIcon") == 0;
    int hide = GetSettingInt("HideIcon");
    if (on) {
        hide = 0;
        UpdateTrayIcon(TrayAdd, "Powerhunt 4.0");
    } else {
        UpdateTrayIcon(TrayDelete, "Powerhunt 4.0");
    }
    SetSettingInt("HideIcon", hide);
    SetSettingInt("TrayIcon", on ? 1 : 0);
}

void ToggleHiddenMode() {
    bool on = GetSettingInt("HideIcon") == 0;
    int tray = GetSettingInt("TrayIcon");
    if (on) {
        UpdateTrayIcon(TrayDelete, "Powerhunt 4.0");
        tray = 0;
        ShowMessage(kHiddenModeWarning, "Warning", MessageInformation);
    }
    SetSettingInt("HideIcon", on ? 1 : 0);
    SetSettingInt("TrayIcon", tray);
}
