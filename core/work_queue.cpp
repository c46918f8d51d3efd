// The work queue: line syntax, validation, identity of items and the queue operations.
#include "core/work_queue.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <strings.h>
#include <vector>

#include "core/compute_thread.h"
#include "core/hooks.h"
#include "core/results.h"
#include "core/settings.h"
#include "core/text_file_cache.h"
#include "core/write_failure.h"
#include "platform/spin_lock.h"
#include "ui/pane/output_pane.h"

namespace {

// Guards the queue lines for every read and for each change together with its rewrite. Never held
// while calling out of this file.
SpinLock queueLock;

TextFileEntry* Queue() { return OpenTextFile(kQueueFileName); }

// Rewrites the queue after a change of its lines; when the file cannot be replaced, the lines go back
// to `before`, so that no later rewrite carries a change the caller was told had failed (a queue line
// moved past work whose lines were not stored, an item the user was told was not queued). False, with
// the reason in errno.
bool RewriteOrRestore(TextFileEntry* queue, std::vector<std::string>&& before) {
    if (RewriteTextFile(queue)) return true;
    int error = errno;
    queue->lines = std::move(before);
    queue->count = static_cast<int32_t>(queue->lines.size());
    errno = error;
    return false;
}

// Reads comma-separated, optionally signed decimals as a scanf "%ld,%ld,…" would: reading stops at the
// first text that does not fit, and fields not read keep their value. Values wrap to 32 bits the way
// a negative number becomes a very large one; magnitudes beyond 32 bits saturate.
void ReadFields(const char* p, uint32_t* const* fields, int count) {
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            if (*p != ',') return;
            ++p;
        }
        while (std::isspace(static_cast<unsigned char>(*p))) ++p;
        bool negative = false;
        if (*p == '+' || *p == '-') negative = *p++ == '-';
        if (!std::isdigit(static_cast<unsigned char>(*p))) return;
        uint64_t value = 0;
        while (std::isdigit(static_cast<unsigned char>(*p))) {
            value = value * 10 + static_cast<uint64_t>(*p++ - '0');
            if (value > 0xFFFFFFFFull) value = 0xFFFFFFFFull;
        }
        *fields[i] = negative ? static_cast<uint32_t>(0u - static_cast<uint32_t>(value)) : static_cast<uint32_t>(value);
    }
}

bool StartsWithNoCase(const std::string& line, const char* keyword, size_t* length) {
    size_t n = std::char_traits<char>::length(keyword);
    if (line.size() < n || strncasecmp(line.c_str(), keyword, n) != 0) return false;
    *length = n;
    return true;
}

// Bit length of m·x^k by the double-precision formula of the queue rules.
bool FitsIn511Bits(uint32_t power, uint32_t x, uint32_t leftTerms) {
    double bits = std::ceil((power * std::log(static_cast<double>(x)) + std::log(static_cast<double>(leftTerms))) /
                            std::log(2.0));
    return bits < 512;
}

const char* ValidateSumOrFast(WorkItem* item, bool fast) {
    if (item->power < 2 || item->power > 4095) return "Illegal power in INI file: %s\n";
    if (item->variant != Exact && (item->leftTerms < 1 || item->leftTerms > 255 || item->leftTerms >= item->power))
        return "Illegal number of left terms in INI file: %s\n";
    // Fewer right terms than left terms are refused only when there are none at all: the search modes
    // lower n after a solution, below m too (12^3+1^3 = 10^3+9^3 leaves n = 1 for m = 2), and the line
    // written back must keep the rest of its range. The dialogs still refuse such an item when entered.
    if (item->variant != Exact && item->rightTerms < 1) return "Illegal number of right terms in INI file: %s\n";
    if (item->rightTerms >= 6000) item->rightTerms = 6000;
    if (item->start < 2) item->start = 2;
    if (item->current < item->start || item->current >= item->end) item->current = item->start;
    if (item->start >= item->end) return "No range in INI file: %s\n";
    if (!FitsIn511Bits(item->power, item->start, item->leftTerms)) return "Overflow on startrange in INI file: %s\n";
    if (!FitsIn511Bits(item->power, item->end, item->leftTerms)) return "Overflow on endrange in INI file: %s\n";
    if (fast && item->limit == 0) return "Depth cannot be 0 in INI file: %s\n";
    return nullptr;
}

}  // namespace

// Another thread may have changed the list between the caller's read and this removal.
bool RemoveWorkItemIfUnchanged(int index, const std::string& text) {
    std::lock_guard<SpinLock> guard(queueLock);
    TextFileEntry* queue = Queue();
    if (index < 0 || index >= queue->count || queue->lines[static_cast<size_t>(index)] != text) return false;
    queue->lines.erase(queue->lines.begin() + index);
    queue->count = static_cast<int32_t>(queue->lines.size());
    RewriteTextFile(queue);
    return true;
}

uint32_t ParseWorkLine(const std::string& line, WorkItem* item, std::string* message) {
    *item = WorkItem{};
    message->clear();
    size_t n = 0;
    uint32_t kind = NoWork;
    const char* rule = nullptr;
    if (StartsWithNoCase(line, "ADD=", &n)) {
        uint32_t* fields[] = {&item->power, &item->start, &item->end, &item->terms, &item->memoryMB};
        ReadFields(line.c_str() + n, fields, 5);
        kind = Add;
        if (item->power < 2 || item->power > 4095) rule = "Illegal power in INI file: %s\n";
        else if (item->terms < 2 || item->terms > 255) rule = "Illegal number of terms in INI file: %s\n";
        else if (item->memoryMB == 0) item->memoryMB = 1;
    } else if (StartsWithNoCase(line, "SUM=", &n) || StartsWithNoCase(line, "FAST=", &n)) {
        kind = n == 4 ? Sum : Fast;
        uint32_t* fields[] = {&item->power, &item->start,   &item->end,     &item->leftTerms,
                              &item->rightTerms, &item->variant, &item->current, &item->limit};
        ReadFields(line.c_str() + n, fields, 8);
        rule = ValidateSumOrFast(item, kind == Fast);
    } else if (StartsWithNoCase(line, "QUARN=", &n)) {
        uint32_t* fields[] = {&item->power, &item->start, &item->end, &item->variant};
        ReadFields(line.c_str() + n, fields, 4);
        kind = Quarn;
        if (item->power != 5) rule = "Illegal power in INI file: %s\n";
        else if (item->start >= item->end) rule = "No range in INI file: %s\n";
    } else if (StartsWithNoCase(line, "VELTO=", &n)) {
        uint32_t* fields[] = {&item->variant, &item->start, &item->end, &item->memoryMB};
        ReadFields(line.c_str() + n, fields, 4);
        kind = Velto;
        if (item->start >= item->end) rule = "No range in INI file: %s\n";
    } else {
        rule = "Illegal line in INI file: %s\n";
    }
    if (rule) {
        std::string text(rule);
        text.replace(text.find("%s"), 2, line);
        *message = text;
        *item = WorkItem{};
        return NoWork;
    }
    item->kind = kind;
    return kind;
}

int GetQueueCount() {
    std::lock_guard<SpinLock> guard(queueLock);
    return Queue()->count;
}

bool GetQueueLine(int index, std::string* line) {
    std::lock_guard<SpinLock> guard(queueLock);
    TextFileEntry* queue = Queue();
    if (index < 0 || index >= queue->count) return false;
    *line = queue->lines[static_cast<size_t>(index)];
    return true;
}

uint32_t ParseWorkItem(int index, WorkItem* item, std::string* removedMessages) {
    std::string line, message;
    while (true) {
        *item = WorkItem{};
        if (!GetQueueLine(index, &line)) return NoWork;
        uint32_t kind = ParseWorkLine(line, item, &message);
        if (kind != NoWork) return kind;
        ReportLine(message.c_str());
        if (removedMessages) *removedMessages += message;
        (void)RemoveWorkItemIfUnchanged(index, line);
    }
}

QueueAddResult TryQueueWorkLine(const char* line) {
    int maxLines = GetSettingInt("MaxExponents", 20);
    std::lock_guard<SpinLock> guard(queueLock);
    TextFileEntry* queue = Queue();
    if (queue->count >= maxLines || queue->count >= kMaxTextFileLines) return QueueAddResult::Full;
    std::string text(line);
    if (text.size() > static_cast<size_t>(kMaxTextLineLength)) text.resize(kMaxTextLineLength);
    std::vector<std::string> before = queue->lines;
    queue->lines.push_back(text);
    queue->count = static_cast<int32_t>(queue->lines.size());
    return RewriteOrRestore(queue, std::move(before)) ? QueueAddResult::Queued : QueueAddResult::NotWritten;
}

bool QueueWorkLine(const char* line) { return TryQueueWorkLine(line) == QueueAddResult::Queued; }

std::string QueueNotWrittenMessage(int error) {
    return std::string("Cannot write ") + kQueueFileName + ": " + std::strerror(error) +
           "; the line is not queued.\n";
}

void AddWorkItem(const char* line) {
    QueueAddResult result = TryQueueWorkLine(line);
    if (result == QueueAddResult::Full) {
        PrintOutput("Range truncated.  Maximum number of exponents exceeded.\n");
        return;
    }
    if (result == QueueAddResult::NotWritten) {
        std::string message = QueueNotWrittenMessage(errno);
        PrintOutput(message.c_str());
        ShowMessage(message.c_str(), "Powerhunt", MessageError);
        return;
    }
    StartComputation();
}

bool RemoveWorkItem(int index) {
    std::lock_guard<SpinLock> guard(queueLock);
    TextFileEntry* queue = Queue();
    if (index < 0 || index >= queue->count) return true;
    std::vector<std::string> before = queue->lines;
    queue->lines.erase(queue->lines.begin() + index);
    queue->count = static_cast<int32_t>(queue->lines.size());
    return RewriteOrRestore(queue, std::move(before));
}

void RemoveRunningItem(const WorkItem& item) {
    // After a failed write the item runs again at the next start, which reports its error anew.
    if (WriteFailed()) return;
    std::string line, message;
    if (!GetQueueLine(0, &line)) return;
    WorkItem head;
    if (ParseWorkLine(line, &head, &message) == NoWork || !SameWorkItem(head, item)) return;
    (void)RemoveWorkItemIfUnchanged(0, line);
}

bool SetQueueLine(int index, const char* keyword, const char* fields) {
    std::lock_guard<SpinLock> guard(queueLock);
    TextFileEntry* queue = Queue();
    std::string text = std::string(keyword) + "=" + fields;
    if (text.size() > static_cast<size_t>(kMaxTextLineLength)) text.resize(kMaxTextLineLength);
    std::vector<std::string> before = queue->lines;
    if (index < 0 || index >= queue->count) {
        queue->lines.push_back(text);
        queue->count = static_cast<int32_t>(queue->lines.size());
    } else {
        queue->lines[static_cast<size_t>(index)] = text;
    }
    return RewriteOrRestore(queue, std::move(before));
}

bool SameWorkItem(const WorkItem& a, const WorkItem& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case Sum:
        case Fast:
            return a.power == b.power && a.leftTerms == b.leftTerms && a.end == b.end && a.variant == b.variant &&
                   a.limit == b.limit;
        case Add:
            return a.power == b.power && a.end == b.end && a.terms == b.terms && a.memoryMB == b.memoryMB;
        case Quarn:
            return a.power == b.power && a.end == b.end && a.variant == b.variant;
        case Velto:
            return a.variant == b.variant && a.end == b.end && a.memoryMB == b.memoryMB;
        default:
            return false;
    }
}

std::string FormatWorkItem(const WorkItem& item) {
    char text[160];
    auto u = [](uint32_t v) { return static_cast<unsigned long>(v); };
    switch (item.kind) {
        case Sum:
        case Fast:
            std::snprintf(text, sizeof text, "%s=%lu,%lu,%lu,%lu,%lu,%lu,%lu,%lu", item.kind == Sum ? "SUM" : "FAST",
                          u(item.power), u(item.start), u(item.end), u(item.leftTerms), u(item.rightTerms),
                          u(item.variant), u(item.current), u(item.limit));
            break;
        case Add:
            std::snprintf(text, sizeof text, "ADD=%lu,%lu,%lu,%lu,%lu", u(item.power), u(item.start), u(item.end),
                          u(item.terms), u(item.memoryMB));
            break;
        case Quarn:
            std::snprintf(text, sizeof text, "QUARN=%lu,%lu,%lu,%lu", u(item.power), u(item.start), u(item.end),
                          u(item.variant));
            break;
        case Velto:
            std::snprintf(text, sizeof text, "VELTO=%lu,%lu,%lu,%lu", u(item.variant), u(item.start), u(item.end),
                          u(item.memoryMB));
            break;
        default:
            return {};
    }
    return text;
}

void UpdateWorkItem(const WorkItem& item) {
    BeforeProgressSave();
    // The line moves only past work whose lines are on disk: after a failed write (or sync) it keeps
    // its place, and the next start computes that work again.
    if (WriteFailed() || !SyncAppendedResults()) return;
    std::string formatted = FormatWorkItem(item);
    size_t equals = formatted.find('=');
    if (equals == std::string::npos) return;
    std::string keyword = formatted.substr(0, equals), fields = formatted.substr(equals + 1);
    for (int i = 0; i < GetQueueCount(); ++i) {
        WorkItem other;
        if (ParseWorkItem(i, &other) == NoWork || !SameWorkItem(other, item)) continue;
        bool written =
            item.start >= item.end ? RemoveWorkItem(i) : SetQueueLine(i, keyword.c_str(), fields.c_str());
        if (!written) {
            RecordWriteFailure(kQueueFileName, errno);
            return;
        }
    }
}

std::string QueueStatusText(std::string* removedMessages) {
    std::string text = "Below is a report on the work you have queued.\n";
    int counted = 0;
    WorkItem item;
    for (int j = 0; ParseWorkItem(j, &item, removedMessages) != NoWork; ++j) {
        if (text.size() >= 1800) continue;
        char line[256];
        auto d = [](uint32_t v) { return static_cast<int>(v); };
        switch (item.kind) {
            case Sum:
                if (item.limit != 0)
                    std::snprintf(line, sizeof line, "k=%d, from %d to %d, m=%d, n=%d (current=%d, duration=%d)\n",
                                  d(item.power), d(item.start), d(item.end), d(item.leftTerms), d(item.rightTerms),
                                  d(item.current), d(item.limit));
                else
                    std::snprintf(line, sizeof line, "k=%d, from %d to %d, m=%d, n=%d (current=%d)\n", d(item.power),
                                  d(item.start), d(item.end), d(item.leftTerms), d(item.rightTerms), d(item.current));
                break;
            case Add:
                std::snprintf(line, sizeof line, "k=%d, from %d to %d, %d terms, %d megabytes\n", d(item.power),
                              d(item.start), d(item.end), d(item.terms), d(item.memoryMB));
                break;
            case Quarn:
                std::snprintf(line, sizeof line, "Quarn%d on k=%d, from %d to %d\n", d(item.variant), d(item.power),
                              d(item.start), d(item.end));
                break;
            case Velto:
                std::snprintf(line, sizeof line, "Velto%d, from %d to %d using %d megabytes\n", d(item.variant),
                              d(item.start), d(item.end), d(item.memoryMB));
                break;
            case Fast:
                std::snprintf(line, sizeof line, "Fast k=%d, from %d to %d, m=%d, n=%d (current=%d, depth=%d)\n",
                              d(item.power), d(item.start), d(item.end), d(item.leftTerms), d(item.rightTerms),
                              d(item.current), d(item.limit));
                break;
            default:
                continue;
        }
        text += line;
        ++counted;
    }
    if (counted == 0) text = "You have no work queued up.";
    return text;
}

void ShowQueueStatus() { ShowMessage(QueueStatusText().c_str(), "Status", MessageInformation); }
