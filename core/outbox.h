// The outbox "LOG.TXT": signed result lines waiting for upload and notices of a changed password.
// Nothing is ever dropped: the outbox grows past 128 lines when uploads lag.
#pragma once
#include <string>

constexpr const char* kOutboxFileName = "LOG.TXT";
constexpr const char* kPasswordNotice = "PASSWORD=";
// Result lines the work server refused as damaged: kept here, out of the upload's way.
constexpr const char* kRefusedFileName = "REFUSED.TXT";

// Appends the text (a trailing line feed removed) and asks the upload scheduler whether to connect.
// False, with the reason in errno, when the file could not be rewritten; the line is then not kept.
bool AddOutboxLine(const char* text);

// Reads return copies, taken under OutboxLock.
bool GetOutboxPassword(std::string* value);
void RemoveOutboxPassword();
bool GetFirstOutboxResult(std::string* line);
void RemoveFirstOutboxResult();
// Appends the first result line, when it is still `line`, to REFUSED.TXT (synced) and only then
// removes it from the outbox. False, with the outbox unchanged, when it is another line or the
// refused-lines file cannot be written.
bool MoveFirstOutboxResultToRefused(const std::string& line);
int OutboxLineCount();
