#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/system.h"

namespace dumfr {

// What the run hands over to the workers to save itself the time: descriptors to close (a
// removed file goes with its last close, the slowest step of a small file's backfile) and
// buffers to give back (memory taken on another thread is given back dearer here, and a small
// file's buffers cost the run more than its lines). At most `most` of each wait at a time;
// beyond that, or once stopped, the caller does the chore itself.
class DeferredChores {
  public:
    explicit DeferredChores(size_t most) : most_(most) {}
    // At most `most` of each kind wait from now on.
    void Limit(size_t most);
    ~DeferredChores() { DoAll(); }
    DeferredChores(const DeferredChores&) = delete;
    DeferredChores& operator=(const DeferredChores&) = delete;

    // Hands over a descriptor to be closed; false when the caller closes it.
    bool Close(sys::FileHandle fd);
    // Hands over something whose last holder lets go of it here; false when the caller does.
    bool Free(std::shared_ptr<void> held);
    // Whether a chore waits.
    bool pending() const { return pending_.load(std::memory_order_acquire); }
    // Does every chore handed over; a worker calls it, and Stop's caller at the end.
    void DoAll();
    // Takes no more chores; those handed over wait for DoAll.
    void Stop();
    // Chores handed over and not yet done.
    size_t waiting() const;

  private:
    mutable std::mutex mutex_;
    size_t most_;  // under `mutex_`
    bool stopped_ = false;
    std::vector<sys::FileHandle> toClose_;
    std::vector<std::shared_ptr<void>> toFree_;
    std::atomic<bool> pending_{false};
};

}  // namespace dumfr
