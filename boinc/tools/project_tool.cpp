// powerhunt-boinc-project: the project side's checks, run by the BOINC daemons' scripts and the work
// generator. Exit status 0 for yes / done, 1 for no, 2 for a usage or file error.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "boinc/tools/task_output.h"
#include "platform/files.h"
#include "platform/files.h"
#include "core/work_split.h"

namespace {

constexpr const char* kUsage =
    "Usage: powerhunt-boinc-project split LINE PARTS\n"
    "       powerhunt-boinc-project check UNIT_FILE OUTPUT\n"
    "       powerhunt-boinc-project compare UNIT_FILE OUTPUT1 OUTPUT2\n"
    "       powerhunt-boinc-project key LINE\n"
    "       powerhunt-boinc-project unit-name OUTPUT_PATH\n"
    "       powerhunt-boinc-project assimilate STORE_DIR UNIT_FILE UNIT_NAME OUTPUT\n";

// The unit's queue line: the first line of its unit file.
bool ReadUnitLine(const std::string& path, std::string* line) {
    std::string text;
    if (!ReadWholeFile(path.c_str(), &text)) return false;
    *line = text.substr(0, text.find_first_of("\r\n"));
    return !line->empty();
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return 2;
}

int Split(const std::string& line, const std::string& partsText) {
    char* end = nullptr;
    unsigned long parts = std::strtoul(partsText.c_str(), &end, 10);
    if (partsText.empty() || *end != '\0' || parts > 100000)
        return Fail("PARTS must be a number from 1 to 100000");
    std::vector<std::string> out;
    std::string message;
    if (!SplitWorkLine(line, static_cast<uint32_t>(parts), &out, &message)) return Fail(message);
    for (const std::string& part : out) std::printf("%s\n", part.c_str());
    return 0;
}

// Reads and parses one output; 1 with the reason printed when it is not valid.
int Parse(const std::string& unitFile, const std::string& outputPath, TaskOutput* out) {
    std::string unit, text, why;
    if (!ReadUnitLine(unitFile, &unit)) return Fail("Cannot read the unit file " + unitFile);
    if (!ReadWholeFile(outputPath.c_str(), &text)) return Fail("Cannot read the output " + outputPath);
    if (ParseTaskOutput(unit, text, out, &why)) return 0;
    std::fprintf(stderr, "%s: %s\n", outputPath.c_str(), why.c_str());
    return 1;
}

int Assimilate(const std::string& storeDir, const std::string& unitFile, const std::string& unitName,
               const std::string& outputPath) {
    TaskOutput output;
    if (int status = Parse(unitFile, outputPath, &output); status != 0) return 2;
    std::string unit;
    ReadUnitLine(unitFile, &unit);
    std::string key = SearchKey(unit);
    if (key.empty() || unitName.empty() || unitName.find('/') != std::string::npos)
        return Fail("Bad unit " + unitName);
    // One assimilation at a time per store: the file is read, changed and replaced whole.
    std::string lockPath = storeDir + "/.lock";
    int lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock < 0 || flock(lock, LOCK_EX) != 0)
        return Fail("Cannot lock " + lockPath + ": " + std::strerror(errno));
    std::string storePath = storeDir + "/" + key + ".txt";
    std::string store;
    if (!ReadWholeFile(storePath.c_str(), &store) && errno != ENOENT) return Fail("Cannot read " + storePath);
    const std::string next = StoreWithUnit(store, unitName, output.findings);
    bool ok = ReplaceFileAtomically(storePath.c_str(), next.data(), next.size());
    close(lock);
    return ok ? 0 : Fail("Cannot write " + storePath);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const std::string command = args.empty() ? "" : args[0];
    if (command == "split" && args.size() == 3) return Split(args[1], args[2]);
    if (command == "check" && args.size() == 3) {
        TaskOutput output;
        return Parse(args[1], args[2], &output);
    }
    if (command == "compare" && args.size() == 4) {
        TaskOutput a, b;
        if (Parse(args[1], args[2], &a) != 0 || Parse(args[1], args[3], &b) != 0) return 1;
        return SameTaskResults(a, b) ? 0 : 1;
    }
    if (command == "key" && args.size() == 2) {
        std::string key = SearchKey(args[1]);
        if (key.empty()) return Fail("Not a work-queue line: " + args[1]);
        std::printf("%s\n", key.c_str());
        return 0;
    }
    if (command == "unit-name" && args.size() == 2) {
        std::string name = UnitNameFromOutputFile(args[1]);
        if (name.empty()) return Fail("Not a result's output file name: " + args[1]);
        std::printf("%s\n", name.c_str());
        return 0;
    }
    if (command == "assimilate" && args.size() == 5) return Assimilate(args[1], args[2], args[3], args[4]);
    std::fputs(kUsage, stderr);
    return 2;
}
