// Socket helpers of the network client: names and ports, whole-text sends, the proxy's status lines
// and the "is this computer online" test. The work server uses ParsePort, IsConnected and SendText too.
#pragma once
#include <cstdint>

// Client result codes of the connection (the conversation's own codes are in client_protocol.h).
constexpr int kNotConnected = -970;
constexpr int kNoSocket = -969;
constexpr int kProxyRefused = -971;

// A connect, a send or a proxy answer that takes longer than this fails. The platform default for a
// connect can be minutes; a dead server must not hold the poller (and so shutdown) that long.
constexpr int kSocketWaitLimitMilliseconds = 30000;
// Every wait on a socket is cut into slices of this length, so that ShuttingDown is seen promptly.
constexpr int kSocketWaitSliceMilliseconds = 100;

// The decimal value of `text`; empty, invalid or non-positive text gives 21. Network byte order.
uint16_t ParsePort(const char* text);

// An IPv4 address in network byte order: a dotted address directly, otherwise the first address of a
// name lookup; 0 for an empty name or a failed lookup.
uint32_t ResolveHost(const char* name);

// Sends the whole NUL-terminated text, looping on partial sends (never raises SIGPIPE). Gives up on an
// error, after kSocketWaitLimitMilliseconds without progress, or when ShuttingDown is set. Callers of
// the protocol ignore the result: a failed send shows up as a closed connection at the next receive.
bool SendText(int socket, const char* text);

// Reads one line byte by byte into `buffer` (limit bytes, terminator included). "\n" ends the line and
// is not stored; a "\r" before it stays. Returns the length, or kProxyRefused on a line that does not
// fit, a closed connection, an error, a wait beyond kSocketWaitLimitMilliseconds, or shutdown.
int ReadProxyLine(int socket, char* buffer, int limit);

// "DIALUP" 0 (manual) or 2 (network): true. Dial-up: true when an interface other than loopback is up
// and carries a default route.
bool IsConnected();

// Reads the route table and interface flags below `root` instead of "/" (tests; nullptr resets).
void SetNetworkStateRootForTesting(const char* root);
