// The in-memory cache of the program's three line files (settings, queue, outbox). A file is read
// once, at its first use; every change is made in memory and written out by rewriting the whole file
// atomically. The callers hold their own locks around a change and its rewrite.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr int kTextFileEntries = 6;
constexpr int kMaxTextFileLines = 128;
constexpr int kMaxReadPiece = 254;     // characters taken by one read; a longer line is split
constexpr int kMaxTextLineLength = 255;

struct TextFileEntry {
    char name[16] = {};              // empty for a free entry
    int32_t count = 0;               // lines held; equals lines.size()
    std::vector<std::string> lines;  // without line ends
    bool unbounded = false;          // the outbox: neither lines nor line lengths are cut
    // The reason (errno) when the file exists but could not be read, ELOOP when it is a symbolic
    // link: its lines are not known, so the file is never rewritten (it would lose them).
    int readError = 0;
};

// Returns the entry of `name`, loading the file at the first call. `unbounded` (used by the outbox)
// reads a file of any length whole, never splits a long line, and lets appends go past 128 lines. Returns nullptr only when a
// seventh name is asked for (a programming error).
TextFileEntry* OpenTextFile(const char* name, bool unbounded = false);

// Appends `text` (cut to 255 characters) as the last line and rewrites the file. A bounded entry that
// already holds 128 lines keeps its lines, reports it, and returns false. When the rewrite fails the
// line is taken back out of memory too (false, the reason in errno), so memory and file agree.
bool AppendTextLine(const char* name, const char* text);

// Writes all lines of the entry to its file, CR LF after each. False, with the reason in errno, when
// the file could not be replaced or is one that could not be read; the lines stay in memory either way.
bool RewriteTextFile(TextFileEntry* entry);

// Loads the file when needed and, when it exists but could not be read (or is a symbolic link: the
// work folder holds its own files, and two copies must never share one), returns the message that
// says which and why; "" when the file is sound or missing.
std::string TextFileReadProblem(const char* name, bool unbounded = false);

// Releases every cached line at program end; names stay, so files are not read again.
void FreeTextFiles();

// Forgets every entry, so the next OpenTextFile reads from disk again (tests only).
void ResetTextFileCacheForTesting();
