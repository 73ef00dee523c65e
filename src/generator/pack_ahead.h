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
// A worker with nothing to begin watches for the run's next move for a moment before it sleeps,
// while the run moves on quickly, and the workers wake each other: the run seldom pays for a
// wake-up, which on a loaded machine costs more than writing a small file's lines.
//
// A small file's backfile costs the run more than the rest of the file: creating, unlinking and
// filling it. So when a file's turn comes and its packing is done, small and smaller than the
// file, the run draws the backfile's number and orders the backfile from a worker on the
// look-out, which makes it while the run writes the block's first lines. The run waits for
// its name to be gone before it shows anything of the file, and takes the backfile where it
// would have made it itself; an order no worker has begun by then the run carries out itself.
// Creating a name costs more than the run's own work on a small file, so while a file's lines
// are written the run orders the backfiles of the next few files as well, under the numbers
// its generator will give for them; in each file's turn it takes such an order only when the
// generator stands where it was foreseen. Workers carry out the orders, the earliest file
// first, several at once, as making a name takes longer than the run's turn of a small file.
// Each name stands for a moment only, and none is left behind.
//
// Memory stays bounded: a worker starts a file only while fewer packed files than there are
// workers wait beyond the run's current one, so that at most twice as many files as workers
// are held beyond it, and only while the buffers of all started files fit a share of the
// machine's memory. A file too large for that share is left to the run.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "generator/backfile.h"
#include "generator/data_lines.h"
#include "generator/random_generator.h"
#include "platform/system.h"

namespace dumfr {

// What tells a file's contents apart without reading them: the same file, size and times of
// the last change. A file whose stamp is unchanged is taken to hold the bytes read before.
struct FileStamp {
    sys::FileId id;
    uint64_t size = 0;
    int64_t modified = 0;  // nanoseconds
    int64_t changed = 0;

    bool operator==(const FileStamp&) const = default;
};

// The stamp of a file's status.
FileStamp StampOf(const sys::Status& status);
// The stamp of an open file; false when it can't be had.
bool StampOfOpenFile(sys::FileHandle fd, FileStamp& stamp);

class PackAhead {
  public:
    struct Job;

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
        Packing(PackAhead& owner, std::shared_ptr<Job> job);

        PackAhead& owner_;
        std::shared_ptr<Job> job_;
        size_t given_ = 0;
    };

    // `paths` are the native paths of the list in order. `workers` threads start at once and
    // pack from the first file on, at the pack level `level` (0 to 9) when `compress` is set.
    // `budget` bounds the bytes of the buffers of all files started (0: a quarter of the
    // machine's memory).
    PackAhead(std::vector<std::string> paths, int workers, bool compress, int level,
              size_t budget = 0);
    // Cancels every packing through its progress callback and joins the workers.
    ~PackAhead();
    // The same at once; later calls find nothing packed ahead.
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
    // takes (a removed file goes with its last close). False when every worker sleeps or
    // enough wait already: the caller closes it. Every descriptor handed over is closed before
    // Cancel returns.
    bool CloseLater(sys::FileHandle fd);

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
    bool CanPreOrder(int row) const;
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
                      const RandomGenerator& now);
    // Calls off an order made ahead for `row`.
    void DropPreOrder(int row);
    // Waits until the current file's backfile bears no name any more (or could not be made).
    void AwaitBackfileUnnamed();
    enum class Ordered { kNone, kMade, kFailed };
    // Closes the current file's order. When it was for the `size` bytes at `stream`, waits for
    // the backfile and hands it over into `backfile`: kMade, or kFailed when it could not be
    // created or filled (then it is gone). Otherwise kNone, and whatever was made is closed.
    Ordered CollectBackfile(const uint8_t* stream, uint32_t size, Backfile& backfile);
    // Closes the current file's order and whatever it made.
    void CallOffBackfile();

    // How many files after the current one may have their backfiles ordered ahead.
    static constexpr int kOrdersAhead = 3;

    // Threads that could be started.
    int workers() const { return static_cast<int>(threads_.size()); }

    // The bytes a file of `length` bytes counts against the budget while it is packed ahead.
    static size_t Cost(uint32_t length);

  private:
    class Blocks;

    // A backfile ordered from the workers, for the file of `row`. The run writes the order
    // while `state` is kNone and reads the results once it is kDone (the name's part at
    // kUnnamed); the one thread that moves it from kOrdered to kBegun carries it out.
    struct BackfileOrder {
        enum State { kNone, kOrdered, kBegun, kUnnamed, kDone };
        std::atomic<int> state{kNone};
        std::atomic<int> row{-1};
        std::string folder;
        std::string fileName;
        uint32_t number = 0;
        std::vector<uint8_t> stream;
        // The run's own: an order made ahead, and where the generator then stands.
        bool ahead = false;
        int level = -1;
        std::optional<RandomGenerator> at;
        // Results.
        sys::FileHandle fd = sys::kNoFile;
        std::string path;
        bool made = false;
    };
    static constexpr int kOrderSlots = kOrdersAhead + 1;

    void Work();
    void Pack(Job& job, Blocks& blocks);
    // Whether a worker may begin the file `next_`; called with the lock held, which it may give
    // up for a while.
    bool CanStart(std::unique_lock<std::mutex>& lock);
    // Watches for a move of the run without sleeping, for a short while; true when one came.
    // Called with the lock held, which it gives up while it watches.
    bool LookOut(std::unique_lock<std::mutex>& lock);
    void Drop(const std::shared_ptr<Job>& job);
    // Drops a job the run has done with; its buffers go on a worker when one is awake.
    void Retire(std::shared_ptr<Job> job);
    // Gives back the buffers of the jobs retired; called without the lock.
    void FreeRetired();
    // Counts a job's buffers as given back.
    void Account(Job& job);
    // A worker is packing or looks out, and so comes by what the run hands over soon; called
    // with the lock held.
    bool SomeWorkerAwake() const { return sleeping_ < static_cast<int>(threads_.size()); }
    // Closes the descriptors handed over; called without the lock.
    void CloseHandedOver();
    // Carries out the orders nobody has begun, the earliest row first; called without the
    // lock.
    void ServeOrders();
    // Carries out `order` when nobody has begun it.
    void CarryOut(BackfileOrder& order);
    // Waits for `order` to be carried out up to `state`, carrying it out when nobody has begun
    // it.
    void AwaitOrder(BackfileOrder& order, int state);
    // Closes what `order` made and opens it for the next.
    void CloseOrder(BackfileOrder& order);
    // Calls off `order` and closes whatever it made.
    void CallOff(BackfileOrder& order);
    BackfileOrder& OrderOf(int row) { return orders_[static_cast<size_t>(row) % kOrderSlots]; }
    const BackfileOrder& OrderOf(int row) const {
        return orders_[static_cast<size_t>(row) % kOrderSlots];
    }
    // OrderBackfile's work, with the number drawn by `draw` once the order is certain. An
    // order needed `now` is placed only while a worker looks out; one placed ahead is carried
    // out by the first worker that looks for work, or by the run in the file's turn.
    bool PlaceOrder(int row, int level, const std::string& folder, const std::string& fileName,
                    const std::function<uint32_t()>& draw, bool now = true);
    void Release(Job& job);

    const std::vector<std::string> paths_;
    const int window_;
    const size_t budget_;

    std::mutex mutex_;
    std::condition_variable wake_;  // work to start, budget given back, or the end
    bool quit_ = false;
    bool compress_;
    int level_;
    int current_ = -1;  // the row the run is at
    int next_ = 0;      // the first row no worker has started and the run has not passed
    int costRow_ = -1;  // the row whose cost is known
    size_t cost_ = 0;
    size_t held_ = 0;              // bytes of the buffers of all started files
    bool waitingForRoom_ = false;  // the next file waits for buffers given back
    int sleeping_ = 0;             // workers waiting on `wake_`
    int wakesSent_ = 0;            // wake-ups on `wake_` no worker has returned from
    int lookingOut_ = 0;           // workers watching for the run's next move
    // When the run last moved on, and the time between its last two moves.
    std::chrono::steady_clock::time_point lastReach_{};
    std::chrono::steady_clock::duration gap_ = std::chrono::hours(1);
    std::atomic<uint64_t> moves_{0};    // counts the changes that may let a file begin
    std::atomic<uint64_t> claimed_{0};  // the last move a worker on the look-out went for
    std::atomic<bool> ending_{false};   // every worker on the look-out goes
    std::vector<sys::FileHandle> toClose_;         // descriptors handed over by CloseLater
    std::atomic<bool> closing_{false};  // toClose_ holds some
    std::vector<std::shared_ptr<Job>> retired_;  // jobs whose buffers a worker gives back
    std::atomic<bool> retiring_{false};          // retired_ holds some
    std::array<BackfileOrder, kOrderSlots> orders_;
    BackfileOrder* currentOrder_ = nullptr;   // the current file's, the run's own
    std::atomic<int> ordered_{0};             // orders waiting for a worker, about
    std::deque<std::shared_ptr<Job>> jobs_;  // started and not dropped, by row
    std::vector<std::thread> threads_;
};

}  // namespace dumfr
