// The checkpoint file of one interrupted value of a general ('S') or FAST ('F') search, and its
// backup: little-endian 32-bit fields, version 3 written, versions 0 to 3 read.
#pragma once
#include <string>

// "S3-1000.5": letter, m, current, k.
std::string CheckpointFileName(char letter, unsigned m, unsigned current, unsigned k);
// "S5-3.BAK": letter, k, m; one backup for all values of that power and m.
std::string CheckpointBackupName(char letter, unsigned k, unsigned m);

// Reads the current value's file: sets elapsedSeconds, resumeFromCheckpoint, termCount and
// checkpointTerms, and may lower n. A file of another item, or one that is truncated or whose counts
// exceed the term arrays, is ignored (the value starts afresh); so is, with a message, one whose
// fields are not a position the search of this value can be at (terms of a table of `tableLength`
// entries, kept divided by the sieve primes when `sieved`).
void LoadSearchCheckpoint(char letter, int32_t tableLength, bool sieved);

// Ignores the current value's file with a message, after the kernel refused its position.
void RefuseSearchCheckpoint(char letter, int32_t error);

// Writes the current value's file from checkpointTerms and termCount, keeping the previous file as
// the backup. Each file is replaced atomically. Nothing is written when "NoSave" is set.
void WriteSearchCheckpoint(char letter);

// Deletes the current value's file and the backup of its power and m.
void DeleteSearchCheckpoint(char letter);
