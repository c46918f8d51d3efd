// Start-up and shutdown of the headless program, and the dispatch of subcommands to a running copy.
#pragma once
#include <csignal>
#include <string>
#include <vector>

// Exit statuses of the program besides 0 (done) and those of the subcommands.
constexpr int kExitWriteFailure = 1;    // a file could not be written; the queue kept its place
constexpr int kExitBadCommandLine = 2;  // a refused command line or value
constexpr int kExitUnreadableFile = 2;  // a settings, queue or outbox file exists but cannot be read
constexpr int kExitAlreadyRunning = 3;  // a copy already runs for this folder

// The program: extracts "-W DIR" (quoted or not), then runs the queue or one subcommand. Returns the
// exit status.
int ConsoleMain(const std::vector<std::string>& args);

// Fills the search-driver table with the searches this program is built with, then calls
// ExtraDriverRegistration when set (test programs put drivers of their own there).
void RegisterSearchDrivers();
extern void (*ExtraDriverRegistration)();

// Runs the self-test and keeps its result for the compute thread's check before its first search
// (a failure refuses computing). The self-test forks a private child, and a fork is sound only while
// the process has no other thread (a lock another thread holds at that moment would stay held in the
// child), so both programs call this first thing at start-up.
void RunMachineCheckAtStartUp();

// Takes the single-instance lock of `folder` for the rest of the process: 0, or after saying why on
// standard error the exit status of a refused start (another copy runs; no lock file can be made).
int TakeInstanceLock(const std::string& folder);

// The signals that end either program with a clean shutdown: SIGINT, SIGTERM and SIGHUP.
sigset_t StopSignals();

// The system's registered owner: the full name of the user's passwd entry (up to the first comma),
// else the login name; the default "UserName".
std::string RegisteredOwner();

// "--workers N" or "--workers=N" before the subcommand: removed from `args`, N (as given) in `count`.
bool TakeWorkersOption(std::vector<std::string>* args, std::string* count);

// "-W" in any of its forms: "-W DIR", "-WDIR", "-w \"DIR\"". Removes it from `args`; returns the folder,
// made absolute against the current folder, or "" when none is given. `given` (optional) tells a
// missing option from a bare or empty one.
std::string TakeWorkingFolder(std::vector<std::string>* args, bool* given = nullptr);
