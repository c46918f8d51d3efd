// Subcommands on a folder that runs workers: each is carried out by the workers' own program, started
// as `powerhunt-cli -W DIR/worker-i …`, which reaches a running worker through its control socket or
// acts on the worker's files. Used by the supervisor while it runs, and on the folder without one.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/console/instance.h"

// What the caller knows about each worker (the supervisor does; a folder without one does not).
struct WorkerView {
    // "running", "finished", "restarting in 4 s", …; empty when not known.
    std::function<std::string(uint32_t index)> state;
    // True when worker `index` runs now. Not set: every worker is asked as if it ran.
    std::function<bool(uint32_t index)> running;
};

// Carries out `request` on the folder's `workers` workers. `woken` receives the workers that have new
// work or were asked to continue, so that a supervisor can start those that are not running.
CommandResult RunAcrossWorkers(const CommandRequest& request, uint32_t workers, const WorkerView& view,
                               std::vector<uint32_t>* woken);

// Runs this program on `folder` with `args`, `input` on its standard input; its output and status.
// Status 1 with a message when it cannot be run or does not end within `timeoutMs`.
CommandResult RunProgramOn(const std::string& folder, const std::vector<std::string>& args,
                           const std::string& input, int timeoutMs = 120000);
