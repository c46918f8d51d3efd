// The User Information dialog's effects.
#include "ui/commands/user_info.h"

#include <cerrno>
#include <cstring>
#include <random>

#include "core/outbox.h"
#include "core/password.h"
#include "core/results.h"
#include "core/settings.h"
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
