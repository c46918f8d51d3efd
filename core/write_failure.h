// A write that the saved progress depends on has failed (the results file, the outbox, the queue). The
// computation stops with a message that names the file and the system's reason; until a new
// computation starts, the queue line does not move, the running search's checkpoint files are left as
// they are and the outbox takes no lines of that search, so that the next start computes again exactly
// what may have been lost, and its findings and done lines are written then. Any thread may record a
// failure; the searches see only the stop request.
#pragma once
#include <string>

// Keeps the first failure's message ("Cannot write NAME: REASON; …"), prints it and requests the stop.
void RecordWriteFailure(const char* fileName, int error);
// True after a failure until ClearWriteFailure.
bool WriteFailed();
// The message of the failure, with its line end; "" when there is none.
std::string WriteFailureMessage();
// StartComputation: a new run tries the files again.
void ClearWriteFailure();

// True for the checkpoint files of the searches ("S5-2.100", "F…", "A5-3", "R20-7", their ".BAK").
bool IsCheckpointFileName(const char* path);
