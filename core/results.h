// The results file "SOLUTION.TXT", the debug file "DEBUG.TXT" and the reporting every search uses.
#pragma once
#include <string>

constexpr const char* kResultsFileName = "SOLUTION.TXT";
constexpr const char* kDebugFileName = "DEBUG.TXT";

// Appends text to the results file, after a time stamp line when the clock has moved more than 300
// seconds either way since the last stamp of this process (the first write always stamps). Serialised
// by ResultsLock. A failed append is cut off again and recorded as a write failure (write_failure.h).
// True when the text was written (or is held for a later write).
bool AppendResultsFile(const char* text);

// PrintOutput, then AppendResultsFile.
void ReportLine(const char* text);
void ReportLineF(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Signs a result text and records it: output pane, results file, and the outbox when "DIALUP" is set.
void RecordResult(const char* resultText);
void RecordResultF(const char* format, ...) __attribute__((format(printf, 1, 2)));

// While one lives, this thread's ReportLine, RecordResult and AppendResultsFile texts are held and
// written when the last one ends: one append to the results file, one pane update and then the outbox
// lines, for a group of lines that belong together, such as a coincidence and its verification. A kill
// loses the held lines only, which the search reports again, since its queue line has not moved past
// them. Other pane output of the thread is not held.
class ResultsBatch {
public:
    ResultsBatch();
    ~ResultsBatch();
    ResultsBatch(const ResultsBatch&) = delete;
    ResultsBatch& operator=(const ResultsBatch&) = delete;
};

// Holds this thread's results-file and outbox writes, but not its pane lines, until ReleaseResults:
// a search whose values end in milliseconds writes their done lines together with the queue line
// that moves past them, instead of one value at a time. A ResultsBatch that ends while they are held
// leaves its file and outbox lines to ReleaseResults, in order.
void HoldResults();
void ReleaseResults();
bool ResultsHeld();

// A place in this thread's held results-file and outbox lines, and the removal of what was held after
// it: a search whose interrupted work is searched again from its beginning drops the lines of that
// work, which the new search writes, instead of writing them twice.
struct HeldResultsMark {
    size_t file = 0;
    size_t outbox = 0;
};
HeldResultsMark MarkHeldResults();
void DropHeldResultsSince(const HeldResultsMark& mark);

// Makes the lines appended to the results file since the last call durable, before the queue line
// moves past the work they report: a power cut then cannot leave a queue that counts work as done
// whose findings it lost (a kill cannot lose appended lines in any case). False, with the failure
// recorded, when the system could not make them durable.
bool SyncAppendedResults();

// Builds the signed result line "T S3:XXXXXXXX user[, e-mail]\n" for the given user and e-mail.
std::string BuildSignedResult(const char* resultText, const std::string& user, const std::string& email);

// Appends text to "DEBUG.TXT"; a file that cannot be opened is ignored.
void AppendDebugFile(const char* text);

// The configured contact addresses named in messages.
std::string ContactAddress();
std::string CheckpointReportAddress();

// Forgets the last stamp time (tests only).
void ResetResultsStampForTesting();
