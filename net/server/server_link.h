// The pieces of the client's connection code that the work server uses too: the packed time stamp,
// the port text, the online test and the one-call send. Kept here under server names so that this
// library does not depend on the client's.
#pragma once
#include <cstdint>

// 32-bit packed UTC time: bits 26-31 (year - 2000) mod 64, 20-25 second, 14-19 minute, 9-13 hour,
// 5-8 month, 0-4 day of the month.
uint32_t ServerPackedTimeAt(int64_t seconds);
// The packed time of NowSeconds() (the test clock when one is set).
uint32_t ServerPackedTime();

inline int PackedYearOf(uint32_t t) { return static_cast<int>(t >> 26); }
inline int PackedSecondOf(uint32_t t) { return static_cast<int>((t >> 20) & 63); }
inline int PackedMinuteOf(uint32_t t) { return static_cast<int>((t >> 14) & 63); }
inline int PackedHourOf(uint32_t t) { return static_cast<int>((t >> 9) & 31); }
inline int PackedMonthOf(uint32_t t) { return static_cast<int>((t >> 5) & 15); }
inline int PackedDayOf(uint32_t t) { return static_cast<int>(t & 31); }

// Port text to a port in network byte order: the decimal value, 21 when it is not positive (empty or
// invalid text included). A value above 65535 keeps its low 16 bits, as a 16-bit conversion does.
uint16_t ServerParsePort(const char* text);

// With "DIALUP" 0 or 2 always true; with a dial-up connection, true when a network interface other
// than the loopback is up with a default route.
bool ServerIsConnected();

// Sends the whole NUL-terminated text in one call and ignores the result. Never raises SIGPIPE: a
// client that has gone away must not end the server.
void ServerSendText(int socket, const char* text);
