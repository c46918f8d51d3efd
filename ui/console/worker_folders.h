// The sub-folders worker-1 … worker-N of a folder that runs workers: their names, their creation with
// the folder's identity, their processors, and what each has queued. Only plain file operations: the
// caller's own settings stay those of its folder.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t kMaxWorkers = 256;

// "DIR/worker-i", i counted from 1.
std::string WorkerFolder(const std::string& folder, uint32_t index);

// The number of workers the folder's "Workers" setting asks for: -1 when it asks for none (empty or
// missing), N for N, and the number of processors the program may use for 0. Read from the settings
// of the current folder.
int32_t WorkersOfThisFolder();
// The count a request means: 0 is one per allowed processor. False for anything else than 0 … 256.
bool ResolveWorkerCount(const std::string& text, uint32_t* count);

// One setting of another folder's POWERHUNT.INI: the value, or false when the key is not there.
bool ReadFolderSetting(const std::string& folder, const char* key, std::string* value);
// Sets (or adds) settings in another folder's POWERHUNT.INI in one atomic rewrite. That folder's
// program must not be running, or it would write its own copy over them.
bool WriteFolderSettings(const std::string& folder,
                         const std::vector<std::pair<std::string, std::string>>& values);

// "CpuNumber" for worker `index`: the allowed processors in increasing order, round again when there
// are more workers than processors. (Copies started by hand take the highest free one, so the two
// meet last; and the copies' single-instance names, a hash of the folder plus "CpuNumber", differ
// for worker-1 … worker-9 only while the numbers grow with the folder names.)
int WorkerProcessor(uint32_t index, const std::vector<int>& allowed);

// Makes worker folder `index` ready: on first use created with the current folder's user information,
// connection settings, password (still sealed) and processor description; on every start given its
// processor. False, with a message, when the folder cannot be made.
bool PrepareWorkerFolder(const std::string& folder, uint32_t index, int cpuNumber, std::string* message);

// The program a worker runs: this one. When its file has been replaced while running (a package
// upgrade), the new file at the same path.
std::string WorkerProgram();

// PrepareWorkerFolder for worker-1 … worker-`count` of the current folder, each on its processor.
bool PrepareWorkerFolders(uint32_t count, std::string* message);

// How much a worker has queued: its valid lines, then the values they still cover; the least loaded
// compares lowest.
struct QueuedWork {
    uint32_t lines = 0;
    uint64_t values = 0;
    bool operator<(const QueuedWork& other) const {
        return lines != other.lines ? lines < other.lines : values < other.values;
    }
};
QueuedWork QueuedWorkOf(const std::string& workerFolder);
