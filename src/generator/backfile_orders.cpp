#include "generator/backfile_orders.h"

#include <cstring>
#include <new>
#include <thread>

#include "generator/spin.h"

namespace dumfr {

bool BackfileOrders::Place(int row, int level, const uint8_t* stream, uint32_t size,
                           const std::string& folder, const std::string& fileName,
                           const std::function<uint32_t()>& draw, const RandomGenerator* at) {
    Order& order = SlotOf(row);
    if (order.state.load(std::memory_order_relaxed) != kNone) {
        return false;
    }
    try {
        // The packing's buffers go when the run drops it, which may come before the backfile
        // is filled: the order keeps a copy of the stream.
        order.stream.assign(stream, stream + size);
        order.folder = folder;
        order.fileName = fileName;
        if (at != nullptr) {
            order.at.emplace(*at);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    order.number = draw();
    order.fd = sys::kNoFile;
    order.path.clear();
    order.made = false;
    order.ahead = at != nullptr;
    order.level = level;
    order.row.store(row, std::memory_order_relaxed);
    waiting_.fetch_add(1, std::memory_order_relaxed);
    order.state.store(kOrdered, std::memory_order_release);
    return true;
}

void BackfileOrders::Serve() {
    for (;;) {
        Order* first = nullptr;
        int firstRow = 0;
        for (Order& order : slots_) {
            if (order.state.load(std::memory_order_acquire) == kOrdered) {
                const int row = order.row.load(std::memory_order_relaxed);
                if (first == nullptr || row < firstRow) {
                    first = &order;
                    firstRow = row;
                }
            }
        }
        if (first == nullptr) {
            break;
        }
        CarryOut(*first);
    }
}

void BackfileOrders::Advance(Order& order, State state) {
    if (spin::Enabled().awaitingBackfiles.load(std::memory_order_relaxed)) {
        order.state.store(state, std::memory_order_release);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(settleMutex_);
        order.state.store(state, std::memory_order_release);
    }
    settled_.notify_all();
}

void BackfileOrders::CarryOut(Order& order) {
    int expected = kOrdered;
    if (!order.state.compare_exchange_strong(expected, kBegun, std::memory_order_acq_rel)) {
        return;
    }
    waiting_.fetch_sub(1, std::memory_order_relaxed);
    Backfile backfile;
    const bool created = backfile.Create(order.folder, order.fileName, order.number);
    Advance(order, kUnnamed);
    order.made = created && backfile.Fill(order.stream.data(), order.stream.size());
    if (order.made) {
        order.path = backfile.path();
        order.fd = backfile.Release();
    }
    // A backfile that could not be filled is closed here, as the run would close it.
    backfile.Remove();
    Advance(order, kDone);
}

void BackfileOrders::Await(Order& order, State state) {
    for (unsigned turn = 0;; ++turn) {
        const int now = order.state.load(std::memory_order_acquire);
        if (now == kNone || now >= state) {
            return;
        }
        if (now == kOrdered) {
            // No worker has begun it: the run does not wait for one.
            CarryOut(order);
            continue;
        }
        if (!spin::Enabled().awaitingBackfiles.load(std::memory_order_relaxed)) {
            std::unique_lock<std::mutex> lock(settleMutex_);
            settled_.wait(lock, [&] { return order.state.load(std::memory_order_acquire) != now; });
            continue;
        }
        // The worker is at it and soon done; a long wait means it lost its core, which it
        // gets back sooner when this one is offered.
        if (turn % 64 == 63) {
            std::this_thread::yield();
        } else {
            spin::Pause();
        }
    }
}

bool BackfileOrders::TakeAhead(int row, int level, const std::string& folder,
                               const std::string& fileName, const RandomGenerator& now) {
    Order& order = SlotOf(row);
    if (order.ahead && order.row.load(std::memory_order_relaxed) == row && order.level == level &&
        order.folder == folder && order.fileName == fileName && order.at && *order.at == now) {
        order.ahead = false;
        order.at.reset();
        current_ = &order;
        return true;
    }
    DropAhead(row);
    return false;
}

void BackfileOrders::DropAhead(int row) {
    Order& order = SlotOf(row);
    if (order.ahead && order.row.load(std::memory_order_relaxed) == row) {
        CallOff(order);
    }
}

void BackfileOrders::AwaitCurrentUnnamed() {
    if (current_ != nullptr) {
        Await(*current_, kUnnamed);
    }
}

BackfileOrders::Collected BackfileOrders::CollectCurrent(const uint8_t* stream, uint32_t size,
                                                         Backfile& backfile) {
    if (current_ == nullptr) {
        return Collected::kNone;
    }
    Order& order = *current_;
    current_ = nullptr;
    Await(order, kDone);
    if (order.state.load(std::memory_order_acquire) == kNone) {
        return Collected::kNone;
    }
    if (order.stream.size() != size || std::memcmp(order.stream.data(), stream, size) != 0) {
        Close(order);
        return Collected::kNone;
    }
    const bool made = order.made;
    if (made) {
        backfile.Adopt(order.fd, std::move(order.path));
        order.fd = sys::kNoFile;
    }
    Close(order);
    return made ? Collected::kMade : Collected::kFailed;
}

void BackfileOrders::CallOffCurrent() {
    if (current_ != nullptr) {
        Order& order = *current_;
        current_ = nullptr;
        CallOff(order);
    }
}

void BackfileOrders::CallOff(Order& order) {
    int expected = kOrdered;
    // Not begun: nothing to wait for.
    if (order.state.compare_exchange_strong(expected, kDone, std::memory_order_acq_rel)) {
        waiting_.fetch_sub(1, std::memory_order_relaxed);
    }
    Await(order, kDone);
    Close(order);
}

void BackfileOrders::Close(Order& order) {
    order.ahead = false;
    order.at.reset();
    if (order.fd != sys::kNoFile) {
        sys::Close(order.fd);
        order.fd = sys::kNoFile;
    }
    order.path.clear();
    order.made = false;
    order.state.store(kNone, std::memory_order_release);
}

void BackfileOrders::CloseAll() {
    // No worker is left to carry out an order, and the run takes nothing ordered any more.
    waiting_.store(0, std::memory_order_relaxed);
    current_ = nullptr;
    for (Order& order : slots_) {
        if (order.state.load(std::memory_order_acquire) != kNone) {
            Close(order);
        }
    }
}

}  // namespace dumfr
