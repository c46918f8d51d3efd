// Packed time, port text, online test and sending for the work server.
#include "net/server/server_link.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/settings.h"
#include "platform/clock.h"

uint32_t ServerPackedTimeAt(int64_t seconds) {
    time_t t = static_cast<time_t>(seconds);
    struct tm utc;
    gmtime_r(&t, &utc);
    uint32_t year = static_cast<uint32_t>(utc.tm_year + 1900 - 2000) & 63;
    return year << 26 | static_cast<uint32_t>(utc.tm_sec & 63) << 20 |
           static_cast<uint32_t>(utc.tm_min) << 14 | static_cast<uint32_t>(utc.tm_hour) << 9 |
           static_cast<uint32_t>(utc.tm_mon + 1) << 5 | static_cast<uint32_t>(utc.tm_mday);
}

uint32_t ServerPackedTime() { return ServerPackedTimeAt(NowSeconds()); }

uint16_t ServerParsePort(const char* text) {
    long value = ParseSettingInteger(text ? text : "");
    if (value <= 0) value = 21;
    return htons(static_cast<uint16_t>(value));
}

namespace {

// A default route (destination 0) on an interface other than the loopback, with the route up.
bool HasDefaultRoute() {
    FILE* f = std::fopen("/proc/net/route", "r");
    if (!f) return false;
    char line[512];
    bool found = false;
    if (!std::fgets(line, sizeof line, f)) {  // the column titles
        std::fclose(f);
        return false;
    }
    while (!found && std::fgets(line, sizeof line, f)) {
        char iface[64];
        unsigned long destination = 1, gateway = 0, flags = 0;
        if (std::sscanf(line, "%63s %lx %lx %lx", iface, &destination, &gateway, &flags) != 4) continue;
        found = destination == 0 && (flags & 1) != 0 && std::strcmp(iface, "lo") != 0;
    }
    std::fclose(f);
    return found;
}

}  // namespace

bool ServerIsConnected() {
    int mode = GetSettingInt("DIALUP");
    if (mode == 0 || mode == 2) return true;
    return HasDefaultRoute();
}

void ServerSendText(int socket, const char* text) {
    (void)send(socket, text, std::strlen(text), MSG_NOSIGNAL);
}
