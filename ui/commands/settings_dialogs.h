// What the Preferences, Priority, Huntlink and icon commands do, without a toolkit.
#pragma once
#include <cstdint>

// Stores both frequencies, each raised to at least 1. False when the settings file could not be
// written (SettingsNotWrittenMessage says why).
bool ApplyPreferences(int32_t saveMinutes, int32_t displaySeconds);
// The periods the timer works with: a stored value below 1 (written by hand) counts as 1.
int32_t SaveMinutesInUse();
int32_t DisplaySecondsInUse();

// Taken as unsigned: 0 becomes 1, anything above 10 becomes 10.
int32_t ClampPriority(uint32_t level);
// Stores the clamped level; it applies from the next start of a computation. False as above.
bool ApplyPriorityLevel(uint32_t level);

// The Huntlink field on opening: "WorkPower", or 0 when it is negative.
int32_t HuntlinkFieldValue();
// Stores "WorkPower" and starts the upload poller unless it runs.
void ApplyHuntlink(int32_t power);
// Filled by the program's start-up when the network client is built.
extern void (*StartUploadPollerHook)();

// The tray icon and hidden-mode switches; each stores both settings.
void ToggleTrayIcon();
void ToggleHiddenMode();
// Without a tray icon a minimised window is hidden; what brings it back here is a second start, which
// asks the running copy to show its window.
constexpr const char* kHiddenModeWarning =
    "WARNING: Without an icon, Powerhunt hides its window when you minimize it.  To bring the window back, "
    "start Powerhunt again for the same folder (from the applications menu, or with powerhunt -W FOLDER): the "
    "running copy shows its window.";
