// What "Enter Huntlink" does (the power of the work to fetch from the work server), without a toolkit:
// the dialog and "powerhunt-cli huntlink POWER" both call it.
#pragma once
#include <cstdint>
#include <string>

// The value the power field shows on opening: "WorkPower", or 0 when network mode is off.
int32_t HuntlinkOpeningPower();

// The OK of the dialog with the field's text. A power of 0 (any power) or more is stored as
// "WorkPower" and the upload poller is started unless it runs; returns true. Otherwise returns false
// with the message to show in `message`, and nothing changes: when "DIALUP" is 0 (the command is not
// available for manual reservation) or when the text is not a whole number of 0 or more.
bool EnterHuntlink(const char* fieldText, std::string* message);

constexpr const char* kHuntlinkNeedsConnection =
    "Get work from the server needs a dial-up or network connection (User Information)";
constexpr const char* kHuntlinkBadPower = "Please enter a power of 0 or more (0=any power)";
