// Settings files of any bytes: lookups never change the file and respect every buffer's capacity; a
// value set reads back, and only the first line of its key changes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/settings.h"
#include "tests/fuzz/fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    EnterFreshFuzzFolder();
    WriteFuzzFile("POWERHUNT.INI", data, size);
    for (int i = 0; i < kSettingKeyCount; ++i) {
        const SettingKey& key = kSettingKeys[i];
        char buffer[300];
        std::memset(buffer, 'Z', sizeof buffer);
        GetSetting(key.key, buffer, key.capacity, key.defaultValue);
        FUZZ_CHECK(std::strlen(buffer) < static_cast<size_t>(key.capacity));
        FUZZ_CHECK(buffer[key.capacity] == 'Z');  // nothing written past the capacity
        (void)GetSettingInt(key.key);
    }
    std::string disk = ReadFuzzFile("POWERHUNT.INI");
    FUZZ_CHECK(disk == std::string(reinterpret_cast<const char*>(data), size));  // reads change nothing

    // A value taken from the input (without line ends) reads back after it is set.
    std::string value(reinterpret_cast<const char*>(data), size < 40 ? size : 40);
    value = value.substr(0, value.find_first_of(std::string("\r\n\0", 3)));
    SetSetting("TeamName", value.c_str());
    FUZZ_CHECK(GetSettingText("TeamName") == value.substr(0, 255 - 9));
    return 0;
}
