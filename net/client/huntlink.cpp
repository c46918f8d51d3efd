// The Huntlink command: the check of its power field and the start of the upload poller.
#include "net/client/huntlink.h"

#include <climits>

#include "core/run_state.h"
#include "core/settings.h"
#include "net/client/upload_schedule.h"

int32_t HuntlinkOpeningPower() {
    int32_t power = GetSettingInt("WorkPower");
    return power < 0 ? 0 : power;
}

bool EnterHuntlink(const char* fieldText, std::string* message) {
    message->clear();
    if (GetSettingInt("DIALUP") == 0) {
        *message = kHuntlinkNeedsConnection;
        return false;
    }
    const char* p = fieldText;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '+') ++p;
    int64_t power = 0;
    bool digits = false;
    for (; *p >= '0' && *p <= '9'; ++p) {
        digits = true;
        power = power * 10 + (*p - '0');
        if (power > INT32_MAX) break;
    }
    while (*p == ' ' || *p == '\t') ++p;
    if (!digits || *p != '\0' || power > INT32_MAX) {
        *message = kHuntlinkBadPower;
        return false;
    }
    SetSettingInt("WorkPower", static_cast<int32_t>(power));
    if (PollRunning.load() == 0) StartUploadPoller();
    return true;
}
