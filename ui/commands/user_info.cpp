// The User Information dialog's effects.
#include "ui/commands/user_info.h"

#include <random>

#include "core/outbox.h"
#include "core/password.h"
#include "core/results.h"
#include "core/settings.h"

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

void ApplyUserInfo(const UserInfo& info, const std::string& newPassword) {
    std::string current = LoadPassword();
    if (newPassword != current) {
        if (!current.empty()) {
            std::string notice = std::string("PASSWORD=") + ProtectPassword(current);
            AddOutboxLine(notice.c_str());
        }
        StorePassword(newPassword);
    }
    auto cut = [](const std::string& text, size_t n) { return text.substr(0, n); };
    SetSetting("UserName", cut(info.userName, 255).c_str());
    SetSetting("UserEmailAddr", cut(info.email, 255).c_str());
    SetSetting("TeamName", cut(info.teamName, 255).c_str());
    SetSetting("ServerName", cut(info.serverName, 255).c_str());
    SetSetting("ServerPort", cut(info.serverPort, 5).c_str());
    SetSetting("ProxyName", cut(info.proxyName, 255).c_str());
    SetSetting("ProxyPort", cut(info.proxyPort, 5).c_str());
    SetSettingInt("Dialup", info.dialup);
    SetSettingInt("CpuSpeed", info.cpuSpeed);
    if (info.cpuType != 0) SetSettingInt("CpuType", info.cpuType);
}

void WriteUserLine() {
    std::string name = GetSettingText("UserName"), mail = GetSettingText("UserEmailAddr"),
                team = GetSettingText("TeamName");
    if (name.empty() && mail.empty() && team.empty()) return;
    std::string line = "User:";
    if (!name.empty()) line += " Name " + name;
    if (!mail.empty()) line += " Mail " + mail;
    if (!team.empty()) line += " Team " + team;
    line += "\n";
    if (line.size() > 255) line = line.substr(0, 254) + "\n";
    AppendResultsFile(line.c_str());
}
