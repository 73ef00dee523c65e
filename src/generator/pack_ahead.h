// Packing ahead: while a run writes the data lines of one file, worker threads read and pack
// the files that come next, so a list of many files keeps every core at work.
//
// The run stays in charge. It takes a worker's packing only in the file's own turn, only when
// the file is unchanged since the worker read it and the level is the one the run reads then,
// and it shows the packer's progress reports itself, one by one and in the same order, through
// the same progress and poll path as when it packs a file itself. So statuses, bar values,
// polls and every byte of the output are the same with any number of workers; a file that is
// done early just shows its progress quickly. Workers touch no port and draw no random number:
// block ids and backfile names are drawn by the run in list order.
//
// The parts: a table of the jobs begun, in list order (pack_job.h); a fixed pool of workers
// started at once; a counting semaphore of bytes for the memory budget (byte_budget.h); the
// backfiles ordered from the workers (backfile_orders.h); and the chores the run hands over,
// closing descriptors and giving back buffers (deferred_chores.h). doc/packing_ahead.md tells
// how they fit together.
//
// A worker with nothing to begin watches for the run's next move for a moment before it sleeps,
// while the run moves on quickly, and the workers wake each other: the run seldom pays for a
// wake-up, which on a loaded machine costs more than writing a small file's lines (spin.h).
//
// Memory stays bounded: a worker starts a file only while fewer packed files than there are
// workers wait beyond the run's current one, so that at most twice as many files as workers
// are held beyond it, and only while the buffers of all started files fit a share of the
// machine's memory. A file too large for that share is left to the run.
//
// Every call, the destructor's and a Packing's too, comes from one thread, the run's: the run's
// own fields (the current file's order, what was ordered ahead) are read and written there
// without a lock.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "generator/backfile.h"
#include "generator/backfile_orders.h"
#include "generator/byte_budget.h"
#include "generator/data_lines.h"
#include "generator/deferred_chores.h"
#include "generator/pack_job.h"
#include "generator/random_generator.h"
#include "platform/system.h"

namespace dumfr {

class PackAhead {
  public:
    // One file packed (or being packed) by a worker, handed to the run in the file's turn. While
    // the run holds it the worker may still be packing; the destructor gives the buffers back.
    class Packing {
      public:
        ~Packing();
        Packing(const Packing&) = delete;
        Packing& operator=(const Packing&) = delete;

        // The packer's next progress report, waiting while the worker has not made it yet.
        // False after the last one: the packing has ended.
        bool NextReport(uint32_t& sourcePosition, uint32_t& destinationPosition);
        // Ends the packing at the report given last, as the packer ends when its progress
        // callback answers 0 there (waiting for the worker to stop); gives what the packer
        // then gives: 0, unless that report was the packer's closing one.
        uint32_t StopAtLastReport();
        // After NextReport gave false: what the packer gave, as PackBuffer would.
        uint32_t packed() const;
        const uint8_t* stream() const;
        // The data lines of the stream, made by the worker when it was small; nullptr when
        // they were not made.
        const DataLinesText* lines() const;

      private:
        friend class PackAhead;
        Packing(PackAhead& owner, std::shared_ptr<PackJob> job);

        PackAhead& owner_;
        std::shared_ptr<PackJob> job_;
        size_t given_ = 0;
    };

    // `paths` are the native paths of the list in order. `workers` threads start at once and
    // pack from the first file on, at the pack level `level` (0 to 9) when `compress` is set.
    // `budget` bounds the bytes of the buffers of all files started (0: a quarter of the
    // machine's memory). At most `threadsAtMost` threads are started, as on a system that gives
    // no more; with fewer than asked the others' share is left to the run.
    PackAhead(std::vector<std::string> paths, int workers, bool compress, int level,
              size_t budget = 0, int threadsAtMost = std::numeric_limits<int>::max());
    // Cancels every packing through its progress callback and joins the workers.
    ~PackAhead();
    // The same at once, the packings the run has taken as well; later calls find nothing
    // packed ahead and hand nothing over.
    void Cancel();
    PackAhead(const PackAhead&) = delete;
    PackAhead& operator=(const PackAhead&) = delete;

    // The run has come to `row` and read its options there. Files before it are dropped; the
    // files after it are packed with these options from now on.
    void Reach(int row, bool compress, int level);

    // The packing of `row` at `level` when a worker has begun it and the file the run has open
    // (`stamp`) is the one the worker read; nothing otherwise, and the run packs the file itself.
    std::unique_ptr<Packing> Take(int row, int level, const FileStamp& stamp);

    // Hands over a descriptor to be closed by a worker, which saves the run the time a close
    // takes (a removed file goes with its last close). False when every worker sleeps, enough
    // wait already or the workers are gone: the caller closes it. Every descriptor handed over
    // is closed before Cancel returns.
    bool CloseLater(sys::FileHandle fd);
    // Descriptors and packings handed over to the workers and not yet closed or given back.
    size_t handedOver() const { return chores_.waiting(); }

    // Orders the backfile of `row` in the scratch folder `folder` (native, with a trailing
    // separator) under the native `fileName`, when the row's packing at `level` is done and
    // its stream is small, not empty and no longer than the file, the row's order is not open,
    // and a worker looks out. `draw` is called then, on the calling thread, for the name's
    // first number. False when nothing was ordered. It becomes the current file's order, which
    // the calls below are about.
    bool OrderBackfile(int row, int level, const std::string& folder, const std::string& fileName,
                       const std::function<uint32_t()>& draw);
    // Orders the backfile of a later `row`, one of the next kOrdersAhead, on the same terms but
    // with no worker on the look-out needed (the first that looks for work carries it out, or
    // the run in the row's turn), under the `number` that the run's generator gives when it
    // stands at `at` in that row's turn. False when nothing was ordered, also when the row's
    // order is open already.
    bool PreOrderBackfile(int row, int level, const std::string& folder,
                          const std::string& fileName, uint32_t number, const RandomGenerator& at);
    // Whether the backfile of `row` may be ordered ahead now.
    bool CanPreOrder(int row) const { return orders_.Open(row); }
    // What the packings at `level` of the `count` rows from `first` on tell of the run's draws
    // in their turns, if the files stay as the workers read them: a backfile number after the
    // block id, or none (the file is stored as it is). Fills `out` up to the first row not yet
    // known and gives how many are.
    enum class Foreseen { kNumber, kNoNumber };
    int ForeseeBackfiles(int first, int count, int level, Foreseen* out);
    // In `row`'s turn, with the run's generator at `now`: true when the row's order was made
    // ahead for these values and that generator, which then is the current file's order, whose
    // number the run draws now. Otherwise an order made ahead for the row is called off, and
    // false.
    bool TakePreOrder(int row, int level, const std::string& folder, const std::string& fileName,
                      const RandomGenerator& now) {
        return orders_.TakeAhead(row, level, folder, fileName, now);
    }
    // Calls off an order made ahead for `row`.
    void DropPreOrder(int row) { orders_.DropAhead(row); }
    // Waits until the current file's backfile bears no name any more (or could not be made).
    void AwaitBackfileUnnamed() { orders_.AwaitCurrentUnnamed(); }
    using Ordered = BackfileOrders::Collected;
    // Closes the current file's order. When it was for the `size` bytes at `stream`, waits for
    // the backfile and hands it over into `backfile`: kMade, or kFailed when it could not be
    // created or filled (then it is gone). Otherwise kNone, and whatever was made is closed.
    Ordered CollectBackfile(const uint8_t* stream, uint32_t size, Backfile& backfile) {
        return orders_.CollectCurrent(stream, size, backfile);
    }
    // Closes the current file's order and whatever it made.
    void CallOffBackfile() { orders_.CallOffCurrent(); }

    // How many files after the current one may have their backfiles ordered ahead.
    static constexpr int kOrdersAhead = BackfileOrders::kAhead;

    // The threads started, which may be fewer than were asked for.
    int workers() const { return workerCount_; }

    // The bytes a file of `length` bytes counts against the budget while it is packed ahead.
    static size_t Cost(uint32_t length) { return PackCost(length); }

  private:
    void Work();
    // Whether a worker may begin the file `next_`; called with the lock held, which it may give
    // up for a while.
    bool CanStart(std::unique_lock<std::mutex>& lock);
    // Begins the file `next_` on this worker; called with the lock held when CanStart said so.
    std::shared_ptr<PackJob> Begin(std::unique_lock<std::mutex>& lock);
    // Watches for a move of the run without sleeping, for a short while; true when one came.
    // Called with the lock held, which it gives up while it watches.
    bool LookOut(std::unique_lock<std::mutex>& lock);
    // Sleeps on `wake_` until a wake-up; called with the lock held.
    void Sleep(std::unique_lock<std::mutex>& lock);
    // Does what the run handed over and the orders nobody has begun, without the lock; true
    // when there was any.
    bool DoChores(std::unique_lock<std::mutex>& lock);
    void Drop(const std::shared_ptr<PackJob>& job);
    // Drops a job the run has done with; its buffers go on a worker when one is awake.
    void Retire(std::shared_ptr<PackJob> job);
    // Gives the job's buffers back, or marks them given back when they are handed over.
    void Release(PackJob& job);
    void GiveBackCost(PackJob& job);
    // A worker is packing or looks out, and so comes by what the run hands over soon; called
    // with the lock held.
    bool SomeWorkerAwake() const { return !quit_ && sleeping_ < workerCount_; }
    // OrderBackfile's work, with the number drawn by `draw` once the order is certain. An
    // order needed now (no `at`) is placed only while a worker looks out; one placed ahead is
    // carried out by the first worker that looks for work, or by the run in the file's turn.
    bool PlaceOrder(int row, int level, const std::string& folder, const std::string& fileName,
                    const std::function<uint32_t()>& draw, const RandomGenerator* at);

    const std::vector<std::string> paths_;

    std::mutex mutex_;
    std::condition_variable wake_;  // work to start, budget given back, or the end
    // Under `mutex_`.
    int workerCount_ = 0;  // threads started, fixed once the constructor is done
    bool quit_ = false;
    bool compress_;
    int level_;
    int current_ = -1;  // the row the run is at
    int next_ = 0;      // the first row no worker has started and the run has not passed
    int costRow_ = -1;  // the row whose cost is known
    size_t cost_ = 0;
    ByteBudget budget_;            // the bytes of the buffers of started files, taken from it
    bool waitingForRoom_ = false;  // the next file waits for buffers given back
    int sleeping_ = 0;             // workers waiting on `wake_`
    int wakesSent_ = 0;            // wake-ups on `wake_` no worker has returned from
    int lookingOut_ = 0;           // workers watching for the run's next move
    // When the run last moved on, and the time between its last two moves.
    std::chrono::steady_clock::time_point lastReach_{};
    std::chrono::steady_clock::duration gap_ = std::chrono::hours(1);
    JobTable jobs_;                                // begun and neither dropped nor taken
    std::vector<std::shared_ptr<PackJob>> taken_;  // taken by the run and still held there

    // Read by the workers on the look-out without the lock.
    std::atomic<uint64_t> moves_{0};    // counts the changes that may let a file begin
    std::atomic<uint64_t> claimed_{0};  // the last move a worker on the look-out went for
    std::atomic<bool> ending_{false};   // every worker on the look-out goes

    DeferredChores chores_;
    BackfileOrders orders_;
    std::vector<std::thread> threads_;
};

}  // namespace dumfr
