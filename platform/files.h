// File operations with the crash-safety every persistent file of the program needs. On failure the
// functions that return false leave the system's reason in errno.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

// Replaces `path` by `size` bytes: a temporary file of a fresh name in the same folder
// ("NAME.tmp-XXXXXX", created exclusively, so a planted file or link of any name is never written
// through) is written, flushed and synced, renamed over `path`, and the folder is synced. On any
// failure the temporary file is removed, the old file stays whole, and false is returned. New files are
// readable and writable by the owner only.
bool ReplaceFileAtomically(const char* path, const void* data, size_t size);

// While a gate is set, a replacement it refuses fails with ECANCELED and leaves the file as it is (the
// core holds back checkpoint files while the results of the work they would record are not stored).
void SetReplacementGate(bool (*allowed)(const char* path));

// Fuzz targets turn the syncs off to run thousands of inputs a second; everything else keeps them.
void SetDurableWritesForTesting(bool durable);
// Tests: every sync ("sync NAME") and whole-file replacement ("replace NAME") is noted here, in order;
// nullptr ends it.
void SetFileTraceForTesting(std::vector<std::string>* trace);
// Tests: writes to `path` (appends, and the temporary file of its replacement) fail with `error` once
// `bytesBeforeFailure` more bytes have been written, with a short write first when that point falls
// inside one write; syncs of `path` fail with `error` when `syncsToo`. An empty path ends the fault.
void InjectWriteFaultForTesting(const std::string& path, int error, size_t bytesBeforeFailure = 0,
                                bool syncsToo = false);

// Appends `size` bytes to `path`, creating it (owner read and write) when missing. A write that fails
// part-way is cut off again, so that no torn line stays behind. With `endCutLine`, a file whose last
// line has no line end (torn by a crash) gets a CR LF first, so that the new text does not glue onto
// it. False when the file cannot be opened or written.
bool AppendToFile(const char* path, const void* data, size_t size, bool endCutLine = false);
// AppendToFile for a file that takes many appends, such as the results file with one line per finding:
// the file stays open between appends, so that each costs a stat of the path and the write instead of
// an open and a close. It is opened again whenever the path no longer names the file it holds (moved,
// removed, replaced, another working folder) or the file's mode or owner changed, so that every append
// lands where, and fails where, AppendToFile's would; after a failed append it is closed.
class KeptOpenFile {
public:
    KeptOpenFile() = default;
    ~KeptOpenFile();
    KeptOpenFile(const KeptOpenFile&) = delete;
    KeptOpenFile& operator=(const KeptOpenFile&) = delete;

    bool Append(const char* path, const void* data, size_t size, bool endCutLine = false);
    void Close();

private:
    int fd_ = -1;
    bool readable_ = false;  // opened with read access, for the look at the last byte
    std::string path_;
    unsigned long long device_ = 0, inode_ = 0, mode_ = 0, owner_ = 0, group_ = 0;
};

// Makes what was written to the file durable (fdatasync). True when there is nothing to sync (no such
// file, durable writes off); false when the system reports that the data may not be on disk.
bool SyncFile(const char* path);

// Reads the whole of `path` into `out`; false when it cannot be opened.
bool ReadWholeFile(const char* path, std::string* out);

bool FolderExists(const char* path);
bool FileExists(const char* path);
// True when `path` is a symbolic link (of any target, a dangling one included).
bool IsSymbolicLink(const char* path);

// Creates `path` and its missing parents with the given mode; true when it exists afterwards.
bool MakeFolders(const std::string& path, unsigned mode);

// True when a file can be created in `folder` (tried with a fresh temporary file, removed again).
bool FolderWritable(const char* folder);
// Removes the temporary files of replacements that a kill interrupted ("NAME.tmp-XXXXXX" in `folder`,
// regular files of this user, untouched for a minute, so that no replacement in progress is disturbed).
void RemoveStaleTemporaryFiles(const char* folder);
