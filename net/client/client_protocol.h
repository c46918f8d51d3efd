// The client's side of the line protocol with the work server: one conversation identifies the user,
// proves the password, reports the computer and the user, uploads the outbox, tops the queue up and
// has every queued item confirmed or withdrawn.
#pragma once
#include <cstdint>
#include <string>

// Result codes of ClientConversation (0: "END" sent, or the program is shutting down).
constexpr int kServerClosed = -983;
constexpr int kReceiveError = -982;
constexpr int kConversationTimeout = -986;
constexpr int kAnswerTooLong = -999;
constexpr int kIdentificationRefused = -992;
constexpr int kPasswordRefused = -981;
constexpr int kInfoRefused = -973;
constexpr int kUserRefused = -980;
constexpr int kMailRefused = -979;
constexpr int kTeamRefused = -978;
constexpr int kResultRefused = -977;
constexpr int kNoWorkLine = -976;
constexpr int kConfirmRefused = -975;

// Wire limits: a line holds at most 4095 characters; one receive takes at most 4096 bytes.
constexpr int kMaxAnswerLine = 4096;
constexpr int kReceiveBufferBytes = 4096;
// The whole conversation must be over this many seconds (wall clock) after it started.
constexpr int kConversationSeconds = 15;
// The queue is topped up until it holds this many lines.
constexpr int kQueueTarget = 16;

// Runs one conversation on a connected TCP socket (the caller opens and closes it). Runs on the
// upload poller's thread; the outbox and queue operations take their own locks.
int ClientConversation(int socket);

// The PASS value: the CRC of the password text, without terminator.
uint32_t PasswordCheckValue(const std::string& password);

// A protocol line as DEBUG.TXT shows it: the value of a "PASS=" line is replaced by "********".
std::string MaskProtocolLine(const std::string& line);
