// The settings store over the text-file cache, and the table of every key with its default.
#include "core/settings.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <strings.h>

#include "core/text_file_cache.h"
#include "platform/spin_lock.h"
#include "ui/pane/output_pane.h"

const SettingKey kSettingKeys[] = {
    {"UserName", SettingType::Text, 256, ""},
    {"UserEmailAddr", SettingType::Text, 256, ""},
    {"TeamName", SettingType::Text, 256, ""},
    {"ServerName", SettingType::Text, 256, ""},
    {"ServerPort", SettingType::Text, 6, ""},
    {"ProxyName", SettingType::Text, 256, ""},
    {"ProxyPort", SettingType::Text, 6, ""},
    {"DIALUP", SettingType::Integer, 20, "0"},
    {"Password", SettingType::Text, 256, ""},
    {"UserID", SettingType::Integer, 20, "0"},
    {"LastConnection", SettingType::Text, 256, ""},
    {"DisplayFrequency", SettingType::Integer, 20, "30"},
    {"SaveFrequency", SettingType::Integer, 20, "15"},
    {"Priority", SettingType::Integer, 20, "1"},
    {"HideIcon", SettingType::Integer, 20, "0"},
    {"TrayIcon", SettingType::Integer, 20, "1"},
    {"NoSave", SettingType::Integer, 20, "0"},
    {"AutoInstall", SettingType::Integer, 20, "0"},
    {"ForceAVL", SettingType::Integer, 20, "0"},
    {"ForceDisplay", SettingType::Integer, 20, "0"},
    {"WorkPower", SettingType::Integer, 20, "-1"},
    {"CpuType", SettingType::Integer, 20, "0"},
    {"CpuSpeed", SettingType::Integer, 20, "0"},
    {"Cpus", SettingType::Integer, 20, "0"},
    {"CpuNumber", SettingType::Integer, 20, "0"},
    {"Verbose", SettingType::Integer, 20, "0"},
    {"Hidden", SettingType::Integer, 20, "0"},
    {"Server", SettingType::Integer, 20, "0"},
    {"Left", SettingType::Integer, 20, "0"},
    {"Top", SettingType::Integer, 20, "0"},
    {"Right", SettingType::Integer, 20, "0"},
    {"Bottom", SettingType::Integer, 20, "0"},
    {"MaxExponents", SettingType::Integer, 20, "20"},
    // Megabytes the general search may spend on its tables of sums of two powers (0: none).
    {"PairSumMemory", SettingType::Integer, 20, "1024"},
    // Computing copies this folder runs, each in a sub-folder worker-1 … (empty: none, the folder
    // computes itself; 0: one per processor the program may use).
    {"Workers", SettingType::Text, 20, ""},
    // Addresses that messages name, and the external address the work server uses to find its own
    // local address (a UDP connect, which sends nothing).
    {"ContactAddress", SettingType::Text, 256, "results@powerhunt.example.org"},
    {"CheckpointAddress", SettingType::Text, 256, "checkpoints@powerhunt.example.org"},
    {"ProbeAddress", SettingType::Text, 256, "192.0.2.1"},
};
const int kSettingKeyCount = static_cast<int>(sizeof kSettingKeys / sizeof kSettingKeys[0]);

namespace {

// Guards the settings lines: every lookup, change and rewrite, and the first load.
SpinLock settingsLock;
std::atomic<int> lastWriteError{0};

bool Rewrite(TextFileEntry* entry) {
    if (RewriteTextFile(entry)) return true;
    lastWriteError.store(errno);
    return false;
}

// Read whole and never cut: a settings file of many lines must neither lose its later lines at the
// next rewrite nor refuse a new setting (the user number the server gives, a sealed password).
TextFileEntry* SettingsEntry() { return OpenTextFile(kSettingsFileName, true); }

// True when `line` starts with `key` (any case) followed by "=".
bool LineHasKey(const std::string& line, const char* key) {
    size_t n = std::strlen(key);
    return line.size() > n && strncasecmp(line.c_str(), key, n) == 0 && line[n] == '=';
}

void CopyCut(char* buffer, int capacity, const char* text) {
    if (capacity <= 0) return;
    std::snprintf(buffer, static_cast<size_t>(capacity), "%s", text);
}

}  // namespace

const SettingKey* FindSettingKey(const char* key) {
    for (const SettingKey& entry : kSettingKeys)
        if (strcasecmp(entry.key, key) == 0) return &entry;
    return nullptr;
}

void GetSetting(const char* key, char* buffer, int capacity, const char* defaultText) {
    std::lock_guard<SpinLock> guard(settingsLock);
    TextFileEntry* entry = SettingsEntry();
    if (entry) {
        for (const std::string& line : entry->lines) {
            if (LineHasKey(line, key)) {
                CopyCut(buffer, capacity, line.c_str() + std::strlen(key) + 1);
                return;
            }
        }
    }
    CopyCut(buffer, capacity, defaultText ? defaultText : "");
}

std::string GetSettingText(const char* key) {
    const SettingKey* known = FindSettingKey(key);
    int capacity = known ? known->capacity : 256;
    char buffer[256];
    GetSetting(key, buffer, capacity, known ? known->defaultValue : nullptr);
    return buffer;
}

int32_t ParseSettingInteger(const char* text) {
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    int64_t value = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        value = value * 10 + (*p++ - '0');
        if (value > (int64_t{1} << 32)) value = int64_t{1} << 32;  // saturates instead of overflowing
    }
    if (negative) value = -value;
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

int32_t GetSettingInt(const char* key, int32_t defaultValue) {
    char defaultText[20];
    std::snprintf(defaultText, sizeof defaultText, "%d", defaultValue);
    char buffer[20];
    GetSetting(key, buffer, sizeof buffer, defaultText);
    return ParseSettingInteger(buffer);
}

int32_t GetSettingInt(const char* key) {
    const SettingKey* known = FindSettingKey(key);
    return GetSettingInt(key, known ? ParseSettingInteger(known->defaultValue) : 0);
}

bool SetSetting(const char* key, const char* value) {
    std::string line = std::string(key) + "=" + value;
    if (line.size() > static_cast<size_t>(kMaxTextLineLength)) line.resize(kMaxTextLineLength);
    bool stored = true;
    {
        std::lock_guard<SpinLock> guard(settingsLock);
        TextFileEntry* entry = SettingsEntry();
        if (!entry) return false;
        bool found = false;
        for (std::string& existing : entry->lines) {
            if (LineHasKey(existing, key)) {
                if (strcasecmp(existing.c_str(), line.c_str()) == 0) return true;
                existing = line;
                found = true;
                break;
            }
        }
        if (!found) {
            entry->lines.push_back(line);
            entry->count = static_cast<int32_t>(entry->lines.size());
        }
        stored = Rewrite(entry);
    }
    // Said in the pane, outside the lock, whoever changed the setting (a dialog, the network client).
    if (!stored) PrintOutput(SettingsNotWrittenMessage().c_str());
    return stored;
}

bool SetSettingInt(const char* key, int32_t value) {
    char text[20];
    std::snprintf(text, sizeof text, "%d", value);
    return SetSetting(key, text);
}

int LastSettingsWriteError() { return lastWriteError.load(); }

std::string SettingsNotWrittenMessage() {
    return std::string("Cannot write ") + kSettingsFileName + ": " + std::strerror(lastWriteError.load()) +
           "; the change is not saved.\n";
}
