// The outbox: result lines and password notices waiting for the work server.
#include "core/outbox.h"

#include <cstring>
#include <mutex>

#include "core/hooks.h"
#include "core/text_file_cache.h"
#include "platform/files.h"
#include "platform/spin_lock.h"

namespace {

// Guards every read and change of the outbox lines and their rewrite.
SpinLock outboxLock;

// The outbox never cuts lines: a backlog of results beyond 128 lines is kept whole.
TextFileEntry* Outbox() { return OpenTextFile(kOutboxFileName, /*unbounded=*/true); }

bool IsPasswordNotice(const std::string& line) {
    return line.compare(0, std::strlen(kPasswordNotice), kPasswordNotice) == 0;
}

// Index of the first line that is (or is not) a password notice, or -1.
int FindLine(TextFileEntry* entry, bool notice) {
    for (int i = 0; i < entry->count; ++i)
        if (IsPasswordNotice(entry->lines[static_cast<size_t>(i)]) == notice) return i;
    return -1;
}

void RemoveLine(bool notice) {
    std::lock_guard<SpinLock> guard(outboxLock);
    TextFileEntry* entry = Outbox();
    int index = FindLine(entry, notice);
    if (index < 0) return;
    entry->lines.erase(entry->lines.begin() + index);
    entry->count = static_cast<int32_t>(entry->lines.size());
    RewriteTextFile(entry);
}

}  // namespace

bool AddOutboxLine(const char* text) {
    std::string line(text);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    bool stored;
    int error;
    {
        std::lock_guard<SpinLock> guard(outboxLock);
        Outbox();
        stored = AppendTextLine(kOutboxFileName, line.c_str());
        error = errno;
    }
    // The scheduler reads the outbox itself, so it is asked after the lock is released.
    if (stored) UploadCheck();
    errno = error;
    return stored;
}

bool GetOutboxPassword(std::string* value) {
    std::lock_guard<SpinLock> guard(outboxLock);
    TextFileEntry* entry = Outbox();
    int index = FindLine(entry, true);
    if (index < 0) return false;
    *value = entry->lines[static_cast<size_t>(index)].substr(std::strlen(kPasswordNotice));
    return true;
}

void RemoveOutboxPassword() { RemoveLine(true); }

bool GetFirstOutboxResult(std::string* line) {
    std::lock_guard<SpinLock> guard(outboxLock);
    TextFileEntry* entry = Outbox();
    int index = FindLine(entry, false);
    if (index < 0) return false;
    *line = entry->lines[static_cast<size_t>(index)];
    return true;
}

void RemoveFirstOutboxResult() { RemoveLine(false); }

bool MoveFirstOutboxResultToRefused(const std::string& line) {
    std::lock_guard<SpinLock> guard(outboxLock);
    TextFileEntry* entry = Outbox();
    int index = FindLine(entry, false);
    if (index < 0 || entry->lines[static_cast<size_t>(index)] != line) return false;
    std::string text = line + "\r\n";
    if (!AppendToFile(kRefusedFileName, text.data(), text.size())) return false;
    SyncFile(kRefusedFileName);
    entry->lines.erase(entry->lines.begin() + index);
    entry->count = static_cast<int32_t>(entry->lines.size());
    RewriteTextFile(entry);
    return true;
}

int OutboxLineCount() {
    std::lock_guard<SpinLock> guard(outboxLock);
    return Outbox()->count;
}
