// Sealing of the "Password" setting with a per-user secret key (libsodium secret box).
#include "core/password.h"

#include <cstring>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/settings.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "ui/pane/output_pane.h"

namespace {

bool ReadKey(unsigned char key[crypto_secretbox_KEYBYTES]) {
    std::string content;
    if (!ReadWholeFile(PasswordKeyPath().c_str(), &content) || content.size() != crypto_secretbox_KEYBYTES)
        return false;
    std::memcpy(key, content.data(), crypto_secretbox_KEYBYTES);
    return true;
}

// Reads the key, creating the key file (owner-only) on first use.
bool ReadOrCreateKey(unsigned char key[crypto_secretbox_KEYBYTES]) {
    if (ReadKey(key)) return true;
    std::string folder = UserConfigFolder();
    if (!MakeFolders(folder, 0700)) return false;
    crypto_secretbox_keygen(key);
    std::string path = PasswordKeyPath();
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return ReadKey(key);  // another copy made it first
    bool ok = write(fd, key, crypto_secretbox_KEYBYTES) == static_cast<ssize_t>(crypto_secretbox_KEYBYTES);
    ok = fsync(fd) == 0 && ok;
    close(fd);
    if (!ok) {
        unlink(path.c_str());
        return false;
    }
    return true;
}

bool SodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

}  // namespace

std::string PasswordKeyPath() { return UserConfigFolder() + "/password.key"; }

std::string ProtectPassword(const std::string& clearText) {
    if (clearText.empty() || !SodiumReady()) return {};
    std::string clear = clearText.substr(0, kMaxPasswordLength);
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (!ReadOrCreateKey(key)) return {};
    std::vector<unsigned char> sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + clear.size());
    randombytes_buf(sealed.data(), crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(sealed.data() + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(clear.data()), clear.size(), sealed.data(), key);
    sodium_memzero(key, sizeof key);
    const int variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
    std::string encoded(sodium_base64_ENCODED_LEN(sealed.size(), variant), '\0');
    sodium_bin2base64(encoded.data(), encoded.size(), sealed.data(), sealed.size(), variant);
    encoded.resize(std::strlen(encoded.c_str()));
    return std::string(kProtectedPrefix) + encoded;
}

PasswordState UnprotectPassword(const std::string& stored, std::string* clear) {
    clear->clear();
    if (stored.empty()) return PasswordState::Empty;
    size_t prefix = std::strlen(kProtectedPrefix);
    if (stored.compare(0, prefix, kProtectedPrefix) != 0) {
        *clear = stored;
        return PasswordState::Clear;
    }
    if (!SodiumReady()) return PasswordState::Unreadable;
    std::vector<unsigned char> sealed(stored.size());
    size_t sealedLength = 0;
    if (sodium_base642bin(sealed.data(), sealed.size(), stored.c_str() + prefix, stored.size() - prefix, nullptr,
                          &sealedLength, nullptr, sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0 ||
        sealedLength < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return PasswordState::Unreadable;
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (!ReadKey(key)) return PasswordState::Unreadable;
    size_t boxLength = sealedLength - crypto_secretbox_NONCEBYTES;
    std::string opened(boxLength - crypto_secretbox_MACBYTES, '\0');
    int status = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(opened.data()),
                                            sealed.data() + crypto_secretbox_NONCEBYTES, boxLength, sealed.data(), key);
    sodium_memzero(key, sizeof key);
    if (status != 0) return PasswordState::Unreadable;
    *clear = opened;
    return PasswordState::Protected;
}

std::string LoadPassword() {
    std::string clear;
    switch (UnprotectPassword(GetSettingText("Password"), &clear)) {
        case PasswordState::Clear:
            StorePassword(clear);  // no clear password stays on disk after a start
            break;
        case PasswordState::Unreadable:
            PrintOutput("The stored password cannot be read; enter it again in the User Information.\n");
            break;
        case PasswordState::Empty:
        case PasswordState::Protected:
            break;
    }
    return clear;
}

bool StorePassword(const std::string& clear) {
    std::string current;
    if (UnprotectPassword(GetSettingText("Password"), &current) == PasswordState::Protected && current == clear)
        return true;  // unchanged: keep the stored form
    std::string sealed = ProtectPassword(clear);
    if (!clear.empty() && sealed.empty()) {
        PrintOutput("The password could not be protected and was not stored.\n");
        return false;
    }
    return SetSetting("Password", sealed.c_str());
}
