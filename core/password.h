// The "Password" setting is never stored in clear text: it is sealed with a per-user key kept in a
// file only the user can read. A clear value found in the file is taken as the password and sealed at
// the next save (start-up saves it at once).
#pragma once
#include <cstddef>
#include <string>

constexpr const char* kProtectedPrefix = "PH1:";
// Longest password that still fits the 255-character setting once sealed and encoded.
constexpr size_t kMaxPasswordLength = 140;

enum class PasswordState { Empty, Clear, Protected, Unreadable };

// Seals `clear` with the per-user key (created on first use, mode 0600). Empty text stays empty.
// Returns an empty text when no key can be made.
std::string ProtectPassword(const std::string& clear);

// Opens a stored value. Clear or protected text yields the password; a value sealed with another key,
// or damaged, yields Unreadable and an empty password.
PasswordState UnprotectPassword(const std::string& stored, std::string* clear);

// Reads the "Password" setting. A clear value is written back protected at once; an unreadable value
// prints a message and counts as no password.
std::string LoadPassword();

// Stores `clear` protected as the "Password" setting; false when it could not be stored.
bool StorePassword(const std::string& clear);

// Path of the per-user key file.
std::string PasswordKeyPath();
