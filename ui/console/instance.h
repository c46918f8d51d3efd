// One running copy per working folder and processor: the lock that says a copy runs, and the local
// control socket through which subcommands reach that copy. Only the copy's own user may connect.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// h × 17 + ch over the working folder's full path (signed bytes, wrapping), plus "CpuNumber".
int32_t ComputeInstanceId(const std::string& folder, int32_t cpuNumber);

// "SUM %ld" with the id: the name the lock file and the socket are made from.
std::string InstanceName(int32_t instanceId);

// Takes the single-instance lock; false when another copy holds it. The lock lives until exit.
bool AcquireInstanceLock(const std::string& name);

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

// Listens on the control socket on a thread of its own and runs each request with `handler`.
bool StartControlSocket(const std::string& name, CommandHandler handler);
void StopControlSocket();

// Sends a request to the running copy; false when no copy answers.
bool SendToRunningCopy(const std::string& name, const CommandRequest& request, CommandResult* result);

// The folder, only the user can enter, that holds the lock files and sockets.
std::string InstanceFolder();
