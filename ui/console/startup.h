// Start-up and shutdown of the headless program, and the dispatch of subcommands to a running copy.
#pragma once
#include <string>
#include <vector>

// The program: extracts "-W DIR" (quoted or not), then runs the queue or one subcommand. Returns the
// exit status.
int ConsoleMain(const std::vector<std::string>& args);

// Fills the search-driver table with the searches this program is built with, puts the self-test in
// front of them as the check of the machine before the first search of a start, then calls
// ExtraDriverRegistration when set (test programs put drivers of their own there).
void RegisterSearchDrivers();
extern void (*ExtraDriverRegistration)();

// "-W" in any of its forms: "-W DIR", "-WDIR", "-w \"DIR\"". Removes it from `args`; returns the folder
// or "" when none is given.
std::string TakeWorkingFolder(std::vector<std::string>* args);
