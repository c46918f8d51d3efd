// The work queue "WORKSUM.INI": one work item per line, parsed into a WorkItem, validated, updated in
// place as a search progresses and removed when its range is done. Every operation may be called from
// any thread; readers get copies taken under QueueLock.
#pragma once
#include <cstdint>
#include <string>

constexpr const char* kQueueFileName = "WORKSUM.INI";

enum WorkKind : uint32_t { NoWork = 0, Sum = 1, Add = 2, Quarn = 3, Velto = 4, Fast = 5 };
constexpr int kWorkKindCount = 6;

// Search modes of Sum and Fast items (the `variant` field).
enum SearchMode : uint32_t { Best = 0, Same = 1, Exact = 2 };

struct WorkItem {
    uint32_t kind = 0;
    uint32_t power = 0;
    uint32_t start = 0;       // lowest value not yet finished
    uint32_t end = 0;         // exclusive
    uint32_t leftTerms = 0;   // m
    uint32_t rightTerms = 0;  // n
    uint32_t variant = 0;     // search mode, or the Quarn / Velto type
    uint32_t current = 0;     // the value being tested now
    uint32_t limit = 0;       // Sum: seconds per value (0 none); Fast: depth
    uint32_t terms = 0;       // Add: largest number of terms in a sum
    uint32_t memoryMB = 0;    // Add, Velto
};

int GetQueueCount();
// Copy of line `index`; false when there is none.
bool GetQueueLine(int index, std::string* line);

// Parses line `index` into `item`. Invalid lines at that index are reported, removed, and the next
// line is tried; their messages are also appended to `removedMessages` when given, for a caller whose
// user does not see the output pane. Returns the kind, or NoWork when no valid line is left at or
// after the index.
uint32_t ParseWorkItem(int index, WorkItem* item, std::string* removedMessages = nullptr);

// Parses one line without touching the queue: the kind, or NoWork with `message` set to the report.
uint32_t ParseWorkLine(const std::string& line, WorkItem* item, std::string* message);

// Appends a line unless the queue holds "MaxExponents" lines already, then starts the computation.
void AddWorkItem(const char* line);
// As AddWorkItem, but reports whether the line was queued and does not start the computation.
enum class QueueAddResult { Queued, Full, NotWritten };  // NotWritten: the reason is in errno
QueueAddResult TryQueueWorkLine(const char* line);
bool QueueWorkLine(const char* line);
// "Cannot write WORKSUM.INI: REASON; the line is not queued.\n"
std::string QueueNotWrittenMessage(int error);

// The changes below return false, with the reason in errno, when the file could not be rewritten; the
// lines in memory are then as they were before.
bool RemoveWorkItem(int index);
// Removes line `index` only when it still holds `text`, in one step under the queue's lock; true when
// it did.
bool RemoveWorkItemIfUnchanged(int index, const std::string& text);
// Removes line 0 only when it still holds the same item as `item` (after an internal error).
void RemoveRunningItem(const WorkItem& item);
bool SetQueueLine(int index, const char* keyword, const char* fields);

// Rewrites every line holding the same item with the item's values, or removes them when finished.
// After a failed write of the results file, the outbox or the queue (write_failure.h) nothing moves.
void UpdateWorkItem(const WorkItem& item);

// True when the two items are the same by the identity rules of their kind.
bool SameWorkItem(const WorkItem& a, const WorkItem& b);

// The text of the "Status" message box; the messages of the invalid lines it removed on the way are
// appended to `removedMessages` when given.
std::string QueueStatusText(std::string* removedMessages = nullptr);
// Shows the text in the "Status" message box.
void ShowQueueStatus();

// The queue line of an item as UpdateWorkItem writes it ("SUM=5,2,100,2,3,0,2,0").
std::string FormatWorkItem(const WorkItem& item);
