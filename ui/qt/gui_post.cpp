// The queue from any thread to the GUI thread.
#include "ui/qt/gui_post.h"

#include <sys/eventfd.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

namespace {

// Guarded by postLock: the queued work. Neither the queue nor the eventfd is ever destroyed: a
// thread in the last steps of its run may still post while the process exits.
std::mutex& postLock = *new std::mutex;
std::deque<std::function<void()>>& queued = *new std::deque<std::function<void()>>;
int wakeFd = -1;
std::atomic<bool> installed{false};
std::thread::id guiThread;

void RunQueued() {
    uint64_t count = 0;
    if (read(wakeFd, &count, sizeof count) < 0) {
        // Nothing to read: another wake-up already drained the queue.
    }
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard<std::mutex> guard(postLock);
        batch.swap(queued);
    }
    for (std::function<void()>& work : batch) work();
}

}  // namespace

void InstallGuiPost() {
    if (installed.load() || !QCoreApplication::instance()) return;
    int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) return;
    guiThread = std::this_thread::get_id();
    {
        std::lock_guard<std::mutex> guard(postLock);
        wakeFd = fd;
    }
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, RunQueued);
    installed.store(true);
}

bool OnGuiThread() { return installed.load() && std::this_thread::get_id() == guiThread; }

void PostToGui(std::function<void()> work) {
    int fd;
    {
        std::lock_guard<std::mutex> guard(postLock);
        if (wakeFd < 0) return;
        queued.push_back(std::move(work));
        fd = wakeFd;
    }
    uint64_t one = 1;
    if (write(fd, &one, sizeof one) < 0) {
        // The counter is full, so a wake-up is pending anyway.
    }
}

void RunOnGui(std::function<void()> work) {
    if (OnGuiThread())
        work();
    else
        PostToGui(std::move(work));
}
