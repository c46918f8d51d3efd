// Single-instance lock and control socket of a running copy.
#include "ui/console/instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/clock.h"
#include "platform/paths.h"

namespace {

constexpr uint32_t kMaxArgs = 64;
constexpr uint32_t kMaxField = 1 << 20;
// Clients read side by side; more at once than this are turned away at once.
constexpr size_t kMaxPendingClients = 32;
// How long the caller waits for the running copy's answer (a subcommand may take a while there).
constexpr int kAnswerWaitMs = 30000;
constexpr int kLoopWaitMs = 200;

int lockFd = -1;
std::string lockPath;
int listenFd = -1;
std::atomic<bool> socketStop{false};
std::thread socketThread;
std::string socketPath;

// Sends everything within `waitMs` of silence on the socket; false when the peer does not take it.
bool WriteAll(int fd, const void* data, size_t size, int waitMs) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = send(fd, p, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd pfd{fd, POLLOUT, 0};
            if (poll(&pfd, 1, waitMs) <= 0) return false;
            continue;
        }
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool ReadAll(int fd, void* data, size_t size, int waitMs) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
        pollfd pfd{fd, POLLIN, 0};
        if (poll(&pfd, 1, waitMs) <= 0) return false;
        ssize_t n = recv(fd, p, size, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

std::string Field(const std::string& text) {
    uint32_t length = static_cast<uint32_t>(text.size());
    return std::string(reinterpret_cast<const char*>(&length), sizeof length) + text;
}

bool ReadField(int fd, std::string* text, int waitMs) {
    uint32_t length = 0;
    if (!ReadAll(fd, &length, sizeof length, waitMs) || length > kMaxField) return false;
    text->assign(length, '\0');
    return length == 0 || ReadAll(fd, text->data(), length, waitMs);
}

// Reads one length-prefixed field of `data` at `*offset`. 1 when it is whole, 0 when more bytes
// are needed, -1 when it is longer than any request may be.
int TakeField(const std::string& data, size_t* offset, std::string* text) {
    uint32_t length = 0;
    if (data.size() < *offset + sizeof length) return 0;
    std::memcpy(&length, data.data() + *offset, sizeof length);
    if (length > kMaxField) return -1;
    if (data.size() < *offset + sizeof length + length) return 0;
    text->assign(data, *offset + sizeof length, length);
    *offset += sizeof length + length;
    return 1;
}

// 1 with the request when `data` holds a whole one, 0 when it is not whole yet, -1 when malformed.
int ParseRequest(const std::string& data, CommandRequest* request) {
    uint32_t count = 0;
    if (data.size() < sizeof count) return 0;
    std::memcpy(&count, data.data(), sizeof count);
    if (count > kMaxArgs) return -1;
    size_t offset = sizeof count;
    request->args.clear();
    for (uint32_t i = 0; i < count; ++i) {
        std::string arg;
        int taken = TakeField(data, &offset, &arg);
        if (taken <= 0) return taken;
        request->args.push_back(arg);
    }
    return TakeField(data, &offset, &request->input);
}

bool SameUserPeer(int fd) {
    ucred cred{};
    socklen_t length = sizeof cred;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0 && cred.uid == getuid();
}

struct Pending {
    int fd;
    std::string data;
    int64_t silentUntil;  // steady milliseconds
};

void Answer(int client, CommandHandler handler, const CommandRequest& request) {
    CommandResult result = handler(request);
    int32_t status = result.status;
    std::string reply(reinterpret_cast<const char*>(&status), sizeof status);
    reply += Field(result.out) + Field(result.err);
    (void)WriteAll(client, reply.data(), reply.size(), kControlClientSilenceMs);
}

// Every client is read without blocking, so one that connects and says nothing holds up no one;
// it is dropped after a second of silence.
void SocketLoop(CommandHandler handler) {
    std::vector<Pending> pending;
    std::vector<pollfd> waits;
    while (!socketStop.load()) {
        waits.assign(1, pollfd{listenFd, POLLIN, 0});
        for (const Pending& p : pending) waits.push_back(pollfd{p.fd, POLLIN, 0});
        if (poll(waits.data(), waits.size(), kLoopWaitMs) < 0 && errno != EINTR) SleepMilliseconds(kLoopWaitMs);
        if (socketStop.load()) break;
        int64_t now = SteadyMilliseconds();
        for (size_t i = pending.size(); i-- > 0;) {
            Pending& p = pending[i];
            bool drop = waits[i + 1].revents == 0 && now >= p.silentUntil;
            if (waits[i + 1].revents != 0) {
                char chunk[4096];
                ssize_t n = recv(p.fd, chunk, sizeof chunk, MSG_DONTWAIT);
                if (n > 0) {
                    p.data.append(chunk, static_cast<size_t>(n));
                    p.silentUntil = now + kControlClientSilenceMs;
                    CommandRequest request;
                    int parsed = ParseRequest(p.data, &request);
                    if (parsed > 0) Answer(p.fd, handler, request);
                    drop = parsed != 0;
                } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                    drop = true;
                }
            }
            if (drop) {
                close(p.fd);
                pending.erase(pending.begin() + static_cast<long>(i));
            }
        }
        if (waits[0].revents & POLLIN) {
            int client = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (client < 0) continue;
            // Only the copy's own user may drive it.
            if (!SameUserPeer(client) || pending.size() >= kMaxPendingClients) {
                close(client);
                continue;
            }
            pending.push_back(Pending{client, {}, SteadyMilliseconds() + kControlClientSilenceMs});
        }
    }
    for (const Pending& p : pending) close(p.fd);
}

bool ConnectAndAsk(const std::string& path, const CommandRequest& request, CommandResult* result) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // The password of user-info travels here: it goes only to a process of this same user, whoever
    // made the socket's name.
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && SameUserPeer(fd);
    std::string message;
    uint32_t count = static_cast<uint32_t>(request.args.size());
    message.append(reinterpret_cast<const char*>(&count), sizeof count);
    for (const std::string& arg : request.args) message += Field(arg);
    message += Field(request.input);
    ok = ok && WriteAll(fd, message.data(), message.size(), kAnswerWaitMs);
    int32_t status = 0;
    ok = ok && ReadAll(fd, &status, sizeof status, kAnswerWaitMs) && ReadField(fd, &result->out, kAnswerWaitMs) &&
         ReadField(fd, &result->err, kAnswerWaitMs);
    close(fd);
    if (ok) result->status = status;
    return ok;
}

// The socket path the running copy wrote into its lock file, or "".
std::string SocketPathInLockFile(const std::string& lockPath) {
    int fd = open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return "";
    char buffer[512];
    ssize_t n = read(fd, buffer, sizeof buffer - 1);
    close(fd);
    if (n <= 0) return "";
    std::string text(buffer, static_cast<size_t>(n));
    size_t end = text.find('\n');
    return end == std::string::npos ? "" : text.substr(0, end);
}

}  // namespace

int32_t ComputeInstanceId(const std::string& folder, int32_t cpuNumber) {
    uint32_t h = 0;
    for (char ch : folder) h = h * 17u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(ch)));
    return static_cast<int32_t>(h + static_cast<uint32_t>(cpuNumber));
}

std::string InstanceName(int32_t instanceId) {
    char name[32];
    std::snprintf(name, sizeof name, "SUM %ld", static_cast<long>(instanceId));
    return name;
}

InstancePlace FindInstancePlace(const std::string& folder) {
    InstancePlace place;
    place.lockPath = folder + "/" + kInstanceLockFileName;
    struct stat status;
    if (stat(folder.c_str(), &status) != 0) {
        place.error = "Cannot examine the folder " + folder + ": " + std::strerror(errno) + "\n";
        return place;
    }
    std::string runtime;
    if (!PrivateRuntimeFolder(&runtime, &place.error)) return place;
    char name[64];
    std::snprintf(name, sizeof name, "/%llx-%llx.sock", static_cast<unsigned long long>(status.st_dev),
                  static_cast<unsigned long long>(status.st_ino));
    std::string path = runtime + name;
    if (path.size() >= sizeof(sockaddr_un{}.sun_path)) {
        place.error = "The control socket's path " + path + " is too long for a local socket\n";
        return place;
    }
    place.socketPath = path;
    return place;
}

LockResult AcquireInstanceLock(const std::string& folder, std::string* error) {
    std::string path = FindInstancePlace(folder).lockPath;
    if (lockFd >= 0 && path == lockPath) return LockResult::Taken;
    // O_NOFOLLOW: a link planted in the folder must not make the program open a file elsewhere.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        *error = "Cannot open the lock file " + path + ": " + std::strerror(errno) + "\n";
        return LockResult::Failed;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int reason = errno;
        close(fd);
        if (reason == EWOULDBLOCK) return LockResult::HeldByAnother;
        *error = "Cannot lock " + path + ": " + std::strerror(reason) + "\n";
        return LockResult::Failed;
    }
    lockFd = fd;  // a lock taken before (tests start the program again in one process) stays held
    lockPath = path;
    return LockResult::Taken;
}

bool StartControlSocket(const std::string& folder, CommandHandler handler, std::string* error) {
    InstancePlace place = FindInstancePlace(folder);
    if (place.socketPath.empty()) {
        *error = place.error;
        return false;
    }
    socketPath = place.socketPath;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    unlink(socketPath.c_str());  // left by a copy that was killed; we hold the folder's lock
    listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd < 0 || bind(listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listenFd, 16) != 0) {
        *error = "Cannot open the control socket " + socketPath + ": " + std::strerror(errno) + "\n";
        if (listenFd >= 0) close(listenFd);
        listenFd = -1;
        return false;
    }
    chmod(socketPath.c_str(), 0600);
    if (lockFd >= 0) {
        std::string text = socketPath + "\n";
        if (ftruncate(lockFd, 0) != 0 || pwrite(lockFd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
            // Callers in this same environment still find the socket by the folder's identity.
        }
    }
    socketStop = false;
    socketThread = std::thread(SocketLoop, handler);
    return true;
}

void StopControlSocket() {
    if (listenFd < 0) return;
    socketStop = true;
    shutdown(listenFd, SHUT_RDWR);  // wakes the loop's poll now rather than at its next look
    if (socketThread.joinable()) socketThread.join();
    close(listenFd);
    listenFd = -1;
    unlink(socketPath.c_str());
    if (lockFd >= 0 && ftruncate(lockFd, 0) != 0) {
        // A stale path in the lock file only costs the next caller one failed connect.
    }
}

bool SendToRunningCopy(const std::string& folder, const CommandRequest& request, CommandResult* result) {
    InstancePlace place = FindInstancePlace(folder);
    std::string written = SocketPathInLockFile(place.lockPath);
    if (!written.empty() && ConnectAndAsk(written, request, result)) return true;
    return !place.socketPath.empty() && place.socketPath != written && ConnectAndAsk(place.socketPath, request, result);
}
