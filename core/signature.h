// The line signature " S3:XXXXXXXX": a CRC-32 (reflected polynomial EDB88320, start 0, no final
// inversion) that marks a result or protocol line as made by the program and unaltered.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

constexpr int kSignatureVersion = 3;
constexpr int kSignatureBadValue = -989;
constexpr int kSignatureBadVersion = -990;
constexpr int kSignatureMissing = -991;

// Fills the CRC table; called once at start-up before any thread signs (LineCrc builds it on demand
// too, so tests need not call it).
void BuildCrcTable();

uint32_t LineCrc(const char* text, size_t length);
uint32_t LineCrc(const std::string& text);

// Appends " S3:%08X\n" with the CRC of the whole text. The buffer must have room for 14 more bytes.
void AppendSignature(char* buffer);
void AppendSignature(std::string* text);

// 0, kSignatureBadValue, kSignatureBadVersion or kSignatureMissing.
int CheckSignature(const char* line);
