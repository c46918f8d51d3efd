// Logs that grow line by line (the protocol log, the work server's logs): kept below a size limit with
// one older file beside them, so that a chatty or hostile peer cannot fill the disk through them.
#pragma once
#include <cstddef>
#include <cstdint>

// The size each log is kept below; with its one rotated file a log takes at most twice this.
constexpr uint64_t kLogFileLimitBytes = 64ull << 20;

// Appends like AppendToFile; when the file would grow past `limit` bytes it is first renamed to
// "<path>.OLD" (replacing an older one) and a new file begun. Any thread.
bool AppendToFileRotating(const char* path, const void* data, size_t size, uint64_t limit = kLogFileLimitBytes);
