// One running copy per working folder: the lock that says a copy runs, and the local control socket
// through which subcommands reach that copy. Only the copy's own user may connect, and a caller talks
// only to a copy of its own user.
//
// Both are named from the folder itself, never from a setting or the environment: the lock is the
// file POWERHUNT.LCK inside the folder, and the socket lies in the user's private runtime folder
// under a name made from the folder's device and inode number, so that every spelling of a folder
// (links, "..", a different $XDG_RUNTIME_DIR) meets the same copy and two folders never share one.
// The running copy writes its socket's path into its lock file, so that a subcommand started from
// another environment (cron, su, ssh) finds it too.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// h × 17 + ch over the working folder's full path (signed bytes, wrapping), plus "CpuNumber": the
// instance number a window or a peer may still show. The lock and the socket do not depend on it.
int32_t ComputeInstanceId(const std::string& folder, int32_t cpuNumber);
// "SUM %ld" with the id.
std::string InstanceName(int32_t instanceId);

constexpr const char* kInstanceLockFileName = "POWERHUNT.LCK";

// Where the lock and the socket of a folder are. `socketPath` is "" (with `error` set) when the
// private runtime folder cannot be used or the folder cannot be examined.
struct InstancePlace {
    std::string lockPath;
    std::string socketPath;
    std::string error;
};
InstancePlace FindInstancePlace(const std::string& folder);

enum class LockResult { Taken, HeldByAnother, Failed };
// Takes the folder's single-instance lock, held until exit. Failed (with `error`) when the lock file
// cannot be opened, for example in a folder this user cannot write.
LockResult AcquireInstanceLock(const std::string& folder, std::string* error);

// What a subcommand returns: its standard output and error texts and its exit status.
struct CommandResult {
    std::string out, err;
    int status = 0;
};

// A request: the subcommand's arguments and, for commands that read it, the text of standard input.
struct CommandRequest {
    std::vector<std::string> args;
    std::string input;
};

using CommandHandler = CommandResult (*)(const CommandRequest& request);

// Listens on the folder's control socket on a thread of its own and runs each request with `handler`,
// on that thread. Clients are read side by side: one that says nothing is dropped after a second of
// silence and holds up neither the others nor StopControlSocket. False, with `error`, when the
// socket cannot be opened (the copy then runs without it).
bool StartControlSocket(const std::string& folder, CommandHandler handler, std::string* error);
void StopControlSocket();

// How long a control-socket client may stay silent before it is dropped.
constexpr int kControlClientSilenceMs = 1000;

// Sends a request to the copy running for the folder; false when no copy of this user answers.
bool SendToRunningCopy(const std::string& folder, const CommandRequest& request, CommandResult* result);
