// The work server: the listener thread that serves one client at a time, the statistics clock that
// asks for the hourly reservation expiry, and the server's side of the line protocol.
#pragma once
#include <string>

constexpr int kServerLineLimit = 4096;       // a line of this many characters is refused
constexpr int kServerTimeLimitSeconds = 15;  // a connection gets no more data after this
// 500 clients connecting at once fit in the accept queue; at 128 the kernel dropped their handshakes
// and they stalled on its retransmission timers (36 conversations a second instead of 726, measured
// with bench/net/server_load).
constexpr int kServerListenBacklog = 1024;

// Result codes of ServerConversation (0: "END" or shut-down).
constexpr int kServerReceiveError = -1000;
constexpr int kServerLineTooLong = -999;
constexpr int kServerBadId = -998;
constexpr int kServerOtherUser = -997;
constexpr int kServerNotIdentified = -996;
constexpr int kServerBadPassText = -995;
constexpr int kServerWrongPassword = -994;
constexpr int kServerNoPassword = -993;
constexpr int kServerTimeout = -986;
constexpr int kServerNoWork = -985;
constexpr int kServerBadGetWork = -984;
constexpr int kServerBadInfo = -972;
constexpr int kServerUnknownCommand = -974;
constexpr int kServerNewUserTwice = -968;
constexpr int kServerNoSuchUser = -967;

// Sets the statistics request and starts StatisticsTimer and ServerListener, once. Called at start-up
// when "Server" is non-zero. The threads end at their next check (within half a second; a
// conversation in progress within 100 ms) once ShuttingDown is set or StopServer is called, and
// clear ServerClockRunning and ListenerRunning as they end.
void StartServer();
// Asks both threads to end and waits until they have.
void StopServer();
// True when the listener could not open, bind or listen: the server part has ended (the statistics
// clock with it) and serves nothing until the next StartServer.
bool ServerFailed();
// Asks the listener to load, before its next connection, the work files written since it started.
// Any thread.
void RequestWorkFileReload();

// The thread bodies.
void StatisticsTimer();
void ServerListener();

// Serves one accepted, non-blocking socket; 0 or a negative code. A client that closes its side
// without "END" ends the conversation at once with the timeout's code.
int ServerConversation(int socket);
// Sends "Err=%d\n" and appends the same text to ERRORS.LOG.
void SendServerError(int socket, int code);

// The address the listener announces, dotted, or "" when none is found.
std::string FindLocalAddress();

// Tests: the listener binds this dotted address instead of any local address, on `port` (0: the
// system picks one; -1: "ServerPort" as usual). nullptr returns to the normal binding.
void SetServerListenForTesting(const char* dottedAddress, int port);
// The port the listener has bound (host order), 0 before it has.
int ServerListeningPort();
// Tests: called with every line before it is acted on.
extern void (*ServerLineHook)(const char* line);
