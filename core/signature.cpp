// CRC-32 line signatures.
#include "core/signature.h"

#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

uint32_t crcTable[256];
std::once_flag crcTableBuilt;

void FillCrcTable() {
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        crcTable[i] = c;
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

void BuildCrcTable() { std::call_once(crcTableBuilt, FillCrcTable); }

uint32_t LineCrc(const char* text, size_t length) {
    BuildCrcTable();
    uint32_t crc = 0;
    for (size_t i = 0; i < length; ++i)
        crc = (crc >> 8) ^ crcTable[(crc ^ static_cast<unsigned char>(text[i])) & 0xFF];
    return crc;
}

uint32_t LineCrc(const std::string& text) { return LineCrc(text.data(), text.size()); }

void AppendSignature(char* buffer) {
    size_t length = std::strlen(buffer);
    std::snprintf(buffer + length, 15, " S%d:%08X\n", kSignatureVersion, LineCrc(buffer, length));
}

void AppendSignature(std::string* text) {
    char signature[16];
    std::snprintf(signature, sizeof signature, " S%d:%08X\n", kSignatureVersion, LineCrc(*text));
    *text += signature;
}

int CheckSignature(const char* line) {
    size_t length = std::strlen(line);
    for (size_t p = 0; p + 11 <= length; ++p) {
        if (line[p] != ' ' || line[p + 1] != 'S' || line[p + 3] != ':') continue;
        uint32_t value = 0;
        for (int i = 0; i < 8; ++i) {
            int digit = HexDigit(line[p + 4 + i]);
            if (digit < 0) return kSignatureBadValue;
            value = value << 4 | static_cast<uint32_t>(digit);
        }
        if (line[p + 2] != '0' + kSignatureVersion) return kSignatureBadVersion;
        return LineCrc(line, p) == value ? 0 : kSignatureBadValue;
    }
    return kSignatureMissing;
}
