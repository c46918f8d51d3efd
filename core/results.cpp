// The results file with its time stamp lines, the debug file, and the reporting of every search.
#include "core/results.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "core/outbox.h"
#include "core/settings.h"
#include "core/signature.h"
#include "core/write_failure.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/log_files.h"
#include "ui/pane/output_pane.h"

namespace {

// Lines appended to the results file that SyncAppendedResults has not made durable (the outbox is
// rewritten whole, and synced, at every line).
std::atomic<bool> unsyncedAppends{false};

// Guards the results-file appends and lastStamp, so that a stamp and its text, and the texts of two
// threads, never interleave.
std::mutex resultsLock;
// Open between appends: a search with thousands of findings appends each one at once.
KeptOpenFile resultsFile;
int64_t lastStamp = 0;
bool stamped = false;  // a stamp has been written by this process
// The file may end in a cut line: at the first append of the process (a crash of an earlier one) and
// after a failed append whose cut-off part could not be taken back.
bool mayEndInCutLine = true;

// Text files keep CR LF on disk: every "\n" not already preceded by "\r" becomes "\r\n".
std::string ToDiskLineEnds(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (*p == '\n' && (p == text || p[-1] != '\r')) out += '\r';
        out += *p;
    }
    return out;
}

// A printf-style text of any length.
std::string FormatText(const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

// The texts a ResultsBatch or HoldResults of this thread holds.
struct HeldResults {
    int depth = 0;            // open ResultsBatch scopes: pane, file and outbox held
    bool fileHeld = false;    // HoldResults: file and outbox held
    std::string file;
    std::vector<std::string> outbox;
    std::string pane;
    int paneLines = 0;
    bool HoldsFile() const { return depth > 0 || fileHeld; }
};
thread_local HeldResults held;

// The pane tells its listener at most 47 lines of one call: held lines go out before they get near.
constexpr int kMaxHeldPaneLines = 32;

void FlushHeldPane() {
    if (held.pane.empty()) return;
    PrintOutput(held.pane.c_str());
    held.pane.clear();
    held.paneLines = 0;
}

void Print(const char* text) {
    if (held.depth == 0) {
        PrintOutput(text);
        return;
    }
    held.pane += text;
    for (const char* p = text; *p; ++p) held.paneLines += *p == '\n';
    if (held.paneLines >= kMaxHeldPaneLines) FlushHeldPane();
}

bool WriteResultsFile(const char* text);

// After a failed write the running search's work is computed again at the next start, with its
// done lines: the outbox takes none of it now, so that the server is not sent them twice.
void QueueForUpload(const std::string& line) {
    if (WriteFailed()) return;
    if (!AddOutboxLine(line.c_str())) RecordWriteFailure(kOutboxFileName, errno);
}

// The held results-file text in one append, then the held outbox lines, in the order they came.
void WriteHeldResults() {
    if (!held.file.empty()) {
        std::string text;
        text.swap(held.file);
        WriteResultsFile(text.c_str());
    }
    std::vector<std::string> lines;
    lines.swap(held.outbox);
    for (const std::string& line : lines) QueueForUpload(line);
}

bool WriteResultsFile(const char* text) {
    int error = 0;
    {
        std::lock_guard<std::mutex> guard(resultsLock);
        std::string content;
        int64_t now = NowSeconds();
        // A clock set back (or before 1970) must not silence the stamps until it has caught up again.
        bool stamp = !stamped || now - lastStamp > 300 || now - lastStamp < -300;
        if (stamp) {
            time_t t = static_cast<time_t>(now);
            char when[64];
            struct tm local;
            // The ctime layout, 24 characters and "\n"; a year it cannot show gives no text.
            if (localtime_r(&t, &local) == nullptr || asctime_r(&local, when) == nullptr)
                std::snprintf(when, sizeof when, "%-24lld", static_cast<long long>(now));
            std::string stampText = std::string("[") + std::string(when, 24) + "]\r\n";
            content += stampText;
        }
        content += ToDiskLineEnds(text);
        if (resultsFile.Append(kResultsFileName, content.data(), content.size(), mayEndInCutLine)) {
            mayEndInCutLine = false;
            unsyncedAppends.store(true, std::memory_order_relaxed);
            if (stamp) {
                lastStamp = now;
                stamped = true;
            }
            return true;
        }
        error = errno;
        mayEndInCutLine = true;
    }
    // Outside the lock: the failure is printed, and the pane's listeners may report in turn.
    RecordWriteFailure(kResultsFileName, error);
    errno = error;
    return false;
}

}  // namespace

bool AppendResultsFile(const char* text) {
    if (held.HoldsFile()) {
        held.file += text;
        return true;
    }
    return WriteResultsFile(text);
}

ResultsBatch::ResultsBatch() { ++held.depth; }

ResultsBatch::~ResultsBatch() {
    if (--held.depth > 0) return;
    FlushHeldPane();
    if (!held.fileHeld) WriteHeldResults();
}

void HoldResults() { held.fileHeld = true; }

void ReleaseResults() {
    held.fileHeld = false;
    if (held.depth == 0) WriteHeldResults();
}

bool ResultsHeld() { return held.fileHeld; }

HeldResultsMark MarkHeldResults() { return {held.file.size(), held.outbox.size()}; }

void DropHeldResultsSince(const HeldResultsMark& mark) {
    if (mark.file < held.file.size()) held.file.resize(mark.file);
    if (mark.outbox < held.outbox.size()) held.outbox.resize(mark.outbox);
}

void ReportLine(const char* text) {
    Print(text);
    AppendResultsFile(text);
}

void ReportLineF(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatText(format, args);
    va_end(args);
    ReportLine(text.c_str());
}

std::string BuildSignedResult(const char* resultText, const std::string& user, const std::string& email) {
    std::string line(resultText);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    char signature[32];
    std::snprintf(signature, sizeof signature, " S%d:%08X ", kSignatureVersion, LineCrc(line));
    line += signature;
    line += user;
    if (!email.empty()) line += ", " + email;
    line += "\n";
    return line;
}

void RecordResult(const char* resultText) {
    std::string line = BuildSignedResult(resultText, GetSettingText("UserName"), GetSettingText("UserEmailAddr"));
    Print(line.c_str());
    AppendResultsFile(line.c_str());
    if (GetSettingInt("DIALUP") == 0) return;
    if (held.HoldsFile())
        held.outbox.push_back(line);
    else
        QueueForUpload(line);
}

void RecordResultF(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatText(format, args);
    va_end(args);
    RecordResult(text.c_str());
}

void AppendDebugFile(const char* text) {
    std::string content = ToDiskLineEnds(text);
    AppendToFileRotating(kDebugFileName, content.data(), content.size());
}

std::string ContactAddress() { return GetSettingText("ContactAddress"); }
std::string CheckpointReportAddress() { return GetSettingText("CheckpointAddress"); }

void ResetResultsStampForTesting() {
    std::lock_guard<std::mutex> guard(resultsLock);
    lastStamp = 0;
    stamped = false;
}

bool SyncAppendedResults() {
    if (!unsyncedAppends.exchange(false)) return true;
    if (SyncFile(kResultsFileName)) return true;
    RecordWriteFailure(kResultsFileName, errno);
    return false;
}
