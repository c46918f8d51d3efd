// The User Information dialog's effects.
#include "ui/commands/user_info.h"

#include <cerrno>
#include <cstring>
#include <random>

#include "core/outbox.h"
#include "core/password.h"
#include "core/results.h"
#include "core/settings.h"
#include "core/text_file_cache.h"
#include "ui/pane/output_pane.h"

UserInfo LoadUserInfo() {
    UserInfo info;
    info.userName = GetSettingText("UserName");
    info.email = GetSettingText("UserEmailAddr");
    info.teamName = GetSettingText("TeamName");
    info.serverName = GetSettingText("ServerName");
    info.serverPort = GetSettingText("ServerPort");
    info.proxyName = GetSettingText("ProxyName");
    info.proxyPort = GetSettingText("ProxyPort");
    info.cpuType = GetSettingInt("CpuType");
    info.cpuSpeed = GetSettingInt("CpuSpeed");
    info.cpuNumber = GetSettingInt("CpuNumber");
    info.cpus = GetSettingInt("Cpus");
    info.dialup = GetSettingInt("DIALUP");
    return info;
}

std::string RandomPassword(uint32_t seed) {
    std::minstd_rand generator(seed == 0 ? 1 : seed);
    std::string password;
    for (int i = 0; i < 10; ++i) {
        uint32_t r = static_cast<uint32_t>(generator()) % 62;
        password += static_cast<char>(r < 10 ? '0' + r : r < 36 ? 'A' + (r - 10) : 'a' + (r - 36));
    }
    return password;
}

namespace {

bool OneLine(const std::string& text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    return true;
}

bool PortFits(const std::string& port) {
    if (port.empty()) return true;
    if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return false;
    const long value = std::stol(port);
    return value >= 1 && value <= 65535;
}

}  // namespace

std::string CheckUserInfo(const UserInfo& info, const std::string& newPassword) {
    struct Text {
        const char *field, *key;
        const std::string* value;
    };
    const Text texts[] = {{"user name", "UserName", &info.userName},
                          {"e-mail address", "UserEmailAddr", &info.email},
                          {"team name", "TeamName", &info.teamName},
                          {"server", "ServerName", &info.serverName},
                          {"proxy", "ProxyName", &info.proxyName}};
    for (const Text& text : texts) {
        // The settings file reads back lines of at most 254 characters, "Key=" included: a longer
        // value would come back cut.
        const size_t limit = static_cast<size_t>(kMaxTextLineLength - 1) - std::strlen(text.key) - 1;
        if (text.value->size() > limit)
            return std::string("The ") + text.field + " holds at most " + std::to_string(limit) +
                   " characters";
        if (!OneLine(*text.value))
            return std::string("The ") + text.field + " must be one line without control characters";
    }
    if (!PortFits(info.serverPort)) return "The server port must be a number from 1 to 65535";
    if (!PortFits(info.proxyPort)) return "The proxy port must be a number from 1 to 65535";
    if (newPassword.size() > kMaxPasswordLength) return "The password holds at most 140 characters";
    if (!OneLine(newPassword)) return "The password must be one line without control characters";
    return {};
}

std::string ApplyUserInfo(const UserInfo& info, const std::string& newPassword) {
    std::string current = LoadPassword();
    bool stored = true;
    if (newPassword != current) {
        if (!current.empty()) {
            std::string notice = std::string("PASSWORD=") + ProtectPassword(current);
            if (!AddOutboxLine(notice.c_str())) {
                std::string failure = std::string("Cannot write ") + kOutboxFileName + ": " +
                                      std::strerror(errno) + "; nothing is changed.\n";
                PrintOutput(failure.c_str());
                return failure;
            }
        }
        stored = StorePassword(newPassword);
    }
    auto cut = [](const std::string& text, size_t n) { return text.substr(0, n); };
    stored = SetSetting("UserName", cut(info.userName, 255).c_str()) && stored;
    stored = SetSetting("UserEmailAddr", cut(info.email, 255).c_str()) && stored;
    stored = SetSetting("TeamName", cut(info.teamName, 255).c_str()) && stored;
    stored = SetSetting("ServerName", cut(info.serverName, 255).c_str()) && stored;
    stored = SetSetting("ServerPort", cut(info.serverPort, 5).c_str()) && stored;
    stored = SetSetting("ProxyName", cut(info.proxyName, 255).c_str()) && stored;
    stored = SetSetting("ProxyPort", cut(info.proxyPort, 5).c_str()) && stored;
    stored = SetSettingInt("Dialup", info.dialup) && stored;
    stored = SetSettingInt("CpuSpeed", info.cpuSpeed) && stored;
    if (info.cpuType != 0) stored = SetSettingInt("CpuType", info.cpuType) && stored;
    return stored ? std::string() : SettingsNotWrittenMessage();
}

bool WriteUserLine() {
    std::string name = GetSettingText("UserName"), mail = GetSettingText("UserEmailAddr"),
                team = GetSettingText("TeamName");
    if (name.empty() && mail.empty() && team.empty()) return true;
    std::string line = "User:";
    if (!name.empty()) line += " Name " + name;
    if (!mail.empty()) line += " Mail " + mail;
    if (!team.empty()) line += " Team " + team;
    line += "\n";
    if (line.size() > 255) line = line.substr(0, 254) + "\n";
    return AppendResultsFile(line.c_str());
}
