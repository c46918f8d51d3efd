// File operations with the crash-safety every persistent file of the program needs.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

// Replaces `path` by `size` bytes: a temporary file in the same folder is written, flushed and synced,
// renamed over `path`, and the folder is synced. On any failure the temporary file is removed, the old
// file stays whole, and false is returned. New files are readable and writable by the owner only.
bool ReplaceFileAtomically(const char* path, const void* data, size_t size);

// Fuzz targets turn the syncs off to run thousands of inputs a second; everything else keeps them.
void SetDurableWritesForTesting(bool durable);
// Tests: every sync ("sync NAME") and whole-file replacement ("replace NAME") is noted here, in order;
// nullptr ends it.
void SetFileTraceForTesting(std::vector<std::string>* trace);

// Appends `size` bytes to `path`, creating it (owner read and write) when missing. False when the file
// cannot be opened or written.
bool AppendToFile(const char* path, const void* data, size_t size);
// Makes what was written to the file durable (fdatasync); nothing when the file does not exist or
// durable writes are off (tests).
void SyncFile(const char* path);

// Reads the whole of `path` into `out`; false when it cannot be opened.
bool ReadWholeFile(const char* path, std::string* out);

bool FolderExists(const char* path);
bool FileExists(const char* path);

// Creates `path` and its missing parents with the given mode; true when it exists afterwards.
bool MakeFolders(const std::string& path, unsigned mode);
