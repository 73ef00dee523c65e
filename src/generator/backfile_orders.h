// Backfiles ordered from the workers. A small file's backfile costs the run more than the rest
// of the file: creating, unlinking and filling it. So when a file's turn comes and its packing
// is done, the run orders the backfile under the number it draws for it, and a worker makes it
// while the run writes the block's first lines; the run waits for its name to be gone before it
// shows anything of the file, and takes the backfile where it would have made it itself. The
// run also orders the backfiles of the next few files, under the numbers its generator will
// give for them, and takes such an order in the file's turn only when the generator stands
// where it was foreseen. An order nobody has begun when the run needs it the run carries out
// itself. Each name stands for a moment only, and none is left behind.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "generator/backfile.h"
#include "generator/random_generator.h"
#include "platform/system.h"

namespace dumfr {

// The orders of the current file and of the next kAhead. The workers' side (waiting, Serve)
// may be called from any thread; every other call comes from one thread, the run's, which
// owns what an order says and what it made until a worker begins it or once it is done.
class BackfileOrders {
  public:
    // How many files after the current one may have their backfiles ordered ahead.
    static constexpr int kAhead = 3;

    enum class Collected { kNone, kMade, kFailed };

    BackfileOrders() = default;
    // Every order must have been closed (CloseAll) by then.
    ~BackfileOrders() = default;
    BackfileOrders(const BackfileOrders&) = delete;
    BackfileOrders& operator=(const BackfileOrders&) = delete;

    // --- the workers' side ---
    // Whether some order may wait for a worker.
    bool waiting() const { return waiting_.load(std::memory_order_acquire) > 0; }
    // Carries out the orders nobody has begun, the earliest row first.
    void Serve();

    // --- the run's side ---
    // Whether the order of `row` is closed, so that one may be placed for it.
    bool Open(int row) const { return SlotOf(row).state.load(std::memory_order_relaxed) == kNone; }
    // Orders the backfile of `row`, packed at `level`, for the `size` bytes at `stream` in the
    // scratch folder
    // `folder` (native, with a trailing separator) under the native `fileName`; `draw`
    // gives the name's first number once the order is certain. With `at`, the order is made ahead
    // of the row's turn, for the generator standing there then. False when nothing was ordered.
    bool Place(int row, int level, const uint8_t* stream, uint32_t size, const std::string& folder,
               const std::string& fileName, const std::function<uint32_t()>& draw,
               const RandomGenerator* at = nullptr);
    // The order of `row` becomes the current file's.
    void MakeCurrent(int row) { current_ = &SlotOf(row); }
    // In `row`'s turn, with the run's generator at `now`: true when the row's order was made
    // ahead for these values and that generator, which then is the current file's order.
    // Otherwise an order made ahead for the row is called off, and false.
    bool TakeAhead(int row, int level, const std::string& folder, const std::string& fileName,
                   const RandomGenerator& now);
    // Calls off an order made ahead for `row`.
    void DropAhead(int row);
    // Waits until the current file's backfile bears no name any more (or could not be made).
    void AwaitCurrentUnnamed();
    // Closes the current file's order. When it was for the `size` bytes at `stream`, waits for
    // the backfile and hands it over into `backfile`: kMade, or kFailed when it could not be
    // created or filled (then it is gone). Otherwise kNone, and whatever was made is closed.
    Collected CollectCurrent(const uint8_t* stream, uint32_t size, Backfile& backfile);
    // Closes the current file's order and whatever it made.
    void CallOffCurrent();
    // Closes every order, once no worker is left to carry one out.
    void CloseAll();

  private:
    // The run writes an order while `state` is kNone and reads its results once it is kDone
    // (the name's part at kUnnamed); the one thread that moves it from kOrdered to kBegun
    // carries it out.
    enum State { kNone, kOrdered, kBegun, kUnnamed, kDone };
    struct Order {
        std::atomic<int> state{kNone};
        std::atomic<int> row{-1};
        std::string folder;
        std::string fileName;
        uint32_t number = 0;
        std::vector<uint8_t> stream;
        // The run's own: an order made ahead, for this level and where the generator stands.
        bool ahead = false;
        int level = -1;
        std::optional<RandomGenerator> at;
        // Results.
        sys::FileHandle fd = sys::kNoFile;
        std::string path;
        bool made = false;
    };
    static constexpr int kSlots = kAhead + 1;

    Order& SlotOf(int row) { return slots_[static_cast<size_t>(row) % kSlots]; }
    const Order& SlotOf(int row) const { return slots_[static_cast<size_t>(row) % kSlots]; }
    // Carries out `order` when nobody has begun it.
    void CarryOut(Order& order);
    // Moves `order` on and tells a run that waits for it.
    void Advance(Order& order, State state);
    // Waits for `order` to be carried out up to `state`, carrying it out when nobody has begun
    // it.
    void Await(Order& order, State state);
    // Closes what `order` made and opens it for the next.
    static void Close(Order& order);
    // Calls off `order` and closes whatever it made.
    void CallOff(Order& order);

    std::array<Order, kSlots> slots_;
    Order* current_ = nullptr;     // the current file's, the run's own
    std::atomic<int> waiting_{0};  // orders waiting for a worker, about
    // Where the run sleeps while a worker makes a backfile, when it does not spin.
    std::mutex settleMutex_;
    std::condition_variable settled_;
};

}  // namespace dumfr
