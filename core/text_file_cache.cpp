// The text-file cache: six entries, each a file's lines held in memory after its first read.
#include "core/text_file_cache.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/results.h"
#include "platform/files.h"

namespace {

TextFileEntry entries[kTextFileEntries];

void LoadEntry(TextFileEntry* entry) {
    if (IsSymbolicLink(entry->name)) {
        entry->readError = ELOOP;
        return;
    }
    FILE* f = std::fopen(entry->name, "rb");
    if (!f) {
        // Missing reads as empty; anything else (no permission, an I/O error) is not "empty".
        if (errno != ENOENT) entry->readError = errno;
        return;
    }
    // A read takes at most 254 characters, so a longer line arrives as several pieces; a NUL byte
    // ends a piece's text the way a C string would.
    std::string piece;
    bool reading = true;
    while (reading) {
        piece.clear();
        errno = 0;
        int c = 0;
        bool sawNewline = false;
        while ((entry->unbounded || static_cast<int>(piece.size()) < kMaxReadPiece) && (c = std::fgetc(f)) != EOF) {
            piece.push_back(static_cast<char>(c));
            if (c == '\n') {
                sawNewline = true;
                break;
            }
        }
        if (piece.empty()) break;
        if (!sawNewline && c == EOF) reading = false;
        size_t nul = piece.find('\0');
        if (nul != std::string::npos) piece.resize(nul);
        if (!piece.empty() && piece.back() == '\n') piece.pop_back();
        if (!piece.empty() && piece.back() == '\r') piece.pop_back();
        if (piece.empty()) continue;
        if (!entry->unbounded && entry->count >= kMaxTextFileLines) {
            char message[128];
            std::snprintf(message, sizeof message, "More than %d lines in %s file\n", kMaxTextFileLines,
                          entry->name);
            ReportLine(message);
            break;
        }
        entry->lines.push_back(piece);
        entry->count = static_cast<int32_t>(entry->lines.size());
    }
    if (std::ferror(f)) {
        entry->readError = errno != 0 ? errno : EIO;
        entry->lines.clear();
        entry->count = 0;
    }
    std::fclose(f);
}

}  // namespace

TextFileEntry* OpenTextFile(const char* name, bool unbounded) {
    for (TextFileEntry& entry : entries) {
        if (entry.name[0] != '\0' && std::strcmp(entry.name, name) == 0) return &entry;
        if (entry.name[0] == '\0') {
            std::snprintf(entry.name, sizeof entry.name, "%s", name);
            entry.count = 0;
            entry.lines.clear();
            entry.unbounded = unbounded;
            LoadEntry(&entry);
            return &entry;
        }
    }
    return nullptr;
}

bool AppendTextLine(const char* name, const char* text) {
    TextFileEntry* entry = OpenTextFile(name);
    if (!entry) return false;
    if (!entry->unbounded && entry->count >= kMaxTextFileLines) {
        char message[128];
        std::snprintf(message, sizeof message, "More than %d lines in %s file\n", kMaxTextFileLines, entry->name);
        ReportLine(message);
        return false;
    }
    std::string line(text);
    if (!entry->unbounded && line.size() > static_cast<size_t>(kMaxTextLineLength))
        line.resize(kMaxTextLineLength);
    entry->lines.push_back(line);
    entry->count = static_cast<int32_t>(entry->lines.size());
    if (RewriteTextFile(entry)) return true;
    int error = errno;
    entry->lines.pop_back();
    entry->count = static_cast<int32_t>(entry->lines.size());
    errno = error;
    return false;
}

bool RewriteTextFile(TextFileEntry* entry) {
    if (entry->readError != 0) {
        errno = entry->readError;
        return false;
    }
    std::string content;
    for (const std::string& line : entry->lines) {
        content += line;
        content += "\r\n";
    }
    return ReplaceFileAtomically(entry->name, content.data(), content.size());
}

std::string TextFileReadProblem(const char* name, bool unbounded) {
    TextFileEntry* entry = OpenTextFile(name, unbounded);
    if (!entry || entry->readError == 0) return {};
    if (entry->readError == ELOOP && IsSymbolicLink(name))
        return std::string(name) +
               " is a symbolic link: the work folder must hold the file itself, which no other copy shares; "
               "it is left as it is.\n";
    return std::string("Cannot read ") + name + ": " + std::strerror(entry->readError) +
           "; the file is left as it is.\n";
}

void FreeTextFiles() {
    for (TextFileEntry& entry : entries) {
        entry.lines.clear();
        entry.lines.shrink_to_fit();
        entry.count = 0;
    }
}

void ResetTextFileCacheForTesting() {
    for (TextFileEntry& entry : entries) entry = TextFileEntry{};
}
