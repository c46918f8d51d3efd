// Checks of the work folder (the current folder) before the program relies on it.
#pragma once
#include <string>

// The settings, queue and outbox files exist but cannot be read, or are symbolic links: "" when all
// three are sound or missing, else the message for the first that is not. Such a file is never
// rewritten, so nothing of it is lost; the program says so and ends (exit status 2).
std::string UnreadableWorkFileMessage();

// The folder cannot be written: a computation there could store neither its progress nor, often, its
// results, and every start would compute the same work again. "" when it can, else the message.
std::string UnwritableWorkFolderMessage();

// Removes temporary files that replacements interrupted by a kill left in the folder.
void RemoveStaleTemporaryWorkFiles();
