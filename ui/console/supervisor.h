// The program of a folder that runs workers: it starts one computing copy per sub-folder worker-1 …
// worker-N, restarts a copy that crashes, stops them all on SIGINT or SIGTERM, and carries subcommands
// to them. It computes nothing itself: it sleeps in one poll until a signal, a worker's output, a
// subcommand or a restart is due.
#pragma once
#include <cstdint>

// The answer the supervisor gives a desktop program that asks it to show its window: there is none,
// and the folder's work belongs to the workers.
constexpr int kSupervisorStatus = 3;
extern const char* const kSupervisorRefusal;

// Runs the supervisor of `workers` workers in the current folder until every worker has ended. Exit
// status 0 when every worker ended cleanly, 1 when one did not (a crash, a kill, a refused start).
int RunSupervisor(uint32_t workers);

// The delay before the next restart of a worker that crashed `crashes` times in a row: 1 s, doubled
// each time, at most 5 minutes.
int RestartDelaySeconds(int crashes);
