// Single-instance lock and control socket of a running copy.
#include "ui/console/instance.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "platform/files.h"
#include "platform/paths.h"

namespace {

constexpr uint32_t kMaxArgs = 64;
constexpr uint32_t kMaxField = 1 << 20;

int lockFd = -1;
int listenFd = -1;
std::atomic<bool> socketStop{false};
std::thread socketThread;
std::string socketPath;

bool WriteAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool ReadAll(int fd, void* data, size_t size) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
        pollfd pfd{fd, POLLIN, 0};
        if (poll(&pfd, 1, 30000) <= 0) return false;  // a silent peer is dropped after 30 seconds
        ssize_t n = recv(fd, p, size, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool WriteField(int fd, const std::string& text) {
    uint32_t length = static_cast<uint32_t>(text.size());
    return WriteAll(fd, &length, sizeof length) && WriteAll(fd, text.data(), text.size());
}

bool ReadField(int fd, std::string* text) {
    uint32_t length = 0;
    if (!ReadAll(fd, &length, sizeof length) || length > kMaxField) return false;
    text->assign(length, '\0');
    return length == 0 || ReadAll(fd, text->data(), length);
}

std::string SocketPathFor(const std::string& name) {
    std::string safe;
    for (char c : name) safe += (c == ' ' ? '_' : c);
    return InstanceFolder() + "/" + safe + ".sock";
}

void Serve(int client, CommandHandler handler) {
    // Only the copy's own user may drive it.
    ucred cred{};
    socklen_t length = sizeof cred;
    if (getsockopt(client, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || cred.uid != getuid()) return;
    uint32_t count = 0;
    if (!ReadAll(client, &count, sizeof count) || count > kMaxArgs) return;
    CommandRequest request;
    for (uint32_t i = 0; i < count; ++i) {
        std::string arg;
        if (!ReadField(client, &arg)) return;
        request.args.push_back(arg);
    }
    if (!ReadField(client, &request.input)) return;
    CommandResult result = handler(request);
    int32_t status = result.status;
    WriteAll(client, &status, sizeof status) && WriteField(client, result.out) && WriteField(client, result.err);
}

void SocketLoop(CommandHandler handler) {
    while (!socketStop.load()) {
        pollfd pfd{listenFd, POLLIN, 0};
        if (poll(&pfd, 1, 200) <= 0) continue;
        int client = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        Serve(client, handler);
        close(client);
    }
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

std::string InstanceFolder() {
    std::string folder = RuntimeFolder() + "/powerhunt-" + std::to_string(getuid());
    MakeFolders(folder, 0700);
    chmod(folder.c_str(), 0700);
    return folder;
}

bool AcquireInstanceLock(const std::string& name) {
    std::string safe;
    for (char c : name) safe += (c == ' ' ? '_' : c);
    std::string path = InstanceFolder() + "/" + safe + ".lock";
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    lockFd = fd;
    return true;
}

bool StartControlSocket(const std::string& name, CommandHandler handler) {
    socketPath = SocketPathFor(name);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    unlink(socketPath.c_str());  // left by a copy that was killed; we hold the instance lock
    listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd < 0) return false;
    if (bind(listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listenFd, 8) != 0) {
        close(listenFd);
        listenFd = -1;
        return false;
    }
    chmod(socketPath.c_str(), 0600);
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
}

bool SendToRunningCopy(const std::string& name, const CommandRequest& request, CommandResult* result) {
    std::string path = SocketPathFor(name);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    uint32_t count = static_cast<uint32_t>(request.args.size());
    ok = ok && WriteAll(fd, &count, sizeof count);
    for (const std::string& arg : request.args) ok = ok && WriteField(fd, arg);
    ok = ok && WriteField(fd, request.input);
    int32_t status = 0;
    ok = ok && ReadAll(fd, &status, sizeof status) && ReadField(fd, &result->out) && ReadField(fd, &result->err);
    close(fd);
    if (ok) result->status = status;
    return ok;
}
