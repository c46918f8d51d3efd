// What the Preferences, Priority, Huntlink and icon commands do, without a toolkit.
#pragma once
#include <cstdint>

// Stores both frequencies, each raised to at least 1. False when the settings file could not be
// written (SettingsNotWrittenMessage says why).
bool ApplyPreferences(int32_t saveMinutes, int32_t displaySeconds);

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
constexpr const char* kHiddenModeWarning =
    "WARNING: It is recommended that you create a shortcut to Powerhunt.exe and define a shortcut key.  If you "
    "do not do this you will be unable to activate Powerhunt once you minimize it.";
