// Socket helpers: port and name parsing, bounded sends and proxy line reads, the online test.
#include "net/client/socket_io.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/settings.h"
#include "platform/clock.h"
#include "platform/shutdown.h"

namespace {

std::string networkStateRoot;  // "" for the real system; set only by tests before use

// Waits until the socket is ready for `events`, in slices so that shutdown is seen. True when ready
// (or in error, which the next call reports), false on shutdown or after the wait limit.
bool WaitForSocket(int socket, short events, int64_t deadline) {
    while (ShuttingDown.load() == 0) {
        int64_t left = deadline - SteadyMilliseconds();
        if (left <= 0) return false;
        pollfd entry{socket, events, 0};
        int ready =
            poll(&entry, 1,
                 static_cast<int>(left < kSocketWaitSliceMilliseconds ? left : kSocketWaitSliceMilliseconds));
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return true;
    }
    return false;
}

bool ReadSmallFile(const std::string& path, std::string* out) {
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file) return false;
    char chunk[4096];
    size_t got;
    out->clear();
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0 && out->size() < (1u << 20))
        out->append(chunk, got);
    std::fclose(file);
    return true;
}

bool InterfaceIsUp(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return false;
    std::string flags;
    if (!ReadSmallFile(networkStateRoot + "/sys/class/net/" + name + "/flags", &flags)) return false;
    return (std::strtoul(flags.c_str(), nullptr, 16) & 0x1) != 0;  // IFF_UP
}

}  // namespace

uint16_t ParsePort(const char* text) {
    long value = 0;
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    bool digits = false;
    for (; *p >= '0' && *p <= '9'; ++p) {
        digits = true;
        if (value < 100000) value = value * 10 + (*p - '0');
    }
    if (!digits || negative || value <= 0) value = 21;
    return htons(static_cast<uint16_t>(value));
}

uint32_t ResolveHost(const char* name) {
    if (name == nullptr || *name == '\0') return 0;
    in_addr address{};
    if (inet_pton(AF_INET, name, &address) == 1) return address.s_addr;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr) return 0;
    uint32_t result = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(found);
    return result;
}

bool SendText(int socket, const char* text) {
    size_t length = std::strlen(text), sent = 0;
    int64_t deadline = SteadyMilliseconds() + kSocketWaitLimitMilliseconds;
    while (sent < length) {
        ssize_t n = send(socket, text + sent, length - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            deadline = SteadyMilliseconds() + kSocketWaitLimitMilliseconds;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitForSocket(socket, POLLOUT, deadline)) return false;
            continue;
        }
        return false;
    }
    return true;
}

int ReadProxyLine(int socket, char* buffer, int limit) {
    int length = 0;
    int64_t deadline = SteadyMilliseconds() + kSocketWaitLimitMilliseconds;
    for (;;) {
        char byte;
        ssize_t n = recv(socket, &byte, 1, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitForSocket(socket, POLLIN, deadline)) return kProxyRefused;
            continue;
        }
        if (n <= 0) return kProxyRefused;
        if (byte == '\n') break;
        if (length + 1 >= limit) return kProxyRefused;  // no room left for the terminator
        buffer[length++] = byte;
    }
    buffer[length] = '\0';
    return length;
}

bool IsConnected() {
    int32_t dialup = GetSettingInt("DIALUP");
    if (dialup == 0 || dialup == 2) return true;
    // /proc/net/route: Iface Destination Gateway Flags RefCnt Use Metric Mask ...; hexadecimal fields.
    std::string table;
    if (!ReadSmallFile(networkStateRoot + "/proc/net/route", &table)) return false;
    size_t lineStart = table.find('\n');  // the first line is the header
    while (lineStart != std::string::npos && lineStart + 1 < table.size()) {
        size_t lineEnd = table.find('\n', lineStart + 1);
        std::string line = table.substr(
            lineStart + 1, lineEnd == std::string::npos ? std::string::npos : lineEnd - lineStart - 1);
        lineStart = lineEnd;
        char name[64];
        unsigned long destination = 1, gateway = 0, flags = 0, refs = 0, use = 0, metric = 0, mask = 1;
        if (std::sscanf(line.c_str(), "%63s %lx %lx %lx %lu %lu %lu %lx", name, &destination, &gateway,
                        &flags, &refs, &use, &metric, &mask) != 8)
            continue;
        if (destination != 0 || mask != 0 || (flags & 0x1) == 0) continue;  // default route, RTF_UP
        if (std::strcmp(name, "lo") == 0) continue;
        if (InterfaceIsUp(name)) return true;
    }
    return false;
}

void SetNetworkStateRootForTesting(const char* root) { networkStateRoot = root ? root : ""; }
