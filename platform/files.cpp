#include "platform/files.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool durableWrites = true;
std::vector<std::string>* fileTrace = nullptr;
std::atomic<bool (*)(const char*)> replacementGate{nullptr};

constexpr const char* kTemporaryMark = ".tmp-";
constexpr size_t kTemporaryRandomLength = 6;  // the XXXXXX of mkostemp
constexpr time_t kStaleTemporarySeconds = 60;

struct WriteFault {
    std::string path;  // empty: no fault
    int error = 0;
    size_t remaining = 0;
    bool syncs = false;
};
WriteFault fault;

bool FaultApplies(const char* path) { return !fault.path.empty() && fault.path == path; }

// Keeps the reason of a failure while the clean-up after it makes system calls of its own.
struct SavedErrno {
    int saved = errno;
    ~SavedErrno() { errno = saved; }
};

bool WriteAll(int fd, const char* data, size_t size, bool faulty) {
    while (size > 0) {
        size_t chunk = size;
        if (faulty) {
            if (fault.remaining == 0) {
                errno = fault.error;
                return false;
            }
            if (chunk > fault.remaining) chunk = fault.remaining;
        }
        ssize_t n = write(fd, data, chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (faulty) fault.remaining -= static_cast<size_t>(n);
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool SyncDescriptor(int fd, const char* path, bool dataOnly) {
    if (!durableWrites) return true;
    if (FaultApplies(path) && fault.syncs) {
        errno = fault.error;
        return false;
    }
    return (dataOnly ? fdatasync(fd) : fsync(fd)) == 0;
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

void SyncFolder(const std::string& folder) {
    if (!durableWrites) return;
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// True for "NAME.tmp-XXXXXX", the temporary files of ReplaceFileAtomically.
bool IsTemporaryName(const char* name) {
    const char* mark = std::strstr(name, kTemporaryMark);
    if (mark == nullptr || mark == name) return false;
    while (const char* later = std::strstr(mark + 1, kTemporaryMark)) mark = later;
    return std::strlen(mark + std::strlen(kTemporaryMark)) == kTemporaryRandomLength;
}

}  // namespace

bool ReplaceFileAtomically(const char* path, const void* data, size_t size) {
    auto gate = replacementGate.load();
    if (gate && !gate(path)) {
        errno = ECANCELED;
        return false;
    }
    std::string target(path);
    std::string temp = target + kTemporaryMark + std::string(kTemporaryRandomLength, 'X');
    // mkostemp creates the file exclusively (O_EXCL, mode 0600): an existing name, a link included, is
    // never opened, so nothing planted in the folder can redirect the write.
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, static_cast<const char*>(data), size, FaultApplies(path)) &&
              SyncDescriptor(fd, path, false);
    ok = (close(fd) == 0) && ok;
    if (ok) ok = rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        SavedErrno keep;
        unlink(temp.c_str());
        return false;
    }
    SyncFolder(FolderOf(target));
    if (fileTrace) fileTrace->push_back("replace " + target);
    return true;
}

void SetReplacementGate(bool (*allowed)(const char* path)) { replacementGate = allowed; }

void SetDurableWritesForTesting(bool durable) { durableWrites = durable; }

void SetFileTraceForTesting(std::vector<std::string>* trace) { fileTrace = trace; }

void InjectWriteFaultForTesting(const std::string& path, int error, size_t bytesBeforeFailure,
                                bool syncsToo) {
    fault = WriteFault{path, error, bytesBeforeFailure, syncsToo};
}

namespace {

// Opens `path` for appending, creating it (owner read and write) when missing; read access too when
// the last byte must be looked at (a file the user may only write is appended to without the look,
// and *endCutLine is cleared). -1 when it cannot be opened.
int OpenForAppend(const char* path, bool* endCutLine) {
    int fd = *endCutLine ? open(path, O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600) : -1;
    if (fd < 0 && *endCutLine && errno == EACCES) *endCutLine = false;
    if (fd < 0) fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    return fd;
}

// The append itself on an open file of `sizeBefore` bytes (−1: unknown).
bool AppendAt(int fd, const char* path, off_t sizeBefore, const void* data, size_t size, bool endCutLine) {
    bool ok = sizeBefore >= 0;
    const bool faulty = FaultApplies(path);
    if (ok && endCutLine && sizeBefore > 0) {
        char last = '\n';
        if (pread(fd, &last, 1, sizeBefore - 1) == 1 && last != '\n') ok = WriteAll(fd, "\r\n", 2, faulty);
    }
    if (ok) ok = WriteAll(fd, static_cast<const char*>(data), size, faulty);
    if (!ok) {
        SavedErrno keep;
        // The part of the text that did get written (the disk filled up in the middle) is cut off
        // again, so that the file ends with a whole line. One copy per folder: nothing else appends.
        if (sizeBefore >= 0 && ftruncate(fd, sizeBefore) != 0) {
            // The next append of the caller ends the cut line (endCutLine).
        }
    }
    return ok;
}

}  // namespace

bool AppendToFile(const char* path, const void* data, size_t size, bool endCutLine) {
    int fd = OpenForAppend(path, &endCutLine);
    if (fd < 0) return false;
    struct stat st;
    const off_t sizeBefore = fstat(fd, &st) == 0 ? st.st_size : -1;
    if (!AppendAt(fd, path, sizeBefore, data, size, endCutLine)) {
        SavedErrno keep;
        close(fd);
        return false;
    }
    return close(fd) == 0;
}

KeptOpenFile::~KeptOpenFile() { Close(); }

void KeptOpenFile::Close() {
    if (fd_ >= 0) {
        SavedErrno keep;
        close(fd_);
    }
    fd_ = -1;
    path_.clear();
}

bool KeptOpenFile::Append(const char* path, const void* data, size_t size, bool endCutLine) {
    struct stat st;
    if (fd_ >= 0) {
        // The path must still name the file held open, with the mode and owner it had: otherwise the
        // append goes through a fresh open, which sees what the path names now.
        const bool same = path_ == path && stat(path, &st) == 0 && st.st_dev == device_ &&
                          st.st_ino == inode_ && st.st_mode == mode_ && st.st_uid == owner_ &&
                          st.st_gid == group_;
        if (!same || (endCutLine && !readable_)) Close();
    }
    if (fd_ < 0) {
        const bool wantsRead = endCutLine;
        const int fd = OpenForAppend(path, &endCutLine);
        if (fd < 0) return false;
        if (fstat(fd, &st) != 0) {
            SavedErrno keep;
            close(fd);
            return false;
        }
        fd_ = fd;
        readable_ = wantsRead && endCutLine;
        path_ = path;
        device_ = st.st_dev;
        inode_ = st.st_ino;
        mode_ = st.st_mode;
        owner_ = st.st_uid;
        group_ = st.st_gid;
    }
    if (!AppendAt(fd_, path, st.st_size, data, size, endCutLine)) {
        Close();
        return false;
    }
    return true;
}

bool SyncFile(const char* path) {
    if (!durableWrites) return true;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) fd = open(path, O_WRONLY | O_CLOEXEC);  // a file the user may only write
    if (fd < 0) return errno == ENOENT;
    bool ok = SyncDescriptor(fd, path, true);
    {
        SavedErrno keep;
        close(fd);
    }
    if (fileTrace) fileTrace->push_back(std::string("sync ") + path);
    return ok;
}

bool ReadWholeFile(const char* path, std::string* out) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    out->clear();
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out->append(buffer, n);
    std::fclose(f);
    return true;
}

bool FolderExists(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileExists(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool IsSymbolicLink(const char* path) {
    struct stat st;
    return lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
}

bool MakeFolders(const std::string& path, unsigned mode) {
    if (path.empty()) return false;
    if (FolderExists(path.c_str())) return true;
    std::string parent = FolderOf(path);
    if (parent != path && !FolderExists(parent.c_str())) MakeFolders(parent, mode);
    return mkdir(path.c_str(), mode) == 0 || FolderExists(path.c_str());
}

bool FolderWritable(const char* folder) {
    std::string probe =
        std::string(folder) + "/.powerhunt" + kTemporaryMark + std::string(kTemporaryRandomLength, 'X');
    int fd = mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0) return false;
    close(fd);
    unlink(probe.c_str());
    return true;
}

void RemoveStaleTemporaryFiles(const char* folder) {
    DIR* dir = opendir(folder);
    if (dir == nullptr) return;
    const time_t now = time(nullptr);
    while (dirent* entry = readdir(dir)) {
        if (!IsTemporaryName(entry->d_name)) continue;
        struct stat st;
        if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) || st.st_uid != getuid()) continue;
        if (now - st.st_mtime < kStaleTemporarySeconds && st.st_mtime - now < kStaleTemporarySeconds)
            continue;
        unlinkat(dirfd(dir), entry->d_name, 0);
    }
    closedir(dir);
}
