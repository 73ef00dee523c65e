// Short waits without sleeping, for the few places of packing ahead where a sleep and the
// wake-up after it cost more than the wait: waking a thread costs the waker tens of
// microseconds on a loaded machine, more than the run spends on a small file. Each place can
// be switched off on its own, so that a benchmark can weigh it against plain sleeping.
#pragma once

#include <atomic>
#include <mutex>

namespace dumfr::spin {

struct Places {
    // Trying a lock for a short while before sleeping on it.
    std::atomic<bool> beforeLocks{true};
    // A worker with nothing to begin watching for the run's next move before it sleeps.
    std::atomic<bool> lookOut{true};
    // The run waiting for a backfile that a worker is making.
    std::atomic<bool> awaitingBackfiles{true};
};

// The switches in force for the whole process; all on unless a benchmark says otherwise.
Places& Enabled();

// A short wait inside a busy loop that leaves the core's other thread room.
inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Takes the lock, trying for a short while before sleeping on it: a thread asleep on a lock
// has to be woken by the one that lets go of it, which costs that one as much as any wake-up.
void LockSoon(std::mutex& mutex);

// The lock of `mutex`, taken with LockSoon.
inline std::unique_lock<std::mutex> LockedSoon(std::mutex& mutex) {
    LockSoon(mutex);
    return std::unique_lock<std::mutex>(mutex, std::adopt_lock);
}

}  // namespace dumfr::spin
