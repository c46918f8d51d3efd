// Values that end in milliseconds would spend most of their time making each one durable: the queue
// line rewritten and synced after every value, the done line appended. A search holds the done lines of
// such values (HoldResults) and writes them with the queue line of the last of them once a second,
// before any finding or checkpoint, and at its end: a kill loses at most that second, which the
// restart computes again with the same lines, since the queue line has not moved past it.
// One search at a time: the compute thread's.
#pragma once

// At the start of a search. `save` writes the queue line (and whatever goes with it) of the last value
// done; it runs after the held lines are written.
void BeginHeldProgress(void (*save)());
// Before each value: what it writes to the results file and the outbox is held.
void HoldValue();
// After each value: its progress is saved now when `saveNow` (a stop, an error, the end of the item)
// or when a second has passed since the last save, and is kept pending otherwise.
void ValueDone(bool saveNow);
// At the end of the search, whatever way it ends: pending progress is saved, nothing stays held.
void EndHeldProgress();

// While one lives, a finding or a checkpoint is being written: pending progress is saved first and the
// finding is not held; the hold of the value resumes when it ends.
class UnheldFinding {
public:
    UnheldFinding();
    ~UnheldFinding();
    UnheldFinding(const UnheldFinding&) = delete;
    UnheldFinding& operator=(const UnheldFinding&) = delete;

private:
    bool holding_;
};
