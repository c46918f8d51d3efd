// The console program's subcommands: each a menu command or dialog of the desktop program, with the
// dialog's fields, checks and messages. They run in the running copy when there is one.
#pragma once
#include <string>

#include "ui/console/instance.h"

// True when `word` names a subcommand (or asks for help).
bool IsSubcommand(const std::string& word);

// True for the subcommands that never go to a running copy: they act on this user's login set-up,
// not on the folder's work.
bool RunsOutsideRunningCopy(const std::string& word);

// Runs a subcommand in this process. `inRunningCopy`: this process runs the computation, so queued
// work starts at once and "stop"/"continue" act on it.
CommandResult RunSubcommand(const CommandRequest& request, bool inRunningCopy);

// The caller's share before a request leaves: reads the password for "user-info" from a prompt that
// does not echo, or from standard input, into request->input. False (with a message) on failure.
bool PrepareRequest(CommandRequest* request, std::string* error);

// True from a "stop" carried out in this running copy until the next "continue": the copy then stays,
// stopped, instead of ending with its computation, so that "continue" finds it. Any thread.
bool StoppedByCommand();

// The full help text.
std::string HelpText();
