// Start-up checks of the work folder.
#include "core/work_folder.h"

#include <cerrno>
#include <cstring>

#include "core/outbox.h"
#include "core/settings.h"
#include "core/text_file_cache.h"
#include "core/work_queue.h"
#include "platform/files.h"
#include "platform/paths.h"

std::string UnreadableWorkFileMessage() {
    // The unbounded flags are those the files' own modules open them with (the first open decides).
    for (auto [name, unbounded] :
         {std::pair{kSettingsFileName, true}, {kQueueFileName, false}, {kOutboxFileName, true}}) {
        std::string problem = TextFileReadProblem(name, unbounded);
        if (!problem.empty()) return problem;
    }
    return {};
}

std::string UnwritableWorkFolderMessage() {
    if (FolderWritable(".")) return {};
    return "Cannot write in the folder " + CurrentFolder() + ": " + std::strerror(errno) +
           "; nothing is computed until it can be written.\n";
}

void RemoveStaleTemporaryWorkFiles() { RemoveStaleTemporaryFiles("."); }
