#include "generator/deferred_chores.h"

#include <new>
#include <utility>

#include "generator/spin.h"

namespace dumfr {

void DeferredChores::Limit(size_t most) {
    const std::unique_lock<std::mutex> lock = spin::LockedSoon(mutex_);
    most_ = most;
}

bool DeferredChores::Close(sys::FileHandle fd) {
    const std::unique_lock<std::mutex> lock = spin::LockedSoon(mutex_);
    if (stopped_ || toClose_.size() >= most_) {
        return false;
    }
    try {
        toClose_.push_back(fd);
    } catch (const std::bad_alloc&) {
        return false;
    }
    pending_.store(true, std::memory_order_release);
    return true;
}

bool DeferredChores::Free(std::shared_ptr<void> held) {
    const std::unique_lock<std::mutex> lock = spin::LockedSoon(mutex_);
    if (stopped_ || toFree_.size() >= most_) {
        return false;
    }
    try {
        toFree_.push_back(std::move(held));
    } catch (const std::bad_alloc&) {
        return false;
    }
    pending_.store(true, std::memory_order_release);
    return true;
}

void DeferredChores::DoAll() {
    std::vector<sys::FileHandle> fds;
    std::vector<std::shared_ptr<void>> held;
    {
        const std::unique_lock<std::mutex> lock = spin::LockedSoon(mutex_);
        fds.swap(toClose_);
        held.swap(toFree_);
        pending_.store(false, std::memory_order_relaxed);
    }
    // Done without the lock, which the run takes to hand over more.
    for (const sys::FileHandle fd : fds) {
        sys::Close(fd);
    }
    held.clear();
}

void DeferredChores::Stop() {
    const std::unique_lock<std::mutex> lock = spin::LockedSoon(mutex_);
    stopped_ = true;
}

size_t DeferredChores::waiting() const {
    const std::unique_lock<std::mutex> lock = spin::LockedSoon(mutex_);
    return toClose_.size() + toFree_.size();
}

}  // namespace dumfr
