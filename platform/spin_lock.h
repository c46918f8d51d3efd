// The short busy-wait lock of the queue, the outbox and the settings: acquire spins until the word is
// clear and sets it in one atomic step. Critical sections are a few list operations and one file
// rewrite, and none of these locks is held while another is taken.
#pragma once
#include <atomic>
#include <thread>

class SpinLock {
public:
    void lock() {
        while (flag_.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
    }
    void unlock() { flag_.clear(std::memory_order_release); }

private:
    std::atomic_flag flag_ = ATOMIC_FLAG_INIT;
};
