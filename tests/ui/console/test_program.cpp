// powerhunt-cli with a slow stand-in for the general search: it advances `current` once per 100 ms,
// saves on request, and returns on a stop as the real search does.
#include <string>
#include <vector>

#include "core/compute_thread.h"
#include "core/run_state.h"
#include "core/work_queue.h"
#include "platform/clock.h"
#include "ui/console/startup.h"
#include "ui/pane/output_pane.h"

namespace {

int SlowSearch(WorkItem* item) {
    PrintOutputF("Slow search from %u\n", item->current);
    while (item->current < item->end) {
        SleepMilliseconds(100);
        uint32_t flags = PollControlFlags();
        if (flags & StopRequested) {
            UpdateWorkItem(*item);
            return 1;
        }
        ++item->current;
    }
    item->start = item->end;
    UpdateWorkItem(*item);
    return 0;
}

void RegisterSlowSearch() { SearchDrivers[Sum] = SlowSearch; }

}  // namespace

int main(int argc, char** argv) {
    ExtraDriverRegistration = RegisterSlowSearch;
    return ConsoleMain(std::vector<std::string>(argv + 1, argv + argc));
}
