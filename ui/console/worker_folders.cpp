// Worker sub-folders: creation, processors and queued work, through plain file operations.
#include "ui/console/worker_folders.h"

#include <strings.h>
#include <sys/stat.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/processor.h"
#include "core/settings.h"
#include "core/work_queue.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace {

// What a worker takes from its folder on first use: who the user is, how to reach the work server,
// the processor description and the search preferences. Not the server role (it runs once, in the
// folder), not the window's placement, and not "CpuNumber": each worker has its own.
const char* const kInheritedKeys[] = {
    "UserName",         "UserEmailAddr", "TeamName",      "UserID",         "Password",
    "DIALUP",           "ServerName",    "ServerPort",    "ProxyName",      "ProxyPort",
    "CpuType",          "CpuSpeed",      "Cpus",          "Priority",       "SaveFrequency",
    "DisplayFrequency", "WorkPower",     "Verbose",       "Hidden",         "NoSave",
    "ForceAVL",         "MaxExponents",  "PairSumMemory", "ContactAddress", "CheckpointAddress",
    "ProbeAddress"};

std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::string text;
    if (!ReadWholeFile(path.c_str(), &text)) return lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return lines;
}

bool HasKey(const std::string& line, const std::string& key) {
    return line.size() > key.size() && strncasecmp(line.c_str(), key.c_str(), key.size()) == 0 &&
           line[key.size()] == '=';
}

std::string SettingsPath(const std::string& folder) { return folder + "/" + kSettingsFileName; }

}  // namespace

std::string WorkerFolder(const std::string& folder, uint32_t index) {
    return folder + "/worker-" + std::to_string(index);
}

bool ResolveWorkerCount(const std::string& text, uint32_t* count) {
    if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    unsigned long value = std::stoul(text);
    if (value > kMaxWorkers) return false;
    if (value == 0) {
        size_t allowed = AllowedProcessors().size();
        value = allowed == 0 ? 1 : std::min<size_t>(allowed, kMaxWorkers);
    }
    *count = static_cast<uint32_t>(value);
    return true;
}

int32_t WorkersOfThisFolder() {
    std::string text = GetSettingText("Workers");
    uint32_t count = 0;
    if (text.empty() || !ResolveWorkerCount(text, &count)) return -1;
    return static_cast<int32_t>(count);
}

bool ReadFolderSetting(const std::string& folder, const char* key, std::string* value) {
    for (const std::string& line : ReadLines(SettingsPath(folder))) {
        if (HasKey(line, key)) {
            *value = line.substr(std::strlen(key) + 1);
            return true;
        }
    }
    return false;
}

bool WriteFolderSettings(const std::string& folder,
                         const std::vector<std::pair<std::string, std::string>>& values) {
    std::vector<std::string> lines = ReadLines(SettingsPath(folder));
    for (const auto& [key, value] : values) {
        bool replaced = false;
        for (std::string& line : lines) {
            if (HasKey(line, key)) {
                line = key + "=" + value;
                replaced = true;
                break;
            }
        }
        if (!replaced) lines.push_back(key + "=" + value);
    }
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return ReplaceFileAtomically(SettingsPath(folder).c_str(), text.data(), text.size());
}

int WorkerProcessor(uint32_t index, const std::vector<int>& allowed) {
    if (allowed.empty()) return 0;
    return allowed[(index - 1) % allowed.size()] + 1;
}

bool PrepareWorkerFolder(const std::string& folder, uint32_t index, int cpuNumber, std::string* message) {
    std::string worker = WorkerFolder(folder, index);
    if (!MakeFolders(worker, 0755)) {
        *message = "Can't create the folder " + worker + "\n";
        return false;
    }
    std::vector<std::pair<std::string, std::string>> values;
    std::string value;
    if (!FileExists(SettingsPath(worker).c_str())) {
        for (const char* key : kInheritedKeys)
            if (ReadFolderSetting(folder, key, &value)) values.emplace_back(key, value);
        values.emplace_back("AutoInstall", "1");  // the folder's own start at login starts the worker
    }
    // A worker never detects the processor itself: detection would also choose its "CpuNumber".
    for (const char* key : {"CpuType", "CpuSpeed", "Cpus"}) {
        std::string own;
        bool missing = !ReadFolderSetting(worker, key, &own) || std::atoi(own.c_str()) == 0;
        bool queued =
            std::any_of(values.begin(), values.end(), [&](const auto& v) { return v.first == key; });
        if (missing && !queued && ReadFolderSetting(folder, key, &value) && std::atoi(value.c_str()) != 0)
            values.emplace_back(key, value);
    }
    std::string cpu = std::to_string(cpuNumber);
    if (!ReadFolderSetting(worker, "CpuNumber", &value) || value != cpu)
        values.emplace_back("CpuNumber", cpu);
    if (!values.empty() && !WriteFolderSettings(worker, values)) {
        *message = "Can't write " + SettingsPath(worker) + "\n";
        return false;
    }
    return true;
}

std::string WorkerProgram() {
    std::string path = ProgramPath();
    const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
        path.erase(path.size() - deleted.size());
    return path;
}

bool PrepareWorkerFolders(uint32_t count, std::string* message) {
    std::string folder = CurrentFolder();
    std::vector<int> allowed = AllowedProcessors();
    for (uint32_t i = 1; i <= count; ++i)
        if (!PrepareWorkerFolder(folder, i, WorkerProcessor(i, allowed), message)) return false;
    return true;
}

QueuedWork QueuedWorkOf(const std::string& workerFolder) {
    QueuedWork work;
    for (const std::string& line : ReadLines(workerFolder + "/" + kQueueFileName)) {
        WorkItem item;
        std::string message;
        if (ParseWorkLine(line, &item, &message) == NoWork) continue;
        ++work.lines;
        if (item.end > item.start) work.values += item.end - item.start;
    }
    return work;
}
