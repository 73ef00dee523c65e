#pragma once

#include <atomic>
#include <cstddef>

namespace dumfr {

// A counting semaphore of bytes: the memory the buffers of all files packed ahead may take.
// A file is begun only when its bytes can be taken, and gives them back once its buffers are
// gone (or handed over to go). It never blocks: a worker that finds too little left sleeps
// until some is given back.
class ByteBudget {
  public:
    explicit ByteBudget(size_t bytes) : total_(bytes), left_(bytes) {}

    size_t total() const { return total_; }
    // Whether `bytes` could ever be taken.
    bool Fits(size_t bytes) const { return bytes <= total_; }
    // Takes `bytes` when that many are left; false otherwise, and nothing is taken.
    bool TryTake(size_t bytes) {
        size_t left = left_.load(std::memory_order_relaxed);
        while (left >= bytes) {
            if (left_.compare_exchange_weak(left, left - bytes, std::memory_order_acq_rel)) {
                return true;
            }
        }
        return false;
    }
    // Whether `bytes` could be taken now.
    bool Has(size_t bytes) const { return left_.load(std::memory_order_acquire) >= bytes; }
    void Give(size_t bytes) { left_.fetch_add(bytes, std::memory_order_acq_rel); }
    // Bytes taken and not given back.
    size_t taken() const { return total_ - left_.load(std::memory_order_acquire); }

  private:
    const size_t total_;
    std::atomic<size_t> left_;
};

}  // namespace dumfr
