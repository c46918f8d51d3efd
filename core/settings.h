// The settings file "POWERHUNT.INI": key=value lines in the text-file cache, keys compared without
// regard to case, the first line with a key deciding its value. Every key the program knows, with its
// type and default, is in kSettingKeys.
#pragma once
#include <cstdint>
#include <string>

constexpr const char* kSettingsFileName = "POWERHUNT.INI";

enum class SettingType { Text, Integer };

struct SettingKey {
    const char* key;
    SettingType type;
    int capacity;             // text buffer size, terminator included (texts only)
    const char* defaultValue; // decimal for integers
};

extern const SettingKey kSettingKeys[];
extern const int kSettingKeyCount;

// The table entry of `key` (case-insensitive), or nullptr.
const SettingKey* FindSettingKey(const char* key);

// Fills `buffer` (capacity bytes, terminator included) with the value, or the default, or "".
void GetSetting(const char* key, char* buffer, int capacity, const char* defaultText);
// The value cut to `capacity` − 1 characters; the default of kSettingKeys when the key is missing.
std::string GetSettingText(const char* key);
// The value as a signed 32-bit integer (leading white space, sign, digits; no digits give 0).
int32_t GetSettingInt(const char* key, int32_t defaultValue);
// As above, with the default of kSettingKeys.
int32_t GetSettingInt(const char* key);

// Replaces the first line of the key (or appends one) and rewrites the file; a line that is already
// equal without regard to case is left alone and nothing is written. False when the file could not be
// written: the change then holds in memory only (LastSettingsWriteError tells why).
bool SetSetting(const char* key, const char* value);
bool SetSettingInt(const char* key, int32_t value);
// The errno of the last failed rewrite of the settings file, 0 before any.
int LastSettingsWriteError();
// "Cannot write POWERHUNT.INI: REASON; the change is not saved.\n" with the last failure's reason.
std::string SettingsNotWrittenMessage();

// Parses a decimal the way integer settings are read (exposed for the queue and the dialogs).
int32_t ParseSettingInteger(const char* text);
