// The User Information dialog without a toolkit: its fields, the random password, the password
// notice for the work server, and the "User:" line of the results file.
#pragma once
#include <cstdint>
#include <string>

struct UserInfo {
    std::string userName, email, teamName;
    std::string serverName, serverPort, proxyName, proxyPort;
    int32_t cpuType = 0;   // 0 none selected (kept as it is)
    int32_t cpuSpeed = 0;
    int32_t cpuNumber = 0; // shown only
    int32_t cpus = 0;      // shown only
    int32_t dialup = 0;    // 0 manual, 1 dial-up, 2 network
};

// The current values (the password is not part of it).
UserInfo LoadUserInfo();

// Ten characters from 0-9, A-Z, a-z, drawn from a generator seeded with `seed`.
std::string RandomPassword(uint32_t seed);

// The first field that does not fit, as a message naming the field and its limit, or an empty text:
// the texts hold one line that the settings file keeps whole (at most 240 to 245 characters, by the
// length of the setting's name), a port is empty or a number from 1 to 65535,
// and the password holds at most 140 characters (what its sealed form leaves room for). A value that
// does not fit is refused rather than cut.
std::string CheckUserInfo(const UserInfo& info, const std::string& newPassword);

// "OK": stores the fields and, when the password changes from a non-empty one, queues the notice
// "PASSWORD=" with the previous password (protected) for the server. Returns "" when everything was
// stored, else the message that says which file could not be written and why; a notice that cannot be
// queued leaves the password as it was (the server would not learn of the change).
std::string ApplyUserInfo(const UserInfo& info, const std::string& newPassword);

// After the dialog closes by either button: the "User:" line in the results file when any of the
// three names is set. False when it could not be written.
bool WriteUserLine();
