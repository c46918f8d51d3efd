// Checks a work folder after a kill: the queue, settings and outbox are whole (every line ends with
// CR LF and the queue's lines parse), and every signed line of the results file and the outbox
// verifies. Prints each problem and exits 1 when there is one.
//
//   soak_check FOLDER
#include <cstdio>
#include <string>
#include <vector>

#include "core/signature.h"
#include "core/work_queue.h"
#include "platform/files.h"

namespace {

int problems = 0;

void Problem(const std::string& file, const std::string& what) {
    std::printf("%s: %s\n", file.c_str(), what.c_str());
    ++problems;
}

// The lines of a file; a last line without CR LF is a torn write.
std::vector<std::string> Lines(const std::string& folder, const std::string& name, bool mustExist) {
    std::string content;
    std::vector<std::string> lines;
    if (!ReadWholeFile((folder + "/" + name).c_str(), &content)) {
        if (mustExist) Problem(name, "missing");
        return lines;
    }
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find("\r\n", start);
        if (end == std::string::npos) {
            Problem(name, "last line not ended: " + content.substr(start, 80));
            break;
        }
        lines.push_back(content.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: soak_check FOLDER\n");
        return 2;
    }
    std::string folder = argv[1];
    for (const std::string& line : Lines(folder, "WORKSUM.INI", false)) {
        WorkItem item;
        std::string message;
        if (ParseWorkLine(line, &item, &message) == NoWork) Problem("WORKSUM.INI", "bad line: " + line);
    }
    std::vector<std::string> settings = Lines(folder, "POWERHUNT.INI", true);
    bool hasUser = false;
    for (const std::string& line : settings) hasUser = hasUser || line.rfind("UserName=", 0) == 0;
    if (!hasUser) Problem("POWERHUNT.INI", "the UserName line is gone");
    for (const std::string& line : Lines(folder, "LOG.TXT", false))
        if (line.rfind("PASSWORD=", 0) != 0 && CheckSignature(line.c_str()) != 0)
            Problem("LOG.TXT", "signature does not verify: " + line);
    for (const std::string& line : Lines(folder, "SOLUTION.TXT", false))
        if (line.find(" S3:") != std::string::npos && CheckSignature(line.c_str()) != 0)
            Problem("SOLUTION.TXT", "signature does not verify: " + line);
    return problems == 0 ? 0 : 1;
}
